// Choosing a 256-colour palette for a 1000 x 1000 32-bit picture of smooth ramps.
#include <benchmark/benchmark.h>

#include "bench/pictures.h"
#include "kernel/raster/quantizer.h"

namespace {

constexpr int kSide = 1000;

void BM_Quantize(benchmark::State& state) {
    Canvas* picture = bench_MakeCanvas32(kSide, kSide);
    if (!picture) {
        state.SkipWithError("no source canvas");
        return;
    }
    for (auto _ : state) {
        // The quantizer writes into its canvas, so each run gets a fresh copy.
        state.PauseTiming();
        Canvas* canvas = canvas_Clone(picture);
        state.ResumeTiming();
        const int result = clr_QuantizeCanvas(canvas);
        state.PauseTiming();
        canvas_Release(canvas);
        state.ResumeTiming();
        if (result != 0) {
            state.SkipWithError("the quantizer failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    canvas_Release(picture);
}

}  // namespace

BENCHMARK(BM_Quantize)->Unit(benchmark::kMillisecond);
