/*
 * Checks the EPS reader with whole loads and with direct calls to its small parsing functions.
 * Text files carry a hex preview in comment lines; binary files carry a TIFF section that the
 * header points to. The load tests build or open a file, load it as FT_EPSI through one of three
 * helpers, and compare the result code, the picture count and the pixels with an independent
 * decode or with bytes written by hand. Tests that may create a temporary copy redirect the
 * temporary folder to a directory of their own, so that counting its files shows what was left
 * behind.
 */
#include "documents/readers/eps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"
#include "tests/documents/readers/decoded_image.h"
#include "tests/documents/readers/loaded_document.h"
#include "tests/documents/readers/plain_decode.h"
#include "tests/support/support.h"

namespace {

using qvtest::Bytes;

using qvtest::DocPtr;
using qvtest::Loaded;

Loaded loadPath(const std::string& path) {
    return qvtest::loadDocument(FT_EPSI, path);
}

Loaded loadBytes(const std::vector<std::uint8_t>& bytes) {
    return qvtest::loadDocumentBytes(FT_EPSI, bytes, "picture.eps");
}

// Copies the characters without a terminating zero, so a text such as the "data cut short" case
// ends the file right after its last digit.
Loaded loadText(const std::string& text) {
    return loadBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Counts the direct entries of the folder, whatever their names. It is meaningful because the
// tests point the temporary folder at a fresh directory, where any entry comes from the code under
// test.
int fileCount(const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// The stored bytes of each row, (width + 7) / 8 of them.
std::vector<std::vector<int>> rowBytes(const Canvas* canvas) {
    // Rows are found by stride but read only up to the bytes their pixels need, so padding at the
    // end of a row never enters a comparison. A row 10 pixels wide gives (10 + 7) / 8 = 2 bytes.
    std::vector<std::vector<int>> rows;
    const std::uint8_t* bits = canvas_GetBits(canvas);
    const int stride = canvas_GetStride(canvas);
    for (int y = 0; y < canvas_GetHeight(canvas); ++y) {
        std::vector<int> row;
        for (int i = 0; i < (canvas_GetWidth(canvas) + 7) / 8; ++i)
            row.push_back(bits[y * stride + i]);
        rows.push_back(row);
    }
    return rows;
}

// A binary EPS: the 30-byte header, a PostScript section, then the TIFF section.
Bytes binaryEps(std::uint32_t tiffOffset, std::uint32_t tiffLength) {
    // This text is 58 bytes long: 24 for the first line, 25 for the bounding box and 9 for
    // showpage. The header before it takes 4 + 6 * 4 + 2 = 30 bytes, so the whole block is 88
    // bytes whatever offset and length are passed. The expected offsets in the binary tests depend
    // on these sizes.
    const std::string ps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 64 20\nshowpage\n";
    return Bytes()
        .u8(0xC5)
        .u8(0xD0)
        .u8(0xD3)
        .u8(0xC6)
        .u32le(30)
        .u32le(std::uint32_t(ps.size()))
        .u32le(0)
        .u32le(0)
        .u32le(tiffOffset)
        .u32le(tiffLength)
        .u16le(0xFFFF)
        .text(ps);
}

// The box stays 16 by 2 while the previews appended to it are, for instance, 10 by 2 or 8 by 3.
// The sizes the cases expect are those of the preview comment, not of this box.
const std::string kFirstLine = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 16 2\n";

}  // namespace

// netpbm's EPSI preview (copied to capitals) against the page it was made of.
TEST(EpsReader, TextPreviewMatchesThePage) {
    Loaded eps = loadPath(qvtest::fixture("eps/text.epsi"));
    ASSERT_EQ(eps.result, 0);
    ASSERT_EQ(doc_GetPictureCount(eps.doc.get()), 1);
    Canvas* canvas = eps.canvas();
    ASSERT_NE(canvas, nullptr);
    qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture("eps/text.decoded.pbm"));
    // The sizes must agree before the comparison, which walks the area of the decoded image. An
    // unreadable fixture gives a 0 by 0 image, whose largest difference would be 0 without a pixel
    // being looked at.
    ASSERT_EQ(canvas_GetWidth(canvas), want.width);
    ASSERT_EQ(canvas_GetHeight(canvas), want.height);
    EXPECT_EQ(canvas_GetDepth(canvas), 1);
    EXPECT_EQ(qvtest::compare(canvas, want).largest, 0);
    EXPECT_TRUE(doc_IsComplete(eps.doc.get()));
    EXPECT_EQ(doc_GetStream(eps.doc.get()), nullptr);
}

// netpbm writes its hex digits in small letters; they are digits like the capitals.
TEST(EpsReader, SmallHexLettersMatchThePage) {
    Loaded eps = loadPath(qvtest::fixture("eps/text-small.epsi"));
    ASSERT_EQ(eps.result, 0);
    ASSERT_NE(eps.canvas(), nullptr);
    qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture("eps/text.decoded.pbm"));
    ASSERT_EQ(canvas_GetWidth(eps.canvas()), want.width);
    ASSERT_EQ(canvas_GetHeight(eps.canvas()), want.height);
    EXPECT_EQ(qvtest::compare(eps.canvas(), want).largest, 0);

