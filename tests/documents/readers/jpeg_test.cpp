#include "documents/readers/jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>

#include "documents/glue/jpeg_glue.h"
#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"
#include "tests/documents/readers/decoded_image.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;

struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

JpegDocument* jpegOf(const DocPtr& doc) {
    return static_cast<JpegDocument*>(doc.get());
}

Canvas* canvasOf(const DocPtr& doc) {
    return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
}

std::vector<std::uint8_t> fixtureBytes(const std::string& name) {
    return qvtest::readFile(qvtest::fixture(name));
}

DocPtr newDocument(const char* options) {
    DocPtr doc(doc_Create(FT_JPEG));
    doc_ApplyOptions(doc.get(), options);
    return doc;
}

// A whole load from a file holding the bytes.
int loadWhole(const DocPtr& doc, const std::vector<std::uint8_t>& bytes) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("picture.jpg"), bytes);
    doc_SetStream(doc.get(), strm_OpenFile(dir.file("picture.jpg").c_str(), "rb"));
    return doc_Load(doc.get());
}

// What the plug-in does with a streamed picture: a memory stream of 8,192 bytes, an incremental
// start, then a step after each block it appends (no more than the buffer takes), and steps
// once the stream is done until the document has finished. The answer of the last step, or the
// start's failure; -2 when the steps never finish. `afterStep` runs after every step.
int feedInBlocks(const DocPtr& doc, const std::vector<std::uint8_t>& bytes, std::size_t block,
                 const std::function<void()>& afterStep = {}) {
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(doc.get(), stream);
    std::size_t sent = 0;
    if (block > 0) {
        sent = std::size_t(rbuf_Append(buffer, bytes.data(), long(std::min(block, bytes.size()))));
    }
    int r = doc_LoadIncremental(doc.get());
    if (r) return r;
    for (int guard = 0; sent < bytes.size() && guard < 1000000; ++guard) {
        long want = long(std::min(block, bytes.size() - sent));
        sent += std::size_t(rbuf_Append(buffer, bytes.data() + sent, want));
        r = doc_StepIncremental(doc.get());
        if (afterStep) afterStep();
        if (r) return r;
    }
    rbuf_SetDone(buffer);
    for (int guard = 0; guard < 100000; ++guard) {
        r = doc_StepIncremental(doc.get());
        if (afterStep) afterStep();
        if (r) return r;
    }
    return -2;
}

constexpr std::size_t kWhole = 0;

struct Decode {
    const char* file;
    const char* options;
    std::size_t block;  // kWhole: a whole load from a file
    const char* reference;
    int depth;
    bool palette;
    int largest;  // the largest component difference allowed; 0: identical
    double mean;  // the mean allowed of the summed component differences
};

void PrintTo(const Decode& d, std::ostream* os) {
    *os << d.file << " \"" << d.options << "\" block " << d.block;
}

class JpegDecodes : public testing::TestWithParam<Decode> {};

