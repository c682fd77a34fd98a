// Printer DCs: a page surface per StartPage, recorded at EndPage for the control interface.
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/gdi_records.h"
#include "platform/win32/include/desktop_gdi.h"
#include "platform/win32/internal.h"

namespace {

// A finished page. StartPage makes the surface and keeps it in the DC's `page`, EndPage moves the
// pointer here with a copy of the document name, and desk_ClearPrintedPages destroys it. Copying a
// PrintedPage copies the pointer, not the pixels.
struct PrintedPage {
    cairo_surface_t* surface;
    std::string docName;
};

// Allocated on first use and not deleted, so the list outlives static destruction at exit.
std::vector<PrintedPage>& pages() {
    static auto* list = new std::vector<PrintedPage>;
    return *list;
}

struct Printer {
    // 8.5 x 11 inches at 150 dpi: 1275 / 150 = 8.5 and 1650 / 150 = 11.
    int width = 1275, height = 1650, dpiX = 150, dpiY = 150;
};
Printer printer;

// The product is taken in 64 bits because two large ints could overflow. The cap of 2^28 pixels
// means 1 GiB at four bytes a pixel.
bool validPage(int width, int height, int dpiX, int dpiY) {
    return width > 0 && height > 0 && dpiX > 0 && dpiY > 0 &&
           static_cast<long long>(width) * height <= (1LL << 28);
}

GdiDC* printerDC(HDC hdc) {
    GdiDC* dc = gdi_GetDC(hdc);
    return dc && dc->kind == GDI_DC_PRINTER ? dc : nullptr;
}

}  // namespace

BOOL desk_SetPrinter(int width, int height, int dpiX, int dpiY) {
    if (!validPage(width, height, dpiX, dpiY)) return FALSE;
    printer = {width, height, dpiX, dpiY};
    return TRUE;
}

HDC desk_CreatePrinterDC() {
    return desk_CreatePrinterDC(printer.width, printer.height, printer.dpiX, printer.dpiY);
}

HDC desk_CreatePrinterDC(int width, int height, int dpiX, int dpiY) {
    if (!validPage(width, height, dpiX, dpiY)) return nullptr;
    GdiDC* dc = gdi_NewDC(GDI_DC_PRINTER);
    if (!dc) return nullptr;
    dc->printer = true;
    // Copied per DC, so a later desk_SetPrinter changes only the DCs made after it.
    dc->deviceWidth = width;
    dc->deviceHeight = height;
    dc->dpiX = dpiX;
    dc->dpiY = dpiY;
    return static_cast<HDC>(dc->handle);
}

int WINAPI StartDocA(HDC hdc, const DOCINFOA* lpdi) {
    if (GDI_FAILS("StartDocA")) return SP_ERROR;
    GdiDC* dc = printerDC(hdc);
    if (!dc || !lpdi || dc->inDoc) return SP_ERROR;
    dc->inDoc = true;
    dc->docName = lpdi->lpszDocName ? lpdi->lpszDocName : "";
    static int jobs = 0;
    return ++jobs;
}

int WINAPI StartPage(HDC hdc) {
    if (GDI_FAILS("StartPage")) return SP_ERROR;
    GdiDC* dc = printerDC(hdc);
    if (!dc || !dc->inDoc || dc->page) return SP_ERROR;
    cairo_surface_t* page =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, dc->deviceWidth, dc->deviceHeight);
    // Cairo reports a failed allocation through an error surface, not null, hence the status test.
    if (cairo_surface_status(page) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(page);
        return SP_ERROR;
    }
    // A new image surface is zeroed, which is black in RGB24, so the paper has to be painted
    // white.
    cairo_t* cr = cairo_create(page);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    dc->page = page;
    return 1;
}

int WINAPI EndPage(HDC hdc) {
    if (GDI_FAILS("EndPage")) return SP_ERROR;
    GdiDC* dc = printerDC(hdc);
    if (!dc || !dc->page) return SP_ERROR;
    cairo_surface_flush(dc->page);
    // Ownership goes to the list. Clearing `page` next lets StartPage run again and keeps AbortDoc
    // from destroying a recorded surface.
    pages().push_back({dc->page, dc->docName});
    dc->page = nullptr;
    return 1;
}

int WINAPI EndDoc(HDC hdc) {
    if (GDI_FAILS("EndDoc")) return SP_ERROR;
    GdiDC* dc = printerDC(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    if (dc->page) EndPage(hdc);
    dc->inDoc = false;
    return 1;
}

// Drops only the page in progress; pages already ended stay in the list.
int WINAPI AbortDoc(HDC hdc) {
    GdiDC* dc = printerDC(hdc);
    if (!dc || !dc->inDoc) return SP_ERROR;
    if (dc->page) cairo_surface_destroy(dc->page);
    dc->page = nullptr;
    dc->inDoc = false;
    return 1;
}

int desk_PrintedPageCount() {
    return static_cast<int>(pages().size());
}

BOOL desk_PrintedPage(int index, DeskImage* out, std::string* docName) {
    if (index < 0 || index >= desk_PrintedPageCount() || !out) return FALSE;
    const PrintedPage& p = pages()[static_cast<size_t>(index)];
    out->width = cairo_image_surface_get_width(p.surface);
    out->height = cairo_image_surface_get_height(p.surface);
    out->stride = cairo_image_surface_get_stride(p.surface);
    // Points into the page's surface, so it is valid until desk_ClearPrintedPages and is not the
    // caller's to free. The stride is in bytes.
    out->pixels = cairo_image_surface_get_data(p.surface);
    if (docName) *docName = p.docName;
    return TRUE;
}

void desk_ClearPrintedPages() {
    for (PrintedPage& p : pages())
        cairo_surface_destroy(p.surface);
    pages().clear();
}
