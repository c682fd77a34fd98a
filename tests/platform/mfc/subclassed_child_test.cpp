// A window object that takes over a host's child window the way the plug-in's viewer does:
// subclass, hide the bars, paint through an off-screen bitmap, drag a focus rectangle, answer a
// context menu, copy to the clipboard, then give the window back.
#include <cstring>

#include "tests/platform/mfc/mfc_fixture.h"

using mfctest::calls;
using mfctest::MfcTest;

namespace {

class CTakeover : public CWnd {
  public:
    CBitmap* offscreen = nullptr;
    CPoint dragStart;
    bool dragging = false;

    ~CTakeover() override { delete offscreen; }

    afx_msg void OnPaint() {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        bool made = offscreen == nullptr;
        if (made) {
            offscreen = new CBitmap;
            offscreen->CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        }
        CBitmap* previous = mem.SelectObject(offscreen);
        if (made) {
            mem.PatBlt(0, 0, client.Width(), client.Height(), WHITENESS);
            mem.FillSolidRect(0, 0, 4, 4, RGB(0, 0, 255));
        }
        dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
        mem.SelectObject(previous);
        calls().push_back(made ? "drawn" : "copied");
    }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        CWnd::OnLButtonDown(nFlags, point);
        if (!(nFlags & MK_CONTROL) || GetKeyState(VK_SHIFT) < 0) return;
        dragStart = point;
        dragging = true;
        CClientDC dc(this);
        dc.DrawFocusRect(CRect(point, point + CPoint(6, 4)));
    }
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point) {
        CWnd::OnLButtonUp(nFlags, point);
        if (!dragging) return;
        CClientDC dc(this);
        dc.DrawFocusRect(CRect(dragStart, dragStart + CPoint(6, 4)));  // erased again
        dragging = false;
    }
    afx_msg void OnRButtonDown(UINT, CPoint point) {
        CMenu menu;
        if (!menu.CreatePopupMenu()) return;
        menu.AppendMenu(MF_STRING, 1009, "  Copy this Image Location");
        ClientToScreen(&point);
        menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, this);
    }
    afx_msg void OnCopyLocation() {
        if (!OpenClipboard()) {
            Beep(300, 300);
            return;
        }
        const char url[] = "http://host/a.gif";
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof url);
        if (block) {
            std::memcpy(GlobalLock(block), url, sizeof url);
            GlobalUnlock(block);
            SetClipboardData(CF_TEXT, block);
        }
        CloseClipboard();
    }
    afx_msg void OnDestroy() {}  // the host's window is not ours to end
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTakeover, CWnd)
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_DESTROY()
ON_COMMAND(1009, OnCopyLocation)
END_MESSAGE_MAP()

COLORREF pixel(HWND hwnd, int x, int y) {
    DeskImage image;
    return desk_ReadWindow(hwnd, &image) ? desk_PixelAt(image, x, y) : CLR_INVALID;
}

}  // namespace

TEST_F(MfcTest, ChildWindowTakenOverAndGivenBack) {
    HWND top = plainWindow(200, 150);
    HWND child = CreateWindowExA(0, "Plain", "", WS_CHILD | WS_VISIBLE | WS_HSCROLL, 10, 10, 60, 40,
                                 top, nullptr, nullptr, nullptr);
    auto* viewer = new CTakeover;
    ASSERT_TRUE(viewer->SubclassWindow(child));
    viewer->ShowScrollBar(SB_BOTH, FALSE);
    CRect client;
    viewer->GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 60, 40));

    calls().clear();
    viewer->Invalidate();
    viewer->UpdateWindow();
    viewer->Invalidate();
    desk_PumpMessages();
    EXPECT_EQ(calls(), (std::vector<std::string>{"drawn", "copied"}));
    EXPECT_EQ(pixel(child, 3, 3), RGB(0, 0, 255));
    EXPECT_EQ(pixel(child, 4, 4), RGB(255, 255, 255));

    // CONTROL-drag: the focus rectangle shows while the button is down and goes with it.
    desk_SendMouse(child, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON | MK_CONTROL);
    EXPECT_TRUE(viewer->dragging);
    EXPECT_EQ(pixel(child, 10, 10), RGB(0, 0, 0));
    desk_SendMouse(child, WM_LBUTTONUP, 12, 12, MK_CONTROL);
    EXPECT_EQ(pixel(child, 10, 10), RGB(255, 255, 255));

    // The context menu's command copies to the clipboard; a busy clipboard beeps.
    desk_QueueMenuChoice(1009);
    desk_SendMouse(child, WM_RBUTTONDOWN, 5, 5, MK_RBUTTON);
    desk_PumpMessages();
    EXPECT_STREQ(static_cast<const char*>(desk_ClipboardData(CF_TEXT, nullptr)),
                 "http://host/a.gif");
    EXPECT_EQ(desk_TrackedMenu(-1)->x, 15);  // on the screen
    desk_SetClipboardBusy(TRUE);
    SendMessageA(child, WM_COMMAND, 1009, 0);
    ASSERT_EQ(desk_BeepCount(), 1);
    EXPECT_EQ(desk_BeepHeard(0)->frequency, 300u);
    desk_SetClipboardBusy(FALSE);

    // Given back: the host's procedure first, then the object lets go of the handle.
    WNDPROC kept = *viewer->GetSuperWndProcAddr();
    EXPECT_EQ(kept, mfctest::plainProc);
    SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept));
    EXPECT_EQ(viewer->Detach(), child);
    delete viewer;
    EXPECT_TRUE(IsWindow(child));
    calls().clear();
    SendMessageA(child, WM_USER, 0, 0);
    EXPECT_EQ(calls(), std::vector<std::string>{"plain 1024"});
    DestroyWindow(top);
    desk_ResetUser();  // the clipboard's block
}
