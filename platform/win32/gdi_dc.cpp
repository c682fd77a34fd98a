// Device contexts: creation for windows and memory, the state SaveDC keeps, map modes, clipping,
// drawing attributes, object selection, palettes and device capabilities.
#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "platform/win32/gdi_raster.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// Implements GDI device contexts on top of cairo image surfaces. What SaveDC copies sits in one
// state value, `s`, and the current state and each saved one hold their selected objects
// separately through the hold and release helpers here. Public calls turn the HDC into a GdiDC and
// read or change `s`. Drawing code then maps points with gdi_ToDevice, gets pixels with
// gdi_AcquireTarget, limits them with gdi_EffectiveClip and finishes with gdi_ReleaseTarget. The
// coordinate conversions divide by the extents, so the extent setters refuse zero.
void holdState(const GdiDCState& s) {
    gdi_Select(s.pen);
    gdi_Select(s.brush);
    gdi_Select(s.font);
    gdi_Select(s.bitmap);
    gdi_Select(s.palette);
}

// Must cover the same fields as holdState. An object added to one and not to the other would leave
// its holds unbalanced.
void releaseState(const GdiDCState& s) {
    gdi_Unselect(s.pen);
    gdi_Unselect(s.brush);
    gdi_Unselect(s.font);
    gdi_Unselect(s.bitmap);
    gdi_Unselect(s.palette);
}

// Local wrapper bound into h32_DestroyThunk, so that freeing the handle ends in gdi_DestroyDC.
void destroyDC(GdiDC* dc) {
    gdi_DestroyDC(dc);
}

// The device's size in pixels and millimetres and its resolution.
struct DeviceMetrics {
    int width, height, widthMM, heightMM, dpiX, dpiY;
};

DeviceMetrics metrics(const GdiDC* dc) {
    if (!dc->printer)
        return {kScreenWidth,    kScreenHeight, kScreenWidthMM,
                kScreenHeightMM, kScreenDpi,    kScreenDpi};
    // A resolution of zero would divide by zero below and in adjustIsotropic, so it is raised to
    // 1.
    int dpiX = std::max(dc->dpiX, 1), dpiY = std::max(dc->dpiY, 1);
    return {dc->deviceWidth,
            dc->deviceHeight,
            static_cast<int>(std::lround(dc->deviceWidth * 25.4 / dpiX)),
            static_cast<int>(std::lround(dc->deviceHeight * 25.4 / dpiY)),
            dpiX,
            dpiY};
}

// Keeps one logical unit the same physical size along both axes by shrinking the viewport
// extent of the axis that would make it larger.
void adjustIsotropic(GdiDC* dc) {
    GdiDCState& s = dc->s;
    if (s.mapMode != MM_ISOTROPIC) return;
    DeviceMetrics m = metrics(dc);
    // Pixel sizes from the resolution, not from the rounded millimetre sizes.
    double mmPerPixelX = dc->printer ? 25.4 / m.dpiX : double(m.widthMM) / m.width;
    double mmPerPixelY = dc->printer ? 25.4 / m.dpiY : double(m.heightMM) / m.height;
    // ux and uy are the millimetres one logical unit covers along each axis, with the direction of
    // the axis left out.
    double ux = std::fabs(double(s.viewportExt.cx) / s.windowExt.cx) * mmPerPixelX;
    double uy = std::fabs(double(s.viewportExt.cy) / s.windowExt.cy) * mmPerPixelY;
    // With square pixels, a 100 by 100 window and a 200 by 100 viewport, a unit is 2 pixels wide
    // and 1 high. The x axis is the larger, so its viewport extent becomes 1 * 100 = 100. Only the
    // viewport extent ever shrinks; the window extent stays as the caller set it.
    if (ux > uy) {
        double cx = uy / mmPerPixelX * std::fabs(double(s.windowExt.cx));
        // The size was computed from absolute values, so the sign is put back to keep an axis that
        // runs backwards running backwards.
        s.viewportExt.cx = static_cast<LONG>((s.viewportExt.cx < 0 ? -1 : 1) * std::lround(cx));
    } else if (uy > ux) {
        double cy = ux / mmPerPixelY * std::fabs(double(s.windowExt.cy));
        s.viewportExt.cy = static_cast<LONG>((s.viewportExt.cy < 0 ? -1 : 1) * std::lround(cy));
    }
    // Rounding can bring a small extent down to 0, and gdi_ToLogical divides by it.
    if (s.viewportExt.cx == 0) s.viewportExt.cx = 1;
    if (s.viewportExt.cy == 0) s.viewportExt.cy = 1;
}

