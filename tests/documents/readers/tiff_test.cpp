/*
 * Checks the TIFF reader by loading fixtures and files built in memory, then comparing the
 * canvases pixel by pixel with decodes made by other tools. The Loaded helpers all end in
 * loadPath, which makes a document, gives it a stream and options, and loads it. Whole canvases
 * are compared through colourAt, while banded ones have to be read inside a row pass, as
 * expectRows does. makeTiff writes the odd files that the fixtures do not cover. Several tests
 * follow the fallback between the whole and the dynamic load, where the open stream, isDynamic,
 * banded and imagesHanded tell which of the two made the pictures.
 */
#include "documents/readers/tiff.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/plain_decode.h"
#include "tests/documents/readers/raw_decode.h"
#include "tests/support/support.h"

namespace {

using Data = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;

// Documents come from doc_Create and are released with obj_Destroy, never with delete, so a plain
// unique_ptr would end them the wrong way.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// Owns the document for as long as the test looks at it. The pointer from canvas() is borrowed: it
// is not freed by the caller and must not outlive this object.
struct Loaded {
    DocPtr doc;
    int result = 0;
    // Pictures are numbered from 1, layers from 0, so the default asks for the first layer of the
    // first page.
    Canvas* canvas(int n = 1) const {
        return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), n), 0));
    }
};

// The stream and the options have to be in place before doc_Load, since options such as -dynamic
// decide how the load runs. The result code is kept instead of checked, because some tests expect
// a refusal.
Loaded loadPath(const std::string& path, const char* options = nullptr) {
    Loaded out;
    out.doc.reset(doc_Create(FT_TIFF));
    Stream* stream = strm_OpenFile(path.c_str(), "rb");
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // Loaded cannot do.
    EXPECT_NE(stream, nullptr) << path;
    doc_SetStream(out.doc.get(), stream);
    doc_ApplyOptions(out.doc.get(), options);
    out.result = doc_Load(out.doc.get());
    return out;
}

Loaded loadFixture(const std::string& name, const char* options = nullptr) {
    return loadPath(qvtest::fixture("tiff/" + name), options);
}

// The TempDir goes out of scope on return, so a document loaded dynamically reads its rows later
// through the stream it already holds, not through the path.
Loaded loadBytes(const Data& bytes, const char* options = nullptr) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("t.tif"), bytes);
    return loadPath(dir.file("t.tif"), options);
}

