#include "documents/readers/bmp.h"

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

// The shared load, with the reader's own record at hand.
struct Loaded : qvtest::Loaded {
    BmpDocument* bmp() const { return static_cast<BmpDocument*>(doc.get()); }
};

Loaded loadPath(const std::string& path) {
    return {qvtest::loadDocument(FT_BMP, path)};
}

Loaded loadBytes(const Bytes& bytes) {
    return {qvtest::loadDocumentBytes(FT_BMP, bytes.data(), "picture.bmp")};
}

// A file with the 40-byte header; the pixel data follows the colour table.
struct BmpLayout {
    std::uint32_t width = 4;
    std::uint32_t height = 1;
    unsigned bitCount = 8;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    unsigned planes = 1;
    std::uint32_t infoSize = 40;  // longer headers are padded with zeros
    std::vector<std::uint8_t> data;
    std::vector<Rgb> table;  // the colour table written

    BmpLayout& size(std::uint32_t w, std::uint32_t h) { return width = w, height = h, *this; }
    BmpLayout& bits(unsigned n) { return bitCount = n, *this; }
    BmpLayout& compress(std::uint32_t c) { return compression = c, *this; }
    BmpLayout& used(std::uint32_t n) { return colorsUsed = n, *this; }
    BmpLayout& planeCount(unsigned n) { return planes = n, *this; }
    BmpLayout& header(std::uint32_t n) { return infoSize = n, *this; }
    BmpLayout& pixels(std::vector<std::uint8_t> bytes) { return data = std::move(bytes), *this; }
    BmpLayout& colours(std::vector<Rgb> entries) { return table = std::move(entries), *this; }
};

Bytes bmpFile(const BmpLayout& s) {
    const std::uint32_t offset = 14 + s.infoSize + 4 * std::uint32_t(s.table.size());
    Bytes b;
    b.text("BM").u32le(offset + std::uint32_t(s.data.size())).u16le(0).u16le(0).u32le(offset);
    b.u32le(s.infoSize).u32le(s.width).u32le(s.height).u16le(s.planes).u16le(s.bitCount);
    b.u32le(s.compression).u32le(std::uint32_t(s.data.size())).u32le(2835).u32le(2835);
    b.u32le(s.colorsUsed).u32le(0);
    b.fill(s.infoSize - 40, 0);
    for (const Rgb& c : s.table)
        b.u8(unsigned(c[2])).u8(unsigned(c[1])).u8(unsigned(c[0])).u8(0);
    for (std::uint8_t p : s.data)
        b.u8(p);
    return b;
}

std::vector<Rgb> ramp(int n) {
    std::vector<Rgb> out;
    for (int i = 0; i < n; ++i)
        out.push_back({i, 100 + i, 200 - i});
    return out;
}

std::vector<int> row(const Canvas* canvas, int y) {
    std::vector<int> out;
    for (int x = 0; x < canvas_GetWidth(canvas); ++x)
        out.push_back(canvas_GetPixel(canvas, x, y));
    return out;
}

}  // namespace

// Files written by netpbm and ImageMagick against netpbm's decode of each: rows bottom up,
// row padding of every width class, colour tables of 16 and 256 entries.
TEST(BmpReader, MatchesIndependentDecodes) {
    struct Case {
        const char* name;
        int depth;
        int tableSize;  // 8-bit canvases: entries read from the file
    } cases[] = {
        {"pal4-w5", 8, 16},     // colours used 0: 1 << 4 entries; 3 pixel bytes + 1 pad
        {"pal4-w6", 8, 16},     // colours used 16
        {"pal4-w8", 8, 16},     // no padding
        {"pal8-w7", 8, 256},    // colours used 0: 256 entries; 1 pad byte
        {"rgb24-w3", 32, 0},    // 9 pixel bytes + 3 pad
        {"rgb24-w4", 32, 0},    // no padding
        {"rgb24-many", 32, 0},  // 300 colours
        {"rle8", 8, 256},       // runs of one pixel and longer, end of line and of bitmap
        {"rle8-w13", 8, 256},   // runs on into the row's padding
        {"rle4", 8, 16},        // runs that start in the middle of a byte
        {"v5-rgb24", 32, 0},    // ImageMagick's 124-byte header
        {"v5-pal4", 8, 16},     // the same header, 4 bits
        {"v5-rle8", 8, 256},    // the same header, 8-bit runs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = std::string("bmp/") + c.name;
        Loaded loaded = loadPath(qvtest::fixture(base + ".bmp"));
        qvtest::PlainDecode plain = qvtest::readPlainDecode(qvtest::fixture(base + ".plain.ppm"));
        ASSERT_EQ(loaded.result, 0);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        EXPECT_EQ(loaded.bmp()->image, nullptr);              // handed to the picture
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        ASSERT_EQ(plain.pixels.size(), std::size_t(plain.width * plain.height));
        ASSERT_EQ(canvas_GetDepth(canvas), c.depth);
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        if (c.depth == 8) {
            EXPECT_EQ(table->size, c.tableSize);
        }
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(qvtest::colourAt(canvas, x, y), plain.at(x, y)) << x << "," << y;
    }
}

