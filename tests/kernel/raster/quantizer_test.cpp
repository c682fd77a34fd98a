#include "kernel/raster/quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"

namespace {

struct Rgb {
    std::int32_t r, g, b;
};

// A 32-bit canvas of `width` columns filled row by row with `pixels`.
Canvas* canvasOf(int width, const std::vector<Rgb>& pixels) {
    // The pixel count must be a multiple of width: the division drops a remainder, and the loop
    // below would then address a row past the last one.
    int height = static_cast<int>(pixels.size()) / width;
    Canvas* c = canvas_Create(width, height, 32);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) {
        const std::int32_t rgb[3] = {pixels[i].r, pixels[i].g, pixels[i].b};
        // The top byte starts as 0xEE, a marker that shows later whether the quantizer wrote an
        // index there or left the pixel alone.
        canvas_SetPixel32(c, i % width, i / width, rgb, 0xEE);
    }
    return c;
}

// Gives the canvas a palette with a table of the given size. The canvas holds the one reference,
// so canvas_Release also disposes of the palette.
void attachTable(Canvas* c, int size) {
    Palette* p = clr_NewPalette();
    p->table = clr_CreateTable(size);
    canvas_AttachPalette(c, p);
}

ColorEntry entry(const Canvas* c, int i) {
    return c->palette->table->entries[i];
}

// The histogram step's arrays, filled from a canvas; the tags are freed with it.
struct Histogram {
    explicit Histogram(const Canvas* c)
        : wt(CLR_QUANT_CELLS),
          mr(CLR_QUANT_CELLS),
          mg(CLR_QUANT_CELLS),
          mb(CLR_QUANT_CELLS),
          m2(CLR_QUANT_CELLS),
          tags(clr_QuantHistogram(c, wt.data(), mr.data(), mg.data(), mb.data(), m2.data())) {}
    ~Histogram() { mem_Free(tags); }
    Histogram(const Histogram&) = delete;
    Histogram& operator=(const Histogram&) = delete;
    std::vector<std::int64_t> wt, mr, mg, mb;
    std::vector<float> m2;
    std::uint16_t* tags;
};

// Puts the four bytes together with the lowest address in the low bits, whatever the byte order of
// the host. Blue comes first in memory, so (200, 100, 50) with index 0 reads as 0x00C86432.
std::uint32_t word(const Canvas* c, int x, int y) {
    const std::uint8_t* p = c->bits + static_cast<std::size_t>(y) * c->stride + 4 * x;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

TEST(Quantizer, OneColourGetsItself) {
    Canvas* c = canvasOf(4, std::vector<Rgb>(12, Rgb{200, 100, 50}));
    attachTable(c, 256);
    Palette* before = c->palette;
    ASSERT_EQ(clr_QuantizeCanvas(c), 0);
    ASSERT_NE(c->palette, nullptr);
    EXPECT_NE(c->palette, before);  // replaced (the old one freed: LeakSanitizer checks)
    EXPECT_EQ(c->palette->refCount, 1);
    EXPECT_EQ(c->palette->numColors, 1);
    EXPECT_EQ(c->palette->table->size, 256);
    ColorEntry e = entry(c, 0);
    EXPECT_EQ(e.red, 200);
    EXPECT_EQ(e.green, 100);
    EXPECT_EQ(e.blue, 50);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(word(c, x, y), 0x00C86432u) << x << "," << y;  // index 0, colour kept
    }
    canvas_Release(c);
}

TEST(Quantizer, TwoColoursInDifferentCells) {
    const Rgb dark{10, 10, 10}, light{200, 30, 90};
    Canvas* c = canvasOf(3, {light, dark, dark, dark, light, light});
    ASSERT_EQ(clr_QuantizeCanvas(c), 0);
    ASSERT_NE(c->palette, nullptr);  // made although the canvas had none
    EXPECT_EQ(c->palette->numColors, 2);
    ColorEntry lower = entry(c, 0), upper = entry(c, 1);  // the new box takes the upper part
    EXPECT_EQ(lower.red, 10);
    EXPECT_EQ(lower.green, 10);
    EXPECT_EQ(lower.blue, 10);
    EXPECT_EQ(upper.red, 200);
    EXPECT_EQ(upper.green, 30);
    EXPECT_EQ(upper.blue, 90);
    const std::uint32_t expect[6] = {0x01C81E5A, 0x000A0A0A, 0x000A0A0A,
                                     0x000A0A0A, 0x01C81E5A, 0x01C81E5A};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(word(c, i % 3, i / 3), expect[i]) << i;
    canvas_Release(c);
}