// Each mode against djpeg's decode: 24-bit output and two-pass quantization to 256 colours
// are identical to djpeg's with the same options; one-pass quantization (whose choices depend on
// the order of the components) and our own quantizer, which reduces a whole 24-bit load, come
// close to the full-colour decode. A progressive file's two-pass colours are chosen on its first
// scan and stay for the later ones. A greyscale file gets a 256-level ramp in every mode; the
// library's quantizer may move a level by one.
TEST_P(JpegDecodes, MatchIndependentDecodes) {
    const Decode& c = GetParam();
    DocPtr doc = newDocument(c.options);
    std::vector<std::uint8_t> bytes = fixtureBytes(c.file);
    int r = c.block == kWhole ? loadWhole(doc, bytes) : feedInBlocks(doc, bytes, c.block);
    EXPECT_EQ(r, c.block == kWhole ? 0 : 1);
    Canvas* canvas = canvasOf(doc);
    ASSERT_NE(canvas, nullptr);
    qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture(c.reference));
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    EXPECT_EQ(canvas_GetDepth(canvas), c.depth);
    EXPECT_EQ(canvas_GetPalette(canvas) != nullptr, c.palette);
    if (c.depth == 8 && std::string(c.reference).ends_with(".pgm")) {
        const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->size, 256);
        std::int32_t rgb[3];
        clr_GetColor(table, 77, rgb);
        EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 77);
    }
    qvtest::Difference d = qvtest::compare(canvas, want);
    EXPECT_LE(d.largest, c.largest);
    EXPECT_LE(d.mean, c.mean);
    std::printf("STAT %s %s %zu largest %d mean %.2f\n", c.file, c.options, c.block, d.largest,
                d.mean);
    if (c.block != kWhole) {
        EXPECT_EQ(doc_GetStream(doc.get()), nullptr);  // closed at the end
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegDecodes,
    testing::Values(
        Decode{"jpeg/baseline.jpg", "-24bit -incrend on", 100, "jpeg/baseline.ppm", 32, false, 0,
               0},
        Decode{"jpeg/baseline.jpg", "", kWhole, "jpeg/baseline-twopass.ppm", 8, true, 0, 0},
        Decode{"jpeg/baseline.jpg", "-incrend on", kWhole, "jpeg/baseline.ppm", 8, true, 64, 50},
        Decode{"jpeg/baseline.jpg", "-incrend on", 100, "jpeg/baseline.ppm", 8, true, 64, 50},
        Decode{"jpeg/baseline.jpg", "-24bit", kWhole, "jpeg/baseline.ppm", 32, true, 40, 30},
        Decode{"jpeg/progressive.jpg", "-24bit -incrend on", 100, "jpeg/progressive.ppm", 32, false,
               0, 0},
        Decode{"jpeg/progressive.jpg", "-24bit -incrend on", kWhole, "jpeg/progressive.ppm", 32,
               true, 40, 30},
        Decode{"jpeg/progressive.jpg", "-incrend on", kWhole, "jpeg/progressive.ppm", 8, true, 64,
               50},
        Decode{"jpeg/progressive.jpg", "-incrend on", 37, "jpeg/progressive.ppm", 8, true, 64, 50},
        // Read whole, a progressive file gets its colours from the finished image.
        Decode{"jpeg/progressive.jpg", "", kWhole, "jpeg/progressive-twopass.ppm", 8, true, 0, 0},
        Decode{"jpeg/grey.jpg", "", kWhole, "jpeg/grey.pgm", 8, true, 1, 0.5},
        Decode{"jpeg/grey.jpg", "-incrend on", 100, "jpeg/grey.pgm", 8, true, 1, 0.5},
        Decode{"jpeg/grey.jpg", "-24bit", kWhole, "jpeg/grey.pgm", 8, true, 0, 0},
        Decode{"jpeg/grey.jpg", "-24bit -incrend on", 100, "jpeg/grey.pgm", 8, true, 0, 0},
        // A comment longer than the source's buffer is skipped as it arrives.
        Decode{"jpeg/comment.jpg", "-24bit -incrend on", 100, "jpeg/baseline.ppm", 32, false, 0, 0},
        Decode{"jpeg/comment.jpg", "-24bit -incrend on", 5000, "jpeg/baseline.ppm", 32, false, 0,
               0},
        // Ink: Adobe's CMYK and YCCK become the RGB that djpeg gives, a 32-bit canvas in every
        // mode, whose colours a whole load or an 8-bit stream reduces to 256 at the end.
        Decode{"jpeg/cmyk.jpg", "-24bit -incrend on", 100, "jpeg/cmyk.ppm", 32, false, 0, 0},
        Decode{"jpeg/ycck.jpg", "-24bit -incrend on", 100, "jpeg/ycck.ppm", 32, false, 0, 0},
        Decode{"jpeg/ycck.jpg", "-incrend on", 100, "jpeg/ycck.ppm", 32, true, 40, 30},
        Decode{"jpeg/cmyk.jpg", "", kWhole, "jpeg/cmyk.ppm", 32, true, 40, 30},
        // Arithmetic coding, which the library cannot suspend inside a scan.
        Decode{"jpeg/arithmetic.jpg", "-24bit -incrend on", 100, "jpeg/arithmetic.ppm", 32, false,
               0, 0},
        Decode{"jpeg/arithmetic-progressive.jpg", "-24bit -incrend on", 100,
               "jpeg/arithmetic-progressive.ppm", 32, false, 0, 0},
        Decode{"jpeg/arithmetic.jpg", "-24bit", kWhole, "jpeg/arithmetic.ppm", 32, true, 40, 30}));

