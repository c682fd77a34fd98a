// Printing through the browser's print entry: the browser's own printer DC for an embedded
// picture (the test plays the browser: it starts the document and the page itself), or the
// plug-in's own job; and the pages the desktop's printer recorded.
#pragma once

#include <desktop.h>

#include <string>

#include "tests/plugin/image_checks.h"
#include "tests/plugin/instance_session.h"

namespace plugintest {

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
    // prints a page that embeds the picture: its DC in MM_TEXT, or scaled one to one
    // (MM_ANISOTROPIC) when `scalable`. The page as printed.
    HostImage PrintPage(int width, int height, int x, int y, int w, int h, bool scalable) {
        HDC dc = desk_CreatePrinterDC(width, height, 72, 72);
        EXPECT_NE(dc, nullptr);
        DOCINFOA job = {sizeof(DOCINFOA), "browser page", nullptr, nullptr, 0};
        StartDocA(dc, &job);
        StartPage(dc);
        if (scalable) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, 1000, 1000, nullptr);
            SetViewportExtEx(dc, 1000, 1000, nullptr);
        }
        PrintEmbedded(dc, x, y, w, h);
        EndPage(dc);
        EndDoc(dc);
        DeleteDC(dc);
        return LastPage();
    }

    HostImage LastPage(std::string* docName = nullptr) {
        DeskImage page;
        if (!desk_PrintedPage(desk_PrintedPageCount() - 1, &page, docName)) return HostImage{};
        return FromDesk(page);
    }
};

}  // namespace plugintest
