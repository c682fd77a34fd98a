/*
 * Checks the result code, picture count and pixels a document of type FT_PPM gives when it loads
 * P4, P5 and P6 maps, from fixtures and from bytes built in the tests. Input goes through loadPath
 * or loadBytes into a Loaded, whose canvas is then compared pixel by pixel. Expected colours come
 * from netpbm's plain files, read by readPlain and scaled by coloursOf, or are written out beside
 * the input. Pictures of up to 256 colours are looked up through the palette by colourOf, while
 * larger counts go to expectTrueColourWithIndexedForm. Refusals come in two kinds: 0 without a
 * picture for a map that is not recognised or stops before its size, and -1 for an unusable header
 * or too few samples.
 */
#include "documents/readers/pnm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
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

using qvtest::DocPtr;
using qvtest::Loaded;

// One type code serves bitmaps, grey maps and colour maps alike; the magic inside the file tells
// them apart, not its name.
Loaded loadPath(const std::string& path) {
    return qvtest::loadDocument(FT_PPM, path);
}

Loaded loadBytes(const Bytes& bytes) {
    return qvtest::loadDocumentBytes(FT_PPM, bytes.data(), "map");
}

// The plain (ASCII) decode that netpbm wrote beside each fixture.
struct PlainMap {
    int width = 0;
    int height = 0;
    // Stays 1 for a P1 map, which has no maxval in its header.
    int maxval = 1;
    int channels = 1;
    // Levels as the file gives them, not yet scaled, row by row; a P3 map has three in a row for
    // one pixel. In a P1 map 1 means black.
    std::vector<int> samples;
};

// Keeps the raw numbers, where qvtest::readPlainDecode scales them at once, so bitmaps can be
// compared bit for bit. The header is read with plain extractions, so the file must have no
// comment lines.
PlainMap readPlain(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    in >> magic;
    PlainMap map;
    in >> map.width >> map.height;
    if (magic == "P1") {
        // Bits may stand together without blanks.
        char c;
        // Reading into a char skips blanks and takes one digit at a time, so "101" gives 1, 0, 1;
        // reading into an int would give 101.
        while (in >> c)
            map.samples.push_back(c - '0');
        return map;
    }
    in >> map.maxval;
    map.channels = magic == "P3" ? 3 : 1;
    for (int v; in >> v;)
        map.samples.push_back(v);
    return map;
}

