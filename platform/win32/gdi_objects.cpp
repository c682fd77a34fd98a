// Pens, brushes, fonts, bitmaps, palettes and regions: creation, stock objects, deletion and
// GetObject; and the system palette of the 8-bit display.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// A bitmap bigger than this many pixels is refused (about 1 GB of pixels).
constexpr long long kMaxBitmapPixels = 1LL << 28;

// Ties a plain delete to a concrete type, so that h32_DestroyThunk can hand it an object the
// handle table knows only as an H32Object. It fits types whose destructor frees everything they
// own; bitmaps need destroyBitmap.
template <class T>
void destroyPlain(T* object) {
    delete object;
}

// The cairo surface is a counted reference that the GdiBitmap destructor is not relied on to drop,
// so it is released here first. Both the handle's destroy callback and the failure path in
// newBitmap come through here.
void destroyBitmap(GdiBitmap* bitmap) {
    if (bitmap->surface) cairo_surface_destroy(bitmap->surface);
    delete bitmap;
}

// Creates an object and enters it in the handle table. Until h32_Alloc succeeds the object belongs
// to this function, which deletes it on failure; afterwards it must go through h32_Free instead.
template <class T>
T* allocObject(int type) {
    T* object = new (std::nothrow) T;
    if (!object) return nullptr;
    // Set before the object is registered, so no live handle ever refers to an object without its
    // way of being destroyed.
    object->destroy = h32_DestroyThunk<T, destroyPlain<T>>;
    if (!h32_Alloc(object, type)) {
        delete object;
        return nullptr;
    }
    return object;
}

// As allocObject, but marks the object as stock before its handle exists. DeleteObject answers
// TRUE for such an object and leaves it alone, and SetPaletteEntries refuses to change it.
template <class T>
T* allocStock(int type) {
    T* object = new (std::nothrow) T;
    if (!object) return nullptr;
    object->stock = true;
    object->destroy = h32_DestroyThunk<T, destroyPlain<T>>;
    if (!h32_Alloc(object, type)) {
        delete object;
        return nullptr;
    }
    return object;
}

// The 20 static colours of the system palette: 10 at the start, 10 at the end.
constexpr PALETTEENTRY kStaticLow[10] = {
    {0, 0, 0, 0},     {128, 0, 0, 0},   {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0}, {0, 128, 128, 0}, {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
};
constexpr PALETTEENTRY kStaticHigh[10] = {
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},
    {0, 255, 0, 0},     {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},
    {0, 255, 255, 0},   {255, 255, 255, 0},
};

// The 256 colours of the display as 0x00RRGGBB. An entry takes part in colour matching only while
// its used flag is set. Entries 0 to 9 and 246 to 255 are the static ones; realising and resetting
// touch only 10 to 245.
struct SystemPalette {
    std::uint32_t color[256] = {};
    bool used[256] = {};
};

SystemPalette& systemPalette() {
    // Built on first use by the lambda, so the static entries are in place before any caller can
    // look at the table.
    static SystemPalette palette = [] {
        SystemPalette p;
        for (int i = 0; i < 10; ++i) {
            p.color[i] =
                (kStaticLow[i].peRed << 16) | (kStaticLow[i].peGreen << 8) | kStaticLow[i].peBlue;
            // The upper ten go to the far end: kStaticHigh[3], pure red, lands at index 249 as
            // 0xFF0000.
            p.color[246 + i] = (kStaticHigh[i].peRed << 16) | (kStaticHigh[i].peGreen << 8) |
                               kStaticHigh[i].peBlue;
            p.used[i] = p.used[246 + i] = true;
        }
        return p;
    }();
    return palette;
}

