// What the context menu's commands do: the layout commands with the pixels they give, moving
// between pictures, the addresses handed to the browser, the clipboard text and the busy beep,
// saving the picture through the file dialog, and Zoom Out back to the chosen layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/plugin/image_checks.h"
#include "tests/plugin/instance_session.h"
#include "tests/plugin/menu_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";
constexpr const char* kTiff = "image/tiff";
constexpr const char* kCtrlDrag1 = "ldown 4 4 ctrl\nmove 40 30 ctrl\nlup 40 30 ctrl\n";
constexpr const char* kCtrlDrag2 = "ldown 10 10 ctrl\nmove 30 20 ctrl\nlup 30 20 ctrl\n";

class Commands : public Session {
  protected:
    void ShowCells(int width, int height, const Attrs& attrs = {}) {
        Show(qvtest::fixture("plugin/cells.ppm"), kPpm, width, height, attrs);
    }
    void Run(const char* script) {
        std::vector<HostEvent> events;
        std::string error;
        ASSERT_EQ(host_ParseScript(script, &events, &error), 0) << error;
        host_RunScript(host, events);
    }
    void Choose(UINT id) {
        const DeskTrackedMenu* menu = RightClick(host, id);
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->chosen, id);
    }
    int Statuses() const { return host_CallCount(host, "NPN_Status"); }
    HostImage Decode(const char* name) { return readPlainMap(qvtest::fixture(name)); }
    // The window shows `want` at (x, y).
    void ExpectShows(const HostImage& want, int x, int y) {
        std::string report;
        EXPECT_EQ(countDifferences(Pixels(), x, y, want, &report), 0) << report;
    }
};

struct LayoutCase {
    const char* name;
    int width, height;
    Attrs attrs;
    std::vector<UINT> commands;
    const char* decode;  // what the window shows afterwards: the decode at (x, y), scaled
    int scale;
    int x, y;
};

class LayoutCommands : public Commands, public ::testing::WithParamInterface<LayoutCase> {};

// cells.ppm is 28 x 20; fitted, a window of twice its size shows it at scale 2.
TEST_P(LayoutCommands, ShowThePictureAsTheyLayItOut) {
    const LayoutCase& c = GetParam();
    ShowCells(c.width, c.height, c.attrs);
    for (UINT id : c.commands)
        Choose(id);
    ExpectShows(ScaleUp(Decode(c.decode), c.scale), c.x, c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, LayoutCommands,
    ::testing::Values(
        LayoutCase{"Rotate90", 40, 56, {}, {kRotate90}, "plugin/cells-r90.plain.ppm", 2, 0, 0},
        LayoutCase{"Rotate180", 56, 40, {}, {kRotate180}, "plugin/cells-r180.plain.ppm", 2, 0, 0},
        LayoutCase{"Rotate270", 40, 56, {}, {kRotate270}, "plugin/cells-r270.plain.ppm", 2, 0, 0},
        LayoutCase{"Rotate0",
                   56,
                   40,
                   {{"rotation", "180"}},
                   {kRotate0},
                   "plugin/cells.plain.ppm",
                   2,
                   0,
                   0},
        LayoutCase{"Flip", 56, 40, {}, {kVerticalFlip}, "plugin/cells-f.plain.ppm", 2, 0, 0},
        LayoutCase{"FlipTwice",
                   56,
                   40,
                   {},
                   {kVerticalFlip, kVerticalFlip},
                   "plugin/cells.plain.ppm",
                   2,
                   0,
                   0},
        LayoutCase{"ActualSize", 56, 40, {}, {kActualSize}, "plugin/cells.plain.ppm", 1, 0, 0},
        LayoutCase{"FitToWindow",
                   56,
                   40,
                   {{"actualsize", "true"}},
                   {kFitToWindow},
                   "plugin/cells.plain.ppm",
                   2,
                   0,
                   0},
        LayoutCase{"Scaled",
                   56,
                   40,
                   {{"actualsize", "true"}},
                   {kScaled},
                   "plugin/cells.plain.ppm",
                   2,
                   0,
                   0},
        LayoutCase{"ActualSizeThenScaled",
                   56,
                   40,
                   {},
                   {kActualSize, kScaled},
                   "plugin/cells.plain.ppm",
                   2,
                   0,
                   0}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// At actual size the picture sits at the window's corner; the rest stays white.
TEST_F(Commands, ActualSizeLeavesTheRestOfTheWindowWhite) {
    ShowCells(56, 40);
    Choose(kActualSize);
    HostImage got = Pixels();
    EXPECT_EQ(host_PixelAt(got, 28, 0), kWhite);
    EXPECT_EQ(host_PixelAt(got, 0, 20), kWhite);
    EXPECT_EQ(host_PixelAt(got, 55, 39), kWhite);
}

// pages.tif: a 91 x 48 page of bits, a 40 x 12 grey ramp, an 8 x 4 colour page.
TEST_F(Commands, NextAndPrevPictureMoveBetweenThePages) {
    Show(qvtest::fixture("tiff/pages.tif"), kTiff, 46, 24);
    HostImage first = Pixels();
    Choose(kNextPicture);
    HostImage second = Pixels();
    EXPECT_GT(countDifferences(second, 0, 0, first, nullptr), 0);
    Choose(kNextPicture);
    EXPECT_GT(countDifferences(Pixels(), 0, 0, second, nullptr), 0);
    Choose(kPrevPicture);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, second, nullptr), 0);
    Choose(kPrevPicture);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, first, nullptr), 0);
}

