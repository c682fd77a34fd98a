// Windows of the class library: message maps and their handler signatures, subclassing with the
// previous procedure kept per object, Default(), creation and destruction.
#include "tests/platform/mfc/mfc_fixture.h"

using mfctest::calls;
using mfctest::MfcTest;

namespace {

// Sends messages to window objects and compares the log their handlers leave with an expected
// list. Handlers write their name and unpacked arguments, mostly through text(), which prints
// three numbers and fills the missing ones with 0. The fixture's plainProc adds "plain" and the
// message number when a message gets through to a window's previous procedure, so one list shows
// both who handled a message and whether it was passed on. The later tests follow the tie between
// object and handle through subclassing, creation, detaching and temporary objects.
std::string text(const char* name, long a = 0, long b = 0, long c = 0) {
    return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
           std::to_string(c);
}

// Holds the WM_SIZE and WM_DESTROY entries that the map of CTestWnd lacks, so those messages are
// found only by going on to the base map.
class CBaseWnd : public CWnd {
  public:
    afx_msg void OnSize(UINT nType, int cx, int cy) {
        calls().push_back(text("OnSize", nType, cx, cy));
        CWnd::OnSize(nType, cx, cy);  // on to the previous procedure
    }
    afx_msg void OnDestroy() { calls().push_back("OnDestroy"); }
    DECLARE_MESSAGE_MAP()
};

class CTestWnd : public CBaseWnd {
  public:
    afx_msg void OnPaint() {
        // The constructor calls BeginPaint and the destructor EndPaint. Without them the window
        // would stay invalid and WM_PAINT would keep coming. BeginPaint also has the background
        // erased, so OnEraseBkgnd is logged before OnPaint.
        CPaintDC dc(this);
        calls().push_back(text("OnPaint", dc.m_ps.rcPaint.right, dc.m_ps.rcPaint.bottom));
    }
    afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
        calls().push_back(text("OnEraseBkgnd", pDC != nullptr));
        return TRUE;
    }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        calls().push_back(text("OnLButtonDown", nFlags, point.x, point.y));
        // Passes the message to the previous procedure, which adds "plain 513" to the log.
        // OnMouseMove makes no such call, so its message ends there.
        CWnd::OnLButtonDown(nFlags, point);
    }
    afx_msg void OnMouseMove(UINT nFlags, CPoint point) {
        calls().push_back(text("OnMouseMove", nFlags, point.x, point.y));
    }
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        // The pointer is null for the window's own bars, whose messages carry no control handle in
        // lParam.
        calls().push_back(text("OnHScroll", nSBCode, nPos, pScrollBar != nullptr));
    }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
        calls().push_back(text("OnVScroll", nSBCode, nPos, pScrollBar != nullptr));
    }
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
        // pWnd is compared by address: the handle in wParam must come back as this very object,
        // not as a temporary one.
        calls().push_back(text("OnSetCursor", pWnd == this, nHitTest, message));
        return TRUE;
    }
    afx_msg BOOL OnQueryNewPalette() {
        calls().push_back("OnQueryNewPalette");
        // Neither TRUE nor FALSE, so the table can tell that the handler's value reaches the
        // sender unchanged.
        return 7;
    }
    afx_msg void OnPaletteChanged(CWnd* pFocusWnd) {
        calls().push_back(text("OnPaletteChanged", pFocusWnd == this));
    }
    afx_msg void OnContextMenu(CWnd* pWnd, CPoint pos) {
        calls().push_back(text("OnContextMenu", pWnd == this, pos.x, pos.y));
    }
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point) {
        calls().push_back(text("OnRButtonDown", nFlags, point.x, point.y));
    }
    afx_msg void OnRButtonUp(UINT, CPoint) { calls().push_back("OnRButtonUp"); }
    afx_msg void OnLButtonUp(UINT, CPoint) { calls().push_back("OnLButtonUp"); }
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        calls().push_back(text("OnKeyDown", nChar, nRepCnt, nFlags));
    }
    afx_msg void OnClose() { calls().push_back("OnClose"); }
    afx_msg void OnCommand100() { calls().push_back("OnCommand100"); }
    afx_msg void OnCommandRange(UINT nID) { calls().push_back(text("OnCommandRange", nID)); }
    afx_msg LRESULT OnUser(WPARAM wParam, LPARAM lParam) {
        calls().push_back(text("OnUser", static_cast<long>(wParam), static_cast<long>(lParam)));
        return 99;
    }
    DECLARE_MESSAGE_MAP()
};