// Fixed map modes: window extents in their units for the device's size in millimetres.
void setFixedExtents(GdiDC* dc, int mode) {
    // perMM is the number of logical units in a millimetre. In MM_LOENGLISH, with 100 units to the
    // inch, a device 200 mm wide gets a window extent of 200 * 100 / 25.4 = 787.
    DeviceMetrics m = metrics(dc);
    double perMM = 1;
    switch (mode) {
        case MM_LOMETRIC:
            perMM = 10;
            break;
        case MM_HIMETRIC:
            perMM = 100;
            break;
        case MM_LOENGLISH:
            perMM = 100 / 25.4;
            break;
        case MM_HIENGLISH:
            perMM = 1000 / 25.4;
            break;
        case MM_TWIPS:
            perMM = 1440 / 25.4;
            break;
    }
    dc->s.windowExt = {static_cast<LONG>(std::lround(m.widthMM * perMM)),
                       static_cast<LONG>(std::lround(m.heightMM * perMM))};
    // The negative height makes y grow upwards in these modes, while device rows are counted
    // downwards.
    dc->s.viewportExt = {m.width, -m.height};
}

// Rectangles that do not meet give an inverted result, so callers must test it with isEmpty before
// using it.
RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Right and bottom edges are exclusive, so equal edges already mean that no pixel is covered.
bool isEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Goes by the number of rectangles alone: two that together form one larger rectangle still count
// as COMPLEXREGION.
int regionType(const std::vector<RECT>& rects) {
    if (rects.empty()) return NULLREGION;
    return rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The corners are sorted after mapping, because an axis with a negative scale swaps left with
// right or top with bottom.
RECT deviceRect(const GdiDC* dc, int l, int t, int r, int b) {
    POINT a = gdi_ToDevice(dc, l, t), c = gdi_ToDevice(dc, r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// Stands in for "no clip" when ExcludeClipRect needs a real rectangle to cut a hole in.
constexpr RECT kEverywhere = {-kRasterLimit, -kRasterLimit, kRasterLimit, kRasterLimit};

}  // namespace

// Looks the handle up as a DC and nothing else. Callers must test the result for null before
// touching the state.
GdiDC* gdi_GetDC(HDC hdc) {
    return h32_GetAs<GdiDC>(hdc, H32_DC);
}

// Builds a DC with the stock pen, brush, font and palette selected and registers its handle.
// Returns null, with nothing left allocated or held, if either step fails.
GdiDC* gdi_NewDC(int kind) {
    GdiDC* dc = new (std::nothrow) GdiDC;
    if (!dc) return nullptr;
    dc->kind = kind;
    dc->s.pen = static_cast<HPEN>(GetStockObject(BLACK_PEN));
    dc->s.brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    dc->s.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    dc->s.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    // Only memory DCs draw on a selected bitmap; gdi_AcquireTarget finds the surface of the other
    // kinds elsewhere.
    if (kind == GDI_DC_MEMORY) dc->s.bitmap = gdi_DefaultBitmap();
    // The holds are taken before the handle exists, so the failure path below has to give them
    // back by hand before it deletes the DC.
    holdState(dc->s);
    dc->destroy = h32_DestroyThunk<GdiDC, destroyDC>;
    if (!h32_Alloc(dc, H32_DC)) {
        releaseState(dc->s);
        delete dc;
        return nullptr;
    }
    return dc;
}

// Runs when the handle is freed. Each state still on the SaveDC stack has its own holds, so they
// are released along with those of the current state.
void gdi_DestroyDC(GdiDC* dc) {
    releaseState(dc->s);
    for (const GdiDCState& s : dc->saved)
        releaseState(s);
    if (dc->page) cairo_surface_destroy(dc->page);
    delete dc;
}

// True for display and display-compatible memory DCs while the display is 8 bits deep. Printer DCs
// stay in full colour at any display depth.
bool gdi_UsesPalette(const GdiDC* dc) {
    return !dc->printer && gdi_DisplayDepth() == 8;
}

// Finds the surface the DC draws on and opens its pixels for direct access. False means there is
// nothing to draw on, such as a printer DC with no page; BitBlt and PatBlt then return success
// without drawing. After success, call gdi_ReleaseTarget once the pixels are finished with.
bool gdi_AcquireTarget(GdiDC* dc, GdiTarget* target) {
    cairo_surface_t* surface = nullptr;
    switch (dc->kind) {
        case GDI_DC_WINDOW:
            if (win32_WindowSurface) surface = win32_WindowSurface(dc->hwnd);
            break;
        case GDI_DC_MEMORY:
            if (GdiBitmap* b = gdi_Bitmap(dc->s.bitmap)) surface = b->surface;
            break;
        case GDI_DC_PRINTER:
            surface = dc->page;
            break;
    }
    // The pixel loops need memory with 32 bits per pixel, which only these two formats of an image
    // surface give.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    cairo_format_t format = cairo_image_surface_get_format(surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    // Finishes any drawing cairo still has pending, so that the pixels read directly are up to
    // date.
    cairo_surface_flush(surface);
    target->surface = surface;
    target->pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    target->width = cairo_image_surface_get_width(surface);
    target->height = cairo_image_surface_get_height(surface);
    // cairo counts the stride in bytes, while the drawing loops step over 32-bit pixels.
    target->stride = cairo_image_surface_get_stride(surface) / 4;
    target->palette = gdi_UsesPalette(dc);
    return target->pixels != nullptr;
}

// Tells cairo that the pixels were changed behind its back; without this it could go on using
// stale cached content. The pointers are cleared so that the target cannot be drawn on afterwards.
void gdi_ReleaseTarget(GdiTarget* target) {
    if (target->surface) cairo_surface_mark_dirty(target->surface);
    target->surface = nullptr;
    target->pixels = nullptr;
}

// Gives the device rectangles that drawing may touch: the surface, cut by the system clip and then
// by the clip the program chose. An empty result means nothing is visible. Rectangles are returned
// in the order they are stored and are not merged.
std::vector<RECT> gdi_EffectiveClip(const GdiDC* dc, const GdiTarget& target) {
    RECT bounds = {0, 0, target.width, target.height};
    if (dc->systemClipped) bounds = intersect(bounds, dc->systemClip);
    std::vector<RECT> out;
    // No clip and an empty clip differ: with `clipped` false the whole bounds are open, while
    // `clipped` true with an empty list lets nothing through.
    if (!dc->s.clipped) {
        if (!isEmpty(bounds)) out.push_back(bounds);
        return out;
    }
    for (const RECT& r : dc->s.clip) {
        RECT c = intersect(r, bounds);
        if (!isEmpty(c)) out.push_back(c);
    }
    return out;
}

// Takes off the window origin, scales by viewport over window extent, and adds the viewport
// origin. With window origin 10 and extent 100, viewport origin 5 and extent 50, x = 30 gives 20 *
// 50 / 100 + 5 = 15. Working in double keeps the subtraction and product from overflowing an int,
// and the result is clamped.
POINT gdi_ToDevice(const GdiDC* dc, int x, int y) {
    const GdiDCState& s = dc->s;
    double dx = double(x - double(s.windowOrg.x)) * s.viewportExt.cx / s.windowExt.cx;
    double dy = double(y - double(s.windowOrg.y)) * s.viewportExt.cy / s.windowExt.cy;
    return {raster_Clamp(std::llround(dx) + s.viewportOrg.x),
            raster_Clamp(std::llround(dy) + s.viewportOrg.y)};
}

// The inverse of gdi_ToDevice: with the same numbers 15 goes back to 10 * 100 / 50 + 10 = 30. Both
// directions round, so a round trip need not return the same point when several logical units
// share a pixel.
POINT gdi_ToLogical(const GdiDC* dc, int x, int y) {
    const GdiDCState& s = dc->s;
    double lx = double(x - double(s.viewportOrg.x)) * s.windowExt.cx / s.viewportExt.cx;
    double ly = double(y - double(s.viewportOrg.y)) * s.windowExt.cy / s.viewportExt.cy;
    return {raster_Clamp(std::llround(lx) + s.windowOrg.x),
            raster_Clamp(std::llround(ly) + s.windowOrg.y)};
}

// Device pixels per logical unit along x, for lengths rather than positions, so origins and
// direction play no part.
double gdi_ScaleX(const GdiDC* dc) {
    return std::fabs(double(dc->s.viewportExt.cx) / dc->s.windowExt.cx);
}
double gdi_ScaleY(const GdiDC* dc) {
    return std::fabs(double(dc->s.viewportExt.cy) / dc->s.windowExt.cy);
}

// On a palette display a colour becomes the nearest one the system palette holds; otherwise it
// passes through unchanged.
std::uint32_t gdi_ResolveRgb(bool palette, std::uint32_t pixel) {
    return palette ? gdi_SystemColor(gdi_SystemNearest(pixel)) : pixel;
}

// Looks up an entry of the DC's logical palette as a 0xRRGGBB pixel. An index past the end uses
// entry 0, and a missing or empty palette gives black.
std::uint32_t gdi_ResolveEntry(const GdiDC* dc, unsigned index) {
    GdiPalette* p = gdi_Palette(dc->s.palette);
    if (!p || p->entries.empty()) return gdi_ResolveRgb(gdi_UsesPalette(dc), 0);
    if (index >= p->entries.size()) index = 0;
    const PALETTEENTRY& e = p->entries[index];
    return gdi_ResolveRgb(gdi_UsesPalette(dc), (std::uint32_t(e.peRed) << 16) |
                                                   (std::uint32_t(e.peGreen) << 8) | e.peBlue);
}

// The top byte of a COLORREF says how to read the rest: 1 is a palette index, so 0x01000005 means
// entry 5, and 2 asks for the nearest entry of the DC's palette. Any other value is treated as
// plain RGB with the top byte dropped.
std::uint32_t gdi_ResolveColor(const GdiDC* dc, COLORREF color) {
    bool palette = gdi_UsesPalette(dc);
    switch (color >> 24) {
        case 1:
            return gdi_ResolveEntry(dc, color & 0xFFFF);
        case 2:
            // Matching against the logical palette matters only on a palette display; elsewhere
            // the RGB value can be shown as it is.
            if (palette && gdi_Palette(dc->s.palette))
                return gdi_ResolveEntry(dc, GetNearestPaletteIndex(dc->s.palette, color));
            return gdi_ResolveRgb(palette, gdi_PixelFromColorref(color & 0xFFFFFF));
        default:
            return gdi_ResolveRgb(palette, gdi_PixelFromColorref(color & 0xFFFFFF));
    }
}

// Window DCs, for the window code

HDC gdi_CreateWindowDC(HWND hwnd) {
    GdiDC* dc = gdi_NewDC(GDI_DC_WINDOW);
    if (!dc) return nullptr;
    dc->hwnd = hwnd;
    return static_cast<HDC>(dc->handle);
}

// Refuses memory and printer DCs, which must go through DeleteDC instead.
int gdi_ReleaseWindowDC(HDC hdc) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || dc->kind != GDI_DC_WINDOW) return 0;
    return h32_Free(hdc);
}

