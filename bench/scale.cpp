// Scaling a 2000 x 1500 picture to 800 x 600 at 8 and 32 bits: nearest-pixel sampling, and
// dithering to the colour cube in order and with error diffusion.
#include <benchmark/benchmark.h>

#include "bench/pictures.h"
#include "kernel/raster/scale.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kOutWidth = 800;
constexpr int kOutHeight = 600;

enum class Method { Nearest, Ordered, Diffused };

// Scales the whole source once; the caller releases the returned canvas and must expect null.
Canvas* scaleOnce(Canvas* source, Method method) {
    if (method == Method::Nearest)
        return canvas_ScaleRegion(source, 0, 0, kWidth, kHeight, kOutWidth, kOutHeight, 0, 0);
    const int mode = method == Method::Diffused ? CLR_DITHER_DIFFUSE : 0;
    // The ditherer must match the source's pixel depth; a depth other than 8 goes to the 32-bit
    // one.
    auto* dither = canvas_GetDepth(source) == 8 ? clr_DitherRegion8 : clr_DitherRegion32;
    return dither(source, 0, 0, kWidth, kHeight, kOutWidth, kOutHeight, 0, 0, mode);
}

void BM_Scale(benchmark::State& state, int depth, Method method) {
    // Made once outside the timed loop, so filling the source does not count.
    Canvas* source =
        depth == 8 ? bench_MakeCanvas8(kWidth, kHeight) : bench_MakeCanvas32(kWidth, kHeight);
    if (!source) {
        state.SkipWithError("no source canvas");
        return;
    }
    for (auto _ : state) {
        Canvas* out = scaleOnce(source, method);
        if (!out) {
            state.SkipWithError("the scaler made no canvas");
            break;
        }
        // Released within the timed loop, so the cost of freeing is measured too and one output
        // exists at a time.
        canvas_Release(out);
    }
    // Counts output pixels, 800 x 600 = 480,000 a run, not the 3,000,000 of the source, so rates
    // compare between methods and depths.
    state.SetItemsProcessed(state.iterations() * kOutWidth * kOutHeight);
    canvas_Release(source);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Scale, nearest_8bit, 8, Method::Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, nearest_32bit, 32, Method::Nearest)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, ordered_8bit, 8, Method::Ordered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, ordered_32bit, 32, Method::Ordered)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, diffused_8bit, 8, Method::Diffused)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scale, diffused_32bit, 32, Method::Diffused)->Unit(benchmark::kMillisecond);