// Keeps the previous procedure in one place for the whole class.
class CClassSuperWnd : public CWnd {
  public:
    static WNDPROC super;
    // Hands out the address, not the value, so that the library can store the previous procedure
    // on subclassing and clear it afterwards. With one slot for the class, two objects subclassed
    // at once would share it.
    WNDPROC* GetSuperWndProcAddr() override { return &super; }
};
WNDPROC CClassSuperWnd::super = nullptr;

// A lookup starts at the map of the object's class and moves to the base named in
// BEGIN_MESSAGE_MAP when no entry fits.
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestWnd, CBaseWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_SETCURSOR()
ON_WM_QUERYNEWPALETTE()
ON_WM_PALETTECHANGED()
ON_WM_CONTEXTMENU()
ON_WM_KEYDOWN()
ON_WM_CLOSE()
ON_COMMAND(100, OnCommand100)
ON_COMMAND_RANGE(200, 210, OnCommandRange)
ON_MESSAGE(WM_USER + 5, OnUser)
END_MESSAGE_MAP()

}  // namespace

TEST_F(MfcTest, MessageMapsUnpackTheUsualArguments) {
    HWND plain = plainWindow();
    CTestWnd wnd;
    ASSERT_TRUE(wnd.SubclassWindow(plain));
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), &wnd);
    EXPECT_EQ(CWnd::FromHandle(plain), &wnd);
    HWND self = wnd.m_hWnd;
    // Each row holds a message, the result expected from SendMessageA and the full log.
    // MAKELPARAM(-3, 7) has to arrive as a signed -3. For WM_KEYDOWN the low word is the repeat
    // count 1 and the high word 0x14B the flags, logged as 331. A command matches on its id with a
    // high word of 0: 205 falls in the range 200 to 210, while 300 has no entry and 100 with a
    // high word of 1 is passed on.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        std::vector<std::string> expected;
    } cases[] = {
        {WM_SIZE,
         SIZE_RESTORED,
         MAKELPARAM(40, 30),
         0,
         {"OnSize 0 40 30", "plain 5"}},  // the base class's entry, then the old procedure
        {WM_LBUTTONDOWN, MK_CONTROL, MAKELPARAM(-3, 7), 0, {"OnLButtonDown 8 -3 7", "plain 513"}},
        {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(5, 6), 0, {"OnMouseMove 4 5 6"}},
        {WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 33), 0, 0, {"OnHScroll 5 33 0"}},
        {WM_VSCROLL, SB_ENDSCROLL, 0, 0, {"OnVScroll 8 0 0"}},
        {WM_SETCURSOR,
         reinterpret_cast<WPARAM>(self),
         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
         TRUE,
         {"OnSetCursor 1 1 512"}},
        {WM_QUERYNEWPALETTE, 0, 0, 7, {"OnQueryNewPalette"}},
        {WM_PALETTECHANGED, reinterpret_cast<WPARAM>(self), 0, 0, {"OnPaletteChanged 1 0 0"}},
        {WM_CONTEXTMENU,
         reinterpret_cast<WPARAM>(self),
         MAKELPARAM(11, 12),
         0,
         {"OnContextMenu 1 11 12"}},
        {WM_KEYDOWN, VK_LEFT, MAKELPARAM(1, 0x14B), 0, {"OnKeyDown 37 1 331"}},
        {WM_CLOSE, 0, 0, 0, {"OnClose"}},  // handled: the window stays
        {WM_COMMAND, MAKEWPARAM(100, 0), 0, 0, {"OnCommand100"}},
        {WM_COMMAND, MAKEWPARAM(205, 0), 0, 0, {"OnCommandRange 205 0 0"}},
        {WM_COMMAND, MAKEWPARAM(300, 0), 0, 0, {"plain 273"}},  // no entry: passed on
        {WM_COMMAND, MAKEWPARAM(100, 1), 0, 0, {"plain 273"}},  // not a menu command
        {WM_USER + 5, 1, 2, 99, {"OnUser 1 2 0"}},
        {WM_USER + 6, 0, 0, 0, {"plain 1030"}},
    };
    for (const Case& c : cases) {
        // The log is shared by all rows, so each starts with an empty one.
        calls().clear();
        EXPECT_EQ(SendMessageA(self, c.message, c.wParam, c.lParam), c.result) << c.message;
        EXPECT_EQ(calls(), c.expected) << c.message;
    }
    EXPECT_TRUE(IsWindow(self));
    // Unsubclassing hands the window back, after which the test destroys it by its handle.
    EXPECT_EQ(wnd.UnsubclassWindow(), plain);
    DestroyWindow(plain);
}