// The colour a pixel shows: by polarity (1 bit), through the palette (8 bits), or the word's
// own components (32 bits).
Rgb colourAt(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    if (canvas_GetDepth(canvas) == 1) {
        const bool set = canvas_GetPixel(canvas, x, y) != 0;
        // Comparing the two truths covers all four cases: with black polarity a set bit gives 0
        // and a clear bit 255, and with any other polarity a set bit gives 255 and a clear bit 0.
        const int v = set == (canvas_GetPolarity(canvas) == CANVAS_POL_BLACK) ? 0 : 255;
        return {v, v, v};
    }
    // A 32-bit canvas can carry a palette as well, so the depth is tested first; going through the
    // table would not read the word's own components.
    if (canvas_GetDepth(canvas) == 32)
        canvas_GetRgb32(canvas, x, y, rgb);
    else
        clr_GetColor(clr_GetTable(canvas_GetPalette(canvas)), canvas_GetPixel(canvas, x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The same for a row that a row pass delivered.
Rgb rowColour(const Canvas* canvas, const std::uint8_t* row, int x) {
    std::int32_t rgb[3] = {};
    if (canvas_GetDepth(canvas) == 1) {
        // The row address was asked for at column 0, so x counts from the top bit of the row's
        // first byte.
        const bool set = qvtest::bitSet(row, x);
        const int v = set == (canvas_GetPolarity(canvas) == CANVAS_POL_BLACK) ? 0 : 255;
        return {v, v, v};
    }
    // An 8-bit row holds one palette index a byte. There is no 32-bit branch, as the row passes
    // compared here are of 1 and 8 bits.
    clr_GetColor(clr_GetTable(canvas_GetPalette(canvas)), row[x], rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The sizes are asserted first because at() indexes the decode without a bounds check. A fatal
// failure leaves only this helper; the calling test goes on, and its SCOPED_TRACE names the file.
void expectPicture(const Canvas* canvas, const qvtest::RawDecode& want) {
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(colourAt(canvas, x, y), want.at(x, y)) << x << "," << y;
}

void expectPicture(const Canvas* canvas, const qvtest::PlainDecode& want) {
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    // A decode with fewer pixels than its header promises fails here, before any pixel of it is
    // looked up.
    ASSERT_EQ(want.pixels.size(), std::size_t(want.width * want.height));
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(colourAt(canvas, x, y), want.at(x, y)) << x << "," << y;
}

// Reads the canvas the way a banded one must be read: rows from the top down between the begin and
// the end of a pass. Calling it twice on one canvas also tests that a pass can start over.
void expectRows(Canvas* canvas, const qvtest::RawDecode& want) {
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->banded);
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    canvas_BeginRowPass(canvas);
    for (int y = 0; y < want.height; ++y) {
        // Each depth has its own address function; anything other than 1 bit is taken as 8 bits
        // here.
        const std::uint8_t* row = canvas_GetDepth(canvas) == 1
                                      ? canvas_RowAddressDepth1(canvas, 0, y)
                                      : canvas_RowAddressDepth8(canvas, 0, y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(rowColour(canvas, row, x), want.at(x, y)) << x << "," << y;
    }
    canvas_EndRowPass(canvas);
}

// A little-endian TIFF of one uncompressed strip, for what no tool writes.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG, 5 RATIONAL
    // One element for each SHORT or LONG; a RATIONAL takes two, the numerator and then the
    // denominator.
    std::vector<std::uint32_t> values;
};

// Lays the file out as an 8-byte header, the pixels, the values too long for their entries, and
// last the directory. The strip's offset and length are added here, so callers leave out tags 273
// and 279.
Data makeTiff(std::vector<Entry> entries, const Data& pixels) {
    qvtest::Bytes b;
    // Byte order mark, the TIFF number 42 and a directory offset of 8 that only holds the place
    // until the real one is known.
    b.text("II").u16le(42).u32le(8);
    Data out = b.data();
    const std::uint32_t pixelOffset = std::uint32_t(out.size());
    out.insert(out.end(), pixels.begin(), pixels.end());
    // StripOffsets and, below, StripByteCounts: one value each because there is one strip, which
    // starts right after the header at 8.
    entries.push_back({273, 4, {pixelOffset}});
    entries.push_back({279, 4, {std::uint32_t(pixels.size())}});
    // TIFF wants directory entries in ascending tag order. Sorting comes before the offsets are
    // collected, since offsets[i] must belong to entries[i] in the second loop.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    // Values that do not fit in the entry go after the pixels.
    std::vector<std::uint32_t> offsets;
    for (const Entry& e : entries) {
        // Elements are 2 bytes for SHORT and 4 otherwise. A RATIONAL's two elements make 8 bytes
        // and go outside the entry, as does a colour map of 768 SHORTs, 1536 bytes.
        const std::size_t size = e.values.size() * (e.type == 3 ? 2 : 4);
        if (size <= 4) {
            // 0 marks a value stored in the entry itself. It cannot be mistaken for a real offset,
            // as the first 8 bytes are the header.
            offsets.push_back(0);
            continue;
        }
        offsets.push_back(std::uint32_t(out.size()));
        for (std::uint32_t v : e.values) {
            out.push_back(std::uint8_t(v));
            out.push_back(std::uint8_t(v >> 8));
            if (e.type != 3) {
                out.push_back(std::uint8_t(v >> 16));
                out.push_back(std::uint8_t(v >> 24));
            }
        }
    }
    // The directory has to begin at an even offset: three pixel bytes end at 11, so one byte of
    // padding puts it at 12.
    if (out.size() % 2) out.push_back(0);
    const std::uint32_t ifd = std::uint32_t(out.size());
    // Only now is the directory's place known; it replaces the 8 in header bytes 4 to 7, low byte
    // first.
    out[4] = std::uint8_t(ifd), out[5] = std::uint8_t(ifd >> 8);
    out[6] = std::uint8_t(ifd >> 16), out[7] = std::uint8_t(ifd >> 24);
    qvtest::Bytes d;
    d.u16le(unsigned(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // The count is in units of the type, so the pair {0xFFFFFFFF, 1} counts as one RATIONAL.
        std::uint32_t count = std::uint32_t(e.type == 5 ? e.values.size() / 2 : e.values.size());
        d.u16le(e.tag).u16le(e.type).u32le(count);
        if (offsets[i]) {
            d.u32le(offsets[i]);
        } else if (e.type == 3) {
            // SHORTs sit at the start of the 4-byte value field; a single one is followed by 0 to
            // keep the entry at 12 bytes.
            d.u16le(e.values[0]).u16le(e.values.size() > 1 ? e.values[1] : 0);
        } else {
            // Only a single LONG gets here, because a RATIONAL never fits in the entry.
            d.u32le(e.values[0]);
        }
    }
    // A next-directory offset of 0 ends the chain, so the file has one page.
    d.u32le(0);
    out.insert(out.end(), d.data().begin(), d.data().end());
    return out;
}

// A palette image of two pixels (indices 0 and 1) with the given map values.
Data paletteTiff(std::uint32_t r0, std::uint32_t g0, std::uint32_t b0, std::uint32_t r1,
                 std::uint32_t g1, std::uint32_t b1) {
    // A TIFF colour map holds all the reds, then all the greens, then all the blues: entry i is at
    // i, 256 + i and 512 + i, so map[257] is the green of entry 1. The unused entries stay 0 and
    // cannot push the map over into 16-bit values.
    std::vector<std::uint32_t> map(3 * 256, 0);
    map[0] = r0, map[1] = r1, map[256] = g0, map[257] = g1, map[512] = b0, map[513] = b1;
    // The tags in order: width, height, bits a sample, compression (1, none), photometric (3,
    // palette), samples a pixel, rows a strip and the colour map.
    return makeTiff({{256, 3, {2}},
                     {257, 3, {1}},
                     {258, 3, {8}},
                     {259, 3, {1}},
                     {262, 3, {3}},
                     {277, 3, {1}},
                     {278, 3, {1}},
                     {320, 3, map}},
                    {0, 1});
}

}  // namespace

// Each layout against tifftopnm's decode, whole and, for one sample a pixel, row by row.
TEST(TiffReader, MatchesIndependentDecodes) {
    struct Case {
        const char* file;
        // Files that store the same picture in different ways share one decode, so they are
        // checked against each other too.
        const char* decode;
        int depth;
        // Whether the file is loaded a second time with -dynamic and read by rows; the others are
        // compared only as whole pictures.
        bool dynamic;
    } cases[] = {
        {"bits-none.tif", "bits.decoded.pbm", 1, true},
        {"bits-mw.tif", "bits.decoded.pbm", 1, true},
        {"bits-packbits.tif", "bits.decoded.pbm", 1, true},
        {"bits-lzw.tif", "bits.decoded.pbm", 1, true},
        {"bits-g3.tif", "bits.decoded.pbm", 1, true},
        {"bits-g4.tif", "bits.decoded.pbm", 1, true},
        {"bits-g4-strips.tif", "bits.decoded.pbm", 1, true},
        {"bits-g4-lsb.tif", "bits.decoded.pbm", 1, true},
        {"bits-im.tif", "bits.decoded.pbm", 1, true},
        {"bits-tiled.tif", "bits.decoded.pbm", 1, false},
        {"grey-none.tif", "grey.decoded.pgm", 8, true},
        {"grey-lzw.tif", "grey.decoded.pgm", 8, true},
        {"grey-packbits.tif", "grey.decoded.pgm", 8, true},
        {"grey4-mw.tif", "grey4-mw.decoded.pgm", 8, false},
        {"rgb-none.tif", "colours.decoded.ppm", 32, false},
        {"rgb-lzw.tif", "colours.decoded.ppm", 32, false},
        {"rgb-planar.tif", "colours.decoded.ppm", 32, false},
        {"rgb16.tif", "colours.decoded.ppm", 32, false},
        {"palette8.tif", "colours.decoded.ppm", 8, false},
        {"palette4.tif", "colours.decoded.ppm", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const qvtest::RawDecode want = qvtest::readRawDecode(qvtest::fixture("tiff/") + c.decode);
        // readRawDecode answers an empty decode for a file that is not a binary map, and its width
        // of 0 is caught here.
        ASSERT_GT(want.width, 0);
        Loaded whole = loadFixture(c.file);
        ASSERT_EQ(whole.result, 0);
        ASSERT_EQ(doc_GetPictureCount(whole.doc.get()), 1);
        EXPECT_EQ(doc_GetStream(whole.doc.get()), nullptr);  // a whole load closes it
        ASSERT_EQ(canvas_GetDepth(whole.canvas()), c.depth);
        // Min-is-white and min-is-black files alike must arrive with black polarity, so that a set
        // bit means black whatever the file stored.
        if (c.depth == 1) {
            EXPECT_EQ(canvas_GetPolarity(whole.canvas()), CANVAS_POL_BLACK);
        }
        expectPicture(whole.canvas(), want);
        if (!c.dynamic) continue;

        Loaded dynamic = loadFixture(c.file, "-dynamic");
        ASSERT_EQ(dynamic.result, 0);
        ASSERT_EQ(doc_GetPictureCount(dynamic.doc.get()), 1);
        // The rows of a banded canvas are still to be read from the file, so here the stream must
        // stay open.
        EXPECT_NE(doc_GetStream(dynamic.doc.get()), nullptr);
        expectRows(dynamic.canvas(), want);
        expectRows(dynamic.canvas(), want);  // a second pass, with checkpoints ready
    }
}

// The three pages differ in depth, 1, 8 and 32 bits, so a page that is lost or out of order shows
// up in the depths as well as in the numbers.
TEST(TiffReader, PagesArePictures) {
    Loaded loaded = loadFixture("pages.tif");
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(doc_GetPicture(loaded.doc.get(), n)->number, n);
    EXPECT_EQ(canvas_GetDepth(loaded.canvas(1)), 1);
    EXPECT_EQ(canvas_GetDepth(loaded.canvas(2)), 8);
    EXPECT_EQ(canvas_GetDepth(loaded.canvas(3)), 32);
    EXPECT_EQ(static_cast<TiffDocument*>(loaded.doc.get())->imagesHanded, 3);
}

// Min-is-white and its min-is-black twin with inverted bits give the same canvas.
TEST(TiffReader, BilevelTwinsAreBlackOnWhite) {
    Loaded white = loadFixture("bits-mw.tif");
    Loaded black = loadFixture("bits-none.tif");
    ASSERT_NE(white.canvas(), nullptr);
    ASSERT_NE(black.canvas(), nullptr);
    for (int y = 0; y < canvas_GetHeight(white.canvas()); ++y)
        for (int x = 0; x < canvas_GetWidth(white.canvas()); ++x)
            ASSERT_EQ(canvas_GetPixel(white.canvas(), x, y), canvas_GetPixel(black.canvas(), x, y))
                << x << "," << y;
    // The table agrees with the polarity: entry 0, a clear bit, is white even though the file was
    // min-is-black.
    EXPECT_EQ(clr_GetTable(canvas_GetPalette(black.canvas()))->entries[0].red, 255);
}

// A 4-bit min-is-white value of 3 shows as (15 - 3) * 255 / 15 = 204.
TEST(TiffReader, GreyRamp) {
    Loaded loaded = loadFixture("grey4-mw.tif");
    ASSERT_NE(loaded.canvas(), nullptr);
    std::int32_t rgb[3];
    // The lookup uses 3, the value as stored in the file, as the index: the inversion and the
    // scaling are in the table.
    clr_GetColor(clr_GetTable(canvas_GetPalette(loaded.canvas())), 3, rgb);
    EXPECT_EQ(rgb[0], 204);
    EXPECT_EQ(canvas_GetPolarity(loaded.canvas()), CANVAS_POL_GREY);
}

// A map whose values all lie below 256 is taken as 8-bit; one value of 256 or more makes every
// value a 16-bit one, read by its high byte.
TEST(TiffReader, ColourMapWidth) {
    struct Case {
        Data file;
        // The colours expected of pixels 0 and 1, which use map entries 0 and 1.
        Rgb first, second;
    } cases[] = {
        {paletteTiff(10, 20, 30, 200, 100, 50), {10, 20, 30}, {200, 100, 50}},
        {paletteTiff(0x0A00, 20, 30, 0xC8FF, 0x6400, 0x3210), {10, 0, 0}, {200, 100, 50}},
    };
    // In the second file the high bytes of 0xC8FF, 0x6400 and 0x3210 give 200, 100 and 50, while
    // 20 and 30 have a high byte of 0 and vanish. The same 20 and 30 survive in the first file,
    // where no value reaches 256.
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.file);
        ASSERT_EQ(loaded.result, 0);
        ASSERT_NE(loaded.canvas(), nullptr);
        EXPECT_EQ(colourAt(loaded.canvas(), 0, 0), c.first);
        EXPECT_EQ(colourAt(loaded.canvas(), 1, 0), c.second);
    }
}

TEST(TiffReader, Resolution) {
    struct Case {
        const char* file;
        // -1 stands for a resolution that is not known.
        int dpi;
    } cases[] = {
        {"res-inch.tif", 300}, {"res-cm.tif", 299}, {"rgb-lzw.tif", -1}, {"bits-g4.tif", -1}};
    for (const Case& c : cases) {
        Loaded loaded = loadFixture(c.file);
        ASSERT_NE(loaded.canvas(), nullptr) << c.file;
        EXPECT_EQ(canvas_GetResolution(loaded.canvas()), c.dpi) << c.file;
    }
    // A resolution beyond what an int holds is unknown.
    Data huge = makeTiff({{256, 3, {8}},
                          {257, 3, {1}},
                          {258, 3, {1}},
                          {259, 3, {1}},
                          {262, 3, {1}},
                          {277, 3, {1}},
                          {278, 3, {1}},
                          {282, 5, {0xFFFFFFFF, 1}},
                          {283, 5, {0xFFFFFFFF, 1}},
                          {296, 3, {2}}},
                         {0x0F});
    // 0xFFFFFFFF over 1 is 4294967295 dots an inch, above the 2147483647 that a 32-bit int can
    // hold; unit 2 is the inch, so no conversion brings it down.
    Loaded loaded = loadBytes(huge);
    ASSERT_NE(loaded.canvas(), nullptr);
    EXPECT_EQ(canvas_GetResolution(loaded.canvas()), -1);
}

// What the whole load refuses, and with which code; the pictures before a refused directory
// stay.
TEST(TiffReader, Refusals) {
    // Reads fixtures as bytes so that they go through the same temporary file as the files built
    // here.
    auto fixtureBytes = [](const char* name) {
        return qvtest::readFile(qvtest::fixture(std::string("tiff/") + name));
    };
    struct Case {
        const char* what;
        Data file;
        int nolzw;
        int result;
        // The count expected afterwards, -1 when there is no picture at all. With nolzw, pages.tif
        // gives 1: its first page was made before the second was refused.
        int pictures;
    } cases[] = {
        {"LZW with nolzw", fixtureBytes("grey-lzw.tif"), 1, -1, -1},
        {"LZW on the second page with nolzw", fixtureBytes("pages.tif"), 1, -1, 1},
        {"tiled colour", fixtureBytes("rgb-tiled.tif"), 0, 4, -1},
        {"YCbCr", fixtureBytes("ycbcr.tif"), 0, 3, -1},
        {"12 bits a sample",
         makeTiff({{256, 3, {2}},
                   {257, 3, {1}},
                   {258, 3, {12}},
                   {259, 3, {1}},
                   {262, 3, {1}},
                   {277, 3, {1}},
                   {278, 3, {1}}},
                  {1, 2, 3}),
         0, -1, -1},
        {"RGB of one sample",
         makeTiff({{256, 3, {2}},
                   {257, 3, {1}},
                   {258, 3, {8}},
                   {259, 3, {1}},
                   {262, 3, {2}},
                   {277, 3, {1}},
                   {278, 3, {1}}},
                  {1, 2}),
         0, 4, -1},
        {"not a TIFF", qvtest::Bytes().text("II*").u8(0).text("not really").data(), 0, -1, -1},
        {"empty", {}, 0, -1, -1},
    };
    // The built files have complete strips, so length is not what refuses them: two 12-bit samples
    // are 24 bits, exactly the three bytes given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        qvtest::writeFile(dir.file("t.tif"), c.file);
        DocPtr doc(doc_Create(FT_TIFF));
        doc_SetStream(doc.get(), strm_OpenFile(dir.file("t.tif").c_str(), "rb"));
        auto* tiff = static_cast<TiffDocument*>(doc.get());
        tiff->nolzw = c.nolzw;
        // Called directly, because doc_Load would go on to the dynamic mode and its code would
        // hide the one tested here.
        EXPECT_EQ(tiffrd_LoadWhole(tiff), c.result);
        EXPECT_EQ(doc_GetPictureCount(doc.get()), c.pictures);
        // These refusals all leave the document without a stream, unlike the mask page in
        // WholeFallsBackToDynamic, where a second reading needs it.
        EXPECT_EQ(doc_GetStream(doc.get()), nullptr);
    }
    // The load then falls back to the dynamic mode, which refuses colour with -1.
    EXPECT_EQ(loadFixture("rgb-tiled.tif").result, -1);
}

// The dynamic load refuses colour; the whole load converts it instead.
TEST(TiffReader, DynamicFallsBackToWhole) {
    Loaded loaded = loadFixture("rgb-lzw.tif", "-dynamic");
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
    EXPECT_EQ(canvas_GetDepth(loaded.canvas()), 32);
    // isDynamic is called through the document and takes the document again as its argument; 0
    // shows that the whole load made the picture, despite the option.
    EXPECT_EQ(loaded.doc->isDynamic(loaded.doc.get()), 0);

    // Pages 1 and 2 are made dynamically before page 3 is refused; the whole load closes the
    // stream they would read from, so they give way to its three pictures.
    Loaded pages = loadFixture("pages.tif", "-dynamic");
    ASSERT_EQ(pages.result, 0);
    ASSERT_EQ(doc_GetPictureCount(pages.doc.get()), 3);
    for (int n = 1; n <= 3; ++n) {
        // A banded canvas among the three would be a leftover of the dynamic attempt, with its
        // stream closed under it.
        EXPECT_FALSE(pages.canvas(n)->banded) << n;
        EXPECT_EQ(doc_GetPicture(pages.doc.get(), n)->number, n);
    }
    EXPECT_EQ(static_cast<TiffDocument*>(pages.doc.get())->imagesHanded, 3);

    // With LZW switched off neither mode accepts the file, so there is nothing to fall back to.
    Loaded refused = loadFixture("grey-lzw.tif", "-dynamic -nolzw");
    EXPECT_EQ(refused.result, -1);
}

// A page the whole load refuses (1-bit bits tagged as a transparency mask) sends the load to
// the dynamic mode, which reads the file again on the stream the whole load left open and shows
// the bits as min-is-black. When the dynamic load refuses too, the whole load's pictures stay.
TEST(TiffReader, WholeFallsBackToDynamic) {
    const qvtest::RawDecode want = qvtest::readRawDecode(qvtest::fixture("tiff/bits.decoded.pbm"));
    Loaded loaded = loadFixture("pages-mask.tif");
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 2);
    EXPECT_NE(doc_GetStream(loaded.doc.get()), nullptr);
    EXPECT_EQ(loaded.doc->isDynamic(loaded.doc.get()), 1);
    // The dynamic reading counts from the start; pictures handed over by the whole load before it
    // gave up would otherwise raise this above 2 and shift the numbers below.
    EXPECT_EQ(static_cast<TiffDocument*>(loaded.doc.get())->imagesHanded, 2);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(doc_GetPicture(loaded.doc.get(), n)->number, n);
        expectRows(loaded.canvas(n), want);
    }

    Loaded refused = loadFixture("pages.tif", "-nolzw");
    EXPECT_EQ(refused.result, -1);
    // The result is -1 and yet page 1 is there, so a refused load does not mean an empty document.
    ASSERT_EQ(doc_GetPictureCount(refused.doc.get()), 1);
    EXPECT_FALSE(refused.canvas()->banded);
    EXPECT_EQ(doc_GetStream(refused.doc.get()), nullptr);
    EXPECT_EQ(refused.doc->isDynamic(refused.doc.get()), 0);
    EXPECT_EQ(static_cast<TiffDocument*>(refused.doc.get())->imagesHanded, 1);
}

