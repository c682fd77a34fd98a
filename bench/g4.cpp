// Group 4 decoding of three 5100 x 6600 pages (text, dense text, an ordered-dither photo), coded
// by libtiff as single-strip TIFFs. The raw cases time the decoder alone on the strip against
// TIFFReadEncodedStrip; the document cases load the strip behind a CALS header through the
// factory, against libtiff opening the TIFF from memory and decoding it into a whole image.
#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/document_load.h"
#include "bench/paired.h"
#include "bench/pictures.h"
#include "bench/tiff_memory.h"
#include "documents/document.h"
#include "documents/file_type.h"
#include "documents/readers/g4_decode.h"
#include "kernel/raster/canvas.h"

namespace {

constexpr int kWidth = 5100;
constexpr int kHeight = 6600;
// 5100 pixels need 637.5 bytes, so (5100 + 7) / 8 gives 638 and the last 4 bits of a row are
// padding. The drawing code leaves them 0, and the checks below compare whole bytes, so a decoder
// has to leave them 0 too.
constexpr int kStride = (kWidth + 7) / 8;

enum class Page { kText, kDense, kDithered };

using Bitmap = std::vector<std::uint8_t>;  // kStride bytes a row, black bits set

// Fills the half-open rectangle x0..x1, y0..y1. The leftmost pixel is the top bit of its byte: x =
// 10 sets 0x20 in byte 1. Nothing is clipped, so callers must stay inside the page.
void setBlack(Bitmap& page, int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            page[std::size_t(y) * kStride + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
}

// Lines of glyph-like shapes (stems, bowls, bars) in words, inside white margins.
void drawText(Bitmap& page, int margin, int lineHeight, int glyphGap) {
    // A fixed seed gives the same page on every run, so times can be compared between runs. The
    // generator wraps at 32 bits, and next() takes its high half because the low bits of such a
    // generator repeat after short periods.
    std::uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % std::uint32_t(n));
    };
    // A line height of 100 gives glyphs 60 high with strokes of 7; a line height of 60 gives 36
    // and 5.
    const int glyphHeight = lineHeight * 6 / 10;
    const int stroke = glyphHeight / 9 + 1;
    for (int top = margin; top + lineHeight < kHeight - margin; top += lineHeight) {
        int x = margin;
        // The 60 spare pixels keep the last glyph out of the right margin: with glyphs 60 high, w
        // is at most 30 + 19 = 49.
        while (x < kWidth - margin - 60) {
            const int w = glyphHeight / 2 + next(glyphHeight / 3);
            const int ascend = next(4) == 0 ? glyphHeight / 4 : 0;
            // One glyph in four or so is taller by a quarter. For a height of 60, y0 is top + 15,
            // or top itself with the ascender, and y1 is top + 75, so a glyph never leaves its
            // line of 100.
            const int y0 = top + glyphHeight / 4 - ascend, y1 = top + glyphHeight + glyphHeight / 4;
            switch (next(4)) {
                case 0:  // a stem and a foot
                    setBlack(page, x + w / 2 - stroke / 2, y0, x + w / 2 + stroke, y1);
                    setBlack(page, x, y1 - stroke, x + w, y1);
                    break;
                case 1:  // a bowl
                    setBlack(page, x, y0 + glyphHeight / 4, x + stroke, y1);
                    setBlack(page, x + w - stroke, y0 + glyphHeight / 4, x + w, y1);
                    setBlack(page, x, y0 + glyphHeight / 4, x + w, y0 + glyphHeight / 4 + stroke);
                    setBlack(page, x, y1 - stroke, x + w, y1);
                    break;
                case 2:  // two stems and a bar
                    setBlack(page, x, y0, x + stroke, y1);
                    setBlack(page, x + w - stroke, y0 + glyphHeight / 3, x + w, y1);
                    setBlack(page, x, (y0 + y1) / 2, x + w, (y0 + y1) / 2 + stroke);
                    break;
                default:  // a diagonal
                    // One slab of stroke + 1 pixels a row, moving right from x. The offset stays
                    // below w - stroke, so the slab ends at x + w at the latest.
                    for (int y = y0; y < y1; ++y) {
                        const int at = x + (y - y0) * (w - stroke) / (y1 - y0);
                        setBlack(page, at, y, at + stroke + 1, y + 1);
                    }
                    break;
            }
            x += w + glyphGap;
            if (next(6) == 0) x += glyphGap * 4;  // a word gap
        }
    }
}

