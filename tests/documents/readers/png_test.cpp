#include "documents/readers/png.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/decoded_image.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;

struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

PngDocument* pngOf(const DocPtr& doc) {
    return static_cast<PngDocument*>(doc.get());
}

Canvas* canvasOf(const DocPtr& doc) {
    return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
}

// A document as the factory makes it (incrend on) unless options are applied.
DocPtr openPath(const std::string& path, bool applyOptions = true, const char* options = nullptr) {
    DocPtr doc(doc_Create(FT_PNG));
    if (applyOptions) doc_ApplyOptions(doc.get(), options);
    doc_SetStream(doc.get(), strm_OpenFile(path.c_str(), "rb"));
    return doc;
}

struct Loaded {
    DocPtr doc;
    int result = 0;
};

Loaded loadFixture(const std::string& name) {
    Loaded out{openPath(qvtest::fixture(name))};
    out.result = doc_Load(out.doc.get());
    return out;
}

Loaded loadBytes(const std::vector<std::uint8_t>& bytes) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("picture.png"), bytes);
    Loaded out{openPath(dir.file("picture.png"))};
    out.result = doc_Load(out.doc.get());
    return out;
}

// The colour a 32-bit canvas holds in its low bytes; the quantizer only adds the index above.
std::array<int, 3> wordColour(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    canvas_GetRgb32(canvas, x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

std::string stem(const std::string& file) {
    return file.substr(0, file.size() - 4);
}

// Files without an alpha channel: the canvas kind, and every pixel as pngtopam decodes it (a
// tRNS chunk shows the window's white, as pngtopam -mix lays it over white; 16-bit samples keep
// their top byte). 1-bit palettes show their own colours, a single entry its one colour; 1-bit
// grey stays black and white. 32-bit canvases end reduced to 256 colours by the quantizer,
// which leaves each pixel's own colour in the word.
TEST(PngReader, MatchesIndependentDecodes) {
    struct Case {
        const char* file;
        int depth;
        int polarity;
        int tableSize;  // 0: no palette; -1: the quantizer's
        const char* decode = ".pnm";
    } cases[] = {
        {"png/grey1.png", 1, CANVAS_POL_WHITE, 0},
        {"png/pal1.png", 8, CANVAS_POL_COLOR, 2},
        {"png/pal1-bw.png", 8, CANVAS_POL_COLOR, 2},
        {"png/pal1-grey.png", 8, CANVAS_POL_COLOR, 1},
        {"png/grey2.png", 8, CANVAS_POL_COLOR, 4},
        {"png/grey4.png", 8, CANVAS_POL_COLOR, 16},
        {"png/grey8.png", 8, CANVAS_POL_COLOR, 256},
        {"png/grey8-trns.png", 8, CANVAS_POL_COLOR, 256, ".white.pnm"},
        {"png/grey16-trns.png", 8, CANVAS_POL_COLOR, 256, ".white.pnm"},
        {"png/grey16.png", 8, CANVAS_POL_COLOR, 256},
        {"png/pal2.png", 8, CANVAS_POL_COLOR, 4},
        {"png/pal2-trns.png", 8, CANVAS_POL_COLOR, 4, ".white.pnm"},
        {"png/pal4.png", 8, CANVAS_POL_COLOR, 8},  // 4 bits, 8 entries
        {"png/pal8.png", 8, CANVAS_POL_COLOR, 100},
        {"png/rgb8.png", 32, CANVAS_POL_COLOR, -1},
        {"png/rgb8-trns.png", 32, CANVAS_POL_COLOR, -1, ".white.pnm"},
        {"png/rgb16.png", 32, CANVAS_POL_COLOR, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Loaded loaded = loadFixture(c.file);
        ASSERT_EQ(loaded.result, 0);
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load
        EXPECT_EQ(pngOf(loaded.doc)->readStruct, nullptr);    // and the library's records freed
        Canvas* canvas = canvasOf(loaded.doc);
        ASSERT_NE(canvas, nullptr);
        qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture(stem(c.file) + c.decode));
        ASSERT_EQ(canvas_GetWidth(canvas), want.width);
        ASSERT_EQ(canvas_GetHeight(canvas), want.height);
        EXPECT_EQ(canvas_GetDepth(canvas), c.depth);
        EXPECT_EQ(canvas_GetPolarity(canvas), c.polarity);
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        if (c.tableSize == 0) {
            EXPECT_EQ(table, nullptr);
        } else {
            ASSERT_NE(table, nullptr);
            if (c.tableSize > 0) {
                EXPECT_EQ(table->size, c.tableSize);
            }
        }
        if (c.depth == 32) {
            for (int y = 0; y < want.height; ++y)
                for (int x = 0; x < want.width; ++x)
                    ASSERT_EQ(wordColour(canvas, x, y), want.colour(x, y)) << x << "," << y;
            qvtest::Difference d = qvtest::compare(canvas, want);
            EXPECT_LE(d.largest, 24);
            EXPECT_LE(d.mean, 20);
            continue;
        }
        qvtest::Difference d = qvtest::compare(canvas, want);
        EXPECT_EQ(d.largest, 0);
    }
}

TEST(PngReader, GreyLevels) {
    Loaded loaded = loadFixture("png/grey4.png");
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvasOf(loaded.doc)));
    std::int32_t rgb[3];
    clr_GetColor(table, 5, rgb);
    EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<int, 3>{85, 85, 85}));
    loaded = loadFixture("png/grey2.png");
    table = clr_GetTable(canvas_GetPalette(canvasOf(loaded.doc)));
    for (int i = 0; i < 4; ++i) {
        clr_GetColor(table, i, rgb);
        EXPECT_EQ(rgb[0], 85 * i);
    }
}

