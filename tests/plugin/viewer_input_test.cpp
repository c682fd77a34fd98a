// Input to the viewer window: zoom by CONTROL-dragging with its status texts and cursor, the
// page's link on a plain click, the scroll-bar codes, size changes and the palette message.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/image_checks.h"
#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";
constexpr const char* kHelp = "CONTROL-drag = Zoom.  CONTROL-SHIFT-click =  UnZoom";
constexpr int kZoomCursor = 129;
constexpr int kArrow = 32512;

class Input : public Session {
  protected:
    // cells.ppm fitted exactly into 56 x 40 (twice its size).
    void ShowCells(const Attrs& attrs = {}) {
        Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40, attrs);
    }
    int Paints() { return host_CallCount(host, "NPN_Status") - statusBefore_; }
    // Counts the help texts from now on: one after every Draw (and on presses and moves).
    void StartCounting() { statusBefore_ = host_CallCount(host, "NPN_Status"); }
    std::string LastStatus() {
        const HostCall* call = host_LastCall(host, "NPN_Status");
        return call ? call->text : "";
    }
    int statusBefore_ = 0;
};

struct DragCase {
    int dx, dy;
    bool zooms;
};

class ZoomDrag : public Input, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ZoomDrag, ZoomsUnlessTheRectangleIsSmall) {
    const DragCase& c = GetParam();
    ShowCells();
    HostImage before = Pixels();
    host_Mouse(host, WM_LBUTTONDOWN, 10, 10, true, false);
    EXPECT_EQ(LastStatus(), kHelp);
    host_Mouse(host, WM_MOUSEMOVE, 10 + c.dx, 10 + c.dy, true, false);
    char text[80];
    std::snprintf(text, sizeof text, "Zoom Rectangle (in pixels): (%4d,%4d),(%4d,%4d)", 10, 10,
                  10 + c.dx, 10 + c.dy);
    EXPECT_EQ(LastStatus(), text);
    EXPECT_EQ(desk_CursorName(GetCursor()), kZoomCursor);
    StartCounting();
    host_Mouse(host, WM_LBUTTONUP, 10 + c.dx, 10 + c.dy, true, false);
    HostImage after = Pixels();
    int changed = countDifferences(after, 0, 0, before, nullptr);
    if (c.zooms) {
        EXPECT_GT(changed, 0);
        EXPECT_EQ(Paints(), 1);
    } else {
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(Paints(), 0);
    }
    // The rectangle is over: the arrow again.
    host_Mouse(host, WM_MOUSEMOVE, 30, 30, false, false);
    EXPECT_EQ(desk_CursorName(GetCursor()), kArrow);
    EXPECT_EQ(LastStatus(), kHelp);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZoomDrag,
                         ::testing::Values(DragCase{3, 10, true}, DragCase{10, 3, true},
                                           DragCase{-3, -10, true}, DragCase{3, 3, false},
                                           DragCase{-3, 3, false}, DragCase{0, 0, false}));

TEST_F(Input, ControlShiftClickStartsNoRectangle) {
    ShowCells();
    HostImage before = Pixels();
    host_Mouse(host, WM_LBUTTONDOWN, 10, 10, true, true);
    host_Mouse(host, WM_MOUSEMOVE, 30, 30, true, true);
    EXPECT_EQ(LastStatus(), kHelp);
    EXPECT_EQ(desk_CursorName(GetCursor()), kArrow);
    host_Mouse(host, WM_LBUTTONUP, 30, 30, true, true);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, before, nullptr), 0);
}

struct ClickCase {
    const char* name;
    Attrs attrs;
    int moved;
    bool follows;
    const char* target;
};