std::vector<std::uint8_t> canvasBytes(const Canvas* canvas) {
    const std::uint8_t* bits = canvas_GetBits(canvas);
    return {bits, bits + std::size_t(canvas_GetStride(canvas)) * canvas_GetHeight(canvas)};
}

// The block size of the arrival changes nothing in the picture.
TEST(JpegReader, BlockSizesGiveIdenticalPixels) {
    for (const char* file : {"jpeg/baseline.jpg", "jpeg/progressive.jpg", "jpeg/arithmetic.jpg",
                             "jpeg/arithmetic-progressive.jpg"}) {
        std::vector<std::uint8_t> bytes = fixtureBytes(file);
        DocPtr whole = newDocument("-incrend on");
        ASSERT_EQ(loadWhole(whole, bytes), 0) << file;
        const std::vector<std::uint8_t> expected = canvasBytes(canvasOf(whole));
        for (std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(512), bytes.size()}) {
            DocPtr doc = newDocument("-incrend on");
            ASSERT_EQ(feedInBlocks(doc, bytes, block), 1) << file << " block " << block;
            EXPECT_EQ(canvasBytes(canvasOf(doc)), expected) << file << " block " << block;
        }
    }
}

struct Report {
    int code;
    Box box;
    bool hasBox;
};

int recordProgress(int code, void* context, void*, void* extra) {
    Report report{code, {}, extra != nullptr};
    if (extra) report.box = *static_cast<Box*>(extra);
    static_cast<std::vector<Report>*>(context)->push_back(report);
    return 0;
}

// 100 rows, 10 between updates: each box reaches 5 rows back, the last one ends at row 100.
TEST(JpegReader, ReportsRowsWhileLoading) {
    for (std::size_t block : {kWhole, std::size_t(100)}) {
        SCOPED_TRACE(block);
        std::vector<Report> reports;
        DocPtr doc = newDocument("-incrend on");
        doc_SetProgressCallback(doc.get(), recordProgress, &reports);
        std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/baseline.jpg");
        block == kWhole ? loadWhole(doc, bytes) : feedInBlocks(doc, bytes, block);
        ASSERT_EQ(reports.size(), 11u);
        EXPECT_EQ(reports[0].code, PROGRESS_PICTURE_START);
        EXPECT_FALSE(reports[0].hasBox);
        for (int i = 1; i <= 10; ++i) {
            const Report& r = reports[std::size_t(i)];
            EXPECT_EQ(r.code, PROGRESS_UPDATE);
            ASSERT_TRUE(r.hasBox);
            EXPECT_EQ(r.box.xmin, 0);
            EXPECT_EQ(r.box.xmax, 48);
            EXPECT_EQ(r.box.ymin, i == 1 ? 0 : 10 * (i - 1) - 5) << i;
            EXPECT_EQ(r.box.ymax, 10 * i) << i;
        }
    }
    // Without "incrend" nothing is reported.
    std::vector<Report> reports;
    DocPtr doc = newDocument("");
    doc_SetProgressCallback(doc.get(), recordProgress, &reports);
    loadWhole(doc, fixtureBytes("jpeg/baseline.jpg"));
    EXPECT_TRUE(reports.empty());
}

// What a window shows of a streamed picture: the rows of each reported box, copied from the
// canvas when the report comes. A report that reaches the last row ends a pass; the rows shown
// then are compared with the canvas.
struct ReportedRows {
    std::vector<std::uint8_t> bits;
    int passes = 0;
    int passesUnlikeTheCanvas = 0;
};

