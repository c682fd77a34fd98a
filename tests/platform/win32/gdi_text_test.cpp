// Text: measured extents that are exact sums of whole-pixel advances, TextOutA's alignment and
// background cell, and fonts turned by escapement and orientation.
#include "tests/platform/win32/gdi_fixture.h"

namespace {

// A negative height asks for the character height and a positive one for the whole cell; width 0
// leaves the width to the font. The angle, in tenths of a degree, sets escapement and orientation
// together.
HFONT courier(int height, int width = 0, int angle = 0) {
    return CreateFontA(height, width, angle, angle, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH,
                       "Courier New");
}

class TextTest : public GdiTest {
  protected:
    // Needs a DC from Surface first. It does not free a font set earlier, so a test that calls it
    // repeatedly has to release each font itself.
    void Use(HFONT font) {
        font_ = font;
        oldFont_ = SelectObject(dc_, font);
    }
    // The font must leave the DC before it is deleted, and both steps need the DC, so they run
    // before the base class tears down.
    void TearDown() override {
        if (font_) {
            SelectObject(dc_, oldFont_);
            DeleteObject(font_);
        }
        GdiTest::TearDown();
    }
    // Black pixels' bounds: {left, top, right, bottom}, exclusive; all zero when none.
    RECT Ink() {
        RECT r = {0, 0, 0, 0};
        DeskImage image;
        desk_ReadBitmap(bitmap_, &image);
        bool any = false;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Only exact black counts as ink; a grey or coloured pixel is ignored.
                if (desk_PixelAt(image, x, y) != RGB(0, 0, 0)) continue;
                // The first black pixel replaces the all-zero rectangle. Otherwise the minimum
                // with 0 would hold left and top at 0.
                if (!any) r = {x, y, x + 1, y + 1};
                r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                     std::max<LONG>(r.right, x + 1), std::max<LONG>(r.bottom, y + 1)};
                any = true;
            }
        return r;
    }
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

TEST_F(TextTest, ExtentIsTheSumOfWholePixelAdvances) {
    struct {
        int height, width;
        LONG cx;
    } cases[] = {
        {-20, 0, 60},  // 1229 / 2048 of 20 pixels is 12.0 per character
        {-20, 6, 30},  // an average width of 6 makes each character 6 wide
        {-10, 0, 30},
    };
    for (const auto& c : cases) {
        HDC dc = Surface(4, 4);
        Use(courier(c.height, c.width));
        SIZE size;
        ASSERT_TRUE(GetTextExtentPointA(dc, "ABCDE", 5, &size));
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        EXPECT_EQ(size.cx, c.cx) << c.height << " " << c.width;
        EXPECT_EQ(size.cy, tm.tmHeight);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
        // In a fixed-pitch font every advance equals the average width, so a fifth of the
        // five-character extent must match it.
        EXPECT_EQ(tm.tmAveCharWidth, c.cx / 5);
        SelectObject(dc, oldFont_);
        DeleteObject(font_);
        // Clearing the pointer keeps TearDown from deleting the last font a second time.
        font_ = nullptr;
    }
}

TEST_F(TextTest, PositiveHeightAsksForTheCell) {
    HDC dc = Surface(4, 4);
    Use(courier(30));
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 30);
    // Internal leading is the part of the cell above the character height, so a positive value
    // shows that 30 was taken as the cell and not as the character height.
    EXPECT_GT(tm.tmInternalLeading, 0);
    char face[LF_FACESIZE];
    GetTextFaceA(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, "Courier New");
}

TEST_F(TextTest, BaselineAlignmentPutsTheBaselineOnTheReferencePoint) {
    HDC dc = Surface(40, 40);
    Use(courier(-20));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 5, 2, "H", 1);  // TA_TOP: the cell's top at y = 2
    std::string top = Picture();
    RECT inkTop = Ink();

    PatBlt(dc, 0, 0, 40, 40, WHITENESS);
    SetTextAlign(dc, TA_BASELINE | TA_LEFT);
    // Moving the reference point down by the ascent cancels the change from top to baseline
    // alignment, so the picture must be identical.
    TextOutA(dc, 5, 2 + tm.tmAscent, "H", 1);
    EXPECT_EQ(Picture(), top);
    RECT ink = Ink();
    EXPECT_EQ(ink.bottom, 2 + tm.tmAscent) << "H stands on the baseline";
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 5 + 12);
    EXPECT_GT(ink.bottom - ink.top, 10);
    EXPECT_EQ(inkTop.bottom, ink.bottom);

    // Right alignment ends the text at the reference point.
    PatBlt(dc, 0, 0, 40, 40, WHITENESS);
    SetTextAlign(dc, TA_BASELINE | TA_RIGHT);
    // 17 is the left edge 5 plus the 12-pixel advance, so the right-aligned character falls on the
    // same pixels.
    TextOutA(dc, 17, 2 + tm.tmAscent, "H", 1);
    EXPECT_EQ(Picture(), top);
}

TEST_F(TextTest, OpaqueTextFillsItsCellWithTheBackground) {
    HDC dc = Surface(20, 30);
    Use(courier(-20));
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SetBkColor(dc, RGB(128, 128, 128));
    // A space has no ink, so the background cell alone is visible.
    TextOutA(dc, 2, 3, " ", 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x) {
            // The cell is one 12-pixel advance wide, columns 2-13, and tmHeight rows high from y =
            // 3.
            bool inCell = x >= 2 && x < 14 && y >= 3 && y < 3 + tm.tmHeight;
            EXPECT_EQ(Pixel(x, y), inCell ? RGB(128, 128, 128) : RGB(255, 255, 255))
                << x << "," << y;
        }
}

TEST_F(TextTest, EscapementTurnsTheBaselineAndOrientationTheCharacters) {
    HDC dc = Surface(60, 60);
    Use(courier(-20, 0, 900));  // a quarter turn counter-clockwise: the text runs upwards
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    TextOutA(dc, 30, 50, "HH", 2);
    RECT ink = Ink();
    // The characters stand on the vertical baseline x = 30 with their tops to the left.
    EXPECT_EQ(ink.right, 30);
    EXPECT_GE(ink.left, 30 - tm.tmAscent);
    EXPECT_LE(ink.bottom, 50);
    // The text starts at y = 50 and runs upwards by two advances of 12 pixels, so no ink may lie
    // above 26.
    EXPECT_GE(ink.top, 50 - 24);
    // One character takes at most its 12-pixel advance along the baseline, so more than 18 needs
    // both.
    EXPECT_GT(ink.bottom - ink.top, 18) << "two characters one above the other";
}

}  // namespace
