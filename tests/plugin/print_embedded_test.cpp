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
    PageMap map;         // how the browser mapped its DC
    int x, y, w, h;      // the embedding on the page, in the DC's logical units
    const char* decode;  // what the page shows at (atX, atY), scaled
    int scale;
    int atX, atY;
};

class EmbeddedPrint : public PrintSession, public ::testing::WithParamInterface<EmbedCase> {};

// cells.ppm is 28 x 20, fitted here by whole factors so the page can be compared pixel for
// pixel: the picture fills the fitted rectangle, centred in the embedding, whatever the DC's
// mapping.
TEST_P(EmbeddedPrint, PageShowsThePictureFittedAndCentred) {
    const EmbedCase& c = GetParam();
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 56, c.attrs);
    HostImage page = PrintPage(400, 400, c.x, c.y, c.w, c.h, c.map);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    HostImage want = ScaleUp(readPlainMap(qvtest::fixture(c.decode)), c.scale);
    std::string report;
    EXPECT_EQ(countDifferences(page, c.atX, c.atY, want, &report), 0) << report;
    // Around the picture the page stays white.
    RECT ink = inkBox(page);
    EXPECT_EQ(ink.left, c.atX);
    EXPECT_EQ(ink.top, c.atY);
    EXPECT_EQ(ink.right, c.atX + want.width);
    EXPECT_EQ(ink.bottom, c.atY + want.height);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, EmbeddedPrint,
    ::testing::Values(
        // Fitted 56 x 40, centred down by 30: at (10, 50), twice the size.
        EmbedCase{
            "Tall", {}, PageMap::OneToOne, 10, 20, 56, 100, "plugin/cells.plain.ppm", 2, 10, 50},
        // Fitted 56 x 40 in 168 x 40, centred across by 56.
        EmbedCase{"Wide", {}, PageMap::OneToOne, 0, 0, 168, 40, "plugin/cells.plain.ppm", 2, 56, 0},
        // Turned: 20 x 28 fitted as 40 x 56 in 40 x 112, centred down by 28.
        EmbedCase{"Turned",
                  {{"rotation", "90"}},
                  PageMap::OneToOne,
                  0,
                  0,
                  40,
                  112,
                  "plugin/cells-r90.plain.ppm",
                  2,
                  0,
                  28},
        // The same in pixels (MM_TEXT).
        EmbedCase{
            "TallText", {}, PageMap::Text, 10, 20, 56, 100, "plugin/cells.plain.ppm", 2, 10, 50},
        // Fitted 84 x 60 in 252 x 60, centred across by 84.
        EmbedCase{
            "WideText", {}, PageMap::Text, 10, 20, 252, 60, "plugin/cells.plain.ppm", 3, 94, 20},
        // Turned: fitted 80 x 112 in 120 x 112, centred across by 20.
        EmbedCase{"TurnedText",
                  {{"rotation", "90"}},
                  PageMap::Text,
                  5,
                  5,
                  120,
                  112,
                  "plugin/cells-r90.plain.ppm",
                  4,
                  25,
                  5},
        // Two units a pixel: (20, 40) 112 x 200 is (10, 20) 56 x 100 on the page.
        EmbedCase{"TallHalved",
                  {},
                  PageMap::Halved,
                  20,
                  40,
                  112,
                  200,
                  "plugin/cells.plain.ppm",
                  2,
                  10,
                  50}),
    [](const ::testing::TestParamInfo<EmbedCase>& info) { return info.param.name; });

struct InsideCase {
    const char* name;
    Attrs attrs;
    PageMap map;
    int x, y, w, h;
    const char* decode;
};

class EmbeddedInside : public PrintSession, public ::testing::WithParamInterface<InsideCase> {};

