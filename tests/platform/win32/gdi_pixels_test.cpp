// The aliased pixel rules on a memory DC, against pictures worked out by hand.
#include <functional>

#include "tests/platform/win32/gdi_fixture.h"

namespace {

// Mid grey differs from both the black pen and the white surface, so outline, interior and
// background stay distinct in each picture.
constexpr COLORREF kGrey = RGB(128, 128, 128);

// One drawing and the picture it must leave. The width and height size the surface, so they have
// to agree with the length and number of the rows in the expected string.
struct ShapeCase {
    const char* name;
    int width, height;
    std::function<void(HDC)> draw;
    std::string expected;  // 'X' black, 'o' grey, '.' white
};

// Draws with a grey solid brush and the DC's black pen.
void withGreyBrush(HDC dc, const std::function<void(HDC)>& draw) {
    HBRUSH brush = CreateSolidBrush(kGrey);
    HGDIOBJ old = SelectObject(dc, brush);
    draw(dc);
    // The old brush goes back first because DeleteObject refuses an object that is still selected
    // into a DC, which would leave the brush allocated.
    SelectObject(dc, old);
    DeleteObject(brush);
}

// Nests around withGreyBrush to fill a shape with no outline. The null pen is a stock object, so
// it is only selected out again and never deleted.
void withNullPen(HDC dc, const std::function<void(HDC)>& draw) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
    draw(dc);
    SelectObject(dc, old);
}

