// Loads the input as a TIFF document whole and dynamically; every dynamic picture is read row by
// row twice, the second pass from the checkpoints.
#include <cstdint>
#include <initializer_list>

#include "documents/document.h"
#include "fuzz/seekable_input.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"

namespace {

// Rows in increasing order, as a scaler asks them: about 2,000 spread over the picture, then a
// second pass from the middle on. A file may claim millions.
void visitRows(Canvas* canvas) {
    if (!canvas || !canvas->banded) return;
    const int height = canvas_GetHeight(canvas);
    const int step = height / 2048 + 1;
    const bool bits = canvas_GetDepth(canvas) == 1;
    for (int first : {0, height / 2}) {
        canvas_BeginRowPass(canvas);
        for (int y = first; y < height; y += step)
            bits ? canvas_RowAddressDepth1(canvas, 0, y) : canvas_RowAddressDepth8(canvas, 0, y);
        canvas_EndRowPass(canvas);
    }
}

void loadAs(const char* options, const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_TIFF);
    if (!doc) return;
    if (Stream* stream = fuzz_OpenSeekable(data, size)) {
        doc_SetStream(doc, stream);
        doc_ApplyOptions(doc, options);
        doc_Load(doc);
        for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
            visitRows(static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc, n), 0)));
    }
    obj_Destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loadAs(nullptr, data, size);
    loadAs("-dynamic", data, size);
    return 0;
}