// Squared distance over the three channels, with no weighting. The largest result is 3 * 255 * 255
// = 195075, so it fits an int and stays below the 1 << 30 that the searches start from.
int colorDistance(std::uint32_t a, std::uint32_t b) {
    int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Packs the entry in the layout the system palette uses, so the two can be compared directly; {10,
// 20, 30} becomes 0x0A141E. The peFlags byte is dropped.
std::uint32_t entryPixel(const PALETTEENTRY& e) {
    return (std::uint32_t(e.peRed) << 16) | (std::uint32_t(e.peGreen) << 8) | e.peBlue;
}

// Filled lazily by GetStockObject, one slot for each stock index. A slot stays null when its index
// has no object or when creating it failed.
HGDIOBJ stockObjects[DEFAULT_GUI_FONT + 1] = {};
HBITMAP defaultBitmap = nullptr;

// Builds the stock object for one index and returns its handle, or null for an index without a
// case or when allocation fails. It does not look for an existing object; GetStockObject does that
// and keeps the result.
HGDIOBJ makeStock(int i) {
    auto pen = [](UINT style, COLORREF color) -> HGDIOBJ {
        GdiPen* p = allocStock<GdiPen>(H32_PEN);
        if (!p) return nullptr;
        p->log = {style, {0, 0}, color};
        return p->handle;
    };
    auto brush = [](UINT style, COLORREF color) -> HGDIOBJ {
        GdiBrush* b = allocStock<GdiBrush>(H32_BRUSH);
        if (!b) return nullptr;
        b->log = {style, color, 0};
        return b->handle;
    };
    auto font = [](LONG height, LONG weight, BYTE pitch, const char* face) -> HGDIOBJ {
        GdiFont* f = allocStock<GdiFont>(H32_FONT);
        if (!f) return nullptr;
        f->log.lfHeight = height;
        f->log.lfWeight = weight;
        f->log.lfPitchAndFamily = pitch;
        std::strncpy(f->log.lfFaceName, face, LF_FACESIZE - 1);
        return f->handle;
    };
    switch (i) {
        case WHITE_BRUSH:
            return brush(BS_SOLID, RGB(255, 255, 255));
        case LTGRAY_BRUSH:
            return brush(BS_SOLID, RGB(192, 192, 192));
        case GRAY_BRUSH:
            return brush(BS_SOLID, RGB(128, 128, 128));
        case DKGRAY_BRUSH:
            return brush(BS_SOLID, RGB(64, 64, 64));
        case BLACK_BRUSH:
            return brush(BS_SOLID, RGB(0, 0, 0));
        case NULL_BRUSH:
            return brush(BS_NULL, 0);
        case WHITE_PEN:
            return pen(PS_SOLID, RGB(255, 255, 255));
        case BLACK_PEN:
            return pen(PS_SOLID, RGB(0, 0, 0));
        case NULL_PEN:
            return pen(PS_NULL, 0);
        // The three indexes share a description but not an object: each gets its own handle in its
        // own slot.
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            return font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier New");
        case ANSI_VAR_FONT:
            return font(13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "Arial");
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
            return font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "Arial");
        case DEFAULT_GUI_FONT:
            // A negative height asks for the character height, whereas the positive ones above ask
            // for the cell height, which includes internal leading.
            return font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "Arial");
        case DEFAULT_PALETTE: {
            GdiPalette* p = allocStock<GdiPalette>(H32_PALETTE);
            if (!p) return nullptr;
            // The logical palette holds the 20 static colours back to back, so its indexes differ
            // from the system's from 10 onwards: white is entry 19 here and entry 255 there.
            p->entries.assign(std::begin(kStaticLow), std::end(kStaticLow));
            p->entries.insert(p->entries.end(), std::begin(kStaticHigh), std::end(kStaticHigh));
            return p->handle;
        }
        default:
            return nullptr;
    }
}

// Makes a 32-bit bitmap with its surface and handle, or returns null with everything released. It
// does not paint the surface; a caller that needs a given content must draw it.
GdiBitmap* newBitmap(int width, int height, bool stock) {
    // The product is taken in 64 bits, since two large ints could overflow before the comparison.
    // 16384 x 16384 is exactly the limit and passes; one more column is refused.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxBitmapPixels)
        return nullptr;
    GdiBitmap* bitmap = new (std::nothrow) GdiBitmap;
    if (!bitmap) return nullptr;
    bitmap->stock = stock;
    bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // cairo reports failure through the status of a surface object and never through a null
    // pointer, and that error surface is also destroyed like a normal one.
    if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(bitmap->surface);
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->destroy = h32_DestroyThunk<GdiBitmap, destroyBitmap>;
    if (!h32_Alloc(bitmap, H32_BITMAP)) {
        destroyBitmap(bitmap);
        return nullptr;
    }
    return bitmap;
}

// Resolves a handle only if it names one of the six types derived from GdiObject. The type check
// must come before the cast: a DC or a metafile lives in the same handle table but lacks the stock
// and selections fields.
GdiObject* gdiObject(HGDIOBJ h) {
    H32Object* o = h32_Get(h, H32_ANY);
    if (!o) return nullptr;
    switch (o->type) {
        case H32_PEN:
        case H32_BRUSH:
        case H32_FONT:
        case H32_BITMAP:
        case H32_PALETTE:
        case H32_REGION:
            return static_cast<GdiObject*>(o);
        default:
            return nullptr;
    }
}

}  // namespace