// Null removes the limit. The system clip lies outside the saved state, so SaveDC, RestoreDC and
// SelectClipRgn leave it alone.
void gdi_SetSystemClip(HDC hdc, const RECT* rect) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return;
    dc->systemClipped = rect != nullptr;
    if (rect) dc->systemClip = *rect;
}

// Creation and deletion

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    if (GDI_FAILS("CreateCompatibleDC")) return nullptr;
    GdiDC* like = nullptr;
    // A null handle asks for a DC like the display, but a handle that is given and does not name a
    // DC is an error.
    if (hdc && !(like = gdi_GetDC(hdc))) return nullptr;
    GdiDC* dc = gdi_NewDC(GDI_DC_MEMORY);
    if (!dc) return nullptr;
    // Takes over the printer's size and resolution, so that map modes and GetDeviceCaps answer for
    // the printer. Selected objects and attributes are not copied; the new DC starts with the
    // defaults.
    if (like && like->printer) {
        dc->printer = true;
        dc->deviceWidth = like->deviceWidth;
        dc->deviceHeight = like->deviceHeight;
        dc->dpiX = like->dpiX;
        dc->dpiY = like->dpiY;
    }
    return static_cast<HDC>(dc->handle);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    if (GDI_FAILS("DeleteDC")) return FALSE;
    if (!gdi_GetDC(hdc)) return FALSE;
    return h32_Free(hdc) ? TRUE : FALSE;
}

