/*
 * Checks the colour cube palettes and the two ways of dithering pixels onto the six-level cube: an
 * ordered rule, and error diffusion that compares against the same threshold matrix. Both produce
 * the index red level + 6 * green level + 36 * blue level, where a component goes up one level
 * when its remainder above a multiple of 51 exceeds the threshold. The last test covers ownership:
 * a canvas keeps one dither palette and shares it by reference count with the results made from
 * it.
 */
#include "kernel/raster/color_cube.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"

namespace {

TEST(ColorCube, MatrixRowsAndValueCounts) {
    const int row0[16] = {0, 25, 6, 31, 2, 27, 8, 33, 0, 25, 7, 32, 2, 27, 8, 33};
    const int row1[16] = {38, 13, 44, 19, 39, 14, 45, 20, 38, 13, 44, 19, 39, 14, 46, 21};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(clr_ditherMatrix[0][c], row0[c]) << "column " << c;
        EXPECT_EQ(clr_ditherMatrix[1][c], row1[c]) << "column " << c;
    }
    // Thresholds must stay within 0 to 50, the range of a remainder modulo 51. Rounding up needs a
    // remainder strictly above the threshold, so 0 still leaves exact levels alone and 50 lets
    // nothing round up.
    int zeros = 0, fifties = 0;
    for (const auto& row : clr_ditherMatrix) {
        for (int v : row) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 50);
            zeros += v == 0;
            fifties += v == 50;
        }
    }
    EXPECT_EQ(zeros, 3);
    EXPECT_EQ(fifties, 2);
    // The first argument selects the first matrix index: [1][14] holds 46, and (17, 30) reduces to
    // that same cell.
    EXPECT_EQ(clr_DitherThreshold(1, 14), 46);
    EXPECT_EQ(clr_DitherThreshold(17, 30), 46);  // both counts wrap at 16
}

TEST(ColorCube, LevelTables) {
    // A value splits into 51 * level + remainder, so 128 gives 2 and 26. The neighbours 50, 51 and
    // 254, 255 catch a level that changes one value too early or too late.
    struct Case {
        int v, level, remainder;
    } cases[] = {{0, 0, 0}, {50, 0, 50}, {51, 1, 0}, {128, 2, 26}, {254, 4, 50}, {255, 5, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(clr_ditherLevel[c.v], c.level) << c.v;
        EXPECT_EQ(clr_ditherRemainder[c.v], c.remainder) << c.v;
        EXPECT_EQ(clr_ditherLevel6[c.v], 6 * c.level) << c.v;
        EXPECT_EQ(clr_ditherLevel36[c.v], 36 * c.level) << c.v;
    }
}

TEST(ColorCube, Cube6) {
    Palette* p = clr_CreateCube6();
    ASSERT_NE(p, nullptr);
    // A new palette has no holder yet; its count rises when a canvas takes it, so this test
    // releases it directly.
    EXPECT_EQ(p->refCount, 0);
    EXPECT_EQ(p->numColors, 216);
    ASSERT_NE(p->table, nullptr);
    EXPECT_EQ(p->table->size, 256);
    // The table has 256 entries but the cube fills 216, so lastUsed rather than size marks where
    // the cube ends.
    EXPECT_EQ(p->table->lastUsed, 215);
    // Index 121 is 1 + 6 * 2 + 36 * 3, which gives levels 1, 2 and 3, or 51, 102 and 153. Red
    // varies fastest.
    struct Case {
        int index, r, g, b;
    } cases[] = {{0, 0, 0, 0},   {1, 51, 0, 0},       {6, 0, 51, 0},
                 {36, 0, 0, 51}, {121, 51, 102, 153}, {215, 255, 255, 255}};
    for (const Case& c : cases) {
        const ColorEntry& e = p->table->entries[c.index];
        EXPECT_EQ(e.red, c.r) << c.index;
        EXPECT_EQ(e.green, c.g) << c.index;
        EXPECT_EQ(e.blue, c.b) << c.index;
    }
    clr_ReleasePalette(p);
}

TEST(ColorCube, OtherCubes) {
    // Three levels with gamma 2: the middle level is G[128] = trunc(sqrt(128 / 255) * 255 + 0.5).
    std::vector<std::int32_t> entries(27 * 3, -1);
    Palette* p = clr_CreateColorCube(3, 2.0, entries.data());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->numColors, 0);  // not synced
    EXPECT_EQ(p->table->size, 256);
    // With three levels the index weights are 1, 3 and 9, so entry 13 (1 + 3 + 9) is the middle
    // level in all components and entry 26 is white.
    EXPECT_EQ(p->table->lastUsed, 26);
    const std::int32_t expect[][3] = {{0, 0, 0}, {181, 0, 0}, {255, 0, 0}, {0, 181, 0}};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(entries[3 * i + c], expect[i][c]) << i << "," << c;
    }
    EXPECT_EQ(entries[3 * 26], 255);
    EXPECT_EQ(p->table->entries[13].green, 181);
    clr_ReleasePalette(p);

    Palette* seven = clr_CreateColorCube(7, 1.0, nullptr);
    ASSERT_NE(seven, nullptr);
    // 7 * 7 * 7 = 343 no longer fits in 256 entries, so the table is made larger; the 27 colours
    // above left it at 256.
    EXPECT_EQ(seven->table->size, 343);
    EXPECT_EQ(seven->table->entries[1].red, 43);  // trunc(255 / 6 + 0.5)
    clr_ReleasePalette(seven);

    // At least two levels are needed because the step is 255 / (levels - 1). A gamma of zero and a
    // cube whose entry count overflows an int are refused with null as well.
    EXPECT_EQ(clr_CreateColorCube(1, 1.0, nullptr), nullptr);
    EXPECT_EQ(clr_CreateColorCube(0, 1.0, nullptr), nullptr);
    EXPECT_EQ(clr_CreateColorCube(6, 0.0, nullptr), nullptr);
    EXPECT_EQ(clr_CreateColorCube(100000, 1.0, nullptr), nullptr);
}