// 24-bit pixels keep their true colours and get an indexed form from the quantizer: a palette
// of 256 entries in which each pixel's index shows a colour of its own grid cell.
TEST(BmpReader, TrueColourGetsAnIndexedForm) {
    Loaded loaded = loadPath(qvtest::fixture("bmp/rgb24-many.bmp"));
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 256);
    EXPECT_EQ(qvtest::indexedFormMisses(canvas, 32), 0);
}

// Headers, bit counts and compressions the reader does not read: 1 with no picture; an
// information header of an unknown size loads without a picture (0).
TEST(BmpReader, FilesWithoutAPicture) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;
        bool canvasMade;             // stays in the document's slot, released by its destroy
        const char* file = nullptr;  // a fixture instead of the bytes
    } cases[] = {
        {"1 bit (netpbm)", {}, 1, true, "bmp/mono.bmp"},
        {"32 bits (ImageMagick)", {}, 1, true, "bmp/argb32.bmp"},
        {"16-bit bit fields (ImageMagick)", {}, 1, true, "bmp/rgb555.bmp"},
        {"OS/2 header (netpbm)", {}, 1, false, "bmp/os2.bmp"},
        {"16 bits", bmpFile(BmpLayout().bits(16).pixels(std::vector<std::uint8_t>(8, 1))), 1, true},
        {"compression 4", bmpFile(BmpLayout().compress(4).pixels({1, 2})), 1, true},
        {"8-bit runs in a 4-bit file",
         bmpFile(BmpLayout().bits(4).compress(1).pixels({4, 1, 0, 1})), 1, true},
        {"200-byte header",
         Bytes().text("BM").u32le(300).u32le(0).u32le(214).u32le(200).u32le(2).u32le(2).fill(220,
                                                                                             0),
         0, false},
        {"64-byte OS/2 header",
         Bytes().text("BM").u32le(200).u32le(0).u32le(78).u32le(64).u32le(2).u32le(2).fill(80, 0),
         1, false},
        {"not BM", Bytes().text("MB").fill(60, 0), -5, false},
        {"empty file", Bytes(), -5, false},  // every field reads all bits set
    };
    for (const Case& c : cases) {
        Loaded loaded = c.file ? loadPath(qvtest::fixture(c.file)) : loadBytes(c.bytes);
        EXPECT_EQ(loaded.result, c.result) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
        EXPECT_EQ(loaded.bmp()->image != nullptr, c.canvasMade) << c.what;
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr) << c.what;
    }
}

TEST(BmpReader, NoStreamFails) {
    DocPtr doc(doc_Create(FT_BMP));
    EXPECT_EQ(doc_Load(doc.get()), -4);
    EXPECT_EQ(doc_IsComplete(doc.get()), 0);
    EXPECT_EQ(bmprd_Load(nullptr, nullptr), -1);
}

// Colours used 16 in an 8-bit file: 16 entries are read and the pixels follow them; a pixel
// beyond the table shows entry 0.
TEST(BmpReader, ColoursUsedSetsTheTableSize) {
    Loaded loaded =
        loadBytes(bmpFile(BmpLayout().used(16).pixels({3, 15, 16, 200}).colours(ramp(16))));
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(clr_GetTable(canvas_GetPalette(canvas))->size, 16);
    EXPECT_EQ(row(canvas, 0), (std::vector<int>{3, 15, 16, 200}));
    EXPECT_EQ(qvtest::colourAt(canvas, 1, 0), (Rgb{15, 115, 185}));
    EXPECT_EQ(qvtest::colourAt(canvas, 3, 0), (Rgb{0, 100, 200}));
}

// Sizes the 16-bit counters cannot hold, and a canvas too large to make, are refused before
// anything is allocated for them.
TEST(BmpReader, OversizedHeadersAreRefused) {
    struct Case {
        const char* what;
        BmpLayout file;
        int result;
    } cases[] = {
        {"width 65536", BmpLayout().size(65536, 1), 1},
        {"top-down (height -2)", BmpLayout().size(4, 0xFFFFFFFEu), 1},
        {"width 0", BmpLayout().size(0, 1), 1},
        {"height 0", BmpLayout().size(4, 0), 1},
        {"colours used 40000", BmpLayout().used(40000), 1},
        {"1 << 15 entries", BmpLayout().bits(5).planeCount(3), 1},
        {"65535 x 65535 at 24 bits", BmpLayout().size(65535, 65535).bits(24), -7},
        {"65535 x 65535 run-length", BmpLayout().size(65535, 65535).compress(1), -7},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(bmpFile(c.file));
        EXPECT_EQ(loaded.result, c.result) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
        EXPECT_EQ(loaded.bmp()->image, nullptr) << c.what;
    }
}