GdiPen* gdi_Pen(HPEN h) {
    return h32_GetAs<GdiPen>(h, H32_PEN);
}
GdiBrush* gdi_Brush(HBRUSH h) {
    return h32_GetAs<GdiBrush>(h, H32_BRUSH);
}
GdiFont* gdi_Font(HFONT h) {
    return h32_GetAs<GdiFont>(h, H32_FONT);
}
GdiBitmap* gdi_Bitmap(HBITMAP h) {
    return h32_GetAs<GdiBitmap>(h, H32_BITMAP);
}
GdiPalette* gdi_Palette(HPALETTE h) {
    return h32_GetAs<GdiPalette>(h, H32_PALETTE);
}

// Counts selections rather than setting a flag, so an object selected more than once stays
// protected from DeleteObject until the last selection ends. Each call needs a matching
// gdi_Unselect; an unknown handle is ignored.
void gdi_Select(HGDIOBJ h) {
    if (GdiObject* o = gdiObject(h)) ++o->selections;
}

void gdi_Unselect(HGDIOBJ h) {
    GdiObject* o = gdiObject(h);
    // A count of zero is left alone, so an unmatched call cannot take it below zero.
    if (!o || o->selections == 0) return;
    --o->selections;
    // With its last selection gone the bitmap belongs to no DC, so the back pointer is cleared.
    if (o->type == H32_BITMAP && o->selections == 0) static_cast<GdiBitmap*>(o)->dc = nullptr;
}

// One shared 1 x 1 bitmap, made on demand and made again if its handle no longer resolves. Being
// stock, it survives DeleteObject. The result is null when it cannot be created.
HBITMAP gdi_DefaultBitmap() {
    if (!defaultBitmap || !gdi_Bitmap(defaultBitmap)) {
        GdiBitmap* b = newBitmap(1, 1, true);
        defaultBitmap = b ? static_cast<HBITMAP>(b->handle) : nullptr;
    }
    return defaultBitmap;
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i < 0 || i > DEFAULT_GUI_FONT) return nullptr;
    HGDIOBJ& slot = stockObjects[i];
    // The stored handle is checked as well as tested for null, so an object that has left the
    // handle table is replaced. A failed creation leaves the slot null and the next call tries
    // again.
    if (!slot || !h32_Get(slot, H32_ANY)) slot = makeStock(i);
    return slot;
}

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (GDI_FAILS("CreatePen")) return nullptr;
    // The accepted styles form one continuous range, so two comparisons cover them; anything
    // outside it gives null.
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) return nullptr;
    GdiPen* pen = allocObject<GdiPen>(H32_PEN);
    if (!pen) return nullptr;
    // A negative width is stored as 0. Only the x part of the width point is used; y stays 0.
    pen->log = {static_cast<UINT>(iStyle), {std::max(cWidth, 0), 0}, color};
    return static_cast<HPEN>(pen->handle);
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen) {
    if (!plpen) return nullptr;
    return CreatePen(static_cast<int>(plpen->lopnStyle), plpen->lopnWidth.x, plpen->lopnColor);
}

// The solid and hatched creators end up here, so the style checks and the allocation exist once.
// Pattern and DIB brushes are refused with null.
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush) {
    if (GDI_FAILS("CreateBrushIndirect")) return nullptr;
    if (!plbrush) return nullptr;
    if (plbrush->lbStyle != BS_SOLID && plbrush->lbStyle != BS_NULL &&
        plbrush->lbStyle != BS_HATCHED)
        return nullptr;
    // lbHatch is unsigned, so the upper bound alone is enough. It is checked only for hatched
    // brushes, because the other styles do not use the field.
    if (plbrush->lbStyle == BS_HATCHED && plbrush->lbHatch > HS_DIAGCROSS) return nullptr;
    GdiBrush* brush = allocObject<GdiBrush>(H32_BRUSH);
    if (!brush) return nullptr;
    brush->log = *plbrush;
    return static_cast<HBRUSH>(brush->handle);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    if (GDI_FAILS("CreateSolidBrush")) return nullptr;
    LOGBRUSH lb = {BS_SOLID, color, 0};
    return CreateBrushIndirect(&lb);
}