// The alpha channel composited by the library in linear light, the file taken to have its gAMA
// or 0.45, over the file's bKGD or else white.
int composite(int fg, int alpha, int maxval, double background, double gamma) {
    const double a = double(alpha) / maxval;
    const double mix =
        a * std::pow(double(fg) / maxval, 1 / gamma) + (1 - a) * std::pow(background, 1 / gamma);
    return int(std::lround(255 * std::pow(mix, gamma)));
}

TEST(PngReader, AlphaIsCompositedOverTheBackground) {
    struct Case {
        const char* file;
        int depth;
        std::array<double, 3> background;
        double gamma;
    } cases[] = {
        {"png/greyalpha8.png", 8, {1, 1, 1}, 0.45},
        {"png/rgba8.png", 32, {1, 1, 1}, 0.45},
        {"png/rgba16.png", 32, {1, 1, 1}, 0.45},
        {"png/rgba8-bkgd.png", 32, {0x20 / 255.0, 0x80 / 255.0, 0xC0 / 255.0}, 0.45},
        {"png/rgba8-gamma1.png", 32, {1, 1, 1}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Loaded loaded = loadFixture(c.file);
        ASSERT_EQ(loaded.result, 0);
        Canvas* canvas = canvasOf(loaded.doc);
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas_GetDepth(canvas), c.depth);
        qvtest::NetpbmImage colour = qvtest::readNetpbm(qvtest::fixture(stem(c.file) + ".pnm"));
        qvtest::NetpbmImage alpha =
            qvtest::readNetpbm(qvtest::fixture(stem(c.file) + ".alpha.pgm"));
        int largest = 0;
        for (int y = 0; y < colour.height; ++y)
            for (int x = 0; x < colour.width; ++x) {
                const std::array<int, 3> got =
                    c.depth == 32 ? wordColour(canvas, x, y) : qvtest::canvasColour(canvas, x, y);
                const int a = alpha.at(x, y, 0);
                for (int k = 0; k < 3; ++k) {
                    const int fg = colour.at(x, y, colour.channels == 3 ? k : 0);
                    const int want =
                        composite(fg, a, colour.maxval, c.background[std::size_t(k)], c.gamma);
                    largest = std::max(largest, std::abs(got[std::size_t(k)] - want));
                    if (a == 0) {
                        EXPECT_EQ(got[std::size_t(k)], int(std::lround(255 * c.background[k])))
                            << x << "," << y;
                    }
                }
            }
        EXPECT_LE(largest, 4);
    }
}

