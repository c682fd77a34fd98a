// Loading a 4000 x 3000 RGB TIFF, written in memory by the TIFF library with LZW (plain, and with
// the horizontal predictor) in strips of the library's default size, through the document
// factory and, in the same iteration, through the library alone decoding every strip into one
// RGB image.
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"
#include "bench/tiff_memory.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

std::string encode(bool predictor) {
    std::string bytes;
    BenchTiffMemory file{&bytes};
    TIFF* tif = bench_OpenTiffMemory(&file, "w");
    if (!tif) return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (predictor) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        bench_NoisyRampRow(y, kWidth, kHeight, row.data());
        TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(tif);
    return bytes;
}

const std::string& lzwFile(bool predictor) {
    static const std::string plain = encode(false);
    static const std::string predicted = encode(true);
    return predictor ? predicted : plain;
}

// The library alone: every strip decoded into its rows of one RGB image.
bool libraryDecode(const std::string& bytes) {
    BenchTiffMemory file{const_cast<std::string*>(&bytes)};
    TIFF* tif = bench_OpenTiffMemory(&file, "r");
    if (!tif) return false;
    const tmsize_t stripSize = TIFFStripSize(tif);
    auto image = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(kWidth) * kHeight * 3 +
                                                                std::size_t(stripSize));
    bool ok = true;
    std::size_t at = 0;
    for (tstrip_t s = 0; ok && s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(tif, s, image.get() + at, stripSize);
        ok = n > 0;
        at += std::size_t(n);
    }
    TIFFClose(tif);
    benchmark::DoNotOptimize(image.get());
    return ok && at == std::size_t(kWidth) * kHeight * 3;
}

void BM_Tiff4000x3000(benchmark::State& state, bool predictor) {
    TIFFSetWarningHandler(nullptr);
    const std::string& bytes = lzwFile(predictor);
    const BenchFile file(bytes);
    bench_RunPaired(
        state, predictor ? "tiff-lzw-predictor" : "tiff-lzw",
        [&] { return bench_LoadDocument(FT_TIFF, file.Open()); },
        [&] { return libraryDecode(bytes); });
}

}  // namespace

BENCHMARK_CAPTURE(BM_Tiff4000x3000, lzw, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Tiff4000x3000, lzw_predictor, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