// An 8 x 8 ordered dither of a smooth two-way ramp.
void drawDithered(Bitmap& page) {
    // The thresholds 0 to 63, each once, spread so that neighbouring cells differ widely. This
    // breaks the picture into very short runs, unlike the text pages.
    static const int kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            std::int32_t rgb[3];
            bench_RampColor(x, y, kWidth, kHeight, rgb);
            const int grey = (rgb[0] + rgb[1] + rgb[2]) / 3;
            // A grey of 0..255 becomes 0..63, and darker greys pass more thresholds: 128 gives 32,
            // which blackens the 32 cells of 64 holding 32 or more, while 0 blackens them all.
            if (grey / 4 <= kBayer[y & 7][x & 7])
                page[std::size_t(y) * kStride + std::size_t(x >> 3)] |=
                    std::uint8_t(0x80 >> (x & 7));
        }
    }
}

Bitmap makePage(Page kind) {
    Bitmap page(std::size_t(kStride) * kHeight, 0);
    if (kind == Page::kText) drawText(page, 300, 100, 14);
    if (kind == Page::kDense) drawText(page, 100, 60, 6);
    if (kind == Page::kDithered) drawDithered(page);
    return page;
}

// The page as a Group 4 TIFF of one strip.
std::string encodeTiff(const Bitmap& page) {
    std::string bytes;
    BenchTiffMemory file{&bytes};
    if (TIFF* tif = bench_OpenTiffMemory(&file, "w")) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // With white as 0, the page's set bits already mean black and go in without inversion.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // One strip for the whole page: rawStrip() and both libtiff decodes read strip 0 only.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(page.data()),
                              tmsize_t(page.size()));
        // Closing writes the directory, so the bytes are a complete TIFF only after this.
        TIFFClose(tif);
    }
    return bytes;
}

// Copies the strip's compressed bytes out without decoding them. An empty result means failure,
// which both benchmarks test for before timing.
std::string rawStrip(const std::string& tiff) {
    BenchTiffMemory file{const_cast<std::string*>(&tiff)};
    TIFF* tif = bench_OpenTiffMemory(&file, "r");
    if (!tif) return {};
    std::string strip(std::size_t(TIFFRawStripSize(tif, 0)), '\0');
    if (TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size())) < 0) strip.clear();
    TIFFClose(tif);
    return strip;
}

// Sixteen records of 128 bytes, "name: value" padded with blanks.
std::string calsHeader() {
    // Eleven records have text; the other five pointers are null and become blank records, which
    // makes 16 x 128 = 2048 bytes. The sizes in rpelcnt are literals and must change along with
    // kWidth and kHeight.
    const char* records[16] = {"srcdocid: NONE", "dstdocid: NONE",   "txtfilid: NONE",
                               "figid: NONE",    "srcgph: NONE",     "doccls: NONE",
                               "rtype: 1",       "rorient: 000,270", "rpelcnt: 5100,6600",
                               "rdensty: 600",   "notes: NONE"};
    std::string out;
    for (const char* record : records) {
        std::string r = record ? record : "";
        r.resize(128, ' ');
        out += r;
    }
    return out;
}

// One page in four forms: the bits expected from a decode, the TIFF for libtiff, its bare strip
// for the raw decoder, and that strip behind the CALS header for the document load.
struct Inputs {
    Bitmap page;
    std::string tiff, strip, cals;
};

const Inputs& inputs(Page kind) {
    // Kept between calls, since the benchmark library may run a function several times while it
    // settles the iteration count. The array is indexed by Page, so a new enumerator needs a new
    // slot; an empty tiff marks a slot not yet filled.
    static Inputs made[3];
    Inputs& in = made[int(kind)];
    if (in.tiff.empty()) {
        in.page = makePage(kind);
        in.tiff = encodeTiff(in.page);
        in.strip = rawStrip(in.tiff);
        in.cals = calsHeader() + in.strip;
    }
    return in;
}

const char* pageName(Page kind) {
    return kind == Page::kText ? "text" : kind == Page::kDense ? "dense" : "dithered";
}