// The range is checked while iHatch is still signed, before it is widened to ULONG_PTR for the
// LOGBRUSH.
HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color) {
    if (GDI_FAILS("CreateHatchBrush")) return nullptr;
    if (iHatch < HS_HORIZONTAL || iHatch > HS_DIAGCROSS) return nullptr;
    LOGBRUSH lb = {BS_HATCHED, color, static_cast<ULONG_PTR>(iHatch)};
    return CreateBrushIndirect(&lb);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (GDI_FAILS("CreateFontIndirectA")) return nullptr;
    if (!lplf) return nullptr;
    GdiFont* font = allocObject<GdiFont>(H32_FONT);
    if (!font) return nullptr;
    font->log = *lplf;
    // The caller's face name may fill the whole array without a terminator; forcing the last byte
    // to 0 lets later code read it as a string.
    font->log.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(font->handle);
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                         DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                         DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                         DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    if (GDI_FAILS("CreateFontA")) return nullptr;
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = static_cast<BYTE>(bItalic);
    lf.lfUnderline = static_cast<BYTE>(bUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    // The structure was zeroed and at most LF_FACESIZE - 1 characters are copied, so a longer name
    // is cut and still terminated. A null name leaves the field empty.
    if (pszFaceName) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (GDI_FAILS("CreateCompatibleBitmap")) return nullptr;
    if (!gdi_GetDC(hdc)) return nullptr;
    // A zero size yields the shared stock bitmap instead of a new one. Deleting it reports success
    // and changes nothing, so callers need not treat it specially. Negative sizes go on to
    // newBitmap and fail there.
    if (cx == 0 || cy == 0) return gdi_DefaultBitmap();
    GdiBitmap* bitmap = newBitmap(cx, cy, false);
    if (!bitmap) return nullptr;
    // New device bitmaps start black.
    cairo_t* cr = cairo_create(bitmap->surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return static_cast<HBITMAP>(bitmap->handle);
}

HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2) {
    if (GDI_FAILS("CreateRectRgn")) return nullptr;
    GdiRegion* region = allocObject<GdiRegion>(H32_REGION);
    if (!region) return nullptr;
    // The corners may come in any order: (10, 10, 0, 5) is stored as left 0, top 5, right 10,
    // bottom 10.
    RECT r = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    // A rectangle without area is not stored. The region is still valid, with an empty list, which
    // GetRgnBox reports as NULLREGION.
    if (r.left < r.right && r.top < r.bottom) region->rects.push_back(r);
    return static_cast<HRGN>(region->handle);
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect) {
    if (!lprect) return nullptr;
    return CreateRectRgn(lprect->left, lprect->top, lprect->right, lprect->bottom);
}

// Finds the smallest rectangle around all the region's rectangles. {0,0,10,10} and {20,5,30,40}
// give {0,0,30,40} and COMPLEXREGION; a single rectangle is its own box and gives SIMPLEREGION.
int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc) {
    GdiRegion* region = h32_GetAs<GdiRegion>(hrgn, H32_REGION);
    if (!region || !lprc) return ERROR;
    if (region->rects.empty()) {
        *lprc = {0, 0, 0, 0};
        return NULLREGION;
    }
    RECT box = region->rects[0];
    for (const RECT& r : region->rects) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    *lprc = box;
    return region->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Deletes only what no DC has selected. A selected object is refused with FALSE and is not queued,
// so the caller must deselect it and ask again.
BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    if (GDI_FAILS("DeleteObject")) return FALSE;
    GdiObject* o = gdiObject(ho);
    if (!o) return FALSE;
    if (o->stock) return TRUE;  // stock objects are never deleted
    if (o->selections > 0) return FALSE;
    return h32_Free(ho) ? TRUE : FALSE;
}

int WINAPI GetObjectType(HGDIOBJ h) {
    H32Object* o = h32_Get(h, H32_ANY);
    if (!o) return 0;
    switch (o->type) {
        case H32_PEN:
            return OBJ_PEN;
        case H32_BRUSH:
            return OBJ_BRUSH;
        case H32_FONT:
            return OBJ_FONT;
        case H32_BITMAP:
            return OBJ_BITMAP;
        case H32_PALETTE:
            return OBJ_PAL;
        case H32_REGION:
            return OBJ_REGION;
        case H32_METAFILE:
            return OBJ_METAFILE;
        case H32_ENHMETAFILE:
            return OBJ_ENHMETAFILE;
        case H32_DC:
            // Memory DCs share their handle type with the other DCs, so the kind field has to tell
            // them apart.
            return static_cast<GdiDC*>(o)->kind == GDI_DC_MEMORY ? OBJ_MEMDC : OBJ_DC;
        default:
            return 0;
    }
}

