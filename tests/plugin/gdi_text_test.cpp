// The GDI driver's text: the Windows fonts it makes for a font name, size and angle, the font
// preparation with its measuring hook, and characters drawn on both DCs with their extent.
#include <cmath>
#include <cstring>
#include <string>

#include "kernel/model/text_block.h"
#include "kernel/text/font.h"
#include "tests/plugin/gdi_fixture.h"
#include "tests/support/support.h"
#include "views/render_attrs.h"
#include "views/text_draw.h"

namespace {

using namespace gditest;

// Checks text at three depths: the font calls alone, the driver's slots reached through its table,
// and a whole text block drawn by the renderer. The fixture gives the tests one font and a state
// of height 30, expansion 1 and red text. Expected widths come from a second font made with those
// same numbers and measured straight through GDI, so they must change together with the state.
// Results are read back by counting coloured pixels on the window and offscreen surfaces.
LOGFONTA logOf(HFONT font) {
    LOGFONTA log{};
    EXPECT_EQ(::GetObjectA(font, sizeof log, &log), static_cast<int>(sizeof log));
    return log;
}

class GdiTextTest : public DriverTest {
  protected:
    // The base fixture is set up first and torn down last, so the font is released while the
    // driver session still stands.
    void SetUp() override {
        DriverTest::SetUp();
        font = font_Create("TIMES-ROMAN");
        ASSERT_NE(font, nullptr);
        state.textFont = font;
        state.charHeight = 30.0;
        state.charExpansion = 1.0;
        // Red text, which the kRed pixel counts below look for.
        state.textColour[0] = 255;
    }
    void TearDown() override {
        font_Release(font);
        DriverTest::TearDown();
    }
    // The width of one character in the font the driver makes for the state, measured apart.
    LONG ExpectedWidth(char ch) {
        // Height 30 and expansion 1 repeat the values SetUp puts in the state; if one side changes
        // alone, the width comparisons fail.
        HFONT f = gdi_CreateTextFont(&window->dc, font, 30.0, 1.0, 0.0);
        // The previous object is kept and selected again before the delete, because a font must
        // not be deleted while a DC still has it selected.
        HGDIOBJ old = ::SelectObject(window->dc.m_hDC, f);
        SIZE size{};
        ::GetTextExtentPointA(window->dc.m_hDC, &ch, 1, &size);
        ::SelectObject(window->dc.m_hDC, old);
        ::DeleteObject(f);
        return size.cx;
    }
    Font* font = nullptr;
};

TEST(GdiFontFace, NameChoosesFamilyAndBoldFace) {
    struct Case {
        const char* name;
        const char* face;
    };
    // Letter case does not matter, an unlisted family such as Helvetica gets Times New Roman, and
    // "Times-Courier" shows that Courier later in the name does not count. A null name gets the
    // default face.
    const Case cases[] = {
        {"Courier-Bold", "Courier New Bold"},   {"Helvetica", "Times New Roman"},
        {"Times-Bold", "Times New Roman Bold"}, {"COURIER", "Courier New"},
        {"Times-Courier", "Times New Roman"},   {nullptr, "Times New Roman"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(gdi_FaceForName(c.name), c.face) << (c.name ? c.name : "null");
}

TEST_F(GdiTextTest, CreateFontTakesTruncatedSizesAndOrientationFromTheAngle) {
    struct Case {
        double angle;
        LONG orientation;
    };
    // Orientation is the negated angle in tenths of a degree, from whole degrees between 0 and
    // 359. Minus 30 degrees wraps to 330 and gives -3300; 1 radian is 57.3 degrees, cut to 57, and
    // gives -570 rather than -573.
    const Case cases[] = {{-3.14159265358979 / 6, -3300}, {1.0, -570}, {0.0, 0}};
    for (const Case& c : cases) {
        // The fractions tell truncation from rounding: 20.9 must give 20 and 15.6 must give 15,
        // where rounding would give 21 and 16.
        HFONT f = gdi_CreateFont(&window->dc, font, 20.9, 15.6, c.angle);
        ASSERT_NE(f, nullptr);
        LOGFONTA log = logOf(f);
        EXPECT_EQ(log.lfOrientation, c.orientation) << c.angle;
        EXPECT_EQ(log.lfEscapement, 0);
        EXPECT_EQ(log.lfHeight, 20);
        EXPECT_EQ(log.lfWidth, 15);
        EXPECT_EQ(log.lfWeight, FW_NORMAL);
        EXPECT_EQ(log.lfItalic, 0);
        EXPECT_EQ(log.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(log.lfOutPrecision, OUT_TT_PRECIS);
        EXPECT_EQ(log.lfClipPrecision, CLIP_LH_ANGLES | CLIP_TT_ALWAYS);
        EXPECT_EQ(log.lfPitchAndFamily, 4);
        EXPECT_STREQ(log.lfFaceName, "Times New Roman");
        ::DeleteObject(f);
    }
}

// Text fonts: the capital letters are the character height tall, for both faces and any
// height, and the expansion factor scales the face's own width.
TEST_F(GdiTextTest, TextFontsHaveCapitalsOfTheCharacterHeight) {
    HDC dc = window->dc.m_hDC;
    for (const char* name : {"Times-Roman", "Courier"}) {
        Font* face = font_Create(name);
        ASSERT_NE(face, nullptr);
        for (double height : {12.0, 30.0, 100.0}) {
            SCOPED_TRACE(testing::Message() << name << " " << height);
            HFONT f = gdi_CreateTextFont(&window->dc, face, height, 1.0, 0.0);
            HGDIOBJ old = ::SelectObject(dc, f);
            OUTLINETEXTMETRICA otm{};
            ASSERT_EQ(::GetOutlineTextMetricsA(dc, sizeof otm, &otm), sizeof otm);
            EXPECT_NEAR(double(otm.otmsCapEmHeight), height, 1.0);
            SIZE one{};
            ::GetTextExtentPointA(dc, "H", 1, &one);
            ::SelectObject(dc, old);
            ::DeleteObject(f);
            // Same face and height with twice the expansion, so only the width may differ.
            HFONT wide = gdi_CreateTextFont(&window->dc, face, height, 2.0, 0.0);
            old = ::SelectObject(dc, wide);
            SIZE two{};
            ::GetTextExtentPointA(dc, "H", 1, &two);
            ::SelectObject(dc, old);
            ::DeleteObject(wide);
            // Extents are whole pixels, so the ratio needs slack: a 9 pixel H widened to 17 gives
            // 1.89. The cast keeps the division from being an integer one.
            EXPECT_NEAR(double(two.cx) / one.cx, 2.0, 0.25);
        }
        font_Release(face);
    }
}

TEST_F(GdiTextTest, PrepareFontGivesTheFontFolderAndMeasuringHook) {
    {
        qvtest::ScopedEnv home("QVHOME", "/opt/qv");
        EXPECT_EQ(dev_GetSlot<DRV_PREPARE_FONT>(table)(view, device, font), 0);
        EXPECT_STREQ(font->fontFolder, "/opt/qv/data/fonts");
        EXPECT_EQ(font->drawHook, &gdi_MeasureChar);
        // The hook gets this context back as its last argument, as the direct gdi_MeasureChar
        // calls in the next test pass it.
        EXPECT_EQ(font->drawHookContext, attrs);
    }
    // With the variable removed the prefix is empty and only the fixed tail of the path is left.
    qvtest::ScopedEnv unset("QVHOME", nullptr);
    dev_GetSlot<DRV_PREPARE_FONT>(table)(view, device, font);
    EXPECT_STREQ(font->fontFolder, "/data/fonts");
    // The renderer then hands the font's characters to the device.
    EXPECT_EQ(rend_PrepareFont(device, font, view), 0);
    EXPECT_EQ(font->deviceFontFlag, 1);
}

TEST_F(GdiTextTest, MeasureCharUsesTheDeviceFontAndChangesNothingWithoutOne) {
    // No extent is negative, so a -1 that survives proves that nothing was written.
    double x = -1, y = -1;
    EXPECT_EQ(gdi_MeasureChar(font, 'W', 0.0, 0, 0, 0, 0, 0.0, 30.0, 1.0, &x, &y, attrs), 0);
    EXPECT_EQ(x, ExpectedWidth('W'));
    EXPECT_GT(x, 0);
    EXPECT_EQ(y, 30.0);

    // Set once for both calls: neither a null font nor a missing output DC may touch the results,
    // though both still return 0.
    x = y = -1;
    EXPECT_EQ(gdi_MeasureChar(nullptr, 'W', 0.0, 0, 0, 0, 0, 0.0, 30.0, 1.0, &x, &y, attrs), 0);
    attrs->SetOutputDC(nullptr);
    EXPECT_EQ(gdi_MeasureChar(font, 'W', 0.0, 0, 0, 0, 0, 0.0, 30.0, 1.0, &x, &y, attrs), 0);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
}

TEST_F(GdiTextTest, DeviceTextDrawsOnBothDCsAndAnswersItsExtent) {
    const Point at = {10.7, 40.2};
    double advanceX = -1, advanceY = -1;
    EXPECT_EQ(
        dev_GetSlot<DRV_DEVICE_TEXT>(table)(view, device, 'H', &at, &advanceX, &advanceY, &state),
        0);
    EXPECT_EQ(advanceX, ExpectedWidth('H'));
    EXPECT_GT(advanceY, 0);
    // The character stands on the baseline at y 40, starting at x 10, and a capital is the
    // character height tall: rows 10 to 39.
    for (Surface* s : {window, offscreen}) {
        // Starts inverted, so a surface without any red keeps bottom at -1 and fails the check for
        // row 39.
        int top = kHeight, bottom = -1;
        for (int y = 0; y < kHeight; ++y)
            if (s->Count(kRed, 0, y, kWidth, y + 1) > 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        EXPECT_NEAR(bottom, 39, 1);
        EXPECT_NEAR(bottom - top + 1, 30, 1);
        EXPECT_EQ(s->Count(kRed, 0, 0, 10, kHeight), 0);
    }
    EXPECT_EQ(window->Count(kRed, 0, 0, kWidth, kHeight),
              offscreen->Count(kRed, 0, 0, kWidth, kHeight));

    // The same character again gives the same extent.
    double againX = -1, againY = -1;
    dev_GetSlot<DRV_DEVICE_TEXT>(table)(view, device, 'H', &at, &againX, &againY, &state);
    EXPECT_EQ(againX, advanceX);
    EXPECT_EQ(againY, advanceY);
}

TEST_F(GdiTextTest, DeviceTextWithoutAnOutputDCDrawsNothing) {
    attrs->SetOutputDC(nullptr);
    const Point at = {10, 40};
    double x = -1, y = -1;
    EXPECT_EQ(dev_GetSlot<DRV_DEVICE_TEXT>(table)(view, device, 'H', &at, &x, &y, &state), 0);
    EXPECT_EQ(x, -1);
    // The offscreen surface stays empty too, although only the output DC was taken away.
    EXPECT_EQ(offscreen->Count(kRed, 0, 0, kWidth, kHeight), 0);
}

TEST_F(GdiTextTest, RendererDrawsABlockThroughTheDriversCharacters) {
    double window4[4] = {0, 0, kWidth, kHeight};
    // The device will point at a local array, so its own pointer is kept and put back before the
    // test returns.
    double* visible = device->visibleWindow;
    device->visibleWindow = window4;
    device->scaleX = device->scaleY = 1.0;
    device->mirrorY = 1;
    rend_ResetDeviceState(device);
    // Copied after the reset, so the working state starts from what the reset left for the scale
    // and mirroring set above.
    RenderState working = rend_CopyState(device->lastState);
    TextBlock* block = tblk_Create();
    block->position = {5, 20};  // device (5, 40)
    block->baseVector = {1, 0};
    block->upVector = {0, 1};
    tblk_SetRunText(block, "HH");
    tblk_SetRunHeight(block, 30.0);
    tblk_SetRunExpansion(block, 1.0);
    tblk_SetRunFont(block, font);
    ColorSpec blue{CLR_DIRECT, 0, 0, 0, 255};
    tblk_SetRunColor(block, &blue);
    // The run is counted only once its text, height, expansion, font and colour are set.
    ++block->runCount;
    EXPECT_EQ(rend_DrawText(device, block, &working, view), 0);
    // If w is 22, the loop looks for blue in columns 5 to 26 and then 27 to 48, so a second
    // character drawn over the first would fail.
    LONG w = ExpectedWidth('H');
    // Both characters, the second one advance further on.
    for (int start : {5, 5 + static_cast<int>(w)})
        EXPECT_GT(window->Count(kBlue, start, 15, start + static_cast<int>(w), 41), 20) << start;
    // Nothing may be drawn left of the block's position at x 5.
    EXPECT_EQ(window->Count(kBlue, 0, 0, 5, kHeight), 0);
    tblk_Destroy(block);
    device->visibleWindow = visible;
}

}  // namespace
