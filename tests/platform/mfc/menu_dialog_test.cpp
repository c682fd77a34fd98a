// Menus, the file dialog and the application object of the class library.
#include <afxdlgs.h>
#include <resblock.h>

#include "tests/platform/mfc/mfc_fixture.h"

using mfctest::calls;
using mfctest::MfcTest;

namespace {

// Scripts the user's side of menus and the file dialog: a test queues an answer, makes the call
// that would wait for it, then reads back the desktop's record of what was shown. Handlers and
// application hooks append their names to calls(), so delivery is checked as a list of strings. A
// menu choice travels in two steps: tracking posts a command, and the message pump later takes it
// through the message map to its handler. The application test calls the module's entry point by
// hand and loads cursors from a small resource table.
class CMenuWnd : public CWnd {
  public:
    afx_msg void OnRotate0() { calls().push_back("OnRotate0"); }
    afx_msg void OnPrivate() { calls().push_back("OnPrivate"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMenuWnd, CWnd)
ON_COMMAND(1013, OnRotate0)
ON_COMMAND(1001, OnPrivate)
END_MESSAGE_MAP()

class CRecordingApp : public CWinApp {
  public:
    // Answer of InitInstance; FALSE makes a process attach fail.
    BOOL result = TRUE;
    BOOL InitInstance() override {
        calls().push_back("InitInstance");
        return result;
    }
    int ExitInstance() override {
        calls().push_back("ExitInstance");
        return 0;
    }
};

// At one bit per pixel a row of 32 takes 4 bytes, so 32 rows need 4 * 32.
const BYTE kPlane[4 * 32] = {};
const RESBLOCK_CURSOR kZoom = {16, 5, 32, 32, kPlane, kPlane};
// Only id 129 is listed, so that asking for 130 must give a null cursor.
const RESBLOCK_ENTRY kResources[] = {{RT_CURSOR, MAKEINTRESOURCE(129), &kZoom, sizeof kZoom}};
RESBLOCK_MODULE(kResources);

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID lpReserved);

TEST_F(MfcTest, MenuChoiceReachesTheCommandHandler) {
    CMenuWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "", 0, CRect(10, 10, 50, 50), nullptr, 0));
    {
        CMenu menu;
        CMenu rotation;
        ASSERT_TRUE(menu.CreatePopupMenu());
        ASSERT_TRUE(rotation.CreatePopupMenu());
        rotation.AppendMenu(MF_STRING, 1013, "0\xB0");
        rotation.AppendMenu(MF_STRING, 1014, "90\xB0");
        // The result is the state before the change, hence unchecked.
        EXPECT_EQ(rotation.CheckMenuItem(1013, MF_CHECKED), static_cast<UINT>(MF_UNCHECKED));
        menu.AppendMenu(MF_STRING | MF_CHECKED, 1001, "Private Color Palette");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(rotation.m_hMenu), "Rotation");
        menu.AppendMenu(MF_STRING | MF_GRAYED, 1002, "Zoom Out");
        EXPECT_EQ(menu.GetMenuItemCount(), 4u);
        // Positions count from 0 and the separator takes one, so the popup is at 2.
        EXPECT_EQ(menu.GetSubMenu(2), &rotation);
        EXPECT_EQ(menu.GetMenuState(1002, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));

        // The client area starts at (10, 10) on the screen, so (5, 6) becomes the (15, 16) checked
        // below.
        CPoint point(5, 6);
        wnd.ClientToScreen(&point);
        // The choice has to be queued before the tracking call that consumes it.
        desk_QueueMenuChoice(1013);
        EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, &wnd));
        desk_QueueMenuChoice(1002);  // greyed: nothing happens
        EXPECT_TRUE(menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, &wnd));
    }  // the submenu goes first, then its parent
    EXPECT_EQ(desk_LiveMenus(nullptr, 0), 0);
    const DeskTrackedMenu* shown = desk_TrackedMenu(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->x, 15);
    EXPECT_EQ(shown->y, 16);
    EXPECT_EQ(shown->owner, wnd.m_hWnd);
    // The record lists the submenu's two items right after their popup entry: 4 + 2 = 6, with
    // "0\xB0" at index 3. It is a copy, readable after both menus are gone.
    ASSERT_EQ(shown->items.size(), 6u);
    EXPECT_EQ(shown->items[3].text, "0\xB0");
    EXPECT_EQ(shown->items[3].flags, static_cast<UINT>(MF_CHECKED));

    calls().clear();
    // Only the first choice posted a command; the handler has not run before this.
    EXPECT_EQ(desk_PumpMessages(), 1);
    EXPECT_EQ(calls(), std::vector<std::string>{"OnRotate0"});
    wnd.DestroyWindow();
}

TEST_F(MfcTest, FileDialogPassesItsRequestAndAnswer) {
    CMenuWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, "", 0, CRect(0, 0, 10, 10), nullptr, 0));
    CFileDialog dialog(FALSE, nullptr, "pic.gif", OFN_HIDEREADONLY, "All Files (*.*) | *.*\t||",
                       &parent);
    desk_QueueFileDialog(TRUE, "/tmp/saved/x.gif");
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_STREQ(dialog.GetPathName(), "/tmp/saved/x.gif");
    EXPECT_STREQ(dialog.GetFileName(), "x.gif");
    EXPECT_STREQ(dialog.GetFileExt(), "gif");
    const DeskFileDialog* shown = desk_FileDialogShown(-1);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->save);
    EXPECT_EQ(shown->owner, parent.m_hWnd);
    EXPECT_EQ(shown->fileName, "pic.gif");
    EXPECT_EQ(shown->defExt, "");
    // Each '|' became a NUL, so the length is given explicitly: 16 + 1 + 5 + 1 = 23. The filter's
    // closing '|' is not part of the record.
    EXPECT_EQ(shown->filter, std::string("All Files (*.*) \0 *.*\t\0", 23));
    EXPECT_EQ(shown->flags, static_cast<DWORD>(OFN_HIDEREADONLY));

    // No answer is queued for this one, so it ends as cancelled.
    CFileDialog open(TRUE);
    EXPECT_EQ(open.DoModal(), IDCANCEL);
    EXPECT_FALSE(desk_FileDialogShown(-1)->save);
    parent.DestroyWindow();
}

TEST_F(MfcTest, ApplicationStartsWithTheLibraryAndLoadsItsCursors) {
    CRecordingApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    EXPECT_EQ(AfxGetResourceHandle(), GetModuleHandleA(nullptr));
    HCURSOR zoom = app.LoadCursor(129);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(desk_CursorName(zoom), 129);
    EXPECT_EQ(desk_CursorName(app.LoadStandardCursor(IDC_CROSS)), 32515);
    EXPECT_EQ(app.LoadCursor(130), nullptr);

    HINSTANCE module = GetModuleHandleA(nullptr);
    EXPECT_TRUE(DllMain(module, DLL_PROCESS_ATTACH, nullptr));
    EXPECT_EQ(app.m_hInstance, module);
    app.result = FALSE;
    EXPECT_FALSE(DllMain(module, DLL_PROCESS_ATTACH, nullptr));  // the load fails
    EXPECT_TRUE(DllMain(module, DLL_PROCESS_DETACH, nullptr));
    // A refused attach still logs InitInstance; ExitInstance comes from the detach alone.
    EXPECT_EQ(calls(), (std::vector<std::string>{"InitInstance", "InitInstance", "ExitInstance"}));
}
