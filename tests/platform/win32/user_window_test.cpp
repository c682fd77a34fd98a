// Windows: subclassing, sent and posted messages, painting with erase, scroll bars and client
// size, resizing, destruction, coordinates and mouse input.
#include "tests/platform/win32/user_fixture.h"

using usertest::Logged;
using usertest::messageLog;
using usertest::messages;
using usertest::UserTest;

namespace {

// Filled from the result of SetWindowLongPtrA. It must be set before subclassProc gets a message
// to pass on.
WNDPROC previousProc = nullptr;

// Logs under its own name and then calls the replaced procedure, so a message that is passed on
// appears twice in the log, first as "sub" and then as "base".
LRESULT CALLBACK subclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    messageLog().push_back(Logged{"sub", hwnd, message, wParam, lParam});
    if (message == WM_USER + 1) return 42;  // handled here, not passed on
    return CallWindowProcA(previousProc, hwnd, message, wParam, lParam);
}

// Paints the update rectangle red and counts the erases it saw.
LRESULT CALLBACK paintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before BeginPaint, which sends WM_ERASEBKGND back into this procedure. That is why an
    // erase follows its WM_PAINT in the log.
    messageLog().push_back(Logged{"paint", hwnd, message, wParam, lParam});
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Stores the rectangle as a log entry of its own: left in wParam, right and bottom in
        // lParam. The top is not kept. The separate name keeps the entry out of messages("paint").
        messageLog().push_back(Logged{"rcPaint", hwnd, 0, static_cast<WPARAM>(ps.rcPaint.left),
                                      MAKELPARAM(ps.rcPaint.right, ps.rcPaint.bottom)});
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &ps.rcPaint, red);
        // A leftover brush would be counted by the live handle check in TearDown.
        DeleteObject(red);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// CLR_INVALID equals no RGB colour, so an unreadable window fails a colour comparison instead of
// looking black.
COLORREF pixel(HWND hwnd, int x, int y) {
    DeskImage image;
    if (!desk_ReadWindow(hwnd, &image)) return CLR_INVALID;
    return desk_PixelAt(image, x, y);
}

}  // namespace

TEST_F(UserTest, SubclassingReplacesAndRestoresTheProcedure) {
    HWND w = makeWindow();
    ASSERT_NE(w, nullptr);
    previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
    EXPECT_EQ(previousProc, usertest::recordingProc);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(subclassProc));

    // Drops the messages of the window's creation, which went to the base procedure.
    messageLog().clear();
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 42);
    SendMessageA(w, WM_USER + 2, 0, 0);
    // Both messages reach the subclass. The first stops there with 42, so the base procedure sees
    // just the second.
    EXPECT_EQ(messages("sub"), (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(messages("base"), (std::vector<UINT>{WM_USER + 2}));

    // Restoring gives the old procedure back; the subclass sees nothing more.
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc));
    messageLog().clear();
    SendMessageA(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(messages("sub"), std::vector<UINT>{});
    EXPECT_EQ(messages("base"), (std::vector<UINT>{WM_USER + 1}));
    DestroyWindow(w);
}

TEST_F(UserTest, FailedSubclassingKeepsTheProcedure) {
    HWND w = makeWindow();
    // The failure is named after SetWindowLongA but also covers the pointer-sized call made next.
    // Zero is the failure result, and the old procedure must still be in place.
    desk_FailCall("SetWindowLongA", 1);
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC),
              reinterpret_cast<LONG_PTR>(usertest::recordingProc));
    // The pointer-sized entries have no 32-bit form.
    EXPECT_EQ(GetWindowLongA(w, GWLP_WNDPROC), 0);
    // The style is a 32-bit entry, so the narrow call still reads it.
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE, static_cast<LONG>(WS_VISIBLE));
    DestroyWindow(w);
}

