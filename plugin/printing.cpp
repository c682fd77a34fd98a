#include "plugin/printing.h"

#include "kernel/services/numeric.h"
#include "kernel/services/object.h"

#include <afxdlgs.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "plugin/gdi_driver.h"
#include "plugin/instance.h"
#include "plugin/viewer_wnd.h"
#include "plugin/wnd_attr.h"
#include "views/device.h"
#include "views/layout.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

PluginInstance* recordOf(NPP instance) {
    return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
}

int windowSide(uint32 side) {
    return side > 2147483647u ? 2147483647 : static_cast<int>(side);
}

// Maps the picture's logical units (scaleX x scaleY from the origin) onto the device pixels
// that the fitted rectangle covers in the DC's own mapping, whatever its map mode: the raster
// is then drawn at its own size and the system scales it onto the page. The picture stays
// upright where the mapping turns an axis round. False when the rectangle covers no pixel.
bool mapPictureUnits(CDC* dc, const PrintFit& fit) {
    POINT corners[2] = {{fit.left, fit.top}, {fit.right, fit.bottom}};
    dc->LPtoDP(corners, 2);
    int left = std::min(corners[0].x, corners[1].x), right = std::max(corners[0].x, corners[1].x);
    int top = std::min(corners[0].y, corners[1].y), bottom = std::max(corners[0].y, corners[1].y);
    std::int64_t width = std::int64_t{right} - left, height = std::int64_t{bottom} - top;
    if (width <= 0 || height <= 0 || width > 2147483647 || height > 2147483647) return false;
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowOrg(0, 0);
    dc->SetWindowExt(fit.scaleX, fit.scaleY);
    dc->SetViewportOrg(left, top);
    dc->SetViewportExt(static_cast<int>(width), static_cast<int>(height));
    return true;
}

}  // namespace

int print_FitPicture(double visibleWidth, double visibleHeight, int rotation, int isCgm, int x,
                     int y, int width, int height, PrintFit* out) {
    if (!out) return 1;
    *out = PrintFit{};
    double a = visibleWidth, b = visibleHeight;
    if (num_ExchangesAxes(rotation)) std::swap(a, b);
    // Nothing to fit: the ratios below would divide by zero.
    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b)) return 1;
    const double w = width, h = height;
    int fw = 0, fh = 0;
    if (height < width) {
        fw = width;
        fh = num_TruncToInt(w / a * b);
    } else {
        fh = height;
        fw = num_TruncToInt(h / b * a);
    }
    if (height < fh) {
        fh = height;
        fw = num_TruncToInt(h / b * a);
    }
    if (width < fw) {
        fw = width;
        fh = num_TruncToInt(w / a * b);
    }
    out->fittedWidth = fw;
    out->fittedHeight = fh;
    if (fw <= 0 || fh <= 0) return 1;

    if (isCgm) {
        // The view centres the picture inside the rectangle by itself.
        out->left = x;
        out->top = y;
        out->right = num_ClampToInt(std::int64_t{x} + fw);
        out->bottom = num_ClampToInt(std::int64_t{y} + fh);
        return 0;
    }
    std::int64_t dx = std::llabs(std::int64_t{width} - fw) / 2;
    std::int64_t dy = std::llabs(std::int64_t{height} - fh) / 2;
    out->left = num_ClampToInt(std::int64_t{x} + dx);
    out->top = num_ClampToInt(std::int64_t{y} + dy);
    out->right = num_ClampToInt(std::int64_t{out->left} + fw);
    out->bottom = num_ClampToInt(std::int64_t{out->top} + fh);
    out->scaleX = std::max(num_TruncToInt(a), 1);
    out->scaleY = std::max(num_TruncToInt(b), 1);
    return 0;
}