TEST(Quantizer, ColoursOfOneCellShareTheirMean) {
    // (10, 10, 10) once and (20, 20, 20) three times: (10 + 60) / 4 truncates to 17.
    const Rgb a{10, 10, 10}, b{20, 20, 20}, far{250, 250, 250};
    // Channels fall into cells 32 values wide, so 10 and 20 share the first one while 250 lands in
    // the last. Two occupied cells can give two colours at most, although the picture has three.
    Canvas* c = canvasOf(5, {a, b, b, b, far});
    ASSERT_EQ(clr_QuantizeCanvas(c), 0);
    EXPECT_EQ(c->palette->numColors, 2);
    ColorEntry mean = entry(c, 0);
    EXPECT_EQ(mean.red, 17);
    EXPECT_EQ(mean.green, 17);
    EXPECT_EQ(mean.blue, 17);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(word(c, x, 0) >> 24, 0u) << x;
    EXPECT_EQ(word(c, 4, 0) >> 24, 1u);
    canvas_Release(c);
}

TEST(Quantizer, PaletteSizeCapsTheColours) {
    // 64 colours, each in a cell of its own.
    std::vector<Rgb> pixels;
    for (int b = 0; b < 4; ++b) {
        for (int g = 0; g < 4; ++g) {
            // The channel values are 16, 80, 144 and 208, which lie 64 apart and so never share a
            // cell 32 values wide.
            for (int r = 0; r < 4; ++r)
                pixels.push_back(Rgb{16 + 64 * r, 16 + 64 * g, 16 + 64 * b});
        }
    }
    struct Case {
        int tableSize;  // 0: no palette
        // The old table's size limits the colours, but no more are made than the picture has: 1000
        // still gives 64, while 16 and 1 force boxes to be shared.
        int colors;
    } cases[] = {{0, 64}, {1000, 64}, {16, 16}, {1, 1}};
    for (const Case& k : cases) {
        Canvas* c = canvasOf(8, pixels);
        if (k.tableSize) attachTable(c, k.tableSize);
        ASSERT_EQ(clr_QuantizeCanvas(c), 0) << k.tableSize;
        EXPECT_EQ(c->palette->numColors, k.colors) << k.tableSize;
        EXPECT_LE(c->palette->table->size, 256) << k.tableSize;
        for (int i = 0; i < 64; ++i) {
            std::uint32_t w = word(c, i % 8, i / 8);
            int index = static_cast<int>(w >> 24);
            ASSERT_LT(index, k.colors) << k.tableSize;
            if (k.colors == 64) {
                // Every colour has a box of its own, so its entry is the colour itself.
                ColorEntry e = entry(c, index);
                EXPECT_EQ(e.red, pixels[i].r);
                EXPECT_EQ(e.green, pixels[i].g);
                EXPECT_EQ(e.blue, pixels[i].b);
            }
        }
        canvas_Release(c);
    }
}

