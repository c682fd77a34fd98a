/*
 * Checks the G4 reader on coded strips put behind text, CALS and GTX headers that are built here.
 * openDoc writes the file to a temporary folder and gives the document an open stream on it. Whole
 * loads are compared pixel by pixel with a stored decode, while a -dynamic load leaves a banded
 * canvas whose rows are decoded when asked for, between canvas_BeginRowPass and canvas_EndRowPass.
 * Those rows are read from the document's stream, so the document has to outlive their use.
 */
#include "documents/readers/g4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/readers/g4_decode.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/raw_decode.h"
#include "tests/support/support.h"

namespace {

using Data = std::vector<std::uint8_t>;
using qvtest::Bytes;

struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

Data operator+(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Data prefix(Data data, std::size_t n) {
    data.resize(n);
    return data;
}

// Mirrors each byte, bit i going to bit 7 - i, so 0x13 becomes 0xC8. A second call restores the
// data.
Data reversedBits(Data data) {
    for (auto& b : data) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= std::uint8_t(0x80 >> i);
        b = r;
    }
    return data;
}

struct Fixture {
    Data raw;
    qvtest::RawDecode decode;
};

Fixture fixture(const std::string& name) {
    const std::string base = qvtest::fixture("g4/" + name);
    return {qvtest::readFile(base + ".g4raw"), qvtest::readRawDecode(base + ".decoded.pbm")};
}

Data textHeader(const char* magic, int width, int height) {
    return Bytes()
        .text(std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) +
              "\n")
        .data();
}

// Sixteen records of 128 bytes: "name: value" padded with blanks.
Data calsHeader(const std::string& rtype, const std::string& pixels, const std::string& density) {
    // The position counts as well as the name: the loop below fills in records 6, 8 and 9 from the
    // arguments and gives the other named ones "NONE". The last five stay blank.
    const char* names[16] = {"srcdocid", "dstdocid", "txtfilid", "figid",   "srcgph", "doccls",
                             "rtype",    "rorient",  "rpelcnt",  "rdensty", "notes",  "",
                             "",         "",         "",         ""};
    Data out;
    for (int i = 0; i < 16; ++i) {
        std::string record;
        if (*names[i]) {
            std::string value = i == 6 ? rtype : i == 8 ? pixels : i == 9 ? density : "NONE";
            record = std::string(names[i]) + ": " + value;
        }
        // Pads with blanks, or cuts a longer record, so the header is exactly 16 * 128 = 2048
        // bytes and the coded data starts right behind it.
        record.resize(128, ' ');
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

// The 84-byte binary header; the data follows at `offset`.
Data gtxHeader(int width, int height, std::uint32_t offset, unsigned byte4 = 2,
               unsigned compression = 0, unsigned bitOrder = 0) {
    // Numbers are big-endian. The data offset lies at byte 10, the height at 26, the width at 30,
    // the compression at 53 and the bit order at 54. RefusedHeaders overwrites bytes 30 to 33, so
    // it depends on this layout.
    Bytes b;
    b.text("GTX")
        .u8(0)
        .u8(byte4)
        .fill(5, 0)
        .u32be(offset)
        .fill(12, 0)
        .u32be(std::uint32_t(height))
        .u32be(std::uint32_t(width))
        .fill(19, 0)
        .u8(compression)
        .u8(bitOrder)
        .fill(29, 0);
    Data out = b.data();
    // Fills the gap up to the data with bytes that are not part of the strip. An offset of 300
    // adds 216 of them, and a reader that started at byte 84 would decode these first. A smaller
    // offset leaves the header whole.
    out.resize(offset < out.size() ? out.size() : offset, 0xEE);
    return out;
}

struct Loaded {
    DocPtr doc;
    int result = 0;
    // Pictures are numbered from 1, layers from 0. The pointer is borrowed from the document.
    Canvas* canvas() const {
        return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
    }
    G4Document* g4() const { return static_cast<G4Document*>(doc.get()); }
};

// Opens the bytes as a file stream in a document of the type, with the options.
DocPtr openDoc(const Data& bytes, const char* options, qvtest::TempDir& dir, int type = FT_G4) {
    DocPtr doc(doc_Create(type));
    const std::string path = dir.file("picture");
    qvtest::writeFile(path, bytes);
    doc_SetStream(doc.get(), strm_OpenFile(path.c_str(), "rb"));
    doc_ApplyOptions(doc.get(), options);
    return doc;
}

Loaded load(const Data& bytes, const char* options = nullptr) {
    // This folder object ends with the function, while a -dynamic document goes on reading through
    // its open stream. On POSIX systems an open file stays readable after its name is removed.
    qvtest::TempDir dir;
    Loaded out;
    out.doc = openDoc(bytes, options, dir);
    out.result = doc_Load(out.doc.get());
    return out;
}

// The size is asserted first, so the loops stay inside the canvas. A failed ASSERT leaves only
// this helper, and the calling test goes on.
void expectPicture(Canvas* canvas, const qvtest::RawDecode& want) {
    ASSERT_NE(canvas, nullptr);
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    EXPECT_EQ(canvas_GetDepth(canvas), 1);
    EXPECT_EQ(canvas_GetPolarity(canvas), CANVAS_POL_BLACK);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(canvas_GetPixel(canvas, x, y) != 0, want.black(x, y)) << x << "," << y;
}

// A pass over every row of a banded canvas, compared with the decode.
void expectRows(Canvas* canvas, const qvtest::RawDecode& want) {
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->banded);
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    // Rows of a banded canvas are asked for inside a pass. The loop goes from top to bottom, so
    // the decoder can go on from row to row without starting again.
    canvas_BeginRowPass(canvas);
    for (int y = 0; y < want.height; ++y) {
        const std::uint8_t* row = canvas_RowAddressDepth1(canvas, 0, y);
        ASSERT_NE(row, nullptr);
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(qvtest::bitSet(row, x), want.black(x, y)) << x << "," << y;
    }
    canvas_EndRowPass(canvas);
}

}  // namespace