// Pushes a copy of the state and returns its level, counted from 1, which RestoreDC accepts. 0
// means failure.
int WINAPI SaveDC(HDC hdc) {
    if (GDI_FAILS("SaveDC")) return 0;
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return 0;
    try {
        dc->saved.push_back(dc->s);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The copy names the same objects as the current state, so they are held a second time. This
    // comes after the push, so a failed push leaves no extra holds.
    holdState(dc->s);
    return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
    try {
        if (GDI_FAILS("RestoreDC")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return FALSE;
        int count = static_cast<int>(dc->saved.size());
        // A negative number counts back from the newest level and a positive one is the level
        // itself: with three saved, -1 gives index 2 and 2 gives index 1.
        int index = nSavedDC < 0 ? count + nSavedDC : nSavedDC - 1;
        if (nSavedDC == 0 || index < 0 || index >= count) return FALSE;
        releaseState(dc->s);
        // The holds of the saved entry pass to the current state, so this entry is neither held
        // again nor released.
        dc->s = dc->saved[static_cast<size_t>(index)];
        // Levels newer than the restored one are thrown away, and their holds must go with them.
        for (int i = index + 1; i < count; ++i)
            releaseState(dc->saved[static_cast<size_t>(i)]);
        // The restored level is removed too, so each level can be restored only once.
        dc->saved.resize(static_cast<size_t>(index));
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

// Objects

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    if (GDI_FAILS("SelectObject")) return nullptr;
    GdiDC* dc = gdi_GetDC(hdc);
    H32Object* o = h32_Get(h, H32_ANY);
    if (!dc || !o) return nullptr;
    // Puts the new object in its slot and returns the old one. The new hold is taken before the
    // old one is dropped, so selecting the object that is already in place never leaves it unheld
    // in between.
    auto swap = [](auto& slot, HGDIOBJ next) -> HGDIOBJ {
        HGDIOBJ previous = slot;
        gdi_Select(next);
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(next);
        gdi_Unselect(previous);
        return previous;
    };
    switch (o->type) {
        case H32_PEN:
            return swap(dc->s.pen, h);
        case H32_BRUSH:
            return swap(dc->s.brush, h);
        case H32_FONT:
            return swap(dc->s.font, h);
        case H32_BITMAP: {
            GdiBitmap* b = static_cast<GdiBitmap*>(o);
            // Bitmaps can be selected only into memory DCs, and an ordinary bitmap into one DC at
            // a time. Stock bitmaps are exempt, since every new memory DC starts with the default
            // one.
            if (dc->kind != GDI_DC_MEMORY) return nullptr;
            if (!b->stock && b->dc && b->dc != dc) return nullptr;  // in another DC
            if (!b->stock) b->dc = dc;
            return swap(dc->s.bitmap, h);
        }
        case H32_REGION: {
            // A region is copied into the clip rather than held, so the return value is the region
            // type cast to a handle, not the previous object.
            int r = SelectClipRgn(hdc, static_cast<HRGN>(h));
            return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(r));
        }
        default:
            return nullptr;
    }
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN:
            return dc->s.pen;
        case OBJ_BRUSH:
            return dc->s.brush;
        case OBJ_FONT:
            return dc->s.font;
        case OBJ_BITMAP:
            return dc->s.bitmap;
        case OBJ_PAL:
            return dc->s.palette;
        default:
            return nullptr;
    }
}

// Palettes in a DC

HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd) {
    if (GDI_FAILS("SelectPalette")) return nullptr;
    GdiDC* dc = gdi_GetDC(hdc);
    // A palette has to come through here, as SelectObject returns null for one.
    if (!dc || !gdi_Palette(hPal)) return nullptr;
    HPALETTE previous = dc->s.palette;
    gdi_Select(hPal);
    dc->s.palette = hPal;
    gdi_Unselect(previous);
    // Remembered for RealizePalette. It is kept outside the saved state, so RestoreDC brings back
    // the palette but not this flag.
    dc->paletteBackground = bForceBkgd != FALSE;
    return previous;
}