int copyReportedRows(int code, void* context, void* image, void* extra) {
    auto* shown = static_cast<ReportedRows*>(context);
    const auto* canvas = static_cast<const Canvas*>(image);
    const std::size_t stride = std::size_t(canvas_GetStride(canvas));
    const int height = canvas_GetHeight(canvas);
    if (shown->bits.empty()) shown->bits.assign(stride * std::size_t(height), 0);
    if (code != PROGRESS_UPDATE || !extra) return 0;
    const Box& box = *static_cast<const Box*>(extra);
    const int top = std::max(0, int(box.ymin));
    const int bottom = std::min(height, int(box.ymax));
    const std::uint8_t* bits = canvas_GetBits(canvas);
    for (int y = top; y < bottom; ++y)
        std::copy_n(bits + stride * std::size_t(y), stride,
                    shown->bits.begin() + std::ptrdiff_t(stride * std::size_t(y)));
    if (box.ymax >= height) {
        ++shown->passes;
        if (!std::equal(shown->bits.begin(), shown->bits.end(), bits))
            ++shown->passesUnlikeTheCanvas;
    }
    return 0;
}

// A streamed progressive file is shown scan by scan: at the end of every output pass the rows
// reported equal the canvas, and the last pass leaves the finished picture.
TEST(JpegReader, EveryPassOfAProgressiveStreamIsReportedWhole) {
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/progressive-large.jpg");
    for (std::size_t block : {std::size_t(500), std::size_t(8192)}) {
        SCOPED_TRACE(block);
        DocPtr doc = newDocument("-24bit -incrend on");
        ReportedRows shown;
        doc_SetProgressCallback(doc.get(), copyReportedRows, &shown);
        ASSERT_EQ(feedInBlocks(doc, bytes, block), 1);
        EXPECT_GE(shown.passes, 2);
        EXPECT_EQ(shown.passesUnlikeTheCanvas, 0);
        EXPECT_TRUE(shown.bits == canvasBytes(canvasOf(doc))) << "the last pass left rows behind";
    }
}

// The header is parsed once more than 2,048 bytes are buffered, or once the stream is done.
TEST(JpegReader, StreamedHeaderWaitsForEnoughBytes) {
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/baseline.jpg");
    ASSERT_GT(bytes.size(), 2200u);
    DocPtr doc = newDocument("-incrend on");
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(doc.get(), stream);
    rbuf_Append(buffer, bytes.data(), 100);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    for (std::size_t sent = 100; sent < 2100; sent += 100) {
        EXPECT_EQ(doc_GetPictureCount(doc.get()), -1) << sent;
        rbuf_Append(buffer, bytes.data() + sent, 100);
        EXPECT_EQ(doc_StepIncremental(doc.get()), 0);
    }
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);

    // A file shorter than that waits for the end of the stream; once it has ended, with every
    // byte already taken, one step decodes the whole picture.
    std::vector<std::uint8_t> grey = fixtureBytes("jpeg/grey.jpg");
    ASSERT_LT(grey.size(), 2048u);
    DocPtr small = newDocument("-incrend on");
    stream = strm_OpenMemory(nullptr, 8192);
    buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(small.get(), stream);
    rbuf_Append(buffer, grey.data(), long(grey.size()));
    ASSERT_EQ(doc_LoadIncremental(small.get()), 0);
    EXPECT_EQ(doc_StepIncremental(small.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(small.get()), -1);
    rbuf_SetDone(buffer);
    EXPECT_EQ(doc_StepIncremental(small.get()), 1);
    EXPECT_EQ(doc_GetPictureCount(small.get()), 1);
}