std::vector<std::uint8_t> canvasBytes(const Canvas* canvas) {
    const std::uint8_t* bits = canvas_GetBits(canvas);
    return {bits, bits + std::size_t(canvas_GetStride(canvas)) * canvas_GetHeight(canvas)};
}

TEST(PngReader, InterlacedFilesGiveTheSameCanvas) {
    for (const char* name : {"grey1", "greyalpha8", "pal4", "rgb8"}) {
        SCOPED_TRACE(name);
        Loaded plain = loadFixture(std::string("png/") + name + ".png");
        Loaded interlaced = loadFixture(std::string("png/") + name + "-interlaced.png");
        ASSERT_EQ(interlaced.result, 0);
        ASSERT_NE(canvasOf(interlaced.doc), nullptr);
        EXPECT_EQ(canvasBytes(canvasOf(interlaced.doc)), canvasBytes(canvasOf(plain.doc)));
    }
}

struct Report {
    int code;
    void* image;
    bool box;
};

int recordProgress(int code, void* context, void* image, void* extra) {
    static_cast<std::vector<Report>*>(context)->push_back({code, image, extra != nullptr});
    return 0;
}

// With incrend on (as a new document has it), the incremental start reads the header and makes
// the picture with an empty canvas; the load that follows reads the rows, reports the start and
// the whole canvas, and closes the stream.
TEST(PngReader, IncrementalStartThenLoad) {
    std::vector<Report> reports;
    DocPtr doc(doc_Create(FT_PNG));
    doc_SetStream(doc.get(), strm_OpenFile(qvtest::fixture("png/rgb8.png").c_str(), "rb"));
    doc_SetProgressCallback(doc.get(), recordProgress, &reports);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    ASSERT_EQ(doc_GetPictureCount(doc.get()), 1);
    Canvas* canvas = canvasOf(doc);
    EXPECT_EQ(canvas_GetPalette(canvas), nullptr);  // not reduced yet
    EXPECT_NE(doc_GetStream(doc.get()), nullptr);
    EXPECT_TRUE(reports.empty());

    ASSERT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    EXPECT_EQ(canvasOf(doc), canvas);
    EXPECT_NE(canvas_GetPalette(canvas), nullptr);
    EXPECT_EQ(doc_GetStream(doc.get()), nullptr);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].code, PROGRESS_PICTURE_START);
    EXPECT_EQ(reports[0].image, canvas);
    EXPECT_EQ(reports[1].code, PROGRESS_UPDATE);
    EXPECT_FALSE(reports[1].box);  // the whole canvas
    qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture("png/rgb8.pnm"));
    EXPECT_EQ(wordColour(canvas, 5, 7), want.colour(5, 7));

    // Options given without incrend turn it off: no incremental start and no reports.
    reports.clear();
    DocPtr whole = openPath(qvtest::fixture("png/rgb8.png"), true, "");
    doc_SetProgressCallback(whole.get(), recordProgress, &reports);
    EXPECT_EQ(doc_LoadIncremental(whole.get()), -1);
    EXPECT_EQ(doc_Load(whole.get()), 0);
    EXPECT_TRUE(reports.empty());

    // Destroyed after the start alone, the document frees the library state and the canvas once.
    DocPtr started = openPath(qvtest::fixture("png/pal4.png"), false);
    EXPECT_EQ(doc_LoadIncremental(started.get()), 0);
}