const ShapeCase kShapes[] = {
    {"RectangleFramesLeftAndTopExcludesRightAndBottom", 7, 5,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { Rectangle(d, 1, 1, 6, 4); }); },
     Rows({".......", ".XXXXX.", ".XoooX.", ".XXXXX.", "......."})},
    {"RectangleWithNullPenFillsOneLess", 7, 5,
     [](HDC dc) {
         // Right and bottom are exclusive, so the outlined shape spans columns 1-5 and rows 1-3.
         // Without a pen the fill loses one more column and row, leaving columns 1-4 and rows 1-2.
         withNullPen(dc, [](HDC d) { withGreyBrush(d, [](HDC e) { Rectangle(e, 1, 1, 6, 4); }); });
     },
     Rows({".......", ".oooo..", ".oooo..", ".......", "......."})},
    {"PolylineOmitsItsLastPixel", 7, 6,
     [](HDC dc) {
         // The horizontal leg fills columns 1-5 of row 1 and the vertical leg continues through
         // rows 2 and 3. The final point (5, 4) stays white.
         POINT pts[] = {{1, 1}, {5, 1}, {5, 4}};
         Polyline(dc, pts, 3);
     },
     Rows({".......", ".XXXXX.", ".....X.", ".....X.", ".......", "......."})},
    {"DiagonalRoundsHalfStepsDown", 6, 4,
     [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         // The exact line is y = x / 2. At x = 1 that is 0.5 and the pixel lands in row 1; at x =
         // 3 it is 1.5 and lands in row 2. The end point (4, 2) is not drawn.
         LineTo(dc, 4, 2);
     },
     Rows({"X.....", ".XX...", "...X..", "......"})},
    {"EllipseOutlineAndInterior", 7, 7,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { Ellipse(d, 1, 1, 6, 6); }); },
     Rows({".......", "..XXX..", ".XoooX.", ".XoooX.", ".XoooX.", "..XXX..", "......."})},
    {"EllipseWithNullPenShrinks", 7, 7,
     [](HDC dc) {
         // As with the rectangle, the null pen takes one column and one row off the box, so the
         // ellipse fits in 4 x 4 pixels, columns and rows 1-4, instead of 5 x 5.
         withNullPen(dc, [](HDC d) { withGreyBrush(d, [](HDC e) { Ellipse(e, 1, 1, 6, 6); }); });
     },
     Rows({".......", "..oo...", ".oooo..", ".oooo..", "..oo...", ".......", "......."})},
    {"PolygonFillsCentresAndOutlinesEveryEdge", 6, 6,
     [](HDC dc) {
         // Polygon closes the figure itself, so four points give four edges. The outline includes
         // column 4 and row 4, and only the 2 x 2 middle stays grey.
         POINT pts[] = {{1, 1}, {4, 1}, {4, 4}, {1, 4}};
         withGreyBrush(dc, [&](HDC d) { Polygon(d, pts, 4); });
     },
     Rows({"......", ".XXXX.", ".XooX.", ".XooX.", ".XXXX.", "......"})},
    {"PolyPolygonAlternateLeavesTheOverlap", 7, 7,
     [](HDC dc) {
         // Two squares, one covering pixels 0-3 and one 2-5 in both directions. They share pixels
         // 2-3, where a ray crosses two edges; the default ALTERNATE mode counts that as even and
         // leaves the overlap unfilled.
         POINT pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
         INT counts[] = {4, 4};
         withNullPen(
             dc, [&](HDC d) { withGreyBrush(d, [&](HDC e) { PolyPolygon(e, pts, counts, 2); }); });
     },
     Rows({"oooo...", "oooo...", "oo..oo.", "oo..oo.", "..oooo.", "..oooo.", "......."})},
    {"PolyPolygonWindingFillsTheOverlap", 7, 7,
     [](HDC dc) {
         POINT pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
         INT counts[] = {4, 4};
         // Both squares list their corners in the same turning direction, so the overlap has a
         // winding number of 2. Anything other than zero is filled in this mode; reversing one
         // square would cancel it to zero and open the hole again.
         SetPolyFillMode(dc, WINDING);
         withNullPen(
             dc, [&](HDC d) { withGreyBrush(d, [&](HDC e) { PolyPolygon(e, pts, counts, 2); }); });
     },
     Rows({"oooo...", "oooo...", "oooooo.", "oooooo.", "..oooo.", "..oooo.", "......."})},
    {"HatchIsAlignedToTheDeviceOrigin", 12, 12,
     [](HDC dc) {
         HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(0, 0, 0));
         HGDIOBJ old = SelectObject(dc, brush);
         // In the default opaque mode the gaps between hatch lines take the background colour,
         // which is why they show as grey rather than white.
         SetBkColor(dc, kGrey);
         // The rectangle covers pixels 6-10 both ways. The pattern repeats every 8 pixels from the
         // device origin, so its lines cross at 8, not at the rectangle's own corner.
         withNullPen(dc, [](HDC d) { Rectangle(d, 6, 6, 12, 12); });
         SelectObject(dc, old);
         DeleteObject(brush);
     },
     Rows({"............", "............", "............", "............", "............",
           "............", "......ooXoo.", "......ooXoo.", "......XXXXX.", "......ooXoo.",
           "......ooXoo.", "............"})},
    {"TransparentHatchLeavesTheGaps", 10, 4,
     [](HDC dc) {
         HBRUSH brush = CreateHatchBrush(HS_VERTICAL, RGB(0, 0, 0));
         HGDIOBJ old = SelectObject(dc, brush);
         SetBkMode(dc, TRANSPARENT);
         // With the null pen, a right edge of 11 fills columns 0-9, the whole surface width, while
         // a bottom of 4 stops at row 2. Lines fall on columns 0 and 8, and the white between them
         // is the untouched surface.
         withNullPen(dc, [](HDC d) { Rectangle(d, 0, 0, 11, 4); });
         SelectObject(dc, old);
         DeleteObject(brush);
     },
     Rows({"X.......X.", "X.......X.", "X.......X.", ".........."})},
    {"ClipRectangleLimitsEveryCall", 7, 5,
     [](HDC dc) {
         // The clip is half-open too: columns 2-4 and rows 1-2. The rectangle below would
         // otherwise cover the whole 7 x 5 surface.
         IntersectClipRect(dc, 2, 1, 5, 3);
         withNullPen(dc, [](HDC d) { withGreyBrush(d, [](HDC e) { Rectangle(e, 0, 0, 8, 6); }); });
     },
     Rows({".......", "..ooo..", "..ooo..", ".......", "......."})},
    {"IsotropicKeepsUnitsSquare", 12, 12,
     [](HDC dc) {
         SetMapMode(dc, MM_ISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 10, 20, nullptr);  // shrinks to 10 x 10
         SetViewportOrgEx(dc, 1, 1, nullptr);
         // Each unit is a tenth of a pixel on both axes, so 100 x 50 units become 10 x 5 pixels
         // starting at (1, 1). Had the 20-pixel viewport height been kept, the box would be 10
         // rows high.
         withGreyBrush(dc, [](HDC d) { Rectangle(d, 0, 0, 100, 50); });
     },
     Rows({"............", ".XXXXXXXXXX.", ".XooooooooX.", ".XooooooooX.", ".XooooooooX.",
           ".XXXXXXXXXX.", "............", "............", "............", "............",
           "............", "............"})},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ShapeCase's namespace.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class ShapeTest : public GdiTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, MatchesTheHandDrawnPicture) {
    const ShapeCase& c = GetParam();
    HDC dc = Surface(c.width, c.height);
    c.draw(dc);
    // The map adds a letter for grey to the characters that stand for black and white.
    EXPECT_EQ(Picture({{kGrey, 'o'}}), c.expected);
}

