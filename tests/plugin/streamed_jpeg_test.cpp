// JPEG files as the web serves them, streamed through the plug-in in blocks of every size and
// fetched as a file: what the window shows at actual size equals djpeg's decode of the file.
#include "tests/plugin/decoded_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kJpeg = "image/jpeg";
// The whole file as one block (the receive buffer still takes at most what fits).
constexpr int kWholeFile = 1 << 20;

struct JpegCase {
    const char* name;
    const char* file;
    const char* decode;  // djpeg's
    const char* mime;    // a file named as something else is fetched as a file
};

struct Streamed {
    JpegCase file;
    int block;
};

void PrintTo(const Streamed& c, std::ostream* os) {
    *os << c.file.file << " in blocks of " << c.block;
}

class StreamedJpeg : public Session, public ::testing::WithParamInterface<Streamed> {};

TEST_P(StreamedJpeg, WindowEqualsTheIndependentDecode) {
    const Streamed& c = GetParam();
    HostImage want = FromNetpbm(qvtest::readNetpbm(qvtest::fixture(c.file.decode)));
    const int width = want.width + 40, height = want.height + 40;
    Show(qvtest::fixture(c.file.file), c.file.mime, width, height, {{"actualsize", "true"}},
         c.block);
    HostImage got = Pixels();
    ASSERT_EQ(got.width, width);
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
    EXPECT_EQ(host_PixelAt(got, width - 1, height - 1), kWhite);
}

// Progressive files larger than the receive buffer and grey ones, files that fit in one block,
// Adobe's CMYK and YCCK, and arithmetic coding, sequential and progressive.
const JpegCase kFiles[] = {
    {"ProgressiveLarge", "jpeg/progressive-large.jpg", "jpeg/progressive-large.ppm", kJpeg},
    {"GreyProgressive", "jpeg/grey-progressive.jpg", "jpeg/grey-progressive.pgm", kJpeg},
    {"Small", "jpeg/small.jpg", "jpeg/small.ppm", kJpeg},
    {"Pixel", "jpeg/pixel.jpg", "jpeg/pixel.ppm", kJpeg},
    {"Cmyk", "jpeg/cmyk.jpg", "jpeg/cmyk.ppm", kJpeg},
    {"Ycck", "jpeg/ycck.jpg", "jpeg/ycck.ppm", kJpeg},
    {"Arithmetic", "jpeg/arithmetic.jpg", "jpeg/arithmetic.ppm", kJpeg},
    {"ArithmeticProgressive", "jpeg/arithmetic-progressive.jpg", "jpeg/arithmetic-progressive.ppm",
     kJpeg},
};

std::vector<Streamed> streamedCases() {
    std::vector<Streamed> cases;
    for (const JpegCase& file : kFiles)
        for (int block : {1, 7, 8192, kWholeFile})
            cases.push_back({file, block});
    // Fetched as a file (named as a PNG), a progressive file is loaded whole with two-pass
    // colours chosen on its finished image.
    cases.push_back(
        {{"ProgressiveAsFile", "jpeg/progressive.jpg", "jpeg/progressive-twopass.ppm", "image/png"},
         8192});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, StreamedJpeg, ::testing::ValuesIn(streamedCases()),
                         [](const ::testing::TestParamInfo<Streamed>& info) {
                             return std::string(info.param.file.name) + "Block" +
                                    std::to_string(info.param.block);
                         });

}  // namespace
}  // namespace plugintest
