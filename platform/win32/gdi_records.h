// The records behind GDI handles (device contexts, pens, brushes, fonts, bitmaps, palettes,
// regions) and the helpers the gdi_ sources share: colour resolution, clipping and pixel access.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/gdi_raster.h"
#include "platform/win32/handles.h"
#include "platform/win32/include/wingdi.h"
#include "platform/win32/internal.h"

// A GDI object that can be selected into device contexts. `selections` counts the DCs and saved
// DC states that hold it; such an object cannot be deleted.
struct GdiObject : H32Object {
    int selections = 0;
};

struct GdiPen : GdiObject {
    LOGPEN log{};
};

struct GdiBrush : GdiObject {
    LOGBRUSH log{};
};

struct GdiFont : GdiObject {
    LOGFONTA log{};
};

struct GdiDC;

// Always stored as 32-bit pixels (B, G, R, x), the display's format.
struct GdiBitmap : GdiObject {
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    GdiDC* dc = nullptr;  // the memory DC it is selected into
};

struct GdiPalette : GdiObject {
    std::vector<PALETTEENTRY> entries;
};

// Non-overlapping rectangles.
struct GdiRegion : GdiObject {
    std::vector<RECT> rects;
};

enum GdiDCKind { GDI_DC_WINDOW, GDI_DC_MEMORY, GDI_DC_PRINTER };

// What SaveDC saves.
struct GdiDCState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    HPALETTE palette = nullptr;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    UINT textAlign = TA_TOP | TA_LEFT;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT brushOrg{0, 0};
    POINT pos{0, 0};
    bool clipped = false;
    std::vector<RECT> clip;  // device pixels, non-overlapping, while `clipped`
};

struct GdiDC : H32Object {
    int kind = GDI_DC_MEMORY;
    HWND hwnd = nullptr;  // window DCs
    bool systemClipped = false;
    RECT systemClip{};
    // The device the DC draws for: printers (and memory DCs made from them) have a page size and
    // resolution and never a palette.
    bool printer = false;
    int deviceWidth = 0;
    int deviceHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
    // Printer DCs: the page being printed.
    cairo_surface_t* page = nullptr;
    bool inDoc = false;
    bool paletteBackground = false;  // the selected palette realises as a background one
    std::string docName;
    GdiDCState s;
    std::vector<GdiDCState> saved;
};

// Pixels are 0x00RRGGBB words (B, G, R, x bytes in memory).
inline std::uint32_t gdi_PixelFromColorref(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF gdi_ColorrefFromPixel(std::uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}

// The pixels a DC draws on, flushed for direct access; gdi_ReleaseTarget marks them changed.
struct GdiTarget {
    cairo_surface_t* surface = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;        // in pixels
    bool palette = false;  // an 8-bit display: colours live in the system palette
};

GdiDC* gdi_GetDC(HDC hdc);
bool gdi_AcquireTarget(GdiDC* dc, GdiTarget* target);
void gdi_ReleaseTarget(GdiTarget* target);
bool gdi_UsesPalette(const GdiDC* dc);

// The device rectangles drawing may touch: clip, system clip and surface bounds.
std::vector<RECT> gdi_EffectiveClip(const GdiDC* dc, const GdiTarget& target);

// Logical to device coordinates and back (the DC's map mode), rounded to the nearest pixel.
POINT gdi_ToDevice(const GdiDC* dc, int x, int y);
POINT gdi_ToLogical(const GdiDC* dc, int x, int y);
// Device sizes of logical lengths along x and y (magnitudes).
double gdi_ScaleX(const GdiDC* dc);
double gdi_ScaleY(const GdiDC* dc);

// The device colour of a COLORREF in this DC (plain, palette-index or palette-relative), mapped
// to the system palette on an 8-bit display.
std::uint32_t gdi_ResolveColor(const GdiDC* dc, COLORREF color);
std::uint32_t gdi_ResolveEntry(const GdiDC* dc, unsigned index);  // of the selected palette
std::uint32_t gdi_ResolveRgb(bool palette, std::uint32_t pixel);

// The system palette of the 8-bit display.
int gdi_SystemNearest(std::uint32_t pixel);
std::uint32_t gdi_SystemColor(int index);
void gdi_ResetSystemPalette();
UINT gdi_RealizeSystem(const GdiPalette* palette, bool background);

// Stock and default objects.
GdiPen* gdi_Pen(HPEN h);
GdiBrush* gdi_Brush(HBRUSH h);
GdiFont* gdi_Font(HFONT h);
GdiBitmap* gdi_Bitmap(HBITMAP h);
GdiPalette* gdi_Palette(HPALETTE h);
HBITMAP gdi_DefaultBitmap();
void gdi_Select(HGDIOBJ h);    // one more holder
void gdi_Unselect(HGDIOBJ h);  // one fewer

// Makes a new DC in its default state (stock objects selected) and enters it in the table.
GdiDC* gdi_NewDC(int kind);
void gdi_DestroyDC(GdiDC* dc);

// What a pen or brush puts through a coverage mask: COVER_FG pixels take `fg` (or, for a hatch,
// `fg` on the hatch lines and the background elsewhere), COVER_BG pixels the background, which
// is left alone unless `opaque`.
struct GdiPaint {
    bool none = false;
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    int hatch = -1;
    bool opaque = false;
    POINT org{0, 0};
};

GdiPaint gdi_PenPaint(const GdiDC* dc);
GdiPaint gdi_BrushPaint(const GdiDC* dc);
int gdi_PenWidth(const GdiDC* dc);  // device pixels; 0 for a null pen
void gdi_Compose(const GdiDC* dc, GdiTarget& t, const std::vector<RECT>& clip, const Coverage& c,
                 const GdiPaint& p, int rop2);
// The bounding box of clip rectangles (empty when there are none).
RECT gdi_ClipBounds(const std::vector<RECT>& clip);
RECT gdi_Intersect(const RECT& a, const RECT& b);
std::uint32_t gdi_Rop2(int rop2, bool palette, std::uint32_t pen, std::uint32_t dst);

// The source of a blit: a rectangle of width x height pixels, of which the part from (x, y),
// `columns` x `rows` pixels, is held in `pixels` (rows `stride` pixels apart); the rest lies
// outside its bitmap and leaves the destination alone.
struct GdiSource {
    const std::uint32_t* pixels = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    int columns = 0;
    int rows = 0;
};

// Puts `src` stretched onto the device rectangle (dx, dy, dw, dh) (negative sizes mirror) with
// the ternary raster operation `rop`, within the DC's clip.
void gdi_RopPixels(GdiDC* dc, GdiTarget& t, int dx, int dy, int dw, int dh, const GdiSource* src,
                   DWORD rop);

// Failure points of the control interface, the call name written once.
#define GDI_FAILS(name) win32_CallFails(name)
