// Decoding a 4000 x 3000 GIF of 256 colours, plain and interlaced, made in memory with giflib's
// encoder, through the document factory and, in the same iteration, through giflib alone into a
// whole image: the ratio of the two times is the figure to watch.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"
#include "bench/pictures.h"
#include "documents/document.h"
#include "kernel/raster/canvas.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

// Red, green and blue ramps with noise, in a palette of 3 bits of red and green and 2 of blue:
// long runs are rare, so the decoder's strings are short and it has work to do.
std::vector<std::uint8_t> pictureIndexes() {
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::int32_t rgb[3];
            bench_RampColor(x, y, kWidth, kHeight, rgb);
            noise = noise * 1103515245u + 12345u;
            const int jitter = int((noise >> 16) & 31) - 16;
            int c[3];
            for (int i = 0; i < 3; ++i) {
                const int v = rgb[i] + jitter;
                c[i] = v < 0 ? 0 : v > 255 ? 255 : v;
            }
            pixels[std::size_t(y) * kWidth + std::size_t(x)] =
                static_cast<std::uint8_t>((c[0] & 0xE0) | ((c[1] >> 3) & 0x1C) | (c[2] >> 6));
        }
    }
    return pixels;
}

int appendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)
        ->append(reinterpret_cast<const char*>(bytes), std::size_t(length));
    return length;
}

// The rows in the order an interlaced image stores them.
std::vector<int> rowOrder(bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < kHeight; ++y)
            rows.push_back(y);
        return rows;
    }
    constexpr int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < kHeight; y += step[pass])
            rows.push_back(y);
    return rows;
}

std::string encode(bool interlaced) {
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = {GifByteType(i & 0xE0), GifByteType((i & 0x1C) << 3),
                                   GifByteType((i & 3) << 6)};
    std::string file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, appendOutput, &error);
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    if (!gif || !map) return {};
    std::vector<std::uint8_t> pixels = pictureIndexes();
    bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, interlaced, nullptr) == GIF_OK;
    for (int y : rowOrder(interlaced))
        ok = ok && EGifPutLine(gif, pixels.data() + std::size_t(y) * kWidth, kWidth) == GIF_OK;
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    return ok ? file : std::string();
}

const std::string& plainFile() {
    static const std::string bytes = encode(false);
    return bytes;
}

const std::string& interlacedFile() {
    static const std::string bytes = encode(true);
    return bytes;
}

struct Source {
    const std::string* bytes;
    std::size_t at;
};

int readInput(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t left = source->bytes->size() - source->at;
    const std::size_t n = std::size_t(length) < left ? std::size_t(length) : left;
    std::memcpy(out, source->bytes->data() + source->at, n);
    source->at += n;
    return int(n);
}

// giflib alone: the whole file read into memory, the image de-interlaced. The first image's
// pixels go to `copy` when it is given.
bool libraryDecode(const std::string& bytes, std::vector<std::uint8_t>* copy) {
    Source source{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, readInput, &error);
    if (!gif) return false;
    const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1;
    if (ok) {
        const GifByteType* raster = gif->SavedImages[0].RasterBits;
        if (copy) copy->assign(raster, raster + std::size_t(kWidth) * kHeight);
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// qv: the document loaded whole from a finished memory stream. The picture's pixels go to
// `copy` when it is given.
bool documentDecode(const std::string& bytes, std::vector<std::uint8_t>* copy) {
    Document* doc = bench_OpenDocument(FT_GIF, bytes);
    if (!doc) return false;
    bool ok = doc_Load(doc) == 0 && doc_GetPictureCount(doc) == 1;
    if (ok && copy) {
        const auto* canvas = static_cast<const Canvas*>(doc_GetLayer(doc_GetPicture(doc, 1), 0));
        ok = canvas && canvas->stride == kWidth && canvas->height == kHeight;
        if (ok) copy->assign(canvas->bits, canvas->bits + std::size_t(kWidth) * kHeight);
    }
    obj_Destroy(doc);
    return ok;
}

// gif and gif-interlaced: a whole load on both sides, after a check that both give the same
// pixels.
void BM_Gif4000x3000(benchmark::State& state, bool interlaced) {
    const std::string& bytes = interlaced ? interlacedFile() : plainFile();
    std::vector<std::uint8_t> ours, theirs;
    if (bytes.empty() || !documentDecode(bytes, &ours) || !libraryDecode(bytes, &theirs) ||
        ours != theirs) {
        state.SkipWithError("the two decodes do not give the same pixels");
        return;
    }
    state.counters["file_mb"] = double(bytes.size()) / 1e6;
    bench_RunPaired(
        state, interlaced ? "gif-interlaced" : "gif",
        [&] { return documentDecode(bytes, nullptr); },
        [&] { return libraryDecode(bytes, nullptr); });
}

}  // namespace

BENCHMARK_CAPTURE(BM_Gif4000x3000, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Gif4000x3000, interlaced, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
