/*
 * Exercises canvases through their public calls and then checks the raw fields and buffer bytes,
 * so layout, padding and reference counts are tested as well as pixel values. Most tests walk a
 * table of cases: make a canvas, write through a pixel, row or column call, and compare with bytes
 * worked out by hand. Canvases sit in an owning pointer that gives up one reference at scope end;
 * the two tests about release hold a raw pointer, because they count the references themselves. A
 * palette attached to a canvas is held by it, so no test releases a palette. The hook counters are
 * globals and are reset at the start of the test that reads them.
 */
#include "kernel/raster/canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/services/memory.h"

namespace {

// Gives up one reference, not the object itself: a test that adds a reference must release that
// one too, or the canvas outlives its pointer.
struct CanvasDeleter {
    void operator()(Canvas* c) const { canvas_Release(c); }
};
using CanvasPtr = std::unique_ptr<Canvas, CanvasDeleter>;

using Bytes = std::vector<std::uint8_t>;

// Every pixel of a canvas through its getPixel slot, row by row.
std::vector<int> pixels(const Canvas* c) {
    // Pixel (x, y) lands at y * width + x. At depth 32 the slot answers with the index byte only,
    // so colours have to be checked through the raw bytes.
    std::vector<int> out;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x)
            out.push_back(canvas_GetPixel(c, x, y));
    }
    return out;
}

// Copies padding as well as pixels. The caller passes the row count because a mono buffer holds
// one row more than height; asking for more rows than the buffer has would read past it.
Bytes allBits(const Canvas* c, int rows) {
    return Bytes(c->bits, c->bits + static_cast<std::size_t>(c->stride) * rows);
}

// A palette of a plain table of n entries, attached to the canvas (which then holds it).
ColorTable* attachTable(Canvas* c, int n) {
    // The count is 1 after attaching, held by the canvas, so the returned table lives only as long
    // as the canvas keeps this palette. With n of 2 the table is full after two entries; with -1
    // it starts empty, lastUsed being -1, and takes new colours as they come.
    Palette* p = clr_CreatePalette();
    p->table = clr_CreateTable(n);
    canvas_AttachPalette(c, p);
    return p->table;
}

// rowBytes is the width in bits rounded up to bytes, and stride is that rounded up to the
// alignment. For 17 mono pixels aligned to 16 bits: 17 bits need 3 bytes, padded to a stride of 4,
// and the one row plus the spare makes 2 buffer rows.
TEST(Canvas, CreationGeometry) {
    enum Form { kCreate, kAligned, kMono, kMonoAligned };
    // For kCreate and kMono the align value isn't passed to the call; it is the default expected
    // of it, 8 bits for the first and 32 for the second.
    struct Case {
        Form form;
        int width, height, depth, align;
        int stride, rowBytes, bufferRows;
        bool slots;
    } const cases[] = {
        {kCreate, 5, 3, 8, 8, 5, 5, 3, true},
        {kAligned, 5, 3, 8, 32, 8, 5, 3, true},
        {kMono, 10, 2, 1, 32, 4, 2, 3, true},  // one spare row
        {kMonoAligned, 10, 2, 1, 8, 2, 2, 3, true},
        {kMonoAligned, 17, 1, 1, 16, 4, 3, 2, true},
        {kAligned, 9, 1, 1, 8, 2, 2, 2, true},  // depth 1 goes to the mono form
        {kCreate, 3, 2, 32, 8, 12, 12, 2, true},
        {kAligned, 3, 2, 24, 8, 12, 12, 2, true},  // other depths are laid out as 32
        {kCreate, 3, 1, 16, 8, 6, 6, 1, false},
        {kAligned, 3, 1, 16, 32, 8, 6, 1, false},
        {kCreate, 4, 4, 0, 8, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " depth " << c.depth << " align " << c.align);
        CanvasPtr cv(c.form == kCreate ? canvas_Create(c.width, c.height, c.depth)
                     : c.form == kAligned
                         ? canvas_CreateAligned(c.width, c.height, c.depth, c.align)
                     : c.form == kMono ? canvas_CreateMono(c.width, c.height)
                                       : canvas_CreateMonoAligned(c.width, c.height, c.align));
        ASSERT_NE(cv, nullptr);
        EXPECT_EQ(cv->kind, OBJ_CANVAS);
        EXPECT_EQ(cv->name, nullptr);
        EXPECT_EQ(cv->refCount, 1);
        // The depth asked for is kept even when the layout differs: the 24-bit case has stride 12
        // for 3 pixels, which is 4 bytes each, yet still reports 24.
        EXPECT_EQ(cv->depth, c.depth);
        EXPECT_EQ(cv->stride, c.stride);
        EXPECT_EQ(cv->rowBytes, c.rowBytes);
        EXPECT_EQ(cv->alignBits, c.align);
        EXPECT_EQ(cv->polarity, c.depth == 1 ? CANVAS_POL_BLACK : CANVAS_POL_COLOR);
        EXPECT_EQ(cv->resolution, -1);
        EXPECT_EQ(cv->scaleFlag, 1);
        EXPECT_EQ(cv->sourceIndex, -1);
        EXPECT_EQ(cv->banded, 0);
        EXPECT_EQ(cv->palette, nullptr);
        EXPECT_EQ(cv->setPixel != nullptr, c.slots);
        EXPECT_EQ(cv->getPixel != nullptr, c.slots);
        EXPECT_EQ(cv->setPixelUnclipped != nullptr, c.slots);
        // Depth 0 succeeds with a header and no buffer, so the byte comparison below has nothing
        // to read and is skipped.
        if (c.depth == 0) {
            EXPECT_EQ(cv->bits, nullptr);
            continue;
        }
        ASSERT_NE(cv->bits, nullptr);
        // The whole buffer, spare row included, exists and is zero.
        EXPECT_EQ(allBits(cv.get(), c.bufferRows), Bytes(c.stride * c.bufferRows, 0));
    }
}

