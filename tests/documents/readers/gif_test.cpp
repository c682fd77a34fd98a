#include "documents/readers/gif.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;
using Rgb = std::array<int, 3>;
using ByteVector = std::vector<std::uint8_t>;

// Ties the document's lifetime to its scope, so a test that leaves early through a failed ASSERT
// still destroys it, along with whatever the document holds at that moment.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// Pictures are numbered from 1 and layers from 0; the pixels of a loaded GIF are in layer 0 of
// picture 1.
Canvas* canvasOf(const Document* doc) {
    return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc, 1), 0));
}

// Copies stride times height bytes, so padding at the row ends would be part of a comparison. A
// null canvas gives an empty vector, which lets two loads that both ended without a picture
// compare as equal.
ByteVector bitsOf(const Canvas* canvas) {
    if (!canvas) return {};
    const std::uint8_t* bits = canvas_GetBits(canvas);
    return ByteVector(
        bits, bits + std::size_t(canvas_GetStride(canvas)) * std::size_t(canvas_GetHeight(canvas)));
}

// Goes from pixel to index to palette entry, so the canvas must have its palette. A load that
// failed after making the picture leaves none, and its canvas can only be compared through bitsOf.
Rgb colourOf(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    clr_GetColor(clr_GetTable(canvas_GetPalette(canvas)), canvas_GetPixel(canvas, x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// A finished memory stream over the bytes: a whole file as the browser delivered it.
Stream* memoryStream(const ByteVector& bytes) {
    // An empty file still asks for a buffer of 1 byte, so the capacity is not zero.
    const long size = long(std::max<std::size_t>(bytes.size(), 1));
    Stream* stream = strm_OpenMemory(nullptr, size);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    rbuf_Append(buffer, bytes.data(), long(bytes.size()));
    // Without the mark the reader would answer that it awaits more data where the bytes run out,
    // instead of deciding between success and failure.
    rbuf_SetDone(buffer);
    return stream;
}

struct Loaded {
    DocPtr doc;
    int result = 0;
    Canvas* canvas() const { return canvasOf(doc.get()); }
};

// The stream goes over to the document and the load closes it, so neither this function nor its
// callers call strm_Close. The answer is kept beside the document because the failure tests
// inspect the document after a -1.
Loaded loadStream(Stream* stream, const char* options = nullptr) {
    Loaded out;
    out.doc.reset(doc_Create(FT_GIF));
    doc_SetStream(out.doc.get(), stream);
    doc_ApplyOptions(out.doc.get(), options);
    out.result = doc_Load(out.doc.get());
    return out;
}

Loaded loadFile(const std::string& path) {
    Stream* stream = strm_OpenFile(path.c_str(), "rb");
    // EXPECT rather than ASSERT, since the fatal form returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_NE(stream, nullptr) << path;
    return loadStream(stream);
}

Loaded loadBytes(const ByteVector& bytes, const char* options = nullptr) {
    return loadStream(memoryStream(bytes), options);
}

// Feeds the bytes in blocks through a receive buffer of the given capacity, stepping the
// document after each block and once more after the buffer is marked done, as the plug-in
// does while the browser streams a file.
struct Streamed {
    DocPtr doc;
    int result = 0;            // the finishing step's answer
    std::vector<int> answers;  // of every step
    long capacity = 0;         // of the buffer at the end
    Canvas* canvas() const { return canvasOf(doc.get()); }
};

// The first answer other than 0 ends the feeding and becomes the result. If all bytes went in and
// the answer is still 0, the buffer is marked done and one more step has to settle it. The default
// options turn incrend on, and a caller that passes its own string must include it if it wants
// progress reports.
Streamed streamBytes(const ByteVector& bytes, std::size_t block, long capacity,
                     const std::string& options = "-incrend on",
                     ProgressCallback callback = nullptr, void* context = nullptr) {
    Streamed out;
    out.doc.reset(doc_Create(FT_GIF));
    Stream* stream = strm_OpenMemory(nullptr, capacity);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(out.doc.get(), stream);
    doc_ApplyOptions(out.doc.get(), options.c_str());
    doc_SetProgressCallback(out.doc.get(), callback, context);
    std::size_t pos = 0;
    int stalled = 0;
    int answer = 0;
    while (pos < bytes.size() && answer == 0) {
        // The append may take fewer bytes than offered when the buffer is nearly full. The
        // position moves by what was taken, so the remainder is offered again after the next step
        // has made room.
        long n = rbuf_Append(buffer, bytes.data() + pos, long(std::min(block, bytes.size() - pos)));
        pos += std::size_t(n);
        answer = doc_StepIncremental(out.doc.get());
        out.answers.push_back(answer);
        // Counts appends in a row that took nothing. One or two are tolerated because the step
        // that follows may consume bytes or enlarge the buffer; the third in a row is reported, as
        // a decoder that does neither would keep this loop running forever.
        stalled = n == 0 ? stalled + 1 : 0;
        if (stalled > 2) {
            ADD_FAILURE() << "the buffer stays full while the decoder waits";
            break;
        }
    }
    // Skipped when the document has already finished or failed, so that the earlier answer stands
    // as the result.
    if (answer == 0) {
        rbuf_SetDone(buffer);
        answer = doc_StepIncremental(out.doc.get());
        out.answers.push_back(answer);
    }
    out.result = answer;
    out.capacity = rbuf_GetCapacity(buffer);
    return out;
}

// netpbm's plain decode (P1, P2 or P3) as one colour per pixel.
struct Plain {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;
};

// The header must hold no comment lines, as the fields are read straight after one another. A file
// that cannot be opened leaves the size at 0 x 0 and no pixels, which the caller's size checks
// then catch.
Plain readPlain(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    Plain plain;
    in >> magic >> plain.width >> plain.height;
    // P1 has no maximum value in its header and its digits may stand without spaces between them,
    // so they are read as characters, where 1 is black.
    if (magic == "P1") {
        char c;
        while (in >> c)
            plain.pixels.push_back(c == '1' ? Rgb{0, 0, 0} : Rgb{255, 255, 255});
        return plain;
    }
    int maxval = 255;
    in >> maxval;
    // Scales a sample to 0..255 with truncating division: with a maximum of 15, level 7 becomes 7
    // * 255 / 15 = 119.
    auto level = [&](int v) { return v * 255 / maxval; };
    // A P3 pixel takes three samples; a P2 pixel takes one, which is copied to all three channels.
    for (int r, g, b; in >> r;) {
        if (magic == "P3") {
            in >> g >> b;
        } else {
            g = b = r;
        }
        plain.pixels.push_back({level(r), level(g), level(b)});
    }
    return plain;
}

// Hand-made files. Colour i of a built global table is (i, 255 - i, 7i mod 256).
Rgb builtColour(int i) {
    return {i, 255 - i, (7 * i) % 256};
}

// Writes the signature, the screen descriptor and, if asked for, the global table of 2 <<
// sizeField colours. The default size field 2 gives 8 colours, so the file starts with 6 + 7 + 24
// = 37 bytes. With global false the size field is still written but no table follows.
Bytes gifStart(int width, int height, int sizeField = 2, bool global = true,
               const char* signature = "GIF89a", int aspect = 0) {
    Bytes b;
    b.text(signature).u16le(unsigned(width)).u16le(unsigned(height));
    b.u8((global ? 0x80u : 0u) | unsigned(sizeField)).u8(0).u8(unsigned(aspect));
    if (global)
        for (int i = 0; i < (2 << sizeField); ++i) {
            Rgb c = builtColour(i);
            b.u8(unsigned(c[0])).u8(unsigned(c[1])).u8(unsigned(c[2]));
        }
    return b;
}

// One code and the number of bits it takes in the stream. The width is stored with each code so
// that a test can write sequences an encoder would not produce.
struct Code {
    int value;
    int bits;
};

// Codes packed low bits first, as a GIF encoder writes them.
ByteVector packCodes(const std::vector<Code>& codes) {
    // The codes 4, 1, 7, 5 of 3 bits each show the order: the first three give 4 + (1 << 3) + (7
    // << 6) = 460 in 9 bits, so 0xCC goes out and a 1 remains; adding 5 << 1 makes the last byte
    // 0x0B.
    ByteVector packed;
    std::uint32_t acc = 0;
    int have = 0;
    for (const Code& c : codes) {
        acc |= std::uint32_t(c.value) << have;
        have += c.bits;
        // Leaves fewer than 8 bits waiting, so the next code of up to 12 bits fits in the 32-bit
        // accumulator.
        while (have >= 8) {
            packed.push_back(std::uint8_t(acc & 0xFF));
            acc >>= 8;
            have -= 8;
        }
    }
    // The bits left over go into a last byte whose upper bits are zero.
    if (have > 0) packed.push_back(std::uint8_t(acc));
    return packed;
}

// The length has to fit in one byte, so at most 255 bytes may be passed. An empty vector would
// write a lone 0, which a reader takes as the terminator.
void putSubBlock(Bytes& b, const ByteVector& data) {
    b.u8(unsigned(data.size()));
    for (std::uint8_t c : data)
        b.u8(c);
}

// Packed codes in sub-blocks of up to 255 bytes, then the terminator.
void putCodes(Bytes& b, const std::vector<Code>& codes) {
    // With no codes the loop below does not run and the image data is the terminator alone.
    const ByteVector packed = packCodes(codes);
    for (std::size_t i = 0; i < packed.size(); i += 255)
        putSubBlock(b, ByteVector(packed.begin() + long(i),
                                  packed.begin() + long(std::min(i + 255, packed.size()))));
    b.u8(0);
}

// The descriptor of an image and its minimum code size, without the data.
void putDescriptor(Bytes& b, int left, int top, int width, int height, int flags, int minCodeSize) {
    // The flags are written as given and no local table is added. These are 11 bytes in all: the
    // separator, four 16-bit fields, the flags and the code size.
    b.u8(0x2C).u16le(unsigned(left)).u16le(unsigned(top)).u16le(unsigned(width));
    b.u16le(unsigned(height)).u8(unsigned(flags)).u8(unsigned(minCodeSize));
}

// Every pixel as a literal code, at the widths a decoder reads them: a clear code first and
// again once the table reaches clearAt codes, the end code last.
std::vector<Code> literalCodes(int minCodeSize, const std::vector<int>& pixels,
                               int clearAt = 4000) {
    const int clear = 1 << minCodeSize;
    int size = minCodeSize + 1;
    int nextFree = clear + 2;
    bool first = true;
    std::vector<Code> codes{{clear, size}};
    for (int p : pixels) {
        if (nextFree >= clearAt) {
            codes.push_back({clear, size});
            size = minCodeSize + 1;
            nextFree = clear + 2;
            first = true;
        }
        codes.push_back({p, size});
        if (!first && ++nextFree >= (1 << size) && size < 12) ++size;
        first = false;
    }
    codes.push_back({clear + 1, size});
    return codes;
}

void putImage(Bytes& b, int left, int top, int width, int height, int flags, int minCodeSize,
              const std::vector<Code>& codes) {
    putDescriptor(b, left, top, width, height, flags, minCodeSize);
    putCodes(b, codes);
}

// Repeatable indices below colours. The i / 7 term shifts the sequence by one every 7 pixels,
// which breaks the short period: with 8 colours, pixel 7 is (35 + 1) % 8 = 4 and not 3.
std::vector<int> pattern(int count, int colours) {
    std::vector<int> pixels;
    for (int i = 0; i < count; ++i)
        pixels.push_back((i * 5 + i / 7) % colours);
    return pixels;
}

// A 4 x 3 image whose one data sub-block holds 4 bytes more than its codes.
Bytes paddedImage() {
    Bytes b = gifStart(4, 3);
    putDescriptor(b, 0, 0, 4, 3, 0, 3);
    ByteVector data = packCodes(literalCodes(3, pattern(12, 8)));
    data.insert(data.end(), 4, 0);
    putSubBlock(b, data);
    return b;
}

// A 4 x 3 image of the 8 colours of a size-2 table, with a trailer.
ByteVector smallGif(const std::vector<int>& pixels = pattern(12, 8)) {
    Bytes b = gifStart(4, 3);
    putImage(b, 0, 0, 4, 3, 0, 3, literalCodes(3, pixels));
    b.u8(0x3B);
    return b.data();
}

ByteVector fixtureBytes(const std::string& name) {
    return qvtest::readFile(qvtest::fixture(name));
}

// One progress call as it looked at that moment; box has meaning only when hasBox is set.
struct Report {
    int code = 0;
    bool hasBox = false;
    Box box;
    ByteVector bits;
};

// The context must point to a vector of Report. The pixels and the box are copied at once because
// decoding goes on writing to the same canvas after the callback returns.
int recordProgress(int code, void* context, void* image, void* extra) {
    Report r;
    r.code = code;
    if (extra) {
        r.hasBox = true;
        r.box = *static_cast<Box*>(extra);
    }
    r.bits = bitsOf(static_cast<Canvas*>(image));
    static_cast<std::vector<Report>*>(context)->push_back(r);
    return 0;
}

// Local colour tables (over a global one, or alone), global tables larger than the code size
// addresses, and a transparent colour, whose decode is laid over the window's white.
const char* const kFixtures[] = {"noise",           "interlaced",  "ramp",        "text",
                                 "ramp-interlaced", "frames",      "transparent", "local",
                                 "local-only",      "code-size-2", "code-size-4"};

}  // namespace

// Files from ImageMagick and netpbm against netpbm's own decode of their first image, read
// from a file whole.
TEST(GifReader, MatchesIndependentDecodes) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        Loaded loaded = loadFile(qvtest::fixture(std::string("gif/") + name + ".gif"));
        Plain plain = readPlain(qvtest::fixture(std::string("gif/") + name + ".plain.pnm"));
        ASSERT_EQ(loaded.result, 0);
        EXPECT_EQ(doc_IsComplete(loaded.doc.get()), 1);
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr);  // closed by the load
        // The decoder's working state must be gone as soon as the load is over, not only when the
        // document is destroyed.
        EXPECT_EQ(static_cast<GifDocument*>(loaded.doc.get())->state, nullptr);
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1);
        Canvas* canvas = loaded.canvas();
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas_GetDepth(canvas), 8);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        // Guards the indexing below against an expected file that was cut short.
        ASSERT_EQ(plain.pixels.size(), std::size_t(plain.width) * std::size_t(plain.height));
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(colourOf(canvas, x, y), plain.pixels[std::size_t(y * plain.width + x)])
                    << x << "," << y;
    }
}

