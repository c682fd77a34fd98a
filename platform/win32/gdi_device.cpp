// Device contexts made by driver name (the display) and bitmaps made from a size and format.
// Every bitmap keeps 32-bit pixels whatever format it was asked for: drawing on it is in full
// colour, and its colours are reduced when they are read back at a lower depth (GetDIBits).
#include <strings.h>
#include <cstring>
#include <new>

#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// As for the other bitmaps: about 1 GB of pixels at most.
constexpr long long kMaxBitmapPixels = 1LL << 28;

void destroyBitmap(GdiBitmap* bitmap) {
    if (bitmap->surface) cairo_surface_destroy(bitmap->surface);
    delete bitmap;
}

bool knownDepth(UINT bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

HDC WINAPI CreateDCA(LPCSTR pwszDriver, LPCSTR, LPCSTR, const DEVMODEA*) {
    if (GDI_FAILS("CreateDCA")) return nullptr;
    // Only the display has a driver here; printers come from the print dialog.
    if (!pwszDriver || strcasecmp(pwszDriver, "DISPLAY") != 0) return nullptr;
    return gdi_CreateWindowDC(nullptr);
}

HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount,
                            const void* lpBits) {
    if (GDI_FAILS("CreateBitmap")) return nullptr;
    if (nPlanes != 1 || !knownDepth(nBitCount) || nWidth < 0 || nHeight < 0) return nullptr;
    if (nWidth == 0 || nHeight == 0) return gdi_DefaultBitmap();
    if (static_cast<long long>(nWidth) * nHeight > kMaxBitmapPixels) return nullptr;
    // Initial bits are taken only in the stored format (B, G, R, x rows).
    if (lpBits && nBitCount != 32) return nullptr;
    GdiBitmap* bitmap = new (std::nothrow) GdiBitmap;
    if (!bitmap) return nullptr;
    bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, nWidth, nHeight);
    if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) {
        destroyBitmap(bitmap);
        return nullptr;
    }
    bitmap->width = nWidth;
    bitmap->height = nHeight;
    bitmap->destroy = h32_DestroyThunk<GdiBitmap, destroyBitmap>;
    cairo_surface_flush(bitmap->surface);
    unsigned char* data = cairo_image_surface_get_data(bitmap->surface);
    const int stride = cairo_image_surface_get_stride(bitmap->surface);
    const auto* from = static_cast<const unsigned char*>(lpBits);
    for (int y = 0; y < nHeight; ++y) {
        unsigned char* row = data + static_cast<size_t>(y) * stride;
        // New bitmaps start black, as their bits would be zero.
        if (from)
            std::memcpy(row, from + static_cast<size_t>(y) * nWidth * 4,
                        static_cast<size_t>(nWidth) * 4);
        else
            std::memset(row, 0, static_cast<size_t>(nWidth) * 4);
    }
    cairo_surface_mark_dirty(bitmap->surface);
    if (!h32_Alloc(bitmap, H32_BITMAP)) {
        destroyBitmap(bitmap);
        return nullptr;
    }
    return static_cast<HBITMAP>(bitmap->handle);
}
