// Files the system cannot show: the window keeps its background and the status line says which
// file and why, on the load and on every later paint.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

struct RefusalCase {
    const char* name;
    const char* file;
    const char* mime;  // null: fetched as a file and told apart by its content
    const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.file;
}

class Refusal : public Session, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, StatusLineSaysWhy) {
    const RefusalCase& c = GetParam();
    Show(qvtest::fixture(c.file), c.mime, 60, 40, {}, 100);
    const HostCall* status = host_LastCall(host, "NPN_Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text, c.text);
    HostImage shown = Pixels();
    EXPECT_EQ(host_PixelAt(shown, 0, 0), kWhite);
    EXPECT_EQ(host_PixelAt(shown, 59, 39), kWhite);
    // A paint says it again, instead of the help text.
    const int before = host_CallCount(host, "NPN_Status");
    host_Paint(host);
    EXPECT_GT(host_CallCount(host, "NPN_Status"), before);
    EXPECT_EQ(host_LastCall(host, "NPN_Status")->text, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refusal,
    ::testing::Values(
        RefusalCase{"Bmp16", "bmp/rgb555.bmp", "image/x-MS-bmp",
                    "cannot show rgb555.bmp: unsupported BMP depth, compression or "
                    "header, or a cut-short file"},
        RefusalCase{"BmpOs2", "bmp/os2.bmp", nullptr,
                    "cannot show os2.bmp: unsupported BMP depth, compression or "
                    "header, or a cut-short file"},
        RefusalCase{"BmpCut", "bmp/truncated8.bmp", nullptr,
                    "cannot show truncated8.bmp: unsupported BMP depth, compression "
                    "or header, or a cut-short file"},
        RefusalCase{"Sun24", "sun/rgb24.ras", "image/x-cmu-raster",
                    "cannot show rgb24.ras: unsupported kind of Sun raster file"},
        RefusalCase{"PlainPixmap", "detect/plain.ppm", "image/x-portable-pixmap",
                    "cannot show plain.ppm: unknown file type"},
        RefusalCase{
            "TiffTiledColour", "tiff/rgb-tiled.tif", nullptr,
            "cannot show rgb-tiled.tif: unsupported TIFF layout or colour space, or damaged data"},
        RefusalCase{
            "TiffYcc", "tiff/ycbcr.tif", nullptr,
            "cannot show ycbcr.tif: unsupported TIFF layout or colour space, or damaged data"},
        RefusalCase{"PostScript", "detect/text.ps", nullptr,
                    "cannot show text.ps: unsupported kind of EPS file"},
        // Streamed: a BMP sent as a GIF is read as the BMP it is, and refused as one.
        RefusalCase{"BmpAsGif", "bmp/truncated8.bmp", "image/gif",
                    "cannot show truncated8.bmp: unsupported BMP depth, compression "
                    "or header, or a cut-short file"},
        RefusalCase{"CutGif", "gif/cut-header.gif", "image/gif",
                    "cannot show cut-header.gif: damaged or unreadable GIF data"},
        RefusalCase{"PrinterFileAsJpeg", "detect/line.pcl", "image/jpeg",
                    "cannot show line.pcl: unsupported kind of picture file"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace plugintest
