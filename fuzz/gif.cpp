// Loads the input as a GIF document twice: whole, as a view opening a file would, and streamed
// in small blocks through a receive buffer that starts small and must grow, as the plug-in
// feeds a picture that the browser is still sending.
#include <algorithm>
#include <cstdint>

#include "documents/document.h"
#include "fuzz/fuzz_input.h"

namespace {

void visitPictures(Document* doc) {
    double x1, y1, x2, y2;
    for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
        doc_GetPictureExtent(doc_GetPicture(doc, n), &x1, &y1, &x2, &y2);
}

int ignoreProgress(int, void*, void*, void*) {
    return 0;
}

void loadWhole(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_GIF);
    if (!doc) return;
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        doc_Load(doc);
        visitPictures(doc);
    }
    obj_Destroy(doc);
}

void loadStreamed(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_GIF);
    if (!doc) return;
    Stream* stream = strm_OpenMemory(nullptr, 32);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        obj_Destroy(doc);
        return;
    }
    doc_SetStream(doc, stream);
    doc_ApplyOptions(doc, "-incrend on");
    doc_SetProgressCallback(doc, ignoreProgress, nullptr);
    const std::size_t block = 1 + size % 61;
    std::size_t pos = 0;
    int answer = doc_LoadIncremental(doc);
    int stalls = 0;
    while (answer == 0 && pos < size) {
        long n = rbuf_Append(buffer, data + pos, static_cast<long>(std::min(block, size - pos)));
        pos += static_cast<std::size_t>(n);
        answer = doc_StepIncremental(doc);
        // A decoder waiting for bytes that a full buffer cannot take would wait for ever.
        stalls = n == 0 ? stalls + 1 : 0;
        if (stalls > 2) __builtin_trap();
    }
    if (answer == 0) {
        rbuf_SetDone(buffer);
        doc_StepIncremental(doc);
    }
    visitPictures(doc);
    obj_Destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loadWhole(data, size);
    loadStreamed(data, size);
    return 0;
}
