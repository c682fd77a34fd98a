// Device-context state, object lifetimes, device capabilities and printing.
#include "tests/platform/win32/gdi_fixture.h"

namespace {

TEST_F(GdiTest, RestoreDCBringsBackObjectsModesAndClip) {
    HDC dc = Surface(6, 6);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int saved = SaveDC(dc);
    EXPECT_EQ(saved, 1);
    // SelectObject returns the pen in use at the time of the save, which is the one RestoreDC must
    // bring back.
    HGDIOBJ black = SelectObject(dc, red);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportExtEx(dc, 2, 2, nullptr);
    SetROP2(dc, R2_XORPEN);
    IntersectClipRect(dc, 0, 0, 1, 1);
    EXPECT_FALSE(DeleteObject(red)) << "a selected pen stays";
    // A negative argument counts back from the newest state, so -1 undoes the latest SaveDC.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), black);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    // The clip had been cut to one pixel; a right edge of 6 shows that the full surface is
    // drawable again.
    EXPECT_EQ(box.right, 6);
    EXPECT_FALSE(RestoreDC(dc, 1)) << "that state was used up";
    // The same call failed while the pen was selected. It succeeds now because the restore put the
    // black pen back.
    EXPECT_TRUE(DeleteObject(red));
}

TEST_F(GdiTest, RestoringAnOlderStateDropsTheLaterOnes) {
    HDC dc = Surface(2, 2);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_EQ(SaveDC(dc), 1);
    SetBkMode(dc, OPAQUE);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    SelectObject(dc, brush);
    EXPECT_EQ(SaveDC(dc), 2);  // holds the brush too
    // Going back to state 1 also discards state 2. The mode returns to the TRANSPARENT of the
    // first save, and the brush loses both its places: the DC itself and the dropped state.
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_TRUE(DeleteObject(brush)) << "no state holds it any more";
}

TEST_F(GdiTest, LiveObjectsAreCountedByTypeAndStockObjectsAreNot) {
    // Type 0 counts objects of every type. The exact totals below hold only if nothing is alive at
    // the start.
    EXPECT_EQ(desk_GdiObjectCount(0), 0);
    HGDIOBJ stock = GetStockObject(BLACK_BRUSH);
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), stock);
    EXPECT_TRUE(DeleteObject(stock));  // answered, and kept
    EXPECT_EQ(GetObjectType(stock), OBJ_BRUSH);
    HPEN pen = CreatePen(PS_DOT, 1, 0);
    HRGN region = CreateRectRgn(0, 0, 4, 4);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_PEN), 1);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_REGION), 1);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_DC), 1);
    // The pen, the region and the DC make three; the stock brush fetched above is not among them.
    EXPECT_EQ(desk_GdiObjectCount(0), 3);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    LOGPEN lp;
    // GetObjectA answers with the number of bytes it stored, so a full LOGPEN gives its own size.
    EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));
    DeleteObject(pen);
    DeleteObject(region);
    DeleteDC(dc);
    EXPECT_FALSE(DeleteObject(pen)) << "a freed handle is not found again";
    EXPECT_EQ(GetObjectType(pen), 0);
}

TEST_F(GdiTest, SelectingARegionSetsTheClip) {
    HDC dc = Surface(5, 3);
    HRGN region = CreateRectRgn(1, 0, 3, 2);
    EXPECT_EQ(SelectClipRgn(dc, region), SIMPLEREGION);
    DeleteObject(region);  // the DC keeps a copy
    PatBlt(dc, 0, 0, 5, 3, BLACKNESS);
    EXPECT_EQ(Picture(), Rows({".XX..", ".XX..", "....."}));
    // Takes the single pixel (2, 0) out of the clip. The WHITENESS that follows clears the other
    // three black pixels and leaves that one.
    ExcludeClipRect(dc, 2, 0, 3, 1);
    PatBlt(dc, 0, 0, 5, 3, WHITENESS);
    EXPECT_EQ(Picture(), Rows({"..X..", ".....", "....."}));
    // A null region removes the clip altogether, so the last fill reaches the pixel that was
    // excluded.
    SelectClipRgn(dc, nullptr);
    PatBlt(dc, 0, 0, 5, 3, WHITENESS);
    EXPECT_EQ(Picture(), Rows({".....", ".....", "....."}));
}

