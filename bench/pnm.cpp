// Loading 2000 x 1500 portable maps from memory through the document factory: a grey ramp and
// a colour picture of 216 colours (below the reader's 256, so no pixel needs a nearest match).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/pictures.h"
#include "documents/document.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

// Returns the whole file as bytes: a text header, then the pixels row by row, one byte each for
// grey and three for colour.
std::string makeMap(bool colour) {
    std::string bytes = std::string(colour ? "P6\n" : "P5\n") + std::to_string(kWidth) + " " +
                        std::to_string(kHeight) + "\n255\n";
    // Sized for the colour case, 9,000,000 bytes of pixels, so appending below does not reallocate
    // in either case.
    bytes.reserve(bytes.size() + std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!colour) {
                bytes.push_back(static_cast<char>(255 * x / kWidth));
                continue;
            }
            // The index is split into three base-6 digits, and 51 spreads 0 to 5 over 0 to 255.
            // Index 100 has the digits 4, 4 and 2 and gives 204, 204, 102.
            const int index = (x / 4 + y / 4) % 216;
            bytes.push_back(static_cast<char>(51 * (index % 6)));
            bytes.push_back(static_cast<char>(51 * (index / 6 % 6)));
            bytes.push_back(static_cast<char>(51 * (index / 36)));
        }
    }
    return bytes;
}

void BM_LoadPortableMap(benchmark::State& state, bool colour) {
    const std::string bytes = makeMap(colour);
    for (auto _ : state) {
        Document* doc = doc_Create(FT_PPM);
        Stream* stream = bench_OpenStream(bytes);
        if (!doc || !stream) {
            // Until doc_SetStream both objects are released separately; after it the loop destroys
            // the document alone.
            strm_Close(stream);
            obj_Destroy(doc);
            state.SkipWithError("out of memory");
            break;
        }
        doc_SetStream(doc, stream);
        const int result = doc_Load(doc);
        // Read before obj_Destroy, because the check below needs it after the document is gone.
        const int pictures = doc_GetPictureCount(doc);
        obj_Destroy(doc);
        if (result != 0 || pictures != 1) {
            state.SkipWithError("the map did not load");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

BENCHMARK_CAPTURE(BM_LoadPortableMap, grey, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadPortableMap, colour, true)->Unit(benchmark::kMillisecond);