// For canvases with a palette: the pixel is taken as an index into the table. The 32-bit canvases
// are read with qvtest::colourAt instead, which takes their own colour.
std::array<int, 3> colourOf(const Canvas* canvas, int x, int y) {
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    std::int32_t rgb[3] = {};
    clr_GetColor(table, canvas_GetPixel(canvas, x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The colour of each pixel, levels scaled to 0..255.
std::vector<std::array<int, 3>> coloursOf(const PlainMap& map) {
    // Multiplies before dividing, and the division drops the fraction: 1 of 100 gives 255 / 100 =
    // 2, where dividing first would give 0. The largest product, 65535 x 255, still fits an int.
    auto level = [&](int v) { return v * 255 / map.maxval; };
    std::vector<std::array<int, 3>> out;
    // Steps one pixel at a time, so the number of samples must be a multiple of the channels; the
    // P3 case reads two samples past i.
    for (std::size_t i = 0; i < map.samples.size(); i += std::size_t(map.channels)) {
        std::array<int, 3> c;
        // A grey sample is repeated on the three channels, so grey and colour maps compare the
        // same way.
        for (int k = 0; k < 3; ++k)
            c[std::size_t(k)] = level(map.samples[i + std::size_t(map.channels == 3 ? k : 0)]);
        out.push_back(c);
    }
    return out;
}

// Takes its own copy because sorting loses the pixel order, which callers still need for their
// comparison. The sort has to come first: std::unique drops only neighbouring duplicates.
std::size_t distinct(std::vector<std::array<int, 3>> colours) {
    std::sort(colours.begin(), colours.end());
    return std::size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// A picture of more than 256 colours keeps them in a 32-bit canvas whose indexed form, from
// the quantizer, is a palette of 256 entries in which each pixel's index shows a colour of
// its own grid cell.
void expectTrueColourWithIndexedForm(const Canvas* canvas,
                                     const std::vector<std::array<int, 3>>& want) {
    // A failed ASSERT in this helper leaves only the helper; the calling test carries on with its
    // next case.
    ASSERT_EQ(canvas_GetDepth(canvas), 32);
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 256);
    const int width = canvas_GetWidth(canvas);
    // Must hold before the loop below, which indexes want by position without a check.
    ASSERT_EQ(want.size(), std::size_t(width * canvas_GetHeight(canvas)));
    for (int y = 0; y < canvas_GetHeight(canvas); ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(qvtest::colourAt(canvas, x, y), want[std::size_t(y * width + x)])
                << x << "," << y;
    // A pixel may be off by up to 32 on a channel; 33 counts as a miss. The colours checked above
    // are exact, so only the palette form gets this leeway.
    EXPECT_EQ(qvtest::indexedFormMisses(canvas, 32), 0);
}

}  // namespace

// Binary maps made by netpbm and ImageMagick against netpbm's plain decode of each.
TEST(PnmReader, MatchesIndependentDecodes) {
    struct Case {
        const char* file;
        const char* plain;
    } cases[] = {
        {"pnm/bits13.pbm", "pnm/bits13.plain.pbm"},
        {"pnm/bits19.pbm", "pnm/bits19.plain.pbm"},
        {"pnm/bits10.pbm", "pnm/bits10.plain.pbm"},
        {"pnm/grey255.pgm", "pnm/grey255.plain.pgm"},
        {"pnm/grey15.pgm", "pnm/grey15.plain.pgm"},
        {"pnm/grey100.pgm", "pnm/grey100.plain.pgm"},
        {"pnm/grey1000.pgm", "pnm/grey1000.plain.pgm"},    // two bytes a sample
        {"pnm/grey65535.pgm", "pnm/grey65535.plain.pgm"},  // two bytes a sample
        {"pnm/colours.ppm", "pnm/colours.plain.ppm"},      // 384 colours
        {"pnm/grad300.ppm", "pnm/grad300.plain.ppm"},      // 300 colours
        {"pnm/colour15.ppm", "pnm/colour15.plain.ppm"},    // maxval 15: full intensity
        {"pnm/comments.ppm", "pnm/comments.plain.ppm"},
        {"pnm/comments.pgm", "pnm/comments.plain.pgm"},  // comments after the size line too
        {"pnm/newline.pgm", "pnm/newline.plain.pgm"},    // first samples 0x0A, 0x0D
    };
    for (const Case& c : cases) {
        // Names the file in a failure message, also for failures raised inside the helper.
        SCOPED_TRACE(c.file);
        Loaded loaded = loadPath(qvtest::fixture(c.file));
        PlainMap plain = readPlain(qvtest::fixture(c.plain));
        ASSERT_EQ(loaded.result, 0);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load

        // Bits are compared raw, without coloursOf: a plain 1 is black, but scaled as a level it
        // would become 255, white.
        if (std::string(c.file).ends_with(".pbm")) {
            EXPECT_EQ(canvas_GetDepth(canvas), 1);
            EXPECT_EQ(canvas_GetPolarity(canvas), CANVAS_POL_BLACK);
            ASSERT_EQ(plain.samples.size(), std::size_t(plain.width * plain.height));
            for (int y = 0; y < plain.height; ++y)
                for (int x = 0; x < plain.width; ++x)
                    ASSERT_EQ(canvas_GetPixel(canvas, x, y),
                              plain.samples[std::size_t(y * plain.width + x)])
                        << x << "," << y;
            continue;
        }
        std::vector<std::array<int, 3>> want = coloursOf(plain);
        ASSERT_EQ(want.size(), std::size_t(plain.width * plain.height));
        // Counts colours after scaling. A grey map can never pass 256 here, even with maxval
        // 65535, since its levels end up in 0..255; only colour maps take this branch.
        if (distinct(want) > 256) {
            expectTrueColourWithIndexedForm(canvas, want);
            continue;
        }
        EXPECT_EQ(canvas_GetDepth(canvas), 8);
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        // The table has its full size even when the picture uses fewer colours.
        EXPECT_EQ(table->size, 256);
        // Compares colours and not indices, so the order in which the palette was filled does not
        // matter.
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(colourOf(canvas, x, y), want[std::size_t(y * plain.width + x)])
                    << x << "," << y;
    }
}

// 256 distinct colours fill the 8-bit canvas's table; the 257th moves the picture, with the
// colours read before it, to a 32-bit canvas.
TEST(PnmReader, The257thColourMovesToTrueColour) {
    for (int colours : {256, 257}) {
        SCOPED_TRACE(colours);
        // Rows of 16 pixels; the last colour a dark grey, once before and once after the others.
        const int width = 16, height = (colours + 1 + width - 1) / width;
        std::vector<std::array<int, 3>> want;
        want.push_back({7, 7, 7});
        // Gives colours - 1 different triples: the pair i % 16 and i / 16 is unique to each i, and
        // green is a multiple of 16, so none equals the grey 7, 7, 7. The last for 257 is i = 256,
        // which gives 0, 0, 240.
        for (int i = 1; i < colours; ++i)
            want.push_back({(i * 37) % 256, i % 16 * 16, i / 16 * 15});
        // With 256 colours the table is full by now, so this pixel shows that a colour already
        // known is found again and does not move the picture to 32 bits.
        want.push_back({7, 7, 7});
        // Fills the last row without adding a colour. Both counts need 17 rows, as (256 + 16) / 16
        // and (257 + 16) / 16 both give 17, so 272 pixels.
        while (int(want.size()) < width * height)
            want.push_back(want.back());
        Bytes b;
        b.text("P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
        for (const auto& c : want)
            b.u8(std::uint8_t(c[0])).u8(std::uint8_t(c[1])).u8(std::uint8_t(c[2]));
        // Checks the test's own data: one accidental duplicate would leave the 257 case at 256
        // colours and miss the limit.
        ASSERT_EQ(distinct(want), std::size_t(colours));

        Loaded loaded = loadBytes(b);
        ASSERT_EQ(loaded.result, 0);
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        if (colours > 256) {
            expectTrueColourWithIndexedForm(canvas, want);
            continue;
        }
        EXPECT_EQ(canvas_GetDepth(canvas), 8);
        // Entries 0 to 255 are taken, so the table has no room left.
        EXPECT_EQ(clr_GetTable(canvas_GetPalette(canvas))->lastUsed, 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(colourOf(canvas, x, y), want[std::size_t(y * width + x)])
                    << x << "," << y;
    }
}

// Grey levels v x 255 / maxval; two-byte samples from maxval 256 on; a value above maxval
// is black.
TEST(PnmReader, GreyLevels) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Expected results drop the fraction: 128 x 255 / 256 = 127.5 gives 127. A maxval of 70000
        // is accepted though two bytes cannot reach it, so the largest sample shows 65535 x 255 /
        // 70000 = 238. In the first case 16 is above 15 and turns black.
        std::vector<int> levels;
    } cases[] = {
        {"maxval 15", Bytes().text("P5\n3 1\n15\n").u8(15).u8(1).u8(16), {255, 17, 0}},
        {"maxval 100", Bytes().text("P5\n3 1\n100\n").u8(100).u8(1).u8(101), {255, 2, 0}},
        {"maxval 1000", Bytes().text("P5\n2 1\n1000\n").u16be(200).u16be(1001), {51, 0}},
        {"maxval 256", Bytes().text("P5\n2 1\n256\n").u16be(256).u16be(128), {255, 127}},
        {"maxval 1", Bytes().text("P5\n2 1\n1\n").u8(1).u8(0), {255, 0}},
        {"maxval 70000", Bytes().text("P5\n2 1\n70000\n").u16be(65535).u16be(0), {238, 0}},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes);
        ASSERT_EQ(loaded.result, 0) << c.what;
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        for (std::size_t x = 0; x < c.levels.size(); ++x) {
            int l = c.levels[x];
            EXPECT_EQ(colourOf(loaded.canvas(), int(x), 0), (std::array<int, 3>{l, l, l}))
                << c.what << " x " << x;
        }
    }
}

// With maxval 15, the sample 5 becomes 5 x 255 / 15 = 85. The 16 is above maxval and zeroes only
// its own channel: the second pixel keeps its full green and blue.
TEST(PnmReader, ColourSamplesAreScaledToo) {
    Loaded loaded =
        loadBytes(Bytes().text("P6\n2 1\n15\n").u8(15).u8(0).u8(5).u8(16).u8(15).u8(15));
    ASSERT_NE(loaded.canvas(), nullptr);
    EXPECT_EQ(colourOf(loaded.canvas(), 0, 0), (std::array<int, 3>{255, 0, 85}));
    EXPECT_EQ(colourOf(loaded.canvas(), 1, 0), (std::array<int, 3>{0, 255, 255}));
}

TEST(PnmReader, CommentLinesBeforeTheSize) {
    Loaded loaded = loadBytes(Bytes().text("P5\n# one\n#\n# three\n2 1\n255\n").u8(7).u8(9));
    ASSERT_NE(loaded.canvas(), nullptr);
    // The second sample is the one checked, so a header that ended a byte early or late would show
    // here as another value.
    EXPECT_EQ(colourOf(loaded.canvas(), 1, 0), (std::array<int, 3>{9, 9, 9}));
}

// A comment ('#' to the end of its line) may follow any blank of the header and end a number;
// the single blank after the last number ends the header, so what follows it is samples.
TEST(PnmReader, HeaderComments) {
    using Colours = std::vector<std::array<int, 3>>;
    struct Case {
        const char* what;
        Bytes bytes;
        // The last two cases depend on where the header ends: after the one blank behind 255, '#'
        // is the sample 35 and the space 32, and a second line feed is the sample 10. Bytes beyond
        // the two pixels are left over and do not fail the load.
        Colours colours;
    } cases[] = {
        {"after the size line",
         Bytes().text("P5\n2 1\n# comment\n255\n").u8(7).u8(9),
         {{7, 7, 7}, {9, 9, 9}}},
        {"everywhere before maxval",
         Bytes().text("P5 #a\n# b\n2 # c\n\t1# d\n#e\n\n 255\n").u8(7).u8(9),
         {{7, 7, 7}, {9, 9, 9}}},
        {"right after a number",
         Bytes().text("P5\n2#width\n1\n255\n").u8(7).u8(9),
         {{7, 7, 7}, {9, 9, 9}}},
        {"ended by a carriage return",
         Bytes().text("P5\n2 1 # dos\r255\r").u8(7).u8(9),
         {{7, 7, 7}, {9, 9, 9}}},
        {"header on one line",
         Bytes().text("P6 1 2 255 ").u8(1).u8(2).u8(3).u8(4).u8(5).u8(6),
         {{1, 2, 3}, {4, 5, 6}}},
        {"'#' after maxval is a sample",
         Bytes().text("P5\n2 1\n255 # not a comment\n"),
         {{35, 35, 35}, {32, 32, 32}}},
        {"a second line feed is a sample",
         Bytes().text("P5\n2 1\n255\n\n").u8(9),
         {{10, 10, 10}, {9, 9, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = loadBytes(c.bytes);
        ASSERT_EQ(loaded.result, 0);
        ASSERT_NE(loaded.canvas(), nullptr);
        ASSERT_EQ(canvas_GetWidth(loaded.canvas()) * canvas_GetHeight(loaded.canvas()),
                  int(c.colours.size()));
        // Turns the running number into a column and a row; the one-line header makes a map 1 wide
        // and 2 high, so its second pixel is at 0, 1.
        for (int i = 0; i < int(c.colours.size()); ++i) {
            const int w = canvas_GetWidth(loaded.canvas());
            EXPECT_EQ(colourOf(loaded.canvas(), i % w, i / w), c.colours[std::size_t(i)]) << i;
        }
    }
    // A bitmap's header ends with the blank after its height.
    Loaded bitmap = loadBytes(Bytes().text("P4 # c\n8 #c\n1\n").u8(0x81));
    ASSERT_NE(bitmap.canvas(), nullptr);
    std::vector<int> bits;
    for (int x = 0; x < 8; ++x)
        bits.push_back(canvas_GetPixel(bitmap.canvas(), x, 0));
    // 0x81 is 10000001 in binary, and the highest bit is the leftmost pixel.
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1}));
}

// A file too short for the samples its header claims is refused before anything is made for
// it: a cut-short file, and a 35-byte map claiming 23000 x 23000.
TEST(PnmReader, TruncatedFiles) {
    for (const char* file : {"pnm/truncated.pgm", "pnm/truncated.pbm"}) {
        Loaded loaded = loadPath(qvtest::fixture(file));
        EXPECT_EQ(loaded.result, -1) << file;
        // A document without pictures counts -1, not 0.
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << file;
    }
    // The claimed sizes fit an int, so it is the file's length that refuses them: 23000 x 23000 is
    // 529,000,000 bytes, and a bitmap 1 pixel wide still takes a whole byte for each of its
    // 130,000,000 rows.
    for (const char* header : {"P5\n23000 23000\n255\n", "P4\n1 130000000\n"}) {
        Loaded loaded = loadBytes(Bytes().text(header).fill(16, 0));
        EXPECT_EQ(loaded.result, -1) << header;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << header;
    }
}

TEST(PnmReader, MapsItDoesNotReadGiveNoPicture) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"plain P3 from netpbm",
         [] {
             Bytes b;
             // The fixture arrives as a vector while the case holds a Bytes, so it is copied over
             // byte by byte.
             for (std::uint8_t c : qvtest::readFile(qvtest::fixture("pnm/colours.plain.ppm")))
                 b.u8(c);
             return b;
         }()},
        {"plain P2", Bytes().text("P2\n1 1\n255\n0\n")},
        {"P7", Bytes().text("P7\nWIDTH 1\n")},
        {"P55", Bytes().text("P55\n1 1\n255\n").u8(0)},
        {"empty", Bytes()},
        {"ends in the comments", Bytes().text("P6\n# made by hand\n")},
        {"nothing after the magic", Bytes().text("P4\n")},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes);
        // Not recognising the map is no error, unlike the -1 for a bad size. A file that ends
        // before its first number belongs here too, while one that ends after the width answers
        // -1. "P55" shows that the magic must not run on into another digit.
        EXPECT_EQ(loaded.result, 0) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
    }
}

