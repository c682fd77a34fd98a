#include "documents/readers/sgi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    return qvtest::loadDocument(FT_SGIRGB, path);
}

Loaded loadBytes(const Bytes& bytes) {
    return qvtest::loadDocumentBytes(FT_SGIRGB, bytes.data(), "picture.sgi");
}

// The 512-byte header.
Bytes header(unsigned storage, unsigned xsize, unsigned ysize, unsigned zsize,
             unsigned bytesPerChannel = 1) {
    return Bytes()
        .u16be(SGI_MAGIC)
        .u8(storage)
        .u8(bytesPerChannel)
        .u16be(zsize > 1 ? 3 : 2)
        .u16be(xsize)
        .u16be(ysize)
        .u16be(zsize)
        .u32be(0)
        .u32be(255)
        .fill(492, 0);
}

Bytes append(Bytes b, const std::vector<unsigned>& bytes) {
    for (unsigned v : bytes)
        b.u8(v);
    return b;
}

// A run-length file whose rows are given as encoded bytes, one list per (row, channel) in file
// row order, channel by channel; the data is laid out in that order after the tables.
Bytes runLengthFile(unsigned xsize, unsigned ysize, unsigned zsize,
                    const std::vector<std::vector<unsigned>>& rows) {
    Bytes b = header(1, xsize, ysize, zsize);
    std::uint32_t offset = 512 + 8 * ysize * zsize;
    for (const auto& row : rows) {
        b.u32be(offset);
        offset += std::uint32_t(row.size());
    }
    for (const auto& row : rows)
        b.u32be(std::uint32_t(row.size()));
    for (const auto& row : rows)
        b = append(b, row);
    return b;
}

std::vector<int> pixelRow(const Canvas* canvas, int y) {
    std::vector<int> out;
    for (int x = 0; x < canvas_GetWidth(canvas); ++x)
        out.push_back(canvas_GetPixel(canvas, x, y));
    return out;
}

std::size_t distinct(std::vector<Rgb> colours) {
    std::sort(colours.begin(), colours.end());
    return std::size_t(std::unique(colours.begin(), colours.end()) - colours.begin());
}

}  // namespace

// Files written by netpbm and ImageMagick against netpbm's decode of each: verbatim and
// run-length, tables ordered channel by channel (netpbm) and row by row (ImageMagick), grey,
// RGB and RGBA, and more than 256 colours (which keep their true colours in a 32-bit canvas).
TEST(SgiReader, MatchesIndependentDecodes) {
    const char* names[] = {"grey-verbatim", "grey-rle", "rgb-verbatim", "rgb-rle-channels",
                           "rgb-rle-rows",  "rgba",     "many",         "grad300"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string base = std::string("sgi/") + name;
        Loaded loaded = loadPath(qvtest::fixture(base + ".sgi"));
        qvtest::PlainDecode plain = qvtest::readPlainDecode(qvtest::fixture(base + ".plain.pnm"));
        ASSERT_EQ(loaded.result, 0);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        const bool trueColour = distinct(plain.pixels) > 256;
        EXPECT_EQ(canvas_GetDepth(canvas), trueColour ? 32 : 8);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        ASSERT_EQ(plain.pixels.size(), std::size_t(plain.width * plain.height));
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size, 256);
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(qvtest::colourAt(canvas, x, y), plain.at(x, y)) << x << "," << y;
    }
}

// The indexed form the quantizer gives a true-colour picture: a palette of 256 entries in which
// each pixel's index shows a colour of its own grid cell.
TEST(SgiReader, TrueColourGetsAnIndexedForm) {
    for (const char* name : {"sgi/many.sgi", "sgi/grad300.sgi"}) {
        SCOPED_TRACE(name);
        Loaded loaded = loadPath(qvtest::fixture(name));
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas_GetDepth(canvas), 32);
        ASSERT_NE(clr_GetTable(canvas_GetPalette(canvas)), nullptr);
        EXPECT_EQ(qvtest::indexedFormMisses(canvas, 32), 0);
    }
}

