/*
 * Builds small tiled Group 4 files in memory, loads each as an FT_TG4 document and checks the
 * resulting canvas or the refusal. The BER builders nest: number() makes the values, element()
 * wraps them, and rulesA() and rulesB() put together the whole structure. c4File() and
 * binaryFile() lay out fixed headers followed by the same tile data. Whatever the container, the
 * bytes go through load(), which writes a temporary file, attaches the stream and the options, and
 * only then runs doc_Load. Accepted files are compared pixel by pixel with a decoded page, or tile
 * by tile by colour.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/readers/ber.h"
#include "documents/readers/g4.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/raw_decode.h"
#include "tests/support/support.h"

namespace {

using Data = std::vector<std::uint8_t>;
using qvtest::Bytes;

// Lets unique_ptr release a Document through obj_Destroy instead of delete.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// The left operand is taken by value, so the caller's data stays unchanged and chains of + build a
// new buffer.
Data operator+(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Data cat(const std::vector<Data>& parts) {
    Data out;
    for (const Data& p : parts)
        out = out + p;
    return out;
}

Data tile(int n) {
    return qvtest::readFile(qvtest::fixture("g4/tile" + std::to_string(n) + ".g4raw"));
}

// BER elements: definite lengths in the short or long form, and the indefinite form ended by
// an end-of-contents mark.
Data element(std::uint8_t identifier, const Data& content) {
    // An element is its identifier byte, its length, then its content. The length has at most two
    // bytes here, so content must stay below 65,536 bytes.
    Data out{identifier};
    const std::size_t n = content.size();
    if (n < 0x80) {
        out.push_back(std::uint8_t(n));
    } else {
        // 0x82 announces two length bytes, high byte first: 300 bytes of content give 82 01 2C.
        out.push_back(0x82);
        out.push_back(std::uint8_t(n >> 8));
        out.push_back(std::uint8_t(n));
    }
    return out + content;
}

Data indefinite(std::uint8_t identifier, const Data& content) {
    return Data{identifier, 0x80} + content + Data{0x00, 0x00};
}

// Big-endian, as few bytes as the value needs.
Data number(std::uint32_t v) {
    Data out;
    // Leading zero bytes are dropped, but once a byte is out the later ones are kept, and the last
    // byte is written even for 0. So 600 gives 02 58, 512 gives 02 00 and 0 gives 00. No sign byte
    // is added: 128 is the single byte 80.
    for (int shift = 24; shift >= 0; shift -= 8)
        if (v >> shift || !out.empty() || shift == 0) out.push_back(std::uint8_t(v >> shift));
    return out;
}

// An identifier byte holds the class in its top two bits, the constructed flag in 0x20 and the tag
// number in the low five bits: 0xA9 is 10 1 01001, that is context, constructed, 9.
constexpr std::uint8_t kTag3 = 0x23;         // universal, constructed, 3
constexpr std::uint8_t kSequence = 0x30;     // universal, constructed, 16
constexpr std::uint8_t kSet = 0x31;          // universal, constructed, 17
constexpr std::uint8_t kOctets = 0x04;       // universal, primitive, 4
constexpr std::uint8_t kTag2 = 0x22;         // universal, constructed, 2
constexpr std::uint8_t kContext0 = 0x80;     // context, primitive, 0
constexpr std::uint8_t kContext1 = 0x81;     // context, primitive, 1
constexpr std::uint8_t kContext7 = 0xA7;     // context, constructed, 7
constexpr std::uint8_t kContext9 = 0xA9;     // context, constructed, 9
constexpr std::uint8_t kInteger = 0x02;      // universal, primitive, 2
constexpr std::uint8_t kApplication = 0x44;  // application class, primitive, 4

// Rules A: 3 { 16 { 4 tile ... }, 17 { 2 { 0 width, 1 height, 9 { types } } } }.
Data rulesA(int width, int height, const std::vector<Data>& tiles,
            const std::vector<std::uint32_t>& types, bool indefiniteOuter = false) {
    // Tiles and types are separate lists matched only by position, so a test may give more of one
    // than of the other.
    Data tileElements;
    for (const Data& t : tiles)
        tileElements = tileElements + element(kOctets, t);
    Data typeElements;
    for (std::uint32_t t : types)
        typeElements = typeElements + element(kInteger, number(t));
    Data size = element(kContext0, number(std::uint32_t(width))) +
                element(kContext1, number(std::uint32_t(height))) +
                element(kContext9, typeElements);
    Data body = element(kSequence, tileElements) + element(kSet, element(kTag2, size));
    // Only the outermost element takes the indefinite form; everything inside keeps definite
    // lengths.
    return indefiniteOuter ? indefinite(kTag3, body) : element(kTag3, body);
}

// Rules B: 3 { any { 4 tile ... }, any { 2 { 0 width, 1 height, 7 { types } } } }.
Data rulesB(int width, int height, const std::vector<Data>& tiles,
            const std::vector<std::uint32_t>& types) {
    Data tileElements;
    for (const Data& t : tiles)
        tileElements = tileElements + element(kOctets, t);
    Data typeElements;
    for (std::uint32_t t : types)
        typeElements = typeElements + element(kInteger, number(t));
    // The type list sits under context tag 7 here and under 9 in rules A; width and height are
    // coded alike in both.
    Data size = element(kContext0, number(std::uint32_t(width))) +
                element(kContext1, number(std::uint32_t(height))) +
                element(kContext7, typeElements);
    // 0x25 and 0x26 are universal, constructed, 5 and 6. They stand for the "any" of the rules and
    // differ on purpose from the 16 and 17 that rules A name.
    return element(kTag3, element(0x25, tileElements) + element(0x26, element(kTag2, size)));
}

// Sixteen records of 128 characters, 2,048 bytes in all. The pixel count says 512,512 while
// EveryContainer expects a canvas of 1,024 by 1,024, so the size has to come from the BER
// structure that follows.
Data calsHeader() {
    const char* records[16] = {"srcdocid: NONE",
                               "dstdocid: NONE",
                               "txtfilid: NONE",
                               "figid: NONE",
                               "srcgph: NONE",
                               "doccls: NONE",
                               "rtype: 2",
                               "rorient: 000,270",
                               "rpelcnt: 512,512",
                               "rdensty: 200",
                               "notes: NONE",
                               "",
                               "",
                               "",
                               "",
                               ""};
    Data out;
    for (const char* r : records) {
        std::string s = r;
        // Records have no terminator or line break; the space padding alone keeps each one at a
        // multiple of 128, which the refusal test relies on to find the raster type.
        s.resize(128, ' ');
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// The C4 header: counts and offsets little-endian, or all of them swapped.
Data c4File(int width, int height, const std::vector<Data>& tiles,
            const std::vector<std::uint32_t>& types, bool bigEndian) {
    // The one place that picks the byte order, so counts, offsets and types cannot end up in mixed
    // orders.
    auto word = [&](Bytes& b, std::uint32_t v) -> Bytes& {
        return bigEndian ? b.u32be(v) : b.u32le(v);
    };
    const std::uint32_t count = std::uint32_t(types.size());
    Bytes b;
    // These fields take 38 bytes; the three words after them bring the fixed part to 50.
    b.text("C4").u8(0).u8(0).fill(33, 0).u8(0);
    word(b, count);
    word(b, std::uint32_t(width));
    word(b, std::uint32_t(height));
    // Tile data starts after the fixed part and two tables of 4-byte words, offsets then types: 50
    // + 8 * 4 = 82 for four tiles.
    std::uint32_t offset = 50 + 8 * count;
    for (std::size_t i = 0; i < count; ++i) {
        // The number of types sets the number of slots; a slot without tile data gets offset 0 and
        // does not move the running offset.
        word(b, i < tiles.size() ? offset : 0);
        if (i < tiles.size()) offset += std::uint32_t(tiles[i].size());
    }
    for (std::uint32_t t : types)
        word(b, t);
    return b.data() + cat(tiles);
}

// The binary header (first byte 0x80: the table at offset 128), little-endian.
Data binaryFile(int width, int height, const std::vector<Data>& tiles, std::uint16_t order,
                std::uint16_t absentMask = 0) {
    Bytes b;
    // The order word lands at byte 38, after 4 + 2 + 2 + 30 bytes. Width is stored in units of 8
    // pixels, 600 as 75, so it should be a multiple of 8.
    b.u32le(128).u16le(unsigned(height)).u16le(unsigned(width / 8)).fill(30, 0).u16le(order);
    Data out = b.data();
    out.resize(128, 0);
    Bytes table;
    // Listed in reverse: each entry names the slot its length belongs to.
    for (std::size_t k = 0; k < tiles.size(); ++k) {
        const std::size_t slot = tiles.size() - 1 - k;
        // Bit k of the mask marks the entry at position k in the table, which is not slot k: with
        // four tiles, bit 0 falls on the entry that names slot 3.
        const unsigned absent = (absentMask >> k) & 1 ? 0x8000 : 0;
        table.u16le(unsigned(slot) | absent).u16le(unsigned(tiles[slot].size()));
    }
    // The table is reversed, but the tile data itself stays in slot order.
    return out + table.data() + cat(tiles);
}

// Keeps the document together with what doc_Load returned: 0 for a load, -1 for a refusal in these
// tests. Pictures are numbered from 1 and layers from 0. The canvas pointer is borrowed, so keep
// this object alive while using it.
struct Loaded {
    DocPtr doc;
    int result = 0;
    Canvas* canvas() const {
        return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
    }
};

Loaded load(const Data& bytes, const char* options = nullptr) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("t.tg4"), bytes);
    Loaded out;
    out.doc.reset(doc_Create(FT_TG4));
    // The stream and the options must be in place before doc_Load, since the option decides which
    // BER rules apply. The directory object lives until the function returns, so it covers the
    // whole load.
    doc_SetStream(out.doc.get(), strm_OpenFile(dir.file("t.tg4").c_str(), "rb"));
    doc_ApplyOptions(out.doc.get(), options);
    out.result = doc_Load(out.doc.get());
    return out;
}

// The fixtures are read once, on the first call, and shared afterwards. The order is slot order,
// row by row: slot 1 is column 1 of row 0, slot 2 is column 0 of row 1.
const std::vector<Data>& tiles() {
    static const std::vector<Data> t = {tile(0), tile(1), tile(2), tile(3)};
    return t;
}

// The page of 600 by 520 pixels in its 1,024 by 1,024 canvas: white outside the page.
void expectPage(const Canvas* canvas) {
    const qvtest::RawDecode page = qvtest::readRawDecode(qvtest::fixture("g4/tiled.decoded.pbm"));
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas_GetWidth(canvas), 1024);
    ASSERT_EQ(canvas_GetHeight(canvas), 1024);
    EXPECT_EQ(canvas_GetPolarity(canvas), CANVAS_POL_BLACK);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            // The bounds are tested first, so the decoded page is never asked for a pixel outside
            // it; beyond 600 by 520 the expected value is white.
            const bool black = x < page.width && y < page.height && page.black(x, y);
            ASSERT_EQ(canvas_GetPixel(canvas, x, y) != 0, black) << x << "," << y;
        }
}

// The colour of every pixel of one tile: 0 all white, 1 all black.
int tileColour(const Canvas* canvas, int column, int row) {
    // Counts the black pixels of one 512 by 512 tile. None gives 0, all 262,144 give 1, and a mix
    // gives -1, which fails a comparison with either colour. The tile must lie within the canvas.
    int set = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            set += canvas_GetPixel(canvas, column * 512 + x, row * 512 + y) != 0;
    return set == 0 ? 0 : set == 512 * 512 ? 1 : -1;
}

}  // namespace

// The four tiles behind every kind of container give the page.
TEST(TiledG4, EveryContainer) {
    // One type per slot, all coded, so each tile has to be decoded from its own data. The binary
    // header carries no types; its two cases hold the same little-endian bytes and differ only in
    // the order word.
    const std::vector<std::uint32_t> coded = {2, 2, 2, 2};
    struct Case {
        const char* what;
        Data file;
        const char* options;
    } cases[] = {
        {"C4, little-endian", c4File(600, 520, tiles(), coded, false), nullptr},
        {"C4, big-endian", c4File(600, 520, tiles(), coded, true), nullptr},
        {"binary header, order word 300", binaryFile(600, 520, tiles(), 300), nullptr},
        {"binary header, host order", binaryFile(600, 520, tiles(), 0), nullptr},
        {"BER, rules A", rulesA(600, 520, tiles(), coded), nullptr},
        {"BER, rules A, indefinite length", rulesA(600, 520, tiles(), coded, true), nullptr},
        {"CALS and BER", calsHeader() + rulesA(600, 520, tiles(), coded), nullptr},
        {"BER, rules B by option", rulesB(600, 520, tiles(), coded), "-t litton"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = load(c.file, c.options);
        ASSERT_EQ(loaded.result, 0);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        // The load must leave no stream attached to the document.
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);
        expectPage(loaded.canvas());
    }
}

// Tile types: 0 white, 1 black, 2 coded; 3, 4 and 5 leave the tile white; slots the container
// did not describe are white.
TEST(TiledG4, TileTypes) {
    // None of these types is 2, so the tile data supplied must not show: slot 0 turns black by its
    // type alone.
    const Data black = rulesA(1000, 600, {tile(0), tile(1), tile(2)}, {1, 3, 4, 5});
    Loaded loaded = load(black);
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas_GetWidth(canvas), 1024);  // 1,000 by 600 is 2 by 2 tiles
    EXPECT_EQ(canvas_GetHeight(canvas), 1024);
    EXPECT_EQ(tileColour(canvas, 0, 0), 1);
    EXPECT_EQ(tileColour(canvas, 1, 0), 0);
    EXPECT_EQ(tileColour(canvas, 0, 1), 0);
    EXPECT_EQ(tileColour(canvas, 1, 1), 0);

    // Two tiles described for four slots; the binary header's absent flag.
    Loaded partial = load(rulesA(600, 520, {tile(0), tile(1)}, {2, 1}));
    // Slot 1 has coded data, yet type 1 makes it black. Slots 2 and 3 got neither data nor a type.
    ASSERT_EQ(partial.result, 0);
    EXPECT_EQ(tileColour(partial.canvas(), 1, 0), 1);
    EXPECT_EQ(tileColour(partial.canvas(), 0, 1), 0);
    EXPECT_EQ(tileColour(partial.canvas(), 1, 1), 0);
    Loaded absent = load(binaryFile(600, 520, tiles(), 300, 0x1));  // the entry of tile 0
    ASSERT_EQ(absent.result, 0);
    EXPECT_EQ(tileColour(absent.canvas(), 0, 0), 0);
}

// Containers that fail the load, with the limits of untrusted structures.
TEST(TiledG4, RefusedContainers) {
    // Twenty wrappers around one integer make 21 nested elements, one past the limit.
    Data deep = element(kInteger, {1});
    for (int i = 0; i < 20; ++i)
        deep = element(kTag3, deep);
    // One-byte tiles keep the structure small: 1,000 elements of 3 bytes are 3,000 bytes, within
    // what element() can give as a length.
    Data manyTiles;
    for (int i = 0; i < 1000; ++i)
        manyTiles = manyTiles + element(kOctets, {0});
    // Low five bits all set mean that the tag number follows, continuing while a byte has its top
    // bit set. Here it takes six bytes, 81 five times and then 01; the final 00 is the length.
    Data longTag = {0x1F, 0x81, 0x81, 0x81, 0x81, 0x81, 0x01, 0x00};
    // 0x89 announces nine length bytes, and all nine are present, so the count is at issue and not
    // a short file.
    Data longLength = {0x04, 0x89, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Data noTable = binaryFile(600, 520, tiles(), 300);
    // The table starts at byte 128 and has 4 bytes per entry, so only half of the first entry is
    // left.
    noTable.resize(130);
    // The tile limit is probed by size alone: 512,000 by 512 pixels makes 1,000 tiles in one row,
    // one too many, with no tile data needed.
    struct Case {
        const char* what;
        Data file;
        const char* options;
    } cases[] = {
        {"empty", {}, nullptr},
        {"a plain Group 4 text header", Bytes().text("G4\n8 8\n").data(), nullptr},
        {"a GTX header", Bytes().text("GTX").u8(2).fill(80, 0).data(), nullptr},
        {"CALS raster type 1",
         [] {
             Data d = calsHeader();
             // Record 6 is "rtype: 2", and its digit is character 7, so this changes byte 775.
             d[6 * 128 + 7] = '1';
             return d;
         }(),
         nullptr},
        {"more than 999 tiles", rulesA(512 * 1000, 512, {}, {}), nullptr},
        {"a tile slot beyond 999", element(kTag3, element(kSequence, manyTiles)), nullptr},
        {"nesting past 20 levels", deep, nullptr},
        {"a tag of more than four bytes", longTag, nullptr},
        {"a length of nine bytes", longLength, nullptr},
        {"a broken end-of-contents mark", Data{kTag3, 0x80, 0x00, 0x01}, nullptr},
        {"no size in the structure", element(kTag3, element(kSequence, {})), nullptr},
        {"C4 cut short", Bytes().text("C4").fill(20, 0).data(), nullptr},
        {"C4 with 1,000 tiles",
         Bytes().text("C4").fill(36, 0).u32le(1000).u32le(512 * 1000).u32le(512).data(), nullptr},
        {"binary header, tile table cut short", noTable, nullptr},
        {"binary header, a slot beyond the tiles",
         [] {
             // Four tiles give slots 0 to 3, so 9 names none of them.
             Data d = binaryFile(600, 520, tiles(), 300);
             d[128] = 9;  // first entry's slot
             return d;
         }(),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = load(c.file, c.options);
        EXPECT_EQ(loaded.result, -1);
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1);
    }
}

// Application-class elements are not read by the rules; a structure cut short still gives
// what it described.
TEST(TiledG4, BerDetails) {
    // 0x44 has the same tag number, 4, as the octet string 0x04 and differs in the class bits, so
    // matching by number alone would pick the tile up. The size, 02 58 by 02 08 or 600 by 520, is
    // readable, which is why the load succeeds.
    Data hidden =
        element(kTag3, element(kSequence, element(kApplication, tile(0))) +
                           element(kSet, element(kTag2, element(kContext0, {0x02, 0x58}) +
                                                            element(kContext1, {0x02, 0x08}))));
    Loaded loaded = load(hidden);
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(tileColour(loaded.canvas(), 0, 0), 0);  // no tile recorded: white

    Data full = rulesA(600, 520, tiles(), {2, 2, 2, 2});
    // The last three bytes are the fourth type, 02 01 02. The lengths around it still count them,
    // so every enclosing element runs past the end of the file.
    Data cut(full.begin(), full.end() - 3);
    Loaded truncated = load(cut);
    EXPECT_EQ(truncated.result, 0);

    // Without the option the same structure is probed as rules A, which find no size.
    EXPECT_EQ(load(rulesB(600, 520, tiles(), {2, 2, 2, 2})).result, -1);
}
