// The context menu's items: their order, texts and ids, and which are checked or grey in each
// state of the view; where the menu is shown; no menu when a pop-up cannot be made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"
#include "tests/plugin/menu_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";
constexpr const char* kTiff = "image/tiff";
// Compared character for character with the status text, so the double spaces count.
constexpr const char* kHelp = "CONTROL-drag = Zoom.  CONTROL-SHIFT-click =  UnZoom";
// The degree sign as the single byte of the Windows Western code page, not as UTF-8. It is a
// std::string so that "0" + kDeg joins text; two plain character pointers cannot be added.
const std::string kDeg = "\xB0";

using Lines = std::vector<std::string>;

class MenuItems : public Session {};

// cells.ppm (28 x 20) fitted into 56 x 40: every item of a raster picture in order.
TEST_F(MenuItems, FullListOfAFittedRasterPicture) {
    // The window is exactly twice the picture in both directions, so the fitted picture fills it
    // at scale 2 and nothing needs scrolling. That is why Zoom Out is expected grey below.
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40);
    const DeskTrackedMenu* menu = RightClick(host);
    ASSERT_NE(menu, nullptr);
    // One line for each entry: the text, "#" and the command id, then [x] for checked or [grey]
    // for greyed. "----" is a separator and "> " opens a submenu, whose items follow indented by
    // two spaces. The lists are compared whole, so an extra, missing or moved item fails the test.
    const Lines want = {
        "Back #1019",
        "Forward #1020",
        "----",
        "Dithered #1000",
        "Private Color Palette #1001 [x]",
        "----",
        "Actual Size #1004",
        "Scaled #1005 [x]",
        "----",
        "Zoom Out #1002 [grey]",
        "Fit To Window #1006",
        "----",
        "> Rotation",
        "  0" + kDeg + " #1013 [x]",
        "  90" + kDeg + " #1014",
        "  180" + kDeg + " #1015",
        "  270" + kDeg + " #1016",
        "Vertical Flip #1018",
        "----",
        "View this Image (cells.ppm) #1007",
        "  Save this Image as... #1008",
        "  Copy this Image Location #1009",
        "----",
        "About Velunza Inline 1.0... #1003",
    };
    EXPECT_EQ(MenuLines(menu), want);
    // RightClick was given no id, so the menu closes without a choice and no command changes the
    // view.
    EXPECT_EQ(menu->chosen, 0u);
}

// Three pages: the Multi-Pic submenu and its separator come after Vertical Flip's.
TEST_F(MenuItems, MultiPictureDocumentHasTheMultiPicSubmenu) {
    // The first page is 91 x 48, so it is shown at about half size. Being the first page, it has
    // nothing before it, hence the grey Prev Picture.
    Show(qvtest::fixture("tiff/pages.tif"), kTiff, 46, 24);
    Lines lines = MenuLines(RightClick(host));
    const Lines want = {
        "Vertical Flip #1018",
        "----",
        "> Multi-Pic",
        "  Prev Picture #1011 [grey]",
        "  Next Picture #1012",
        "----",
        "View this Image (pages.tif) #1007",
    };
    auto at = std::find(lines.begin(), lines.end(), want.front());
    ASSERT_NE(at, lines.end());
    // Makes sure that enough lines follow the match before the slice below is taken; without it
    // the end iterator could run past the list.
    ASSERT_GE(lines.end() - at, static_cast<long>(want.size()));
    EXPECT_EQ(Lines(at, at + static_cast<long>(want.size())), want);
}

// One state of the view and the marks expected in it. The cases fill the fields by position, so a
// new field belongs at the same place in each of them. checked and grey are compared as ordered
// lists and must follow the menu's order, with submenu items at their submenu's place: "Zoom Out"
// comes before "Prev Picture", and "0" with the degree sign before "Vertical Flip".
struct StateCase {
    const char* name;
    const char* file;
    const char* mime;
    int width, height;
    Attrs attrs;
    const char* script;          // input sent before the menu is opened
    std::vector<UINT> commands;  // chosen from the menu before it is opened once more
    Lines checked;
    Lines grey;
    bool multiPic;
};

class MenuStates : public Session, public ::testing::WithParamInterface<StateCase> {};