// Worked sizes: 65536 x 65537 is 2^32 + 65536, which wraps to 65536 bytes. The mono budget case
// has rows of 16384 bytes; 32768 of them are exactly 512 MiB, so it is the spare row that takes it
// over. For 2^28 columns and 64 rows there are two bands of 2^30 + 40 bytes, just past 2^31.
TEST(Canvas, SizesThatCannotBeHeldFailTheCreation) {
    // Each of these wraps to a small buffer in 32-bit arithmetic (or has no pixels at all).
    struct Case {
        const char* what;
        // Lambdas without captures convert to a plain function pointer, which lets calls to
        // different creators with different arguments share one table.
        Canvas* (*make)();
    } const cases[] = {
        {"width 0", [] { return canvas_Create(0, 5, 8); }},
        {"height 0", [] { return canvas_Create(5, 0, 8); }},
        {"negative width", [] { return canvas_Create(-4, 5, 32); }},
        {"negative height", [] { return canvas_CreateMono(8, -1); }},
        {"mono width 0", [] { return canvas_CreateMono(0, 8); }},
        {"stride x height wraps", [] { return canvas_Create(65536, 65537, 8); }},
        {"exactly 2^31 bytes", [] { return canvas_Create(65536, 32768, 8); }},
        {"stride wraps", [] { return canvas_CreateAligned(0x40000000, 1, 32, 8); }},
        {"mono with spare row", [] { return canvas_CreateMono(1 << 23, 2048); }},
        {"banded width 0", [] { return canvas_CreateBanded(0, 10, 1); }},
        {"banded height 0", [] { return canvas_CreateBanded(10, 0, 8); }},
        {"banded stride wraps", [] { return canvas_CreateBanded(0x40000000, 1, 32); }},
        {"banded checkpoints", [] { return canvas_CreateBanded(1 << 28, 64, 8); }},
        // The pixel budget: one byte more than 512 MiB, as 8 and 32 bits and as a bit map.
        {"over the budget", [] { return canvas_Create(16385, 32768, 8); }},
        {"over the budget at 32 bits", [] { return canvas_Create(8193, 16384, 32); }},
        {"mono over the budget", [] { return canvas_CreateMono(1 << 17, 32768); }},
        // A band's checkpoint is 4 bytes a column: 124 columns, 120 million rows.
        {"banded checkpoints over the budget",
         [] { return canvas_CreateBanded(124, 120080080, 1); }},
    };
    for (const Case& c : cases) {
        // Null is the expected answer and releasing null does nothing. If a creation wrongly
        // succeeds, the release still frees its buffer before the next case runs.
        Canvas* cv = c.make();
        EXPECT_EQ(cv, nullptr) << c.what;
        canvas_Release(cv);
    }
}

// The leftmost pixel is the highest bit: byte = y * stride + x / 8, mask = 0x80 >> (x % 8). Twenty
// pixels need 3 bytes, padded to a stride of 4, so (19, 2) is byte 2 * 4 + 2 = 10 with mask 0x80
// >> 3 = 0x10.
TEST(Canvas, MonoBitLayout) {
    CanvasPtr cv(canvas_CreateMono(20, 3));
    struct Case {
        int x, y;
        std::size_t byte;
        std::uint8_t mask;
    } const cases[] = {{0, 0, 0, 0x80}, {9, 0, 1, 0x40}, {7, 1, 4, 0x01}, {19, 2, 10, 0x10}};
    for (const Case& c : cases) {
        canvas_SetPixel(cv.get(), c.x, c.y, 5);  // any non-zero value sets the bit
        EXPECT_EQ(cv->bits[c.byte], c.mask) << c.x << "," << c.y;
        EXPECT_EQ(canvas_GetPixel(cv.get(), c.x, c.y), 1);
        // Clearing the bit again leaves the buffer all zero, so the next case can compare a whole
        // byte with its single mask.
        canvas_SetPixel(cv.get(), c.x, c.y, 0);
        EXPECT_EQ(cv->bits[c.byte], 0);
    }
}

// A 32-bit pixel is stored as blue, green, red, index, while colours are passed and returned red
// first. getPixel reads only the fourth byte.
TEST(Canvas, Pixel32HoldsColourAndIndex) {
    CanvasPtr cv(canvas_Create(2, 2, 32));
    const std::int32_t rgb[3] = {10, 20, 30};
    canvas_SetPixel32(cv.get(), 1, 1, rgb, 7);
    // Row 1, column 1: one stride down and one 4-byte pixel along.
    const std::uint8_t* p = cv->bits + cv->stride + 4;
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{30, 20, 10, 7}));
    EXPECT_EQ(canvas_GetPixel(cv.get(), 1, 1), 7);
    // A null colour changes the index alone and leaves the three colour bytes as they were.
    canvas_SetPixel32(cv.get(), 1, 1, nullptr, 200);
    EXPECT_EQ(Bytes(p, p + 4), (Bytes{30, 20, 10, 200}));
    std::int32_t out[3] = {};
    canvas_GetRgb32(cv.get(), 1, 1, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_EQ(out[2], 30);
    // setPixel at this depth replaces colour and index together. The word goes in lowest byte
    // first, so the index is its top byte, 0x01 here.
    canvas_SetPixel(cv.get(), 0, 0, 0x01020304u);  // the whole word
    EXPECT_EQ(Bytes(cv->bits, cv->bits + 4), (Bytes{4, 3, 2, 1}));
}