TEST_F(UserTest, PostedMessagesWaitForThePumpSentOnesDoNot) {
    HWND w = makeWindow(100, 80, 0);  // hidden: no paint in the way
    messageLog().clear();
    EXPECT_TRUE(PostMessageA(w, WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessageA(w, WM_USER + 2, 2, 0));
    // A sent message calls the procedure directly and overtakes the two already posted.
    SendMessageA(w, WM_USER + 3, 3, 0);
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_USER + 3}));
    EXPECT_EQ(desk_PostedCount(), 2);

    MSG msg;
    // PM_NOREMOVE shows the first message and leaves it queued, so the count stays 2.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(desk_PostedCount(), 2);
    // The range holds one message number, which takes the second message from behind the first.
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 2u);
    // Peeking does not call the procedure; dispatching does. The log therefore gets the second
    // message before the pump delivers the first.
    DispatchMessageA(&msg);

    EXPECT_EQ(desk_PumpMessages(), 1);
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_USER + 3, WM_USER + 2, WM_USER + 1}));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

    // The quit message comes after what was posted before it and ends GetMessage.
    PostMessageA(w, WM_USER + 4, 0, 0);
    // The exit code 3 comes back as the wParam of WM_QUIT.
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 4));
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
    // With an empty queue GetMessageA answers -1 here instead of blocking, which would hang the
    // test.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1);  // nothing left to wait for

    // Messages for a destroyed window are dropped with it.
    PostMessageA(w, WM_USER + 5, 0, 0);
    DestroyWindow(w);
    EXPECT_EQ(desk_PostedCount(), 0);
    // A window that no longer exists cannot be posted to.
    EXPECT_FALSE(PostMessageA(w, WM_USER + 5, 0, 0));
}