void CViewerWnd::PrintDraw(CDC* dc, int x, int y, int width, int height, int) {
    if (!dc) return;
    int saved = dc->SaveDC();
    // A second device beside the screen's, for the length of this print.
    int printer = gdi_RegisterDevice(view);
    dev_SetDriverContext(view, printer, printAttrs);
    view_SetCentred(view, 1);
    // The picture's own colours on paper: no cube dithering.
    PictureDisplay* display = view_GetPictureDisplay(view);
    int colourMode = view_GetColourMode(display);
    view_SetColourMode(display, 0);
    view_SelectDevice(view, printer);

    double visibleWidth = 0.0, visibleHeight = 0.0;
    view_GetVisibleSize(view, &visibleWidth, &visibleHeight);
    int isCgm = view_GetDocumentKind(view) == OBJ_DOC_CGM ? 1 : 0;
    PrintFit fit;
    if (printer >= 0 && print_FitPicture(visibleWidth, visibleHeight, view_GetRotation(view), isCgm,
                                         x, y, width, height, &fit) == 0) {
        if (isCgm) {
            dc->IntersectClipRect(fit.left, fit.top, fit.right, fit.bottom);
            Draw(dc, printer, 1, fit.left, fit.top, fit.right, fit.bottom);
        } else if (saved && mapPictureUnits(dc, fit)) {
            // The mapping is changed only when it was saved: the DC goes back as it came.
            dc->IntersectClipRect(0, 0, fit.scaleX, fit.scaleY);
            Draw(dc, printer, 1, 0, 0, fit.scaleX, fit.scaleY);
        }
    }

    if (saved) dc->RestoreDC(saved);
    view_SetColourMode(display, colourMode);
    if (printer >= 0) {
        DriverTable* table = dev_GetDriverTable(view, printer);
        dev_Unregister(view, printer);
        dev_DestroyDriverTable(table);
    }
    view_SelectDevice(view, device);
}

void NPP_Print(NPP instance, NPPrint* platformPrint) {
    if (!platformPrint) {
        inst_PrintFullPage(instance);
        return;
    }
    PluginInstance* inst = recordOf(instance);
    if (!inst || !inst->viewer) return;
    if (platformPrint->mode == NP_FULL) {
        // Said before the dialog: the browser must not print the page as well.
        platformPrint->print.fullPrint.pluginPrinted = TRUE;
        inst_PrintFullPage(instance);
        return;
    }
    // The browser's DC, in the map mode the browser set; it stays the browser's.
    NPEmbedPrint& embed = platformPrint->print.embedPrint;
    CDC dc;
    // Attach fails on a null handle, and nothing is drawn then.
    if (!dc.Attach(static_cast<HDC>(embed.platformPrint))) return;
    inst->viewer->PrintDraw(&dc, embed.window.x, embed.window.y, windowSide(embed.window.width),
                            windowSide(embed.window.height), 0);
    // Without this the CDC destructor would delete the browser's DC.
    dc.Detach();
}

void inst_PrintFullPage(NPP instance) {
    PluginInstance* inst = recordOf(instance);
    CViewerWnd* viewer = inst ? inst->viewer : nullptr;
    if (!viewer) return;
    CPrintDialog dialog(
        FALSE,
        PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE | PD_NOSELECTION,
        viewer);
    if (dialog.DoModal() != IDOK) return;
    HDC printerDC = dialog.GetPrinterDC();
    CDC dc;
    if (dc.Attach(printerDC)) {
        // The results of the job's calls are not checked: the DC goes in every case.
        DOCINFOA job = {sizeof(DOCINFOA), PRINT_DOCUMENT_NAME, nullptr, nullptr, 0};
        dc.StartDoc(&job);
        dc.StartPage();
        dc.SetMapMode(MM_ISOTROPIC);
        dc.SetViewportExt(dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
        dc.SetWindowExt(PRINT_PAGE_UNITS, PRINT_PAGE_UNITS);
        // The whole printable area in those units, so the picture is centred on the page.
        POINT page = {dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)};
        dc.DPtoLP(&page, 1);
        viewer->PrintDraw(&dc, 0, 0, page.x, page.y, 1);
        dc.EndPage();
        dc.EndDoc();
        dc.Detach();
    }
    if (printerDC) ::DeleteDC(printerDC);
}