TEST(SgiReader, BothTableOrdersGiveTheSameCanvas) {
    Loaded channels = loadPath(qvtest::fixture("sgi/rgb-rle-channels.sgi"));
    Loaded rows = loadPath(qvtest::fixture("sgi/rgb-rle-rows.sgi"));
    ASSERT_NE(channels.canvas(), nullptr);
    ASSERT_NE(rows.canvas(), nullptr);
    for (int y = 0; y < canvas_GetHeight(rows.canvas()); ++y)
        EXPECT_EQ(pixelRow(channels.canvas(), y), pixelRow(rows.canvas(), y)) << y;
}

// One channel: the pixel values are the file's bytes, through the grey ramp; the first row of
// the file is the bottom row.
TEST(SgiReader, GreyVerbatimRowsBottomUp) {
    Loaded loaded = loadBytes(append(header(0, 2, 2, 1), {10, 20, 30, 40}));
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(pixelRow(canvas, 0), (std::vector<int>{30, 40}));
    EXPECT_EQ(pixelRow(canvas, 1), (std::vector<int>{10, 20}));
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 256; ++i) {
        std::int32_t rgb[3];
        clr_GetColor(table, i, rgb);
        ASSERT_EQ((Rgb{rgb[0], rgb[1], rgb[2]}), (Rgb{i, i, i})) << i;
    }
}

// Two channels are grey and alpha; more than four are read as far as the fourth.
TEST(SgiReader, ChannelCounts) {
    struct Case {
        const char* what;
        unsigned zsize;
        Rgb colour;  // of the single pixel, channels holding 10, 20, 30, ...
    } cases[] = {
        {"grey and alpha", 2, {10, 10, 10}}, {"RGB", 3, {10, 20, 30}},
        {"RGBA", 4, {10, 20, 30}},           {"six channels", 6, {10, 20, 30}},
        {"no channel", 0, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (unsigned storage : {0u, 1u}) {
            SCOPED_TRACE(storage ? "run-length" : "verbatim");
            Bytes b;
            if (storage == 0) {
                b = header(0, 1, 1, c.zsize);
                for (unsigned z = 0; z < c.zsize; ++z)
                    b.u8(10 * (z + 1));
            } else {
                std::vector<std::vector<unsigned>> rows;
                for (unsigned z = 0; z < c.zsize; ++z)
                    rows.push_back({1, 10 * (z + 1), 0});
                b = runLengthFile(1, 1, c.zsize, rows);
            }
            Loaded loaded = loadBytes(b);
            ASSERT_EQ(loaded.result, 0) << c.what;
            ASSERT_NE(loaded.canvas(), nullptr) << c.what;
            EXPECT_EQ(qvtest::colourAt(loaded.canvas(), 0, 0), c.colour) << c.what;
        }
    }
}

// Up to 256 colours fill the 8-bit canvas's table; a 257th makes the whole picture true-colour.
TEST(SgiReader, The257thColourMovesToTrueColour) {
    for (unsigned colours : {256u, 257u}) {
        SCOPED_TRACE(colours);
        // One row of distinct colours, channel by channel.
        Bytes b = header(0, colours, 1, 3);
        for (unsigned z = 0; z < 3; ++z)
            for (unsigned i = 0; i < colours; ++i)
                b.u8(z == 0 ? i % 256 : z == 1 ? i / 256 * 100 : 50);
        Loaded loaded = loadBytes(b);
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(canvas_GetDepth(canvas), colours > 256 ? 32 : 8);
        if (colours == 256) {
            EXPECT_EQ(table->lastUsed, 255);
        }
        for (unsigned i = 0; i < colours; ++i) {
            const Rgb truth{int(i % 256), int(i / 256 * 100), 50};
            ASSERT_EQ(qvtest::colourAt(canvas, int(i), 0), truth) << i;
            // The indexed form: the palette's colour of the pixel, near its own.
            std::int32_t shown[3];
            clr_GetColor(table, canvas_GetPixel(canvas, int(i), 0), shown);
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_LE(std::abs(truth[k] - shown[k]), 32) << i;
        }
    }
}

// An encoded row: a count byte with the high bit copies that many bytes, without it repeats
// the next byte; a zero count ends the row. Runs are cut at the row's width, and a row whose
// bytes end without the zero count ends with them.
TEST(SgiReader, ExpandRow) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> encoded;
        int count;
        std::vector<int> pixels;  // channel 1 of count + 1 pixels (the last one must stay 0)
    } cases[] = {
        {"copy and repeat", {0x83, 1, 2, 3, 0x02, 7, 0}, 5, {1, 2, 3, 7, 7, 0}},
        {"zero count ends early", {0x01, 9, 0, 0x03, 5}, 4, {9, 0, 0, 0, 0}},
        {"repeat cut at the width", {0x7F, 4}, 3, {4, 4, 4, 0}},
        {"copy cut at the width", {0x84, 1, 2, 3, 4, 0}, 2, {1, 2, 0}},
        {"bytes end inside a copy", {0x85, 1, 2}, 4, {1, 2, 0, 0, 0}},
        {"bytes end before a value", {0x02, 1, 0x05}, 4, {1, 1, 0, 0, 0}},
        {"no bytes", {}, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(std::size_t(c.count + 1) * 4, 0);
        // The encoded bytes sit alone in their buffer so that a read past them is caught.
        std::unique_ptr<std::uint8_t[]> encoded(new std::uint8_t[c.encoded.size()]);
        std::copy(c.encoded.begin(), c.encoded.end(), encoded.get());
        sgird_ExpandRow(pixels.data(), encoded.get(), int(c.encoded.size()), 1, c.count);
        for (std::size_t x = 0; x < c.pixels.size(); ++x) {
            EXPECT_EQ(pixels[4 * x + 2], c.pixels[x]) << c.what << " pixel " << x;
            EXPECT_EQ(pixels[4 * x] | pixels[4 * x + 1] | pixels[4 * x + 3], 0) << c.what;
        }
    }
}

