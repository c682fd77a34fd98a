/*
 * Checks the canvas scalers, the skew and the dithering to a colour cube against small pictures
 * whose right answer can be worked out by hand or is read from portable map fixtures. Most tests
 * build a source canvas, run a scaling or dithering call on a region of it and read the result
 * back pixel by pixel. Pixel values often encode their own position, so a wrong result shows which
 * source column or row was sampled. The index table and slot tests pin down the parts the scalers
 * rest on: which source line each output line takes, and which method runs for a given factor and
 * depth. Canvases and tables are held by owning pointers that release them when a test returns
 * early.
 */
#include "kernel/raster/scale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_cube.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/memory.h"
#include "tests/support/support.h"

namespace {

// Gives back one reference through canvas_Release, so a raw canvas returned by a scaler may be
// wrapped once only. A unique_ptr skips its deleter for null, so a refused request can be wrapped
// as well.
struct CanvasDeleter {
    void operator()(Canvas* c) const { canvas_Release(c); }
};
using CanvasPtr = std::unique_ptr<Canvas, CanvasDeleter>;

// Index tables come from canvas_BuildIndexTable and go back through mem_Free, not delete. TablePtr
// uses the single-object form of unique_ptr, which has no operator[], so entries are read through
// get().
struct TableDeleter {
    void operator()(std::int32_t* t) const { mem_Free(t); }
};
using TablePtr = std::unique_ptr<std::int32_t, TableDeleter>;

// A binary portable map (P4, P5 or P6 with maxval 255): size and one int per sample.
struct Pnm {
    int width = 0, height = 0, channels = 0;
    std::vector<int> samples;
    // Samples run row by row with the channels of a pixel side by side. In a colour map 3 wide,
    // at(2, 1, 1) reads sample (1 * 3 + 2) * 3 + 1 = 16. Nothing checks the range here.
    int at(int x, int y, int c = 0) const { return samples[(y * width + x) * channels + c]; }
};

// Parses the header with one moving position and then unpacks the samples after it. A file that
// does not start with 'P' comes back with width 0 and no samples, which callers must check before
// using at().
Pnm readPnm(const std::string& name) {
    std::vector<std::uint8_t> bytes = qvtest::readFile(qvtest::fixture(name));
    Pnm p;
    // Starts behind the two characters of the magic number, so the first call of number() finds
    // the width.
    std::size_t pos = 2;
    auto number = [&] {
        // Whitespace and '#' comments may stand before any header number. The comment loop stops
        // on the newline itself, which the next round skips as whitespace.
        while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else {
                ++pos;
            }
        }
        // Leaves pos on the first byte that is not a digit. That matters after the last header
        // number, where exactly one more byte separates it from the samples.
        int v = 0;
        while (pos < bytes.size() && std::isdigit(bytes[pos]))
            v = v * 10 + (bytes[pos++] - '0');
        return v;
    };
    if (bytes.size() < 2 || bytes[0] != 'P') return p;
    char kind = static_cast<char>(bytes[1]);
    p.width = number();
    p.height = number();
    // The bitmap kind has no maxval in its header, so reading one there would eat sample bytes.
    // For the other kinds the number is read just to move past it.
    if (kind != '4') number();  // maxval
    // Skipping a whole run of whitespace here would be wrong: a first sample of value 10 or 32
    // looks like a newline or a space.
    ++pos;                      // the one whitespace before the samples
    p.channels = kind == '6' ? 3 : 1;
    if (kind == '4') {
        // Bitmap rows are padded to whole bytes: a width of 3 takes (3 + 7) / 8 = 1 byte, and the
        // next row starts in a new byte. The leftmost pixel is the top bit, so x = 0 shifts by 7
        // and x = 2 by 5.
        int rowBytes = (p.width + 7) / 8;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x)
                p.samples.push_back((bytes[pos + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
        }
    } else {
        // The cast comes first so that the whole product is computed as size_t, not int.
        for (std::size_t i = 0; i < std::size_t(p.width) * p.height * p.channels; ++i)
            p.samples.push_back(bytes[pos + i]);
    }
    return p;
}

// An 8-bit canvas whose pixel (x, y) is value(x, y).
template <class F>
CanvasPtr canvas8(int w, int h, F value) {
    CanvasPtr cv(canvas_Create(w, h, 8));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            canvas_SetPixel(cv.get(), x, y, static_cast<std::uint32_t>(value(x, y)));
    }
    return cv;
}

// Flattens the picture row by row. The list does not carry the size, so a 3 x 2 and a 2 x 3
// picture can compare equal; tests where the size matters compare width and height too.
std::vector<int> pixels(const Canvas* c) {
    std::vector<int> out;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x)
            out.push_back(canvas_GetPixel(c, x, y));
    }
    return out;
}

// The coordinates of every set pixel, as (x, y) pairs.
std::vector<std::pair<int, int>> setPixels(const Canvas* c) {
    // Pairs come out row by row, left to right within a row, so an expected list must be written
    // in that order to compare equal.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            if (canvas_GetPixel(c, x, y)) out.emplace_back(x, y);
        }
    }
    return out;
}