// The last argument names each test after its case, so the names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Gdi, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, XorPenDrawnTwiceRestoresTheBackground) {
    HDC dc = Surface(8, 6);
    HBRUSH fill = CreateSolidBrush(RGB(10, 200, 30));
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 5, 7);  // columns 0-3 green, 4-7 white
    SelectObject(dc, oldBrush);
    DeleteObject(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 255));
    // The returned handle is dropped on purpose: it is the null pen, and oldPen already holds the
    // one to put back at the end.
    SelectObject(dc, pen);
    std::string before = Picture({{RGB(10, 200, 30), 'g'}});
    SetROP2(dc, R2_XORPEN);
    POINT pts[] = {{1, 2}, {7, 2}, {7, 5}};
    Polyline(dc, pts, 3);
    // XOR with the magenta pen flips red and blue and leaves green alone: (10, 200, 30) becomes
    // (245, 200, 225). White becomes (0, 255, 0) in the same way.
    EXPECT_EQ(Pixel(1, 2), RGB(10 ^ 255, 200, 30 ^ 255));
    EXPECT_EQ(Pixel(6, 2), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(7, 4), RGB(0, 255, 0));
    EXPECT_EQ(Pixel(7, 5), RGB(255, 255, 255));  // the last point is not drawn
    // Applying the same XOR twice gives back the original value, so the whole picture must equal
    // the one taken before the first line.
    Polyline(dc, pts, 3);
    EXPECT_EQ(Picture({{RGB(10, 200, 30), 'g'}}), before);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