TEST(Canvas, PixelsOutsideTheImageAreIgnored) {
    for (int depth : {1, 8, 32}) {
        CanvasPtr cv(canvas_Create(4, 3, depth));
        // The spare row of the mono canvas is compared too: a mono write to (0, 3) that got past
        // the clipping would land there and in no visible pixel.
        int rows = depth == 1 ? 4 : 3;
        Bytes before = allBits(cv.get(), rows);
        // Chosen to fall next to real pixels. At depth 8 with a stride of 4, an unclipped (4, 0)
        // would hit the first pixel of row 1, and (-1, 0) the byte before the buffer.
        const int outside[][2] = {{4, 0}, {0, -1}, {-1, 0}, {0, 3}, {100, 100}};
        for (const auto& xy : outside) {
            canvas_SetPixel(cv.get(), xy[0], xy[1], 0xFFFFFFFFu);
            EXPECT_EQ(canvas_GetPixel(cv.get(), xy[0], xy[1]), 0) << depth;
        }
        EXPECT_EQ(allBits(cv.get(), rows), before) << depth;
    }
    // Canvases without pixel slots answer 0.
    CanvasPtr deep(canvas_Create(4, 3, 16));
    CanvasPtr banded(canvas_CreateBanded(4, 3, 8));
    // One has a buffer but a depth without slots, the other has no buffer at all. Both must answer
    // 0 and not call through a null slot.
    for (Canvas* cv : {deep.get(), banded.get()}) {
        EXPECT_EQ(canvas_SetPixel(cv, 0, 0, 1), 0);
        EXPECT_EQ(canvas_GetPixel(cv, 0, 0), 0);
        EXPECT_EQ(canvas_GetSetPixelUnclipped(cv), nullptr);
    }
    EXPECT_EQ(canvas_GetPixel(nullptr, 0, 0), 0);
}

// Serves twice: the count of hook calls, and an address that countHook can recognise as the
// context it was given.
int hookRuns = 0;
// The context handed to a destroy hook is the canvas's rowContext, which the test sets to the
// counter's address.
int countHook(Canvas*, void* context) {
    ++hookRuns;
    EXPECT_EQ(context, &hookRuns);
    return 0;
}

TEST(Canvas, ReleaseFreesAtTheLastReference) {
    hookRuns = 0;
    // A raw pointer, since both references are dropped by hand; an owning pointer would release a
    // third time.
    Canvas* cv = canvas_Create(3, 3, 8);
    cv->destroyHook = countHook;
    cv->rowContext = &hookRuns;
    Palette* p = clr_CreateBilevelPalette(1);
    canvas_AttachPalette(cv, p);
    // Attaching leaves the canvas as the palette's only holder, so the palette goes with the
    // canvas and isn't released here.
    EXPECT_EQ(p->refCount, 1);
    canvas_AddRef(cv);
    EXPECT_EQ(canvas_Release(cv), 0);
    EXPECT_EQ(hookRuns, 0);
    EXPECT_EQ(cv->refCount, 1);
    // Byte 8 is the last of the 3 x 3 buffer, read to show that the first release only lowered the
    // count.
    EXPECT_EQ(cv->bits[8], 0);  // still intact
    obj_SetName(cv, "kept");
    // One reference is left, so this call frees the canvas and cv must not be used after it. The
    // hook has run once in all, not once per release.
    EXPECT_EQ(obj_Destroy(cv), 0);  // the header's destroy is the release
    EXPECT_EQ(hookRuns, 1);
    canvas_Release(nullptr);
    canvas_AddRef(nullptr);
}

struct IndexedCase {
    const char* what;
    // These describe the canvas; srcDepth below describes the source row, and the two need not
    // match.
    int depth, width, align;
    int srcDepth;
    Bytes src;  // exactly the bytes the row needs
    // When set, source value v is stored as 100 + v. A 1-bit source ignores the map and stores 0
    // or 1.
    bool withMap;
    Bytes row;  // the canvas row's bytes afterwards, padding included
};

// Values are unpacked from the high bits down: 0x12, 0x34 gives 1, 2, 3 with the last nibble
// unused, and 0x1B is 00 01 10 11, or 100 to 103 through the map. Sources of 16, 24 and 32 bits
// give the second byte of each pixel, so {1, 2, 3, 4} maps to 102.
TEST(Canvas, PutIndexedRow) {
    const IndexedCase cases[] = {
        {"4-bit values into width 3", 8, 3, 32, 4, {0x12, 0x34}, false, {1, 2, 3, 0xEE}},
        {"1-bit with a map writes the bits", 8, 3, 8, 1, {0xA0}, true, {1, 0, 1}},
        {"2-bit through the map", 8, 4, 8, 2, {0x1B}, true, {100, 101, 102, 103}},
        {"8-bit through the map", 8, 2, 8, 8, {5, 9}, true, {105, 109}},
        {"16-bit takes the second byte",
         8,
         2,
         8,
         16,
         {0x11, 0x22, 0x33, 0x44},
         false,
         {0x22, 0x44}},
        {"24-bit", 8, 2, 8, 24, {1, 2, 3, 4, 5, 6}, false, {2, 5}},
        {"32-bit through the map", 8, 1, 8, 32, {1, 2, 3, 4}, true, {102}},
        {"other depths leave the pixel", 8, 2, 8, 3, {0xFF, 0xFF}, false, {0xEE, 0xEE}},
        {"8-bit copy", 8, 3, 8, 8, {7, 8, 9}, false, {7, 8, 9}},
        {"1-bit copy", 1, 10, 32, 1, {0xAB, 0xC0}, false, {0xAB, 0xC0, 0xEE, 0xEE}},
        {"8-bit onto 1-bit", 1, 3, 8, 8, {0, 4, 0}, false, {0x40}},
        {"8-bit into words", 32, 2, 8, 8, {1, 2}, true, {101, 0, 0, 0, 102, 0, 0, 0}},
    };
    std::uint32_t map[256];
    for (int i = 0; i < 256; ++i)
        map[i] = 100u + static_cast<std::uint32_t>(i);
    for (const IndexedCase& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasPtr cv(canvas_CreateAligned(c.width, 2, c.depth, c.align));
        ASSERT_NE(cv, nullptr);
        // The expected row includes the padding, so a case whose row is not exactly one stride
        // long is a mistake in the table and stops the test.
        ASSERT_EQ(static_cast<int>(c.row.size()), cv->stride);
        // Filling both rows with 0xEE makes any byte the writer leaves alone recognisable, in the
        // padding and in the other row.
        mem_Set(cv->bits, 0xEE, static_cast<std::size_t>(cv->stride) * 2);
        std::vector<std::uint8_t> src = c.src;
        EXPECT_EQ(
            canvas_PutIndexedRow(cv.get(), 1, c.srcDepth, src.data(), c.withMap ? map : nullptr),
            0);
        Bytes row(cv->bits + cv->stride, cv->bits + 2 * cv->stride);
        // Width 3 owns the top three bits. Writing 0, 1, 0 over the fill 0xEE gives 0x4E, and the
        // mask leaves the expected 0x40.
        if (c.depth == 1 && c.srcDepth != 1) {
            row[0] &= 0xE0;  // the bits beyond the width are not the writer's
        }
        EXPECT_EQ(row, c.row);
        // Row 0 must still hold the fill, so a wrong row offset or an overlong write backwards
        // shows up.
        EXPECT_EQ(Bytes(cv->bits, cv->bits + cv->stride), Bytes(cv->stride, 0xEE));
    }
}