int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    H32Object* o = h32_Get(h, H32_ANY);
    if (!o) return 0;
    // The common answer for every type: a null buffer asks for the size, a buffer that is too
    // small gets 0 and is not written to, and otherwise the whole structure is copied and its size
    // returned.
    auto copyOut = [&](const void* data, int size) {
        if (!pv) return size;
        if (c < size) return 0;
        std::memcpy(pv, data, static_cast<size_t>(size));
        return size;
    };
    switch (o->type) {
        case H32_PEN:
            return copyOut(&static_cast<GdiPen*>(o)->log, sizeof(LOGPEN));
        case H32_BRUSH:
            return copyOut(&static_cast<GdiBrush*>(o)->log, sizeof(LOGBRUSH));
        case H32_FONT:
            return copyOut(&static_cast<GdiFont*>(o)->log, sizeof(LOGFONTA));
        case H32_PALETTE: {
            // For a palette the answer is the number of entries, not the entries themselves; those
            // come from GetPaletteEntries.
            WORD count = static_cast<WORD>(static_cast<GdiPalette*>(o)->entries.size());
            return copyOut(&count, sizeof(WORD));
        }
        case H32_BITMAP: {
            GdiBitmap* b = static_cast<GdiBitmap*>(o);
            // Every bitmap is described as one plane of 32 bits, so a width of 10 gives 40 bytes a
            // row. The pixel pointer is null: the pixels are not exposed through this call.
            BITMAP bm = {0, b->width, b->height, b->width * 4, 1, 32, nullptr};
            return copyOut(&bm, sizeof(BITMAP));
        }
        default:
            return 0;
    }
}

// Palettes

HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal) {
    if (GDI_FAILS("CreatePalette")) return nullptr;
    if (!plpal || plpal->palNumEntries == 0) return nullptr;
    GdiPalette* palette = allocObject<GdiPalette>(H32_PALETTE);
    if (!palette) return nullptr;
    // The object already has a handle when the entries are copied, so running out of memory must
    // undo it through h32_Free; a bare delete would leave the table pointing at freed memory.
    try {
        palette->entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    } catch (const std::bad_alloc&) {
        h32_Free(palette->handle);
        return nullptr;
    }
    return static_cast<HPALETTE>(palette->handle);
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                              LPPALETTEENTRY pPalEntries) {
    GdiPalette* palette = gdi_Palette(hpal);
    if (!palette) return 0;
    UINT size = static_cast<UINT>(palette->entries.size());
    // Without a buffer the call is a size query, answered before iStart is looked at.
    if (!pPalEntries) return size;
    if (iStart >= size) return 0;
    // Subtracting is sound because iStart is below size, and it avoids the overflow that iStart +
    // cEntries could have. With 256 entries, a start of 250 and a count of 10, n is 6.
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(palette->entries.begin() + iStart, n, pPalEntries);
    return n;
}

// Overwrites entries in place and never makes the palette longer; entries past the end are left
// out of the count. The system palette does not change until the palette is realised again.
UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries,
                              const PALETTEENTRY* pPalEntries) {
    GdiPalette* palette = gdi_Palette(hpal);
    if (!palette || palette->stock || !pPalEntries) return 0;
    UINT size = static_cast<UINT>(palette->entries.size());
    if (iStart >= size) return 0;
    UINT n = std::min(cEntries, size - iStart);
    std::copy_n(pPalEntries, n, palette->entries.begin() + iStart);
    return n;
}

