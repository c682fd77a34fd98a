// The control interface of the drawing stand-in (desktop_gdi.h) and the failure points that both
// halves of the platform consult.
#include <map>
#include <string>

#include "platform/win32/gdi_records.h"
#include "platform/win32/include/desktop_gdi.h"
#include "platform/win32/internal.h"

namespace {

// Holds 32 or 8, since desk_SetDisplayDepth rejects any other value before storing it.
int displayDepth = 32;

// Calls still to go before each armed failure.
std::map<std::string, int>& failures() {
    // Allocated once and never deleted, so a call that consults it during static destruction still
    // finds a live map.
    static auto* armed = new std::map<std::string, int>;
    return *armed;
}

// Fills `out` with a view, not a copy: `pixels` points into the surface's own memory and is valid
// only while the surface lives. The flush completes pending cairo drawing before that memory is
// read.
BOOL imageOf(cairo_surface_t* surface, DeskImage* out) {
    if (!surface || !out || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        return FALSE;
    cairo_surface_flush(surface);
    out->width = cairo_image_surface_get_width(surface);
    out->height = cairo_image_surface_get_height(surface);
    out->stride = cairo_image_surface_get_stride(surface);
    out->pixels = cairo_image_surface_get_data(surface);
    return out->pixels != nullptr;
}

// Relies on the GDI types being contiguous from H32_DC to H32_REGION, as does the summing loop in
// desk_GdiObjectCount.
bool isGdiType(int type) {
    return type >= H32_DC && type <= H32_REGION;
}

int h32TypeOf(int objType) {
    switch (objType) {
        case OBJ_PEN:
            return H32_PEN;
        case OBJ_BRUSH:
            return H32_BRUSH;
        case OBJ_DC:
        case OBJ_MEMDC:
            return H32_DC;
        case OBJ_PAL:
            return H32_PALETTE;
        case OBJ_FONT:
            return H32_FONT;
        case OBJ_BITMAP:
            return H32_BITMAP;
        case OBJ_REGION:
            return H32_REGION;
        default:
            return -1;
    }
}

}  // namespace

int gdi_DisplayDepth() {
    return displayDepth;
}

// Counts down one armed entry per call. Armed with 3, the first two calls leave 2 and 1 and return
// false; the third reaches 0, erases the entry and returns true, so later calls pass until the
// name is armed again.
bool win32_CallFails(const char* name) {
    auto& armed = failures();
    if (armed.empty() || !name) return false;
    auto it = armed.find(name);
    if (it == armed.end()) return false;
    if (--it->second > 0) return false;
    armed.erase(it);
    return true;
}

// Arming a name again replaces its remaining count; `nth` of 1 fails the very next call.
void desk_FailCall(const char* name, int nth) {
    if (!name || nth < 1) return;
    failures()[name] = nth;
}

void desk_ClearFailures() {
    failures().clear();
}

BOOL desk_SetDisplayDepth(int bits) {
    if (bits != 32 && bits != 8) return FALSE;
    displayDepth = bits;
    gdi_ResetSystemPalette();
    return TRUE;
}

int desk_DisplayDepth() {
    return displayDepth;
}

BOOL desk_ReadWindow(HWND hwnd, DeskImage* out) {
    if (!win32_WindowSurface) return FALSE;
    return imageOf(win32_WindowSurface(hwnd), out);
}

BOOL desk_ReadBitmap(HBITMAP hbm, DeskImage* out) {
    GdiBitmap* b = gdi_Bitmap(hbm);
    return b ? imageOf(b->surface, out) : FALSE;
}

BOOL desk_ReadDC(HDC hdc, DeskImage* out) {
    GdiDC* dc = gdi_GetDC(hdc);
    GdiTarget t;
    if (!dc || !gdi_AcquireTarget(dc, &t)) return FALSE;
    cairo_surface_t* surface = t.surface;
    gdi_ReleaseTarget(&t);
    return imageOf(surface, out);
}

COLORREF desk_PixelAt(const DeskImage& image, int x, int y) {
    if (!image.pixels || x < 0 || y < 0 || x >= image.width || y >= image.height)
        return CLR_INVALID;
    // Rows are `stride` bytes apart, which can exceed 4 * width. With stride 48, pixel (2, 3)
    // starts at byte 152; its bytes run blue, green, red.
    const unsigned char* p = image.pixels + static_cast<size_t>(y) * image.stride + 4 * x;
    return RGB(p[2], p[1], p[0]);
}

// OBJ_DC and OBJ_MEMDC give the same count, so adding both would count each DC twice.
int desk_GdiObjectCount(int objType) {
    if (objType == 0) {
        int sum = 0;
        for (int t = H32_DC; t <= H32_REGION; ++t)
            sum += h32_LiveCount(t);
        return sum;
    }
    int type = h32TypeOf(objType);
    return type < 0 ? 0 : h32_LiveCount(type);
}

std::string desk_ListGdiObjects() {
    std::string out;
    // The walk covers every handle type, so the callback skips those outside the GDI range. It
    // captures nothing and reaches the string through `context`.
    h32_ForEach(
        H32_ANY, false,
        [](H32Object* o, void* context) {
            if (!isGdiType(o->type)) return 0;
            char line[64];
            std::snprintf(line, sizeof line, "%s %p\n", h32_TypeName(o->type), o->handle);
            static_cast<std::string*>(context)->append(line);
            return 0;
        },
        &out);
    return out;
}