// Whole, and in blocks of 1, 7 and 100 bytes through a small receive buffer that the decoder
// has to enlarge for the colour tables: the same pixels, with every step before the last
// awaiting more data.
TEST(GifReader, StreamedInBlocksGivesTheSamePixels) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        ByteVector bytes = fixtureBytes(std::string("gif/") + name + ".gif");
        Loaded whole = loadBytes(bytes);
        ASSERT_EQ(whole.result, 0);
        ByteVector want = bitsOf(whole.canvas());
        ASSERT_FALSE(want.empty());
        struct Feed {
            std::size_t block;
            // The first entry gives the whole file in one block to a buffer of just that size. In
            // the last one the block is larger than the buffer.
            long capacity;
        } feeds[] = {{bytes.size(), long(bytes.size())}, {1, 16}, {7, 16}, {100, 64}};
        for (const Feed& f : feeds) {
            SCOPED_TRACE(f.block);
            Streamed streamed = streamBytes(bytes, f.block, f.capacity);
            EXPECT_EQ(streamed.result, 1);
            ASSERT_FALSE(streamed.answers.empty());
            // The last answer is left out, being the 1 checked above. A 1 or -1 any earlier would
            // mean that the document settled before its bytes were complete.
            for (std::size_t i = 0; i + 1 < streamed.answers.size(); ++i)
                ASSERT_EQ(streamed.answers[i], 0) << "step " << i;
            EXPECT_EQ(doc_IsComplete(streamed.doc.get()), 1);
            EXPECT_EQ(doc_IsLoadingIncrementally(streamed.doc.get()), 0);
            EXPECT_EQ(doc_GetPictureCount(streamed.doc.get()), 1);
            EXPECT_EQ(bitsOf(streamed.canvas()), want);
            EXPECT_EQ(canvas_GetPalette(streamed.canvas())->table->size,
                      canvas_GetPalette(whole.canvas())->table->size);
        }
    }
}