// Only a palette display has system entries to fill; elsewhere 0 is returned, as no entry changed.
UINT WINAPI RealizePalette(HDC hdc) {
    if (GDI_FAILS("RealizePalette")) return GDI_ERROR;
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return GDI_ERROR;
    GdiPalette* p = gdi_Palette(dc->s.palette);
    if (!p || !gdi_UsesPalette(dc)) return 0;
    return gdi_RealizeSystem(p, dc->paletteBackground);
}

// Gives the colour that drawing with `color` would really produce on this DC, by the same path the
// drawing code uses.
COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return CLR_INVALID;
    return gdi_ColorrefFromPixel(gdi_ResolveColor(dc, color));
}

// Coordinate spaces

int WINAPI SetMapMode(HDC hdc, int iMode) {
    GdiDC* dc = gdi_GetDC(hdc);
    // The modes are numbered without gaps from MM_TEXT to MM_ANISOTROPIC, so a range check is
    // enough.
    if (!dc || iMode < MM_TEXT || iMode > MM_ANISOTROPIC) return 0;
    int previous = dc->s.mapMode;
    if (iMode == MM_TEXT) {
        dc->s.windowExt = {1, 1};
        dc->s.viewportExt = {1, 1};
    } else if (iMode == MM_ISOTROPIC) {
        // Entering MM_ISOTROPIC starts from the MM_LOMETRIC extents, and setting it again keeps
        // the caller's own. MM_ANISOTROPIC falls through both branches and keeps whatever extents
        // were in force.
        if (previous != MM_ISOTROPIC) setFixedExtents(dc, MM_LOMETRIC);
    } else if (iMode != MM_ANISOTROPIC) {
        setFixedExtents(dc, iMode);
    }
    dc->s.mapMode = iMode;
    // Must follow the change of mapMode, because adjustIsotropic does nothing unless the mode is
    // already MM_ISOTROPIC.
    adjustIsotropic(dc);
    return previous;
}