void chunk(Bytes& b, const char* type, const Bytes& data) {
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.data().begin(), data.data().end());
    b.u32be(std::uint32_t(data.size()));
    for (std::uint8_t byte : body)
        b.u8(byte);
    b.u32be(std::uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

Bytes pngWith(std::uint32_t width, std::uint32_t height, bool imageData) {
    Bytes b;
    b.u8(0x89).text("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A);
    chunk(b, "IHDR", Bytes().u32be(width).u32be(height).u8(8).u8(2).u8(0).u8(0).u8(0));
    if (imageData) chunk(b, "IDAT", Bytes());
    chunk(b, "IEND", Bytes());
    return b;
}

// Rewrites the CRC of the chunk at `at` after its data was changed.
void fixCrc(std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t length =
        std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    const std::uint32_t crc = std::uint32_t(crc32(0, &b[at + 4], uInt(length + 4)));
    for (int i = 0; i < 4; ++i)
        b[at + 8 + length + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
}

std::size_t findChunk(const std::vector<std::uint8_t>& b, const char* type) {
    for (std::size_t i = 8; i + 8 <= b.size();) {
        if (std::equal(type, type + 4, b.begin() + std::ptrdiff_t(i + 4))) return i;
        i += 12 + (std::size_t(b[i]) << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3]);
    }
    return 0;
}

// A header that cannot be read answers 1 with no picture; an image too large for a canvas 2,
// before anything is allocated; damage after the header keeps what was decoded and answers 0,
// in finite time.
TEST(PngReader, DamagedFiles) {
    const std::vector<std::uint8_t> rgb = qvtest::readFile(qvtest::fixture("png/rgb8.png"));
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    std::vector<std::uint8_t> badCrc = rgb;
    badCrc[20] ^= 0x01;  // inside IHDR's data
    std::vector<std::uint8_t> inflateError = rgb;
    const std::size_t idat = findChunk(rgb, "IDAT");
    ASSERT_NE(idat, 0u);
    const std::size_t idatLength =
        (std::size_t(rgb[idat]) << 24) | rgb[idat + 1] << 16 | rgb[idat + 2] << 8 | rgb[idat + 3];
    for (std::size_t i = idatLength - 6; i < idatLength; ++i)
        inflateError[idat + 8 + i] ^= 0xA5;
    fixCrc(inflateError, idat);
    std::vector<std::uint8_t> noEnd = cut(rgb, idat + 12 + idatLength);
    // The image header is read, then the palette's CRC is wrong: the library cannot go on.
    std::vector<std::uint8_t> paletteCrc = qvtest::readFile(qvtest::fixture("png/pal2.png"));
    const std::size_t plte = findChunk(paletteCrc, "PLTE");
    ASSERT_NE(plte, 0u);
    paletteCrc[plte + 8] ^= 0x01;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int result;
        bool picture;
    } cases[] = {
        {"empty", {}, 1, false},
        {"signature only", cut(rgb, 8), 1, false},
        {"cut in the header", cut(rgb, 20), 1, false},
        {"header CRC wrong", badCrc, 1, false},
        {"palette CRC wrong", paletteCrc, 1, false},
        {"no image data", pngWith(4, 4, false).data(), 1, false},
        {"not a PNG", qvtest::readFile(qvtest::fixture("jpeg/grey.jpg")), 1, false},
        {"too large for a canvas", pngWith(100000, 100000, true).data(), 2, false},
        {"cut in the image data", cut(rgb, idat + 8 + idatLength / 2), 0, true},
        {"compressed data damaged near its end", inflateError, 0, true},
        {"no end chunk", noEnd, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = loadBytes(c.bytes);
        EXPECT_EQ(loaded.result, c.result);
        EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), c.picture ? 1 : -1);
        EXPECT_EQ(doc_IsComplete(loaded.doc.get()), c.result == 0 ? 1 : 0);
    }
}

}  // namespace