// The buffer grows to the longest run a stage reads: 768 bytes of a 256-colour table.
TEST(GifReader, EnlargesTheReceiveBufferForLongRuns) {
    // Starts at 16 bytes so that growth is unavoidable. The upper bound ties the growth to the run
    // being read: 256 entries of 3 bytes, and less than twice that.
    Streamed streamed = streamBytes(fixtureBytes("gif/noise.gif"), 5, 16);
    EXPECT_EQ(streamed.result, 1);
    EXPECT_GE(streamed.capacity, 768);
    EXPECT_LT(streamed.capacity, 2 * 768);
}

TEST(GifReader, HaveBytes) {
    EXPECT_EQ(gifrd_HaveBytes(nullptr, 1000), 1);  // a file: always

    Stream* stream = strm_OpenMemory(nullptr, 8);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    rbuf_Append(buffer, "abc", 3);
    EXPECT_EQ(gifrd_HaveBytes(buffer, 3), 1);
    EXPECT_EQ(gifrd_HaveBytes(buffer, 4), 0);
    EXPECT_EQ(rbuf_GetCapacity(buffer), 8);  // room enough already
    // The answer is still no, but the request has enlarged the buffer. Otherwise 20 bytes could
    // not ever gather in a buffer of 8 and the decoder would wait without end.
    EXPECT_EQ(gifrd_HaveBytes(buffer, 20), 0);
    EXPECT_EQ(rbuf_GetCapacity(buffer), 20);
    EXPECT_EQ(rbuf_GetUnread(buffer), 3);  // the unread bytes moved along
    rbuf_SetDone(buffer);
    // After the mark the answer is yes even with 3 bytes for 20, so a reader must still check for
    // short reads itself.
    EXPECT_EQ(gifrd_HaveBytes(buffer, 20), 1);  // what is there is all there will be
    // No document has taken this stream over, so the test closes it.
    strm_Close(stream);
}