// A picture stored in any orientation shows as orientation 1 would show it, against
// ImageMagick's upright decode. The dynamic mode reads such a picture through and turns it.
TEST(TiffReader, Orientation) {
    struct Case {
        const char* file;
        const char* decode;
        bool dynamic;
    } cases[] = {
        {"orient-1.tif", "orient-1.plain.ppm", false},
        {"orient-2.tif", "orient-2.plain.ppm", false},
        {"orient-3.tif", "orient-3.plain.ppm", false},
        {"orient-4.tif", "orient-4.plain.ppm", false},
        {"orient-5.tif", "orient-5.plain.ppm", false},
        {"orient-6.tif", "orient-6.plain.ppm", false},
        {"orient-7.tif", "orient-7.plain.ppm", false},
        {"orient-8.tif", "orient-8.plain.ppm", false},
        {"grey-orient-7.tif", "grey-orient-7.plain.pgm", true},
        {"bits-orient-6.tif", "bits-orient-6.plain.pbm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The decode is already upright, so for orientations 5 to 8, which swap rows and columns,
        // the size check in expectPicture also tests that width and height were exchanged.
        const qvtest::PlainDecode want =
            qvtest::readPlainDecode(qvtest::fixture("tiff/") + c.decode);
        ASSERT_GT(want.width, 0);
        Loaded whole = loadFixture(c.file);
        ASSERT_EQ(whole.result, 0);
        ASSERT_EQ(doc_GetPictureCount(whole.doc.get()), 1);
        expectPicture(whole.canvas(), want);
        if (!c.dynamic) continue;

        Loaded dynamic = loadFixture(c.file, "-dynamic");
        ASSERT_EQ(dynamic.result, 0);
        ASSERT_EQ(doc_GetPictureCount(dynamic.doc.get()), 1);
        EXPECT_EQ(dynamic.doc->isDynamic(dynamic.doc.get()), 1);
        // Compared by pixel and not with expectRows, which insists on a banded canvas: a turned
        // picture has been read through already, although the document still calls itself dynamic.
        expectPicture(dynamic.canvas(), want);
    }
}

// Cut files and broken strips end with a code or a picture, never more.
// A file of hundreds of small strips, larger than the block the reader reads ahead: every strip,
// the ones across the blocks' edges too, arrives whole.
TEST(TiffReader, ManySmallStripsFromAFile) {
    // Each row takes 150 * 3 = 450 bytes, so the 200 strips come to 90000 bytes of pixels.
    const int width = 150, height = 200;
    qvtest::TempDir dir;
    const std::string path = dir.file("strips.tif");
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
    // The value depends on column, row and channel: x 1, y 2, c 1 gives 7 + 62 + 85 = 154. As 31
    // is odd, no two of the 200 rows begin with the same value, so a strip in the wrong place is
    // noticed.
    const auto sample = [](int x, int y, int c) { return (x * 7 + y * 31 + c * 85) & 255; };
    Data row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + c] = std::uint8_t(sample(x, y, c));
        // With one row a strip, the row number is also the strip number. libtiff returns the bytes
        // it wrote, or -1 on failure.
        ASSERT_EQ(TIFFWriteEncodedStrip(out, std::uint32_t(y), row.data(), tmsize_t(row.size())),
                  tmsize_t(row.size()));
    }
    // Closing writes out the directory, so the file can be loaded only after this.
    TIFFClose(out);
    Loaded loaded = loadPath(path);
    ASSERT_EQ(loaded.result, 0);
    ASSERT_EQ(canvas_GetDepth(loaded.canvas()), 32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(colourAt(loaded.canvas(), x, y),
                      (Rgb{sample(x, y, 0), sample(x, y, 1), sample(x, y, 2)}))
                << x << "," << y;
}