TEST_F(GdiTest, DeviceCapsDescribeDisplayAndPrinter) {
    HDC screen = CreateCompatibleDC(nullptr);
    // At 200 dots an inch the page is 8.5 x 11 inches. That is 215.9 x 279.4 mm, reported as 216 x
    // 279. The display's 320 mm does not follow from its 96 dpi, which would give about 271.
    HDC printer = desk_CreatePrinterDC(1700, 2200, 200, 200);
    // A memory DC takes its capabilities from the DC it is made compatible with, so this one
    // answers with the printer's resolution and not the display's.
    HDC printerMemory = CreateCompatibleDC(printer);
    struct {
        HDC dc;
        int index;
        int expected;
    } cases[] = {
        {screen, HORZRES, 1024},
        {screen, VERTRES, 768},
        {screen, HORZSIZE, 320},
        {screen, VERTSIZE, 240},
        {screen, LOGPIXELSX, 96},
        {screen, BITSPIXEL, 32},
        {screen, PLANES, 1},
        {screen, SIZEPALETTE, 0},
        {screen, NUMCOLORS, -1},
        {screen, TECHNOLOGY, DT_RASDISPLAY},
        {printer, HORZRES, 1700},
        {printer, VERTRES, 2200},
        {printer, HORZSIZE, 216},
        {printer, VERTSIZE, 279},
        {printer, LOGPIXELSY, 200},
        {printer, TECHNOLOGY, DT_RASPRINTER},
        {printerMemory, HORZRES, 1700},
        {printerMemory, LOGPIXELSX, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetDeviceCaps(c.dc, c.index), c.expected) << c.index;
    // RASTERCAPS is a set of flags, so single bits are tested instead of the whole value.
    EXPECT_EQ(GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_NE(GetDeviceCaps(screen, RASTERCAPS) & RC_STRETCHDIB, 0);
    DeleteDC(printerMemory);
    DeleteDC(printer);
    DeleteDC(screen);
}

TEST_F(GdiTest, PrintedPagesAreRecordedAtEndPage) {
    HDC dc = desk_CreatePrinterDC(40, 30, 100, 100);
    DOCINFOA doc = {sizeof(DOCINFOA), "SAMPLE DOCUMENT NAME", nullptr, nullptr, 0};
    EXPECT_GT(StartDocA(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    // The full-page job's mapping: 1000 x 1000 units fitted into the page.
    SetMapMode(dc, MM_ISOTROPIC);
    SetViewportExtEx(dc, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES), nullptr);
    // The 40 x 30 page has to hold a square window, so the viewport shrinks to the shorter side,
    // 30 x 30. The 1000-unit rectangle then covers pixels 0-29.
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    SIZE viewport;
    GetViewportExtEx(dc, &viewport);
    EXPECT_EQ(viewport.cx, 30);
    EXPECT_EQ(viewport.cy, 30);
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, 1000, 1000);
    SelectObject(dc, old);
    EXPECT_GT(EndPage(dc), 0);
    // Makes the next StartPage fail. The document can still be ended, and the page that was
    // already finished remains the only one recorded.
    desk_FailCall("StartPage", 1);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    DeskImage page;
    std::string name;
    // The page is read after its DC has been deleted, so the record does not depend on the DC.
    ASSERT_TRUE(desk_PrintedPage(0, &page, &name));
    EXPECT_EQ(name, "SAMPLE DOCUMENT NAME");
    EXPECT_EQ(page.width, 40);
    EXPECT_EQ(desk_PixelAt(page, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(desk_PixelAt(page, 29, 29), RGB(0, 0, 0));
    // Column 30 is the first one right of the square and is still paper white.
    EXPECT_EQ(desk_PixelAt(page, 30, 29), RGB(255, 255, 255));
    EXPECT_EQ(desk_PixelAt(page, 0, 30 - 1), RGB(0, 0, 0));
}

TEST_F(GdiTest, APrinterDrawsNothingOutsideAPage) {
    HDC dc = desk_CreatePrinterDC();
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1275);
    // Drawing outside a page reports success although there is no page image for desk_ReadDC to
    // return.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 10, 10));
    DeskImage image;
    EXPECT_FALSE(desk_ReadDC(dc, &image));
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "pages belong to a document";
    DeleteDC(dc);
    EXPECT_EQ(desk_PrintedPageCount(), 0);
}

}  // namespace