// The longer source side decides which output side counts, and a square goes by its height. An
// angle that is not 0, 90, 180 or 270 gives the factor 0.0 while the return value stays 0, so a
// caller has to look at the factor.
TEST(Scale, FitFactor) {
    struct Case {
        int w, h, outW, outH, angle;
        double factor;
    } const cases[] = {
        {100, 50, 50, 25, 0, 0.5},    // wider: outW / w
        {100, 50, 50, 40, 180, 0.5},  // outH does not count
        {50, 100, 10, 25, 0, 0.25},   // taller: outH / h
        {50, 50, 10, 20, 0, 0.4},     // square: outH / h
        {100, 50, 25, 50, 90, 0.5},   // turned, wider: outW / h
        {50, 100, 25, 10, 270, 0.2},  // turned, taller: outH / w
        {50, 50, 20, 10, 90, 0.4},    // turned square: outW / h
        {100, 50, 50, 25, 45, 0.0},  {100, 50, 50, 25, -90, 0.0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a call that left the factor unwritten would
        // fail, also in the cases that expect 0.0.
        double f = -1.0;
        EXPECT_EQ(canvas_FitFactor(c.w, c.h, c.outW, c.outH, c.angle, &f), 0);
        EXPECT_DOUBLE_EQ(f, c.factor) << c.w << "x" << c.h << " at " << c.angle;
    }
}

// With a factor, entry i is trunc(i / factor) and the table ends early once an entry would reach
// the limit. With factor 0.0, entry i is i * length / count in whole numbers and the count stays
// as asked.
TEST(Scale, IndexTables) {
    struct Case {
        int length, count;
        double factor;
        int limit;
        int expectCount;
        std::vector<int> head;  // the first entries
        // The value stored one past the last entry: limit - 1, so 99 for a limit of 100.
        int sentinel;
    } const cases[] = {
        {100, 50, 0.5, 100, 50, {0, 2, 4, 6}, 99},
        // Not proportional: the rows stop where trunc(25 / 0.5) reaches the limit 50.
        {50, 40, 0.5, 50, 25, {0, 2, 4}, 49},
        // Without a factor: count over length, no limit.
        {50, 40, 0.0, 50, 40, {0, 1, 2, 3, 5, 6, 7, 8, 10}, CANVAS_NO_LIMIT - 1},
        {3, 7, 0.0, 0, 7, {0, 0, 0, 1, 1, 2, 2}, CANVAS_NO_LIMIT - 1},
        {10, 3, 2.0, 4, 3, {0, 0, 1}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " -> " << c.count << " f " << c.factor);
        // The count goes in as the wanted number of entries and comes back as the number kept, 40
        // to 25 in the second case. A copy is needed because the case itself is const.
        int count = c.count;
        TablePtr t(canvas_BuildIndexTable(c.length, &count, c.factor, c.limit));
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(count, c.expectCount);
        for (std::size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ(t.get()[i], c.head[i]) << i;
        // Reading index count is within the table, because it holds count + 1 entries.
        EXPECT_EQ(t.get()[count], c.sentinel);
        if (c.factor == 0.0) {
            for (int i = 0; i < count; ++i)
                EXPECT_EQ(t.get()[i], i * c.length / c.count) << i;
        } else {
            // The last kept entry still follows the rule and lies under the limit: for 25 entries
            // at 0.5 it is 24 / 0.5 = 48, below 50.
            EXPECT_EQ(t.get()[count - 1], static_cast<int>((count - 1) / c.factor));
        }
    }
}

TEST(Scale, TableSizesAreCappedIn64Bits) {
    // count + 1 entries of 4 bytes: in 32 bits this wraps to a tiny buffer.
    int count = INT_MAX;
    // INT_MAX + 1 entries of 4 bytes are 2^33 bytes, whose low 32 bits are all 0. The size must be
    // computed in 64 bits and refused, and the refusal shows as a null table.
    EXPECT_EQ(canvas_BuildIndexTable(10, &count, 0.0, 0), nullptr);
    CanvasPtr cv(canvas_Create(4, 4, 8));
    EXPECT_EQ(canvas_ScaleRegion(cv.get(), 0, 0, 4, 4, INT_MAX, 1, 0, 0), nullptr);
    CanvasPtr mono(canvas_CreateMono(4, 4));
    // At 90 degrees the output height runs along the source's columns, so the huge count sits in
    // the last size argument here. The request is made once through the slot choice and once on
    // the OR-reducer directly.
    EXPECT_EQ(canvas_ScaleRegionAuto(mono.get(), 0, 0, 4, 4, 1, INT_MAX, 90, 0), nullptr);
    EXPECT_EQ(canvas_ScaleReduceDepth1(mono.get(), 0, 0, 4, 4, 1, INT_MAX, 90, 0), nullptr);
}

// Shared by all recordSlot functions, since a slot is a plain function pointer with no context to
// write to. Tests set it to 0 before a call whose slot could equal the one recorded last.
int chosenSlot = 0;
// Each N makes a distinct function with the scaler signature, so a slot can be told apart by the
// number it records. It returns null, which leaves the caller nothing to release.
template <int N>
Canvas* recordSlot(Canvas*, int, int, int, int, int, int, int, int) {
    chosenSlot = N;
    return nullptr;
}

// The source is wider than high, so the factor is outW / 100. Below 0.5 the reduce slot runs, from
// 0.5 to under 1 the shrink slot, and from 1 on the region slot: 49 gives slot 1, 50 slot 2, 99
// slot 2 and 100 slot 3.
TEST(Scale, AutoChoosesTheSlotByFactor) {
    CanvasPtr cv(canvas_Create(100, 10, 8));
    // Replaces the methods that canvas_Create chose for this depth, so the test sees the choice
    // alone and no pixel is scaled.
    cv->scaleReduce = recordSlot<1>;
    cv->scaleShrink = recordSlot<2>;
    cv->scaleRegion = recordSlot<3>;
    cv->scaleSparse = recordSlot<4>;
    struct Case {
        int outW, slot;
    } const cases[] = {{40, 1}, {49, 1}, {50, 2}, {99, 2}, {100, 3}, {250, 3}};
    for (const Case& c : cases) {
        chosenSlot = 0;
        canvas_ScaleRegionAuto(cv.get(), 0, 0, 100, 10, c.outW, 10, 0, 0);
        EXPECT_EQ(chosenSlot, c.slot) << c.outW;
    }
    chosenSlot = 0;
    // The factor here is 0.1, which the automatic choice would send to the reduce slot.
    // canvas_ScaleRegion uses the region slot whatever the factor, and the sparse call likewise
    // uses its own.
    canvas_ScaleRegion(cv.get(), 0, 0, 100, 10, 10, 10, 0, 0);
    EXPECT_EQ(chosenSlot, 3);
    canvas_ScaleRegionSparse(cv.get(), 0, 0, 100, 10, 10, 10, 0, 0);
    EXPECT_EQ(chosenSlot, 4);

    // An empty slot falls back to scaleReduce; with that empty too, nothing.
    cv->scaleShrink = nullptr;
    // Factor 0.6 belongs to the shrink slot, which is empty now, so the reduce slot takes the
    // request.
    canvas_ScaleRegionAuto(cv.get(), 0, 0, 100, 10, 60, 10, 0, 0);
    EXPECT_EQ(chosenSlot, 1);
    cv->scaleReduce = nullptr;
    chosenSlot = 0;
    EXPECT_EQ(canvas_ScaleRegionAuto(cv.get(), 0, 0, 100, 10, 60, 10, 0, 0), nullptr);
    EXPECT_EQ(chosenSlot, 0);
    cv->scaleRegion = nullptr;
    cv->scaleSparse = nullptr;
    EXPECT_EQ(canvas_ScaleRegion(cv.get(), 0, 0, 100, 10, 10, 10, 0, 0), nullptr);
    EXPECT_EQ(canvas_ScaleRegionSparse(cv.get(), 0, 0, 100, 10, 10, 10, 0, 0), nullptr);
}

// Fixes the method table per depth. One-bit canvases use the OR-reducer for both shrinking slots,
// so thin lines survive, and nearest sampling from factor 1 on. Eight-bit canvases differ in the
// sparse slot alone.
TEST(Scale, SlotsByDepth) {
    CanvasPtr c1(canvas_CreateMono(4, 4)), c8(canvas_Create(4, 4, 8)), c32(canvas_Create(4, 4, 32));
    CanvasPtr c24(canvas_Create(4, 4, 24)), c16(canvas_Create(4, 4, 16));
    EXPECT_EQ(c1->scaleReduce, &canvas_ScaleReduceDepth1);
    EXPECT_EQ(c1->scaleShrink, &canvas_ScaleReduceDepth1);
    EXPECT_EQ(c1->scaleRegion, &canvas_ScaleRegionDepth1);
    EXPECT_EQ(c1->scaleSparse, &canvas_ScaleSparseDepth1);
    EXPECT_EQ(c8->scaleReduce, &canvas_ScaleNearestDepth8);
    EXPECT_EQ(c8->scaleShrink, &canvas_ScaleNearestDepth8);
    EXPECT_EQ(c8->scaleRegion, &canvas_ScaleNearestDepth8);
    EXPECT_EQ(c8->scaleSparse, &canvas_ScaleSparseDepth8);
    // Depths 24 and 32 share one method in all four slots, so that method has to cope with both.
    for (const Canvas* c : {c32.get(), c24.get()}) {
        EXPECT_EQ(c->scaleReduce, &canvas_ScaleNearestDepth32);
        EXPECT_EQ(c->scaleShrink, &canvas_ScaleNearestDepth32);
        EXPECT_EQ(c->scaleRegion, &canvas_ScaleNearestDepth32);
        EXPECT_EQ(c->scaleSparse, &canvas_ScaleNearestDepth32);
    }
    // A 16-bit canvas can be created but has no scaler; the automatic choice then returns null
    // even at factor 1.
    EXPECT_EQ(c16->scaleRegion, nullptr);
    EXPECT_EQ(canvas_ScaleRegionAuto(c16.get(), 0, 0, 4, 4, 4, 4, 0, 0), nullptr);
}

TEST(Scale, ProportionalAndFreeSampling) {
    // Pixel (x, y) holds x + y so that the sampled column and row can be read back.
    CanvasPtr cv = canvas8(100, 50, [](int x, int y) { return (x % 100) + 100 * (y % 2); });
    // Holds the row number alone, so any pixel of a result tells which source row it came from.
    CanvasPtr rows = canvas8(100, 50, [](int, int y) { return y; });

    // Both sides shrink by 0.5. Row 0 of the source holds the plain column number, so output
    // column x must read 2 * x.
    CanvasPtr half(canvas_ScaleRegion(cv.get(), 0, 0, 100, 50, 50, 25, 0, 0));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->width, 50);
    EXPECT_EQ(half->height, 25);
    for (int x = 0; x < 50; ++x)
        EXPECT_EQ(canvas_GetPixel(half.get(), x, 0), 2 * x);

    // Not proportional: the row table stops at the canvas edge.
    CanvasPtr cut(canvas_ScaleRegion(rows.get(), 0, 0, 100, 50, 50, 40, 0, 0));
    // The width sets the factor 50 / 100 = 0.5, and 40 rows at that factor would need source rows
    // up to 78. The result is therefore 25 rows high, and callers must take the size from the
    // canvas they get, not from their request.
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->width, 50);
    EXPECT_EQ(cut->height, 25);
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(canvas_GetPixel(cut.get(), 0, y), 2 * y);

    // With the scale flag clear each direction takes its own factor.
    canvas_SetScaleFlag(rows.get(), 0);
    // Columns still go 100 to 50, but rows now go 50 to 40 by their own ratio, so all 40 are
    // produced: row 4 reads 4 * 50 / 40 = 5.
    CanvasPtr own(canvas_ScaleRegion(rows.get(), 0, 0, 100, 50, 50, 40, 0, 0));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->width, 50);
    EXPECT_EQ(own->height, 40);
    for (int y = 0; y < 40; ++y)
        EXPECT_EQ(canvas_GetPixel(own.get(), 0, y), y * 50 / 40) << y;
}

