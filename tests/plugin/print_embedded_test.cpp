// Printing an embedded picture into the browser's printer DC: the picture fitted into the
// embedding's rectangle with its proportions kept and centred, in the map mode the browser set;
// the printer device gone again afterwards and the screen as it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/menu_session.h"
#include "tests/plugin/print_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";

struct EmbedCase {
    const char* name;
    Attrs attrs;
    bool scalable;       // the browser's DC is scaled one to one; else MM_TEXT
    int x, y, w, h;      // the embedding on the page
    const char* decode;  // what the page shows at (atX, atY), scaled
    int scale;
    int atX, atY;
};

class EmbeddedPrint : public PrintSession, public ::testing::WithParamInterface<EmbedCase> {};

// cells.ppm is 28 x 20. In a scaled DC one logical unit becomes one picture pixel, so the
// picture fills the fitted rectangle. In MM_TEXT the scaling has no effect: the picture is
// drawn pixel for pixel at the rectangle's corner worked out in those units, which shows the
// arithmetic exactly.
TEST_P(EmbeddedPrint, PageShowsThePictureFittedAndCentred) {
    const EmbedCase& c = GetParam();
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 56, c.attrs);
    HostImage page = PrintPage(400, 400, c.x, c.y, c.w, c.h, c.scalable);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    HostImage want = ScaleUp(readPlainMap(qvtest::fixture(c.decode)), c.scale);
    std::string report;
    EXPECT_EQ(countDifferences(page, c.atX, c.atY, want, &report), 0) << report;
    // Around the picture the page stays white.
    if (c.atX > 0) {
        EXPECT_EQ(host_PixelAt(page, c.atX - 1, c.atY), kWhite);
    }
    if (c.atY > 0) {
        EXPECT_EQ(host_PixelAt(page, c.atX, c.atY - 1), kWhite);
    }
    EXPECT_EQ(host_PixelAt(page, c.atX + want.width, c.atY), kWhite);
    EXPECT_EQ(host_PixelAt(page, c.atX, c.atY + want.height), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, EmbeddedPrint,
    ::testing::Values(
        // Fitted 56 x 40, centred down by 30: at (10, 50), twice the size.
        EmbedCase{"Tall", {}, true, 10, 20, 56, 100, "plugin/cells.plain.ppm", 2, 10, 50},
        // Fitted 56 x 40 in 168 x 40, centred across by 56.
        EmbedCase{"Wide", {}, true, 0, 0, 168, 40, "plugin/cells.plain.ppm", 2, 56, 0},
        // Turned: 20 x 28 fitted as 40 x 56 in 40 x 112, centred down by 28.
        EmbedCase{"Turned",
                  {{"rotation", "90"}},
                  true,
                  0,
                  0,
                  40,
                  112,
                  "plugin/cells-r90.plain.ppm",
                  2,
                  0,
                  28},
        // Fitted 300 x 214, dy 43: (50 x 28 / 300, 103 x 20 / 214) = (4, 9).
        EmbedCase{"SquareUnscaled", {}, false, 50, 60, 300, 300, "plugin/cells.plain.ppm", 1, 4, 9},
        // Fitted 70 x 50, dx 65: (75 x 28 / 70, 20 x 20 / 50) = (30, 8).
        EmbedCase{"WideUnscaled", {}, false, 10, 20, 200, 50, "plugin/cells.plain.ppm", 1, 30, 8},
        // Turned: fitted 214 x 300, dx 43: (43 x 20 / 214, 0) = (4, 0).
        EmbedCase{"TurnedUnscaled",
                  {{"rotation", "90"}},
                  false,
                  0,
                  0,
                  300,
                  300,
                  "plugin/cells-r90.plain.ppm",
                  1,
                  4,
                  0}),
    [](const ::testing::TestParamInfo<EmbedCase>& info) { return info.param.name; });

class Embedded : public PrintSession {};