int WINAPI GetMapMode(HDC hdc) {
    GdiDC* dc = gdi_GetDC(hdc);
    return dc ? dc->s.mapMode : 0;
}

// Only these two modes let the program choose extents. In the others the extent setters change
// nothing and still return TRUE.
static bool scalable(const GdiDC* dc) {
    return dc->s.mapMode == MM_ISOTROPIC || dc->s.mapMode == MM_ANISOTROPIC;
}

BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    // The old extent is handed back before the checks, so the caller gets it even when the new one
    // is ignored or refused.
    if (lpsz) *lpsz = dc->s.windowExt;
    if (!scalable(dc)) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc->s.windowExt = {x, y};
    // In MM_ISOTROPIC a new window extent can shrink the viewport extent, so programs should set
    // the window extent first and the viewport extent second.
    adjustIsotropic(dc);
    return TRUE;
}

// In MM_ISOTROPIC the extent stored may be smaller than the one asked for; GetViewportExtEx
// returns the adjusted value.
BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->s.viewportExt;
    if (!scalable(dc)) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc->s.viewportExt = {x, y};
    adjustIsotropic(dc);
    return TRUE;
}

BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.windowOrg;
    dc->s.windowOrg = {x, y};
    return TRUE;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.viewportOrg;
    dc->s.viewportOrg = {x, y};
    return TRUE;
}

BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.windowOrg;
    // The sum is made in 64 bits and then clamped, so repeated offsets stop at the limit instead
    // of wrapping round.
    dc->s.windowOrg = {raster_Clamp(static_cast<long long>(dc->s.windowOrg.x) + x),
                       raster_Clamp(static_cast<long long>(dc->s.windowOrg.y) + y)};
    return TRUE;
}

BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.viewportOrg;
    dc->s.viewportOrg = {raster_Clamp(static_cast<long long>(dc->s.viewportOrg.x) + x),
                         raster_Clamp(static_cast<long long>(dc->s.viewportOrg.y) + y)};
    return TRUE;
}

BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !lpsize) return FALSE;
    *lpsize = dc->s.windowExt;
    return TRUE;
}

BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !lpsize) return FALSE;
    *lpsize = dc->s.viewportExt;
    return TRUE;
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !lppoint) return FALSE;
    *lppoint = dc->s.windowOrg;
    return TRUE;
}

BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !lppoint) return FALSE;
    *lppoint = dc->s.viewportOrg;
    return TRUE;
}

// Multiplies each window extent by a fraction: 100 with xn = 3 and xd = 2 becomes 150.
BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->s.windowExt;
    if (!scalable(dc)) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    // Multiplying in 64 bits before dividing avoids overflow and loses less to truncation: 5 * 3 /
    // 2 is 7, where dividing first would give 6.
    long long cx = static_cast<long long>(dc->s.windowExt.cx) * xn / xd;
    long long cy = static_cast<long long>(dc->s.windowExt.cy) * yn / yd;
    // An extent that truncates to 0 or does not fit a LONG is refused, and both extents stay as
    // they were.
    if (cx == 0 || cy == 0 || cx != static_cast<LONG>(cx) || cy != static_cast<LONG>(cy))
        return FALSE;
    dc->s.windowExt = {static_cast<LONG>(cx), static_cast<LONG>(cy)};
    adjustIsotropic(dc);
    return TRUE;
}

BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lpsz) *lpsz = dc->s.viewportExt;
    if (!scalable(dc)) return TRUE;
    if (xd == 0 || yd == 0) return FALSE;
    long long cx = static_cast<long long>(dc->s.viewportExt.cx) * xn / xd;
    long long cy = static_cast<long long>(dc->s.viewportExt.cy) * yn / yd;
    if (cx == 0 || cy == 0 || cx != static_cast<LONG>(cx) || cy != static_cast<LONG>(cy))
        return FALSE;
    dc->s.viewportExt = {static_cast<LONG>(cx), static_cast<LONG>(cy)};
    adjustIsotropic(dc);
    return TRUE;
}

// Converts the points in place. A null array is accepted when there are no points to convert.
BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || (!lppt && c > 0)) return FALSE;
    for (int i = 0; i < c; ++i)
        lppt[i] = gdi_ToLogical(dc, lppt[i].x, lppt[i].y);
    return TRUE;
}

BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || (!lppt && c > 0)) return FALSE;
    for (int i = 0; i < c; ++i)
        lppt[i] = gdi_ToDevice(dc, lppt[i].x, lppt[i].y);
    return TRUE;
}

// Attributes

#define GDI_ATTRIBUTE(Setter, Getter, Type, field, valid, error) \
    Type WINAPI Setter(HDC hdc, Type value) {                    \
        GdiDC* dc = gdi_GetDC(hdc);                              \
        if (!dc || !(valid)) return error;                       \
        Type previous = dc->s.field;                             \
        dc->s.field = value;                                     \
        return previous;                                         \
    }                                                            \
    Type WINAPI Getter(HDC hdc) {                                \
        GdiDC* dc = gdi_GetDC(hdc);                              \
        return dc ? dc->s.field : error;                         \
    }

// The `valid` expression is evaluated inside the setter, where `value` is the new setting. A
// rejected value leaves the attribute unchanged and returns the error value, which for colours and
// text alignment is not 0, because 0 is a legal setting there.
GDI_ATTRIBUTE(SetROP2, GetROP2, int, rop2, value >= R2_BLACK && value <= R2_WHITE, 0)
GDI_ATTRIBUTE(SetBkMode, GetBkMode, int, bkMode, value == TRANSPARENT || value == OPAQUE, 0)
GDI_ATTRIBUTE(SetBkColor, GetBkColor, COLORREF, bkColor, true, CLR_INVALID)
GDI_ATTRIBUTE(SetTextColor, GetTextColor, COLORREF, textColor, true, CLR_INVALID)
GDI_ATTRIBUTE(SetTextAlign, GetTextAlign, UINT, textAlign, true, GDI_ERROR)
GDI_ATTRIBUTE(SetStretchBltMode, GetStretchBltMode, int, stretchMode,
              value >= BLACKONWHITE && value <= HALFTONE, 0)
GDI_ATTRIBUTE(SetPolyFillMode, GetPolyFillMode, int, fillMode,
              value == ALTERNATE || value == WINDING, 0)

BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    if (lppt) *lppt = dc->s.brushOrg;
    dc->s.brushOrg = {x, y};
    return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !lppt) return FALSE;
    *lppt = dc->s.pos;
    return TRUE;
}

// Clipping

int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return ERROR;
        // A null region removes the program's clip altogether, which is not the same as selecting
        // an empty region.
        if (!hrgn) {
            dc->s.clipped = false;
            dc->s.clip.clear();
            return SIMPLEREGION;
        }
        GdiRegion* region = h32_GetAs<GdiRegion>(hrgn, H32_REGION);
        if (!region) return ERROR;
        // The rectangles are copied, so the region can be changed or deleted afterwards. They are
        // taken as device coordinates and do not pass through the map mode.
        dc->s.clip = region->rects;
        dc->s.clipped = true;
        return regionType(dc->s.clip);
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
}

int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return ERROR;
        RECT r = deviceRect(dc, left, top, right, bottom);
        std::vector<RECT> next;
        // With no clip yet, the rectangle itself becomes the clip. An empty one still sets
        // `clipped` below, so all later drawing is hidden.
        if (!dc->s.clipped) {
            if (!isEmpty(r)) next.push_back(r);
        } else {
            for (const RECT& c : dc->s.clip)
                if (RECT i = intersect(c, r); !isEmpty(i)) next.push_back(i);
        }
        dc->s.clip = std::move(next);
        dc->s.clipped = true;
        return regionType(dc->s.clip);
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
}

