#include "documents/readers/sun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/loaded_document.h"
#include "tests/documents/readers/plain_decode.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;
using qvtest::Rgb;

using qvtest::DocPtr;
using qvtest::Loaded;

Loaded loadPath(const std::string& path) {
    return qvtest::loadDocument(FT_SUN_RASTER, path);
}

Loaded loadBytes(const Bytes& bytes) {
    return qvtest::loadDocumentBytes(FT_SUN_RASTER, bytes.data(), "picture.ras");
}

// The header words: width, height, depth, length, type, map type, map length.
Bytes header(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t length,
             std::uint32_t type, std::uint32_t mapType = 0, std::uint32_t mapLength = 0) {
    return Bytes()
        .u32be(SUN_MAGIC)
        .u32be(width)
        .u32be(height)
        .u32be(depth)
        .u32be(length)
        .u32be(type)
        .u32be(mapType)
        .u32be(mapLength);
}

Bytes append(Bytes b, const std::vector<unsigned>& bytes) {
    for (unsigned v : bytes)
        b.u8(v);
    return b;
}

std::vector<int> pixelRow(const Canvas* canvas, int y) {
    std::vector<int> out;
    for (int x = 0; x < canvas_GetWidth(canvas); ++x)
        out.push_back(canvas_GetPixel(canvas, x, y));
    return out;
}

}  // namespace

// Files written by netpbm and ImageMagick against netpbm's decode of each.
TEST(SunReader, MatchesIndependentDecodes) {
    struct Case {
        const char* name;
        int depth;
    } cases[] = {
        {"grey8-w3", 8},     // raw, an RGB map, one pad byte a row
        {"mono-w20", 1},     // raw, 4 bytes a row of which 3 are pixels
        {"mono-rle", 1},     // byte-encoded
        {"mono-escape", 1},  // 0x80 pixel bytes, escaped
        {"pal8-rle", 8},     // byte-encoded with runs across rows
        {"pal8-raw", 8},     // ImageMagick: a map of 35 colours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = std::string("sun/") + c.name;
        Loaded loaded = loadPath(qvtest::fixture(base + ".ras"));
        qvtest::PlainDecode plain = qvtest::readPlainDecode(qvtest::fixture(base + ".plain.pnm"));
        ASSERT_EQ(loaded.result, 0);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load
        auto* sun = static_cast<SunDocument*>(loaded.doc.get());
        EXPECT_EQ(sun->red, nullptr);  // the map arrays go with the load
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas_GetDepth(canvas), c.depth);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        ASSERT_EQ(plain.pixels.size(), std::size_t(plain.width * plain.height));
        if (c.depth == 1) {
            EXPECT_EQ(canvas_GetPolarity(canvas), CANVAS_POL_BLACK);
        }
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(qvtest::colourAt(canvas, x, y), plain.at(x, y)) << x << "," << y;
    }
}

// A 1-bit row of 20 pixels takes 4 bytes in the file; the canvas row takes the first 3 as
// they stand.
TEST(SunReader, MonoRowsArePaddedTo16Bits) {
    Loaded loaded = loadBytes(append(header(20, 2, 1, 8, SUN_TYPE_STANDARD),
                                     {0xAA, 0x55, 0xF7, 0xFF, 0x01, 0x80, 0x30, 0xFF}));
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    const std::uint8_t* bits = canvas_GetBits(canvas);
    const int stride = canvas_GetStride(canvas);
    EXPECT_EQ(std::vector<int>(bits, bits + 4), (std::vector<int>{0xAA, 0x55, 0xF7, 0}));
    EXPECT_EQ(std::vector<int>(bits + stride, bits + stride + 4),
              (std::vector<int>{0x01, 0x80, 0x30, 0}));
    EXPECT_EQ(canvas_GetPalette(canvas), nullptr);
}