// Files cut short or damaged end with a result; a file that ends early keeps the rows decoded
// (the library ends it with an end-of-image marker) and the rest of the canvas is filled.
TEST(JpegReader, TruncatedAndCorruptFiles) {
    std::vector<std::uint8_t> baseline = fixtureBytes("jpeg/baseline.jpg");
    std::vector<std::uint8_t> progressive = fixtureBytes("jpeg/progressive.jpg");
    auto cut = [](std::vector<std::uint8_t> b, std::size_t n) {
        b.resize(n);
        return b;
    };
    auto damaged = [](std::vector<std::uint8_t> b) {
        for (std::size_t i = b.size() / 2; i < b.size() / 2 + 40; ++i)
            b[i] ^= 0x5A;
        return b;
    };
    // An SOF whose width is 0 (the library refuses the header).
    std::vector<std::uint8_t> noWidth = baseline;
    for (std::size_t i = 0; i + 8 < noWidth.size(); ++i)
        if (noWidth[i] == 0xFF && noWidth[i + 1] == 0xC0) {
            noWidth[i + 7] = 0;
            noWidth[i + 8] = 0;
            break;
        }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int whole;     // doc_Load
        int streamed;  // the start's failure, or the last step
        bool picture;
    } cases[] = {
        {"empty", {}, -1, -1, false},
        {"two bytes", cut(baseline, 2), -1, -1, false},
        {"cut in the header", cut(baseline, 150), -1, -1, false},
        {"cut in the rows", cut(baseline, 1500), 0, 1, true},
        {"progressive cut in the first scan", cut(progressive, 300), 0, 1, true},
        {"progressive cut in a later scan", cut(progressive, 2000), 0, 1, true},
        {"damaged rows", damaged(baseline), 0, 1, true},
        {"damaged progressive scans", damaged(progressive), 0, 1, true},
        {"no width", noWidth, -1, -1, false},
        {"not a JPEG", fixtureBytes("detect/red.png"), -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr whole = newDocument("");
        EXPECT_EQ(loadWhole(whole, c.bytes), c.whole);
        EXPECT_EQ(doc_GetPictureCount(whole.get()), c.picture ? 1 : -1);
        DocPtr streamed = newDocument("-incrend on");
        EXPECT_EQ(feedInBlocks(streamed, c.bytes, 64), c.streamed);
        EXPECT_EQ(doc_GetPictureCount(streamed.get()), c.picture ? 1 : -1);
        EXPECT_EQ(doc_IsComplete(streamed.get()), 1);  // a failed step sequence is complete
    }
    DocPtr empty = newDocument("");
    loadWhole(empty, {});
    EXPECT_EQ(jpeggl_ErrorCode(jpegOf(empty)->errorManager), JERR_INPUT_EMPTY);
    DocPtr shortFile = newDocument("");
    loadWhole(shortFile, cut(baseline, 1500));
    EXPECT_GT(jpeggl_WarningCount(jpegOf(shortFile)->errorManager), 0);
}

// A marker segment the library reads whole but that is longer than the streamed source's
// buffer: the buffer grows to hold it, and the streamed decode ends as the whole load does.
TEST(JpegReader, SegmentLongerThanTheStreamBufferGrowsTheBuffer) {
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/baseline.jpg");
    Bytes tables;
    tables.u8(0xFF).u8(0xDB).u16be(2 + 80 * 65);  // 80 quantization tables, all table 3
    for (int i = 0; i < 80; ++i)
        tables.u8(0x03).fill(64, 1);
    bytes.insert(bytes.begin() + 2, tables.data().begin(), tables.data().end());
    DocPtr whole = newDocument("-incrend on");
    EXPECT_EQ(loadWhole(whole, bytes), 0);
    for (std::size_t block : {std::size_t(1000), bytes.size()}) {
        DocPtr streamed = newDocument("-incrend on");
        EXPECT_EQ(feedInBlocks(streamed, bytes, block), 1) << block;
        EXPECT_EQ(canvasBytes(canvasOf(streamed)), canvasBytes(canvasOf(whole))) << block;
    }
}

// The smallest baseline file with `components` components of one 8 x 8 block each and no
// marker naming a colour space. A scan takes at most four components, so each has its own;
// its block is a zero DC difference and an end of block, one bit each.
Bytes unknownColourSpace(int components) {
    Bytes b;
    b.u8(0xFF).u8(0xD8);
    b.u8(0xFF).u8(0xDB).u16be(67).u8(0).fill(64, 1);
    b.u8(0xFF).u8(0xC0).u16be(8 + 3 * components).u8(8).u16be(8).u16be(8).u8(components);
    for (int i = 0; i < components; ++i)
        b.u8(i + 1).u8(0x11).u8(0);
    for (int table : {0x00, 0x10})  // one code of one bit, for symbol 0
        b.u8(0xFF).u8(0xC4).u16be(20).u8(table).u8(1).fill(15, 0).u8(0);
    for (int i = 0; i < components; ++i)
        b.u8(0xFF).u8(0xDA).u16be(8).u8(1).u8(i + 1).u8(0).u8(0).u8(63).u8(0).u8(0x3F);
    b.u8(0xFF).u8(0xD9);
    return b;
}