// The coded strips behind each kind of header, whole and row by row on demand.
TEST(G4Document, EveryHeaderKind) {
    const Fixture text = fixture("text");
    const Fixture noise = fixture("noise");
    const int w = text.decode.width, h = text.decode.height;
    struct Case {
        const char* what;
        Data file;
        const Fixture& f;
        // -1 where the header carries no resolution; of the three kinds only CALS has one.
        int resolution;
    } cases[] = {
        {"G4", textHeader("G4", w, h) + text.raw, text, -1},
        {"g4", textHeader("g4", w, h) + text.raw, text, -1},
        {"CALS", calsHeader("1", std::to_string(w) + "," + std::to_string(h), "200") + text.raw,
         text, 200},
        {"GTX", gtxHeader(w, h, 84) + text.raw, text, -1},
        {"GTX, data further on", gtxHeader(w, h, 300) + text.raw, text, -1},
        {"GTX, least significant bit first",
         gtxHeader(noise.decode.width, noise.decode.height, 84, 7, 0, 1) + reversedBits(noise.raw),
         noise, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded whole = load(c.file);
        ASSERT_EQ(whole.result, 0);
        EXPECT_EQ(doc_GetPictureCount(whole.doc.get()), 1);
        expectPicture(whole.canvas(), c.f.decode);
        EXPECT_EQ(canvas_GetResolution(whole.canvas()), c.resolution);
        // Entry 0 is white, which agrees with the black polarity: a clear bit is white and a set
        // bit black.
        EXPECT_EQ(clr_GetTable(canvas_GetPalette(whole.canvas()))->entries[0].red, 255);
        EXPECT_EQ(whole.g4()->image, nullptr);

        Loaded dynamic = load(c.file, "-dynamic");
        ASSERT_EQ(dynamic.result, 0);
        EXPECT_EQ(doc_GetPictureCount(dynamic.doc.get()), 1);
        EXPECT_EQ(canvas_GetResolution(dynamic.canvas()), c.resolution);
        expectRows(dynamic.canvas(), c.f.decode);
        expectRows(dynamic.canvas(), c.f.decode);  // again, from the checkpoints
    }
}

// No coded data follows these headers, and the load still succeeds with a canvas of the right
// size. In the case with eleven digits the first ten, 0000000001, give width 1 and the 7 is
// dropped. Raster type 2 gives 512 by 512 whatever the pixel count says.
TEST(G4Document, HeaderSizes) {
    struct Case {
        const char* what;
        Data file;
        int width, height, resolution;
    } cases[] = {
        {"text header", Bytes().text("G4\n1728 2200\n").data(), 1728, 2200, -1},
        {"lower-case text header", Bytes().text("g4\n1728 2200\n").data(), 1728, 2200, -1},
        {"any non-digit ends a number", Bytes().text("G4\n17x22y").data(), 17, 22, -1},
        {"ten digits are kept", Bytes().text("G4\n00000000017 3 ").data(), 1, 3, -1},
        {"CALS", calsHeader("1", "2560,3300", "300"), 2560, 3300, 300},
        {"CALS, a blank after the comma", calsHeader("1", "64, 48", "300"), 64, 48, 300},
        {"CALS raster type 2 is one tile", calsHeader("2", "4000,4000", "200"), 512, 512, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = load(c.file);
        ASSERT_EQ(loaded.result, 0);
        ASSERT_NE(loaded.canvas(), nullptr);
        EXPECT_EQ(canvas_GetWidth(loaded.canvas()), c.width);
        EXPECT_EQ(canvas_GetHeight(loaded.canvas()), c.height);
        EXPECT_EQ(canvas_GetResolution(loaded.canvas()), c.resolution);
    }
}

TEST(G4Document, RefusedHeaders) {
    // Cases 10 and 13 get their bad bytes after the table is built, and by index. A case inserted
    // before them shifts the numbers, and the changes would then land in the wrong files.
    struct Case {
        const char* what;
        Data file;
    } cases[] = {
        {"empty", {}},
        {"GT and not X", Bytes().text("GTY\3").fill(100, 0).data()},
        {"no LF after G4", Bytes().text("G4 10 10\n").data()},
        {"text header cut short", Bytes().text("G4\n10").data()},
        {"zero width", Bytes().text("G4\n0 10\n").data()},
        {"GTX byte 4 is 0", gtxHeader(8, 8, 84, 0)},
        {"GTX byte 4 is 1", gtxHeader(8, 8, 84, 1)},
        {"GTX compression 1", gtxHeader(8, 8, 84, 2, 1)},
        {"GTX bit order 2", gtxHeader(8, 8, 84, 2, 0, 2)},
        {"GTX cut short", prefix(gtxHeader(8, 8, 84), 60)},
        {"GTX width beyond int", gtxHeader(8, 8, 84) + Data{}},
        {"CALS cut short", prefix(calsHeader("1", "8,8", "200"), 2000)},
        {"CALS without a height", calsHeader("1", "8", "200")},
        {"CALS without ': '", calsHeader("1", "8,8", "200")},
        {"not a header", Bytes().text("P4\n8 8\n").data()},
    };
    // Width 0xFFFFFFFF in the GTX header.
    cases[10].file[30] = cases[10].file[31] = cases[10].file[32] = cases[10].file[33] = 0xFF;
    // The pixel-count record without its colon.
    cases[13].file[8 * 128 + 7] = ' ';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* options : {"", "-dynamic"}) {
            Loaded loaded = load(c.file, options);
            EXPECT_EQ(loaded.result, -1);
            EXPECT_EQ(doc_GetPictureCount(loaded.doc.get()), -1);
        }
    }
}