TEST(ColorCube, OrderedRule) {
    // For (50, 50, 50), threshold 49 raises all three components, giving 1 + 6 + 36 = 43, while 50
    // raises none. For (255, 128, 0), red is exactly level 5 and green's remainder 26 lifts it
    // from 2 to 3, giving 5 + 18 = 23.
    struct Case {
        int r, g, b, t, index;
    } cases[] = {
        {25, 0, 0, 0, 1},  {25, 0, 0, 24, 1},    {25, 0, 0, 25, 0},   {0, 25, 0, 0, 6},
        {0, 0, 25, 0, 36}, {50, 50, 50, 49, 43}, {50, 50, 50, 50, 0}, {255, 128, 0, 0, 23},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clr_DitherIndex(c.r, c.g, c.b, c.t), c.index) << c.r << "," << c.g << "," << c.b;
    // Exact levels never round up, whatever the threshold.
    for (int t = 0; t <= 50; ++t) {
        EXPECT_EQ(clr_DitherIndex(0, 0, 0, t), 0);
        EXPECT_EQ(clr_DitherIndex(255, 255, 255, t), 215);
        EXPECT_EQ(clr_DitherIndex(51, 102, 153, t), 121);
    }
}

// Rows of width + 1 colours, the last the catch-all entry.
std::vector<std::int32_t> row(int width, std::int32_t r, std::int32_t g, std::int32_t b) {
    // The extra entry at index width takes the shares aimed past either edge: 7/16 from the last
    // pixel and 3/16 below-left from the first. Without it those writes would leave the row.
    std::vector<std::int32_t> v(3 * (static_cast<std::size_t>(width) + 1), 0);
    for (int p = 0; p < width; ++p) {
        v[3 * p] = r;
        v[3 * p + 1] = g;
        v[3 * p + 2] = b;
    }
    return v;
}