TEST(Scale, RegionIsClampedToTheCanvas) {
    // The tens digit is the row and the units digit the column, so the first pixel of a result
    // names the corner it was taken from: 48 is row 4, column 8.
    CanvasPtr cv = canvas8(10, 6, [](int x, int y) { return 10 * y + x; });
    struct Case {
        int x, y, w, h, outW, outH;
        int width, height;  // of the result
        int first;          // its pixel (0, 0)
    } const cases[] = {
        {10, 0, 4, 6, 1, 6, 1, 6, 9},   // x = width starts at the last column
        {-3, -2, 4, 2, 4, 2, 4, 2, 0},  // negative corners start at 0
        {8, 4, 5, 5, 2, 2, 2, 2, 48},   // shortened to the canvas
        {3, 5, 2, 9, 2, 1, 2, 1, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // The region is cut before the factor is worked out. For (8, 4) with size 5 x 5, 2 x 2
        // pixels remain on the 10 x 6 canvas, so an output of 2 x 2 is factor 1 and keeps both
        // rows and columns.
        CanvasPtr out(canvas_ScaleRegion(cv.get(), c.x, c.y, c.w, c.h, c.outW, c.outH, 0, 0));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        EXPECT_EQ(canvas_GetPixel(out.get(), 0, 0), c.first);
    }
}

TEST(Scale, RefusedRequestsGiveNull) {
    CanvasPtr c1(canvas_CreateMono(8, 8)), c8(canvas_Create(8, 8, 8)), c32(canvas_Create(8, 8, 32));
    CanvasScaleFn methods[] = {canvas_ScaleNearestDepth8,     canvas_ScaleNearestDepth32,
                               canvas_ScaleRegionDepth1,      canvas_ScaleReduceDepth1,
                               canvas_ScaleReduceBytesDepth1, canvas_ScaleReduceWordsDepth1,
                               canvas_ScaleSparseDepth1,      canvas_ScaleSparseDepth8};
    // Angles outside the four quarter turns are refused, 360 included: it is not folded to 0. A
    // zero or negative side is refused both in the region and in the output.
    struct Case {
        int w, h, outW, outH, angle;
    } const cases[] = {
        {8, 8, 4, 4, 45}, {8, 8, 4, 4, 360}, {8, 8, 0, 4, 0},  {8, 8, 4, 0, 0},
        {0, 8, 4, 4, 0},  {8, -1, 4, 4, 0},  {8, 8, -4, 4, 0},
    };
    for (CanvasScaleFn method : methods) {
        for (Canvas* cv : {c1.get(), c8.get(), c32.get()}) {
            // Each method scales only its own depth.
            CanvasPtr good(method(cv, 0, 0, 8, 8, 4, 4, 90, 0));
            // True when this method took a valid request for this canvas. It gates the automatic
            // check alone; the refusals below must hold for every pairing, since a depth mismatch
            // gives null too.
            bool own = good != nullptr;
            for (const Case& c : cases) {
                EXPECT_EQ(method(cv, 0, 0, c.w, c.h, c.outW, c.outH, c.angle, 0), nullptr)
                    << "depth " << cv->depth << " angle " << c.angle << " out " << c.outW;
            }
            if (own) {
                EXPECT_EQ(canvas_ScaleRegionAuto(cv, 0, 0, 8, 8, 4, 4, 45, 1), nullptr);
            }
        }
    }
    EXPECT_EQ(canvas_ScaleRegionAuto(nullptr, 0, 0, 8, 8, 4, 4, 0, 0), nullptr);
}

TEST(Scale, QuarterTurnCorners) {
    // The + 1 keeps every source pixel different from 0, so a pixel that was never written cannot
    // pass for source (0, 0).
    CanvasPtr cv = canvas8(5, 3, [](int x, int y) { return 10 * y + x + 1; });
    CanvasPtr out(canvas_ScaleRegion(cv.get(), 0, 0, 5, 3, 3, 5, 90, 0));
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->width, 3);
    ASSERT_EQ(out->height, 5);
    // The source's top row 1..5 runs up the left column of the result, so a turn of 90 degrees is
    // counterclockwise.
    EXPECT_EQ(canvas_GetPixel(out.get(), 0, 4), 1);  // source (0, 0) at the bottom left
    EXPECT_EQ(canvas_GetPixel(out.get(), 0, 0), 5);  // source (w - 1, 0) at the top left
}

