// Loads the input as a Group 4 document in every way a view can: whole, incrementally then whole,
// and row by row on demand (two passes); then as a tiled Group 4 document.
#include <cstdint>
#include <initializer_list>

#include "documents/document.h"
#include "fuzz/seekable_input.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"

namespace {

int ignoreProgress(int, void*, void*, void*) {
    return 0;
}

// Rows in increasing order, as a scaler asks them: about 2,000 spread over the picture, then a
// second pass from the middle on (restarting at a checkpoint). A file may claim millions.
void visitRows(Canvas* canvas) {
    if (!canvas || !canvas->banded) return;
    const int height = canvas_GetHeight(canvas);
    const int step = height / 2048 + 1;
    for (int first : {0, height / 2}) {
        canvas_BeginRowPass(canvas);
        for (int y = first; y < height; y += step)
            canvas_RowAddressDepth1(canvas, 0, y);
        canvas_EndRowPass(canvas);
    }
}

void loadAs(int type, const char* options, bool incremental, const std::uint8_t* data,
            std::size_t size) {
    Document* doc = doc_Create(type);
    if (!doc) return;
    if (Stream* stream = fuzz_OpenSeekable(data, size)) {
        doc_SetStream(doc, stream);
        doc_ApplyOptions(doc, options);
        doc_SetProgressCallback(doc, ignoreProgress, nullptr);
        if (!incremental || doc_LoadIncremental(doc) == 0) doc_Load(doc);
        for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
            visitRows(static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc, n), 0)));
    }
    obj_Destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loadAs(FT_G4, nullptr, false, data, size);
    loadAs(FT_G4, "-incrend on", true, data, size);
    loadAs(FT_G4, "-dynamic", false, data, size);
    loadAs(FT_TG4, nullptr, false, data, size);
    return 0;
}