TEST(GifReader, FirstStepsMakeThePictureBeforeItsPixels) {
    ByteVector bytes = smallGif();
    DocPtr doc(doc_Create(FT_GIF));
    doc_SetStream(doc.get(), memoryStream(bytes));
    // doc_LoadIncremental refuses to start without the option, and the refusal leaves the document
    // usable, as the next call shows. doc_StepIncremental has no such condition; the next test
    // runs it without options.
    EXPECT_EQ(doc_LoadIncremental(doc.get()), -1);  // incrend is off

    doc_ApplyOptions(doc.get(), "-incrend on");
    EXPECT_EQ(doc_LoadIncremental(doc.get()), 0);
    Canvas* canvas = canvasOf(doc.get());
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas_GetWidth(canvas), 4);
    // The canvas of 4 x 3 one-byte pixels is there and cleared, although the complete file was
    // already in the buffer.
    EXPECT_EQ(bitsOf(canvas), ByteVector(12, 0));  // no pixel yet

    // A whole load finishes what the incremental start began, on the same picture.
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);
    // The pointer must not change, because whoever was given the canvas at the start may still be
    // displaying it.
    EXPECT_EQ(canvasOf(doc.get()), canvas);
    std::vector<int> want = pattern(12, 8);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(canvas_GetPixel(canvas, i % 4, i / 4), want[std::size_t(i)]) << i;
    // Pixel 1 has index 5, so the colour expected here is (5, 250, 35).
    EXPECT_EQ(colourOf(canvas, 1, 0), builtColour(want[1]));
    EXPECT_EQ(doc_GetStream(doc.get()), nullptr);
}

TEST(GifReader, StepsAfterTheEndRepeatTheAnswer) {
    ByteVector bytes = smallGif();
    DocPtr doc(doc_Create(FT_GIF));
    doc_SetStream(doc.get(), memoryStream(bytes));
    // The whole file is available, yet the first step stops after making the picture and leaves
    // the pixels to the second.
    EXPECT_EQ(doc_StepIncremental(doc.get()), 0);  // the picture is made
    EXPECT_EQ(doc_StepIncremental(doc.get()), 1);
    EXPECT_EQ(doc_StepIncremental(doc.get()), 1);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), 1);

    DocPtr bad(doc_Create(FT_GIF));
    doc_SetStream(bad.get(), memoryStream(Bytes().text("GIF88a").data()));
    EXPECT_EQ(doc_StepIncremental(bad.get()), -1);
    // A failure is remembered like a success: a further step gives -1 again and does not go back
    // to waiting.
    EXPECT_EQ(doc_StepIncremental(bad.get()), -1);
}

