// Decodes the input as a JPEG document the three ways a view or the plug-in would: loaded whole
// with two-pass colours, streamed in blocks with one-pass colours, and loaded whole at 24 bits.
#include <cstdint>
#include <cstdlib>

#include "documents/document.h"
#include "fuzz/fuzz_input.h"

namespace {

void loadWhole(const std::uint8_t* data, std::size_t size, const char* options) {
    Document* doc = doc_Create(FT_JPEG);
    if (!doc) return;
    doc_ApplyOptions(doc, options);
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        doc_Load(doc);
    }
    obj_Destroy(doc);
}

// Appends blocks of 509 bytes with a step after each, then steps the finished stream until the
// document is done. A decoder that never finishes is a fault.
void stream(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_JPEG);
    if (!doc) return;
    doc_ApplyOptions(doc, "-incrend on");
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        obj_Destroy(doc);
        return;
    }
    doc_SetStream(doc, stream);
    constexpr std::size_t kBlock = 509;
    std::size_t sent = 0;
    int r = doc_LoadIncremental(doc);
    while (r == 0 && sent < size) {
        const std::size_t want = size - sent < kBlock ? size - sent : kBlock;
        sent += static_cast<std::size_t>(rbuf_Append(buffer, data + sent, static_cast<long>(want)));
        r = doc_StepIncremental(doc);
    }
    // A document that has finished has closed its stream, and the buffer with it.
    if (r == 0) rbuf_SetDone(buffer);
    for (int steps = 0; r == 0; ++steps) {
        if (steps > 1000000) std::abort();
        r = doc_StepIncremental(doc);
    }
    obj_Destroy(doc);
}

}  // namespace

// The pixels a frame header claims, 0 when there is none. Pictures the size of a poster take
// a second a pass under the sanitizers: the target leaves them to the reader tests.
std::uint64_t claimedPixels(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 8 < size; ++i) {
        const int m = data[i + 1];
        if (data[i] == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC)
            return std::uint64_t(data[i + 5] << 8 | data[i + 6]) * (data[i + 7] << 8 | data[i + 8]);
    }
    return 0;
}

constexpr std::uint64_t kMostPixels = 4u << 20;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (claimedPixels(data, size) > kMostPixels) return 0;
    loadWhole(data, size, "");
    stream(data, size);
    loadWhole(data, size, "-24bit -incrend on");
    return 0;
}
