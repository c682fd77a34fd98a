// Loads the input as a Group 4 document in every way a view can: whole, incrementally then whole,
// and row by row on demand (two passes, the second from the checkpoints); then as a tiled Group
// 4 document.
#include <cstdint>

#include "documents/document.h"
#include "fuzz/seekable_input.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"

namespace {

int ignoreProgress(int, void*, void*, void*) {
    return 0;
}

// Every row once, then every seventh from the middle on.
void visitRows(Canvas* canvas) {
    if (!canvas || !canvas->banded) return;
    const int height = canvas_GetHeight(canvas);
    canvas_BeginRowPass(canvas);
    for (int y = 0; y < height; ++y)
        canvas_RowAddressDepth1(canvas, 0, y);
    canvas_EndRowPass(canvas);
    canvas_BeginRowPass(canvas);
    for (int y = height / 2; y < height; y += 7)
        canvas_RowAddressDepth1(canvas, 0, y);
    canvas_EndRowPass(canvas);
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