// The palette commands switch the screen attributes' palette and draw again.
TEST_F(Commands, PaletteCommandsDrawAgain) {
    ShowCells(56, 40);
    for (UINT id : {kDithered, kPrivatePalette}) {
        int before = Statuses();
        Choose(id);
        // The press shows the help text, and so does the drawing after it.
        EXPECT_EQ(Statuses() - before, 2) << id;
        const DeskTrackedMenu* menu = RightClick(host);
        auto item = std::find_if(menu->items.begin(), menu->items.end(),
                                 [&](const DeskMenuItem& i) { return i.id == id; });
        ASSERT_NE(item, menu->items.end());
        EXPECT_TRUE(item->flags & MF_CHECKED) << id;
    }
    ExpectShows(ScaleUp(Decode("plugin/cells.plain.ppm"), 2), 0, 0);
}

struct UrlCase {
    const char* name;
    UINT id;
    const char* url;  // null: the picture's own address
    const char* target;
};

class UrlCommands : public Commands, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(UrlCommands, HandTheBrowserAnAddressWithoutRedrawing) {
    const UrlCase& c = GetParam();
    ShowCells(56, 40);
    int calls = host_CallCount(host, "NPN_GetURL");
    int before = Statuses();
    Choose(c.id);
    // Only the press's help text: the window is not drawn again.
    EXPECT_EQ(Statuses() - before, 1);
    ASSERT_EQ(host_CallCount(host, "NPN_GetURL"), calls + 1);
    const HostCall* call = host_LastCall(host, "NPN_GetURL");
    EXPECT_EQ(call->url, c.url ? std::string(c.url) : host->streamUrl);
    EXPECT_EQ(call->target, c.target);
    EXPECT_EQ(call->instance, &host->npp);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UrlCommands,
    ::testing::Values(UrlCase{"ViewImage", kViewImage, nullptr, "_top"},
                      UrlCase{"Back", kBack, "javascript:history.back()", "_self"},
                      UrlCase{"Forward", kForward, "javascript:history.forward()", "_self"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return info.param.name; });

// The about page: the product's web folder (ending in "/velinline/") and the query.
TEST_F(Commands, AboutOpensTheAboutPageInTheCurrentWindow) {
    ShowCells(56, 40);
    Choose(kAbout);
    const HostCall* call = host_LastCall(host, "NPN_GetURL");
    ASSERT_NE(call, nullptr);
    const std::string tail = "/velinline/abt.cgi?1.0";
    ASSERT_GT(call->url.size(), tail.size());
    EXPECT_EQ(call->url.substr(call->url.size() - tail.size()), tail);
    EXPECT_EQ(call->url.rfind("http", 0), 0u);
    EXPECT_EQ(call->target, "_current");
}

// Command 1017 has no item and does nothing.
TEST_F(Commands, ReservedCommandDoesNothing) {
    ShowCells(56, 40);
    int before = Statuses();
    HostImage pixels = Pixels();
    SendMessageA(host->window, WM_COMMAND, kReserved, 0);
    host_Pump(host);
    EXPECT_EQ(Statuses(), before);
    EXPECT_EQ(host_CallCount(host, "NPN_GetURL"), 0);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, pixels, nullptr), 0);
}