// An 8-bit row of 3 pixels takes 4 bytes; the fourth is skipped. Values index the file's map.
TEST(SunReader, ByteRowsArePaddedTo16Bits) {
    Loaded loaded = loadBytes(append(header(3, 2, 8, 8, SUN_TYPE_STANDARD, SUN_MAP_RGB, 6),
                                     {10, 20, 30, 40, 50, 60,  // red, green, blue of 2 entries
                                      1, 0, 1, 99, 0, 1, 7, 98}));
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(pixelRow(canvas, 0), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(pixelRow(canvas, 1), (std::vector<int>{0, 1, 7}));
    const Palette* palette = canvas_GetPalette(canvas);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->table->size, 2);
    EXPECT_EQ(palette->numColors, 2);
    EXPECT_EQ(qvtest::colourAt(canvas, 0, 0), (Rgb{20, 40, 60}));
    EXPECT_EQ(qvtest::colourAt(canvas, 1, 0), (Rgb{10, 30, 50}));
    EXPECT_EQ(qvtest::colourAt(canvas, 2, 1), (Rgb{10, 30, 50}));  // beyond the map: entry 0
}

// Byte-encoded data: 80 n v gives n + 1 bytes v, 80 00 one 0x80, other bytes stand for
// themselves; output runs on across rows and stops where the input or the rows end.
TEST(SunReader, ByteEncodedData) {
    struct Case {
        const char* what;
        std::uint32_t length;  // the header's; 0 means bytes-per-row x height
        std::vector<unsigned> data;
        std::vector<std::vector<int>> rows;  // 4 x 2 pixels
    } cases[] = {
        {"run, escape, plain",
         0,
         {0x80, 3, 7, 0x80, 0, 0x41, 0x42, 0x43},
         {{7, 7, 7, 7}, {0x80, 0x41, 0x42, 0x43}}},
        {"run across rows", 0, {0x80, 5, 9, 1, 2}, {{9, 9, 9, 9}, {9, 9, 1, 2}}},
        {"run past the end is cut", 0, {1, 0x80, 200, 5}, {{1, 5, 5, 5}, {5, 5, 5, 5}}},
        {"length stops the input", 3, {1, 2, 3, 4, 5}, {{1, 2, 3, 0}, {0, 0, 0, 0}}},
        {"escape cut short", 0, {1, 2, 0x80, 3}, {{1, 2, 0, 0}, {0, 0, 0, 0}}},
        {"input ends first", 100, {1, 2, 0x80, 2, 6}, {{1, 2, 6, 6}, {6, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(append(header(4, 2, 8, c.length, SUN_TYPE_BYTE_ENCODED), c.data));
        ASSERT_EQ(loaded.result, 0) << c.what;
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        for (std::size_t y = 0; y < 2; ++y)
            EXPECT_EQ(pixelRow(loaded.canvas(), int(y)), c.rows[y]) << c.what << " row " << y;
    }
}

// A raw map is one channel read as red, green and blue alike: a grey palette.
TEST(SunReader, RawMapIsGrey) {
    Bytes b = header(2, 1, 8, 2, SUN_TYPE_STANDARD, SUN_MAP_RAW, 256);
    for (unsigned i = 0; i < 256; ++i)
        b.u8(255 - i);
    Loaded loaded = loadBytes(append(b, {0, 200}));
    ASSERT_EQ(loaded.result, 0);
    ASSERT_NE(loaded.canvas(), nullptr);
    const ColorTable* table = clr_GetTable(canvas_GetPalette(loaded.canvas()));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->size, 256);
    for (int i = 0; i < 256; ++i) {
        std::int32_t rgb[3];
        clr_GetColor(table, i, rgb);
        ASSERT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{255 - i, 255 - i, 255 - i})) << i;
    }
    EXPECT_EQ(qvtest::colourAt(loaded.canvas(), 1, 0), (Rgb{55, 55, 55}));
}