    // Both ends of each digit range, then the letter just after F in either case and two
    // characters that occur between digits in a preview. A character that is no digit gives -1,
    // since 0 is a valid value.
    struct Digit {
        int c;
        int value;
    } digits[] = {{'0', 0},  {'9', 9},  {'A', 10}, {'F', 15}, {'a', 10},
                  {'f', 15}, {'G', -1}, {'g', -1}, {'%', -1}, {' ', -1}};
    for (const Digit& d : digits)
        EXPECT_EQ(epsrd_HexDigit(d.c), d.value) << char(d.c);
}

// pbmtoepsi's previews against the pages they were made of, pixel by pixel: a row 452 pixels
// wide runs over two data lines (the header counting only one per row), and a file whose first
// line is %!PS-Adobe-3.0 EPSF-3.0.
TEST(EpsReader, NetpbmPreviewsMatchTheirPlainDecodes) {
    // A row of 452 pixels takes (452 + 7) / 8 = 57 bytes, or 114 hex digits, which is why it does
    // not fit on one data line.
    struct Case {
        const char* eps;
        const char* plain;
    } cases[] = {
        {"eps/wide.epsi", "eps/wide.plain.pbm"},
        {"eps/hi-3.0.epsi", "eps/hi.plain.pbm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eps);
        Loaded eps = loadPath(qvtest::fixture(c.eps));
        qvtest::PlainDecode plain = qvtest::readPlainDecode(qvtest::fixture(c.plain));
        ASSERT_EQ(eps.result, 0);
        ASSERT_EQ(doc_GetPictureCount(eps.doc.get()), 1);
        Canvas* canvas = eps.canvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas_GetWidth(canvas), plain.width);
        ASSERT_EQ(canvas_GetHeight(canvas), plain.height);
        // The loops below index the plain decode by position, so its pixel count has to match its
        // stated size first.
        ASSERT_EQ(plain.pixels.size(), std::size_t(plain.width * plain.height));
        for (int y = 0; y < plain.height; ++y)
            for (int x = 0; x < plain.width; ++x)
                ASSERT_EQ(qvtest::colourAt(canvas, x, y), plain.at(x, y)) << x << "," << y;
    }
}