TEST(Canvas, PutIndexedRowCopiesOnlyTheRowsBytes) {
    // A padded canvas (stride 8) gets a source of exactly its 5 pixels: copying `stride` bytes
    // would read past the source.
    CanvasPtr cv(canvas_CreateAligned(5, 2, 8, 32));
    ASSERT_EQ(cv->stride, 8);
    std::vector<std::uint8_t> src = {1, 2, 3, 4, 5};
    canvas_PutIndexedRow(cv.get(), 0, 8, src.data(), nullptr);
    EXPECT_EQ(allBits(cv.get(), 1), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));

    // The same rule for bits: 12 pixels need 2 source bytes although the stride is 4, and the last
    // two bytes stay 0 from creation.
    CanvasPtr mono(canvas_CreateMono(12, 1));
    std::vector<std::uint8_t> bitsRow = {0xFF, 0xF0};
    canvas_PutIndexedRow(mono.get(), 0, 1, bitsRow.data(), nullptr);
    EXPECT_EQ(allBits(mono.get(), 1), (Bytes{0xFF, 0xF0, 0, 0}));
}

TEST(Canvas, IndexedWritersIgnoreMissingRowsAndSources) {
    CanvasPtr cv(canvas_Create(2, 2, 8));
    std::vector<std::uint8_t> src = {9, 9};
    // The canvas is 2 x 2, so -1 and 2 are the nearest indexes outside it, both as rows and as
    // columns.
    for (int at : {-1, 2}) {
        canvas_PutIndexedRow(cv.get(), at, 8, src.data(), nullptr);
        canvas_PutIndexedColumn(cv.get(), at, 8, src.data(), nullptr);
    }
    canvas_PutIndexedRow(cv.get(), 0, 8, nullptr, nullptr);
    EXPECT_EQ(canvas_PutIndexedRow(nullptr, 0, 8, src.data(), nullptr), 0);
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{0, 0, 0, 0}));
    // A banded canvas has no pixel buffer, so even a valid row number must be turned away before
    // anything is written.
    CanvasPtr banded(canvas_CreateBanded(2, 2, 8));
    EXPECT_EQ(canvas_PutIndexedRow(banded.get(), 0, 8, src.data(), nullptr), 0);
}

