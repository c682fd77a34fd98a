// Arcs, chords, pies, rounded rectangles, ExtTextOutA, CreateBitmap and CreateDCA on a memory
// DC, against pictures worked out by hand from the pixel rules.
#include <functional>

#include "tests/platform/win32/gdi_fixture.h"

namespace {

// Draws on a memory surface and compares it, as text with one letter per pixel, with an expected
// picture. The basic shapes come from a table whose rows each become a test of their own. Where a
// picture is hard to write out, as for text, the reference is drawn on the same surface by a
// simpler GDI call after wiping it white. The bitmap and display tests read pixels and attributes
// instead, and force failures to see null come back.
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Runs draw with a grey fill; the outline keeps the pen already in the DC. The old brush is
// selected again before the deletion, because a GDI object must not be deleted while a DC still
// holds it.
void withGreyBrush(HDC dc, const std::function<void(HDC)>& draw) {
    HBRUSH brush = CreateSolidBrush(kGrey);
    HGDIOBJ old = SelectObject(dc, brush);
    draw(dc);
    SelectObject(dc, old);
    DeleteObject(brush);
}

// One row of the table. The name becomes part of a test name, so it has to be unique and free of
// spaces and punctuation; width and height must agree with the rows of expected.
struct ShapeCase {
    const char* name;
    int width, height;
    std::function<void(HDC)> draw;
    std::string expected;  // 'X' black, 'o' grey, '.' white
};

// A circle in the box 0..7: centre (3.5, 3.5), radius 3.5. The radial through (7, 3) is at
// about 8 degrees, the one through (3, 0) at about 98, the one through (0, 3) at about 172.
const ShapeCase kShapes[] = {
    {"ArcKeepsTheOutlinePixelsOfTheSweep", 7, 7, [](HDC dc) { Arc(dc, 0, 0, 7, 7, 7, 3, 3, 0); },
     Rows({"...XX..", ".....X.", "......X", ".......", ".......", ".......", "......."})},
    {"PieAddsTheRadiiAndFillsTheSector", 7, 7,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { Pie(d, 0, 0, 7, 7, 7, 3, 3, 0); }); },
     Rows({"...XX..", "...XoX.", "...XooX", "...XXX.", ".......", ".......", "......."})},
    {"ChordFillsTheArcSideOfItsLine", 7, 7,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { Chord(d, 0, 0, 7, 7, 0, 3, 7, 3); }); },
     Rows({".......", ".......", ".......", "XXXXXXX", "XoooooX", ".XoooX.", "..XXX.."})},
    {"RoundRectRoundsItsCorners", 7, 5,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { RoundRect(d, 0, 0, 7, 5, 4, 4); }); },
     Rows({".XXXXX.", "XoooooX", "XoooooX", "XoooooX", ".XXXXX."})},
    {"RoundRectWithoutCornersIsARectangle", 7, 5,
     [](HDC dc) { withGreyBrush(dc, [](HDC d) { RoundRect(d, 1, 1, 6, 4, 0, 0); }); },
     Rows({".......", ".XXXXX.", ".XoooX.", ".XXXXX.", "......."})},
    {"ExtTextOutFillsItsOpaqueRectangleInAnyMode", 6, 4,
     [](HDC dc) {
         // Transparent mode suppresses the background behind text, but ETO_OPAQUE fills the
         // rectangle all the same.
         SetBkMode(dc, TRANSPARENT);
         SetBkColor(dc, kGrey);
         // Right and bottom are exclusive: columns 1 to 3 and rows 1 to 2, six pixels in all.
         RECT r = {1, 1, 4, 3};
         ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr);
     },
     Rows({"......", ".ooo..", ".ooo..", "......"})},
};