TEST_F(MfcTest, SubclassingKeepsThePreviousProcedurePerObject) {
    HWND a = plainWindow(), b = plainWindow();
    CBaseWnd wa, wb;
    ASSERT_TRUE(wa.SubclassWindow(a));
    // A handle has at most one permanent object, so the second attempt is refused and wb stays
    // free for b.
    EXPECT_FALSE(wb.SubclassWindow(a));  // already has its object
    ASSERT_TRUE(wb.SubclassWindow(b));
    // Every subclassed window gets this same procedure; it finds the object by handle, and the
    // object knows the procedure to go on to.
    EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(AfxWndProc));

    calls().clear();
    SendMessageA(b, WM_SIZE, 0, MAKELPARAM(1, 2));
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnSize 0 1 2", "plain 5"}));

    // Giving the window back restores its own procedure.
    EXPECT_EQ(wa.UnsubclassWindow(), a);
    EXPECT_EQ(wa.m_hWnd, nullptr);
    EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(mfctest::plainProc));
    calls().clear();
    SendMessageA(a, WM_SIZE, 0, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"plain 5"});

    // A class may keep it elsewhere.
    CClassSuperWnd wc;
    ASSERT_TRUE(wc.SubclassWindow(a));
    // The shared slot was filled through the override of GetSuperWndProcAddr.
    EXPECT_EQ(CClassSuperWnd::super, mfctest::plainProc);
    EXPECT_EQ(wc.UnsubclassWindow(), a);
    EXPECT_EQ(CClassSuperWnd::super, nullptr);

    // A failed subclassing leaves the window alone and the object without it.
    desk_FailCall("SetWindowLongA", 1);
    // The injected failure hits the exchange of the window procedure. Handle, map entry and
    // procedure must all be as they were before the attempt.
    EXPECT_FALSE(wa.SubclassWindow(a));
    EXPECT_EQ(wa.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(a), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(a, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(mfctest::plainProc));

    // Detaching without restoring leaves messages to the default procedure.
    EXPECT_EQ(wb.Detach(), b);
    calls().clear();
    SendMessageA(b, WM_SIZE, 0, 0);
    // AfxWndProc is still installed but finds no object for the handle, so plainProc is not
    // reached and nothing is logged.
    EXPECT_EQ(calls(), std::vector<std::string>{});
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(MfcTest, CreatedWindowsPaintThroughTheMapAndDetachAtTheEnd) {
    CTestWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, "made", WS_VISIBLE, CRect(0, 0, 30, 20), nullptr, 0));
    // Kept in a local, because m_hWnd is null once the window is destroyed.
    HWND h = wnd.GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), &wnd);
    // No "plain 5" follows: this window is not of the "Plain" class, so plainProc is not its
    // previous procedure.
    EXPECT_EQ(calls(), std::vector<std::string>{"OnSize 0 30 20"});  // from creation on

    calls().clear();
    desk_PumpMessages();
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnEraseBkgnd 1 0 0", "OnPaint 30 20 0"}));

    CRect r;
    wnd.GetClientRect(&r);
    EXPECT_EQ(r, CRect(0, 0, 30, 20));
    wnd.SetScrollRange(SB_VERT, 0, 50, FALSE);  // the bar takes 16 pixels
    wnd.GetClientRect(&r);
    // 30 - 16 = 14.
    EXPECT_EQ(r.Width(), 14);
    // Returns the position before the change.
    EXPECT_EQ(wnd.SetScrollPos(SB_VERT, 20), 0);
    EXPECT_EQ(wnd.GetScrollPos(SB_VERT), 20);

    // Drops whatever the scroll bar calls logged.
    calls().clear();
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(calls(), std::vector<std::string>{"OnDestroy"});
    // The end of the window clears the object's handle as well as its entry in the permanent map.
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CWnd"), RUNTIME_CLASS(CWnd));
}

TEST_F(MfcTest, TemporaryWindowObjectsForUnownedHandles) {
    HWND plain = plainWindow();
    CWnd* temp = CWnd::FromHandle(plain);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->m_hWnd, plain);
    // While the window lives, repeated lookups give the same temporary object.
    EXPECT_EQ(CWnd::FromHandle(plain), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    DestroyWindow(plain);
    // temp must not be used from the next lookup on, as its window is gone.
    HWND next = plainWindow();
    CWnd* another = CWnd::FromHandle(next);  // making it sweeps the one of the gone window
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(another->m_hWnd, next);
    CWinApp app;
    EXPECT_EQ(AfxGetApp(), &app);
    // FALSE says that no more idle work is wanted. The pointer in another is dead after this call.
    EXPECT_FALSE(app.OnIdle(0));  // idle time deletes every temporary object
    DestroyWindow(next);
}