// Linear search of the logical palette. On equal distances the lower index wins, because only a
// strictly smaller distance replaces the best. An empty palette answers 0, a bad handle
// CLR_INVALID.
UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color) {
    GdiPalette* palette = gdi_Palette(h);
    if (!palette) return CLR_INVALID;
    // The mask drops the top byte of the COLORREF, which can hold palette flags, and the
    // conversion gives the same channel order as entryPixel.
    std::uint32_t want = gdi_PixelFromColorref(color & 0xFFFFFF);
    UINT best = 0;
    int bestDistance = 1 << 30;
    for (size_t i = 0; i < palette->entries.size(); ++i) {
        int d = colorDistance(want, entryPixel(palette->entries[i]));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

// The system palette

// Nearest-entry answers are cached until the system palette changes.
struct NearestCache {
    // Keys and indexes start uninitialised; a slot's contents mean something only when its stamp
    // equals the current generation.
    std::uint32_t key[4096];
    std::uint8_t index[4096];
    // Starts at 1 while the stamps start at 0, so every slot is stale at first. Adding one to it
    // empties the whole cache without touching the 4096 slots.
    std::uint32_t generation = 1;
    std::uint32_t stamp[4096] = {};
};

NearestCache& nearestCache() {
    static NearestCache* cache = new NearestCache;
    return *cache;
}

// Maps a 0x00RRGGBB colour to the closest used system entry. The cache is direct-mapped: colours
// that share a slot simply replace each other, which costs a new search but never gives a wrong
// index.
int gdi_SystemNearest(std::uint32_t pixel) {
    pixel &= 0xFFFFFF;
    NearestCache& cache = nearestCache();
    // Multiplicative hashing: the product wraps at 32 bits and its top 12 bits give a slot from 0
    // to 4095. Pixel 1, for example, goes to slot 2531.
    unsigned slot = (pixel * 2654435761u) >> 20;
    // The stamp is tested before the key, since a key that was never written must not be trusted.
    // The full pixel is then compared, because many colours hash to the same slot.
    if (cache.stamp[slot] == cache.generation && cache.key[slot] == pixel) return cache.index[slot];
    SystemPalette& p = systemPalette();
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        // Free entries are skipped, whatever colour they hold. The static entries stay in use, so
        // the search always finds a candidate.
        if (!p.used[i]) continue;
        int d = colorDistance(pixel, p.color[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    cache.stamp[slot] = cache.generation;
    cache.key[slot] = pixel;
    cache.index[slot] = static_cast<std::uint8_t>(best);
    return best;
}

std::uint32_t gdi_SystemColor(int index) {
    // The mask keeps the access inside the table: 256 reads entry 0.
    return systemPalette().color[index & 0xFF];
}

// Returns the display to its static colours. The new generation discards cached answers that may
// point to entries freed here.
void gdi_ResetSystemPalette() {
    SystemPalette& p = systemPalette();
    ++nearestCache().generation;
    for (int i = 10; i < 246; ++i) {
        p.used[i] = false;
        p.color[i] = 0;
    }
}

// Realises a logical palette on the 8-bit display: colours without an exact system entry take
// free entries (a foreground palette first frees every entry but the static ones). Answers the
// number of system entries that changed.
UINT gdi_RealizeSystem(const GdiPalette* palette, bool background) {
    SystemPalette& p = systemPalette();
    // A full copy, because the freeing below would otherwise hide which entries really differ at
    // the end.
    SystemPalette before = p;
    // Only the flags are cleared. The entries are then refilled from 10 upwards, so realising the
    // same foreground palette twice puts each colour back in its place and reports 0 changes.
    if (!background)
        for (int i = 10; i < 246; ++i)
            p.used[i] = false;
    for (const PALETTEENTRY& e : palette->entries) {
        std::uint32_t want = entryPixel(e);
        bool found = false;
        // Static entries and those just taken count as matches, so duplicates share one entry.
        // After a reset, red, {10,20,30} and {10,20,30} again use static entry 249 and then entry
        // 10 twice: one change.
        for (int i = 0; i < 256 && !found; ++i)
            found = p.used[i] && p.color[i] == want;
        if (found) continue;
        // Takes the lowest free entry. When none is left the colour gets no entry of its own, and
        // gdi_SystemNearest maps it to the closest one in use.
        for (int i = 10; i < 246; ++i) {
            if (p.used[i]) continue;
            p.used[i] = true;
            p.color[i] = want;
            break;
        }
    }
    UINT changed = 0;
    // An entry counts when it was taken or freed, or when it is in use with another colour. The
    // static entries cannot change and are not compared.
    for (int i = 10; i < 246; ++i)
        if (before.used[i] != p.used[i] || (p.used[i] && before.color[i] != p.color[i])) ++changed;
    // Without a change the cached nearest answers still hold, so they are kept.
    if (changed) ++nearestCache().generation;
    return changed;
}

// Answers only for a DC that uses a palette. A null buffer gives the table size, 256; a range
// running past the end is shortened, so a start of 250 with a count of 10 copies 6 entries.
UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries,
                                    LPPALETTEENTRY pPalEntries) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc || !gdi_UsesPalette(dc)) return 0;
    if (!pPalEntries) return 256;
    if (iStart >= 256) return 0;
    UINT n = std::min<UINT>(cEntries, 256 - iStart);
    for (UINT i = 0; i < n; ++i) {
        std::uint32_t c = systemPalette().color[iStart + i];
        pPalEntries[i] = {BYTE(c >> 16), BYTE(c >> 8), BYTE(c), 0};
    }
    return n;
}
