// ExtTextOutA on top of TextOutA: the opaque rectangle, clipping to the rectangle, and character
// cells placed by the caller's spacing (each character drawn where the sum of the spacings before
// it puts it along the baseline).
#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "platform/win32/gdi_raster.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// Draws a string with optional background fill, clipping and caller-given spacing. ExtTextOutA
// maps the rectangle with deviceRect, which sorts the corners because a mapping may flip an axis,
// then fills it, narrows the DC's clip list and draws through TextOutA or spaced. The DC state is
// shared with TextOutA, so alignment and clip are changed before drawing and put back afterwards;
// the fill comes first so that it lies under the text.
RECT deviceRect(const GdiDC* dc, const RECT& r) {
    POINT a = gdi_ToDevice(dc, r.left, r.top), b = gdi_ToDevice(dc, r.right, r.bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Fills the device rectangle with the background colour, whatever the background mode.
void fillOpaque(GdiDC* dc, const RECT& device) {
    GdiTarget t;
    if (!gdi_AcquireTarget(dc, &t)) return;
    std::vector<RECT> clip = gdi_EffectiveClip(dc, t);
    // Coverage is made just for the part inside the clip bounds, so a huge rectangle costs no more
    // memory than the visible area.
    RECT box = gdi_Intersect(device, gdi_ClipBounds(clip));
    Coverage c;
    if (box.left < box.right && box.top < box.bottom && c.Init(box)) {
        std::fill(c.v.begin(), c.v.end(), COVER_FG);
        GdiPaint bg;
        bg.fg = gdi_ResolveColor(dc, dc->s.bkColor);
        // R2_COPYPEN is passed in place of the DC's own raster operation, so the fill replaces
        // what is there.
        gdi_Compose(dc, t, clip, c, bg, R2_COPYPEN);
    }
    gdi_ReleaseTarget(&t);
}

// Characters one by one at the offsets that the spacing gives.
BOOL spaced(HDC hdc, GdiDC* dc, int x, int y, LPCSTR s, int n, const INT* dx) {
    const UINT align = dc->s.textAlign;
    const bool updateCp = (align & TA_UPDATECP) != 0;
    POINT ref = updateCp ? dc->s.pos : POINT{x, y};
    long long total = 0;
    for (int i = 0; i < n; ++i)
        total += dx[i];
    double shift = 0;
    // TA_CENTER contains the TA_RIGHT bit, so it must be tested first and as a whole. With
    // spacings 10, 12 and 8 the total is 30: centred text starts at -15, right-aligned text at
    // -30.
    if ((align & TA_CENTER) == TA_CENTER)
        shift = -total / 2.0;
    else if (align & TA_RIGHT)
        shift = static_cast<double>(-total);
    LOGFONTA lf{};
    double escapement = 0;
    if (GetObjectA(dc->s.font, sizeof lf, &lf) == sizeof lf)
        escapement = lf.lfEscapement * 3.14159265358979323846 / 1800;
    // Along the baseline in device pixels.
    const double ux = std::cos(escapement) * gdi_ScaleX(dc);
    // Device y grows downwards, hence the minus: an escapement of 900 tenths of a degree makes the
    // text run up.
    const double uy = -std::sin(escapement) * gdi_ScaleX(dc);
    const POINT origin = gdi_ToDevice(dc, ref.x, ref.y);
    auto at = [&](double along) {
        auto clamp = [](double v) {
            constexpr double kLimit = kRasterLimit;
            return static_cast<int>(std::llround(std::clamp(v, -kLimit, kLimit)));
        };
        // Each position is computed from the origin, not from the previous character, so rounding
        // errors do not add up.
        return gdi_ToLogical(dc, clamp(origin.x + ux * along), clamp(origin.y + uy * along));
    };
    // Each TextOutA call must take its point as a left edge and leave the current position alone;
    // the vertical alignment bits stay.
    dc->s.textAlign = align & ~(TA_UPDATECP | TA_CENTER);
    BOOL ok = TRUE;
    double pen = shift;
    for (int i = 0; i < n && ok; ++i) {
        POINT p = at(pen);
        ok = TextOutA(hdc, p.x, p.y, s + i, 1);
        pen += dx[i];
    }
    dc->s.textAlign = align;
    if (updateCp && !((align & TA_CENTER) == TA_CENTER || (align & TA_RIGHT)))
        dc->s.pos = at(static_cast<double>(total));
    return ok;
}

}  // namespace

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCSTR lpString,
                        UINT c, const INT* lpDx) {
    try {
        if (GDI_FAILS("ExtTextOutA")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc || (c > 0 && !lpString) || c > INT_MAX) return FALSE;
        // Glyph indexes belong to a font's own numbering, which the stand-in does not expose.
        if (options & ETO_GLYPH_INDEX) return FALSE;
        const int n = static_cast<int>(c);
        RECT device{};
        if (lprect) device = deviceRect(dc, *lprect);
        if (lprect && (options & ETO_OPAQUE)) fillOpaque(dc, device);
        const bool clipped = lprect && (options & ETO_CLIPPED);
        const bool wasClipped = dc->s.clipped;
        std::vector<RECT> saved;
        if (clipped) {
            saved = dc->s.clip;
            std::vector<RECT> next;
            if (!wasClipped) {
                next.push_back(device);
            } else {
                for (const RECT& r : saved)
                    if (RECT i = gdi_Intersect(r, device); i.left < i.right && i.top < i.bottom)
                        next.push_back(i);
            }
            dc->s.clip = std::move(next);
            // Set even if the list came out empty: an empty list then means nothing is visible,
            // not that clipping is off.
            dc->s.clipped = true;
        }
        BOOL ok = lpDx && n > 0 ? spaced(hdc, dc, x, y, lpString, n, lpDx)
                                : TextOutA(hdc, x, y, lpString, n);
        if (clipped) {
            dc->s.clip = std::move(saved);
            dc->s.clipped = wasClipped;
        }
        return ok;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