// Files of other component counts: two components fill a 32-bit canvas in 24-bit mode; four
// are ink (CMYK), which fills a 32-bit canvas in every mode. Output wider than a canvas pixel
// would overrun its rows, so five components fail at the header in 24-bit mode before a canvas
// is made (the library could not decode them anyway).
TEST(JpegReader, ComponentCountsAndTheCanvas) {
    struct Case {
        int components;
        const char* options;
        int result;
        int depth;
    } cases[] = {
        {2, "-24bit", 0, 32}, {4, "-24bit", 0, 32}, {5, "-24bit", -1, 0},
        {5, "", -1, 8},       {4, "", 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.components << " " << c.options);
        DocPtr doc = newDocument(c.options);
        EXPECT_EQ(loadWhole(doc, unknownColourSpace(c.components).data()), c.result);
        Canvas* canvas = canvasOf(doc);
        EXPECT_EQ(canvas ? canvas_GetDepth(canvas) : 0, c.depth);
    }
}

int countFiles(const std::string& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++n;
    }
    return n;
}

struct Spill {
    std::string folder;
    int mostFiles = 0;
};

int watchTemporaryFiles(int, void* context, void*, void*) {
    auto* spill = static_cast<Spill*>(context);
    spill->mostFiles = std::max(spill->mostFiles, countFiles(spill->folder));
    return 0;
}

// With a memory limit of 1,000 bytes ("JPEGMEM" counts thousands) the coefficients of a
// progressive file spill to temporary files, made in the folder of every other temporary file
// (TMP, else TEMP) and gone with the decoder; the picture is the same. Without the limit
// nothing spills.
TEST(JpegReader, BackingStoreSpillsToTemporaryFiles) {
    qvtest::TempDir dir, elsewhere;
    qvtest::ScopedEnv tmpdir("TMPDIR", elsewhere.path().c_str());
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/progressive.jpg");
    DocPtr reference = newDocument("-incrend on");
    ASSERT_EQ(feedInBlocks(reference, bytes, 500), 1);
    struct Case {
        const char* limit;
        const char* variable;  // names the folder
        int files;             // a store for each component
    } cases[] = {{nullptr, "TMP", 0}, {"1", "TMP", 3}, {"1", "TEMP", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.variable << " " << (c.limit ? c.limit : "-"));
        qvtest::ScopedEnv jpegmem("JPEGMEM", c.limit);
        qvtest::ScopedEnv tmp("TMP",
                              std::string(c.variable) == "TMP" ? dir.path().c_str() : nullptr);
        qvtest::ScopedEnv temp("TEMP",
                               std::string(c.variable) == "TEMP" ? dir.path().c_str() : nullptr);
        Spill spill{dir.path()};
        DocPtr doc = newDocument("-incrend on");
        doc_SetProgressCallback(doc.get(), watchTemporaryFiles, &spill);
        ASSERT_EQ(feedInBlocks(doc, bytes, 500), 1);
        EXPECT_EQ(spill.mostFiles, c.files);
        EXPECT_EQ(canvasBytes(canvasOf(doc)), canvasBytes(canvasOf(reference)));
        EXPECT_EQ(countFiles(dir.path()), 0);
        EXPECT_EQ(countFiles(elsewhere.path()), 0);
    }
}