// Sizes and maxvals that cannot make a picture answer -1 without one.
TEST(PnmReader, UnusableSizesFail) {
    struct Case {
        const char* what;
        // 4294967551 is 2^32 + 255: cut to 32 bits it would pass for an ordinary maxval of 255, so
        // the overflow has to be noticed while reading the number.
        const char* header;
    } cases[] = {
        {"size not numbers", "P5\nwide high\n255\n"},
        {"one number", "P5\n12\n255\n"},
        {"zero width", "P4\n0 3\n"},
        {"negative height", "P6\n3 -2\n255\n"},
        {"maxval not a number", "P5\n2 2\nabc\n"},
        {"maxval zero", "P5\n2 2\n0\n"},
        {"maxval negative", "P6\n2 2\n-255\n"},
        {"maxval missing", "P5\n2 2\n"},
        {"canvas too large", "P6\n100000 100000\n255\n"},
        {"height beyond int", "P4\n9 211111111111\n"},
        {"maxval beyond int", "P5\n2 2\n4294967551\n"},
        {"comment right after maxval", "P5\n2 2\n255#c\n"},
        {"letters after the width", "P5\n2x2\n255\n"},
        {"ends before maxval", "P6\n2 2\n# nothing more"},
    };
    for (const Case& c : cases) {
        // The 16 extra bytes are more than the small maps need (2 x 2 grey takes 4), so these fail
        // because of their header and not for want of samples. 0x55 is the letter U, which cannot
        // be read as a digit or a blank.
        Loaded loaded = loadBytes(Bytes().text(c.header).fill(16, 0x55));
        EXPECT_EQ(loaded.result, -1) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
        EXPECT_EQ(doc_IsComplete(loaded.doc.get()), 0) << c.what;
        // The stream stays with the document, which closes it when destroyed.
        EXPECT_NE(doc_GetStream(loaded.doc.get()), nullptr) << c.what;
    }
}

TEST(PnmReader, NoStreamLoadsNothing) {
    DocPtr doc(doc_Create(FT_PPM));
    // No stream was set: the load answers 0 and makes no picture, as for a map it does not
    // recognise. Only the missing document below is an error.
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
    EXPECT_EQ(pnmrd_Load(nullptr), -1);
}
