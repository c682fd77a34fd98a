/*
 * Exercises colour tables in their fixed, growable and hashed forms, from creation through adding,
 * searching, resizing and resetting. Plain tables search their entries for an exact match, while
 * hashed ones go through a cell array that remembers one entry index per group of similar colours,
 * so their answers can be approximate. Zero in a cell means empty, which makes entry 0 impossible
 * to cache and shapes several expected results. Failed searches and additions report -1.
 */
#include "kernel/raster/color_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// Lets a smart pointer own each table, so it is destroyed even when a failed ASSERT returns from
// the test early.
struct TableDeleter {
    void operator()(ColorTable* t) const { clr_DestroyTable(t); }
};
using TablePtr = std::unique_ptr<ColorTable, TableDeleter>;

// Wraps the array so that case tables can hold colours by value, while the member c still converts
// to the pointer the table functions take.
struct Rgb {
    std::int32_t c[3];
};

TEST(ColorTable, CreationForms) {
    // -1 asks for a growable table of 256 entries, while zero or more gives a fixed table of
    // exactly that size. Zero is therefore a valid empty table, and -2 is refused.
    struct Case {
        int n;
        bool hashed;
        int size;
        int growable;
    } const cases[] = {
        {-1, false, 256, 1},
        {16, false, 16, 0},
        {0, false, 0, 0},
        {16, true, 16, 0},
    };
    for (const Case& c : cases) {
        TablePtr t(c.hashed ? clr_CreateHashedTable(c.n) : clr_CreateTable(c.n));
        ASSERT_NE(t, nullptr) << c.n;
        EXPECT_EQ(t->size, c.size);
        EXPECT_EQ(t->growable, c.growable);
        // lastUsed is -1 while nothing is stored, so the first colour added lands at index 0.
        EXPECT_EQ(t->lastUsed, -1);
        EXPECT_EQ(t->firstUsed, 0);
        EXPECT_EQ(clr_IsHashed(t.get()), c.hashed ? 1 : 0);
        EXPECT_EQ(t->hash != nullptr, c.hashed);
        for (int i = 0; i < t->size; ++i) {
            // The OR is zero exactly when all three components are zero. Cleared entries matter
            // because unused ones can still take part in searches.
            EXPECT_EQ(t->entries[i].red | t->entries[i].green | t->entries[i].blue, 0);
        }
        if (c.hashed) {
            for (int k = 0; k < CLR_HASH_SLOTS; ++k)
                ASSERT_EQ(t->hash[k], 0);
        }
    }
    EXPECT_EQ(clr_CreateTable(-2), nullptr);
    TablePtr same(clr_NewTable(-1));
    EXPECT_EQ(same->size, 256);
    EXPECT_EQ(clr_IsHashed(nullptr), 0);
}

TEST(ColorTable, GrowableTableGrowsBy256AndFixedOneRefuses) {
    TablePtr growable(clr_CreateTable(-1));
    // The 256 reds are all different, so each call misses and appends, filling the table exactly
    // and leaving the next new colour to force growth.
    for (int i = 0; i < 256; ++i) {
        const std::int32_t rgb[3] = {i, 0, 0};
        ASSERT_EQ(clr_FindOrAddColor(growable.get(), rgb), i);
    }
    const std::int32_t extra[3] = {0, 1, 0};
    EXPECT_EQ(clr_FindOrAddColor(growable.get(), extra), 256);
    EXPECT_EQ(growable->size, 512);
    EXPECT_EQ(growable->lastUsed, 256);
    const std::int32_t again[3] = {7, 0, 0};
    // Finding 7 at its old index shows that growth kept the earlier entries in place.
    EXPECT_EQ(clr_FindOrAddColor(growable.get(), again), 7);

    TablePtr fixed(clr_CreateTable(16));
    for (int i = 0; i < 16; ++i) {
        const std::int32_t rgb[3] = {i, i, i};
        ASSERT_EQ(clr_FindOrAddColor(fixed.get(), rgb), i);
    }
    const std::int32_t seventeenth[3] = {100, 100, 100};
    EXPECT_EQ(clr_FindOrAddColor(fixed.get(), seventeenth), -1);
    // Both ways of adding report a full fixed table with -1 and leave its size alone.
    EXPECT_EQ(clr_AddColor(fixed.get(), seventeenth), -1);
    EXPECT_EQ(fixed->size, 16);
}