// Hand-made text files: the preview comment, the data lines and what they make.
TEST(EpsReader, HexPreviewCases) {
    // Data bytes fill the rows in order, whatever the line breaks. With "8 3 1 1" and the one line
    // "% 8142", each row needs one byte: 81 goes to row 0, 42 to row 1, and row 2 stays 00. Digits
    // pair up within a line, so in "81F" followed by "42" the F is dropped and does not join the
    // 4.
    struct Case {
        const char* name;
        std::string text;
        // A result of 0 does not imply a picture: a text that is not EPS or a preview of zero size
        // gives 0 and no picture, while a missing bounding box or a missing preview gives 1. The
        // code and the picture are therefore checked separately.
        int result;
        int width;  // 0: no picture
        int height;
        // Bytes the data never reached are expected as 0, which is white here because a set bit is
        // black.
        std::vector<std::vector<int>> rows;
    } cases[] = {
        {"left half black",
         kFirstLine + "%%BeginPreview: 16 1 1 1\n% FF00\n%%EndPreview\n",
         0,
         16,
         1,
         {{0xFF, 0x00}}},
        {"ten wide takes two bytes",
         kFirstLine + "%%BeginPreview: 10 2 1 2\n%FFC0\n%8040\n",
         0,
         10,
         2,
         {{0xFF, 0xC0}, {0x80, 0x40}}},
        {"blank after the percent signs",
         kFirstLine + "%% BeginPreview: 8 2 1 2\n% 81\n% 42\n",
         0,
         8,
         2,
         {{0x81}, {0x42}}},
        {"rows follow the bits, not the lines",
         kFirstLine + "%%BeginPreview: 8 3 1 1\n% 8142\n%%EndPreview\n",
         0,
         8,
         3,
         {{0x81}, {0x42}, {0x00}}},
        {"rows run on over lines the header does not count",
         kFirstLine + "%%BeginPreview: 16 2 1 2\n% FF\n% 00\n% 81\n% 42\n%%EndPreview\n",
         0,
         16,
         2,
         {{0xFF, 0x00}, {0x81, 0x42}}},
        {"small letters, blanks between digits",
         kFirstLine + "%%BeginPreview: 16 2 1 2\n% fe 0A\n%\tc 3 b 0\n",
         0,
         16,
         2,
         {{0xFE, 0x0A}, {0xC3, 0xB0}}},
        {"a line that is not data ends the preview",
         kFirstLine + "%%BeginPreview: 8 2 1 2\n% 81\nshowpage % 42\n",
         0,
         8,
         2,
         {{0x81}, {0x00}}},
        {"bytes beyond the preview dropped",
         kFirstLine + "%%BeginPreview: 8 1 1 1\n% 818283\n",
         0,
         8,
         1,
         {{0x81}}},
        {"odd digit ends its line",
         kFirstLine + "%%BeginPreview: 8 2 1 2\n% 81F\n% 42\n",
         0,
         8,
         2,
         {{0x81}, {0x42}}},
        {"CR LF lines",
         kFirstLine + "%%BeginPreview: 8 2 1 2\r\n% 81\r\n% 42\r\n",
         0,
         8,
         2,
         {{0x81}, {0x42}}},
        {"data cut short",
         kFirstLine + "%%BeginPreview: 16 2 1 2\n% FF",
         0,
         16,
         2,
         {{0xFF, 0x00}, {0x00, 0x00}}},
        {"line count larger than the data",
         kFirstLine + "%%BeginPreview: 8 2 1 4294967295\n% 81\n",
         0,
         8,
         2,
         {{0x81}, {0x00}}},
        {"depth ignored", kFirstLine + "%%BeginPreview: 8 1 8 1\n% 0F\n", 0, 8, 1, {{0x0F}}},
        {"no bounding box",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BeginPreview: 8 1 1 1\n% 81\n",
         1,
         0,
         0,
         {}},
        {"no preview", kFirstLine + "showpage\n", 1, 0, 0, {}},
        {"not EPS",
         "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 8 1\n%%BeginPreview: 8 1 1 1\n% 81\n",
         0,
         0,
         0,
         {}},
        {"empty file", "", 0, 0, 0, {}},
        {"width past an int", kFirstLine + "%%BeginPreview: 4000000000 1 1 1\n% 81\n", 0, 0, 0, {}},
        {"preview past the cap",
         kFirstLine + "%%BeginPreview: 65536 65536 1 1\n% 81\n",
         0,
         0,
         0,
         {}},
        {"zero size", kFirstLine + "%%BeginPreview: 0 0 1 1\n% 81\n", 0, 0, 0, {}},
        {"numbers missing", kFirstLine + "%%BeginPreview:", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded eps = loadText(c.text);
        EXPECT_EQ(eps.result, c.result);
        if (c.width == 0) {
            // A document without a picture reports -1, not 0. The checks after this branch need a
            // canvas, so the case ends here.
            EXPECT_EQ(doc_GetPictureCount(eps.doc.get()), -1);
            continue;
        }
        ASSERT_NE(eps.canvas(), nullptr);
        EXPECT_EQ(canvas_GetWidth(eps.canvas()), c.width);
        EXPECT_EQ(canvas_GetHeight(eps.canvas()), c.height);
        EXPECT_EQ(canvas_GetPolarity(eps.canvas()), CANVAS_POL_BLACK);
        // Comparing the nested vectors also checks the number of rows and the number of bytes in
        // each.
        EXPECT_EQ(rowBytes(eps.canvas()), c.rows);
    }
}

TEST(EpsReader, CommentsAndDataLines) {
    // The first line has no colon after the word, so it cannot complete the keyword. The match has
    // to come from the second comment, which is in capitals and broken over two lines, while the
    // keyword is passed in small letters.
    const std::string text = "%%Bounding Box 1\n%%BOUNDING\nBOX: 1 2\n% \t 7F\n%";
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("c.eps"), text);
    Stream* stream = strm_OpenFile(dir.file("c.eps").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // A line feed inside the keyword keeps the match; the stream stands after it.
    EXPECT_EQ(epsrd_FindComment(stream, "%%boundingbox:"), 1);
    std::uint32_t n = 0;
    EXPECT_EQ(strm_ReadUInt(stream, &n, 0), 0);
    EXPECT_EQ(n, 1u);
    // Only blanks are skipped after the '%': the tab is data.
    EXPECT_EQ(epsrd_NextDataLine(stream), 1);
    EXPECT_EQ(strm_GetChar(stream), '\t');
    EXPECT_EQ(epsrd_NextDataLine(stream), 0);  // a '%' at the end of the data
    EXPECT_EQ(epsrd_NextDataLine(stream), 0);
    // The stream is already at its end and the text has no such comment, so the search must stop
    // and report 0.
    EXPECT_EQ(epsrd_FindComment(stream, "%%beginpreview:"), 0);
    EXPECT_EQ(epsrd_IsTextEps(stream), 0);  // rewinds first
    EXPECT_EQ(epsrd_IsBinaryEps(stream), 0);
    strm_Close(stream);
}

TEST(EpsReader, FirstLine) {
    // Blanks, tabs and letter case do not matter within the line, and other version digits such as
    // 3.1 or 1.2 pass. The EPSF part must stand on the first line itself, and a version with an
    // extra digit, 3.00, is refused.
    struct Case {
        const char* line;
        int isEps;
    } cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n", 1},
        {"%!PS-Adobe-2.0 EPSF-1.2", 1},
        {"  % ! ps - ADOBE - 3.1\tepsf-3.0\r\n", 1},
        {"%!PS-Adobe-3.0\n", 0},
        {"%!PS-Adobe-3.0\nEPSF-3.0\n", 0},
        {"%!PS-Adobe-3.00 EPSF-3.0\n", 0},
        {"", 0},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        qvtest::writeFile(dir.file("f.eps"), std::string(c.line));
        Stream* stream = strm_OpenFile(dir.file("f.eps").c_str(), "rb");
        // Moves the stream off its start, so the check passes only if the function rewinds before
        // it reads; otherwise the leading percent sign would be lost.
        strm_GetChar(stream);
        EXPECT_EQ(epsrd_IsTextEps(stream), c.isEps) << c.line;
        strm_Close(stream);
    }
}