TEST(Scale, ResultKeepsTheAttributes) {
    CanvasPtr cv(canvas_Create(4, 4, 8));
    Palette* p = clr_CreatePalette();
    canvas_AttachPalette(cv.get(), p);
    canvas_SetSkewX(cv.get(), 0.25);
    canvas_SetSkewY(cv.get(), -0.5);
    canvas_SetPolarity(cv.get(), CANVAS_POL_GREY);
    // The attributes get values unlike one another and the flag is cleared, so a result that kept
    // a fresh canvas's settings would be noticed.
    canvas_SetScaleFlag(cv.get(), 0);
    CanvasPtr out(canvas_ScaleRegion(cv.get(), 0, 0, 4, 4, 2, 3, 0, 0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->refCount, 1);
    EXPECT_EQ(out->palette, p);
    // One reference belongs to the source and one to the result, so either canvas can be released
    // first.
    EXPECT_EQ(p->refCount, 2);
    EXPECT_EQ(out->xSkew, 0.25);
    EXPECT_EQ(out->ySkew, -0.5);
    EXPECT_EQ(out->polarity, CANVAS_POL_GREY);
    EXPECT_EQ(out->scaleFlag, 0);
    EXPECT_EQ(out->alignBits, 32);
    // Two 8-bit pixels take 2 bytes, padded to the 32-bit alignment: 4.
    EXPECT_EQ(out->stride, 4);
}

// The 3 x 2 fixture at factor 1 for every angle and flip, against pamflip's picture.
TEST(Scale, TurnsAndFlipsMatchPamflip) {
    Pnm grey = readPnm("raster/turn.pgm");
    Pnm colour = readPnm("raster/turn.ppm");
    Pnm bits = readPnm("raster/turn.pbm");
    // Stops before at() is used on a fixture that could not be parsed, whose width would be 0.
    ASSERT_EQ(grey.width, 3);
    ASSERT_EQ(colour.width, 3);
    ASSERT_EQ(bits.width, 3);
    CanvasPtr c8(canvas_Create(3, 2, 8)), c32(canvas_Create(3, 2, 32)), c1(canvas_CreateMono(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            canvas_SetPixel(c8.get(), x, y, grey.at(x, y));
            std::int32_t rgb[3] = {colour.at(x, y, 0), colour.at(x, y, 1), colour.at(x, y, 2)};
            canvas_SetPixel32(c32.get(), x, y, rgb, grey.at(x, y));  // the index goes along
            canvas_SetPixel(c1.get(), x, y, bits.at(x, y));
        }
    }
    for (int angle : {0, 90, 180, 270}) {
        for (int flip : {0, 1}) {
            std::string name = "raster/turn";
            // Angle 0 without a flip keeps the bare name, as it is the source picture itself.
            // Otherwise the name carries both: 0 flipped is "-a0f", 90 is "-a90" and 90 flipped is
            // "-a90f".
            if (angle || flip) name += "-a" + std::to_string(angle) + (flip ? "f" : "");
            SCOPED_TRACE(name);
            Pnm eg = readPnm(name + ".pgm"), ec = readPnm(name + ".ppm"),
                eb = readPnm(name + ".pbm");
            // Quarter turns by 90 and 270 swap the sides. Asking for 2 x 3 there keeps the factor
            // at 1, so every source pixel appears exactly once.
            int outW = angle % 180 ? 2 : 3, outH = angle % 180 ? 3 : 2;
            CanvasPtr o8(canvas_ScaleRegion(c8.get(), 0, 0, 3, 2, outW, outH, angle, flip));
            CanvasPtr o32(canvas_ScaleRegion(c32.get(), 0, 0, 3, 2, outW, outH, angle, flip));
            CanvasPtr o1(canvas_ScaleRegion(c1.get(), 0, 0, 3, 2, outW, outH, angle, flip));
            // The OR-reducer at factor 1 keeps every pixel too.
            CanvasPtr r1(canvas_ScaleReduceDepth1(c1.get(), 0, 0, 3, 2, outW, outH, angle, flip));
            // The grey fixture's size stands for all three kinds, and the loops below index the
            // colour and bit maps by it as well.
            for (const Canvas* o : {o8.get(), o32.get(), o1.get(), r1.get()}) {
                ASSERT_NE(o, nullptr);
                ASSERT_EQ(o->width, eg.width);
                ASSERT_EQ(o->height, eg.height);
            }
            for (int y = 0; y < eg.height; ++y) {
                for (int x = 0; x < eg.width; ++x) {
                    EXPECT_EQ(canvas_GetPixel(o8.get(), x, y), eg.at(x, y)) << x << "," << y;
                    std::int32_t rgb[3];
                    canvas_GetRgb32(o32.get(), x, y, rgb);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(rgb[c], ec.at(x, y, c)) << x << "," << y;
                    // Beside its colours, a 32-bit pixel carries the index set with
                    // canvas_SetPixel32, and turning must move both together.
                    EXPECT_EQ(canvas_GetPixel(o32.get(), x, y), eg.at(x, y));
                    EXPECT_EQ(canvas_GetPixel(o1.get(), x, y), eb.at(x, y)) << x << "," << y;
                    EXPECT_EQ(canvas_GetPixel(r1.get(), x, y), eb.at(x, y)) << x << "," << y;
                }
            }
        }
    }
}

// A 1-bit canvas with only column `column` set in every row.
CanvasPtr monoColumn(int width, int height, int column) {
    CanvasPtr cv(canvas_CreateMono(width, height));
    for (int y = 0; y < height; ++y)
        canvas_SetPixel(cv.get(), column, y, 1);
    return cv;
}

TEST(Scale, OneBitColumnsStartAtTheRegion) {
    // Column 13 lies at bit 5 of byte 1: a table made from region offsets alone reads column 5.
    CanvasPtr cv = monoColumn(40, 3, 13);
    // A decoy in row 0: a method that began at column 0 instead of 13 would carry it to output
    // column 5, where the loop below expects 0.
    canvas_SetPixel(cv.get(), 5, 0, 1);
    struct Case {
        const char* name;
        CanvasScaleFn method;
    } const cases[] = {{"nearest", canvas_ScaleRegionDepth1},
                       {"sparse", canvas_ScaleSparseDepth1},
                       {"reduce", canvas_ScaleReduceDepth1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight columns to eight columns is factor 1, so output columns 0 to 7 are source columns
        // 13 to 20, a range that crosses from byte 1 into byte 2.
        CanvasPtr out(c.method(cv.get(), 13, 0, 8, 3, 8, 3, 0, 0));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->width, 8);
        EXPECT_EQ(canvas_GetPixel(out.get(), 0, 0), 1);
        for (int x = 1; x < 8; ++x)
            EXPECT_EQ(canvas_GetPixel(out.get(), x, 0), 0) << x;
    }
}

TEST(Scale, OrReducerKeepsThinLines) {
    // One set pixel at (5, 9) of 16 x 16 reduced to 4 x 4 sets exactly (1, 2), in both forms
    // and through the slots.
    for (int align : {8, 32}) {
        // With 8-bit alignment a row of 16 pixels takes 2 bytes, which is no whole 32-bit word.
        // That is the case the word form has to refuse, while the general reducer must still
        // handle it.
        CanvasPtr cv(canvas_CreateMonoAligned(16, 16, align));
        canvas_SetPixel(cv.get(), 5, 9, 1);
        // Blocks are 4 x 4, so the pixel falls in 5 / 4 = 1 and 9 / 4 = 2. Nearest sampling would
        // look at columns 0, 4, 8 and 12 and miss it.
        std::vector<Canvas*> outs = {
            canvas_ScaleReduceBytesDepth1(cv.get(), 0, 0, 16, 16, 4, 4, 0, 0),
            canvas_ScaleReduceDepth1(cv.get(), 0, 0, 16, 16, 4, 4, 0, 0),
            canvas_ScaleRegionAuto(cv.get(), 0, 0, 16, 16, 4, 4, 0, 0),
        };
        if (align == 32) {
            outs.push_back(canvas_ScaleReduceWordsDepth1(cv.get(), 0, 0, 16, 16, 4, 4, 0, 0));
        } else {
            EXPECT_EQ(canvas_ScaleReduceWordsDepth1(cv.get(), 0, 0, 16, 16, 4, 4, 0, 0), nullptr);
        }
        for (Canvas* out : outs) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->width, 4);
            EXPECT_EQ(out->height, 4);
            EXPECT_EQ(setPixels(out), (std::vector<std::pair<int, int>>{{1, 2}}));
            // The results are raw pointers in a plain vector, so each one is released by hand.
            canvas_Release(out);
        }
    }
}