// Uncompressed rows that the file is too short to hold are refused before anything is made
// for them: a real file cut short, hand-made short ones, and 1 KB claiming 23000 x 23000.
TEST(BmpReader, TruncatedPixelData) {
    Loaded cut = loadPath(qvtest::fixture("bmp/truncated8.bmp"));
    EXPECT_EQ(cut.result, 1);
    EXPECT_EQ(doc_GetPictureCount(cut.doc.get()), -1);
    const BmpLayout shortFiles[] = {
        BmpLayout().size(3, 2).bits(4).pixels({0x12, 0x30, 0, 0}).colours(ramp(16)),
        BmpLayout().size(2, 2).bits(24).pixels({1, 2, 3}),
        BmpLayout().size(23000, 23000).pixels(std::vector<std::uint8_t>(1024, 0)),
    };
    for (const BmpLayout& layout : shortFiles) {
        Loaded loaded = loadBytes(bmpFile(layout));
        EXPECT_EQ(loaded.result, 1);
        EXPECT_EQ(loaded.bmp()->image, nullptr);
    }
}

// Headers cut short at any point end the load with a result, never a hang.
TEST(BmpReader, TruncatedHeaders) {
    const std::vector<std::uint8_t> whole =
        bmpFile(BmpLayout().used(4).pixels({1, 2, 3, 0}).colours(ramp(4))).data();
    for (std::size_t n = 0; n <= whole.size(); ++n) {
        Bytes cut;
        for (std::size_t i = 0; i < n; ++i)
            cut.u8(whole[i]);
        Loaded loaded = loadBytes(cut);
        // Missing bytes read as all bits set: no type, then an information header of no known
        // size, then sizes and colour counts that are refused; from the colours-used field
        // on, rows the file is too short to hold, refused too. Only the whole file loads.
        const int want = n < 2 ? -5 : n < 18 ? 0 : n < whole.size() ? 1 : 0;
        EXPECT_EQ(loaded.result, want) << n;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), n == whole.size() ? 1 : -1) << n;
    }
}

// Run-length rows through the load.
TEST(BmpReader, RunLengthRows) {
    struct Case {
        const char* what;
        std::uint32_t width;
        std::uint32_t height;
        std::vector<std::uint8_t> data;
        int result;
        std::vector<std::vector<int>> rows;  // top row first
    } cases[] = {
        {"encoded run", 4, 1, {4, 7, 0, 0}, 0, {{7, 7, 7, 7}}},
        {"absolute run with pad", 4, 1, {0, 3, 1, 2, 3, 0, 0, 0}, 0, {{1, 2, 3, 0}}},
        {"absolute run, even", 4, 1, {0, 4, 9, 8, 7, 6, 0, 1}, 0, {{9, 8, 7, 6}}},
        {"rows bottom up, short rows cleared",
         3,
         2,
         {2, 5, 0, 0, 1, 6, 0, 1},
         0,
         {{6, 0, 0}, {5, 5, 0}}},
        {"filled row still needs its end", 2, 2, {2, 1, 0, 0, 2, 4, 0, 0}, 0, {{4, 4}, {1, 1}}},
        {"delta escape", 4, 1, {0, 2, 1, 1, 0, 0}, -8, {}},
        {"run past the row", 4, 1, {5, 7, 0, 0}, -8, {}},
        {"absolute run past the row", 4, 1, {0, 5, 1, 2, 3, 4, 5, 0}, -8, {}},
        {"filled row without its end", 2, 1, {2, 1, 2, 1}, -8, {}},
        {"data ends", 4, 2, {4, 7, 0, 0}, -8, {}},
        {"early end of bitmap", 2, 2, {2, 3, 0, 1}, -8, {}},
        {"no data at all", 2, 1, {}, -8, {}},
        // Too short for its rows, refused before the canvas is made.
        {"a few bytes for 20000 x 20000", 20000, 20000, {4, 7, 0, 1}, -8, {}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(bmpFile(BmpLayout()
                                              .size(c.width, c.height)
                                              .compress(1)
                                              .used(16)
                                              .pixels(c.data)
                                              .colours(ramp(16))));
        EXPECT_EQ(loaded.result, c.result) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
            continue;
        }
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        for (std::size_t y = 0; y < c.rows.size(); ++y)
            EXPECT_EQ(row(loaded.canvas(), int(y)), c.rows[y]) << c.what << " row " << y;
    }
}

