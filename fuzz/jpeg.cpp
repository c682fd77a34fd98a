// Decodes the input as a JPEG document the three ways a view or the plug-in would: loaded whole
// with two-pass colours, streamed in blocks with one-pass colours, and loaded whole at 24 bits.
#include <cstdint>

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

// Streamed as the plug-in feeds it, with one-pass colours.
void stream(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_JPEG);
    if (!doc) return;
    doc_ApplyOptions(doc, "-incrend on");
    fuzz_StreamDocument(doc, data, size);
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