TEST(Scale, OrReducerBlocksAcrossBytesAndWords) {
    // Blocks of 16 columns starting at column 5, so that blocks straddle byte and word
    // boundaries or lie inside one; both forms find the pixel (block -1: outside the region).
    struct Case {
        int column, block;
    } const cases[] = {{4, -1}, {5, 0},  {20, 0}, {21, 1}, {31, 1},  {32, 1},  {36, 1},
                       {37, 2}, {63, 3}, {64, 3}, {69, 4}, {100, 5}, {116, 6}, {117, -1}};
    // The region covers columns 5 to 116 and 112 / 7 = 16 columns make a block. Column 36 gives
    // (36 - 5) / 16 = 1 and column 37 gives 2; columns 4 and 117 lie just outside and must leave
    // the result blank.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        CanvasPtr cv = monoColumn(128, 32, c.column);
        CanvasPtr bytes(canvas_ScaleReduceBytesDepth1(cv.get(), 5, 0, 112, 32, 7, 2, 0, 0));
        CanvasPtr words(canvas_ScaleReduceWordsDepth1(cv.get(), 5, 0, 112, 32, 7, 2, 0, 0));
        ASSERT_NE(bytes, nullptr);
        ASSERT_NE(words, nullptr);
        ASSERT_EQ(bytes->width, 7);
        ASSERT_EQ(bytes->height, 2);
        std::vector<std::pair<int, int>> expect;
        // The column is set in all 32 rows, so both output rows, 16 source rows each, must show
        // the block.
        if (c.block >= 0) expect = {{c.block, 0}, {c.block, 1}};
        EXPECT_EQ(setPixels(bytes.get()), expect);
        EXPECT_EQ(setPixels(words.get()), expect);
    }

    // A scattered picture at uneven factors and every turn: both forms agree, and every set
    // source pixel's block is set.
    CanvasPtr cv(canvas_CreateMono(77, 45));
    // 37 and 77 share no factor, so the 60 pixels fall in 60 different columns and none overwrites
    // another.
    for (int i = 0; i < 60; ++i)
        canvas_SetPixel(cv.get(), (i * 37 + 11) % 77, (i * 17 + 3) % 45, 1);
    // With the flag clear, 70 to 9 and 40 to 7 keep their own ratios, neither of which is a whole
    // number, so block widths vary along a row.
    canvas_SetScaleFlag(cv.get(), 0);
    for (int angle : {0, 90, 180, 270}) {
        for (int flip : {0, 1}) {
            CanvasPtr b(canvas_ScaleReduceBytesDepth1(cv.get(), 3, 2, 70, 40, 9, 7, angle, flip));
            CanvasPtr w(canvas_ScaleReduceWordsDepth1(cv.get(), 3, 2, 70, 40, 9, 7, angle, flip));
            ASSERT_NE(b, nullptr);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(pixels(b.get()), pixels(w.get())) << angle << " " << flip;
            // Two blank pictures would agree as well, so agreement alone proves little.
            EXPECT_FALSE(setPixels(b.get()).empty());
        }
    }
}