TEST_F(GdiTest, Rop2ModesCombinePenAndDestinationBitwise) {
    struct {
        int rop2;
        // In binary 15 is 00001111 and 51 is 00110011, so all four pairings of pen and destination
        // bits occur. XOR gives 60, OR 63 and AND 3; R2_MERGEPENNOT is the pen OR the inverted
        // destination, 15 | 204 = 207.
        COLORREF expected;  // pen 0x0F0F0F (as RGB 15,15,15) over destination RGB(51, 51, 51)
    } cases[] = {
        {R2_COPYPEN, RGB(15, 15, 15)}, {R2_XORPEN, RGB(60, 60, 60)},
        {R2_NOT, RGB(204, 204, 204)},  {R2_MERGEPEN, RGB(63, 63, 63)},
        {R2_MASKPEN, RGB(3, 3, 3)},    {R2_NOTCOPYPEN, RGB(240, 240, 240)},
        {R2_BLACK, RGB(0, 0, 0)},      {R2_WHITE, RGB(255, 255, 255)},
        {R2_NOP, RGB(51, 51, 51)},     {R2_MERGEPENNOT, RGB(207, 207, 207)},
    };
    HDC dc = Surface(3, 1);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(15, 15, 15));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (const auto& c : cases) {
        // Each mode needs a fresh destination, as the previous pass changed it. The previous mode
        // is still set here, so the test relies on SetPixel storing its colour regardless of the
        // ROP2 mode.
        SetPixel(dc, 0, 0, RGB(51, 51, 51));
        SetROP2(dc, c.rop2);
        MoveToEx(dc, 0, 0, nullptr);
        // The end point is left out, so this line is exactly the one pixel at (0, 0).
        LineTo(dc, 1, 0);
        EXPECT_EQ(Pixel(0, 0), c.expected) << "ROP2 " << c.rop2;
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

TEST_F(GdiTest, DashedPenRepeatsItsPatternAndWidePenIsCentred) {
    HDC dc = Surface(30, 5);
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, dash);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 30, 0);
    SelectObject(dc, old);
    DeleteObject(dash);
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
    old = SelectObject(dc, wide);
    MoveToEx(dc, 10, 3, nullptr);
    LineTo(dc, 20, 3);
    SelectObject(dc, old);
    DeleteObject(wide);
    std::string rows = Picture();
    // The first 31 characters are row 0 and its newline. The dash is 18 pixels on and 6 off, so a
    // second dash starts at x = 24 and is cut short by the surface edge.
    EXPECT_EQ(rows.substr(0, 31), "XXXXXXXXXXXXXXXXXX......XXXXXX\n");
    // Three rows around y = 3, from x = 9 to 21: the round ends reach 1.5 pixels beyond the
    // end points' centres.
    for (int y = 2; y <= 4; ++y) {
        for (int x : {9, 15, 21})
            EXPECT_EQ(Pixel(x, y), RGB(0, 0, 0)) << x << "," << y;
        for (int x : {8, 22})
            EXPECT_EQ(Pixel(x, y), RGB(255, 255, 255)) << x << "," << y;
    }
    // Row 1 is just above the 3-pixel line, which covers rows 2-4; a line that was not centred on
    // y = 3 could spill into it.
    EXPECT_EQ(Pixel(15, 1), RGB(255, 255, 255));
}

TEST_F(GdiTest, MapModesConvertBothWays) {
    HDC dc = Surface(4, 4);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000, nullptr);
    // A negative extent flips the y axis, so logical y grows upwards while device y grows
    // downwards.
    SetViewportExtEx(dc, 300, -200, nullptr);
    SetWindowOrgEx(dc, 100, 0, nullptr);
    SetViewportOrgEx(dc, 10, 400, nullptr);
    POINT p[2] = {{600, 500}, {100, 0}};
    // Device = (logical - window origin) * viewport extent / window extent + viewport origin. For
    // x that is (600 - 100) * 300 / 1000 + 10 = 160, for y 500 * -200 / 1000 + 400 = 300. The
    // second point is the window origin, so it lands on the viewport origin.
    LPtoDP(dc, p, 2);
    EXPECT_EQ(p[0].x, 160);
    EXPECT_EQ(p[0].y, 300);
    EXPECT_EQ(p[1].x, 10);
    EXPECT_EQ(p[1].y, 400);
    DPtoLP(dc, p, 2);
    EXPECT_EQ(p[0].x, 600);
    EXPECT_EQ(p[0].y, 500);
    SIZE old;
    // Each axis is multiplied and then divided: 1000 * 2 / 1 = 2000 and 1000 * 1 / 4 = 250. The
    // last argument receives the extents from before the change.
    ScaleWindowExtEx(dc, 2, 1, 1, 4, &old);
    EXPECT_EQ(old.cx, 1000);
    SIZE now;
    GetWindowExtEx(dc, &now);
    EXPECT_EQ(now.cx, 2000);
    EXPECT_EQ(now.cy, 250);
    // In MM_TEXT the extents stay 1:1 whatever is asked.
    SetMapMode(dc, MM_TEXT);
    SetWindowExtEx(dc, 5, 5, nullptr);
    POINT q = {3, 3};
    DPtoLP(dc, &q, 1);
    // The origins survive the switch to MM_TEXT even though the extents do not: take off the
    // viewport origin 10, then add the window origin 100.
    EXPECT_EQ(q.x, 3 - 10 + 100);
}