// No result or picture count is expected, since a cut file may go either way; the test is that
// loading and reading come to an end.
TEST(TiffReader, TruncatedFiles) {
    for (const char* name : {"pages.tif", "bits-g4-strips.tif", "rgb-lzw.tif", "grey-packbits.tif",
                             "palette8.tif", "bits-tiled.tif"}) {
        const Data whole = qvtest::readFile(qvtest::fixture(std::string("tiff/") + name));
        // A quarter, a half and all but the last 20 bytes cut at different places: in the pixels,
        // between pages or in a directory, depending on the file's layout.
        for (std::size_t keep : {whole.size() / 4, whole.size() / 2, whole.size() - 20}) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(keep));
            Data cut(whole.begin(), whole.begin() + long(keep));
            for (const char* options : {"", "-dynamic"}) {
                Loaded loaded = loadBytes(cut, options);
                // A count of -1, from a load without pictures, skips the loop.
                for (int n = 1; n <= doc_GetPictureCount(loaded.doc.get()); ++n) {
                    Canvas* canvas = loaded.canvas(n);
                    // A whole canvas was filled during the load. A banded one reads the file only
                    // as its rows are asked for, so it needs a pass to reach the missing data.
                    if (!canvas || !canvas->banded) continue;
                    canvas_BeginRowPass(canvas);
                    for (int y = 0; y < canvas_GetHeight(canvas); ++y)
                        canvas_RowAddressDepth1(canvas, 0, y);
                    canvas_EndRowPass(canvas);
                }
            }
        }
    }
}

// The EPS preview's road: a document made on a stream and loaded at once.
TEST(TiffReader, OpenPreview) {
    Stream* stream = strm_OpenFile(qvtest::fixture("tiff/bits-g4.tif").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    DocPtr doc(tiffrd_OpenPreview(stream, 1));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    auto* canvas = static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
    ASSERT_NE(canvas, nullptr);
    // No option was given, yet the canvas is banded: the preview is opened for reading by rows, so
    // the document has to live as long as its canvas is read.
    EXPECT_TRUE(canvas->banded);
}
