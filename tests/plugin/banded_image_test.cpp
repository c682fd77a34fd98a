// Banded image drawing: how canvases are cut into bands, where each canvas row lands, the
// StretchDIBits fallback after a failed conversion, colour tables and stretch modes.
#include <cstring>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "plugin/banded_image.h"
#include "tests/plugin/gdi_fixture.h"

namespace {

using namespace gditest;

// Draws canvases with gdi_DrawImageBands on memory bitmaps and reads the pixels back, to pin down
// which canvas row lands on which destination row. stripedCanvas paints the rows in colours that
// tell them apart, so a shifted or lost band shows. desk_FailCall arms a failure at a chosen call,
// both to force the StretchDIBits path and, through nextCallFails, to count the calls a drawing
// made. A failure is armed just before the drawing it counts, since other calls in between would
// use up the count.
class BandedImageTest : public ::testing::Test {
  protected:
    // Surfaces local to a test body are gone by now, so a count other than 0 is a leak. Clearing
    // the failures keeps an armed one from reaching the next test.
    void TearDown() override {
        desk_ClearFailures();
        EXPECT_EQ(desk_GdiObjectCount(0), 0) << desk_ListGdiObjects();
    }
};

// True when the next call of SetDIBits (or StretchDIBits) fails: with a failure armed at call
// n + 1 beforehand, that tells that a drawing made exactly n calls.
bool nextCallFails(const char* name) {
    // The probe uses a DC and bitmap of its own, so the surfaces under test stay as they are. With
    // a failure armed at call 7, a probe after six calls is the seventh and fails; after five it
    // is the sixth and succeeds.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, 1, 1);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    const std::uint32_t pixel = 0;
    bool failed = std::strcmp(name, "SetDIBits") == 0
                      ? ::SetDIBits(dc, bitmap, 0, 1, &pixel, &info, DIB_RGB_COLORS) == 0
                      : ::StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS,
                                        SRCCOPY) == static_cast<int>(GDI_ERROR);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return failed;
}

// A bitmap that cannot be read counts as unequal. Only width * 4 bytes of a row are compared, as
// the padding up to the stride may differ.
bool sameImage(const Surface& a, const Surface& b) {
    DeskImage x, y;
    if (!desk_ReadBitmap(a.bitmap(), &x) || !desk_ReadBitmap(b.bitmap(), &y)) return false;
    if (x.width != y.width || x.height != y.height) return false;
    for (int row = 0; row < x.height; ++row)
        if (std::memcmp(x.pixels + row * x.stride, y.pixels + row * y.stride,
                        static_cast<std::size_t>(x.width) * 4) != 0)
            return false;
    return true;
}

// Row r of the canvas in a colour of its own: 32-bit pixels hold it directly, 8-bit ones index
// a palette of 250 colours.
COLORREF rowColour(int r) {
    // Red and green repeat after 250 rows and blue tells the repeats apart: row 1499 has i = 249
    // and 1499 / 250 = 5, giving RGB(249, 6, 200).
    int i = r % 250;
    return RGB(i, 255 - i, (r / 250) * 40);
}