// The 108- and 124-byte headers begin with the 40-byte one; the colour table follows the
// whole header.
TEST(BmpReader, LaterHeadersReadAsTheFirst) {
    for (std::uint32_t size : {108u, 124u}) {
        Loaded loaded = loadBytes(
            bmpFile(BmpLayout().header(size).used(4).pixels({3, 1, 2, 0}).colours(ramp(4))));
        ASSERT_EQ(loaded.result, 0) << size;
        ASSERT_NE(loaded.canvas(), nullptr) << size;
        EXPECT_EQ(clr_GetTable(canvas_GetPalette(loaded.canvas()))->size, 4) << size;
        EXPECT_EQ(row(loaded.canvas(), 0), (std::vector<int>{3, 1, 2, 0})) << size;
    }
}

// 4-bit run-length rows: each run goes on from the pixel the last one ended on.
TEST(BmpReader, RunLength4Rows) {
    struct Case {
        const char* what;
        std::uint32_t width;
        std::vector<std::uint8_t> data;
        int result;
        std::vector<int> pixels;
    } cases[] = {
        {"odd runs", 6, {3, 0x12, 3, 0x34, 0, 1}, 0, {1, 2, 1, 3, 4, 3}},
        {"absolute run after an odd one", 5, {1, 0x50, 0, 3, 0x67, 0x80, 0, 1}, 0, {5, 6, 7, 8, 0}},
        {"short row", 4, {1, 0x90, 0, 1}, 0, {9, 0, 0, 0}},
        {"run past the padded row", 4, {10, 0x11, 0, 1}, -8, {}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(bmpFile(
            BmpLayout().size(c.width, 1).bits(4).compress(2).pixels(c.data).colours(ramp(16))));
        EXPECT_EQ(loaded.result, c.result) << c.what;
        if (c.result != 0) continue;
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        EXPECT_EQ(row(loaded.canvas(), 0), c.pixels) << c.what;
    }
}

// The row decoder on its own, in both modes.
TEST(BmpReader, DecodeRleRow) {
    struct Case {
        const char* what;
        int compression;
        int size;
        std::vector<std::uint8_t> data;
        int result;
        std::vector<int> bytes;  // the start of the buffer afterwards
    } cases[] = {
        {"8-bit runs", 1, 7, {2, 9, 0, 3, 1, 2, 3, 0, 0, 0}, 5, {9, 9, 1, 2, 3}},
        {"end of bitmap ends the row", 1, 6, {1, 4, 0, 1, 1, 5}, 1, {4}},
        {"4-bit run", 2, 6, {4, 0x12, 0, 0}, 2, {0x12, 0x12}},
        {"4-bit odd run: last pixel uncounted", 2, 6, {3, 0x34, 0, 0}, 1, {0x34, 0x30}},
        {"next run goes on from the middle of a byte",
         2,
         6,
         {3, 0x34, 2, 0x56, 0, 0},
         2,
         {0x34, 0x35, 0x60}},
        {"4-bit absolute run", 2, 6, {0, 3, 0x12, 0x30, 0, 0}, 1, {0x12, 0x30}},
        {"4-bit absolute run, odd bytes",
         2,
         8,
         {0, 6, 0x12, 0x34, 0x56, 0, 0, 0},
         3,
         {0x12, 0x34, 0x56}},
        {"4-bit run past the room", 2, 4, {6, 0x11, 0, 0}, -2, {}},
        {"delta", 1, 6, {0, 2, 1, 1}, -1, {}},
        {"compression 0", 0, 6, {1, 1, 0, 0}, -1, {}},
        {"compression 3", 3, 6, {1, 1, 0, 0}, -1, {}},
        {"no room", 1, 2, {1, 1, 0, 0}, -3, {}},
        {"data ends in a command", 1, 6, {1}, -2, {}},
    };
    for (const Case& c : cases) {
        qvtest::TempDir dir;
        Bytes bytes;
        for (std::uint8_t b : c.data)
            bytes.u8(b);
        qvtest::writeFile(dir.file("rows"), bytes.data());
        Stream* stream = strm_OpenFile(dir.file("rows").c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        std::vector<std::uint8_t> buffer(std::size_t(c.size), 0);
        EXPECT_EQ(bmprd_DecodeRleRow(buffer.data(), c.size - 2, c.size, c.compression, stream),
                  c.result)
            << c.what;
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(buffer[i], c.bytes[i]) << c.what << " byte " << i;
        strm_Close(stream);
    }
}