// Invalidated parts gather until a paint takes them all at once. The erase flag is kept with them
// and decides whether BeginPaint sends WM_ERASEBKGND.
TEST_F(UserTest, PaintErasesOnlyWhenAsked) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = paintingProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "Painting";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND w = CreateWindowExA(0, "Painting", "", WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                             nullptr);
    // A new visible window is painted with its background erased.
    messageLog().clear();
    EXPECT_EQ(desk_PumpMessages(), 1);
    EXPECT_EQ(messages("paint"), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    // The last pixel of the 40 by 30 window, so the first paint covered it to the far corner.
    EXPECT_EQ(pixel(w, 39, 29), RGB(255, 0, 0));

    // The expected paint is the box around both rectangles, cut to the client area. In the first
    // row {2,3,5,6} and {10,1,12,4} give {2,1,12,6}; in the third, 99 is cut to 40 and 30.
    struct Case {
        RECT a, b;  // two invalidations
        BOOL erase;
        std::vector<UINT> expected;
        RECT paint;
    } cases[] = {
        {{2, 3, 5, 6}, {10, 1, 12, 4}, FALSE, {WM_PAINT}, {2, 1, 12, 6}},
        {{2, 3, 5, 6}, {0, 0, 1, 1}, TRUE, {WM_PAINT, WM_ERASEBKGND}, {0, 0, 5, 6}},
        {{30, 20, 99, 99}, {30, 20, 99, 99}, FALSE, {WM_PAINT}, {30, 20, 40, 30}},
    };
    for (const Case& c : cases) {
        InvalidateRect(w, &c.a, FALSE);
        // The first call asks for no erase, so a request from this one alone is enough to erase
        // the joined area.
        InvalidateRect(w, &c.b, c.erase);
        messageLog().clear();
        EXPECT_TRUE(UpdateWindow(w));  // paints at once, without the pump
        EXPECT_EQ(messages("paint"), c.expected);
        // The rectangle is logged after BeginPaint returns, which makes it the last entry.
        const Logged& r = messageLog().back();
        EXPECT_EQ(r.proc, "rcPaint");
        EXPECT_EQ(static_cast<LONG>(r.wParam), c.paint.left);
        EXPECT_EQ(LOWORD(r.lParam), c.paint.right);
        EXPECT_EQ(HIWORD(r.lParam), c.paint.bottom);
        EXPECT_EQ(desk_PumpMessages(), 0);  // nothing left to paint
    }

    // The background brush erases the whole client area, and the paint DC is clipped to the
    // update rectangle.
    RECT inner{5, 5, 10, 10};
    InvalidateRect(w, nullptr, FALSE);  // everything red below...
    UpdateWindow(w);
    InvalidateRect(w, &inner, TRUE);
    PAINTSTRUCT ps;
    // Called outside the window procedure, so no red fill follows and the erased background stays
    // visible.
    BeginPaint(w, &ps);  // erases with black inside the update rectangle only
    EndPaint(w, &ps);
    EXPECT_EQ(pixel(w, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(pixel(w, 9, 9), RGB(0, 0, 0));
    // Right and bottom edges are exclusive: (9,9) is the last erased pixel and (10,10) keeps its
    // red.
    EXPECT_EQ(pixel(w, 10, 10), RGB(255, 0, 0));
    // The background has already been erased, so nothing is left for the painter to erase.
    EXPECT_FALSE(ps.fErase);

    // Validated parts are not painted.
    InvalidateRect(w, nullptr, TRUE);
    // Validating removes the whole pending area along with its erase request.
    ValidateRect(w, nullptr);
    messageLog().clear();
    EXPECT_EQ(desk_PumpMessages(), 0);
    DestroyWindow(w);
}

// A shown bar takes 16 pixels: a vertical one cuts the width from 100 to 84, a horizontal one the
// height from 80 to 64. WM_SIZE follows when the client area has changed.
TEST_F(UserTest, ScrollBarsTakeTheirWidthFromTheClientArea) {
    struct Case {
        DWORD style;
        // The pair 1, 0 is an impossible range that selects ShowScrollBar. In the fourth row the
        // range 3 to 3 hides the horizontal bar, so the client grows from 84 by 64 to 84 by 80.
        int bar, min, max;  // SetScrollRange, or ShowScrollBar when min > max
        BOOL show;
        SIZE client;
        bool sized;  // a WM_SIZE was sent
    } cases[] = {
        {0, SB_HORZ, 0, 10, TRUE, {100, 64}, true},
        {0, SB_VERT, 0, 10, TRUE, {84, 80}, true},
        {0, SB_VERT, 5, 5, TRUE, {100, 80}, false},  // an empty range shows nothing
        {WS_HSCROLL | WS_VSCROLL, SB_HORZ, 3, 3, TRUE, {84, 80}, true},
        {WS_HSCROLL | WS_VSCROLL, SB_BOTH, 1, 0, FALSE, {100, 80}, true},
        {0, SB_BOTH, 1, 0, TRUE, {84, 64}, true},
    };
    for (const Case& c : cases) {
        HWND w = makeWindow(100, 80, c.style);
        // Creation sends a WM_SIZE as well, which would otherwise be taken for the one expected
        // here.
        messageLog().clear();
        if (c.min > c.max)
            EXPECT_TRUE(ShowScrollBar(w, c.bar, c.show));
        else
            EXPECT_TRUE(SetScrollRange(w, c.bar, c.min, c.max, TRUE));
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.client.cx) << c.style << " " << c.bar;
        EXPECT_EQ(r.bottom, c.client.cy) << c.style << " " << c.bar;
        std::vector<UINT> sized = messages();
        // The list is tested for emptiness first because back() on an empty vector is undefined.
        EXPECT_EQ(!sized.empty() && sized.back() == WM_SIZE, c.sized);
        if (c.sized) {
            EXPECT_EQ(messageLog().back().lParam, MAKELPARAM(c.client.cx, c.client.cy));
        }
        DeskImage image;
        ASSERT_TRUE(desk_ReadWindow(w, &image));
        // The image covers the client area without the bars.
        EXPECT_EQ(image.width, c.client.cx);
        EXPECT_EQ(image.height, c.client.cy);
        DestroyWindow(w);
    }
}

TEST_F(UserTest, ScrollPositionStaysInsideTheRange) {
    HWND w = makeWindow(100, 80, WS_VSCROLL);
    int min = -1, max = -1;
    GetScrollRange(w, SB_VERT, &min, &max);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);  // a bar given by the style starts at 0..100
    // SetScrollPos answers the position before the call, not the new one.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 70, TRUE), 0);
    // 150 is limited to the end of the range, so the position becomes 100 while the call answers
    // the old 70.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 150, TRUE), 70);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 100);
    SetScrollRange(w, SB_VERT, 10, 40, FALSE);  // narrowing the range moves the thumb into it
    // The thumb stood at 100 and is pulled down to 40, the new maximum.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 40);
    SetScrollPos(w, SB_VERT, -5, TRUE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 10);
    // A bar the window does not have reads as position 0.
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
    DestroyWindow(w);
}