// Source values run down the column: the nibbles of 0x12, 0x30 put 1, 2, 3 in column 1, and the
// fourth nibble is unused.
TEST(Canvas, PutIndexedColumn) {
    CanvasPtr cv(canvas_Create(2, 3, 8));
    std::vector<std::uint8_t> nibbles = {0x12, 0x30};
    canvas_PutIndexedColumn(cv.get(), 1, 4, nibbles.data(), nullptr);
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{0, 1, 0, 2, 0, 3}));
    // No whole-row copy for columns: same depth still goes pixel by pixel.
    std::vector<std::uint8_t> bytes = {7, 8, 9};
    // Column 1 keeps its 1, 2, 3, which a copy of consecutive bytes would have overwritten.
    canvas_PutIndexedColumn(cv.get(), 0, 8, bytes.data(), nullptr);
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{7, 1, 8, 2, 9, 3}));

    CanvasPtr mono(canvas_CreateMono(3, 4));
    // 0x90 is 1001 from the high bit, so rows 0 and 3 of column 2 are set.
    std::vector<std::uint8_t> bitsCol = {0x90};
    canvas_PutIndexedColumn(mono.get(), 2, 1, bitsCol.data(), nullptr);
    EXPECT_EQ(pixels(mono.get()), (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
}

// The defaulted comparison lets whole lists of colours be compared with EXPECT_EQ.
struct Rgb {
    std::int32_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// lastUsed is the index of the last entry, not a count, hence the <=; an empty table has -1 and
// gives an empty list.
std::vector<Rgb> tableColors(const ColorTable* t) {
    std::vector<Rgb> out;
    for (int i = 0; i <= t->lastUsed; ++i) {
        out.push_back({t->entries[i].red, t->entries[i].green, t->entries[i].blue});
    }
    return out;
}

// Small components are stretched to 0..255: two bits multiply by 85, four bits by 17. 0xE4 is 11
// 10 01 00, so the first pixel is 3, 2, 1 and becomes 255, 170, 85; the leftover 00 starts the
// next pixel. Wider components count through their first byte alone.
TEST(Canvas, PutDirectRowUnpacksAndScalesComponents) {
    struct Case {
        const char* what;
        int bpc;
        Bytes src;
        std::vector<Rgb> colors;  // the palette entries the pixels added, in order
    } const cases[] = {
        {"2 bits", 2, {0xE4, 0x00}, {{255, 170, 85}, {0, 0, 0}}},
        {"4 bits", 4, {0xF0, 0x8F, 0x00}, {{255, 0, 136}, {255, 0, 0}}},
        {"8 bits", 8, {1, 2, 3, 4, 5, 6}, {{1, 2, 3}, {4, 5, 6}}},
        {"16 bits use the first byte",
         16,
         {1, 99, 2, 99, 3, 99, 4, 99, 5, 99, 6, 99},
         {{1, 2, 3}, {4, 5, 6}}},
        {"24 bits",
         24,
         {9, 0, 0, 8, 0, 0, 7, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3},
         {{9, 8, 7}, {1, 2, 3}}},
        {"32 bits",
         32,
         {9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
         {{9, 8, 7}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasPtr cv(canvas_Create(2, 1, 8));
        // Starting from an empty table, each new colour is appended and the pixel takes its index,
        // which is why the pixels read 0 and 1.
        ColorTable* t = attachTable(cv.get(), -1);
        std::vector<std::uint8_t> src = c.src;
        EXPECT_EQ(canvas_PutDirectRow(cv.get(), 0, c.bpc, src.data(), static_cast<int>(src.size())),
                  0);
        EXPECT_EQ(tableColors(t), c.colors);
        EXPECT_EQ(pixels(cv.get()), (std::vector<int>{0, 1}));
    }
}

// With no palette to search, a pixel whose three components are all zero becomes 1 and any other
// becomes 0. In the 2-bit case 0x00, 0x10 the first six bits are black, the next six hold 00 00
// 01, which is not, and the third pixel lacks two bits, so it keeps the 0 it was created with.
TEST(Canvas, PutDirectRowMarksBlackWithoutAPalette) {
    struct Case {
        int bpc;
        Bytes src;
        std::vector<int> values;
    } const cases[] = {
        {1, {0x1C}, {1, 0, 0}},  // bits 000 111 000 (the last pixel's components run out)
        {8, {0, 0, 0, 0, 0, 1, 255, 255, 255}, {1, 0, 0}},
        {2, {0x00, 0x10}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpc);
        CanvasPtr cv(canvas_Create(3, 1, 8));
        std::vector<std::uint8_t> src = c.src;
        canvas_PutDirectRow(cv.get(), 0, c.bpc, src.data(), static_cast<int>(src.size()));
        EXPECT_EQ(pixels(cv.get()), c.values);
    }
    // With 1 bit per component the palette plays no part.
    CanvasPtr cv(canvas_Create(2, 1, 8));
    // The empty table must stay empty: at this depth black still gives 1 and white 0, and no
    // colour is added.
    ColorTable* t = attachTable(cv.get(), -1);
    std::vector<std::uint8_t> src = {0x1C};
    canvas_PutDirectRow(cv.get(), 0, 1, src.data(), 1);
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{1, 0}));
    EXPECT_EQ(t->lastUsed, -1);
}

TEST(Canvas, PutDirectRowNeverReadsPastTheSource) {
    // The source holds fewer bytes than the row's pixels need; the pixels it does not cover
    // keep their value and nothing past srcLength is read.
    struct Case {
        int bpc;
        int srcLength;
        // The source is all zeros, so each covered pixel turns to black's 1 and a 9 marks one
        // never written. Coverage is whole pixels only: 3 bytes at 4 bits are 24 bits, two pixels
        // of 12; 1 byte at 2 bits is one pixel of 6 with 2 bits left over.
        std::vector<int> values;
    } const cases[] = {
        {8, 6, {1, 1, 9, 9}},  {8, 8, {1, 1, 9, 9}},  // a partial third pixel is not written
        {16, 6, {1, 9, 9, 9}}, {32, 12, {1, 9, 9, 9}}, {4, 3, {1, 1, 9, 9}},
        {2, 1, {1, 9, 9, 9}},  {1, 1, {1, 1, 9, 9}},   {8, 0, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpc << " bits, " << c.srcLength << " bytes");
        CanvasPtr cv(canvas_Create(4, 1, 8));
        mem_Set(cv->bits, 9, 4);
        std::vector<std::uint8_t> src(static_cast<std::size_t>(c.srcLength), 0);
        canvas_PutDirectRow(cv.get(), 0, c.bpc, src.data(), c.srcLength);
        EXPECT_EQ(pixels(cv.get()), c.values);

        // Four rows of one byte take the same 4-byte fill, and the column writer must stop at the
        // same pixel as the row writer.
        CanvasPtr column(canvas_Create(1, 4, 8));
        mem_Set(column->bits, 9, 4);
        canvas_PutDirectColumn(column.get(), 0, c.bpc, src.data(), c.srcLength);
        EXPECT_EQ(pixels(column.get()), c.values);
    }
}

TEST(Canvas, PutDirectRowTakesTheNearestEntryOfAFullPalette) {
    CanvasPtr cv(canvas_Create(3, 1, 8));
    // Room for two entries, both set below, so no colour can be appended. 250, 250, 250 then goes
    // to white and 20, 10, 0 to black, and lastUsed stays 1.
    ColorTable* t = attachTable(cv.get(), 2);
    const std::int32_t black[3] = {0, 0, 0};
    const std::int32_t white[3] = {255, 255, 255};
    clr_SetColor(t, black, 0);
    clr_SetColor(t, white, 1);
    std::vector<std::uint8_t> src = {250, 250, 250, 20, 10, 0, 255, 255, 255};
    canvas_PutDirectRow(cv.get(), 0, 8, src.data(), static_cast<int>(src.size()));
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(t->lastUsed, 1);
}

TEST(Canvas, PutDirectColumn) {
    CanvasPtr cv(canvas_Create(2, 2, 8));
    ColorTable* t = attachTable(cv.get(), -1);
    std::vector<std::uint8_t> src = {1, 2, 3, 4, 5, 6};
    canvas_PutDirectColumn(cv.get(), 1, 8, src.data(), 6);
    // The first pixel's index is 0, the same as the untouched cells; the palette check that
    // follows is what shows that it was written.
    EXPECT_EQ(pixels(cv.get()), (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(tableColors(t), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
}

// Each source lays out the same two colours differently, so one expected row serves them all:
// blue, green, red and a zero index for each pixel.
TEST(Canvas, PutRgbRowWritesWholeWords) {
    struct Case {
        const char* what;
        // pixelStep is the distance in bytes from one pixel to the next, sampleStep from one
        // sample to the next inside a pixel. With 6 and 2, pixel 1 has its samples at bytes 6, 8
        // and 10.
        int pixelStep, sampleStep, order;
        Bytes src;
    } const cases[] = {
        {"red first", 3, 1, CANVAS_SAMPLES_RGB, {1, 2, 3, 4, 5, 6}},
        {"blue first", 3, 1, CANVAS_SAMPLES_BGR, {3, 2, 1, 6, 5, 4}},
        {"a fourth sample skipped", 4, 1, CANVAS_SAMPLES_RGB, {1, 2, 3, 99, 4, 5, 6, 99}},
        {"samples two bytes apart", 6, 2, CANVAS_SAMPLES_RGB, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}},
        {"five bytes a pixel", 5, 1, CANVAS_SAMPLES_BGR, {3, 2, 1, 99, 99, 6, 5, 4, 99, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasPtr cv(canvas_Create(2, 2, 32));
        canvas_SetPixel32(cv.get(), 0, 1, nullptr, 0xEE);  // the writer clears the index
        EXPECT_EQ(canvas_PutRgbRow(cv.get(), 1, c.src.data(), c.pixelStep, c.sampleStep, c.order),
                  0);
        EXPECT_EQ(allBits(cv.get(), 2), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 1, 0, 6, 5, 4, 0}));
    }
    // Rows outside the canvas, other depths and steps too short for three samples: nothing.
    CanvasPtr grey(canvas_Create(2, 1, 8));
    CanvasPtr cv(canvas_Create(2, 1, 32));
    const Bytes src = {1, 2, 3, 4, 5, 6};
    canvas_PutRgbRow(grey.get(), 0, src.data(), 3, 1, CANVAS_SAMPLES_RGB);
    canvas_PutRgbRow(cv.get(), 1, src.data(), 3, 1, CANVAS_SAMPLES_RGB);
    canvas_PutRgbRow(cv.get(), -1, src.data(), 3, 1, CANVAS_SAMPLES_RGB);
    // Three samples one byte apart span 3 bytes, so a pixel step of 2 would make pixels overlap
    // and the row is refused.
    canvas_PutRgbRow(cv.get(), 0, src.data(), 2, 1, CANVAS_SAMPLES_RGB);
    EXPECT_EQ(allBits(grey.get(), 1), Bytes(2, 0));
    EXPECT_EQ(allBits(cv.get(), 1), Bytes(8, 0));
}

// Rows of every width up to a few vector groups, widened from a buffer of exactly their samples
// (nothing past it may be read) and in place from the start of the row itself.
TEST(Canvas, PutRgbRowWidensEveryWidthInPlaceAndApart) {
    // In place, pixel x is read from byte 3x and written at byte 4x of the same buffer. Writing
    // pixel 0 first would put its fourth byte over the first sample of pixel 1, so a writer has to
    // read ahead or work from the right end.
    for (int order : {int(CANVAS_SAMPLES_RGB), int(CANVAS_SAMPLES_BGR)})
        for (int width = 1; width <= 19; ++width)
            for (bool inPlace : {false, true}) {
                SCOPED_TRACE(testing::Message() << order << " " << width << " " << inPlace);
                CanvasPtr cv(canvas_Create(width, 1, 32));
                Bytes samples(std::size_t(width) * 3), expected;
                // The odd factor makes all samples of a row differ, at most 57 of them, so a
                // swapped or shifted one can't go unnoticed.
                for (std::size_t i = 0; i < samples.size(); ++i)
                    samples[i] = std::uint8_t(i * 37 + 11);
                for (int x = 0; x < width; ++x) {
                    // The expected word starts with blue, which is the pixel's first sample in BGR
                    // order and its third in RGB order; green is in the middle in both.
                    const std::uint8_t* p = &samples[std::size_t(x) * 3];
                    const bool bgr = order == CANVAS_SAMPLES_BGR;
                    expected.insert(expected.end(),
                                    {bgr ? p[0] : p[2], p[1], bgr ? p[2] : p[0], 0});
                }
                const std::vector<std::uint8_t> apart(samples);  // exactly the samples
                if (inPlace) std::copy(samples.begin(), samples.end(), cv->bits);
                canvas_PutRgbRow(cv.get(), 0, inPlace ? cv->bits : apart.data(), 3, 1, order);
                EXPECT_EQ(allBits(cv.get(), 1), expected);
            }
}

// Setters return the value they replace, so each check also proves what was stored before: skew X
// answers 0.0, then 0.25. The first answers are the defaults from creation.
TEST(Canvas, AttributeAccessors) {
    CanvasPtr cv(canvas_CreateAligned(7, 5, 8, 32));
    int w = 0, h = 0;
    canvas_GetSize(cv.get(), &w, &h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(canvas_GetWidth(cv.get()), 7);
    EXPECT_EQ(canvas_GetHeight(cv.get()), 5);
    EXPECT_EQ(canvas_GetDepth(cv.get()), 8);
    EXPECT_EQ(canvas_GetStride(cv.get()), 8);
    EXPECT_EQ(canvas_GetBits(cv.get()), cv->bits);
    EXPECT_EQ(canvas_SetPolarity(cv.get(), CANVAS_POL_GREY), CANVAS_POL_COLOR);
    EXPECT_EQ(canvas_GetPolarity(cv.get()), CANVAS_POL_GREY);
    EXPECT_EQ(canvas_SetResolution(cv.get(), 300), -1);
    EXPECT_EQ(canvas_GetResolution(cv.get()), 300);
    EXPECT_EQ(canvas_SetSkewX(cv.get(), 0.25), 0.0);
    EXPECT_EQ(canvas_SetSkewX(cv.get(), 0.5), 0.25);
    EXPECT_EQ(canvas_SetSkewY(cv.get(), -0.5), 0.0);
    EXPECT_EQ(canvas_GetSkewX(cv.get()), 0.5);
    EXPECT_EQ(canvas_GetSkewY(cv.get()), -0.5);
    EXPECT_EQ(canvas_SetScaleFlag(cv.get(), 0), 1);
    EXPECT_EQ(canvas_SetScaleFlag(cv.get(), 1), 0);

    // A null canvas reads as zeros and ignores setters.
    EXPECT_EQ(canvas_GetWidth(nullptr), 0);
    EXPECT_EQ(canvas_GetStride(nullptr), 0);
    EXPECT_EQ(canvas_GetBits(nullptr), nullptr);
    EXPECT_EQ(canvas_GetPalette(nullptr), nullptr);
    EXPECT_EQ(canvas_GetDitherPalette(nullptr), nullptr);
    EXPECT_EQ(canvas_GetSkewY(nullptr), 0.0);
    EXPECT_EQ(canvas_SetSkewX(nullptr, 1.0), 0.0);
    EXPECT_EQ(canvas_SetPolarity(nullptr, 1), 0);
    // w and h still hold 7 and 5 here, so the zeros show that a null canvas writes both results
    // and doesn't just return early.
    canvas_GetSize(nullptr, &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(Canvas, PalettesAreShared) {
    CanvasPtr cv(canvas_Create(2, 2, 8));
    Palette* p = clr_CreateBilevelPalette(0);
    canvas_AttachPalette(cv.get(), p);
    EXPECT_EQ(canvas_GetPalette(cv.get()), p);
    CanvasPtr other(canvas_Create(2, 2, 8));
    canvas_SetPolarity(cv.get(), CANVAS_POL_GREY);
    canvas_SetSkewX(cv.get(), 0.2);
    canvas_SetSkewY(cv.get(), 0.3);
    canvas_SetScaleFlag(cv.get(), 0);
    // Source first, destination second. The palette is shared, not copied: both canvases point at
    // p and its count rises to 2, so a change to its table shows in both.
    canvas_CopyAttributes(cv.get(), other.get());
    EXPECT_EQ(other->palette, p);
    EXPECT_EQ(p->refCount, 2);
    EXPECT_EQ(other->polarity, CANVAS_POL_GREY);
    EXPECT_EQ(other->xSkew, 0.2);
    EXPECT_EQ(other->ySkew, 0.3);
    EXPECT_EQ(other->scaleFlag, 0);
    // Detaching drops only this canvas's reference; the first canvas goes on using the palette.
    canvas_DetachPalette(other.get());
    EXPECT_EQ(other->palette, nullptr);
    EXPECT_EQ(p->refCount, 1);
}

TEST(Canvas, CloneCopiesPixelsAndAttributes) {
    for (int depth : {1, 8, 32}) {
        SCOPED_TRACE(depth);
        CanvasPtr cv(canvas_CreateAligned(5, 3, depth, 32));
        Palette* p = clr_CreateBilevelPalette(1);
        canvas_AttachPalette(cv.get(), p);
        canvas_SetSkewX(cv.get(), 0.1);
        // Marks (0,0), (1,1), (2,2), (3,0) and (4,1), so every row has content. The value is
        // non-zero for the bit form, and at depth 32 it fills the index byte as well as a colour
        // byte.
        for (int i = 0; i < 5; ++i)
            canvas_SetPixel(cv.get(), i, i % 3, 0x01000000u | (i + 1));
        CanvasPtr clone(canvas_Clone(cv.get()));
        ASSERT_NE(clone, nullptr);
        // The pixels are copied into a buffer of the clone's own, whereas the palette is shared
        // and counted twice.
        EXPECT_NE(clone->bits, cv->bits);
        EXPECT_EQ(clone->stride, cv->stride);
        EXPECT_EQ(clone->alignBits, 32);
        EXPECT_EQ(allBits(clone.get(), 3), allBits(cv.get(), 3));
        EXPECT_EQ(clone->palette, p);
        EXPECT_EQ(p->refCount, 2);
        EXPECT_EQ(clone->xSkew, 0.1);
    }
    // Neither a banded canvas nor one of depth 0 has a pixel buffer to copy, so cloning answers
    // null for both.
    CanvasPtr banded(canvas_CreateBanded(5, 3, 8));
    EXPECT_EQ(canvas_Clone(banded.get()), nullptr);
    CanvasPtr empty(canvas_Create(5, 3, 0));
    EXPECT_EQ(canvas_Clone(empty.get()), nullptr);
}

// Only the label changes, between black and white, and the bits stay as they are, so the picture's
// meaning inverts. Any other polarity is refused with 0 and kept.
TEST(Canvas, TogglePolarity) {
    CanvasPtr cv(canvas_CreateMono(8, 1));
    cv->bits[0] = 0x5A;
    EXPECT_EQ(canvas_TogglePolarity(cv.get()), 1);
    EXPECT_EQ(cv->polarity, CANVAS_POL_WHITE);
    EXPECT_EQ(cv->bits[0], 0x5A);
    EXPECT_EQ(canvas_TogglePolarity(cv.get()), 1);
    EXPECT_EQ(cv->polarity, CANVAS_POL_BLACK);
    canvas_SetPolarity(cv.get(), CANVAS_POL_GREY);
    EXPECT_EQ(canvas_TogglePolarity(cv.get()), 0);
    EXPECT_EQ(cv->polarity, CANVAS_POL_GREY);
}

TEST(Canvas, SetMonoPolarityKeepsTheLook) {
    CanvasPtr cv(canvas_CreateMono(12, 2));
    cv->bits[0] = 0xF0;
    // The stride is 4, so byte 5 is the second byte of row 1, and both rows take part in the
    // inversion.
    cv->bits[5] = 0x0F;
    Palette* p = clr_CreateBilevelPalette(0);  // 0 black, 1 white
    canvas_AttachPalette(cv.get(), p);
    Bytes original = allBits(cv.get(), 2);

    // Bits and palette entries are swapped together, so nothing changes to the eye: a pixel that
    // was bit 1 with entry 1 white is now bit 0 with entry 0 white. Doing only one of the two
    // would show a negative.
    EXPECT_EQ(canvas_SetMonoPolarity(cv.get(), CANVAS_POL_WHITE), 0);
    EXPECT_EQ(cv->polarity, CANVAS_POL_WHITE);
    Bytes inverted = original;
    for (auto& b : inverted)
        b = static_cast<std::uint8_t>(~b);
    EXPECT_EQ(allBits(cv.get(), 2), inverted);
    EXPECT_EQ(p->table->entries[0].red, 255);
    EXPECT_EQ(p->table->entries[1].red, 0);

    EXPECT_EQ(canvas_SetMonoPolarity(cv.get(), CANVAS_POL_WHITE), 0);  // already: nothing
    EXPECT_EQ(allBits(cv.get(), 2), inverted);

    EXPECT_EQ(canvas_MakeBlackOnWhite(cv.get()), 0);
    EXPECT_EQ(cv->polarity, CANVAS_POL_BLACK);
    EXPECT_EQ(allBits(cv.get(), 2), original);
    EXPECT_EQ(p->table->entries[0].red, 0);

    // A one-entry palette is not swapped; other depths are left alone.
    CanvasPtr single(canvas_CreateMono(8, 1));
    // There is room for four entries but only entry 0 is set. The bits are still inverted, from 0
    // to 0xFF, while the lone entry stays where it is.
    ColorTable* t = attachTable(single.get(), 4);
    const std::int32_t grey[3] = {9, 9, 9};
    clr_SetColor(t, grey, 0);
    canvas_SetMonoPolarity(single.get(), CANVAS_POL_WHITE);
    EXPECT_EQ(single->bits[0], 0xFF);
    EXPECT_EQ(t->entries[0].red, 9);
    CanvasPtr deep(canvas_Create(2, 1, 8));
    deep->bits[0] = 3;
    // Given a black polarity first, so that the depth is the only thing left to stop the change.
    canvas_SetPolarity(deep.get(), CANVAS_POL_BLACK);
    canvas_SetMonoPolarity(deep.get(), CANVAS_POL_WHITE);
    EXPECT_EQ(deep->bits[0], 3);
    EXPECT_EQ(deep->polarity, CANVAS_POL_BLACK);
}

// White is whichever bit value the polarity says: all ones for white polarity, zeros for black.
// Nine pixels take a stride of 4, and two rows plus the spare make the 12 bytes compared.
TEST(Canvas, ClearToWhiteFollowsThePolarity) {
    CanvasPtr cv(canvas_CreateMono(9, 2));
    canvas_SetPolarity(cv.get(), CANVAS_POL_WHITE);
    canvas_ClearToWhite(cv.get());
    EXPECT_EQ(allBits(cv.get(), 3), Bytes(12, 0xFF));  // the spare row too
    canvas_SetPolarity(cv.get(), CANVAS_POL_BLACK);
    canvas_ClearToWhite(cv.get());
    EXPECT_EQ(allBits(cv.get(), 3), Bytes(12, 0));
    // An 8-bit canvas has no spare row to fill.
    CanvasPtr deep(canvas_Create(3, 2, 8));
    canvas_SetPolarity(deep.get(), CANVAS_POL_WHITE);
    canvas_ClearToWhite(deep.get());
    EXPECT_EQ(allBits(deep.get(), 2), Bytes(6, 0xFF));
    // Under colour polarity there is no fixed white value to fill with, so the buffer is left
    // alone and the 1 survives.
    canvas_SetPolarity(deep.get(), CANVAS_POL_COLOR);
    deep->bits[0] = 1;
    canvas_ClearToWhite(deep.get());
    EXPECT_EQ(deep->bits[0], 1);
}

// The band count is height / 64 + 1: 63 rows give 1, 64 give 2 and 128 give 3, so a height that is
// an exact multiple of 64 has one band more than it fills.
TEST(Canvas, BandedCanvasesHaveNoPixels) {
    struct Case {
        int width, height, depth, align;
        int stride, rowBytes, bands;
    } const cases[] = {
        {100, 63, 1, 8, 13, 13, 1},
        {100, 64, 1, 32, 16, 13, 2},
        {100, 128, 8, 8, 100, 100, 3},
        {10, 1, 32, 8, 40, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth);
        CanvasPtr cv(c.align == 8
                         ? canvas_CreateBanded(c.width, c.height, c.depth)
                         : canvas_CreateBandedAligned(c.width, c.height, c.depth, c.align));
        ASSERT_NE(cv, nullptr);
        EXPECT_EQ(cv->kind, OBJ_CANVAS);
        EXPECT_EQ(cv->banded, 1);
        EXPECT_EQ(cv->refCount, 1);
        EXPECT_EQ(cv->bits, nullptr);
        EXPECT_EQ(cv->stride, c.stride);
        EXPECT_EQ(cv->rowBytes, c.rowBytes);
        EXPECT_EQ(cv->alignBits, c.align);
        EXPECT_EQ(cv->sourceIndex, -1);
        EXPECT_EQ(cv->bandsReady, 0);
        EXPECT_EQ(cv->setPixel, nullptr);
        EXPECT_EQ(cv->getPixel, nullptr);
        EXPECT_EQ(cv->setPixelUnclipped, nullptr);
        EXPECT_EQ(cv->scaleRegion, nullptr);
        // The loop below indexes the band arrays by the expected count, so a smaller real count
        // has to stop the test here.
        ASSERT_EQ(cv->bandCount, c.bands);
        for (int b = 0; b < c.bands; ++b) {
            EXPECT_EQ(cv->bandPositions[b], 0);
            ASSERT_NE(cv->bandCheckpoints[b], nullptr);
            // Room for width * 4 + 40 bytes of decoder state.
            cv->bandCheckpoints[b][0] = 1;
            // Touches the last byte of the checkpoint, byte 439 for 100 columns, so that a memory
            // checker can report a block that is too short.
            cv->bandCheckpoints[b][c.width * 4 + 39] = 1;
        }
    }
}

int passHooks = 0;
// The hook frees the source buffer through the canvas, so it has to run while the canvas still
// exists. It leaves the field pointing at freed memory, and the release must not free it again.
int closeSource(Canvas* cv, void*) {
    ++passHooks;
    mem_Free(cv->sourceBuffer);  // the row source's own buffer
    return 0;
}

TEST(Canvas, BandedReleaseRunsTheHook) {
    passHooks = 0;
    Canvas* cv = canvas_CreateBanded(50, 200, 1);
    cv->destroyHook = closeSource;
    cv->sourceBuffer = mem_Alloc(64);
    cv->rowPointer = static_cast<std::uint8_t*>(mem_Alloc(cv->stride + 10));
    // Marks the row buffer as the canvas's own, so the test doesn't free it; the source buffer, by
    // contrast, is left to the hook.
    cv->ownsRowBuffer = 1;  // a pass that never ended
    canvas_Release(cv);
    EXPECT_EQ(passHooks, 1);
}

}  // namespace