TEST_F(GdiTest, PolyDrawDrawsMovesAndLinesAndKeepsThePosition) {
    HDC dc = Surface(6, 4);
    POINT pts[] = {{0, 0}, {3, 0}, {0, 2}, {5, 2}};
    BYTE types[] = {PT_MOVETO, PT_LINETO, PT_MOVETO, PT_LINETO};
    EXPECT_TRUE(PolyDraw(dc, pts, types, 4));
    // Each line again stops short of its end point, so (3, 0) and (5, 2) stay white.
    EXPECT_EQ(Picture(), Rows({"XXX...", "......", "XXXXX.", "......"}));
    POINT pos;
    GetCurrentPositionEx(dc, &pos);
    EXPECT_EQ(pos.x, 5);
    // 9 is not a valid point type, and one bad entry makes the whole call fail.
    BYTE bad[] = {PT_MOVETO, 9, PT_MOVETO, PT_LINETO};
    EXPECT_FALSE(PolyDraw(dc, pts, bad, 4));
}

}  // namespace

namespace {

TEST_F(GdiTest, ExtremeCoordinatesDrawOnlyWhatShows) {
    HDC dc = Surface(4, 3);
    // The end points are 4,000,000,000 apart, more than a signed 32-bit difference can hold, yet
    // the four visible pixels of row 1 must still be drawn.
    POINT line[] = {{-2000000000, 1}, {2000000000, 1}};
    EXPECT_TRUE(Polyline(dc, line, 2));
    EXPECT_EQ(Picture(), Rows({"....", "XXXX", "...."}));
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(Ellipse(dc, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_TRUE(Rectangle(dc, -2000000000, -2000000000, 2000000000, 2000000000));
    SelectObject(dc, old);
    // The surface has to be fully black here, so that the white DIB pixels drawn next stand out.
    EXPECT_EQ(Picture(), Rows({"XXXX", "XXXX", "XXXX"}));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD white = 0xFFFFFF;
    // A source rectangle far larger than its DIB is read only where the DIB is.
    EXPECT_EQ(StretchDIBits(dc, INT32_MAX, 0, INT32_MIN, 3, 0, 0, INT32_MIN, 1, &white, &info,
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    // Three source columns starting at -1 are stretched over four. Column x reads source floor(x *
    // 3 / 4) - 1, which is the DIB's single pixel, 0, only for x = 2; the other columns keep their
    // black.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, -1, 0, 3, 1, &white, &info, DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(Picture(), Rows({"XX.X", "XX.X", "XX.X"})) << "columns 1 and 3 lie outside";
    // WHITENESS takes nothing from a source, so a null source DC is accepted. From here on only
    // the return values are checked, not the picture.
    EXPECT_TRUE(BitBlt(dc, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, nullptr, 0, 0, WHITENESS));
    // The DC is its own source and the copy starts at negative coordinates, so the two areas
    // overlap and part of the source lies off the surface.
    EXPECT_TRUE(BitBlt(dc, 0, 0, INT32_MAX, INT32_MAX, dc, -5, -5, SRCCOPY));
    std::string text(1000000, 'W');
    EXPECT_TRUE(TextOutA(dc, 0, 0, text.c_str(), static_cast<int>(text.size())));
}

}  // namespace