// Truncated and corrupt data still load; what does not decode is white.
TEST(G4Document, BrokenData) {
    const Fixture tall = fixture("tall");
    const int w = tall.decode.width, h = tall.decode.height;
    Data cut(tall.raw.begin(), tall.raw.begin() + long(tall.raw.size() / 3));
    Data noise;
    // Looks random but is the same in each run: 0, 138, 25 and so on, with no value above 250.
    for (int i = 0; i < 3000; ++i)
        noise.push_back(std::uint8_t(i * 7919 % 251));
    for (const Data& data : {cut, noise, Data{}}) {
        for (const char* options : {"", "-dynamic", "-incrend on"}) {
            SCOPED_TRACE(options);
            Loaded loaded = load(textHeader("G4", w, h) + data, options);
            ASSERT_EQ(loaded.result, 0);
            Canvas* canvas = loaded.canvas();
            ASSERT_NE(canvas, nullptr);
            // Asking for the last row first makes the decoder work through the rows before it,
            // broken data included. Only the pointer is checked, as there is no expected picture
            // for the noise.
            if (canvas->banded) {
                canvas_BeginRowPass(canvas);
                EXPECT_NE(canvas_RowAddressDepth1(canvas, 0, h - 1), nullptr);
                canvas_EndRowPass(canvas);
            }
        }
    }
    Loaded loaded = load(textHeader("G4", w, h) + cut);
    // A third of the data does not reach the bottom of the picture, so the last row has to be
    // white.
    for (int x = 0; x < w; ++x)
        ASSERT_EQ(canvas_GetPixel(loaded.canvas(), x, h - 1), 0);
}

namespace {

struct Progress {
    std::vector<int> codes;
    void* image = nullptr;
};

// Keeps the codes in order but only the latest image. The context is the Progress object given to
// doc_SetProgressCallback, which has to live until the load is over.
int recordProgress(int code, void* context, void* image, void*) {
    auto* p = static_cast<Progress*>(context);
    p->codes.push_back(code);
    p->image = image;
    return 0;
}

}  // namespace

