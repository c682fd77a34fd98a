// Tiny files whose headers claim enormous pictures, shown through the plug-in as a page would
// embed them: each ends at once with its failure (or what it can show), and the process's peak
// memory grows by far less than the pixel budget; and a deep zoom that costs the window's pixels.
// ctest runs every case in a process of its own, so the peak before the case is the session's
// alone.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

using qvtest::Bytes;

// The process's peak resident size, in KiB.
long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Bytes sunHeader(std::uint32_t width, std::uint32_t height, std::uint32_t depth) {
    Bytes b;
    b.u32be(0x59A66A95).u32be(width).u32be(height).u32be(depth);
    b.u32be(0).u32be(1).u32be(0).u32be(0);  // length, standard type, no colour map
    return b;
}

Bytes pngFile(std::uint32_t width, std::uint32_t height) {
    auto chunk = [](Bytes& b, const char* type, const std::vector<std::uint8_t>& data) {
        b.u32be(std::uint32_t(data.size())).text(type);
        for (std::uint8_t c : data)
            b.u8(c);
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
        crc = crc32(crc, data.data(), uInt(data.size()));
        b.u32be(std::uint32_t(crc));
    };
    Bytes b;
    b.u8(0x89).text("PNG\r\n\x1a\n");
    Bytes ihdr;
    ihdr.u32be(width).u32be(height).u8(8).u8(2).u8(0).u8(0).u8(0);
    chunk(b, "IHDR", ihdr.data());
    std::vector<std::uint8_t> zeros(100, 0), packed(200);
    uLongf size = uLongf(packed.size());
    compress(packed.data(), &size, zeros.data(), uLong(zeros.size()));
    packed.resize(size);
    chunk(b, "IDAT", packed);
    chunk(b, "IEND", {});
    return b;
}

Bytes sgiVerbatim(int width, int height) {
    Bytes b;
    b.u16be(474).u8(0).u8(1).u16be(3).u16be(std::uint16_t(width)).u16be(std::uint16_t(height));
    b.u16be(3).fill(512 - 12, 0).fill(1100, 0);
    return b;
}

Bytes bmpHeader(std::uint32_t width, std::uint32_t height) {
    Bytes b;
    b.text("BM").u32le(1078).u16le(0).u16le(0).u32le(1078);
    b.u32le(40).u32le(width).u32le(height).u16le(1).u16le(8).u32le(0).u32le(0);
    b.u32le(2835).u32le(2835).u32le(256).u32le(0).fill(1024, 0);
    return b;
}

Bytes tiffHeader(std::uint32_t width, std::uint32_t height) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                   {259, 3, 1},     {262, 3, 1},      {273, 4, 200},
                   {277, 3, 1},     {278, 4, height}, {279, 4, 1600000000u}};
    Bytes b;
    b.text("II").u16le(42).u32le(8).u16le(std::uint16_t(std::size(entries)));
    for (const Entry& e : entries)
        b.u16le(e.tag).u16le(e.type).u32le(1).u32le(e.value);
    b.u32le(0);
    b.fill(200 - b.data().size(), 0).fill(10, 0);
    return b;
}

// A real baseline file with its frame claiming 23000 x 23000, cut to 633 bytes.
Bytes jpegHeader() {
    std::vector<std::uint8_t> bytes = qvtest::readFile(qvtest::fixture("jpeg/baseline.jpg"));
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = 23000 >> 8, bytes[i + 6] = 23000 & 0xFF;
            bytes[i + 7] = 23000 >> 8, bytes[i + 8] = 23000 & 0xFF;
            break;
        }
    bytes.resize(633);
    Bytes b;
    for (std::uint8_t c : bytes)
        b.u8(c);
    return b;
}

struct HostileCase {
    const char* name;
    const char* fileName;  // its extension names the type
    const char* mime;      // JPEG is streamed, every other type fetched as a file
    Bytes (*make)();
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.fileName;
}

class HostileHeader : public Session, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileHeader, EndsWithBoundedMemory) {
    const HostileCase& c = GetParam();
    qvtest::TempDir dir;
    const std::string path = dir.file(c.fileName);
    qvtest::writeFile(path, c.make().data());
    const long before = peakKiB();
    Show(path, c.mime, 300, 200, {}, 8192);
    HostImage shown = Pixels();
    EXPECT_EQ(shown.width, 300);
    // Far below the 512 MiB budget: nothing is made for pixels the file cannot hold.
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "KiB";
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileHeader,
    ::testing::Values(
        HostileCase{"SunTall", "tall.ras", "image/tiff",
                    [] { return sunHeader(5120, 3145737, 8).fill(14, 0); }},
        HostileCase{"SunSquare", "square.ras", "image/tiff",
                    [] { return sunHeader(40000, 40000, 8).fill(16, 0); }},
        HostileCase{"SunWithinTheBudget", "budget.ras", "image/tiff",
                    [] { return sunHeader(20000, 26000, 8).fill(16, 0); }},
        HostileCase{"Png", "big.png", "image/png", [] { return pngFile(26000, 20000); }},
        HostileCase{"SgiVerbatim", "big.rgb", "image/x-rgb",
                    [] { return sgiVerbatim(30000, 30000); }},
        HostileCase{"Pgm", "big.pgm", "image/x-portable-graymap",
                    [] { return Bytes().text("P5\n46000 46000\n255\n").fill(10, 0); }},
        HostileCase{"PgmWithinTheBudget", "budget.pgm", "image/x-portable-graymap",
                    [] { return Bytes().text("P5\n23000 23000\n255\n").fill(10, 0); }},
        HostileCase{"PbmTall", "tall.pbm", "image/x-portable-bitmap",
                    [] { return Bytes().text("P4\n1 2006017928\n").fill(20, 0); }},
        HostileCase{"Bmp", "big.bmp", "image/x-MS-bmp", [] { return bmpHeader(46000, 46000); }},
        HostileCase{"BmpWithinTheBudget", "budget.bmp", "image/x-MS-bmp",
                    [] { return bmpHeader(23000, 23000); }},
        HostileCase{"Tiff", "big.tif", "image/tiff", [] { return tiffHeader(40000, 40000); }},
        HostileCase{"Group4TextHeader", "tall.g4", "image/tiff",
                    [] { return Bytes().text("G4\n124 120080080\n").fill(8, 0); }},
        HostileCase{"Jpeg", "big.jpg", "image/jpeg", jpegHeader}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// A deep zoom on a streamed picture (48 x 100 pixels, 50 times its fitted size): the rows drawn
// as they arrive are scaled only where the window shows them, so the peak grows by what the
// window needs, not by the 48 million pixels of the zoomed picture.
TEST_F(Session, DeepZoomOnAStreamedPictureScalesOnlyTheWindow) {
    const long before = peakKiB();
    Show(qvtest::fixture("jpeg/baseline.jpg"), "image/jpeg", 300, 200,
         {{"zoomarea", "10,10,16,14"}}, 8192);
    HostImage shown = Pixels();
    EXPECT_LT(peakKiB() - before, 16 * 1024) << "KiB";
    EXPECT_NE(host_PixelAt(shown, 150, 100), kWhite);
}

// A metafile (found by fuzzing) whose first picture cannot be opened step by step, so the whole
// load reads it: its text is drawn with fonts that the document keeps after the load.
TEST_F(Session, WholeLoadKeepsTheFontsOfItsText) {
    Show(qvtest::fixture("cgm/text-after-failed-open.cgm"), nullptr, 120, 90);
    host_Paint(host);
    HostImage shown = Pixels();
    EXPECT_EQ(shown.width, 120);
}

}  // namespace
}  // namespace plugintest