// Brings the view into the state in a fixed order: the attributes while loading, then the mouse
// script, then the commands. Only the last menu is checked.
TEST_P(MenuStates, ChecksAndGreys) {
    const StateCase& c = GetParam();
    Show(qvtest::fixture(c.file), c.mime, c.width, c.height, c.attrs);
    std::vector<HostEvent> events;
    std::string error;
    // Each case but Zoomed passes an empty script, which must parse without an error as well.
    ASSERT_EQ(host_ParseScript(c.script, &events, &error), 0) << error;
    host_RunScript(host, events);
    // Each command is chosen from a menu opened for it alone, so the next menu already reflects
    // the one before. LastOfThree chooses Next Picture twice this way and goes from page one to
    // page three.
    for (UINT id : c.commands)
        ASSERT_NE(RightClick(host, id), nullptr);
    // Opened without a choice, so looking at the marks does not alter the state being checked.
    const DeskTrackedMenu* menu = RightClick(host);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ItemsWith(menu, MF_CHECKED), c.checked);
    EXPECT_EQ(ItemsWith(menu, MF_GRAYED), c.grey);
    EXPECT_EQ(HasSubmenu(menu, "Multi-Pic"), c.multiPic);
}

const char* const kCells = "plugin/cells.ppm";
const char* const kNoise = "plugin/noise.gif";
const char* const kPages = "tiff/pages.tif";
// A drag with CONTROL held from (10,10) to (30,25) marks 20 x 15 window pixels. In the 56 x 40
// window, where the 28 x 20 picture is fitted at scale 2, that is about 10 x 7.5 picture pixels.
const char* const kCtrlDrag = "ldown 10 10 ctrl\nmove 30 25 ctrl\nlup 30 25 ctrl\n";

