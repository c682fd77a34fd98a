// Loads the input as a metafile document through the factory, as a view opening it would: the
// reader hands it to the platform as a Windows metafile or an enhanced metafile and plays it.
#include <cstdint>

#include "documents/document.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_WMF);
    if (!doc) return 0;
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        doc_Load(doc);
        double x1, y1, x2, y2;
        for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
            doc_GetPictureExtent(doc_GetPicture(doc, n), &x1, &y1, &x2, &y2);
    }
    obj_Destroy(doc);
    return 0;
}