class GdiCurvesTest : public GdiTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(GdiCurvesTest, DrawsThePixelsOfTheRule) {
    const ShapeCase& c = GetParam();
    HDC dc = Surface(c.width, c.height);
    c.draw(dc);
    // Grey needs a letter of its own, or fill and outline could not be told apart.
    EXPECT_EQ(Picture({{kGrey, 'o'}}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, GdiCurvesTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiTest, EqualRadialsSweepTheWholeEllipse) {
    HDC dc = Surface(7, 7);
    withGreyBrush(dc, [](HDC d) { Ellipse(d, 0, 0, 7, 7); });
    std::string ellipse = Picture({{kGrey, 'o'}});
    PatBlt(dc, 0, 0, 7, 7, WHITENESS);
    // Both radials go through (7, 3), which means a full turn and not an empty arc.
    Arc(dc, 0, 0, 7, 7, 7, 3, 7, 3);
    std::string arc = Picture({{kGrey, 'o'}});
    // An arc has no inside, so the fill is turned to white and only the outline is left to
    // compare.
    for (char& ch : ellipse)
        if (ch == 'o') ch = '.';
    EXPECT_EQ(arc, ellipse);
}

// Characters placed by the spacing land where TextOutA puts each one alone.
TEST_F(GdiTest, ExtTextOutPlacesEachCharacterByItsSpacing) {
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HDC dc = Surface(60, 20);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Each entry is the distance to the next character: A at 2, b at 2 + 15 = 17, C at 17 + 20 =
    // 37. The last entry moves no character.
    const INT dx[] = {15, 20, 9};
    ExtTextOutA(dc, 2, 3, 0, nullptr, "AbC", 3, dx);
    std::string spaced = Picture();
    PatBlt(dc, 0, 0, 60, 20, WHITENESS);
    TextOutA(dc, 2, 3, "A", 1);
    TextOutA(dc, 17, 3, "b", 1);
    TextOutA(dc, 37, 3, "C", 1);
    EXPECT_EQ(spaced, Picture());
    // Two blank pictures would be equal too, so some ink is required.
    EXPECT_NE(spaced.find('X'), std::string::npos);
    SelectObject(dc, old);
    DeleteObject(font);
}

TEST_F(GdiTest, ExtTextOutClipsToItsRectangle) {
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HDC dc = Surface(40, 20);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    // Nine pixels wide, too narrow for both letters, so there is something to cut off.
    RECT r = {0, 0, 9, 20};
    ExtTextOutA(dc, 1, 1, ETO_CLIPPED, &r, "MW", 2, nullptr);
    std::string clipped = Picture();
    PatBlt(dc, 0, 0, 40, 20, WHITENESS);
    // The reference uses a real clip region of the same size, undone by RestoreDC before the next
    // drawing.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, 0, 9, 20);
    TextOutA(dc, 1, 1, "MW", 2);
    RestoreDC(dc, saved);
    EXPECT_EQ(clipped, Picture());
    // The clip lasts for the call only.
    PatBlt(dc, 0, 0, 40, 20, BLACKNESS);
    // x = 30 lies outside the nine columns, so it would not turn black if a clip were still in
    // force.
    EXPECT_EQ(Pixel(30, 10), RGB(0, 0, 0));
    SelectObject(dc, old);
    DeleteObject(font);
}

TEST_F(GdiTest, CreateBitmapMakesABlackBitmapOfItsSize) {
    HBITMAP bitmap = CreateBitmap(3, 2, 1, 8, nullptr);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ASSERT_NE(old, nullptr);
    // (2, 1) is the far corner of a 3 by 2 bitmap.
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 0));
    SetPixel(dc, 1, 1, kRed);
    EXPECT_EQ(GetPixel(dc, 1, 1), kRed);
    // The bitmap leaves the DC first, so that its deletion at the end can succeed.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(GdiTest, CreateBitmapTakesThirtyTwoBitRowsAndRefusesOddRequests) {
    // Four bytes a pixel in the order blue, green, red, unused: 0, 0, 255, 0 is red.
    const unsigned char bits[] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
    HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, bits);
    ASSERT_NE(bitmap, nullptr);
    DeskImage image;
    ASSERT_TRUE(desk_ReadBitmap(bitmap, &image));
    EXPECT_EQ(desk_PixelAt(image, 0, 0), kRed);
    EXPECT_EQ(desk_PixelAt(image, 1, 0), RGB(0, 0, 255));
    DeleteObject(bitmap);
    // Refused in turn: two planes, a depth of 7 bits, a negative width, and 2^15 by 2^15 = 2^30
    // pixels.
    EXPECT_EQ(CreateBitmap(2, 2, 2, 8, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(2, 2, 1, 7, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(-1, 2, 1, 8, nullptr), nullptr);
    EXPECT_EQ(CreateBitmap(1 << 15, 1 << 15, 1, 8, nullptr), nullptr);
    // The last request is an ordinary one and fails only because of this.
    desk_FailCall("CreateBitmap", 1);
    EXPECT_EQ(CreateBitmap(2, 2, 1, 8, nullptr), nullptr);
}

TEST_F(GdiTest, CreateDCOpensTheDisplayOnly) {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(GetDeviceCaps(display, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(display, TECHNOLOGY), DT_RASDISPLAY);
    HDC memory = CreateCompatibleDC(display);
    EXPECT_NE(memory, nullptr);
    // The memory DC is still valid after the display DC it was made from has gone.
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(CreateDCA("WINSPOOL", "printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateDCA(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
