// A memory DC on a small white bitmap for the drawing tests, its pixels as text pictures, and the
// check that every drawing object a test made is gone at its end.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "desktop_gdi.h"

class GdiTest : public ::testing::Test {
  protected:
    void TearDown() override {
        Release();
        EXPECT_EQ(desk_GdiObjectCount(0), 0) << desk_ListGdiObjects();
        desk_ClearFailures();
        desk_SetDisplayDepth(32);
        desk_ClearPrintedPages();
    }

    // A memory DC drawing on a new width x height bitmap, filled white.
    HDC Surface(int width, int height) {
        Release();
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(dc_, width, height);
        old_ = static_cast<HBITMAP>(SelectObject(dc_, bitmap_));
        PatBlt(dc_, 0, 0, width, height, WHITENESS);
        return dc_;
    }

    void Release() {
        if (!dc_) return;
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
        dc_ = nullptr;
    }

    COLORREF Pixel(int x, int y) {
        DeskImage image;
        if (!desk_ReadBitmap(bitmap_, &image)) return CLR_INVALID;
        return desk_PixelAt(image, x, y);
    }

    // One character per pixel, rows separated by '\n': '.' white, 'X' black, then `legend`;
    // '?' for any other colour.
    std::string Picture(std::map<COLORREF, char> legend = {}) {
        legend.emplace(RGB(255, 255, 255), '.');
        legend.emplace(RGB(0, 0, 0), 'X');
        DeskImage image;
        if (!desk_ReadBitmap(bitmap_, &image)) return "";
        std::string out;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                auto it = legend.find(desk_PixelAt(image, x, y));
                out.push_back(it == legend.end() ? '?' : it->second);
            }
            out.push_back('\n');
        }
        return out;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HBITMAP old_ = nullptr;
};

// Joins picture rows written one per string.
inline std::string Rows(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* r : rows) {
        out += r;
        out.push_back('\n');
    }
    return out;
}
