/*
 * Exercises palettes from creation to release, checking reference counts, table and block sizes,
 * and the colour count taken from the table. A palette starts with neither table nor reference;
 * clr_SetPaletteSize gives it a table and a systemPalette block, clr_SetColor fills table entries,
 * and clr_SyncPalette then brings numColors up to date. The tests finish by releasing their
 * palettes, so that a leak can show.
 */
#include "kernel/raster/palette.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(Palette, CreatedEmptyWithoutReferences) {
    Palette* p = clr_CreatePalette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->refCount, 0);
    EXPECT_EQ(p->table, nullptr);
    EXPECT_EQ(p->systemPalette, nullptr);
    EXPECT_EQ(p->numColors, 0);
    EXPECT_EQ(p->copiedCount, 0);
    ASSERT_EQ(p->pixelCapacity, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(p->pixelValues[i], 0u);
    EXPECT_EQ(clr_GetTable(p), nullptr);
    EXPECT_EQ(clr_SyncPalette(p), 0);  // no table: nothing
    EXPECT_EQ(clr_ReleasePalette(p), 0);
}

TEST(Palette, ReleaseFreesAtTheLastReference) {
    Palette* p = clr_NewPalette();
    clr_SetPaletteSize(p, 4);
    clr_AddRefPalette(p);
    clr_AddRefPalette(p);
    EXPECT_EQ(clr_ReleasePalette(p), 1);
    EXPECT_EQ(p->refCount, 1);
    EXPECT_EQ(clr_ReleasePalette(p), 0);  // frees table and block too (LeakSanitizer checks)
    // Null is accepted, but the answer 1 is also what a palette with one reference left returns.
    EXPECT_EQ(clr_ReleasePalette(nullptr), 1);
    clr_AddRefPalette(nullptr);
}

TEST(Palette, SyncFollowsTheTable) {
    Palette* p = clr_CreatePalette();
    clr_SetPaletteSize(p, 256);
    const std::int32_t c[3] = {1, 2, 3};
    clr_SetColor(p->table, c, 0);
    clr_SetColor(p->table, c, 1);
    EXPECT_EQ(clr_SyncPalette(p), 1);
    EXPECT_EQ(p->numColors, 2);
    EXPECT_EQ(clr_SyncPalette(p), 0);
    clr_ReleasePalette(p);
}

TEST(Palette, SyncGrowsPixelValuesWithTheTable) {
    Palette* p = clr_CreatePalette();
    clr_SetPaletteSize(p, 1500);
    // Index 1023 is the last slot of the initial 1024, so this marker is lost if growing does not
    // copy the old values to the very end.
    p->pixelValues[1023] = 77;
    const std::int32_t c[3] = {9, 9, 9};
    // Setting entry 1299 alone makes the count 1300: it follows the highest index used, not the
    // number of entries set.
    clr_SetColor(p->table, c, 1299);
    EXPECT_EQ(clr_SyncPalette(p), 1);
    EXPECT_EQ(p->numColors, 1300);
    ASSERT_GE(p->pixelCapacity, 1300);
    EXPECT_EQ(p->pixelValues[1023], 77u);
    for (int i = 1024; i < 1300; ++i)
        ASSERT_EQ(p->pixelValues[i], 0u);
    clr_ReleasePalette(p);
}

TEST(Palette, SetPaletteSizeReplacesTableAndBlock) {
    Palette* p = clr_CreatePalette();
    clr_SetPaletteSize(p, 16);
    ColorTable* first = p->table;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 16);
    EXPECT_EQ(first->growable, 0);
    ASSERT_NE(p->systemPalette, nullptr);
    for (int i = 0; i < 4 + 16 * 4; ++i)
        ASSERT_EQ(p->systemPalette[i], 0);
    p->copiedCount = 5;
    clr_SetPaletteSize(p, 32);
    EXPECT_EQ(p->table->size, 32);
    EXPECT_EQ(p->copiedCount, 0);
    // This is byte 131, the last of 132; a block still sized for 16 colours would end at byte 67.
    p->systemPalette[4 + 32 * 4 - 1] = 1;  // room for all 32 colours
    clr_ReleasePalette(p);
}

TEST(Palette, BilevelPalettes) {
    struct Case {
        int whiteFirst;
        int first;
        int second;
    } const cases[] = {{1, 255, 0}, {0, 0, 255}};
    for (const Case& c : cases) {
        Palette* p = clr_CreateBilevelPalette(c.whiteFirst);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->refCount, 0);
        ColorTable* t = clr_GetTable(p);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->size, 256);
        EXPECT_EQ(t->lastUsed, 1);
        EXPECT_EQ(t->entries[0].red, c.first);
        EXPECT_EQ(t->entries[0].blue, c.first);
        EXPECT_EQ(t->entries[1].green, c.second);
        clr_ReleasePalette(p);
    }
}

}  // namespace
