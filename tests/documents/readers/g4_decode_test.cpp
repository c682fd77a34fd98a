#include "documents/readers/g4_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/stream.h"
#include "tests/documents/readers/raw_decode.h"
#include "tests/support/support.h"

namespace {

using Data = std::vector<std::uint8_t>;

// Packs a string of '0' and '1' (blanks ignored) most significant bit first, zero-padded.
Data bits(const std::string& text) {
    Data out;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= std::uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

Data reversed(Data data) {
    for (auto& b : data) {
        std::uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= std::uint8_t(0x80 >> i);
        b = r;
    }
    return data;
}

struct Image {
    int width = 0;
    int height = 0;
    int stride = 0;
    Data bytes;
    bool black(int x, int y) const { return qvtest::bitSet(&bytes[std::size_t(y * stride)], x); }
};

Image decode(const Data& data, int width, int height, int bitOrder = 0) {
    Image image{width, height, (width + 7) / 8, {}};
    image.bytes.assign(std::size_t(image.stride * height), 0);
    g4dec_DecodeImage(nullptr, image.bytes.data(), width, height, 0, image.stride, data.data(),
                      std::uint32_t(data.size()), 0, bitOrder, nullptr, nullptr, nullptr);
    return image;
}

void expectSame(const Image& image, const qvtest::RawDecode& want) {
    ASSERT_EQ(image.width, want.width);
    ASSERT_EQ(image.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(image.black(x, y), want.black(x, y)) << x << "," << y;
}

const char* const kFixtures[] = {"text", "noise", "wide", "tall"};

}  // namespace

// Strips that libtiff coded, against tifftopnm's decode: from memory in both bit orders, and
// from a stream.
TEST(G4Decoder, MatchesLibtiffStrips) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        const std::string base = qvtest::fixture(std::string("g4/") + name);
        const Data data = qvtest::readFile(base + ".g4raw");
        const qvtest::RawDecode want = qvtest::readRawDecode(base + ".decoded.pbm");
        ASSERT_GT(want.height, 0);
        expectSame(decode(data, want.width, want.height), want);
        expectSame(decode(reversed(data), want.width, want.height, 1), want);

        Stream* stream = strm_OpenFile((base + ".g4raw").c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        Image fromStream{want.width, want.height, (want.width + 7) / 8, {}};
        fromStream.bytes.assign(std::size_t(fromStream.stride * want.height), 0);
        g4dec_DecodeImage(stream, fromStream.bytes.data(), want.width, want.height, 0,
                          fromStream.stride, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
        strm_Close(stream);
        expectSame(fromStream, want);
    }
}

// Single rows coded by hand: mode codes, then run codes of T.4's tables.
TEST(G4Decoder, HandCodedRows) {
    struct Case {
        const char* what;
        int width;
        const char* code;
        std::vector<std::uint8_t> row;
        int result;
    } cases[] = {
        {"all white: one V0", 16, "1", {0x00, 0x00}, 0},
        {"17 black at column 3", 24, "001 1000 0000011000 1", {0x1F, 0xFF, 0xF0}, 0},
        {"VR1 past the end is clipped", 16, "011", {0x00, 0x00}, 0},
        {"white 2, black 2, then VR1 to the end", 16, "001 0111 11 011", {0x30, 0x00}, 0},
        {"extension code, then V0", 8, "0000001 1", {0x00}, -1},
        {"fill bits before the mode", 8, "0000000 0000000 1", {0x00}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Data data = bits(c.code);
        G4Decoder* d = g4dec_Create(nullptr, data.data(), std::uint32_t(data.size()), c.width, 1,
                                    (c.width + 7) / 8, 0);
        ASSERT_NE(d, nullptr);
        d->ownsData = 0;
        std::vector<std::uint8_t> row(c.row.size(), 0);
        EXPECT_EQ(g4dec_DecodeRow(d, row.data(), 0, c.width, 1), c.result);
        EXPECT_EQ(row, c.row);
        g4dec_Destroy(d);
    }
}

// Codes at the edges of the decoder's lookup: fill bits inside a run code (walked past the
// table), the longest code, and data that ends inside a code; in both bit orders, with the bits
// used by the row (the position the next row starts from).
TEST(G4Decoder, CodesAtTheEdgesOfTheLookup) {
    struct Case {
        const char* what;
        int width;
        const char* code;
        int blackFrom, blackTo;  // the row's black columns
        int bitsUsed;
    } cases[] = {
        {"fill bits inside a white code", 16, "001 00000000 000111 11 1", 1, 3, 20},
        {"a 13-bit black make-up code", 700, "001 1000 0000001001010 0000110111 1", 3, 643, 31},
        {"data ends inside a black code", 16, "001 0111 0000", 0, 0, 16},
        {"data ends inside a mode code", 16, "001 1000 11 0", 3, 5, 16},
    };
    for (const Case& c : cases) {
        for (int bitOrder : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (bitOrder ? ", least significant bit first" : ""));
            const Data code = bits(c.code);
            const Data data = bitOrder ? reversed(code) : code;
            G4Decoder* d = g4dec_Create(nullptr, data.data(), std::uint32_t(data.size()), c.width,
                                        2, (c.width + 7) / 8, bitOrder);
            ASSERT_NE(d, nullptr);
            d->ownsData = 0;
            std::vector<std::uint8_t> row(std::size_t((c.width + 7) / 8), 0);
            EXPECT_EQ(g4dec_DecodeRow(d, row.data(), 0, c.width, 1), 0);
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(qvtest::bitSet(row.data(), x), x >= c.blackFrom && x < c.blackTo) << x;
            int unread = 0;
            for (int m = d->currentMask; m & 0xFF; m = bitOrder ? m << 1 : m >> 1)
                ++unread;
            EXPECT_EQ(g4dec_Tell(d) * 8 - unread, c.bitsUsed);
            g4dec_Destroy(d);
        }
    }
}

// 1,800 white columns are the make-up 1,792 and the terminating 8; 200 black ones 192 and 8.
TEST(G4Decoder, ExtendedMakeUpCodes) {
    Data data = bits("001 00000001000 10011 000011001001 000101");
    Image image = decode(data, 2000, 1);
    for (int x = 0; x < 2000; ++x)
        ASSERT_EQ(image.black(x, 0), x >= 1800) << x;
}

// The second row refers to the first: V0 under each change copies it.
TEST(G4Decoder, VerticalModesFollowTheReferenceLine) {
    // Row 0: black 4..11 (horizontal 4 white, 8 black; V0 to the end). Row 1: V0 V0 V0 copies
    // it; row 2: VR1 VL1 V0 gives black 5..10.
    Data data = bits("001 1011 000101 1   1 1 1   011 010 1");
    Image image = decode(data, 16, 3);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(image.black(x, 0), x >= 4 && x < 12) << x;
        EXPECT_EQ(image.black(x, 1), x >= 4 && x < 12) << x;
        EXPECT_EQ(image.black(x, 2), x >= 5 && x < 11) << x;
    }
}

// Data cut in the middle of a row ends that row; the rows after it come out white.
TEST(G4Decoder, TruncatedDataEndsTheImage) {
    const std::string base = qvtest::fixture("g4/text");
    Data data = qvtest::readFile(base + ".g4raw");
    const qvtest::RawDecode want = qvtest::readRawDecode(base + ".decoded.pbm");
    data.resize(data.size() / 2);
    Image image = decode(data, want.width, want.height);
    int firstDifferent = want.height;
    for (int y = 0; y < want.height && firstDifferent == want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (image.black(x, y) != want.black(x, y)) {
                firstDifferent = y;
                break;
            }
    ASSERT_LT(firstDifferent, want.height);
    ASSERT_GT(firstDifferent, 0);
    for (int y = firstDifferent + 1; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_FALSE(image.black(x, y)) << x << "," << y;

    // From a stream, the bits past its end are ones: V0 codes that repeat the row above.
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("cut"), data);
    Stream* stream = strm_OpenFile(dir.file("cut").c_str(), "rb");
    Image fromStream{want.width, want.height, (want.width + 7) / 8, {}};
    fromStream.bytes.assign(std::size_t(fromStream.stride * want.height), 0);
    g4dec_DecodeImage(stream, fromStream.bytes.data(), want.width, want.height, 0,
                      fromStream.stride, nullptr, 0, 0, 0, nullptr, nullptr, nullptr);
    strm_Close(stream);
    for (int y = 0; y < firstDifferent; ++y)
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(fromStream.black(x, y), want.black(x, y)) << x << "," << y;
    const auto rowOf = [&](int y) {
        return Data(fromStream.bytes.begin() + y * fromStream.stride,
                    fromStream.bytes.begin() + (y + 1) * fromStream.stride);
    };
    for (int y = firstDifferent + 2; y < want.height; ++y)
        ASSERT_EQ(rowOf(y), rowOf(firstDifferent + 1)) << y;
}

// Hostile lines: more changes than a line holds end the row; a decoder that cannot be made
// (too wide, or a stride too short) leaves the output alone.
TEST(G4Decoder, BoundsOfHostileData) {
    std::string code = "";
    for (int i = 0; i < 5001; ++i)
        code += "001 00110101 0000110111 ";  // horizontal, white 0, black 0
    Data data = bits(code);
    G4Decoder* d = g4dec_Create(nullptr, data.data(), std::uint32_t(data.size()), 8, 1, 1, 0);
    ASSERT_NE(d, nullptr);
    d->ownsData = 0;
    std::uint8_t row[4] = {};
    EXPECT_EQ(g4dec_DecodeRow(d, row, 0, 8, 1), -1);
    EXPECT_EQ(d->referenceCount, G4_MAX_CHANGES);
    g4dec_Destroy(d);

    Data ones(16, 0xFF);
    EXPECT_EQ(g4dec_Create(nullptr, ones.data(), 16, G4_MAX_WIDTH + 1, 1, 9000, 0), nullptr);
    EXPECT_EQ(g4dec_Create(nullptr, ones.data(), 16, 17, 1, 2, 0), nullptr);
    std::vector<std::uint8_t> out(4, 0xAA);
    g4dec_DecodeImage(nullptr, out.data(), 17, 1, 0, 2, ones.data(), 16, 0, 0, nullptr, nullptr,
                      nullptr);
    EXPECT_EQ(out, std::vector<std::uint8_t>(4, 0xAA));
}

namespace {

struct Report {
    int code;
    bool hasBox;
    double ymin, ymax;
};

int recordProgress(int code, void* context, void*, void* extra) {
    auto* reports = static_cast<std::vector<Report>*>(context);
    auto* box = static_cast<Box*>(extra);
    reports->push_back({code, box != nullptr, box ? box->ymin : 0, box ? box->ymax : 0});
    return 0;
}

}  // namespace

// 100 rows: an update after every 10 rows once a row passes the mark, each reaching 5 rows
// back, and one for the rows left at the end.
TEST(G4Decoder, ProgressRhythm) {
    Data data = bits(std::string(100, '1'));
    std::vector<std::uint8_t> out(100 * 2, 0);
    std::vector<Report> reports;
    int image = 0;
    g4dec_DecodeImage(nullptr, out.data(), 16, 100, 0, 2, data.data(), std::uint32_t(data.size()),
                      0, 0, recordProgress, &reports, &image);
    ASSERT_EQ(reports.size(), 11u);
    EXPECT_EQ(reports[0].code, PROGRESS_PICTURE_START);
    EXPECT_EQ(reports[1].code, PROGRESS_UPDATE);
    EXPECT_EQ(reports[1].ymin, 0);
    EXPECT_EQ(reports[1].ymax, 10);
    EXPECT_EQ(reports[2].ymin, 5);
    EXPECT_EQ(reports[2].ymax, 20);
    EXPECT_EQ(reports[9].ymin, 75);
    EXPECT_EQ(reports[9].ymax, 90);
    EXPECT_EQ(reports[10].ymin, 85);
    EXPECT_EQ(reports[10].ymax, 100);
}

// Rows of a banded canvas on demand: checkpoints recorded on the way, restored in a later pass,
// and refused when the line would not fit the band's buffer.
TEST(G4Decoder, BandCheckpoints) {
    const std::string base = qvtest::fixture("g4/tall");
    Data data = qvtest::readFile(base + ".g4raw");
    const qvtest::RawDecode want = qvtest::readRawDecode(base + ".decoded.pbm");
    Canvas* canvas = canvas_CreateBanded(want.width, want.height, 1);
    ASSERT_NE(canvas, nullptr);
    std::vector<std::uint8_t> row(std::size_t(canvas_GetStride(canvas) + 10));
    auto expectRow = [&](int y) {
        for (int x = 0; x < want.width; ++x)
            ASSERT_EQ(qvtest::bitSet(row.data(), x), want.black(x, y)) << x << "," << y;
    };
    auto newDecoder = [&]() {
        G4Decoder* d = g4dec_Create(nullptr, data.data(), std::uint32_t(data.size()), want.width,
                                    want.height, canvas_GetStride(canvas), 0);
        d->ownsData = 0;
        return d;
    };

    canvas_BeginRowPass(canvas);  // no checkpoint counts as recorded yet
    G4Decoder* d = newDecoder();
    for (int y : {130, 131, 700}) {
        ASSERT_EQ(g4dec_ProduceRow(d, canvas, y, row.data(), 0), 0);
        expectRow(y);
    }
    EXPECT_EQ(d->rowsDecoded, 701);
    EXPECT_TRUE(canvas_IsBandRecorded(canvas, 10));
    EXPECT_FALSE(canvas_IsBandRecorded(canvas, 11));
    // Going back restarts at the nearest band before.
    ASSERT_EQ(g4dec_ProduceRow(d, canvas, 200, row.data(), 0), 0);
    expectRow(200);
    EXPECT_EQ(d->rowsDecoded, 701 + 200 - 192 + 1);
    g4dec_Destroy(d);

    canvas_SetBandsReady(canvas, 1);
    d = newDecoder();
    ASSERT_EQ(g4dec_ProduceRow(d, canvas, 700, row.data(), 0), 0);
    expectRow(700);
    EXPECT_EQ(d->rowsDecoded, 700 - 640 + 1);
    // Band 12 was never recorded: 760 comes from 700 onwards, and band 11 is recorded on the way.
    ASSERT_EQ(g4dec_ProduceRow(d, canvas, 760, row.data(), 0), 0);
    expectRow(760);
    EXPECT_EQ(d->rowsDecoded, 700 - 640 + 1 + 60);
    EXPECT_TRUE(canvas_IsBandRecorded(canvas, 11));
    g4dec_Destroy(d);
    canvas_Release(canvas);

    // A line of 100 changes does not fit the 72-byte buffer of an 8-pixel canvas.
    std::string code;
    for (int i = 0; i < 50; ++i)
        code += "001 00110101 0000110111 ";
    Data hostile = bits(code + "1");
    Canvas* narrow = canvas_CreateBanded(8, 70, 1);
    canvas_BeginRowPass(narrow);
    G4Decoder* h =
        g4dec_Create(nullptr, hostile.data(), std::uint32_t(hostile.size()), 8, 70, 1, 0);
    h->ownsData = 0;
    g4dec_DecodeRow(h, nullptr, 0, 8, 0);
    EXPECT_EQ(g4dec_RecordBand(h, narrow, 1), -1);
    EXPECT_FALSE(canvas_IsBandRecorded(narrow, 1));
    EXPECT_EQ(g4dec_RestoreBand(h, narrow, 1), -1);
    g4dec_Destroy(h);
    canvas_Release(narrow);
}

// A checkpoint whose line is out of order is refused (the decoding relies on ordered lines);
// the same checkpoint in order restores.
TEST(G4Decoder, CheckpointOutOfOrderIsRefused) {
    const std::string base = qvtest::fixture("g4/tall");
    Data data = qvtest::readFile(base + ".g4raw");
    const qvtest::RawDecode want = qvtest::readRawDecode(base + ".decoded.pbm");
    Canvas* canvas = canvas_CreateBanded(want.width, want.height, 1);
    ASSERT_NE(canvas, nullptr);
    canvas_BeginRowPass(canvas);
    G4Decoder* d = g4dec_Create(nullptr, data.data(), std::uint32_t(data.size()), want.width,
                                want.height, canvas_GetStride(canvas), 0);
    ASSERT_NE(d, nullptr);
    d->ownsData = 0;
    std::vector<std::uint8_t> row(std::size_t(canvas_GetStride(canvas) + 10));
    // The first band after row 0 whose line has two changes.
    int band = 0;
    std::uint16_t line[3] = {};
    for (int b = 1; b * CANVAS_BAND_ROWS < want.height && band == 0; ++b) {
        ASSERT_EQ(g4dec_ProduceRow(d, canvas, b * CANVAS_BAND_ROWS, row.data(), 0), 0);
        ASSERT_TRUE(canvas_IsBandRecorded(canvas, b));
        std::memcpy(line, canvas_GetBandCheckpoints(canvas)[b], sizeof line);
        if (line[0] >= 2 && line[1] < line[2]) band = b;
    }
    ASSERT_GT(band, 0);
    std::uint8_t* buffer = canvas_GetBandCheckpoints(canvas)[band];
    const std::uint16_t swapped[2] = {line[2], line[1]};
    std::memcpy(buffer + 2, swapped, sizeof swapped);
    EXPECT_EQ(g4dec_RestoreBand(d, canvas, band), -1);
    std::memcpy(buffer + 2, line + 1, sizeof swapped);
    EXPECT_EQ(g4dec_RestoreBand(d, canvas, band), 0);
    g4dec_Destroy(d);
    canvas_Release(canvas);
}