TEST(ColorTable, HashedTableCachesOneIndexPerCell) {
    TablePtr t(clr_CreateHashedTable(256));
    const std::int32_t a[3] = {200, 10, 10};
    // The components differ from those of a only in their low three bits.
    const std::int32_t b[3] = {207, 15, 8};  // same cell as a
    // Index 0 cannot be cached, so the cell's second colour is appended at 1 and cached.
    EXPECT_EQ(clr_AddColor(t.get(), a), 0);
    // The colour is stored at entry 0, but its cell then holds 0 and still reads as empty. The
    // next addition therefore stores the same colour again at 1, and from then on the cell
    // answers.
    EXPECT_EQ(clr_FindColor(t.get(), a), -1);
    EXPECT_EQ(clr_AddColor(t.get(), a), 1);
    // A filled cell answers without comparing colours, so b receives a's index although its
    // components differ, and nothing is appended.
    EXPECT_EQ(clr_AddColor(t.get(), b), 1);
    EXPECT_EQ(clr_AddColor(t.get(), a), 1);
    EXPECT_EQ(clr_FindColor(t.get(), b), 1);
    EXPECT_EQ(t->lastUsed, 1);
    const std::int32_t other[3] = {0, 200, 0};
    EXPECT_EQ(clr_AddColor(t.get(), other), 2);
    EXPECT_EQ(clr_FindColor(t.get(), other), 2);
    // Negative components are keyed by their magnitude.
    const std::int32_t negative[3] = {-200, -10, -10};
    EXPECT_EQ(clr_FindColor(t.get(), negative), 1);
}

TEST(ColorTable, FullHashedTableCachesTheNearestEntry) {
    TablePtr t(clr_CreateHashedTable(2));
    const std::int32_t black[3] = {0, 0, 0};
    const std::int32_t grey[3] = {100, 100, 100};
    EXPECT_EQ(clr_AddColor(t.get(), black), 0);
    EXPECT_EQ(clr_AddColor(t.get(), grey), 1);
    const std::int32_t nearGrey[3] = {120, 120, 120};  // a new cell
    // The table is full, so this call fails, yet it leaves the nearest entry in the cell: grey is
    // 60 away and black 360. The same addition then succeeds with 1, so the result depends on
    // whether the cell was visited before.
    EXPECT_EQ(clr_AddColor(t.get(), nearGrey), -1);
    EXPECT_EQ(clr_FindColor(t.get(), nearGrey), 1);
    EXPECT_EQ(clr_AddColor(t.get(), nearGrey), 1);
}

TEST(ColorTable, NearestColor) {
    // Distance is the sum of the absolute component differences, so (5, 5, 5) is 15 from both
    // entries. A match must be strictly below 765, the distance from black to white, which is why
    // 764 finds entry 0 and 765 finds nothing.
    struct Case {
        Rgb entries[2];
        int count;
        Rgb asked;
        int expected;
    } const cases[] = {
        {{{{0, 0, 0}}, {{10, 10, 10}}}, 2, {{5, 5, 5}}, 0},  // equal distance: first wins
        {{{{0, 0, 0}}, {{10, 10, 10}}}, 2, {{9, 9, 9}}, 1},
        {{{{0, 0, 0}}, {{0, 0, 0}}}, 1, {{255, 255, 255}}, -1},  // 765 is never chosen
        {{{{0, 0, 0}}, {{0, 0, 0}}}, 1, {{255, 255, 254}}, 0},
    };
    for (const Case& c : cases) {
        // The table is made exactly as large as count, since spare black entries would compete in
        // the search.
        TablePtr t(clr_CreateTable(c.count));
        for (int i = 0; i < c.count; ++i)
            clr_SetColor(t.get(), c.entries[i].c, i);
        EXPECT_EQ(clr_FindNearestColor(t.get(), c.asked.c), c.expected);
    }
    TablePtr empty(clr_CreateTable(0));
    const std::int32_t any[3] = {1, 2, 3};
    EXPECT_EQ(clr_FindNearestColor(empty.get(), any), -1);
    EXPECT_EQ(clr_FindNearestColor(nullptr, any), -1);
}

TEST(ColorTable, SetColorAndLinearSearch) {
    TablePtr t(clr_CreateTable(8));
    const std::int32_t red[3] = {255, 0, 0};
    const std::int32_t blue[3] = {0, 0, 255};
    EXPECT_EQ(clr_SetColor(t.get(), red, 5), 0);
    // Setting an entry raises lastUsed to its index even across a gap, so entries 0 to 4 now count
    // as used and black.
    EXPECT_EQ(t->lastUsed, 5);
    EXPECT_EQ(t->firstUsed, 0);
    clr_SetColor(t.get(), blue, 8);  // outside: ignored
    clr_SetColor(t.get(), blue, -1);
    EXPECT_EQ(t->lastUsed, 5);
    EXPECT_EQ(clr_FindColorLinear(t.get(), red), 5);
    EXPECT_EQ(clr_FindColorLinear(t.get(), blue), -1);
    // Unused entries up to lastUsed are black and found as such.
    const std::int32_t black[3] = {0, 0, 0};
    EXPECT_EQ(clr_FindColor(t.get(), black), 0);
    // A new colour goes after lastUsed, at 6, and does not fill the unset entries below 5.
    EXPECT_EQ(clr_FindOrAddColor(t.get(), blue), 6);

    EXPECT_EQ(clr_FindColor(nullptr, red), -1);
    EXPECT_EQ(clr_FindColor(t.get(), nullptr), -1);
    EXPECT_EQ(clr_AddColor(nullptr, red), -1);
    EXPECT_EQ(clr_FindOrAddColor(t.get(), nullptr), -1);
}

