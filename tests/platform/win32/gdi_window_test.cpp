// Window DCs draw on the window's own pixels, which the control interface reads back.
#include "desktop_gdi.h"
#include "tests/platform/win32/user_fixture.h"

namespace {

using usertest::UserTest;

TEST_F(UserTest, WindowDCDrawsOnTheClientArea) {
    HWND hwnd = makeWindow(30, 20);
    ASSERT_NE(hwnd, nullptr);
    RECT client;
    GetClientRect(hwnd, &client);
    HDC dc = GetDC(hwnd);
    ASSERT_NE(dc, nullptr);
    // The width reported is that of the whole display, not of the window.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
    PatBlt(dc, 0, 0, client.right, client.bottom, WHITENESS);
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // Right and bottom are exclusive, so the black box covers columns 2-5 and rows 3-4; the checks
    // below probe its corners and the pixels just past them.
    Rectangle(dc, 2, 3, 6, 5);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    DeskImage image;
    // The DC is already released here, so the drawing has to live in the window itself.
    ASSERT_TRUE(desk_ReadWindow(hwnd, &image));
    EXPECT_EQ(image.width, client.right);
    EXPECT_EQ(desk_PixelAt(image, 2, 3), RGB(0, 0, 0));
    EXPECT_EQ(desk_PixelAt(image, 5, 4), RGB(0, 0, 0));
    EXPECT_EQ(desk_PixelAt(image, 6, 4), RGB(255, 255, 255));
    EXPECT_EQ(desk_PixelAt(image, 5, 5), RGB(255, 255, 255));
    DestroyWindow(hwnd);
}

TEST_F(UserTest, WindowDCReportsTheDisplayDepth) {
    HWND hwnd = makeWindow(10, 10);
    desk_SetDisplayDepth(8);
    HDC dc = GetDC(hwnd);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    ReleaseDC(hwnd, dc);
    // Puts the depth back to 32 and fetches a new DC, so each reading comes from a DC obtained
    // after the change.
    desk_SetDisplayDepth(32);
    dc = GetDC(hwnd);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    ReleaseDC(hwnd, dc);
    DestroyWindow(hwnd);
}

}  // namespace