// Fitted by factors that are not whole, the picture still lies inside the embedding's
// rectangle on the page, centred there and upright, and the rest of the page stays white.
TEST_P(EmbeddedInside, PictureLiesInsideTheRectangle) {
    const InsideCase& c = GetParam();
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 56, c.attrs);
    RECT area{};
    HostImage page = PrintPage(400, 400, c.x, c.y, c.w, c.h, c.map, &area);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    expectFittedIn(page, area, readPlainMap(qvtest::fixture(c.decode)));
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, EmbeddedInside,
    ::testing::Values(
        // 300 x 214 pixels, 43 down.
        InsideCase{"Text", {}, PageMap::Text, 50, 60, 300, 300, "plugin/cells.plain.ppm"},
        InsideCase{"TurnedText",
                   {{"rotation", "90"}},
                   PageMap::Text,
                   50,
                   60,
                   300,
                   300,
                   "plugin/cells-r90.plain.ppm"},
        InsideCase{"Halved", {}, PageMap::Halved, 30, 50, 500, 300, "plugin/cells.plain.ppm"},
        // Tenths of a millimetre, y going up: the rectangle runs up the page from y.
        InsideCase{"Metric", {}, PageMap::Metric, 200, -1200, 800, 800, "plugin/cells.plain.ppm"}),
    [](const ::testing::TestParamInfo<InsideCase>& info) { return info.param.name; });

class Embedded : public PrintSession {};

// The browser's DC comes back in its own map mode, extents, origins and clip, and stays the
// browser's.
TEST_F(Embedded, BrowsersDCKeepsItsState) {
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40);
    for (PageMap map : {PageMap::Text, PageMap::Halved}) {
        HDC dc = desk_CreatePrinterDC(400, 400, 72, 72);
        DOCINFOA job = {sizeof(DOCINFOA), "browser page", nullptr, nullptr, 0};
        StartDocA(dc, &job);
        StartPage(dc);
        SetUpMapping(dc, map);
        SetViewportOrgEx(dc, 3, 4, nullptr);
        SIZE windowExt{}, viewportExt{};
        GetWindowExtEx(dc, &windowExt);
        GetViewportExtEx(dc, &viewportExt);
        PrintEmbedded(dc, 10, 20, 56, 100);
        EXPECT_EQ(GetMapMode(dc), map == PageMap::Text ? MM_TEXT : MM_ANISOTROPIC);
        SIZE extent{};
        GetWindowExtEx(dc, &extent);
        EXPECT_EQ(extent.cx, windowExt.cx);
        EXPECT_EQ(extent.cy, windowExt.cy);
        GetViewportExtEx(dc, &extent);
        EXPECT_EQ(extent.cx, viewportExt.cx);
        EXPECT_EQ(extent.cy, viewportExt.cy);
        POINT origin{};
        GetWindowOrgEx(dc, &origin);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        GetViewportOrgEx(dc, &origin);
        EXPECT_EQ(origin.x, 3);
        EXPECT_EQ(origin.y, 4);
        RECT clip{};
        GetClipBox(dc, &clip);
        POINT corners[2] = {{0, 0}, {400, 400}};
        DPtoLP(dc, corners, 2);
        EXPECT_EQ(clip.left, corners[0].x);
        EXPECT_EQ(clip.top, corners[0].y);
        EXPECT_EQ(clip.right, corners[1].x);
        EXPECT_EQ(clip.bottom, corners[1].y);
        EndPage(dc);
        EndDoc(dc);
        EXPECT_TRUE(DeleteDC(dc));
    }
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
        HostImage page = PrintPage(100, 140, 10 + shift, 20 + shift, 56, 100, PageMap::OneToOne);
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
    HostImage page = PrintPage(100, 100, 0, 0, 28, 20, PageMap::OneToOne);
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
    EXPECT_EQ(nonWhite(PrintPage(400, 400, 50, 60, 300, 300, PageMap::OneToOne)), 0);
    HostImage page = PrintPage(3000, 100, 0, 0, 2700, 60, PageMap::Text);
    EXPECT_GT(nonWhite(page), 0);
    for (int x = 0; x < 3000; x += 7) {
        EXPECT_EQ(host_PixelAt(page, x, 26), kWhite) << x;
        EXPECT_EQ(host_PixelAt(page, x, 33), kWhite) << x;
    }
}

// Without a viewer window nothing is printed.
TEST_F(Embedded, NothingWithoutAViewerWindow) {
    Open(56, 40, {}, kPpm);
    HostImage page = PrintPage(100, 100, 0, 0, 56, 40, PageMap::OneToOne);
    EXPECT_EQ(host_PixelAt(page, 10, 10), kWhite);
    EXPECT_EQ(desk_PrintDialogCount(), 0);
}

}  // namespace
}  // namespace plugintest
