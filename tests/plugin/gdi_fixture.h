// Drawing surfaces of the platform stand-in for the GDI driver tests: memory DCs on white
// bitmaps wrapped as class-library DCs, a view with the driver registered on window attributes,
// and the check that no drawing object outlives a test.
#pragma once

#include <gtest/gtest.h>

#include "kernel/services/object.h"

#include <afxwin.h>

#include <desktop_gdi.h>

#include <cstdint>

#include "plugin/gdi_driver.h"
#include "plugin/wnd_attr.h"
#include "views/device.h"
#include "views/view.h"

namespace gditest {

// A memory DC drawing on a new white width x height bitmap.
class Surface {
  public:
    Surface(int width, int height) {
        dc.Attach(::CreateCompatibleDC(nullptr));
        bitmap_ = ::CreateCompatibleBitmap(dc.m_hDC, width, height);
        old_ = ::SelectObject(dc.m_hDC, bitmap_);
        ::PatBlt(dc.m_hDC, 0, 0, width, height, WHITENESS);
    }
    ~Surface() {
        ::SelectObject(dc.m_hDC, old_);
        ::DeleteObject(bitmap_);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    COLORREF Pixel(int x, int y) const {
        DeskImage image;
        if (!desk_ReadBitmap(bitmap_, &image)) return CLR_INVALID;
        return desk_PixelAt(image, x, y);
    }
    // Pixels equal to colour in the rectangle [x0, x1) x [y0, y1).
    int Count(COLORREF colour, int x0, int y0, int x1, int y1) const {
        DeskImage image;
        if (!desk_ReadBitmap(bitmap_, &image)) return -1;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += desk_PixelAt(image, x, y) == colour;
        return n;
    }
    HBITMAP bitmap() const { return bitmap_; }

    CDC dc;

  private:
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A solid red 1-pixel line, a solid blue interior with a visible red edge.
inline RenderState DrawingState() {
    RenderState s;
    s.lineType = 1;
    s.lineColour[0] = 255;
    s.lineWidth = 1.0;
    s.lineVisible = 1;
    s.edgeType = 1;
    s.edgeColour[0] = 255;
    s.edgeWidth = 1.0;
    s.edgeVisible = 1;
    s.interiorStyle = 1;
    s.fillColour[2] = 255;
    return s;
}

// A view with the GDI driver registered, its device's attributes drawing on two surfaces (the
// window and the off-screen copy).
class DriverTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 60;
    static constexpr int kHeight = 60;

    void SetUp() override {
        view = view_Create();
        ASSERT_NE(view, nullptr);
        index = gdi_RegisterDevice(view);
        ASSERT_GE(index, 0);
        attrs = new CWndAttr;
        dev_SetDriverContext(view, index, attrs);
        device = view_GetDevice(view, index);
        device->drawSize = {kWidth, kHeight};
        device->windowSize = {kWidth, kHeight};
        table = dev_GetDriverTable(view, index);
        window = new Surface(kWidth, kHeight);
        offscreen = new Surface(kWidth, kHeight);
        attrs->SetOutputDC(&window->dc);
        attrs->SetMemDC(&offscreen->dc);
    }

    void TearDown() override {
        attrs->SetOutputDC(nullptr);
        attrs->SetMemDC(nullptr);
        delete window;
        delete offscreen;
        delete attrs;
        view_Destroy(view);
        dev_DestroyDriverTable(table);
        EXPECT_EQ(desk_GdiObjectCount(0), 0) << desk_ListGdiObjects();
        desk_ClearFailures();
    }

    // Both surfaces show colour at (x, y).
    void ExpectBoth(int x, int y, COLORREF colour) {
        EXPECT_EQ(window->Pixel(x, y), colour) << "window at " << x << "," << y;
        EXPECT_EQ(offscreen->Pixel(x, y), colour) << "off-screen copy at " << x << "," << y;
    }

    View* view = nullptr;
    int index = -1;
    OutputDevice* device = nullptr;
    DriverTable* table = nullptr;
    CWndAttr* attrs = nullptr;
    Surface* window = nullptr;
    Surface* offscreen = nullptr;
    RenderState state = DrawingState();
};

}  // namespace gditest
