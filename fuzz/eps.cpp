// Loads the input as an EPS document through the factory, as a view opening a file would: the
// reader rewinds and seeks, and a binary file's TIFF section goes through a temporary file.
#include <cstdint>

#include "documents/document.h"
#include "fuzz/seekable_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_EPSI);
    if (!doc) return 0;
    if (Stream* stream = fuzz_OpenSeekable(data, size)) {
        doc_SetStream(doc, stream);
        doc_Load(doc);
        double x1, y1, x2, y2;
        for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
            doc_GetPictureExtent(doc_GetPicture(doc, n), &x1, &y1, &x2, &y2);
    }
    obj_Destroy(doc);
    return 0;
}