TEST_F(UserTest, ResizingSendsTheNewClientSize) {
    HWND w = makeWindow(100, 80, WS_VISIBLE | WS_VSCROLL);
    // Paints the new window first, so the update rectangle read later comes from the resize alone.
    desk_PumpMessages();
    messageLog().clear();
    EXPECT_TRUE(MoveWindow(w, 5, 6, 200, 50, TRUE));
    ASSERT_EQ(messages(), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    EXPECT_EQ(messageLog()[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // The window is 200 wide and the bar takes 16, which leaves 184.
    EXPECT_EQ(messageLog()[0].lParam, MAKELPARAM(184, 50));
    RECT r;
    GetUpdateRect(w, &r, FALSE);  // the newly exposed part waits for a paint
    // The old client area ended at 84, so just the strip from 84 to 184 is new.
    EXPECT_EQ(r.left, 84);
    EXPECT_EQ(r.right, 184);
    // The same size again changes nothing.
    messageLog().clear();
    // SWP_NOMOVE makes the two zeros count for nothing; the window stays where it is.
    SetWindowPos(w, nullptr, 0, 0, 200, 50, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(messages(), std::vector<UINT>{});
    DestroyWindow(w);
}

TEST_F(UserTest, CreationAndDestructionMessagesInOrder) {
    HWND parent = makeWindow();
    HWND child = CreateWindowExA(0, "UserTest", "", WS_CHILD | WS_VISIBLE, 7, 8, 20, 20, parent,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // The parent's own creation is in the same log, so the child's messages are picked out by
    // handle.
    std::vector<UINT> created;
    for (const Logged& l : messageLog())
        if (l.hwnd == child) created.push_back(l.message);
    EXPECT_EQ(created, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    POINT p{1, 2};
    ClientToScreen(child, &p);
    // The child lies at (7,8) in a parent at (10,20), so (1,2) becomes (18,30) on the screen.
    // Taking off the parent's origin then gives (8,10).
    EXPECT_EQ(p.x, 18);
    EXPECT_EQ(p.y, 30);
    ScreenToClient(parent, &p);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 10);

    messageLog().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Logged& l : messageLog())
        order.emplace_back(l.hwnd, l.message);
    // WM_DESTROY goes from parent to child and WM_NCDESTROY from child to parent, so the parent's
    // last message comes after its child is gone.
    EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{parent, WM_DESTROY},
                                                         {child, WM_DESTROY},
                                                         {child, WM_NCDESTROY},
                                                         {parent, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(child));
    // Destroying the parent made both handles stale, and using one again is refused.
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_EQ(desk_LiveWindows(nullptr, 0), 0);
}

TEST_F(UserTest, MouseInputCarriesKeyStateAndFollowsCapture) {
    HWND a = makeWindow();
    HWND b = CreateWindowExA(0, "UserTest", "", WS_VISIBLE, 50, 60, 30, 30, nullptr, nullptr,
                             nullptr, nullptr);
    messageLog().clear();
    desk_SendMouse(a, WM_LBUTTONDOWN, 3, 4, MK_LBUTTON | MK_CONTROL);
    // A held key shows as the sign bit of the result, hence the test for a negative value.
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    ASSERT_EQ(messages(), (std::vector<UINT>{WM_SETCURSOR, WM_LBUTTONDOWN}));
    // WM_SETCURSOR comes before the button message and carries the hit area in the low word and
    // the mouse message in the high word.
    EXPECT_EQ(LOWORD(messageLog()[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(messageLog()[0].lParam), WM_LBUTTONDOWN);
    EXPECT_EQ(messageLog()[1].wParam, static_cast<WPARAM>(MK_LBUTTON | MK_CONTROL));
    EXPECT_EQ(messageLog()[1].lParam, MAKELPARAM(3, 4));

    // While a captures the mouse, input over b reaches a in a's coordinates.
    EXPECT_EQ(SetCapture(a), nullptr);
    messageLog().clear();
    desk_SendMouse(b, WM_MOUSEMOVE, 1, 1, MK_SHIFT);
    // Captured input arrives without a WM_SETCURSOR before it.
    ASSERT_EQ(messages(), (std::vector<UINT>{WM_MOUSEMOVE}));
    EXPECT_EQ(messageLog()[0].hwnd, a);
    // The point (1,1) in b, which lies at (50,60), is (51,61) on the screen. Window a lies at
    // (10,20), so it sees (41,41).
    EXPECT_EQ(messageLog()[0].lParam, MAKELPARAM(41, 41));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    // The key state is replaced with each input: this one named Shift alone, so Control counts as
    // released.
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);

    // The right button's release asks for the context menu at the screen point.
    messageLog().clear();
    desk_SendMouse(a, WM_RBUTTONUP, 2, 2, 0);
    ASSERT_EQ(messages().back(), static_cast<UINT>(WM_CONTEXTMENU));
    // The context menu message carries screen coordinates: (2,2) in a window at (10,20) gives
    // (12,22).
    EXPECT_EQ(messageLog().back().lParam, MAKELPARAM(12, 22));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(UserTest, FocusRectangleIsDottedAndUndoesItself) {
    HWND w = makeWindow(8, 6, 0);
    HDC dc = GetDC(w);
    // The rectangle is drawn by inverting, so the result depends on what lies below. A known white
    // ground turns the dots black.
    PatBlt(dc, 0, 0, 8, 6, WHITENESS);
    RECT r{1, 1, 7, 5};
    EXPECT_TRUE(DrawFocusRect(dc, &r));
    // The frame runs from x 1 to 6 and y 1 to 4, as right and bottom are exclusive. A frame pixel
    // is drawn where x + y is even: (1,1) and (6,2) are, (6,1) is not.
    const char* expected[] = {
        "........",  //
        ".X.X.X..",  // every other pixel of the frame, from its corner
        "......X.",  //
        ".X......",  //
        "..X.X.X.",  //
        "........",
    };
    for (int y = 0; y < 6; ++y) {
        std::string row;
        for (int x = 0; x < 8; ++x)
            row += pixel(w, x, y) == RGB(0, 0, 0) ? 'X' : '.';
        EXPECT_EQ(row, expected[y]) << y;
    }
    // Inverting the same pixels again restores the white ground, which is how a focus rectangle is
    // removed.
    DrawFocusRect(dc, &r);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel(w, x, y), RGB(255, 255, 255)) << x << "," << y;
    ReleaseDC(w, dc);
    DestroyWindow(w);
}

TEST_F(UserTest, ClassesAreFoundByNameWhateverTheCase) {
    WNDCLASSA wc{};
    EXPECT_TRUE(GetClassInfoA(nullptr, "usertest", &wc));
    EXPECT_EQ(wc.lpfnWndProc, usertest::recordingProc);
    WNDCLASSA again{};
    again.lpfnWndProc = usertest::recordingProc;
    again.lpszClassName = "USERTEST";
    // "USERTEST" names the class that SetUp registered, so this counts as a duplicate and answers
    // 0.
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(
        CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    HWND w = makeWindow();
    EXPECT_FALSE(UnregisterClassA("UserTest", nullptr));  // still in use
    DestroyWindow(w);
    // With its last window gone, the class can be removed.
    EXPECT_TRUE(UnregisterClassA("UserTest", nullptr));
}