// The address alone goes on the clipboard as text: what another program put there is gone,
// its Unicode text too, so no paste can pick up the other text instead.
TEST_F(Commands, CopyImageLocationPutsOnlyTheAddressOnTheClipboard) {
    ShowCells(56, 40);
    const char16_t other[] = u"other";
    ASSERT_TRUE(desk_PutClipboardData(CF_UNICODETEXT, other, sizeof other));
    Choose(kCopyImageLocation);
    SIZE_T size = 0;
    const void* text = desk_ClipboardData(CF_TEXT, &size);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(size, host->streamUrl.size() + 1);
    EXPECT_EQ(std::string(static_cast<const char*>(text)), host->streamUrl);
    EXPECT_EQ(desk_ClipboardFormatCount(), 1);
    EXPECT_EQ(desk_ClipboardData(CF_UNICODETEXT, nullptr), nullptr);
    EXPECT_EQ(desk_BeepCount(), 0);
}

// Another program holds the clipboard: a beep of 300 Hz for 300 ms and nothing else.
TEST_F(Commands, CopyImageLocationBeepsWhenTheClipboardIsBusy) {
    ShowCells(56, 40);
    const char16_t other[] = u"other";
    ASSERT_TRUE(desk_PutClipboardData(CF_UNICODETEXT, other, sizeof other));
    desk_SetClipboardBusy(TRUE);
    Choose(kCopyImageLocation);
    desk_SetClipboardBusy(FALSE);
    ASSERT_EQ(desk_BeepCount(), 1);
    const DeskBeep* beep = desk_BeepHeard(-1);
    EXPECT_FALSE(beep->messageBeep);
    EXPECT_EQ(beep->frequency, 300u);
    EXPECT_EQ(beep->duration, 300u);
    EXPECT_EQ(desk_ClipboardFormatCount(), 1);
    EXPECT_NE(desk_ClipboardData(CF_UNICODETEXT, nullptr), nullptr);
}

// The clipboard refuses the block: no text is there, and the clipboard is closed again.
TEST_F(Commands, CopyImageLocationRefusedByTheClipboard) {
    ShowCells(56, 40);
    desk_FailCall("SetClipboardData", 1);
    Choose(kCopyImageLocation);
    EXPECT_EQ(desk_ClipboardFormatCount(), 0);
    Choose(kCopyImageLocation);
    EXPECT_NE(desk_ClipboardData(CF_TEXT, nullptr), nullptr);
}

struct SaveCase {
    const char* name;
    const char* file;
    const char* mime;
};

class SaveImage : public Commands, public ::testing::WithParamInterface<SaveCase> {};

// A streamed GIF is saved from its temporary copy, a fetched file from the browser's file;
// either way the saved file equals the picture's file.
TEST_P(SaveImage, CopiesThePictureToTheChosenPath) {
    const SaveCase& c = GetParam();
    Show(qvtest::fixture(c.file), c.mime, 56, 40);
    qvtest::TempDir out;
    std::string path = out.path() + "/saved.bin";
    desk_QueueFileDialog(TRUE, path.c_str());
    Choose(kSaveImageAs);
    ASSERT_EQ(desk_FileDialogCount(), 1);
    const DeskFileDialog* dialog = desk_FileDialogShown(-1);
    EXPECT_TRUE(dialog->save);
    EXPECT_EQ(dialog->owner, host->window);
    std::string name = c.file;
    EXPECT_EQ(dialog->fileName, name.substr(name.rfind('/') + 1));
    EXPECT_EQ(dialog->filter, std::string("All Files (*.*) \0 *.*\t\0", 23));
    EXPECT_EQ(dialog->defExt, "");
    EXPECT_EQ(dialog->flags, static_cast<DWORD>(OFN_HIDEREADONLY));
    EXPECT_EQ(qvtest::readFile(path), qvtest::readFile(qvtest::fixture(c.file)));
}

INSTANTIATE_TEST_SUITE_P(Sources, SaveImage,
                         ::testing::Values(SaveCase{"Streamed", "plugin/cells.gif", "image/gif"},
                                           SaveCase{"Fetched", "plugin/cells.ppm", kPpm}),
                         [](const ::testing::TestParamInfo<SaveCase>& info) {
                             return info.param.name;
                         });