// Binary files around real TIFF files, against tifftopnm's decode; the copy of the TIFF
// section is gone once the load ends.
TEST(EpsReader, BinaryPreviewMatchesTheTiffDecode) {
    struct Case {
        const char* tiff;
        const char* decoded;
    } cases[] = {
        {"tiff/bits-g4.tif", "tiff/bits.decoded.pbm"},
        {"tiff/grey-lzw.tif", "tiff/grey.decoded.pgm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiff);
        qvtest::TempDir tmp;
        // Declared after the folder, so it is destroyed first and the variable is restored before
        // the folder goes.
        qvtest::ScopedEnv env(qvtest::TEMP_FOLDER_VARIABLE, tmp.path().c_str());
        const std::vector<std::uint8_t> tiff = qvtest::readFile(qvtest::fixture(c.tiff));
        // The first call only measures the block. Its size, 88, is the offset at which the TIFF
        // bytes are appended, and the second call writes that offset into the header without
        // changing the size.
        Bytes file = binaryEps(0, 0);
        file = binaryEps(std::uint32_t(file.size()), std::uint32_t(tiff.size()));
        std::vector<std::uint8_t> bytes = file.data();
        bytes.insert(bytes.end(), tiff.begin(), tiff.end());
        // Six bytes after the TIFF section keep it from ending at the end of the file, so its
        // extent comes from the header's length.
        bytes.insert(bytes.end(), {'%', '%', 'E', 'O', 'F', '\n'});

        Loaded eps = loadBytes(bytes);
        ASSERT_EQ(eps.result, 0);
        // The document is still alive here, so an empty folder shows that the load itself removed
        // the copy, not the destruction of the document.
        EXPECT_EQ(fileCount(tmp.path()), 0);
        ASSERT_EQ(doc_GetPictureCount(eps.doc.get()), 1);
        Canvas* canvas = eps.canvas();
        ASSERT_NE(canvas, nullptr);
        qvtest::NetpbmImage want = qvtest::readNetpbm(qvtest::fixture(c.decoded));
        ASSERT_EQ(canvas_GetWidth(canvas), want.width);
        ASSERT_EQ(canvas_GetHeight(canvas), want.height);
        EXPECT_EQ(qvtest::compare(canvas, want).largest, 0);
        auto* doc = static_cast<EpsDocument*>(eps.doc.get());
        // The header and the PostScript text come before the TIFF section: 30 + 58 = 88.
        EXPECT_EQ(doc->tiffOffset, 30u + 58u);
        EXPECT_EQ(doc->tiffLength, std::uint32_t(tiff.size()));
        EXPECT_EQ(doc->postScriptOffset, 30u);
        EXPECT_EQ(doc->preview, nullptr);
    }
}

// Headers that a file cannot back: a code, no picture, and no temporary file left behind.
TEST(EpsReader, HostileBinaryHeaders) {
    const std::vector<std::uint8_t> tiff = qvtest::readFile(qvtest::fixture("tiff/bits-g4.tif"));
    // The offset where the TIFF bytes start once they are appended, 88; the cases vary it and the
    // length one at a time or together.
    const std::uint32_t at = std::uint32_t(binaryEps(0, 0).size());
    const std::uint32_t length = std::uint32_t(tiff.size());
    auto withTiff = [&](Bytes b) {
        std::vector<std::uint8_t> bytes = b.data();
        bytes.insert(bytes.end(), tiff.begin(), tiff.end());
        return bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t n) {
        bytes.resize(n);
        return bytes;
    };
    // The sums must not be trusted to 32 bits: 0xFFFFFFF0 + 0x20 wraps to 0x10, and 88 +
    // 0xFFFFFFFF wraps to 87, both of which look as if they lay inside the file. The section at
    // offset 68 is within the file but holds PostScript text, and the 40-byte section fits exactly
    // yet holds only the start of a TIFF. A file shorter than the 30-byte header gives -1, the
    // others 1.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int result;
    } cases[] = {
        {"TIFF offset 0", withTiff(binaryEps(0, length)), 1},
        {"TIFF length 0", withTiff(binaryEps(at, 0)), 1},
        {"section one byte past the end", withTiff(binaryEps(at, length + 1)), 1},
        {"offset past the end", withTiff(binaryEps(0xFFFFFF00u, 16)), 1},
        {"offset and length wrap in 32 bits", withTiff(binaryEps(0xFFFFFFF0u, 0x20)), 1},
        {"length past the end", withTiff(binaryEps(at, 0xFFFFFFFFu)), 1},
        {"section not TIFF", withTiff(binaryEps(at - 20, 16)), 1},
        {"TIFF cut short", cut(withTiff(binaryEps(at, 40)), at + 40), 1},
        {"header cut short", cut(binaryEps(at, length).data(), 20), -1},
        {"magic only", cut(binaryEps(at, length).data(), 4), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir tmp;
        qvtest::ScopedEnv env(qvtest::TEMP_FOLDER_VARIABLE, tmp.path().c_str());
        Loaded eps = loadBytes(c.bytes);
        EXPECT_EQ(eps.result, c.result);
        EXPECT_EQ(doc_GetPictureCount(eps.doc.get()), -1);
        EXPECT_EQ(doc_GetStream(eps.doc.get()), nullptr);
        // Checked while the document still exists, so a failed load has to clean up by itself and
        // cannot leave it to the destructor.
        EXPECT_EQ(fileCount(tmp.path()), 0);
    }
}

// A copy still held by the document goes with it, its stream closed once.
TEST(EpsReader, DestroyDeletesTheTemporaryFile) {
    qvtest::TempDir tmp;
    qvtest::ScopedEnv env(qvtest::TEMP_FOLDER_VARIABLE, tmp.path().c_str());
    // Held as a plain pointer because the test destroys the document itself and then looks at the
    // folder.
    auto* doc = static_cast<EpsDocument*>(doc_Create(FT_EPSI));
    ASSERT_NE(doc, nullptr);
    doc->tempFile = tmp_Create();
    ASSERT_NE(doc->tempFile, nullptr);
    Stream* out = tmp_Open(doc->tempFile, "wb");
    ASSERT_NE(out, nullptr);
    // The stream is left open on purpose: destroying the document has to close it as well as
    // delete the file, and the test must not close it too.
    strm_Write("II*", 1, 3, out);
    EXPECT_EQ(fileCount(tmp.path()), 1);
    obj_Destroy(doc);
    EXPECT_EQ(fileCount(tmp.path()), 0);
}

// A whole-file type: no step-by-step load; without a stream there is neither kind of EPS.
TEST(EpsReader, LoadsWholeOnly) {
    DocPtr doc(doc_Create(FT_EPSI));
    ASSERT_TRUE(doc);
    // Even with this option switched on, the incremental load is expected to refuse with -1.
    doc_ApplyOptions(doc.get(), "-incrend on");
    EXPECT_EQ(doc_LoadIncremental(doc.get()), -1);
    // Loading with no stream set is not an error: it returns 0 and leaves the document without a
    // picture.
    EXPECT_EQ(doc_Load(doc.get()), 0);
    EXPECT_EQ(doc_GetPictureCount(doc.get()), -1);
}