// The browser's DC comes back in its own map mode, extents and clip, and stays the browser's.
TEST_F(Embedded, BrowsersDCKeepsItsState) {
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40);
    HDC dc = desk_CreatePrinterDC(400, 400, 72, 72);
    DOCINFOA job = {sizeof(DOCINFOA), "browser page", nullptr, nullptr, 0};
    StartDocA(dc, &job);
    StartPage(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SetViewportExtEx(dc, 1000, 1000, nullptr);
    PrintEmbedded(dc, 10, 20, 56, 100);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    SIZE extent{};
    GetWindowExtEx(dc, &extent);
    EXPECT_EQ(extent.cx, 1000);
    EXPECT_EQ(extent.cy, 1000);
    RECT clip{};
    GetClipBox(dc, &clip);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, 400);
    EXPECT_EQ(clip.bottom, 400);
    EndPage(dc);
    EndDoc(dc);
    EXPECT_TRUE(DeleteDC(dc));
}

// The printer device is removed after each print: far more prints than a view has devices
// all draw the picture, and the screen device is current again (a layout command reaches the
// window).
TEST_F(Embedded, PrinterDeviceIsRemovedAfterEachPrint) {
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40);
    HostImage screen = Pixels();
    HostImage want = ScaleUp(readPlainMap(qvtest::fixture("plugin/cells.plain.ppm")), 2);
    // Every other print in another place: nothing of the previous print's clip stays.
    for (int i = 0; i < 25; ++i) {
        int shift = i % 2 ? 20 : 0;
        HostImage page = PrintPage(100, 140, 10 + shift, 20 + shift, 56, 100, true);
        ASSERT_EQ(countDifferences(page, 10 + shift, 50 + shift, want, nullptr), 0)
            << "print " << i;
    }
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, screen, nullptr), 0);
    ASSERT_NE(RightClick(host, kActualSize), nullptr);
    std::string report;
    EXPECT_EQ(countDifferences(Pixels(), 0, 0,
                               readPlainMap(qvtest::fixture("plugin/cells.plain.ppm")), &report),
              0)
        << report;
    EXPECT_EQ(host_PixelAt(Pixels(), 40, 30), kWhite);
}

// On an 8-bit screen the picture is dithered to the colour cube; on paper it keeps its own
// colours, and the screen keeps dithering afterwards.
TEST_F(Embedded, PaperGetsThePicturesOwnColours) {
    desk_SetDisplayDepth(8);
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 28, 20, {{"actualsize", "true"}});
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    HostImage screen = Pixels();
    ASSERT_GT(countDifferences(screen, 0, 0, decode, nullptr), 0);
    HostImage page = PrintPage(100, 100, 0, 0, 28, 20, true);
    std::string report;
    EXPECT_EQ(countDifferences(page, 0, 0, decode, &report), 0) << report;
    ASSERT_NE(RightClick(host, kActualSize), nullptr);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, screen, nullptr), 0);
}

int nonWhite(const HostImage& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (host_PixelAt(image, x, y) != kWhite) ++n;
    return n;
}

// g4/wide is 2700 x 6: fitted into 300 x 300 it is 0 pixels high, so nothing is drawn; the
// device still comes and goes, and the next print draws the picture (1:1 at (0, 27)).
TEST_F(Embedded, EmptyFittedRectangleDrawsNothing) {
    Show(qvtest::fixture("g4/wide.decoded.pbm"), "image/x-portable-bitmap", 300, 300);
    EXPECT_EQ(nonWhite(PrintPage(400, 400, 50, 60, 300, 300, true)), 0);
    HostImage page = PrintPage(3000, 100, 0, 0, 2700, 60, false);
    EXPECT_GT(nonWhite(page), 0);
    for (int x = 0; x < 3000; x += 7) {
        EXPECT_EQ(host_PixelAt(page, x, 26), kWhite) << x;
        EXPECT_EQ(host_PixelAt(page, x, 33), kWhite) << x;
    }
}

// Without a viewer window nothing is printed.
TEST_F(Embedded, NothingWithoutAViewerWindow) {
    Open(56, 40, {}, kPpm);
    HostImage page = PrintPage(100, 100, 0, 0, 56, 40, true);
    EXPECT_EQ(host_PixelAt(page, 10, 10), kWhite);
    EXPECT_EQ(desk_PrintDialogCount(), 0);
}

}  // namespace
}  // namespace plugintest