TEST(Quantizer, LargeWhitePictureKeepsItsMean) {
    // 9,003,000 pixels of 255: the red sum 2,295,765,000 does not fit in 32 bits.
    const int w = 3000, h = 3001;
    Canvas* c = canvas_Create(w, h, 32);
    ASSERT_NE(c, nullptr);
    // Rows are filled one at a time because they start stride bytes apart. The fill also sets the
    // top byte to 0xFF, so the 0x00FFFFFF expected below proves that index 0 was written over it.
    for (int i = 0; i < h; ++i)
        std::fill_n(c->bits + static_cast<std::size_t>(i) * c->stride, 4 * w, 0xFF);
    ASSERT_EQ(clr_QuantizeCanvas(c), 0);
    EXPECT_EQ(c->palette->numColors, 1);
    ColorEntry e = entry(c, 0);
    EXPECT_EQ(e.red, 255);
    EXPECT_EQ(e.green, 255);
    EXPECT_EQ(e.blue, 255);
    EXPECT_EQ(word(c, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(word(c, w - 1, h - 1), 0x00FFFFFFu);
    canvas_Release(c);
}

TEST(Quantizer, RefusesOtherDepths) {
    Canvas* c = canvas_Create(2, 2, 8);
    attachTable(c, 4);
    Palette* before = c->palette;
    // A refused canvas returns 1, as null does, and keeps its palette; the oversized case below
    // returns -1 instead.
    EXPECT_EQ(clr_QuantizeCanvas(c), 1);
    EXPECT_EQ(c->palette, before);
    EXPECT_EQ(clr_QuantizeCanvas(nullptr), 1);
    canvas_Release(c);
}

TEST(Quantizer, OversizedTagsLeaveTheCanvasAsItWas) {
    // A canvas claiming 46341 x 46341 pixels: the pixel count passes 2^31 and its tags pass the
    // cap, so nothing may be allocated, read or replaced.
    Canvas* c = canvasOf(1, {Rgb{1, 2, 3}});
    attachTable(c, 16);
    Palette* before = c->palette;
    // 46341 * 46341 is 2,147,488,281, just above 2^31. The bits still hold a single pixel, so any
    // pass over the claimed size would run out of them.
    c->width = 46341;
    c->height = 46341;
    EXPECT_EQ(clr_QuantizeCanvas(c), -1);
    EXPECT_EQ(c->palette, before);
    EXPECT_EQ(before->refCount, 1);
    EXPECT_EQ(before->table->size, 16);
    // The true size must be back before the canvas is used again. The word still carries 0xEE, so
    // no index was written.
    c->width = 1;
    c->height = 1;
    EXPECT_EQ(word(c, 0, 0), 0xEE010203u);
    canvas_Release(c);
}

TEST(Quantizer, HistogramReadsEightBitCanvasesThroughThePalette) {
    Canvas* c = canvas_Create(3, 1, 8);
    attachTable(c, 2);
    const std::int32_t red[3] = {255, 0, 0}, blue[3] = {0, 0, 255};
    clr_SetColor(c->palette->table, red, 0);
    clr_SetColor(c->palette->table, blue, 1);
    canvas_SetPixel(c, 0, 0, 1);
    canvas_SetPixel(c, 1, 0, 0);
    canvas_SetPixel(c, 2, 0, 7);  // beyond the table: entry 0
    Histogram h(c);
    ASSERT_NE(h.tags, nullptr);
    const int redCell = (8 * 9 + 1) * 9 + 1, blueCell = (1 * 9 + 1) * 9 + 8;
    EXPECT_EQ(h.tags[0], blueCell);
    EXPECT_EQ(h.tags[1], redCell);
    EXPECT_EQ(h.tags[2], redCell);
    EXPECT_EQ(h.wt[redCell], 2);
    EXPECT_EQ(h.mr[redCell], 510);
    EXPECT_EQ(h.mb[blueCell], 255);
    EXPECT_FLOAT_EQ(h.m2[redCell], 2 * 65025.0f);
    canvas_Release(c);
}

TEST(Quantizer, BoxSumsAgreeAfterTheMoments) {
    Canvas* c = canvasOf(4, {{0, 0, 0}, {40, 90, 200}, {130, 10, 255}, {255, 255, 255}});
    Histogram h(c);
    ASSERT_NE(h.tags, nullptr);
    clr_QuantMoments(h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data(), h.m2.data());
    ColorBox whole{0, 8, 0, 8, 0, 8, 512};
    EXPECT_EQ(clr_QuantVolume(&whole, h.wt.data()), 4);
    EXPECT_EQ(clr_QuantVolume(&whole, h.mr.data()), 425);
    // Red above 128 (grid position 5 and up): the last two pixels.
    ColorBox upper{4, 8, 0, 8, 0, 8, 256};
    EXPECT_EQ(clr_QuantVolume(&upper, h.wt.data()), 2);
    EXPECT_EQ(clr_QuantVolume(&upper, h.mg.data()), 265);
    // Along every direction the bottom part plus the part at the upper bound is the whole box,
    // and the part at the lower bound cancels the bottom part.
    const int directions[] = {CLR_QUANT_BLUE, CLR_QUANT_GREEN, CLR_QUANT_RED};
    const std::int64_t* moments[] = {h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data()};
    ColorBox inner{1, 6, 2, 8, 3, 7, 120};
    for (int d : directions) {
        int high = d == CLR_QUANT_RED ? inner.r1 : d == CLR_QUANT_GREEN ? inner.g1 : inner.b1;
        int low = d == CLR_QUANT_RED ? inner.r0 : d == CLR_QUANT_GREEN ? inner.g0 : inner.b0;
        for (const std::int64_t* m : moments) {
            EXPECT_EQ(clr_QuantBottom(&inner, d, m) + clr_QuantTop(&inner, d, high, m),
                      clr_QuantVolume(&inner, m))
                << d;
            EXPECT_EQ(clr_QuantBottom(&inner, d, m) + clr_QuantTop(&inner, d, low, m), 0) << d;
        }
    }
    // Red at position 5 gives the largest sum (277050, tied by green, so red wins): white alone
    // goes to the new box.
    ColorBox first = whole, second{};
    ASSERT_EQ(clr_QuantCut(&first, &second, h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data()), 1);
    EXPECT_EQ(first.r1, 5);
    EXPECT_EQ(second.r0, 5);
    EXPECT_EQ(second.r1, 8);
    EXPECT_EQ(second.g0, 0);
    EXPECT_EQ(first.vol, 5 * 64);
    EXPECT_EQ(second.vol, 3 * 64);
    EXPECT_EQ(clr_QuantVolume(&first, h.wt.data()), 3);
    EXPECT_EQ(clr_QuantVolume(&second, h.wt.data()), 1);
    EXPECT_GT(
        clr_QuantVariance(&first, h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data(), h.m2.data()),
        0.0f);
    EXPECT_EQ(
        clr_QuantVariance(&second, h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data(), h.m2.data()),
        0.0f);
    int cut = 0;
    float best = clr_QuantMaximize(&whole, CLR_QUANT_BLUE, 1, 8, &cut, 425, 355, 710, 4,
                                   h.wt.data(), h.mr.data(), h.mg.data(), h.mb.data());
    EXPECT_EQ(cut, 1);  // black alone below
    EXPECT_FLOAT_EQ(best, 270250.0f);
    std::vector<std::uint8_t> map(CLR_QUANT_CELLS, 0);
    clr_QuantMark(&second, 1, map.data());
    int marked = 0;
    for (std::uint8_t v : map)
        marked += v;
    EXPECT_EQ(marked, second.vol);
    canvas_Release(c);
}

// A picture whose cells come in long runs (many to a row, rows wider than the quantizer's
// segments) and then in short noisy ones: each cell's squares must be summed in the order of the
// pixels, one float addition at a time, however the work is arranged.
TEST(Quantizer, HistogramAddsSquaresInPixelOrder) {
    const int width = 5000, height = 4;
    std::vector<Rgb> pixels;
    for (int y = 0; y < height; ++y) {
        // Runs of uneven lengths whose cells come round again two runs later.
        int run = 0, left = 0;
        for (int x = 0; x < width; ++x) {
            if (left == 0) left = 40 + (++run * 97) % 400;
            --left;
            const int noise = (x * 7 + y * 13) & 7;
            if (x < 4096)
                pixels.push_back({run % 3 * 100 + noise, 200 + noise, y * 60 + 3});
            else
                pixels.push_back({noise * 32, (x * 37) & 255, (x * y) & 255});
        }
    }
    Canvas* c = canvasOf(width, pixels);
    Histogram h(c);
    ASSERT_NE(h.tags, nullptr);
    std::vector<std::int64_t> count(CLR_QUANT_CELLS), red(CLR_QUANT_CELLS);
    std::vector<float> squares(CLR_QUANT_CELLS);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const Rgb& p = pixels[i];
        const int cell = ((p.r / 32 + 1) * 9 + p.g / 32 + 1) * 9 + p.b / 32 + 1;
        ASSERT_EQ(h.tags[i], cell) << i;
        ++count[cell];
        red[cell] += p.r;
        squares[cell] += static_cast<float>(p.r * p.r + p.g * p.g + p.b * p.b);
    }
    EXPECT_EQ(h.wt, count);
    EXPECT_EQ(h.mr, red);
    for (int cell = 0; cell < CLR_QUANT_CELLS; ++cell)
        EXPECT_EQ(h.m2[cell], squares[cell]) << cell;  // exactly, not nearly
    canvas_Release(c);
}

// Counting rows as a reader writes them gives what the whole pass gives, on a small canvas and
// on one large enough to be counted by a second thread; without a start (a canvas that is not
// 32-bit, or no memory) the end does the whole pass itself.
TEST(Quantizer, RowsCountedAsWrittenMatchTheWholePass) {
    const auto result = [](Canvas* c) {
        std::vector<std::uint32_t> out;
        for (int y = 0; y < c->height; ++y)
            for (int x = 0; x < c->width; ++x)
                out.push_back(word(c, x, y));
        for (int i = 0; i < c->palette->numColors; ++i) {
            const ColorEntry e = entry(c, i);
            out.push_back(std::uint32_t(e.red) << 16 | e.green << 8 | e.blue);
        }
        return out;
    };
    for (const int width : {40, 1100}) {
        SCOPED_TRACE(width);
        const int height = width == 40 ? 9 : 1000;
        std::vector<Rgb> pixels;
        for (int i = 0; i < width * height; ++i)
            pixels.push_back(
                {(i * 53 / 7) & 255, (i / width * 11) & 255, (i % width) * 255 / width});
        // Palettes of 64 colours at most, so that an index never written (0xEE) stands out.
        const auto paletted = [&] {
            Canvas* c = canvasOf(width, pixels);
            attachTable(c, 64);
            return c;
        };
        Canvas* whole = paletted();
        ASSERT_EQ(clr_QuantizeCanvas(whole), 0);
        const std::vector<std::uint32_t> want = result(whole);
        Canvas* stepped = paletted();
        QuantRows* rows = clr_QuantBeginRows(stepped);
        ASSERT_NE(rows, nullptr);
        // Repeated and earlier ends count nothing again; the rest is counted at the end.
        for (int end : {0, 3, 3, 2, 7, height / 2, height / 2 + 1})
            clr_QuantAddRows(rows, end);
        EXPECT_EQ(clr_QuantEndRows(rows, stepped), 0);
        EXPECT_EQ(result(stepped), want);
        // Every row got an index from the palette, however the rows were shared out.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_LT(int(word(stepped, x, y) >> 24), stepped->palette->numColors)
                    << x << "," << y;
        Canvas* unstarted = paletted();
        EXPECT_EQ(clr_QuantEndRows(nullptr, unstarted), 0);
        EXPECT_EQ(result(unstarted), want);

        Canvas* cancelled = canvasOf(width, pixels);
        rows = clr_QuantBeginRows(cancelled);
        clr_QuantAddRows(rows, height / 3);
        clr_QuantCancelRows(rows);
        EXPECT_EQ(cancelled->palette, nullptr);
        EXPECT_EQ(word(cancelled, 0, 0) >> 24, 0xEEu);  // untouched
        for (Canvas* c : {whole, stepped, unstarted, cancelled})
            canvas_Release(c);
    }
    Canvas* grey = canvas_Create(4, 4, 8);
    EXPECT_EQ(clr_QuantBeginRows(grey), nullptr);
    EXPECT_EQ(clr_QuantEndRows(nullptr, grey), 1);
    canvas_Release(grey);
}

}  // namespace
