// Loading 4000 x 3000 PNG files, written in memory by the PNG library (8-bit RGB, and 8-bit
// palette indexes), through the document factory and, in the same iteration, through the library
// alone reading the whole image into row pointers.
#include <benchmark/benchmark.h>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"

namespace {

// encode and libraryDecode both use these sizes directly; the decoder never asks the file for its
// dimensions, so changing them changes both sides together.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// A null flush callback would select the library's stdio flush, which treats the I/O pointer as a
// FILE, and here it is a std::string.
void flushNothing(png_structp) {}

// The palette picture: 256 colours along the ramps, each pixel the index of its column's colour
// with a little noise.
std::uint8_t paletteIndex(int x, int y) {
    // The noise flips only the low three bits, so the index stays within 0 to 255. At x = 1001, y
    // = 1 the column gives 64 and the noise 7020 & 7 = 4, so the index is 68.
    return static_cast<std::uint8_t>((x * 256 / kWidth) ^ ((x * 7 + y * 13) & 7));
}

std::string encode(bool palette) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A failed creation leaves info null and skips setjmp; a later library error jumps back here
    // and yields an empty string.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, appendBytes, flushNothing);
    png_set_IHDR(png, info, kWidth, kHeight, 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        std::int32_t rgb[3];
        // Samples the ramps along the picture's diagonal: i = 128 takes the point (2000, 1500),
        // giving the colour 127, 127, 115.
        bench_RampColor(i * kWidth / 256, i * kHeight / 256, kWidth, kHeight, rgb);
        colours[i] = {png_byte(rgb[0]), png_byte(rgb[1]), png_byte(rgb[2])};
    }
    if (palette) png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    // Sized for RGB; a palette row fills only the first 4000 bytes.
    std::vector<std::uint8_t> row(std::size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
        if (palette) {
            for (int x = 0; x < kWidth; ++x)
                row[std::size_t(x)] = paletteIndex(x, y);
        } else {
            bench_NoisyRampRow(y, kWidth, kHeight, row.data());
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// The first call encodes both pictures, whichever is asked for; later calls return the same
// strings.
const std::string& pngFile(bool palette) {
    static const std::string rgb = encode(false);
    static const std::string indexed = encode(true);
    return palette ? indexed : rgb;
}

struct MemoryReader {
    const std::string* bytes;
    std::size_t position = 0;
};

void readBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // position never passes the size, so the subtraction cannot wrap. png_error does not return:
    // it jumps to the setjmp in libraryDecode, which then returns false.
    if (reader->bytes->size() - reader->position < length) png_error(png, "end of data");
    std::memcpy(data, reader->bytes->data() + reader->position, length);
    reader->position += length;
}

// The library alone: the image as it is stored (RGB or indexes) into one buffer.
bool libraryDecode(const std::string& bytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    MemoryReader reader{&bytes};
    std::unique_ptr<std::uint8_t[]> image;
    std::vector<png_bytep> rows(kHeight);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    // With no transformations requested this is 12000 for RGB and 4000 for indexes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // Left uninitialised, so the reference's time has no zeroing pass in it.
    image = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[std::size_t(y)] = image.get() + rowBytes * std::size_t(y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(image.get());
    return true;
}

void BM_Png4000x3000(benchmark::State& state, bool palette) {
    // Fetched before the loop, which keeps the encoding out of both measured times.
    const std::string& bytes = pngFile(palette);
    const BenchFile file(bytes);
    bench_RunPaired(
        state, palette ? "png-palette" : "png-rgb",
        [&] { return bench_LoadDocument(FT_PNG, file.Open()); },
        [&] { return libraryDecode(bytes); });
}

}  // namespace

// Manual time makes the benchmark report qv's share alone, not the whole iteration with the
// reference decode.
BENCHMARK_CAPTURE(BM_Png4000x3000, rgb, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Png4000x3000, palette, true)->UseManualTime()->Unit(benchmark::kMillisecond);
