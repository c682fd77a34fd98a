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
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;

using qvtest::DocPtr;
using qvtest::Loaded;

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
    int maxval = 1;
    int channels = 1;
    std::vector<int> samples;
};

PlainMap readPlain(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    in >> magic;
    PlainMap map;
    in >> map.width >> map.height;
    if (magic == "P1") {
        // Bits may stand together without blanks.
        char c;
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

std::array<int, 3> colourOf(const Canvas* canvas, int x, int y) {
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    std::int32_t rgb[3] = {};
    clr_GetColor(table, canvas_GetPixel(canvas, x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The colours a 256-entry table ends up giving each pixel: the first 256 distinct colours
// their own, later ones the entry nearest by summed component distance (first of equals).
std::vector<std::array<int, 3>> expectedColours(const PlainMap& map) {
    auto level = [&](int v) { return v * 255 / map.maxval; };
    std::vector<std::array<int, 3>> table, out;
    for (std::size_t i = 0; i < map.samples.size(); i += std::size_t(map.channels)) {
        std::array<int, 3> c;
        for (int k = 0; k < 3; ++k)
            c[std::size_t(k)] = level(map.samples[i + std::size_t(map.channels == 3 ? k : 0)]);
        if (std::find(table.begin(), table.end(), c) == table.end()) {
            if (table.size() < 256) {
                table.push_back(c);
            } else {
                int best = 765;
                std::array<int, 3> nearest = table[0];
                for (const auto& t : table) {
                    int d = std::abs(t[0] - c[0]) + std::abs(t[1] - c[1]) + std::abs(t[2] - c[2]);
                    if (d < best) best = d, nearest = t;
                }
                c = nearest;
            }
        }
        out.push_back(c);
    }
    return out;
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
        {"pnm/colour15.ppm", "pnm/colour15.plain.ppm"},    // maxval 15: full intensity
        {"pnm/comments.ppm", "pnm/comments.plain.ppm"},
        {"pnm/newline.pgm", "pnm/newline.plain.pgm"},  // first samples 0x0A, 0x0D
    };
    for (const Case& c : cases) {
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
        EXPECT_EQ(canvas_GetDepth(canvas), 8);
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size, 256);
        std::vector<std::array<int, 3>> want = expectedColours(plain);
        ASSERT_EQ(want.size(), std::size_t(plain.width * plain.height));
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(colourOf(canvas, x, y), want[std::size_t(y * plain.width + x)])
                    << x << "," << y;
    }
}

TEST(PnmReader, MoreThan256ColoursTakeTheNearest) {
    Loaded loaded = loadPath(qvtest::fixture("pnm/colours.ppm"));
    ASSERT_NE(loaded.canvas(), nullptr);
    EXPECT_EQ(clr_GetTable(canvas_GetPalette(loaded.canvas()))->lastUsed, 255);
}

// Grey levels v x 255 / maxval; two-byte samples from maxval 256 on; a value above maxval
// is black.
TEST(PnmReader, GreyLevels) {
    struct Case {
        const char* what;
        Bytes bytes;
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
    EXPECT_EQ(colourOf(loaded.canvas(), 1, 0), (std::array<int, 3>{9, 9, 9}));
}

// A file too short for the samples its header claims is refused before anything is made for
// it: a cut-short file, and a 35-byte map claiming 23000 x 23000.
TEST(PnmReader, TruncatedFiles) {
    for (const char* file : {"pnm/truncated.pgm", "pnm/truncated.pbm"}) {
        Loaded loaded = loadPath(qvtest::fixture(file));
        EXPECT_EQ(loaded.result, -1) << file;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << file;
    }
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
        EXPECT_EQ(loaded.result, 0) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
    }
}

// Sizes and maxvals that cannot make a picture answer -1 without one.
TEST(PnmReader, UnusableSizesFail) {
    struct Case {
        const char* what;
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
    };
    for (const Case& c : cases) {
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
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
    EXPECT_EQ(pnmrd_Load(nullptr), -1);
}