// What loads without a picture (1) and what loads blank (0). Unencoded pixels or a colour map
// that the file is too short to hold are refused before anything is made for them.
TEST(SunReader, RefusedAndBlankFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        bool blank;  // a picture, all 0
        const char* file = nullptr;
    } cases[] = {
        {"24 bits (netpbm)", {}, 1, false, "sun/rgb24.ras"},
        {"32 bits", append(header(1, 1, 32, 4, 1).fill(0, 0), {1, 2, 3, 4}), 1, false},
        {"depth 0", header(1, 1, 0, 0, 1), 1, false},
        {"wrong magic", Bytes().u32be(0x59A66A96).fill(28, 0), 1, false},
        {"short header", Bytes().u32be(SUN_MAGIC).u32be(4).u32be(4), 1, false},
        {"empty", Bytes(), 1, false},
        {"width 0", header(0, 4, 8, 0, 1).fill(16, 1), 1, false},
        {"width above 2^31", header(0x80000000u, 1, 8, 0, 1).fill(16, 1), 1, false},
        {"canvas past the cap", header(70000, 70000, 8, 0, 1).fill(16, 1), 1, false},
        {"TIFF type", header(2, 2, 8, 8, SUN_TYPE_TIFF).fill(8, 5), 0, true},
        {"IFF type", header(2, 2, 8, 8, SUN_TYPE_IFF).fill(8, 5), 0, true},
        {"experimental type", header(2, 2, 1, 8, SUN_TYPE_EXPERIMENTAL).fill(8, 5), 0, true},
        {"raw rows short", header(4, 2, 8, 8, SUN_TYPE_STANDARD).fill(7, 5), 1, false},
        {"old type rows short", header(16, 2, 1, 4, SUN_TYPE_OLD).fill(3, 5), 1, false},
        {"a 46-byte file claiming 5120 x 3145737", header(5120, 3145737, 8, 0, 1).fill(14, 0), 1,
         false},
        {"RGB map cut short", append(header(2, 1, 8, 2, 1, SUN_MAP_RGB, 768), {1, 2, 3}), 1, false},
        {"RGB map of 2^32 - 1 bytes", append(header(2, 1, 8, 2, 1, SUN_MAP_RGB, 0xFFFFFFFFu), {1}),
         1, false},
        {"raw map cut short", append(header(2, 1, 8, 2, 1, SUN_MAP_RAW, 10), {1, 2}), 1, false},
        {"no map, its bytes cut short",
         append(header(2, 1, 8, 2, 1, SUN_MAP_NONE, 0xFFFFFFFFu), {1, 2}), 1, false},
    };
    for (const Case& c : cases) {
        Loaded loaded = c.file ? loadPath(qvtest::fixture(c.file)) : loadBytes(c.bytes);
        EXPECT_EQ(loaded.result, c.result) << c.what;
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr) << c.what;
        if (!c.blank) {
            EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
            continue;
        }
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr) << c.what;
        for (int y = 0; y < canvas_GetHeight(canvas); ++y)
            for (int x = 0; x < canvas_GetWidth(canvas); ++x)
                ASSERT_EQ(canvas_GetPixel(canvas, x, y), 0) << c.what;
    }
}

// Colour maps that give no palette; the load goes on. A map type of no known kind is not
// skipped: its bytes are read as pixels.
TEST(SunReader, UnreadableColourMaps) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> pixels;  // 2 x 1
    } cases[] = {
        {"no map, its bytes skipped",
         append(header(2, 1, 8, 2, 1, SUN_MAP_NONE, 3), {1, 2, 3, 4, 5}),
         {4, 5}},
        {"unknown map type", append(header(2, 1, 8, 2, 1, 7, 3), {1, 2, 3, 4, 5}), {1, 2}},
        {"RGB map of 2 bytes: no entries",
         append(header(2, 1, 8, 2, 1, SUN_MAP_RGB, 2), {1, 2}),
         {1, 2}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes);
        ASSERT_EQ(loaded.result, 0) << c.what;
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        EXPECT_EQ(canvas_GetPalette(loaded.canvas()), nullptr) << c.what;
        EXPECT_EQ(pixelRow(loaded.canvas(), 0), c.pixels) << c.what;
    }
}

TEST(SunReader, NoStream) {
    DocPtr doc(doc_Create(FT_SUN_RASTER));
    EXPECT_EQ(doc_Load(doc.get()), -1);
    EXPECT_EQ(sunrd_Load(nullptr), -1);
}

TEST(SunReader, CreateImageRoundsRowsTo16Bits) {
    struct Case {
        int width;
        std::uint32_t depth;
        std::int64_t bytesPerRow;
    } cases[] = {{20, 1, 4}, {16, 1, 2}, {17, 1, 4}, {3, 8, 4}, {4, 8, 4}, {3, 24, 10}};
    for (const Case& c : cases) {
        SunImage* image = sunrd_CreateImage(c.width, 2, c.depth);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->bytesPerRow, c.bytesPerRow) << c.width << " x " << c.depth;
        sunrd_FreeImage(image);
    }
    // Rows past the canvas size cap are never allocated.
    EXPECT_EQ(sunrd_CreateImage(4, 1, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(sunrd_CreateImage(0x7FFFFFFF, 0x7FFFFFFF, 8), nullptr);
    EXPECT_EQ(sunrd_CreateImage(0, 1, 8), nullptr);
}