TEST(ColorTable, ResetClearsEverything) {
    TablePtr t(clr_CreateHashedTable(4));
    const std::int32_t c[3] = {50, 60, 70};
    clr_AddColor(t.get(), c);
    // The second addition is what puts index 1 into the cell. With one addition the search after
    // the reset would miss anyway, because entry 0 is not cached, and the check would prove
    // nothing.
    clr_AddColor(t.get(), c);
    clr_ResetTable(t.get());
    EXPECT_EQ(t->lastUsed, -1);
    EXPECT_EQ(clr_FindColor(t.get(), c), -1);
    EXPECT_EQ(t->entries[0].red, 0);
    EXPECT_EQ(t->entries[1].blue, 0);
    // The cell array is emptied but kept, so the table remains a hashed one.
    EXPECT_NE(t->hash, nullptr);
}

TEST(ColorTable, ResizeClearsTheEntriesItAdds) {
    // The nearest-colour search scans every allocated entry, so stale heap contents in new
    // entries would be chosen as colours.
    TablePtr t(clr_CreateTable(2));
    const std::int32_t white[3] = {255, 255, 255};
    clr_SetColor(t.get(), white, 0);
    clr_SetColor(t.get(), white, 1);
    // An explicit resize works on this table although it was created with a fixed size; that limit
    // concerns growth while adding colours.
    clr_ResizeTable(t.get(), 600);
    ASSERT_EQ(t->size, 600);
    EXPECT_EQ(t->entries[1].red, 255);
    for (int i = 2; i < 600; ++i) {
        ASSERT_EQ(t->entries[i].red | t->entries[i].green | t->entries[i].blue, 0) << i;
    }
    const std::int32_t dark[3] = {3, 3, 3};
    // Black at entry 2 is 9 away and white 756. Entry 2 lies beyond lastUsed, and it wins over the
    // equally near entries after it because the first one is kept.
    EXPECT_EQ(clr_FindNearestColor(t.get(), dark), 2);

    clr_ResizeTable(t.get(), 10);  // not larger: ignored
    EXPECT_EQ(t->size, 600);
    TablePtr hashed(clr_CreateHashedTable(4));
    // Hashed tables keep their size, and the request is ignored.
    clr_ResizeTable(hashed.get(), 100);
    EXPECT_EQ(hashed->size, 4);
}

TEST(ColorTable, GetColorReadsEntryZeroForIndexesBeyondTheTable) {
    TablePtr t(clr_CreateTable(4));
    const std::int32_t c0[3] = {1, 2, 3};
    const std::int32_t c3[3] = {7, 8, 9};
    clr_SetColor(t.get(), c0, 0);
    clr_SetColor(t.get(), c3, 3);
    // The return value is the index actually read. Index 4 is the first one outside a table of
    // four, and -1 covers the other side; both fall back to entry 0.
    struct Case {
        int index;
        int used;
        Rgb rgb;
    } const cases[] = {
        {3, 3, {{7, 8, 9}}},   {0, 0, {{1, 2, 3}}},  {4, 0, {{1, 2, 3}}},
        {255, 0, {{1, 2, 3}}}, {-1, 0, {{1, 2, 3}}},
    };
    for (const Case& c : cases) {
        // -5 cannot come from the table, so any component left unwritten shows up.
        std::int32_t out[3] = {-5, -5, -5};
        EXPECT_EQ(clr_GetColor(t.get(), c.index, out), c.used) << c.index;
        EXPECT_EQ(out[0], c.rgb.c[0]);
        EXPECT_EQ(out[1], c.rgb.c[1]);
        EXPECT_EQ(out[2], c.rgb.c[2]);
    }
    TablePtr empty(clr_CreateTable(0));
    std::int32_t out[3] = {-5, -5, -5};
    EXPECT_EQ(clr_GetColor(empty.get(), 0, out), -1);
    // With no entry 0 to fall back on, the call reports -1 but still writes black to the output.
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    EXPECT_EQ(clr_GetColor(nullptr, 0, out), -1);
}

}  // namespace