// A store whose file can no longer be written moves to memory with what the file held.
TEST(JpegReader, BackingStoreMovesToMemoryWhenTheFileFails) {
    qvtest::TempDir dir;
    qvtest::ScopedEnv tmp("TMP", dir.path().c_str());
    JpegBackingStore store;
    ASSERT_EQ(jmem_OpenBackingStore(nullptr, &store, 200), 0);
    ASSERT_NE(store.file, nullptr);
    const std::string name = tmp_GetName(store.file);
    std::vector<std::uint8_t> first(100), second(60), back(160);
    for (int i = 0; i < 100; ++i)
        first[std::size_t(i)] = std::uint8_t(i);
    for (int i = 0; i < 60; ++i)
        second[std::size_t(i)] = std::uint8_t(200 + i % 50);
    EXPECT_EQ(store.write(nullptr, &store, first.data(), 0, 100), 0);
    EXPECT_EQ(store.read(nullptr, &store, back.data(), 0, 100), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + 100), first);

    // Reopened for reading only, the file refuses the next write.
    tmp_Close(store.file);
    ASSERT_NE(tmp_Open(store.file, "rb"), nullptr);
    EXPECT_EQ(store.write(nullptr, &store, second.data(), 100, 60), 0);
    EXPECT_EQ(store.file, nullptr);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(store.memorySize, 160);
    ASSERT_EQ(store.read(nullptr, &store, back.data(), 0, 160), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin(), back.begin() + 100), first);
    EXPECT_EQ(std::vector<std::uint8_t>(back.begin() + 100, back.end()), second);
    EXPECT_EQ(store.read(nullptr, &store, back.data(), 100, 61), -1);  // past the copy
    store.close(nullptr, &store);
    EXPECT_EQ(store.memory, nullptr);
}

// A load after an incremental start does not begin a second decode; the steps go on.
TEST(JpegReader, LoadAfterAnIncrementalStartLeavesTheSteps) {
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/baseline.jpg");
    DocPtr doc = newDocument("-incrend on");
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(doc.get(), stream);
    rbuf_Append(buffer, bytes.data(), long(bytes.size()));
    rbuf_SetDone(buffer);
    ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
    EXPECT_EQ(doc_Load(doc.get()), -1);
    EXPECT_EQ(doc_IsComplete(doc.get()), 0);
    EXPECT_EQ(doc_StepIncremental(doc.get()), 1);
    EXPECT_EQ(doc_IsComplete(doc.get()), 1);
    EXPECT_EQ(jpegOf(doc)->image, nullptr);  // the picture holds the canvas
}

// Destroyed half-way, the document releases the decoder, the stream and the canvas once.
TEST(JpegReader, DestroyHalfWay) {
    std::vector<std::uint8_t> bytes = fixtureBytes("jpeg/progressive.jpg");
    for (std::size_t part : {std::size_t(10), std::size_t(2300), bytes.size()}) {
        DocPtr doc = newDocument("-incrend on");
        Stream* stream = strm_OpenMemory(nullptr, 8192);
        auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
        doc_SetStream(doc.get(), stream);
        rbuf_Append(buffer, bytes.data(), long(part));
        ASSERT_EQ(doc_LoadIncremental(doc.get()), 0);
        doc_StepIncremental(doc.get());
        doc_StepIncremental(doc.get());
        EXPECT_EQ(doc_GetPictureCount(doc.get()), part > 2048 ? 1 : -1);
    }
}

TEST(JpegReader, DecodeModes) {
    jpeg_decompress_struct d{};
    d.jpeg_color_space = JCS_YCbCr;
    jpegrd_SetDecodeMode(&d, JPEG_MODE_24BIT);
    EXPECT_FALSE(d.quantize_colors);
    EXPECT_EQ(d.out_color_space, JCS_EXT_BGRX);
    jpegrd_SetDecodeMode(&d, JPEG_MODE_ONE_PASS);
    EXPECT_TRUE(d.quantize_colors);
    EXPECT_FALSE(d.two_pass_quantize);
    EXPECT_EQ(d.desired_number_of_colors, 256);
    EXPECT_EQ(d.out_color_space, JCS_EXT_BGR);
    jpegrd_SetDecodeMode(&d, JPEG_MODE_TWO_PASS);
    EXPECT_TRUE(d.two_pass_quantize);
    EXPECT_EQ(jpegrd_RedComponent(), 2);
    EXPECT_EQ(jpegrd_GreenComponent(), 1);
    EXPECT_EQ(jpegrd_BlueComponent(), 0);
}

}  // namespace
