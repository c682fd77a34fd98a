// GIF files as real tools write them, shown through the plug-in: local colour tables, global
// tables larger than the code size addresses, a transparent colour over the window's white, and
// an interrupted download that stays shown when the window is drawn again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kGif = "image/gif";

struct GifCase {
    const char* name;
    const char* file;
    const char* decode;  // netpbm's, laid over white where the file is transparent
    int block;
};

void PrintTo(const GifCase& c, std::ostream* os) {
    *os << c.file << " in blocks of " << c.block;
}

class StreamedGif : public Session, public ::testing::WithParamInterface<GifCase> {};

TEST_P(StreamedGif, WindowEqualsTheIndependentDecode) {
    const GifCase& c = GetParam();
    HostImage want = readPlainMap(qvtest::fixture(c.decode));
    const int width = want.width + 40, height = want.height + 40;
    Show(qvtest::fixture(c.file), kGif, width, height, {{"actualsize", "true"}}, c.block);
    HostImage got = Pixels();
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
    EXPECT_EQ(host_PixelAt(got, width - 1, height - 1), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StreamedGif,
    ::testing::Values(
        GifCase{"Local", "gif/local.gif", "gif/local.plain.pnm", 7},
        GifCase{"LocalOnly", "gif/local-only.gif", "gif/local-only.plain.pnm", 7},
        GifCase{"CodeSize2", "gif/code-size-2.gif", "gif/code-size-2.plain.pnm", 7},
        GifCase{"CodeSize4", "gif/code-size-4.gif", "gif/code-size-4.plain.pnm", 8192},
        GifCase{"Transparent", "gif/transparent.gif", "gif/transparent.plain.pnm", 7},
        GifCase{"TransparentWhole", "gif/transparent.gif", "gif/transparent.plain.pnm", 8192}),
    [](const ::testing::TestParamInfo<GifCase>& info) { return info.param.name; });

// An interrupted download, streamed in 7-byte blocks: the rows that came show the file's
// colours, and a zoom in and back out shows the same pixels again (not a black picture).
TEST_F(Session, CutGifStaysShownAfterARedraw) {
    HostImage full = readPlainMap(qvtest::fixture("gif/noise.plain.pnm"));
    const int width = full.width + 40, height = full.height + 40;
    Show(qvtest::fixture("gif/cut.gif"), kGif, width, height, {{"actualsize", "true"}}, 7);
    HostImage before = Pixels();
    HostImage top = full;
    top.height = 8;
    top.rgb.resize(std::size_t(top.width) * top.height * 3);
    std::string report;
    EXPECT_EQ(countDifferences(before, 0, 0, top, &report), 0) << report;

    host_Mouse(host, WM_LBUTTONDOWN, 10, 10, true, false);
    host_Mouse(host, WM_MOUSEMOVE, 40, 30, true, false);
    host_Mouse(host, WM_LBUTTONUP, 40, 30, true, false);
    EXPECT_NE(countDifferences(Pixels(), 0, 0, before, nullptr), 0);  // zoomed in
    host_Mouse(host, WM_LBUTTONDOWN, 20, 20, true, true);
    host_Mouse(host, WM_LBUTTONUP, 20, 20, true, true);
    report.clear();
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, before, &report), 0) << report;
}

}  // namespace
}  // namespace plugintest