TEST(ColorCube, DiffusionOfTwoRows) {
    // Red 25 everywhere in a 2 by 2 output. Pixel (0, 0): threshold 0 rounds up to 51, error -26
    // whose shares floor toward minus infinity: 7/16 -> -12, 5/16 -> -9, 3/16 -> -5 (to the
    // catch-all), remainder 0. Pixel (1, 0): 13 against threshold 38 stays 0, error 13: 5/16 -> 4
    // below it, 3/16 -> 2 below-left, the remainder dropped.
    std::vector<std::int32_t> current = row(2, 25, 0, 0);
    std::vector<std::int32_t> next = row(2, 25, 0, 0);
    std::uint8_t out0[2] = {99, 99};
    clr_DiffuseRow(current.data(), next.data(), 2, 0, out0);
    EXPECT_EQ(out0[0], 1);
    EXPECT_EQ(out0[1], 0);
    EXPECT_EQ(current[3], 13);
    // Red below the first pixel is 25 - 9 + 2 = 18, and below the second 25 + 0 + 4 = 29. The
    // input rows are changed in place, so this row now carries the error into the next call.
    EXPECT_EQ(next[0], 18);
    EXPECT_EQ(next[3], 29);
    EXPECT_EQ(next[1], 0);  // green and blue carry no error
    EXPECT_EQ(next[5], 0);

    // The last row passes only the 7/16 share: 18 against 25 stays 0, 29 + 7 = 36 against 13
    // rounds up.
    std::uint8_t out1[2] = {99, 99};
    // The adjusted row becomes the current one, and null says that no row follows. Row number 1
    // selects thresholds [0][1] = 25 and [1][1] = 13, since the matrix is indexed by x first.
    clr_DiffuseRow(next.data(), nullptr, 2, 1, out1);
    EXPECT_EQ(out1[0], 0);
    EXPECT_EQ(out1[1], 1);
    EXPECT_EQ(next[3], 36);
}

TEST(ColorCube, DiffusionWritesSinglePixels) {
    // Input may lie outside 0 to 255 because of added error. Here 300 and -20 become 255 and 0, so
    // the index is 5 + 0 + 36 * 5 = 185.
    struct Case {
        std::int32_t r, g, b;
        int index;
    } cases[] = {{255, 128, 0, 23}, {0, 0, 0, 0}, {300, -20, 255, 5 + 180}};  // clamped first
    for (const Case& c : cases) {
        std::vector<std::int32_t> only = row(1, c.r, c.g, c.b);
        std::uint8_t out = 99;
        clr_DiffuseRow(only.data(), nullptr, 1, 0, &out);
        EXPECT_EQ(out, c.index) << c.r;
    }
    // A one-pixel row with a row below: 5/16 goes below, the rest to the catch-all entries.
    std::vector<std::int32_t> current = row(1, 40, 0, 0);
    std::vector<std::int32_t> next = row(1, 0, 0, 0);
    std::uint8_t out = 99;
    clr_DiffuseRow(current.data(), next.data(), 1, 0, &out);
    EXPECT_EQ(out, 1);                 // 40 > threshold 0
    // The products are shifted after multiplying, so they floor: -55 gives -4, -33 gives -3 and
    // -77 gives -5. These sum to -12, and the leftover 1 does not appear in next[3].
    EXPECT_EQ(next[0], -11 * 5 >> 4);  // error -11
    EXPECT_EQ(next[3], -11 * 3 >> 4);
    EXPECT_EQ(current[3], -11 * 7 >> 4);
}

TEST(ColorCube, DitherPaletteIsMadeOnceAndShared) {
    Canvas* source = canvas_Create(2, 2, 8);
    ASSERT_NE(source, nullptr);
    Palette* own = clr_CreateBilevelPalette(0);
    canvas_AttachPalette(source, own);
    Canvas* results[2] = {canvas_CreateAligned(2, 2, 8, 32), canvas_CreateAligned(2, 2, 8, 32)};
    for (Canvas* r : results) {
        ASSERT_NE(r, nullptr);
        // Copying attributes makes the result share the source's own palette, so the call below
        // has to give that reference back before the cube takes its place.
        canvas_CopyAttributes(source, r);
        EXPECT_EQ(r->palette, own);
        EXPECT_EQ(clr_UseDitherPalette(source, r), 0);
    }
    Palette* cube = canvas_GetDitherPalette(source);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(results[0]->palette, cube);
    EXPECT_EQ(results[1]->palette, cube);
    // One reference belongs to the source, which keeps the cube apart from its own palette, and
    // one to each result. A second cube made for the second result would break this count.
    EXPECT_EQ(cube->refCount, 3);
    EXPECT_EQ(own->refCount, 1);  // the results gave theirs back
    EXPECT_EQ(cube->table->lastUsed, 215);
    EXPECT_EQ(source->palette, own);
    EXPECT_EQ(clr_UseDitherPalette(nullptr, results[0]), 1);
    canvas_Release(results[0]);
    canvas_Release(results[1]);
    // The cube outlives both results through the source's reference. This check must come before
    // the source is released, as the pointer dangles afterwards.
    EXPECT_EQ(cube->refCount, 1);
    canvas_Release(source);  // frees both palettes (LeakSanitizer checks)
}

}  // namespace