int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return ERROR;
        RECT x = deviceRect(dc, left, top, right, bottom);
        // Cutting a hole needs something to cut from, so an unclipped DC starts with the whole
        // device range.
        std::vector<RECT> current = dc->s.clipped ? dc->s.clip : std::vector<RECT>{kEverywhere};
        std::vector<RECT> next;
        for (const RECT& c : current) {
            RECT i = intersect(c, x);
            if (isEmpty(i)) {
                next.push_back(c);
                continue;
            }
            // Up to four pieces of c around i: above, below, left, right.
            RECT pieces[4] = {{c.left, c.top, c.right, i.top},
                              {c.left, i.bottom, c.right, c.bottom},
                              {c.left, i.top, i.left, i.bottom},
                              {i.right, i.top, c.right, i.bottom}};
            // Cutting {20,30,60,70} out of {0,0,100,100} leaves {0,0,100,30}, {0,70,100,100},
            // {0,30,20,70} and {60,30,100,70}. The pieces do not overlap, and those with no area
            // are dropped.
            for (const RECT& p : pieces)
                if (!isEmpty(p)) next.push_back(p);
        }
        dc->s.clip = std::move(next);
        dc->s.clipped = true;
        return regionType(dc->s.clip);
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
}

// Returns the smallest logical rectangle round all that can be drawn on, while the return value
// describes the real shape of the clip.
int WINAPI GetClipBox(HDC hdc, LPRECT lprect) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc || !lprect) return ERROR;
        GdiTarget t;
        bool have = gdi_AcquireTarget(dc, &t);
        // Without a surface the device's own size serves as the bounds, so a printer DC with no
        // page still answers.
        if (!have) {
            DeviceMetrics m = metrics(dc);
            t.width = m.width;
            t.height = m.height;
        }
        std::vector<RECT> rects = gdi_EffectiveClip(dc, t);
        if (have) gdi_ReleaseTarget(&t);
        if (rects.empty()) {
            *lprect = {0, 0, 0, 0};
            return NULLREGION;
        }
        RECT box = rects[0];
        for (const RECT& r : rects) {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
        // Mapping back to logical units can swap the edges when an axis is reversed, so they are
        // sorted again.
        POINT a = gdi_ToLogical(dc, box.left, box.top),
              b = gdi_ToLogical(dc, box.right, box.bottom);
        *lprect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
        return regionType(rects);
    } catch (const std::bad_alloc&) {
        return ERROR;
    }
}

// Capabilities

int WINAPI GetDeviceCaps(HDC hdc, int index) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return 0;
    DeviceMetrics m = metrics(dc);
    bool palette = gdi_UsesPalette(dc);
    switch (index) {
        case DRIVERVERSION:
            return 0x4000;
        case TECHNOLOGY:
            return dc->printer ? DT_RASPRINTER : DT_RASDISPLAY;
        case HORZSIZE:
            return m.widthMM;
        case VERTSIZE:
            return m.heightMM;
        case HORZRES:
            return m.width;
        case VERTRES:
            return m.height;
        case BITSPIXEL:
            return dc->printer ? 32 : gdi_DisplayDepth();
        case PLANES:
            return 1;
        case NUMBRUSHES:
        case NUMPENS:
            return -1;
        case NUMCOLORS:
            // The palette answers in this function go together: a display that reports RC_PALETTE
            // also reports its colour count, palette size and reserved entries, and any other
            // device does not.
            return palette ? 20 : -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_GDI20_OUTPUT | RC_DI_BITMAP | RC_DIBTODEV |
                   RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
        case ASPECTX:
        case ASPECTY:
            return 36;
        case ASPECTXY:
            // The diagonal of a 36 by 36 pixel: 36 times the square root of 2 is 50.9, rounded up.
            return 51;
        case LOGPIXELSX:
            return m.dpiX;
        case LOGPIXELSY:
            return m.dpiY;
        case SIZEPALETTE:
            return palette ? 256 : 0;
        case NUMRESERVED:
            return palette ? 20 : 0;
        case COLORRES:
            return palette ? 18 : 24;
        case PHYSICALWIDTH:
            return dc->printer ? m.width : 0;
        case PHYSICALHEIGHT:
            return dc->printer ? m.height : 0;
        default:
            return 0;
    }
}