// A document destroyed while its file is still arriving frees what its decoder holds.
TEST(GifReader, DestroyMidStreamFreesTheDecoder) {
    ByteVector bytes = fixtureBytes("gif/noise.gif");
    // The cuts stop the decoder in different stages: 3 bytes is inside the signature, 400 is
    // inside the 768-byte colour table that starts at byte 13, and half the file is in the image
    // data.
    for (std::size_t cut : {std::size_t(3), std::size_t(400), bytes.size() / 2}) {
        DocPtr doc(doc_Create(FT_GIF));
        Stream* stream = strm_OpenMemory(nullptr, 8192);
        auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
        doc_SetStream(doc.get(), stream);
        rbuf_Append(buffer, bytes.data(), long(cut));
        EXPECT_EQ(doc_StepIncremental(doc.get()), 0) << cut;
        // A second step with nothing new must go on waiting and not take the lack of bytes for an
        // error. The destruction under test then happens as doc leaves scope at the end of the
        // round.
        EXPECT_EQ(doc_StepIncremental(doc.get()), 0) << cut;
        EXPECT_NE(static_cast<GifDocument*>(doc.get())->state, nullptr);
    }
}

// Reports while incrend is on: the start with the canvas, a box of new rows reaching 5 rows
// back every max(10, width / 10) rows, the whole canvas at the end.
TEST(GifReader, ProgressEveryTenthOfTheWidthInRows) {
    struct Case {
        int width;
        int height;
        // Expected boxes as xmin, ymin, xmax, ymax. At width 100 a report comes every 10 rows, so
        // the second box starts at 10 - 5 = 5; at width 400 it comes every 40 rows and the second
        // starts at 35. Rows after the last full step, such as 30 to 34 of the first case, are
        // covered by the closing report.
        std::vector<std::array<double, 4>> boxes;
    } cases[] = {
        {100, 35, {{0, 0, 100, 10}, {0, 5, 100, 20}, {0, 15, 100, 30}}},
        {400, 90, {{0, 0, 400, 40}, {0, 35, 400, 80}}},
        {30, 12, {{0, 0, 30, 10}}},  // at least 10 rows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Bytes b = gifStart(c.width, c.height);
        putImage(b, 0, 0, c.width, c.height, 0, 3, literalCodes(3, pattern(c.width * c.height, 8)));
        b.u8(0x3B);
        std::vector<Report> reports;
        DocPtr doc(doc_Create(FT_GIF));
        doc_SetStream(doc.get(), memoryStream(b.data()));
        doc_ApplyOptions(doc.get(), "-incrend on");
        doc_SetProgressCallback(doc.get(), recordProgress, &reports);
        ASSERT_EQ(doc_Load(doc.get()), 0);
        // The two extra reports are the one at the start and the closing one, both without a box.
        ASSERT_EQ(reports.size(), c.boxes.size() + 2);
        EXPECT_EQ(reports.front().code, PROGRESS_PICTURE_START);
        EXPECT_FALSE(reports.front().hasBox);
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            const Report& r = reports[i + 1];
            EXPECT_EQ(r.code, PROGRESS_UPDATE);
            ASSERT_TRUE(r.hasBox);
            EXPECT_EQ((std::array<double, 4>{r.box.xmin, r.box.ymin, r.box.xmax, r.box.ymax}),
                      c.boxes[i]);
        }
        EXPECT_EQ(reports.back().code, PROGRESS_UPDATE);
        EXPECT_FALSE(reports.back().hasBox);
        // The pixels copied at the last report equal the final ones, so nothing is drawn after it.
        EXPECT_EQ(reports.back().bits, bitsOf(canvasOf(doc.get())));
    }

    // Without incrend nothing is reported.
    std::vector<Report> reports;
    DocPtr doc(doc_Create(FT_GIF));
    doc_SetStream(doc.get(), memoryStream(smallGif()));
    doc_SetProgressCallback(doc.get(), recordProgress, &reports);
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_TRUE(reports.empty());
}

// Rows 0, 8, 16, then 4, 12, then 2, 6, ..., then the odd rows; after the first pass each
// row also fills the 7 below it, after the second the 3 on each side.
TEST(GifReader, InterlacedPassesFillRowsAhead) {
    ByteVector bytes = fixtureBytes("gif/interlaced.gif");
    std::vector<Report> reports;
    Streamed streamed = streamBytes(bytes, 7, 64, "-incrend on", recordProgress, &reports);
    ASSERT_EQ(streamed.result, 1);
    Canvas* canvas = streamed.canvas();
    ASSERT_NE(canvas, nullptr);
    const int width = canvas_GetWidth(canvas);
    ASSERT_EQ(canvas_GetHeight(canvas), 20);
    const ByteVector final = bitsOf(canvas);
    // Cuts rows at multiples of the width, which requires the fixture's stride to equal its width.
    auto row = [&](const ByteVector& bits, int y) {
        return ByteVector(bits.begin() + y * width, bits.begin() + (y + 1) * width);
    };
    std::vector<ByteVector> passEnds;
    // Picks the reports that cover the whole canvas. The code check drops the start report, which
    // has no box either.
    for (const Report& r : reports)
        if (r.code == PROGRESS_UPDATE && !r.hasBox) passEnds.push_back(r.bits);
    ASSERT_EQ(passEnds.size(), 4u);  // three passes and the end
    EXPECT_EQ(passEnds[3], final);

    // The rows each pass delivers in a picture 20 rows high; together they cover rows 0 to 19 once
    // each.
    const std::vector<int> passRows[4] = {
        {0, 8, 16}, {4, 12}, {2, 6, 10, 14, 18}, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}};
    for (int pass = 0; pass < 3; ++pass)
        for (int later = 0; later < 4; ++later)
            for (int y : passRows[later]) {
                // Rows of the passes done so far must be final, and rows of later passes must
                // still differ. The second half depends on a fixture in which no such row happens
                // to equal the row copied into it.
                if (later <= pass)
                    EXPECT_EQ(row(passEnds[pass], y), row(final, y)) << pass << " row " << y;
                else
                    EXPECT_NE(row(passEnds[pass], y), row(final, y)) << pass << " row " << y;
            }
    for (int y = 1; y <= 7; ++y)
        EXPECT_EQ(row(passEnds[0], y), row(final, 0)) << y;
    // Row 12 of the second pass replaces what row 8 had put into rows 9 to 15.
    for (int y : {9, 10, 11, 13, 14, 15})
        EXPECT_EQ(row(passEnds[1], y), row(final, 12)) << y;
    // The second pass ends with row 12, which reaches no further than row 15, so these rows still
    // hold the copy of row 16 from the first pass.
    for (int y : {17, 18, 19})
        EXPECT_EQ(row(passEnds[1], y), row(final, 16)) << y;
}