// Returns null when the canvas cannot be created; otherwise the caller releases it. Any depth but
// 8 is written as 4 bytes a pixel.
Canvas* stripedCanvas(int width, int height, int depth) {
    Canvas* canvas = canvas_Create(width, height, depth);
    if (!canvas) return nullptr;
    if (depth == 8) {
        Palette* palette = clr_NewPalette();
        clr_SetPaletteSize(palette, 256);
        for (int i = 0; i < 250; ++i) {
            // Blue stays 0, so 8-bit rows 250 apart look the same and a test must drop the blue
            // part of rowColour before comparing.
            const std::int32_t rgb[3] = {i, 255 - i, 0};
            clr_SetColor(palette->table, rgb, i);
        }
        canvas_AttachPalette(canvas, palette);
    }
    for (int r = 0; r < height; ++r) {
        std::uint8_t* row = canvas->bits + static_cast<std::size_t>(r) * canvas->stride;
        for (int x = 0; x < width; ++x) {
            if (depth == 8) {
                row[x] = static_cast<std::uint8_t>(r % 250);
            } else {
                COLORREF c = rowColour(r);
                const std::uint8_t bgrx[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
                std::memcpy(row + 4 * x, bgrx, 4);
            }
        }
    }
    return canvas;
}

// In a plan that is not empty, count * rows + leftover gives the height: 1,001,000 bytes make 2
// bands of 500 rows and 1 row over. The leftover is not in count and costs a further band when
// drawn, hence 3 calls for that size in the drawing tests below.
TEST(BandPlan, CutsIntoBandsOfUnderAMillionBytes) {
    struct Case {
        std::int64_t stride, height;
        int count, rows, leftover;
    };
    const Case cases[] = {
        {4000, 1500, 6, 250, 0},                     // 32-bit 1000 x 1500
        {1000, 1001, 2, 500, 1},                     // 8-bit 1000 x 1001
        {400, 100, 1, 100, 0},                       // under a million bytes: one band
        {1000000, 10, 10, 1, 0},                     // a million bytes a row: one row a band
        {2000000000, 2000000000, 2000000000, 1, 0},  // 64-bit product, at most one band a row
        {0, 100, 0, 0, 0},
        {100, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BandPlan plan = gdi_PlanBands(c.stride, c.height);
        EXPECT_EQ(plan.count, c.count) << c.stride << " x " << c.height;
        EXPECT_EQ(plan.rows, c.rows) << c.stride << " x " << c.height;
        EXPECT_EQ(plan.leftover, c.leftover) << c.stride << " x " << c.height;
    }
}

struct LargeCase {
    int width, height, depth;
    int setDIBitsCalls;  // one per band
};

class BandedLargeTest : public BandedImageTest, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(BandedLargeTest, DrawsEveryRowBottomUpOnBothDCs) {
    const LargeCase& c = GetParam();
    Canvas* canvas = stripedCanvas(c.width, c.height, c.depth);
    ASSERT_NE(canvas, nullptr);
    Surface window(c.width + 4, c.height + 3), copy(c.width + 4, c.height + 3);
    const double position[2] = {3.7, 2.2};

    // One conversion per band serves both DCs: six bands must make six SetDIBits calls, not
    // twelve, and leave the armed seventh for the probe.
    desk_FailCall("SetDIBits", c.setDIBitsCalls + 1);
    EXPECT_EQ(gdi_DrawImageBands(window.dc.m_hDC, copy.dc.m_hDC, canvas, position, 0), 0);
    EXPECT_TRUE(nextCallFails("SetDIBits"));

    // Destination row y0 + j shows canvas row height - 1 - j: row 0 is the bottom one.
    for (int j : {0, 249, 250, 499, 500, 999, c.height - 1}) {
        // In the 1500-row canvas j = 0 expects row 1499. The listed rows include both sides of the
        // edges at 250 and 500.
        COLORREF expected = rowColour(c.height - 1 - j);
        if (c.depth == 8) expected = RGB(GetRValue(expected), GetGValue(expected), 0);
        EXPECT_EQ(window.Pixel(3, 2 + j), expected) << j;
        EXPECT_EQ(window.Pixel(3 + c.width - 1, 2 + j), expected) << j;
    }
    // The pixels just outside the left, top and right borders stay white, so the position 3.7, 2.2
    // was truncated to 3, 2 and nothing spilled over.
    EXPECT_EQ(window.Pixel(2, 10), kWhite);
    EXPECT_EQ(window.Pixel(3, 1), kWhite);
    EXPECT_EQ(window.Pixel(3 + c.width, 10), kWhite);
    EXPECT_TRUE(sameImage(window, copy));
    canvas_Release(canvas);
}

TEST_P(BandedLargeTest, FailedConversionAtBandTwoSwitchesToStretchDIBitsWithTheSamePixels) {
    const LargeCase& c = GetParam();
    Canvas* canvas = stripedCanvas(c.width, c.height, c.depth);
    ASSERT_NE(canvas, nullptr);
    Surface converted(c.width + 4, c.height + 3), stretched(c.width + 4, c.height + 3);
    Surface stretchedCopy(c.width + 4, c.height + 3);
    const double position[2] = {3.0, 2.0};
    // The reference drawing must run before the failures are armed, or its own SetDIBits calls
    // would be counted.
    gdi_DrawImageBands(converted.dc.m_hDC, nullptr, canvas, position, 0);

    // Band 2 fails; it and every later band are stretched onto each of the two DCs.
    int stretchCalls = 2 * (c.setDIBitsCalls - 1);
    // Only the second conversion fails, so a driver that tried again at band 3 would succeed and
    // stretch less often. With six bands there are 2 * 5 = 10 stretches, and the probe meets the
    // failure armed at call 11.
    desk_FailCall("SetDIBits", 2);
    desk_FailCall("StretchDIBits", stretchCalls + 1);
    gdi_DrawImageBands(stretched.dc.m_hDC, stretchedCopy.dc.m_hDC, canvas, position, 0);
    EXPECT_TRUE(nextCallFails("StretchDIBits"));
    EXPECT_TRUE(sameImage(converted, stretched));
    EXPECT_TRUE(sameImage(converted, stretchedCopy));
    canvas_Release(canvas);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BandedLargeTest,
                         ::testing::Values(LargeCase{1000, 1500, 32, 6},
                                           LargeCase{1000, 1001, 8, 3}));

TEST_F(BandedImageTest, OneBitCanvasShowsItsSetBitsByPolarity) {
    struct Case {
        int polarity;
        COLORREF set, clear;
        int stretchMode;
    };
    const Case cases[] = {
        {CANVAS_POL_BLACK, kBlack, kWhite, BLACKONWHITE},
        {CANVAS_POL_WHITE, kWhite, kBlack, WHITEONBLACK},
    };
    for (const Case& c : cases) {
        Canvas* canvas = canvas_CreateMono(16, 4);
        ASSERT_NE(canvas, nullptr);
        canvas_SetPolarity(canvas, c.polarity);
        std::memset(canvas->bits, 0, static_cast<std::size_t>(canvas->stride) * 4);
        canvas->bits[0] = 0x80;  // canvas row 0, pixel 0: the bottom-left corner
        Surface window(20, 8);
        ::PatBlt(window.dc.m_hDC, 0, 0, 20, 8, BLACKNESS);
        const double position[2] = {1, 1};
        gdi_DrawImageBands(window.dc.m_hDC, nullptr, canvas, position, 0);
        // Canvas row 0 of 4 lands at y = 1 + 3 = 4, and 0x80 is the leftmost pixel of its byte, at
        // x = 1.
        EXPECT_EQ(window.Pixel(1, 4), c.set) << c.polarity;
        EXPECT_EQ(window.Pixel(2, 4), c.clear) << c.polarity;
        EXPECT_EQ(window.Pixel(1, 1), c.clear) << c.polarity;
        EXPECT_EQ(::GetStretchBltMode(window.dc.m_hDC), c.stretchMode);
        canvas_Release(canvas);
    }
}

TEST_F(BandedImageTest, PaletteIndexesReadTheLogicalPaletteOfTheDC) {
    // A canvas of 40 colours, colour i = (i, 0, 0), one pixel per colour.
    Canvas* canvas = canvas_Create(40, 1, 8);
    ASSERT_NE(canvas, nullptr);
    Palette* palette = clr_NewPalette();
    clr_SetPaletteSize(palette, 40);
    for (int i = 0; i < 40; ++i) {
        const std::int32_t rgb[3] = {i, 0, 0};
        clr_SetColor(palette->table, rgb, i);
        canvas->bits[i] = static_cast<std::uint8_t>(i);
    }
    canvas_AttachPalette(canvas, palette);

    // The DC's logical palette gives entry i the colour (0, i, 200).
    std::vector<std::uint8_t> block(4 + 4 * 40);
    // LOGPALETTE declares a single entry, so 40 entries need a raw block of 4 + 160 bytes and are
    // copied in by offset.
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 40;
    for (int i = 0; i < 40; ++i) {
        const PALETTEENTRY e = {0, static_cast<BYTE>(i), 200, 0};
        std::memcpy(block.data() + 4 + 4 * i, &e, 4);
    }
    HPALETTE hpal = ::CreatePalette(logical);
    Surface indexed(40, 1), plain(40, 1);
    // Selected before drawing, as the indexes are resolved through the DC. The old palette is kept
    // to be selected again before hpal is deleted.
    HGDIOBJ old = ::SelectPalette(indexed.dc.m_hDC, hpal, TRUE);
    ::RealizePalette(indexed.dc.m_hDC);
    const double position[2] = {0, 0};
    gdi_DrawImageBands(indexed.dc.m_hDC, nullptr, canvas, position, 1);
    gdi_DrawImageBands(plain.dc.m_hDC, nullptr, canvas, position, 0);
    for (int i : {0, 17, 39}) {
        EXPECT_EQ(indexed.Pixel(i, 0), RGB(0, i, 200)) << i;
        EXPECT_EQ(plain.Pixel(i, 0), RGB(i, 0, 0)) << i;
    }
    ::SelectPalette(indexed.dc.m_hDC, static_cast<HPALETTE>(old), TRUE);
    ::DeleteObject(hpal);
    canvas_Release(canvas);
}

TEST_F(BandedImageTest, RowsOfAnyLengthAreDrawnWithoutShear) {
    // Byte-aligned rows of 5 pixels, where the system reads rows of 8 bytes.
    Canvas* canvas = stripedCanvas(5, 3, 8);
    ASSERT_NE(canvas, nullptr);
    // A stride of 8 would hide the case under test. If rows of 5 bytes were handed over unpadded,
    // the second row would be read from byte 8 instead of byte 5.
    ASSERT_EQ(canvas->stride, 5);
    Surface window(8, 4);
    const double position[2] = {0, 0};
    gdi_DrawImageBands(window.dc.m_hDC, nullptr, canvas, position, 0);
    for (int j = 0; j < 3; ++j)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(window.Pixel(x, j), RGB(2 - j, 253 + j, 0)) << x << "," << j;
    canvas_Release(canvas);
}

TEST_F(BandedImageTest, NothingToDrawLeavesTheDCsAlone) {
    Canvas* canvas = stripedCanvas(4, 4, 32);
    ASSERT_NE(canvas, nullptr);
    Surface window(6, 6);
    const double position[2] = {0, 0};
    EXPECT_EQ(gdi_DrawImageBands(nullptr, nullptr, canvas, position, 0), 0);
    EXPECT_EQ(gdi_DrawImageBands(window.dc.m_hDC, nullptr, nullptr, position, 0), 0);
    // A stride of 0 makes a plan of no bands. The true 16, 4 pixels of 4 bytes, must be back
    // before the last drawing.
    canvas->stride = 0;
    EXPECT_EQ(gdi_DrawImageBands(window.dc.m_hDC, nullptr, canvas, position, 0), 0);
    EXPECT_EQ(window.Count(kWhite, 0, 0, 6, 6), 36);
    canvas->stride = 16;
    // Only the memory DC given: it alone is drawn on.
    EXPECT_EQ(gdi_DrawImageBands(nullptr, window.dc.m_hDC, canvas, position, 0), 0);
    EXPECT_EQ(window.Pixel(0, 0), rowColour(3));
    canvas_Release(canvas);
}

}  // namespace
