// The control interface of the drawing stand-in, for the host and tests: read what a window,
// bitmap or DC shows, choose the display depth, make a named call fail, list live drawing
// objects, make printer DCs and read the pages they printed.
#pragma once

#include <string>

#include "windef.h"

// Pixels as they stand: rows top-down, `stride` bytes apart, B, G, R, x per pixel (a 32-bit DIB
// turned top-down). Valid until the next drawing call or resize.
struct DeskImage {
    int width = 0;
    int height = 0;
    int stride = 0;
    const unsigned char* pixels = nullptr;
};
BOOL desk_ReadWindow(HWND hwnd, DeskImage* out);
BOOL desk_ReadBitmap(HBITMAP hbm, DeskImage* out);
BOOL desk_ReadDC(HDC hdc, DeskImage* out);  // the window, selected bitmap or current page
// The colour at (x, y) as an RGB value; CLR_INVALID outside the image.
COLORREF desk_PixelAt(const DeskImage& image, int x, int y);

// The display: 32 bits per pixel, or 8 with a system palette of 20 static colours plus what
// RealizePalette adds. Setting it (either value) empties the system palette down to the static
// colours. Answers FALSE for other depths.
BOOL desk_SetDisplayDepth(int bits);
int desk_DisplayDepth();

// The `nth` call of `name` from now on fails (1: the next one), once; "SetDIBits" or any other
// call name of either half. desk_ClearFailures forgets every pending failure.
void desk_FailCall(const char* name, int nth);
void desk_ClearFailures();

// Live drawing objects (DCs, pens, brushes, fonts, bitmaps, palettes, regions), stock objects
// left out. `objType` is an OBJ_ value (OBJ_DC counts every kind of DC), or 0 for all of them.
int desk_GdiObjectCount(int objType);
// One line per live drawing object in creation order, "pen 0x10004", for failure messages.
std::string desk_ListGdiObjects();

// The desktop's printer: pages of width x height pixels at the given resolution (dots per
// inch); at first a letter page at 150 dots per inch (1275 x 1650). Answers FALSE for sizes it
// refuses.
BOOL desk_SetPrinter(int width, int height, int dpiX, int dpiY);
// A DC on the desktop's printer (what the print dialog hands out), or on a printer of the given
// page; deleted with DeleteDC. Drawing shows only between StartPage and EndPage; each EndPage
// records the page.
HDC desk_CreatePrinterDC();
HDC desk_CreatePrinterDC(int width, int height, int dpiX, int dpiY);
int desk_PrintedPageCount();
// Page `index` (from 0, in printing order) and the name of the document it belongs to.
BOOL desk_PrintedPage(int index, DeskImage* out, std::string* docName);
void desk_ClearPrintedPages();
