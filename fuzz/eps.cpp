// Loads the input as an EPS document through the factory, as a view opening it would (a binary
// one copies its TIFF section into a temporary file).
#include <cstdint>

#include "documents/document.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_EPSI);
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