TEST_F(Commands, CancelledSaveWritesNothing) {
    ShowCells(56, 40);
    qvtest::TempDir out;
    std::string path = out.path() + "/saved.bin";
    desk_QueueFileDialog(FALSE, path.c_str());
    Choose(kSaveImageAs);
    EXPECT_EQ(desk_FileDialogCount(), 1);
    EXPECT_EQ(countFiles(out.path()), 0);
}

// Saving the browser's file onto itself would empty it: it is left as it is.
TEST_F(Commands, SaveOntoThePicturesOwnFileKeepsIt) {
    qvtest::TempDir in;
    std::string path = in.path() + "/cells.ppm";
    std::vector<std::uint8_t> bytes = qvtest::readFile(qvtest::fixture("plugin/cells.ppm"));
    qvtest::writeFile(path, bytes);
    Show(path, kPpm, 56, 40);
    desk_QueueFileDialog(TRUE, path.c_str());
    Choose(kSaveImageAs);
    EXPECT_EQ(qvtest::readFile(path), bytes);
}

// Zoom Out unzooms one level at a time; unzooming the last level in actual-size mode goes back
// to actual size, not to the fitted layout.
TEST_F(Commands, ZoomOutTwiceAfterTwoZoomsReturnsToActualSize) {
    ShowCells(56, 40, {{"actualsize", "true"}});
    HostImage start = Pixels();
    Run(kCtrlDrag1);
    HostImage once = Pixels();
    ASSERT_GT(countDifferences(once, 0, 0, start, nullptr), 0);
    Run(kCtrlDrag2);
    ASSERT_GT(countDifferences(Pixels(), 0, 0, once, nullptr), 0);
    Choose(kZoomOut);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, once, nullptr), 0);
    Choose(kZoomOut);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, start, nullptr), 0);
    EXPECT_EQ(ItemsWith(RightClick(host), MF_CHECKED),
              (std::vector<std::string>{"Private Color Palette", "Actual Size", "0\xB0"}));
}

// In the fitted layout the last Zoom Out fits the picture again: not zoomed, no scrolling, and
// drawn in the whole window once the scroll bars are gone.
TEST_F(Commands, ZoomOutTwiceAfterTwoZoomsReturnsToTheFittedLayout) {
    ShowCells(56, 40);
    HostImage start = Pixels();
    Run(kCtrlDrag1);
    Run(kCtrlDrag2);
    Choose(kZoomOut);
    EXPECT_EQ(ItemsWith(RightClick(host), MF_GRAYED), std::vector<std::string>{});
    Choose(kZoomOut);
    const DeskTrackedMenu* menu = RightClick(host);
    EXPECT_EQ(ItemsWith(menu, MF_GRAYED), std::vector<std::string>{"Zoom Out"});
    EXPECT_EQ(ItemsWith(menu, MF_CHECKED),
              (std::vector<std::string>{"Private Color Palette", "Scaled", "0\xB0"}));
    EXPECT_EQ(GetWindowLongA(host->window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, start, nullptr), 0);
}

// noise.gif (100 x 90) at actual size in 60 x 50 needs scroll bars; Zoom Out fits it.
TEST_F(Commands, ZoomOutFitsAnUnzoomedPictureLargerThanTheWindow) {
    Show(qvtest::fixture("plugin/noise.gif"), "image/gif", 60, 50, {{"actualsize", "true"}});
    ASSERT_EQ(GetWindowLongA(host->window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL),
              WS_HSCROLL | WS_VSCROLL);
    Choose(kZoomOut);
    EXPECT_EQ(GetWindowLongA(host->window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(ItemsWith(RightClick(host), MF_CHECKED),
              (std::vector<std::string>{"Private Color Palette", "Scaled", "0\xB0"}));
}

// CONTROL-SHIFT-click is the Zoom Out command.
TEST_F(Commands, ControlShiftClickUnzoomsOneLevel) {
    ShowCells(56, 40, {{"actualsize", "true"}});
    HostImage start = Pixels();
    Run(kCtrlDrag1);
    ASSERT_GT(countDifferences(Pixels(), 0, 0, start, nullptr), 0);
    Run("click 20 20 ctrl shift\n");
    EXPECT_EQ(countDifferences(Pixels(), 0, 0, start, nullptr), 0);
}

}  // namespace
}  // namespace plugintest