TEST(Scale, SparseComputesEverySecondLine) {
    // 8 bits: lines 0, 2, 4 from row entries 0, 2, 4; odd rows and odd columns stay 0.
    CanvasPtr cv = canvas8(6, 5, [](int x, int y) { return 10 * y + x + 1; });
    CanvasPtr out(canvas_ScaleRegionSparse(cv.get(), 0, 0, 6, 5, 6, 5, 0, 0));
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            int expect = x % 2 || y % 2 ? 0 : 10 * y + x + 1;
            EXPECT_EQ(canvas_GetPixel(out.get(), x, y), expect) << x << "," << y;
        }
    }
    // At 90 degrees the lines are columns.
    CanvasPtr turned(canvas_ScaleSparseDepth8(cv.get(), 0, 0, 6, 5, 5, 6, 90, 1));
    ASSERT_NE(turned, nullptr);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 5; ++x) {
            int expect = x % 2 || y % 2 ? 0 : 10 * x + y + 1;
            EXPECT_EQ(canvas_GetPixel(turned.get(), x, y), expect) << x << "," << y;
        }
    }

    // 1 bit: line 2k comes from row entry 2k + 1, so 5 lines have lines 0 and 2 only.
    CanvasPtr mono(canvas_CreateMono(6, 5));
    // Rows 1 and 3 alone are set, while 0, 2 and 4 stay clear. A method that read the row entries
    // 0, 2 and 4, as the 8-bit one does, would give a blank picture.
    for (int x = 0; x < 6; ++x) {
        canvas_SetPixel(mono.get(), x, 1, 1);
        canvas_SetPixel(mono.get(), x, 3, 1);
    }
    CanvasPtr bits(canvas_ScaleRegionSparse(mono.get(), 0, 0, 6, 5, 6, 5, 0, 0));
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(setPixels(bits.get()),
              (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}}));
    for (int x = 0; x < 6; ++x)
        canvas_SetPixel(mono.get(), x, 4, 1);  // row 4 would be line 4's entry + 1: never read
    CanvasPtr again(canvas_ScaleSparseDepth1(mono.get(), 0, 0, 6, 5, 6, 5, 0, 0));
    EXPECT_EQ(pixels(again.get()), pixels(bits.get()));
}

TEST(Scale, SparseOneBitColumnsClampInsteadOfStopping) {
    // Scale flag set: 4 x 4 to 12 columns at factor 2 (fit on the taller side) would stop the
    // column table at 8; the sparse table keeps 12 and clamps to the last column.
    CanvasPtr cv(canvas_CreateMono(4, 6));
    for (int y = 0; y < 6; ++y)
        canvas_SetPixel(cv.get(), 3, y, 1);
    // The source is taller, so the factor is 12 / 6 = 2. Column 8 would read 8 / 2 = 4, the limit,
    // so the nearest method ends at 8 columns.
    CanvasPtr nearest(canvas_ScaleRegionDepth1(cv.get(), 0, 0, 4, 6, 12, 12, 0, 0));
    CanvasPtr sparse(canvas_ScaleSparseDepth1(cv.get(), 0, 0, 4, 6, 12, 12, 0, 0));
    ASSERT_NE(nearest, nullptr);
    ASSERT_NE(sparse, nullptr);
    EXPECT_EQ(nearest->width, 8);
    EXPECT_EQ(sparse->width, 12);
    // Output column 10 would read 10 / 2 = 5 and is held at column 3, the last one and the one
    // that is set.
    EXPECT_EQ(canvas_GetPixel(sparse.get(), 10, 0), 1);
}

// The shift A is the skew times the side in the same direction: 0.2 * 100 = 20 columns, 0.1 * 50 =
// 5 rows. The result grows by A, and each row or column moves by its share, the farthest by 19 or
// 4, so it stays inside the enlarged canvas.
TEST(Scale, Skew) {
    struct Case {
        double xSkew, ySkew;
        int width, height;
        int fromX, fromY, toX, toY;  // where one source pixel lands
    } const cases[] = {
        {0.2, 0.0, 120, 50, 0, 0, 19, 0},     // the first row moves right by almost A
        {0.2, 0.0, 120, 50, 0, 49, 0, 49},    // the last row stays
        {-0.2, 0.0, 120, 50, 0, 0, 0, 0},     // negative: the first row stays
        {-0.2, 0.0, 120, 50, 7, 49, 26, 49},  // and the last moves
        {0.0, 0.1, 100, 55, 99, 0, 99, 4},    // the last column moves down
        {0.0, 0.1, 100, 55, 0, 0, 0, 0},
        {0.0, -0.1, 100, 55, 0, 0, 0, 4},  // negative: the first column
        {0.0, -0.1, 100, 55, 99, 0, 99, 0},
        {0.013, 0.0, 102, 50, 0, 0, 1, 0},  // A = 1.3 rounds away from zero to 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.xSkew << "," << c.ySkew << " from " << c.fromX << "," << c.fromY);
        CanvasPtr cv(canvas_Create(100, 50, 8));
        canvas_SetPixel(cv.get(), c.fromX, c.fromY, 7);
        canvas_SetSkewX(cv.get(), c.xSkew);
        canvas_SetSkewY(cv.get(), c.ySkew);
        CanvasPtr out(canvas_Skew(cv.get()));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->width, c.width);
        EXPECT_EQ(out->height, c.height);
        EXPECT_EQ(out->depth, 8);
        // The skew has been applied to the pixels, so the result must carry none; otherwise a
        // second call would shear it again.
        EXPECT_EQ(out->xSkew, 0.0);
        EXPECT_EQ(out->ySkew, 0.0);
        EXPECT_EQ(canvas_GetPixel(out.get(), c.toX, c.toY), 7);
        int set = 0;
        for (int v : pixels(out.get()))
            set += v != 0;
        // Exactly one pixel may be set: a shear must move the source pixel without doubling it or
        // leaving a trace at its old place.
        EXPECT_EQ(set, 1);
    }
    // A true-colour pixel keeps its colours and its index.
    CanvasPtr colour(canvas_Create(100, 50, 32));
    const std::int32_t rgb[3] = {200, 100, 50};
    canvas_SetPixel32(colour.get(), 0, 0, rgb, 7);
    canvas_SetSkewX(colour.get(), 0.2);
    // Same shear as the first case above, so the pixel from (0, 0) lands at (19, 0), now with
    // three colours and an index to carry.
    CanvasPtr sheared(canvas_Skew(colour.get()));
    ASSERT_NE(sheared, nullptr);
    std::int32_t got[3] = {0, 0, 0};
    canvas_GetRgb32(sheared.get(), 19, 0, got);
    EXPECT_EQ((std::vector<int>{got[0], got[1], got[2]}), (std::vector<int>{200, 100, 50}));
    EXPECT_EQ(canvas_GetPixel(sheared.get(), 19, 0), 7);

    CanvasPtr cv(canvas_Create(100, 50, 8));
    canvas_SetSkewX(cv.get(), 0.000001);  // A = 0.0001
    // Null stands for no sheared canvas. A shift this small gives it instead of being rounded up
    // to one column, so callers go on with the source in that case.
    EXPECT_EQ(canvas_Skew(cv.get()), nullptr);
    // A shift of this size does not fit an int, and converting such a double is undefined in C++,
    // so it has to be caught while it is still a double.
    canvas_SetSkewX(cv.get(), 1e300);  // far beyond any canvas
    EXPECT_EQ(canvas_Skew(cv.get()), nullptr);
}

