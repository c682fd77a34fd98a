// Printing through the browser's print entry: the browser's own printer DC for an embedded
// picture (the test plays the browser: it starts the document and the page itself), or the
// plug-in's own job; and the pages the desktop's printer recorded.
#pragma once

#include <desktop.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "tests/plugin/image_checks.h"
#include "tests/plugin/instance_session.h"

namespace plugintest {

// How the browser mapped its printer DC: pixels (MM_TEXT); scaled one to one
// (MM_ANISOTROPIC); two logical units to a pixel both ways; tenths of a millimetre with y
// going up (MM_LOMETRIC).
enum class PageMap { Text, OneToOne, Halved, Metric };

// The box around the page's pixels that are not white; empty when there are none.
inline RECT inkBox(const HostImage& page) {
    RECT box = {page.width, page.height, 0, 0};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (host_PixelAt(page, x, y) != kWhite) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

// The picture `decode` (without white pixels) is on the page inside `area` (page pixels), fitted
// with its proportions kept and centred: the page is white outside, the margins along each axis
// are equal within a pixel, one side fills the area, and every picture pixel shows, upright, at
// the centre of its cell.
inline void expectFittedIn(const HostImage& page, const RECT& area, const HostImage& decode) {
    RECT ink = inkBox(page);
    ASSERT_LT(ink.left, ink.right) << "nothing printed";
    EXPECT_GE(ink.left, area.left);
    EXPECT_GE(ink.top, area.top);
    EXPECT_LE(ink.right, area.right);
    EXPECT_LE(ink.bottom, area.bottom);
    EXPECT_LE(std::abs((ink.left - area.left) - (area.right - ink.right)), 1);
    EXPECT_LE(std::abs((ink.top - area.top) - (area.bottom - ink.bottom)), 1);
    EXPECT_TRUE(ink.right - ink.left >= area.right - area.left - 1 ||
                ink.bottom - ink.top >= area.bottom - area.top - 1);
    const double cellX = double(ink.right - ink.left) / decode.width;
    const double cellY = double(ink.bottom - ink.top) / decode.height;
    int differ = 0;
    for (int j = 0; j < decode.height; ++j)
        for (int i = 0; i < decode.width; ++i) {
            int x = ink.left + static_cast<int>((i + 0.5) * cellX);
            int y = ink.top + static_cast<int>((j + 0.5) * cellY);
            if (host_PixelAt(page, x, y) != host_PixelAt(decode, i, j)) ++differ;
        }
    EXPECT_EQ(differ, 0);
}

class PrintSession : public Session {
  protected:
    void TearDown() override {
        desk_ClearPrintedPages();
        desk_SetPrinter(1275, 1650, 150, 150);
        Session::TearDown();
    }

    // NPP_Print with an embedded print record for the rectangle (x, y, width, height) on dc.
    void PrintEmbedded(HDC dc, int x, int y, int width, int height) {
        NPPrint record{};
        record.mode = NP_EMBED;
        record.print.embedPrint.window.x = x;
        record.print.embedPrint.window.y = y;
        record.print.embedPrint.window.width = static_cast<uint32>(width);
        record.print.embedPrint.window.height = static_cast<uint32>(height);
        record.print.embedPrint.platformPrint = dc;
        host->funcs.print(&host->npp, &record);
    }

    // One page on a printer of width x height at 72 dots per inch, printed the way a browser
    // prints a page that embeds the picture, into its DC mapped as `map`. The page as printed;
    // `onPage`, when given, receives the embedding's rectangle in the page's pixels.
    HostImage PrintPage(int width, int height, int x, int y, int w, int h, PageMap map,
                        RECT* onPage = nullptr) {
        HDC dc = desk_CreatePrinterDC(width, height, 72, 72);
        EXPECT_NE(dc, nullptr);
        DOCINFOA job = {sizeof(DOCINFOA), "browser page", nullptr, nullptr, 0};
        StartDocA(dc, &job);
        StartPage(dc);
        SetUpMapping(dc, map);
        if (onPage) {
            POINT corners[2] = {{x, y}, {x + w, y + h}};
            LPtoDP(dc, corners, 2);
            *onPage = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                       std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
        }
        PrintEmbedded(dc, x, y, w, h);
        EndPage(dc);
        EndDoc(dc);
        DeleteDC(dc);
        return LastPage();
    }

    static void SetUpMapping(HDC dc, PageMap map) {
        switch (map) {
            case PageMap::Text:
                break;
            case PageMap::OneToOne:
            case PageMap::Halved:
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, map == PageMap::Halved ? 2000 : 1000, 1000, nullptr);
                SetViewportExtEx(dc, 1000, map == PageMap::Halved ? 500 : 1000, nullptr);
                break;
            case PageMap::Metric:
                SetMapMode(dc, MM_LOMETRIC);
                break;
        }
    }

    HostImage LastPage(std::string* docName = nullptr) {
        DeskImage page;
        if (!desk_PrintedPage(desk_PrintedPageCount() - 1, &page, docName)) return HostImage{};
        return FromDesk(page);
    }
};

}  // namespace plugintest
