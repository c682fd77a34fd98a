// Device contexts and drawing objects of the class library: ownership of handles, the objects
// SelectObject hands back, paint and client DCs, and printing through a DC object.
#include <afxdlgs.h>

#include "tests/platform/mfc/mfc_fixture.h"

using mfctest::MfcTest;

namespace {

// A failed read gives CLR_INVALID, which equals no RGB() value, so it shows up as a wrong color.
COLORREF bitmapPixel(const CBitmap& bitmap, int x, int y) {
    DeskImage image;
    if (!desk_ReadBitmap(bitmap, &image)) return CLR_INVALID;
    return desk_PixelAt(image, x, y);
}

}  // namespace

TEST_F(MfcTest, SelectingGivesBackTheObjectsThatOwnTheHandles) {
    HWND plain = plainWindow();
    {
        // The inner block ends before the window is destroyed, so the client DC is released while
        // its window still exists, and before the handles are counted.
        CClientDC client(CWnd::FromHandle(plain));
        ASSERT_NE(client.m_hDC, nullptr);
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(&client));
        CBitmap bitmap;
        // The client DC decides the color format; a fresh memory DC holds a one-pixel monochrome
        // bitmap and would produce a monochrome one.
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&client, 10, 8));
        EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&client, 1, 1));  // already has one

        CBitmap* previous = mem.SelectObject(&bitmap);
        ASSERT_NE(previous, nullptr);  // the memory DC's own bitmap, as a temporary object
        EXPECT_NE(previous, &bitmap);
        // An attached handle is found in the library's handle map, so both classes return the very
        // object and not a temporary wrapper.
        EXPECT_EQ(CBitmap::FromHandle(bitmap), &bitmap);
        EXPECT_EQ(CGdiObject::FromHandle(bitmap), &bitmap);

        EXPECT_TRUE(mem.PatBlt(0, 0, 10, 8, WHITENESS));
        CBrush red(RGB(255, 0, 0));
        mem.FillRect(CRect(2, 2, 5, 5), &red);
        mem.FillSolidRect(6, 0, 2, 2, RGB(0, 0, 255));
        CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
        CPen* oldPen = mem.SelectObject(&pen);
        mem.MoveTo(0, 7);
        mem.LineTo(4, 7);
        // The pen and the bitmap are destroyed before mem, in reverse order of declaration. Both
        // are selected out first because an object should not be deleted while a DC holds it.
        EXPECT_EQ(mem.SelectObject(oldPen), &pen);
        EXPECT_EQ(mem.SelectObject(previous), &bitmap);

        // Right and bottom edges are left out: the red square covers 2 to 4, so (5, 5) stays
        // white. LineTo also stops before its end point, so (3, 7) is green and (4, 7) white.
        struct Case {
            int x, y;
            COLORREF color;
        } cases[] = {{2, 2, RGB(255, 0, 0)}, {4, 4, RGB(255, 0, 0)}, {5, 5, RGB(255, 255, 255)},
                     {7, 1, RGB(0, 0, 255)}, {3, 7, RGB(0, 255, 0)}, {4, 7, RGB(255, 255, 255)}};
        for (const Case& c : cases)
            EXPECT_EQ(bitmapPixel(bitmap, c.x, c.y), c.color) << c.x << "," << c.y;

        client.FillSolidRect(CRect(0, 0, 3, 3), RGB(1, 2, 3));
        DeskImage image;
        ASSERT_TRUE(desk_ReadWindow(plain, &image));
        EXPECT_EQ(desk_PixelAt(image, 2, 2), RGB(1, 2, 3));
    }  // every object gives back or deletes its handle here
    EXPECT_EQ(desk_GdiObjectCount(0), 0);
    DestroyWindow(plain);
}

TEST_F(MfcTest, AttachAndDetachLeaveTheHandleToItsOwner) {
    HDC hdc = CreateCompatibleDC(nullptr);
    {
        CDC dc;
        ASSERT_TRUE(dc.Attach(hdc));
        EXPECT_EQ(CDC::FromHandle(hdc), &dc);
        EXPECT_EQ(dc.GetSafeHdc(), hdc);
        EXPECT_EQ(dc.m_hAttribDC, hdc);

        int saved = dc.SaveDC();
        EXPECT_NE(saved, 0);
        // The map mode comes first because MM_TEXT ignores the extents.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(1000, 1000);
        dc.SetViewportExt(100, 50);
        // Returns the old extent; the new one is 1000 / 2 by 1000 / 4. Device (10, 10) then maps
        // to 10 * 500 / 100 = 50 and 10 * 250 / 50 = 50.
        EXPECT_EQ(dc.ScaleWindowExt(1, 2, 1, 4), CSize(1000, 1000));
        EXPECT_EQ(dc.GetWindowExt(), CSize(500, 250));
        CPoint p(10, 10);
        dc.DPtoLP(&p);
        EXPECT_EQ(p, CPoint(50, 50));
        EXPECT_TRUE(dc.RestoreDC(saved));
        EXPECT_EQ(dc.GetMapMode(), MM_TEXT);

        LOGPALETTE log{0x300, 1, {{10, 20, 30, 0}}};
        CPalette palette;
        ASSERT_TRUE(palette.CreatePalette(&log));
        CPalette* old = dc.SelectPalette(&palette, FALSE);
        ASSERT_NE(old, nullptr);
        dc.RealizePalette();
        EXPECT_EQ(dc.SelectPalette(old, TRUE), &palette);
        // Without this the destructor of dc would delete a handle the test still owns.
        EXPECT_EQ(dc.Detach(), hdc);
        EXPECT_NE(CDC::FromHandle(hdc), &dc);  // a temporary object now
    }
    EXPECT_EQ(GetObjectType(hdc), OBJ_MEMDC);  // detached, so not deleted
    DeleteDC(hdc);
}

TEST_F(MfcTest, PrintingThroughTheDialogsDC) {
    desk_ClearPrintedPages();
    CPrintDialog cancelled(FALSE);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_EQ(cancelled.GetPrinterDC(), nullptr);

    CPrintDialog dialog(FALSE);
    EXPECT_TRUE(dialog.m_pd.Flags & PD_RETURNDC);
    // Must come before DoModal; the dialog above had no queued answer and was cancelled.
    desk_QueuePrintDialog(TRUE);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    CDC dc;
    ASSERT_TRUE(dc.Attach(dialog.GetPrinterDC()));
    DOCINFOA info{sizeof(DOCINFOA), "SAMPLE DOCUMENT NAME", nullptr, nullptr, 0};
    EXPECT_GT(dc.StartDoc(&info), 0);
    EXPECT_GT(dc.StartPage(), 0);
    dc.SetMapMode(MM_ISOTROPIC);
    // In MM_ISOTROPIC the window extent has to be set before the viewport extent, which is then
    // adjusted to keep both axes at one scale.
    dc.SetWindowExt(1000, 1000);
    dc.SetViewportExt(dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    dc.Rectangle(0, 0, 500, 500);
    EXPECT_GT(dc.EndPage(), 0);
    EXPECT_GT(dc.EndDoc(), 0);
    // The dialog leaves the printer DC to its caller, who has to delete it.
    DeleteDC(dc.Detach());
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    std::string name;
    DeskImage page;
    ASSERT_TRUE(desk_PrintedPage(0, &page, &name));
    EXPECT_EQ(name, "SAMPLE DOCUMENT NAME");
    EXPECT_EQ(desk_PixelAt(page, 0, 0), RGB(0, 0, 0));  // the rectangle's edge
    desk_ClearPrintedPages();
}