// An incremental load makes the picture from the header; the next load fills its canvas,
// reporting as it goes.
TEST(G4Document, IncrementalThenWhole) {
    const Fixture tall = fixture("tall");
    qvtest::TempDir dir;
    DocPtr doc = openDoc(textHeader("G4", tall.decode.width, tall.decode.height) + tall.raw,
                         "-incrend on", dir);
    Progress progress;
    doc_SetProgressCallback(doc.get(), recordProgress, &progress);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    ASSERT_EQ(doc_GetPictureCount(doc.get()), 1);
    auto* canvas = static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
    EXPECT_TRUE(progress.codes.empty());
    // The second load must fill the canvas that the first one made. The same pointer and a count
    // of still 1 show that no other picture was added.
    ASSERT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    EXPECT_EQ(static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0)), canvas);
    expectPicture(canvas, tall.decode);
    ASSERT_FALSE(progress.codes.empty());
    // The start is reported once, ahead of the updates. As 800 is 33 * 24 + 8, there are 33
    // updates for full steps and one for the last 8 rows.
    EXPECT_EQ(progress.codes.front(), PROGRESS_PICTURE_START);
    // 800 rows: an update every 24 rows after the first mark, and the rest at the end.
    EXPECT_EQ(progress.codes.size(), 1u + 34u);
    EXPECT_EQ(progress.image, canvas);

    // openDoc uses the same file name again and writes over the first document's file, so this
    // part has to come after that document is loaded.
    DocPtr off = openDoc(textHeader("G4", 8, 8), "-incrend off", dir);
    EXPECT_EQ(doc_LoadIncremental(off.get()), -1);
    EXPECT_EQ(doc_GetPictureCount(off.get()), -1);
}

// Row 130 then 131 decodes 132 rows in all; once checkpoints are ready a pass asking for row 700
// first restarts at the checkpoint of row 640.
TEST(G4Document, DynamicRowsRestartAtCheckpoints) {
    const Fixture tall = fixture("tall");
    Loaded loaded =
        load(textHeader("G4", tall.decode.width, tall.decode.height) + tall.raw, "-dynamic");
    ASSERT_EQ(loaded.result, 0);
    EXPECT_EQ(doc_GetStream(loaded.doc.get()) != nullptr, true);  // the rows read from it
    EXPECT_EQ(loaded.doc->isDynamic(loaded.doc.get()), 1);
    Canvas* canvas = loaded.canvas();
    // Returns a bool because the ASSERT macros work only in functions that return void.
    auto rowMatches = [&](int y) {
        const std::uint8_t* row = canvas_RowAddressDepth1(canvas, 0, y);
        if (!row) return false;
        for (int x = 0; x < tall.decode.width; ++x)
            if (qvtest::bitSet(row, x) != tall.decode.black(x, y)) return false;
        return true;
    };

    // Row 130 decodes rows 0 to 130, which is 131 rows, and row 131 adds one. Asking for 131 again
    // decodes nothing, so the count stays at 132. It is read before the pass ends, as the decoder
    // is gone after that.
    canvas_BeginRowPass(canvas);
    EXPECT_TRUE(rowMatches(130));
    EXPECT_TRUE(rowMatches(131));
    EXPECT_TRUE(rowMatches(131));
    EXPECT_EQ(loaded.g4()->decoder->rowsDecoded, 132);
    // The last row takes the decoder past every band, so the checkpoints are complete when the
    // pass ends and the next pass may start from them.
    EXPECT_TRUE(rowMatches(799));
    canvas_EndRowPass(canvas);
    EXPECT_EQ(loaded.g4()->decoder, nullptr);
    EXPECT_TRUE(canvas_AreBandsReady(canvas));

    // Bands are 64 rows high, so row 700 lies in band 10, which starts at 640. The new decoder
    // decodes rows 640 to 700, 61 in all, instead of 701.
    canvas_BeginRowPass(canvas);
    EXPECT_TRUE(rowMatches(700));
    EXPECT_EQ(loaded.g4()->decoder->rowsDecoded, 700 - 640 + 1);
    canvas_EndRowPass(canvas);
}

// A document destroyed in the middle of a pass frees its decoder.
TEST(G4Document, DestroyedWhileRowsAreOut) {
    const Fixture text = fixture("text");
    Loaded loaded =
        load(textHeader("G4", text.decode.width, text.decode.height) + text.raw, "-dynamic");
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    canvas_BeginRowPass(canvas);
    ASSERT_NE(canvas_RowAddressDepth1(canvas, 0, 10), nullptr);
    ASSERT_NE(loaded.g4()->decoder, nullptr);
    canvas_EndRowPass(canvas);
    // Called directly, without a pass on the canvas, so that the document holds a decoder with no
    // canvas_EndRowPass to free it. The reset below then has to do so; nothing is checked after
    // it, and a leak would show only under a memory checker.
    g4rd_BeginRows(canvas, loaded.doc.get(), 0);
    ASSERT_NE(loaded.g4()->decoder, nullptr);
    loaded.doc.reset();
}
