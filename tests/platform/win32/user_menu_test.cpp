// Pop-up menus: items and their states, and tracking that answers the queued choice.
#include "tests/platform/win32/user_fixture.h"

using usertest::messageLog;
using usertest::UserTest;

namespace {

// File | Edit > (Cut, Copy greyed) | separator | Exit (checked)
HMENU sampleMenu() {
    // The caller owns the returned menu. Once the submenu is attached it goes with its parent, so
    // destroying the outer menu is enough.
    HMENU menu = CreatePopupMenu();
    HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING, 11, "Cut");
    AppendMenuA(edit, MF_STRING | MF_GRAYED, 12, "Copy");
    AppendMenuA(menu, MF_STRING, 10, "File");
    // With MF_POPUP the id parameter carries the submenu's handle, so this item has no command id
    // of its own.
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "Edit");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_CHECKED, 13, "Exit");
    return menu;
}

}  // namespace

// Works on one menu throughout, so later steps depend on the earlier edits. Items are addressed by
// position within one menu, or by command id, which also searches the submenus.
TEST_F(UserTest, MenuItemsKeepTheirStates) {
    HMENU menu = sampleMenu();
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    EXPECT_EQ(GetMenuItemID(menu, 0), 10u);
    EXPECT_EQ(GetMenuItemID(menu, 1), static_cast<UINT>(-1));  // a submenu
    HMENU edit = GetSubMenu(menu, 1);
    ASSERT_NE(edit, nullptr);
    // For a submenu the state packs the number of its items into the high byte: two items give
    // 0x200, combined with MF_POPUP in the low byte.
    EXPECT_EQ(GetMenuState(menu, 1, MF_BYPOSITION), (2u << 8) | MF_POPUP);

    // Check and enable answer the previous state; commands are found inside submenus too.
    EXPECT_EQ(CheckMenuItem(menu, 13, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // Id 11 lives in the submenu but is reached through the outer menu. The next check reads it
    // back from the submenu itself.
    EXPECT_EQ(CheckMenuItem(menu, 11, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(edit, 0, MF_BYPOSITION), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    // An unknown id answers -1, which cannot be mistaken for a previous state.
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), -1);
    // MF_BYCOMMAND is zero, so leaving it out still means lookup by command id.
    EXPECT_EQ(CheckMenuItem(menu, 99, MF_CHECKED), static_cast<DWORD>(-1));

    // Replaces File with Open at position 0, giving it the new id 20 and the greyed state. The
    // count does not change.
    EXPECT_TRUE(ModifyMenuA(menu, 0, MF_BYPOSITION | MF_STRING | MF_GRAYED, 20, "Open"));
    // Inserts before the item with id 13, so Save takes position 3 and Exit moves to 4. That makes
    // five items.
    EXPECT_TRUE(InsertMenuA(menu, 13, MF_BYCOMMAND | MF_STRING, 21, "Save"));
    char text[8];
    EXPECT_EQ(GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION), 4);
    EXPECT_STREQ(text, "Open");
    // The limit of 3 includes the terminator, so two characters of "Save" fit and the result
    // counts those two.
    EXPECT_EQ(GetMenuStringA(menu, 3, text, 3, MF_BYPOSITION), 2);  // cut to the buffer
    EXPECT_STREQ(text, "Sa");
    EXPECT_EQ(GetMenuState(menu, 20, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    EXPECT_EQ(GetMenuItemCount(menu), 5);

    // Destroying the menu destroys the submenu still attached to it.
    EXPECT_EQ(desk_LiveMenus(nullptr, 0), 2);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(edit));
    // The submenu's handle died with its parent, so a second destroy is refused.
    EXPECT_FALSE(DestroyMenu(edit));
}

// Tracking returns at once with the queued choice. How the choice is reported depends on the
// flags: posted as a WM_COMMAND, returned directly with TPM_RETURNCMD, or just recorded with
// TPM_NONOTIFY.
TEST_F(UserTest, TrackedMenuAnswersTheQueuedChoice) {
    HWND w = makeWindow(100, 80, 0);
    struct Case {
        UINT queued;  // 0: nothing queued
        UINT flags;
        // Without TPM_RETURNCMD this is TRUE even for a dismissed menu. With it the result is the
        // chosen id, 13 for Exit, or 0 when the greyed item 12 was queued.
        BOOL result;
        UINT chosen;  // as recorded; 0 when dismissed
        bool posted;  // the choice arrives as a WM_COMMAND
    } cases[] = {
        {10, TPM_RIGHTBUTTON, TRUE, 10, true},
        {11, TPM_LEFTALIGN, TRUE, 11, true},    // inside the submenu
        {12, TPM_RIGHTBUTTON, TRUE, 0, false},  // greyed: dismissed
        {99, TPM_RIGHTBUTTON, TRUE, 0, false},  // not in the menu
        {0, TPM_RIGHTBUTTON, TRUE, 0, false},   // nothing queued
        {13, TPM_RETURNCMD, 13, 13, false},     // answered, not posted
        {12, TPM_RETURNCMD, 0, 0, false},
        {10, TPM_NONOTIFY, TRUE, 10, false},
    };
    for (const Case& c : cases) {
        HMENU menu = sampleMenu();
        // A queued choice is used up even when it cannot be chosen: after 12 and 99 are dismissed,
        // the case with nothing queued still answers 0.
        if (c.queued) desk_QueueMenuChoice(c.queued);
        // Drops the window's creation messages and those of the previous case, so the log holds
        // just what this menu causes.
        messageLog().clear();
        EXPECT_EQ(TrackPopupMenu(menu, c.flags, 30, 40, 0, w, nullptr), c.result) << c.queued;
        DestroyMenu(menu);  // the choice is still on its way
        // The message carries the command id rather than the menu, so it arrives although the menu
        // is gone.
        EXPECT_EQ(desk_PumpMessages(), c.posted ? 1 : 0) << c.queued;
        if (c.posted) {
            ASSERT_EQ(usertest::messages(), std::vector<UINT>{WM_COMMAND});
            EXPECT_EQ(messageLog()[0].wParam, static_cast<WPARAM>(c.chosen));
            EXPECT_EQ(messageLog()[0].lParam, 0);
        }
        // The record is a copy that outlives the menu destroyed above.
        const DeskTrackedMenu* shown = desk_TrackedMenu(-1);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->chosen, c.chosen);
        EXPECT_EQ(shown->flags, c.flags);
    }
    // Dismissed menus are recorded too, one for each of the eight cases.
    EXPECT_EQ(desk_TrackedMenuCount(), 8);
    DestroyWindow(w);
}

// The record flattens the menu depth first: a submenu's items follow the item that opens them, one
// level deeper. Four outer items and two inner ones give six entries.
TEST_F(UserTest, TrackedMenuIsRecordedAsShown) {
    HWND w = makeWindow(100, 80, 0);
    HMENU menu = sampleMenu();
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 5, 6, 0, w, nullptr));
    DestroyMenu(menu);
    const DeskTrackedMenu* shown = desk_TrackedMenu(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->owner, w);
    EXPECT_EQ(shown->x, 5);
    EXPECT_EQ(shown->y, 6);
    // A submenu is recorded with id 0 and a bare MF_POPUP, without the item count that
    // GetMenuState adds.
    struct Expected {
        int depth;
        UINT flags;
        UINT id;
        const char* text;
    } expected[] = {
        {0, MF_STRING, 10, "File"}, {0, MF_POPUP, 0, "Edit"}, {1, MF_STRING, 11, "Cut"},
        {1, MF_GRAYED, 12, "Copy"}, {0, MF_SEPARATOR, 0, ""}, {0, MF_CHECKED, 13, "Exit"},
    };
    ASSERT_EQ(shown->items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(shown->items[i].depth, expected[i].depth) << i;
        EXPECT_EQ(shown->items[i].flags, expected[i].flags) << i;
        EXPECT_EQ(shown->items[i].id, expected[i].id) << i;
        EXPECT_EQ(shown->items[i].text, expected[i].text) << i;
    }
    // No owner window, no menu.
    menu = CreatePopupMenu();
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, nullptr, nullptr));
    desk_FailCall("TrackPopupMenu", 1);
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, w, nullptr));
    // Neither refused call left a record; the count still stands at the one menu shown above.
    EXPECT_EQ(desk_TrackedMenuCount(), 1);
    DestroyMenu(menu);
    DestroyWindow(w);
}