// A table without the global flag: the default colours, entry i mod 16.
TEST(GifReader, DefaultPaletteWithoutGlobalTable) {
    // The size field promises 32 colours but the flag is off and no table is written. Index 17
    // must then show default colour 1 and index 31 default colour 15, the same white as index 15.
    Bytes b = gifStart(4, 1, 4, false);
    putImage(b, 0, 0, 4, 1, 0, 5, literalCodes(5, {17, 0, 15, 31}));
    b.u8(0x3B);
    Loaded loaded = loadBytes(b.data());
    ASSERT_EQ(loaded.result, 0);
    Canvas* canvas = loaded.canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(clr_GetTable(canvas_GetPalette(canvas))->size, 256);
    EXPECT_EQ(colourOf(canvas, 0, 0), (Rgb{0, 0, 128}));
    EXPECT_EQ(colourOf(canvas, 1, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(colourOf(canvas, 2, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(colourOf(canvas, 3, 0), (Rgb{255, 255, 255}));
}

// Code streams no encoder writes, against the pixels the string table gives: a first code
// without a clear code before it (the code before it counts as literal 0), strings across an
// interlaced row's end and past the image's end, a code that names the string being made, a
// literal above 255 (its low byte), and a full table, whose next code ends the image.
TEST(GifReader, StringTableEdges) {
    // Clear 4, end 5. 1; 6 = 0 1; 7 = 1 0, of which the 2 x 2 image takes the 1.
    const std::vector<Code> noClear = {{1, 3}, {6, 3}, {7, 4}, {5, 4}};
    // An interlaced 3 x 3 image stores rows 0, 2, 1: 0; 1; 6 = 0 1 across row 0's end;
    // 7 = 1 0; 8 = 0 1 1.
    const std::vector<Code> acrossRows = {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {7, 4}, {8, 4}, {5, 4}};
    // Clear 512, end 513. 300 writes 44; 514 is 44 44 while it is being made.
    const std::vector<Code> wide = {{512, 10}, {300, 10}, {514, 10}, {513, 10}};
    // Codes 258 to 4095 at code size 8: the 3839th literal fills the table, the next ends.
    std::vector<int> afterFull(3839, 1);
    afterFull.push_back(2);
    std::vector<int> fullTable(3839, 1);
    fullTable.resize(64 * 61);
    struct Case {
        const char* what;
        int width, height, flags, codeSize;
        std::vector<Code> codes;
        std::vector<int> pixels;
    } cases[] = {
        {"no clear first, last string cut", 2, 2, 0, 2, noClear, {1, 0, 1, 1}},
        {"across an interlaced row", 3, 3, 0x40, 2, acrossRows, {0, 1, 0, 0, 1, 1, 1, 1, 0}},
        {"literal above 255, string being made", 1, 3, 0, 9, wide, {44, 44, 44}},
        {"full table", 64, 61, 0, 8, literalCodes(8, afterFull, 5000), fullTable},
    };
    for (const Case& c : cases) {
        Bytes b = gifStart(c.width, c.height, 7);
        putImage(b, 0, 0, c.width, c.height, c.flags, c.codeSize, c.codes);
        b.u8(0x3B);
        Loaded loaded = loadBytes(b.data());
        EXPECT_EQ(loaded.result, 0) << c.what;
        ASSERT_NE(loaded.canvas(), nullptr) << c.what;
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(canvas_GetPixel(loaded.canvas(), i % c.width, i / c.width),
                      c.pixels[std::size_t(i)])
                << c.what << " " << i;
        Streamed streamed = streamBytes(b.data(), 3, 16);
        EXPECT_EQ(bitsOf(streamed.canvas()), bitsOf(loaded.canvas())) << c.what;
    }
}

// Blocks the reader passes over, and endings it accepts.
TEST(GifReader, AcceptedVariants) {
    const std::vector<int> pixels = pattern(12, 8);
    // The extra blocks go between the global table and the image descriptor.
    auto withBlocks = [&](const Bytes& before, bool trailer) {
        Bytes b = gifStart(4, 3);
        for (std::uint8_t c : before.data())
            b.u8(c);
        putImage(b, 0, 0, 4, 3, 0, 3, literalCodes(3, pixels));
        if (trailer) b.u8(0x3B);
        return b.data();
    };
    // A second image after the first, cut off at `keep` bytes of its own.
    auto secondImageCut = [&](std::size_t keep) {
        Bytes b = gifStart(4, 3);
        putImage(b, 0, 0, 4, 3, 0, 3, literalCodes(3, pixels));
        Bytes second;
        putImage(second, 0, 0, 4, 3, 0x81, 3, literalCodes(3, pattern(12, 4)));
        // The minimum lets a large value such as 1000 mean the whole second image.
        for (std::size_t i = 0; i < std::min(keep, second.size()); ++i)
            b.u8(second.data()[i]);
        return b.data();
    };
    struct Case {
        const char* what;
        ByteVector bytes;
    } cases[] = {
        {"plain", withBlocks(Bytes(), true)},
        {"no trailer", withBlocks(Bytes(), false)},
        {"comment", withBlocks(Bytes().u8(0x21).u8(0xFE).u8(3).text("abc").u8(0), true)},
        {"control and application", withBlocks(Bytes()
                                                   .u8(0x21)
                                                   .u8(0xF9)
                                                   .u8(4)
                                                   .u32le(0)
                                                   .u8(0)
                                                   .u8(0x21)
                                                   .u8(0xFF)
                                                   .u8(11)
                                                   .text("NETSCAPE2.0")
                                                   .u8(3)
                                                   .u8(1)
                                                   .u16le(0)
                                                   .u8(0),
                                               true)},
        // The size byte and 12 header bytes at once, the rest of the longer block skipped.
        {"plain text",
         withBlocks(Bytes().u8(0x21).u8(0x01).u8(14).fill(14, 7).u8(2).text("hi").u8(0), true)},
        {"unknown label", withBlocks(Bytes().u8(0x21).u8(0x52).u8(1).u8(0).u8(0), true)},
        {"aspect byte in GIF89a",
         [&] {
             // The same aspect value of 49 makes a GIF87a file fail in BrokenFilesFail; here the
             // newer signature makes it acceptable.
             Bytes b = gifStart(4, 3, 2, true, "GIF89a", 49);
             putImage(b, 0, 0, 4, 3, 0, 3, literalCodes(3, pixels));
             return b.data();
         }()},
        // Data sub-blocks after the last pixel are passed over, whatever their sizes.
        {"more data after the last pixel",
         [] {
             Bytes b = paddedImage();
             // With parentheses this is 33 bytes of 0xFF, where braces would make a vector of two
             // bytes.
             putSubBlock(b, ByteVector(0x21, 0xFF));
             b.u8(0).u8(0x3B);
             return b.data();
         }()},
        {"second image whole", secondImageCut(1000)},
        {"second image cut in its descriptor", secondImageCut(5)},
        {"second image cut in its table", secondImageCut(14)},
        {"second image cut in its data", secondImageCut(26)},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes);
        ASSERT_EQ(loaded.result, 0) << c.what;
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), 1) << c.what;
        // The second image uses a pattern of 4 colours, so pixel 1 would change from 5 to 1 if it
        // were drawn over the first.
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(canvas_GetPixel(loaded.canvas(), i % 4, i / 4), pixels[std::size_t(i)])
                << c.what << " " << i;
    }
}

// Hostile and broken files end with -1; a picture made before the fault stays with the
// document, with its colours.
TEST(GifReader, BrokenFilesFail) {
    auto image = [](int screenW, int screenH, int left, int top, int w, int h, int codeSize,
                    const std::vector<Code>& codes) {
        Bytes b = gifStart(screenW, screenH, 0);
        putImage(b, left, top, w, h, 0, codeSize, codes);
        b.u8(0x3B);
        return b.data();
    };
    // 2 colours, code size 2: clear 4, end 5, first free 6.
    const std::vector<Code> beyondTable = {{4, 3}, {1, 3}, {7, 3}, {5, 3}};
    // Right after a clear no string exists: the first code must be a literal.
    const std::vector<Code> stringFirst = {{4, 3}, {1, 3}, {4, 3}, {6, 3}, {5, 3}};
    // The code after the clear is the next free one itself: entry 6 becomes its own prefix.
    const std::vector<Code> loop = {{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}};
    auto cut = [](ByteVector bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    ByteVector truncatedData = smallGif();
    truncatedData.resize(truncatedData.size() - 5);
    ByteVector noise = fixtureBytes("gif/noise.gif");
    noise.resize(noise.size() / 2);

    struct Case {
        const char* what;
        ByteVector bytes;
        bool picture;
        const char* options = nullptr;
    } cases[] = {
        {"empty", {}, false},
        {"wrong signature", Bytes().text("GIF88a").fill(20, 0).data(), false},
        {"cut in the screen", Bytes().text("GIF89a").u16le(4).data(), false},
        {"cut in the global table", cut(gifStart(4, 3).data(), 20), false},
        {"aspect byte in GIF87a",
         [] {
             Bytes b = gifStart(4, 3, 2, true, "GIF87a", 49);
             putImage(b, 0, 0, 4, 3, 0, 3, literalCodes(3, pattern(12, 8)));
             return b.data();
         }(),
         false},
        {"no image", gifStart(4, 3).u8(0x3B).data(), false},
        {"nolzw", smallGif(), false, "-nolzw"},
        {"cut in an extension", gifStart(4, 3).u8(0x21).u8(0xFE).u8(9).text("abc").data(), false},
        {"cut in the descriptor", gifStart(4, 3).u8(0x2C).u16le(0).u16le(0).data(), false},
        {"wider than the screen", image(4, 3, 0, 0, 5, 3, 2, literalCodes(2, {0})), false},
        {"placed off the screen", image(4, 3, 1, 0, 4, 3, 2, literalCodes(2, {0})), false},
        {"below the screen", image(65535, 65535, 0, 65000, 1, 536, 2, literalCodes(2, {0})), false},
        {"zero width", image(4, 3, 0, 0, 0, 3, 2, literalCodes(2, {0})), false},
        {"beyond the canvas cap", image(65535, 65535, 0, 0, 65535, 65535, 2, {}), false},
        {"code size 12", image(4, 3, 0, 0, 4, 3, 12, literalCodes(2, {0})), true},
        {"code size 255", image(4, 3, 0, 0, 4, 3, 255, literalCodes(2, {0})), true},
        {"code beyond the table", image(4, 3, 0, 0, 4, 3, 2, beyondTable), true},
        {"a string right after a clear", image(4, 3, 0, 0, 4, 3, 2, stringFirst), true},
        {"looping prefix chain", image(4, 3, 0, 0, 4, 3, 2, loop), true},
        {"cut in the image data", truncatedData, true},
        {"ends right after a data sub-block", paddedImage().data(), true},
        {"noise cut in half", noise, true},
    };
    for (const Case& c : cases) {
        Loaded loaded = loadBytes(c.bytes, c.options);
        EXPECT_EQ(loaded.result, -1) << c.what;
        EXPECT_EQ(doc_IsComplete(loaded.doc.get()), 0) << c.what;
        EXPECT_EQ(doc_GetStream(loaded.doc.get()), nullptr) << c.what;
        ASSERT_EQ(doc_GetPictureCount(loaded.doc.get()), c.picture ? 1 : -1) << c.what;
        if (c.picture) {
            EXPECT_NE(canvas_GetPalette(loaded.canvas()), nullptr) << c.what;
        }

        Streamed streamed =
            streamBytes(c.bytes, 3, 16, std::string("-incrend on ") + (c.options ? c.options : ""));
        EXPECT_EQ(streamed.result, -1) << c.what;
        EXPECT_EQ(doc_GetPictureCount(streamed.doc.get()), c.picture ? 1 : -1) << c.what;
        if (c.picture) {
            EXPECT_EQ(bitsOf(streamed.canvas()), bitsOf(loaded.canvas())) << c.what;
        }
    }
}

// An interrupted download: the rows that arrived show the picture's own colours, whole and
// streamed in 7-byte blocks, and the last report covers the whole canvas, so that every row
// that arrived is drawn. The load still answers its failure.
TEST(GifReader, CutDownloadKeepsWhatArrived) {
    const ByteVector bytes = fixtureBytes("gif/cut.gif");
    Plain plain = readPlain(qvtest::fixture("gif/noise.plain.pnm"));
    auto rowsLikeTheFile = [&](const Canvas* canvas) {
        int y = 0;
        for (; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                if (colourOf(canvas, x, y) != plain.pixels[std::size_t(y * plain.width + x)])
                    return y;
        return y;
    };
    Loaded whole = loadBytes(bytes);
    EXPECT_EQ(whole.result, -1);
    ASSERT_NE(whole.canvas(), nullptr);
    const int rows = rowsLikeTheFile(whole.canvas());
    EXPECT_GT(rows, 8);
    EXPECT_LT(rows, plain.height);

    std::vector<Report> reports;
    Streamed streamed = streamBytes(bytes, 7, 16, "-incrend on", recordProgress, &reports);
    EXPECT_EQ(streamed.result, -1);
    ASSERT_NE(streamed.canvas(), nullptr);
    EXPECT_EQ(rowsLikeTheFile(streamed.canvas()), rows);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().code, PROGRESS_UPDATE);
    EXPECT_FALSE(reports.back().hasBox);
    EXPECT_EQ(reports.back().bits, bitsOf(streamed.canvas()));
}

// Every cut of real files: whole and streamed loads agree on the answer and the pixels, and
// the picture exists once the image descriptor is in.
TEST(GifReader, EveryTruncationEndsCleanly) {
    for (const char* name : {"interlaced", "frames", "text"}) {
        SCOPED_TRACE(name);
        const ByteVector bytes = fixtureBytes(std::string("gif/") + name + ".gif");
        int successes = 0;
        // Runs from the empty file to the complete one, both included.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            ByteVector prefix(bytes.begin(), bytes.begin() + long(cut));
            Loaded whole = loadBytes(prefix);
            ASSERT_TRUE(whole.result == 0 || whole.result == -1) << cut;
            successes += whole.result == 0;
            Streamed streamed = streamBytes(prefix, 7, 16);
            // Translates between the two sets of answers: success is 0 for the whole load and 1
            // for the stepped one, while failure is -1 for both.
            ASSERT_EQ(streamed.result, whole.result == 0 ? 1 : -1) << cut;
            ASSERT_EQ(doc_GetPictureCount(streamed.doc.get()), doc_GetPictureCount(whole.doc.get()))
                << cut;
            // For cuts before the picture exists both sides are empty vectors, so the comparison
            // also holds there.
            ASSERT_EQ(bitsOf(streamed.canvas()), bitsOf(whole.canvas())) << cut;
        }
        EXPECT_GT(successes, 0);
        EXPECT_EQ(loadBytes(bytes).result, 0);
    }
}