void BM_Raw(benchmark::State& state, Page kind) {
    const Inputs& in = inputs(kind);
    Bitmap ours(in.page.size());
    Bitmap theirs(in.page.size());
    // The TIFF is opened once, outside both lambdas, so the library's side is the strip decode and
    // not the parsing of the directory.
    BenchTiffMemory file{const_cast<std::string*>(&in.tiff)};
    TIFF* tif = bench_OpenTiffMemory(&file, "r");
    if (!tif || in.strip.empty()) {
        state.SkipWithError("the page could not be coded");
        return;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(in.strip.data());
    auto decoder = [&] {
        // Has to be repeated on each call, or black left by the previous decode would remain; its
        // cost therefore counts as part of ours.
        std::memset(ours.data(), 0, ours.size());  // the decoder paints black on white
        g4dec_DecodeImage(nullptr, ours.data(), kWidth, kHeight, 0, kStride, data,
                          std::uint32_t(in.strip.size()), 0, 0, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(ours.data());
        return true;
    };
    auto library = [&] {
        // Returns the number of decoded bytes, or -1 on failure; a full page is 638 x 6600 =
        // 4,210,800.
        const tmsize_t n = TIFFReadEncodedStrip(tif, 0, theirs.data(), tmsize_t(theirs.size()));
        benchmark::DoNotOptimize(theirs.data());
        return n == tmsize_t(theirs.size());
    };
    // Both sides run once untimed and must reproduce the page exactly, so the ratio compares two
    // correct decodes.
    if (decoder() && library() && ours == in.page && theirs == in.page)
        bench_RunPaired(state, std::string("g4-raw-") + pageName(kind), decoder, library);
    else
        state.SkipWithError("a decode differs from the page");
    TIFFClose(tif);
}

// The CALS page loaded from a file, as the plug-in hands it over.
bool documentLoad(const BenchFile& file, const Bitmap& page, bool check) {
    Document* doc = bench_OpenDocument(FT_G4, file.Open());
    if (!doc) return false;
    bool ok = doc_Load(doc) == 0 && doc_GetPictureCount(doc) == 1;
    if (ok) {
        auto* canvas = static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc, 1), 0));
        // The canvas may have longer rows than the page, so the check below steps by each side's
        // own stride and compares the first kStride bytes only.
        ok = canvas && canvas_GetBits(canvas) && canvas_GetStride(canvas) >= kStride;
        benchmark::DoNotOptimize(canvas_GetBits(canvas));
        // Only the untimed first load passes check; the timed ones skip the comparison.
        for (int y = 0; ok && check && y < kHeight; ++y)
            ok = std::memcmp(canvas_GetBits(canvas) + std::size_t(y) * canvas_GetStride(canvas),
                             page.data() + std::size_t(y) * kStride, kStride) == 0;
    }
    obj_Destroy(doc);
    return ok;
}

bool libraryLoad(const std::string& tiff) {
    BenchTiffMemory file{const_cast<std::string*>(&tiff)};
    TIFF* tif = bench_OpenTiffMemory(&file, "r");
    if (!tif) return false;
    // TIFFStripSize is the decoded size, unlike the TIFFRawStripSize used above. Opening and
    // allocating are inside the function because the document load it is measured against also
    // starts from nothing.
    std::vector<std::uint8_t> image(std::size_t(TIFFStripSize(tif)));
    const tmsize_t n = TIFFReadEncodedStrip(tif, 0, image.data(), tmsize_t(image.size()));
    benchmark::DoNotOptimize(image.data());
    TIFFClose(tif);
    return n == tmsize_t(image.size());
}

void BM_Document(benchmark::State& state, Page kind) {
    const Inputs& in = inputs(kind);
    // Must outlive the timed loads, which reopen it by path; its destructor deletes the file.
    const BenchFile file(in.cals);
    if (in.strip.empty() || !documentLoad(file, in.page, true)) {
        state.SkipWithError("the CALS page does not load as coded");
        return;
    }
    bench_RunPaired(
        state, std::string("g4-") + pageName(kind),
        [&] { return documentLoad(file, in.page, false); }, [&] { return libraryLoad(in.tiff); });
}

}  // namespace

// Manual time reports what the benchmark hands over for each iteration, not the length of the
// whole loop body, which here runs two decoders.
BENCHMARK_CAPTURE(BM_Raw, text, Page::kText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Raw, dense, Page::kDense)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Raw, dithered, Page::kDithered)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, text, Page::kText)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, dense, Page::kDense)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Document, dithered, Page::kDithered)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