// Zoom Out is grey unless the view is zoomed or the picture at actual size is larger than the
// window: 100 x 90 in 60 x 50 enables it, 28 x 20 in 56 x 40 does not. The palette commands start
// from the opposite palette, so the check mark has to move. With three pages, Prev Picture is grey
// on the first, Next Picture on the last and neither on the second.
INSTANTIATE_TEST_SUITE_P(
    States, MenuStates,
    ::testing::Values(StateCase{"Fitted",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {},
                                "",
                                {},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"DitheredAttribute",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {{"colormap", "dithered"}},
                                "",
                                {},
                                {"Dithered", "Scaled", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"DitheredCommand",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {},
                                "",
                                {kDithered},
                                {"Dithered", "Scaled", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"PrivatePaletteCommand",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {{"colormap", "dithered"}},
                                "",
                                {kPrivatePalette},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      // At actual size and larger than the window: Zoom Out fits it.
                      StateCase{"ActualSizeNeedsScrolling",
                                kNoise,
                                "image/gif",
                                60,
                                50,
                                {{"actualsize", "true"}},
                                "",
                                {},
                                {"Private Color Palette", "Actual Size", "0" + kDeg},
                                {},
                                false},
                      StateCase{"ActualSizeFits",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {{"actualsize", "true"}},
                                "",
                                {},
                                {"Private Color Palette", "Actual Size", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"ActualSizeCommand",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {},
                                "",
                                {kActualSize},
                                {"Private Color Palette", "Actual Size", "0" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"Zoomed",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {},
                                kCtrlDrag,
                                {},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {},
                                false},
                      StateCase{"Rotation180",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {{"rotation", "180"}},
                                "",
                                {},
                                {"Private Color Palette", "Scaled", "180" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"Rotation270Command",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {},
                                "",
                                {kRotate270},
                                {"Private Color Palette", "Scaled", "270" + kDeg},
                                {"Zoom Out"},
                                false},
                      StateCase{"Flipped",
                                kCells,
                                kPpm,
                                56,
                                40,
                                {{"vflip", "true"}},
                                "",
                                {},
                                {"Private Color Palette", "Scaled", "0" + kDeg, "Vertical Flip"},
                                {"Zoom Out"},
                                false},
                      StateCase{"FirstOfThree",
                                kPages,
                                kTiff,
                                46,
                                24,
                                {},
                                "",
                                {},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {"Zoom Out", "Prev Picture"},
                                true},
                      StateCase{"SecondOfThree",
                                kPages,
                                kTiff,
                                46,
                                24,
                                {},
                                "",
                                {kNextPicture},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {"Zoom Out"},
                                true},
                      StateCase{"LastOfThree",
                                kPages,
                                kTiff,
                                46,
                                24,
                                {},
                                "",
                                {kNextPicture, kNextPicture},
                                {"Private Color Palette", "Scaled", "0" + kDeg},
                                {"Zoom Out", "Next Picture"},
                                true}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return info.param.name; });

// A window with no picture: no view, so Zoom Out is grey and the size items are there.
TEST_F(MenuItems, WithoutAPicture) {
    // The instance gets a window but no stream, so the marks can come only from the settings it
    // starts with.
    Open(56, 40, {}, kPpm);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    host_Pump(host);
    const DeskTrackedMenu* menu = RightClick(host);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ItemsWith(menu, MF_CHECKED), (Lines{"Private Color Palette", "Scaled", "0" + kDeg}));
    EXPECT_EQ(ItemsWith(menu, MF_GRAYED), Lines{"Zoom Out"});
    Lines lines = MenuLines(menu);
    // With no picture there is no file name, and the parentheses stay empty instead of the item
    // being left out.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "View this Image () #1007"), lines.end());
}

// The menu opens at the click's screen point, owned by the viewer window, after the help text.
TEST_F(MenuItems, ShownAtTheClickAfterTheHelpText) {
    Show(qvtest::fixture(kCells), kPpm, 56, 40);
    // The 0 chooses nothing; the click is at (12,7) in the window's own coordinates.
    const DeskTrackedMenu* menu = RightClick(host, 0, 12, 7);
    ASSERT_NE(menu, nullptr);
    POINT screen = {12, 7};
    // A pop-up menu is placed in screen coordinates, so the expected point is converted the same
    // way before comparing.
    ClientToScreen(host->window, &screen);
    EXPECT_EQ(menu->x, screen.x);
    EXPECT_EQ(menu->y, screen.y);
    EXPECT_EQ(menu->owner, host->window);
    // An exact match, so TPM_RETURNCMD must not be set either: the choice then reaches the owner
    // window as a WM_COMMAND message and not as the call's result.
    EXPECT_EQ(menu->flags, static_cast<UINT>(TPM_RIGHTBUTTON));
    const HostCall* status = host_LastCall(host, "NPN_Status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text, kHelp);
}

// An address of 300 characters: the item text is cut to 255.
TEST_F(MenuItems, LongAddressIsCutInTheViewItem) {
    // The stream is made by calling the plug-in's entry points directly, because the address names
    // no file that the host could read.
    Open(56, 40, {}, kPpm);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string url = "http://example.org/" + std::string(300, 'n');
    NPStream stream{};
    // The stream only points at the characters of url, so the string must stay alive and unchanged
    // until the stream is destroyed.
    stream.url = url.c_str();
    // Passed by address: the plug-in may replace NP_NORMAL with the way it wants the data
    // delivered.
    uint16 type = NP_NORMAL;
    ASSERT_EQ(host->funcs.newstream(&host->npp, const_cast<char*>(kPpm), &stream, FALSE, &type),
              NPERR_NO_ERROR);
    // No data was written. The menu item needs only the address, which must still be known after
    // the stream has ended.
    ASSERT_EQ(host->funcs.destroystream(&host->npp, &stream, NPRES_DONE), NPERR_NO_ERROR);
    const DeskTrackedMenu* menu = RightClick(host);
    ASSERT_NE(menu, nullptr);
    // The item names only the part after the last slash. The full text has 17 characters up to the
    // parenthesis, 300 letters and the closing parenthesis, 318 in all. Cut to 255 it keeps 238 of
    // the letters and loses the closing parenthesis.
    std::string full = "View this Image (" + std::string(300, 'n') + ")";
    // Searched by id and not by text, since the text is what is being tested.
    auto item = std::find_if(menu->items.begin(), menu->items.end(),
                             [](const DeskMenuItem& i) { return i.id == kViewImage; });
    ASSERT_NE(item, menu->items.end());
    EXPECT_EQ(item->text, full.substr(0, 255));
}

// When the menu or one of its submenus cannot be made, nothing is shown and nothing is left.
TEST_F(MenuItems, NoMenuWhenAPopupCannotBeMade) {
    // A document of several pages is needed here: its menu takes three pop-ups, the menu itself,
    // Rotation and Multi-Pic. With a single picture there would be only two, and a failure set for
    // the third would never be met.
    Show(qvtest::fixture(kPages), kTiff, 46, 24);
    // Fails the first, second and third creation in turn. From the second on, some menus have
    // already been made when the failure comes, and these must be destroyed again.
    for (int nth : {1, 2, 3}) {
        desk_FailCall("CreatePopupMenu", nth);
        EXPECT_EQ(RightClick(host), nullptr) << nth;
        // Cleared in each round so that a failure cannot carry over into the next one or into the
        // last check.
        desk_ClearFailures();
        EXPECT_EQ(desk_LiveMenus(nullptr, 0), 0) << nth;
    }
    // After three failed attempts the same instance must still show its complete menu, so a
    // failure leaves no lasting state behind.
    EXPECT_TRUE(HasSubmenu(RightClick(host), "Multi-Pic"));
}

}  // namespace
}  // namespace plugintest