// The leftmost pixel is the top bit of a row's first byte. A little-endian machine loads that byte
// as the lowest of a word, so a mask written left to right needs its bytes reversed; the other
// function leaves the word as it is. Both are called here on any machine.
TEST(Scale, WordMaskOrder) {
    EXPECT_EQ(canvas_SwapWordBytes(0x12345678u), 0x78563412u);
    EXPECT_EQ(canvas_KeepWordBytes(0x12345678u), 0x12345678u);
}

// ---- Dithering to the cube ----------------------------------------------------------------

// An 8-bit canvas of w x h whose palette holds `colors`; pixel (x, y) is index(x, y).
template <class F>
CanvasPtr paletted(int w, int h, const std::vector<ColorEntry>& colors, F index) {
    // The canvas stores palette indices, so index() must stay below colors.size(). Entry i of the
    // palette's table gets colors[i].
    CanvasPtr cv = canvas8(w, h, index);
    Palette* p = clr_CreatePalette();
    p->table = clr_CreateTable(static_cast<int>(colors.size()));
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::int32_t rgb[3] = {colors[i].red, colors[i].green, colors[i].blue};
        clr_SetColor(p->table, rgb, static_cast<int>(i));
    }
    // The canvas holds the palette from here on, and its release gives the palette back, so p is
    // not released here.
    canvas_AttachPalette(cv.get(), p);
    return cv;
}

// Cube levels are 51 apart and the index is red + 6 * green + 36 * blue in levels. Colour 2 is 1 +
// 6 * 2 + 36 * 3 = 121 at any threshold, as it lies on the levels. Colour 3 has red 25, between
// levels 0 and 1, so the column's threshold decides.
TEST(Dither, OrderedRuleColours) {
    const std::vector<ColorEntry> colors = {{0, 0, 0}, {255, 255, 255}, {51, 102, 153}, {25, 0, 0}};
    struct Case {
        int color, x;  // the source pixel's colour, and its output column (threshold D[x][0])
        int index;
    } const cases[] = {{0, 0, 0},   {0, 5, 0}, {1, 0, 215}, {1, 7, 215}, {2, 0, 121},
                       {2, 3, 121}, {3, 0, 1}, {3, 1, 0},   {3, 2, 1}};
    for (const Case& c : cases) {
        // All eight pixels have the same colour, so differences along the row can come from the
        // thresholds alone.
        CanvasPtr cv = paletted(8, 1, colors, [&](int, int) { return c.color; });
        CanvasPtr out(clr_DitherRegion8(cv.get(), 0, 0, 8, 1, 8, 1, 0, 0, 1));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(canvas_GetPixel(out.get(), c.x, 0), c.index) << c.color << " at " << c.x;
    }

    // A 32-bit pixel's colour is red = bits 16-23: bytes 0, 128, 255 from the lowest are
    // (255, 128, 0), cube index 5 + 6 * 3 at threshold 0.
    CanvasPtr wide(canvas_Create(1, 1, 32));
    wide->bits[0] = 0;
    wide->bits[1] = 128;
    wide->bits[2] = 255;
    wide->bits[3] = 9;
    CanvasPtr out(clr_DitherRegion32(wide.get(), 0, 0, 1, 1, 1, 1, 0, 0, 1));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->depth, 8);
    // Green 128 is 2 * 51 + 26. The remainder 26 is above threshold 0 and rounds up to level 3,
    // which gives 5 + 18 = 23; the fourth byte, 9, plays no part.
    EXPECT_EQ(canvas_GetPixel(out.get(), 0, 0), 23);
}

TEST(Dither, ErrorDiffusionRows) {
    // (28, 0, 0): row 0 at threshold 0 rounds up to 51, and the error -23 gives -23 * 5 >> 4 =
    // -8 to the pixel below, which at threshold 25 then stays at level 0. The ordered rule
    // alone rounds it up.
    const std::vector<ColorEntry> colors = {{28, 0, 0}};
    // One column of two equal pixels leaves the pixel below as the one place inside the picture
    // that can receive the error.
    CanvasPtr cv = paletted(1, 2, colors, [](int, int) { return 0; });
    struct Case {
        int outH, mode, flip;
        std::vector<int> column;
    } const cases[] = {
        {2, 2, 0, {1, 0}},
        {2, 2, 1, {0, 1}},
        {2, 1, 0, {1, 1}},
        {1, 2, 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.outH << " rows, mode " << c.mode << " flip " << c.flip);
        canvas_SetScaleFlag(cv.get(), 0);
        CanvasPtr out(clr_DitherRegion8(cv.get(), 0, 0, 1, 2, 1, c.outH, 0, c.flip, c.mode));
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->height, c.outH);
        EXPECT_EQ(pixels(out.get()), c.column);
    }
}

TEST(Dither, TurnsLikeTheNearestScaler) {
    // Colours on the cube's levels never round, so a dithered picture holds the cube index of
    // the pixel the nearest scaler samples; diffusion has no error to spread either.
    std::vector<ColorEntry> colors;
    // Twelve distinct colours, each channel a multiple of 51. Entry 8 is (102, 51, 204), cube
    // index 2 + 6 * 1 + 36 * 4 = 152.
    for (int i = 0; i < 12; ++i)
        colors.push_back({51 * (i % 6), 51 * (i / 6), 51 * ((i * 5) % 6)});
    auto cubeIndex = [&](int i) {
        return colors[i].red / 51 + 6 * (colors[i].green / 51) + 36 * (colors[i].blue / 51);
    };
    // The factor 3 for y makes neighbouring rows differ, so a wrong turn or an offset by one row
    // changes the picture.
    CanvasPtr cv = paletted(7, 5, colors, [](int x, int y) { return (x + 3 * y) % 12; });
    CanvasPtr wide(canvas_Create(7, 5, 32));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const ColorEntry& e = colors[(x + 3 * y) % 12];
            const std::int32_t rgb[3] = {e.red, e.green, e.blue};
            canvas_SetPixel32(wide.get(), x, y, rgb, 0);
        }
    }
    for (int angle : {0, 90, 180, 270}) {
        for (int flip : {0, 1}) {
            for (int mode : {1, 2}) {
                SCOPED_TRACE(testing::Message() << angle << " " << flip << " mode " << mode);
                // Starting at (1, 1) also checks that the region's offset reaches the dither's
                // index tables. The output size is not proportional, so a table may stop early;
                // the size is compared with the nearest result, not with 9 x 7.
                CanvasPtr nearest(canvas_ScaleRegion(cv.get(), 1, 1, 6, 4, 9, 7, angle, flip));
                CanvasPtr d8(clr_DitherRegion8(cv.get(), 1, 1, 6, 4, 9, 7, angle, flip, mode));
                CanvasPtr d32(clr_DitherRegion32(wide.get(), 1, 1, 6, 4, 9, 7, angle, flip, mode));
                ASSERT_NE(nearest, nullptr);
                ASSERT_NE(d8, nullptr);
                ASSERT_NE(d32, nullptr);
                std::vector<int> expect;
                // The nearest scaler returns palette indices, while the dithered pictures hold
                // cube indices, so each is translated first.
                for (int v : pixels(nearest.get()))
                    expect.push_back(cubeIndex(v));
                EXPECT_EQ(d8->width, nearest->width);
                EXPECT_EQ(d8->height, nearest->height);
                EXPECT_EQ(pixels(d8.get()), expect);
                EXPECT_EQ(pixels(d32.get()), expect);
            }
        }
    }
}

