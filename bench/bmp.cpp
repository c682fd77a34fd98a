// Loading a 4000 x 3000 24-bit BMP, built in memory, through the document factory and, in the
// same iteration, through a plain loop that copies its bottom-up BGR rows into a 32-bit image
// (there is no reference library for the format).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr std::size_t kHeaderBytes = 14 + 40;
constexpr std::size_t kRowBytes = (std::size_t(kWidth) * 3 + 3) / 4 * 4;

void putLittle(std::string& bytes, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<char>(value >> (8 * i)));
}

// The file header, the 40-byte information header and the rows, bottom row first.
std::string makeFile() {
    std::string bytes = "BM";
    putLittle(bytes, std::uint32_t(kHeaderBytes + kRowBytes * kHeight), 4);
    putLittle(bytes, 0, 4);
    putLittle(bytes, std::uint32_t(kHeaderBytes), 4);
    putLittle(bytes, 40, 4);
    putLittle(bytes, kWidth, 4);
    putLittle(bytes, kHeight, 4);
    putLittle(bytes, 1, 2);   // planes
    putLittle(bytes, 24, 2);  // bits a pixel
    for (int i = 0; i < 6; ++i)
        putLittle(bytes, 0, 4);  // no compression, image size, resolutions, colour counts
    std::vector<std::uint8_t> rgb(std::size_t(kWidth) * 3);
    std::string row(kRowBytes, '\0');
    for (int y = kHeight - 1; y >= 0; --y) {
        bench_NoisyRampRow(y, kWidth, kHeight, rgb.data());
        for (std::size_t x = 0; x < std::size_t(kWidth); ++x) {
            row[x * 3] = static_cast<char>(rgb[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(rgb[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(rgb[x * 3]);
        }
        bytes += row;
    }
    return bytes;
}

// The plain loop: each stored row into its place in a top-down image of 32-bit words.
bool referenceDecode(const std::string& bytes) {
    if (bytes.size() < kHeaderBytes + kRowBytes * kHeight) return false;
    auto image = std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t(kWidth) * kHeight);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + kHeaderBytes;
    for (int y = kHeight - 1; y >= 0; --y, data += kRowBytes) {
        std::uint32_t* out = image.get() + std::size_t(y) * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = data + 3 * x;
            out[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
        }
    }
    benchmark::DoNotOptimize(image.get());
    return true;
}

void BM_Bmp4000x3000(benchmark::State& state) {
    static const std::string bytes = makeFile();
    const BenchFile file(bytes);
    bench_RunPaired(
        state, "bmp-24", [&] { return bench_LoadDocument(FT_BMP, file.Open()); },
        [&] { return referenceDecode(bytes); });
}

}  // namespace

BENCHMARK(BM_Bmp4000x3000)->UseManualTime()->Unit(benchmark::kMillisecond);