// Whatever cannot be read leaves the document without a picture; the load still answers 0.
TEST(SgiReader, UnreadableFilesGiveNoPicture) {
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"wrong magic", append(Bytes().u16be(475).fill(510, 0), {1, 2})},
        {"two bytes a channel", append(header(0, 1, 1, 1, 2), {0, 1})},
        {"header cut short", Bytes().u16be(SGI_MAGIC).u8(0).u8(1).u16be(2).u16be(1)},
        {"empty", Bytes()},
        {"width 0", append(header(0, 0, 1, 1), {1})},
        {"height 0", append(header(0, 1, 0, 1), {1})},
        {"65535 x 65535: past the cap", header(0, 65535, 65535, 1)},
        {"length past the row buffer", runLengthFile(1, 1, 1, {std::vector<unsigned>(13, 0)})},
        {"tables cut short", header(1, 4, 4, 3).u32be(600).u32be(610)},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes);
        EXPECT_EQ(loaded.result, 0) << c.what;
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1) << c.what;
        EXPECT_EQ(static_cast<SgiDocument*>(loaded.doc.get())->image, nullptr) << c.what;
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr) << c.what;
    }
    DocPtr doc(doc_Create(FT_SGIRGB));
    EXPECT_EQ(doc_Load(doc.get()), 0);  // no stream
    EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
}

// A run-length file cut short keeps what was read; the pixels it does not reach are 0. An
// unencoded file too short for its rows is refused before anything is made for it.
TEST(SgiReader, TruncatedFiles) {
    {
        Loaded loaded = loadBytes(append(header(0, 3, 2, 1), {1, 2, 3, 4}));
        EXPECT_EQ(loaded.canvas(), nullptr);
        Loaded hostile =
            loadBytes(append(header(0, 30000, 30000, 3), std::vector<unsigned>(1100, 0)));
        EXPECT_EQ(hostile.canvas(), nullptr);
    }
    {
        // Three rows; the data stops before the third, and the second has lost its zero count.
        const std::vector<std::uint8_t> whole =
            runLengthFile(3, 3, 1, {{0x83, 5, 6, 7, 0}, {0x03, 8, 0}, {0x03, 9, 0}}).data();
        Bytes cut;
        for (std::size_t i = 0; i + 4 < whole.size(); ++i)
            cut.u8(whole[i]);
        Loaded truncated = loadBytes(cut);
        ASSERT_NE(truncated.canvas(), nullptr);
        EXPECT_EQ(pixelRow(truncated.canvas(), 2), (std::vector<int>{5, 6, 7}));
        EXPECT_EQ(pixelRow(truncated.canvas(), 1), (std::vector<int>{8, 8, 8}));
        EXPECT_EQ(pixelRow(truncated.canvas(), 0), (std::vector<int>{0, 0, 0}));
    }
}