TEST(Dither, CubePaletteIsMadeOnce) {
    CanvasPtr cv = paletted(4, 4, {{10, 20, 30}}, [](int, int) { return 0; });
    Palette* own = cv->palette;
    CanvasPtr a(clr_DitherRegion8(cv.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1));
    CanvasPtr b(clr_DitherRegion8(cv.get(), 0, 0, 4, 4, 2, 2, 90, 0, 2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(cv->ditherPalette, nullptr);
    EXPECT_EQ(a->palette, cv->ditherPalette);
    EXPECT_EQ(b->palette, cv->ditherPalette);
    // The source keeps one reference and each of the two results another. The second call used
    // another size, angle and mode and still got the same palette, as it depends on none of them.
    EXPECT_EQ(cv->ditherPalette->refCount, 3);
    EXPECT_EQ(own->refCount, 1);  // the results let go of the source's palette
    EXPECT_EQ(cv->palette, own);
}

TEST(Dither, RefusedRequests) {
    CanvasPtr noPalette(canvas_Create(4, 4, 8));
    CanvasPtr cv = paletted(4, 4, {{10, 20, 30}}, [](int, int) { return 0; });
    CanvasPtr wide(canvas_Create(4, 4, 32));
    CanvasPtr mono(canvas_CreateMono(4, 4));
    // An 8-bit source needs its palette to turn indices into colours, while a 32-bit one carries
    // them in its pixels. Each function takes its own depth and refuses the others.
    EXPECT_EQ(clr_DitherRegion8(noPalette.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion8(wide.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion32(cv.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion32(mono.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion8(cv.get(), 0, 0, 4, 4, 4, 4, 45, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion32(wide.get(), 0, 0, 4, 4, 4, 4, 45, 0, 2), nullptr);
    EXPECT_EQ(clr_DitherRegion8(cv.get(), 0, 0, 4, 4, 0, 4, 0, 0, 1), nullptr);
    EXPECT_EQ(clr_DitherRegion32(wide.get(), 0, 0, 4, 4, 4, INT_MAX, 90, 0, 1), nullptr);
    // Refusals come before the cube palette is made, so a failed request leaves the source as it
    // was.
    EXPECT_EQ(cv->ditherPalette, nullptr);
    CanvasPtr banded(canvas_CreateBanded(4, 4, 32));
    // A banded canvas is refused at 32 bits; banded sources are dithered at 8 bits.
    EXPECT_EQ(clr_DitherRegion32(banded.get(), 0, 0, 4, 4, 4, 4, 0, 0, 1), nullptr);
}

// Rows of a plain 8-bit canvas served through a row source.
int copyRow(Canvas* canvas, void* context, std::uint8_t** row, int y, int) {
    auto* plain = static_cast<Canvas*>(context);
    // Copies into the buffer handed in through *row and does nothing without one. It moves
    // rowBytes and not the stride, as the padding at a row's end carries no pixels.
    if (*row) std::memcpy(*row, plain->bits + y * plain->stride, canvas->rowBytes);
    return 0;
}
// Returning 0 when a pass begins asks for the canvas's own row buffer, which copyRow needs in
// order to have somewhere to write.
int useBuffer(Canvas*, void*, int) {
    return 0;
}

TEST(Dither, BandedSourceIsReadThroughARowPass) {
    // A banded canvas has no pixel block: its rows come from the row source.
    std::vector<ColorEntry> colors;
    // Most of these colours lie between the cube's levels, so both the thresholds and the spread
    // errors affect the result, and a row read out of place would show.
    for (int i = 0; i < 16; ++i)
        colors.push_back({i * 17, 255 - i * 13, (i * 40) % 256});
    CanvasPtr plain = paletted(9, 70, colors, [](int x, int y) { return (x * 5 + y) % 16; });
    // 70 rows make two bands. The canvas is declared after plain and so is released before it,
    // which keeps the pointer given to copyRow valid for as long as it can be used.
    CanvasPtr banded(canvas_CreateBanded(9, 70, 8));
    canvas_SetFetchRow(banded.get(), copyRow, plain.get());
    canvas_SetBeginRows(banded.get(), useBuffer);
    canvas_AttachPalette(banded.get(), plain->palette);
    for (int angle : {0, 90, 180, 270}) {
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << angle << " mode " << mode);
            // The same request on the plain canvas gives the expected picture. At 90 and 270
            // degrees an output row runs across many source rows, yet the rows come one at a time
            // from the source, so these turns test the pass hardest.
            CanvasPtr expect(clr_DitherRegion8(plain.get(), 2, 3, 7, 60, 14, 30, angle, 1, mode));
            CanvasPtr out(clr_DitherRegion8(banded.get(), 2, 3, 7, 60, 14, 30, angle, 1, mode));
            ASSERT_NE(expect, nullptr);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(pixels(out.get()), pixels(expect.get()));
        }
    }
    EXPECT_EQ(banded->rowPointer, nullptr);  // the pass ended
    // Without a row source the rows are blank: palette entry 0 everywhere.
    canvas_SetFetchRow(banded.get(), nullptr, nullptr);
    CanvasPtr blank(clr_DitherRegion8(banded.get(), 0, 0, 9, 70, 9, 70, 0, 0, 1));
    ASSERT_NE(blank, nullptr);
    // Palette entry 0 is (0, 255, 0), which dithers to cube index 30, so blank rows do not give a
    // result of zeros. A plain canvas filled with index 0 supplies the right picture.
    CanvasPtr zeros = paletted(9, 70, colors, [](int, int) { return 0; });
    CanvasPtr expect(clr_DitherRegion8(zeros.get(), 0, 0, 9, 70, 9, 70, 0, 0, 1));
    EXPECT_EQ(pixels(blank.get()), pixels(expect.get()));
}

}  // namespace