class Click : public Input, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(Click, SmallClickFollowsTheLink) {
    const ClickCase& c = GetParam();
    ShowCells(c.attrs);
    host_Mouse(host, WM_LBUTTONDOWN, 20, 20, false, false);
    host_Mouse(host, WM_LBUTTONUP, 20 + c.moved, 20, false, false);
    ASSERT_EQ(host_CallCount(host, "NPN_GetURL"), c.follows ? 1 : 0);
    if (!c.follows) return;
    const HostCall* call = host_LastCall(host, "NPN_GetURL");
    EXPECT_EQ(call->url, "http://example.org/next.html");
    EXPECT_EQ(call->target, c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Click,
    ::testing::Values(
        ClickCase{"TwoPixels", {{"href", "http://example.org/next.html"}}, 2, true, "_self"},
        ClickCase{"FivePixels", {{"href", "http://example.org/next.html"}}, 5, false, ""},
        ClickCase{"InAFrame",
                  {{"href", "http://example.org/next.html"}, {"target", "main"}},
                  0,
                  true,
                  "main"},
        ClickCase{"NoLink", {}, 0, false, ""}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

struct ScrollCase {
    const char* name;
    bool horizontal;
    int code;
    bool moves;  // the bar's thumb leaves 0
    bool redraws;
};

class Scrolling : public Input, public ::testing::WithParamInterface<ScrollCase> {};

// noise.gif (100 x 90) at actual size in 80 x 70: both bars are needed, and a line step
// (5 % of the 64 x 54 pixels left beside the bars) moves the thumb.
TEST_P(Scrolling, CodeTable) {
    const ScrollCase& c = GetParam();
    Show(qvtest::fixture("plugin/noise.gif"), "image/gif", 80, 70, {{"actualsize", "true"}});
    int bar = c.horizontal ? SB_HORZ : SB_VERT;
    int min = -1, max = -1;
    GetScrollRange(host->window, bar, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_GT(max, 0);
    EXPECT_EQ(GetScrollPos(host->window, bar), 0);
    StartCounting();
    host_Scroll(host, c.horizontal, c.code, 20);
    host_Pump(host);
    EXPECT_EQ(GetScrollPos(host->window, bar) > 0, c.moves);
    EXPECT_EQ(Paints(), c.redraws ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Scrolling,
    ::testing::Values(ScrollCase{"LineUp", true, SB_LINEUP, false, true},
                      ScrollCase{"LineDown", true, SB_LINEDOWN, true, true},
                      ScrollCase{"PageUp", true, SB_PAGEUP, false, true},
                      ScrollCase{"PageDown", true, SB_PAGEDOWN, true, true},
                      ScrollCase{"ThumbPosition", true, SB_THUMBPOSITION, false, true},
                      ScrollCase{"ThumbTrack", true, SB_THUMBTRACK, true, true},
                      ScrollCase{"Top", true, SB_TOP, false, false},
                      ScrollCase{"Bottom", true, SB_BOTTOM, false, true},
                      ScrollCase{"EndScroll", true, SB_ENDSCROLL, false, false},
                      ScrollCase{"Other", true, 9, false, false},
                      ScrollCase{"VerticalLineDown", false, SB_LINEDOWN, true, true},
                      ScrollCase{"VerticalThumbTrack", false, SB_THUMBTRACK, true, true}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });

// A picture that fits needs no bar: both are hidden, their ranges empty.
TEST_F(Input, FittedPictureHasNoScrollBars) {
    ShowCells();
    for (int bar : {SB_HORZ, SB_VERT}) {
        int min = -1, max = -1;
        GetScrollRange(host->window, bar, &min, &max);
        EXPECT_EQ(max - min, 0) << bar;
    }
}

struct EarlySizeCase {
    const char* name;
    int fromWidth, fromHeight;  // the window when the viewer is made
    int toWidth, toHeight;      // the browser's new size before the first paint
    int factor, top;            // the picture's layout in the new size
};

class EarlySize : public Input, public ::testing::WithParamInterface<EarlySizeCase> {};

// The page resizes the embed while it lays out, before anything is painted: the first paint
// shows the picture laid out for the latest size. After the first paint a size change lays it
// out anew too.
TEST_P(EarlySize, FirstPaintUsesTheLatestSize) {
    const EarlySizeCase& c = GetParam();
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    Open(c.fromWidth, c.fromHeight, {}, kPpm);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    ASSERT_EQ(host_Resize(host, c.toWidth, c.toHeight), NPERR_NO_ERROR);
    ASSERT_EQ(host_StreamFile(host, qvtest::fixture("plugin/cells.ppm").c_str(), kPpm, 8192), 0);
    host_Pump(host);
    std::string report;
    HostImage got = Pixels();
    ASSERT_EQ(got.width, c.toWidth);
    ASSERT_EQ(got.height, c.toHeight);
    EXPECT_EQ(countDifferences(got, 0, c.top, ScaleUp(decode, c.factor), &report), 0)
        << report;
    EXPECT_EQ(host_PixelAt(got, c.toWidth - 1, c.toHeight - 1), kWhite);
    ASSERT_EQ(host_Resize(host, c.fromWidth, c.fromHeight), NPERR_NO_ERROR);
    ASSERT_EQ(host_Resize(host, 56, 60), NPERR_NO_ERROR);
    report.clear();
    EXPECT_EQ(countDifferences(Pixels(), 0, 10, ScaleUp(decode, 2), &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(
    BeforeTheFirstPaint, EarlySize,
    ::testing::Values(EarlySizeCase{"Larger", 28, 28, 56, 60, 2, 10},
                      EarlySizeCase{"Smaller", 56, 60, 28, 28, 1, 4}),
    [](const ::testing::TestParamInfo<EarlySizeCase>& info) { return info.param.name; });

// A size message alone (the browser has not called NPP_SetWindow yet) that changes the layout
// draws the whole picture again in the new layout, also when the window shrinks.
TEST_F(Input, SizeMessageThatChangesTheLayoutRedraws) {
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    ShowCells();
    StartCounting();
    MoveWindow(host->window, 0, 0, 28, 28, TRUE);
    host_Pump(host);
    EXPECT_EQ(Paints(), 1);
    std::string report;
    EXPECT_EQ(countDifferences(Pixels(), 0, 4, decode, &report), 0) << report;
    // Less than 6 pixels: the layout stays, nothing is drawn again.
    StartCounting();
    MoveWindow(host->window, 0, 0, 26, 26, TRUE);
    host_Pump(host);
    EXPECT_EQ(Paints(), 0);
}

// On an 8-bit display the picture's palette is realised on WM_QUERYNEWPALETTE: after another
// program emptied the system palette it changes, and the window is drawn again.
TEST_F(Input, PaletteMessageRealisesThePictureColours) {
    desk_SetDisplayDepth(8);
    ShowCells();
    EXPECT_EQ(host_Palette(host), 0);
    desk_SetDisplayDepth(8);
    StartCounting();
    EXPECT_NE(host_Palette(host), 0);
    host_Pump(host);
    EXPECT_EQ(Paints(), 1);
    EXPECT_EQ(host_Palette(host), 0);
}

// The picture number: a GIF keeps only its first image, so every number shows the first one.
TEST_F(Input, PictureNumberBeyondTheCountShowsTheFirst) {
    for (const char* number : {"0", "1", "3", "4"}) {
        Show(qvtest::fixture("plugin/three.gif"), "image/gif", 16, 12, {{"pictnum", number}});
        EXPECT_EQ(host_PixelAt(Pixels(), 8, 6), 0xFF0000) << number;
        ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
        host_EndSession(host);
        ASSERT_EQ(host_LoadLibrary(host, QV_PLUGIN_PATH), 0);
        ASSERT_EQ(host_Initialize(host), 0);
    }
}

}  // namespace
}  // namespace plugintest
