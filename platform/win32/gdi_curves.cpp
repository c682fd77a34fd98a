// Arcs, chords, pies and rounded rectangles, on the pixel rules of gdi_raster.h:
// - Arc, Chord and Pie take the pixels that Ellipse would give for their box (outline for the
//   pen, interior for the brush) whose centres lie in the sweep that runs counterclockwise, as
//   seen on the device, from the radial through the start point to the radial through the end
//   point; equal radials sweep the whole ellipse. Pie adds pen lines from the centre to the ends
//   of the arc and fills the interior pixels of the sweep; Chord adds the line between the ends
//   and fills the interior pixels on the arc's side of it. The ends are the pixels holding the
//   points where the radials meet the ellipse.
// - RoundRect covers the pixels whose centres lie in the rectangle with quarter-ellipse corners of
//   the given width and height; a cosmetic pen takes the covered pixels with a 4-neighbour
//   outside, a wider pen w the ring from (w - 1) / 2 outside to the rest of w inside, the brush
//   the others. With a null pen the box shrinks by one on the right and bottom, as for Ellipse.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/win32/gdi_raster.h"
#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A drawing call's DC, target and clip.
struct Target {
    GdiDC* dc = nullptr;
    GdiTarget t;
    std::vector<RECT> clip;
    RECT bounds{};
    bool ok = false;

    explicit Target(HDC hdc) {
        dc = gdi_GetDC(hdc);
        if (!dc || !gdi_AcquireTarget(dc, &t)) return;
        clip = gdi_EffectiveClip(dc, t);
        bounds = gdi_ClipBounds(clip);
        ok = true;
    }
    ~Target() {
        if (t.surface) gdi_ReleaseTarget(&t);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    bool Mask(Coverage& c, const RECT& box) const {
        RECT r = gdi_Intersect(box, bounds);
        if (r.left >= r.right || r.top >= r.bottom) return false;
        return c.Init(r);
    }
};

RECT deviceBox(const GdiDC* dc, int left, int top, int right, int bottom) {
    POINT a = gdi_ToDevice(dc, left, top), b = gdi_ToDevice(dc, right, bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

RECT grown(const RECT& r, int by) {
    return {raster_Clamp(r.left - 1LL - by), raster_Clamp(r.top - 1LL - by),
            raster_Clamp(r.right + 1LL + by), raster_Clamp(r.bottom + 1LL + by)};
}

// Pixels of `fill` that the pen covers take the pen only.
void subtract(Coverage& fill, const Coverage& pen) {
    for (int y = fill.y0; y < fill.y0 + fill.h; ++y)
        for (int x = fill.x0; x < fill.x0 + fill.w; ++x)
            if (pen.At(x, y) != COVER_NONE)
                fill.v[static_cast<size_t>(y - fill.y0) * fill.w + (x - fill.x0)] = COVER_NONE;
}

template <class Keep>
void keepOnly(Coverage& c, Keep keep) {
    for (int y = c.y0; y < c.y0 + c.h; ++y)
        for (int x = c.x0; x < c.x0 + c.w; ++x) {
            std::uint8_t& v = c.v[static_cast<size_t>(y - c.y0) * c.w + (x - c.x0)];
            if (v != COVER_NONE && !keep(x + 0.5, y + 0.5)) v = COVER_NONE;
        }
}

void penLine(Coverage& c, POINT a, POINT b, int width) {
    if (width == 1)
        raster_CosmeticLine(c, a, b, nullptr);
    else
        raster_WideLine(c, a, b, width);
}

enum ArcKind { ARC_OPEN, ARC_CHORD, ARC_PIE };

BOOL arcShape(HDC hdc, ArcKind kind, int left, int top, int right, int bottom, int xs, int ys,
              int xe, int ye) {
    Target d(hdc);
    if (!d.dc) return FALSE;
    if (!d.ok) return TRUE;
    RECT r = deviceBox(d.dc, left, top, right, bottom);
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    const int width = gdi_PenWidth(d.dc);
    GdiPaint brush = kind == ARC_OPEN ? GdiPaint{true} : gdi_BrushPaint(d.dc);
    Coverage pen, fill;
    const RECT box = grown(r, width);
    const bool havePen = width > 0 && d.Mask(pen, box);
    const bool haveFill = !brush.none && d.Mask(fill, box);
    if (!havePen && !haveFill) return TRUE;
    raster_Ellipse(havePen ? &pen : nullptr, haveFill ? &fill : nullptr, r, width);

    // The ellipse Ellipse used (a null pen shrinks its box).
    const double right2 = width > 0 ? r.right : r.right - 1.0;
    const double bottom2 = width > 0 ? r.bottom : r.bottom - 1.0;
    const double cx = (r.left + right2) / 2, cy = (r.top + bottom2) / 2;
    const double rx = (right2 - r.left) / 2, ry = (bottom2 - r.top) / 2;
    const POINT s = gdi_ToDevice(d.dc, xs, ys), e = gdi_ToDevice(d.dc, xe, ye);
    auto angleOf = [&](double x, double y) {
        double a = (x == cx && y == cy) ? 0 : std::atan2(cy - y, x - cx);
        return a < 0 ? a + kTwoPi : a;
    };
    const double start = angleOf(s.x, s.y), end = angleOf(e.x, e.y);
    double span = std::fmod(end - start + kTwoPi, kTwoPi);
    if (span == 0) span = kTwoPi;
    auto inSweep = [&](double x, double y) {
        return std::fmod(angleOf(x, y) - start + kTwoPi, kTwoPi) <= span;
    };
    // Where the radial at angle `a` meets the ellipse.
    auto onEllipse = [&](double a, double* x, double* y) {
        double c = std::cos(a), sn = std::sin(a);
        double k = 0;
        if (rx > 0 && ry > 0) k = 1 / std::sqrt((c / rx) * (c / rx) + (sn / ry) * (sn / ry));
        *x = cx + k * c;
        *y = cy - k * sn;
    };
    // The pixel holding that point.
    auto endPixel = [&](double a) {
        double x, y;
        onEllipse(a, &x, &y);
        long long px = static_cast<long long>(std::floor(x));
        long long py = static_cast<long long>(std::floor(y));
        px = std::clamp<long long>(px, r.left, std::max<long long>(r.left, r.right - 1));
        py = std::clamp<long long>(py, r.top, std::max<long long>(r.top, r.bottom - 1));
        return POINT{static_cast<LONG>(px), static_cast<LONG>(py)};
    };
    const POINT p0 = endPixel(start), p1 = endPixel(start + span);
    const POINT centre = {static_cast<LONG>(std::floor(cx)), static_cast<LONG>(std::floor(cy))};

    if (havePen) {
        keepOnly(pen, inSweep);
        if (kind == ARC_PIE) {
            penLine(pen, centre, p0, width);
            penLine(pen, centre, p1, width);
        } else if (kind == ARC_CHORD) {
            penLine(pen, p0, p1, width);
        }
    }
    if (haveFill) {
        if (kind == ARC_PIE) {
            keepOnly(fill, inSweep);
        } else {
            // The side of the chord that holds the middle of the arc.
            double mx, my;
            onEllipse(start + span / 2, &mx, &my);
            auto side = [&](double x, double y) {
                return (p1.x - p0.x) * (y - (p0.y + 0.5)) - (p1.y - p0.y) * (x - (p0.x + 0.5));
            };
            const double arcSide = side(mx, my);
            keepOnly(fill, [&](double x, double y) {
                double v = side(x, y);
                return span >= kTwoPi || (arcSide >= 0 ? v >= 0 : v <= 0);
            });
        }
        if (havePen) subtract(fill, pen);
        gdi_Compose(d.dc, d.t, d.clip, fill, brush, d.dc->s.rop2);
    }
    if (havePen) gdi_Compose(d.dc, d.t, d.clip, pen, gdi_PenPaint(d.dc), d.dc->s.rop2);
    return TRUE;
}

// Whether (x, y) lies in the rectangle l..r by t..b with corner radii rx, ry.
bool inRounded(double x, double y, double l, double t, double r, double b, double rx, double ry) {
    if (r <= l || b <= t || x < l || x > r || y < t || y > b) return false;
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) return true;
    double ex = x < l + rx ? l + rx : (x > r - rx ? r - rx : x);
    double ey = y < t + ry ? t + ry : (y > b - ry ? b - ry : y);
    double dx = (x - ex) / rx, dy = (y - ey) / ry;
    return dx * dx + dy * dy <= 1;
}

}  // namespace

BOOL WINAPI Arc(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    try {
        if (GDI_FAILS("Arc")) return FALSE;
        return arcShape(hdc, ARC_OPEN, x1, y1, x2, y2, x3, y3, x4, y4);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Chord(HDC hdc, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    try {
        if (GDI_FAILS("Chord")) return FALSE;
        return arcShape(hdc, ARC_CHORD, x1, y1, x2, y2, x3, y3, x4, y4);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Pie(HDC hdc, int left, int top, int right, int bottom, int xr1, int yr1, int xr2,
                int yr2) {
    try {
        if (GDI_FAILS("Pie")) return FALSE;
        return arcShape(hdc, ARC_PIE, left, top, right, bottom, xr1, yr1, xr2, yr2);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    try {
        if (GDI_FAILS("RoundRect")) return FALSE;
        Target d(hdc);
        if (!d.dc) return FALSE;
        if (!d.ok) return TRUE;
        RECT r = deviceBox(d.dc, left, top, right, bottom);
        if (r.left >= r.right || r.top >= r.bottom) return TRUE;
        const int penWidth = gdi_PenWidth(d.dc);
        const double rx = std::fabs(width * gdi_ScaleX(d.dc)) / 2;
        const double ry = std::fabs(height * gdi_ScaleY(d.dc)) / 2;
        GdiPaint brush = gdi_BrushPaint(d.dc);
        Coverage pen, fill;
        const RECT box = grown(r, penWidth);
        const bool havePen = penWidth > 0 && d.Mask(pen, box);
        const bool haveFill = !brush.none && d.Mask(fill, box);
        if (!havePen && !haveFill) return TRUE;
        const double l = r.left, t = r.top;
        const double rr = penWidth > 0 ? r.right : r.right - 1.0;
        const double b = penWidth > 0 ? r.bottom : r.bottom - 1.0;
        const double grow = penWidth > 1 ? (penWidth - 1) / 2 : 0;
        const double shrink = penWidth > 1 ? penWidth - grow : 0;
        auto covered = [&](double x, double y, double by) {
            return inRounded(x, y, l - by, t - by, rr + by, b + by, rx + by, ry + by);
        };
        const Coverage& any = havePen ? pen : fill;
        for (int y = any.y0; y < any.y0 + any.h; ++y)
            for (int x = any.x0; x < any.x0 + any.w; ++x) {
                double px = x + 0.5, py = y + 0.5;
                if (!covered(px, py, grow)) continue;
                bool edge = false;
                if (penWidth == 1)
                    edge = !covered(px - 1, py, 0) || !covered(px + 1, py, 0) ||
                           !covered(px, py - 1, 0) || !covered(px, py + 1, 0);
                else if (penWidth > 1)
                    edge = !covered(px, py, -shrink);
                Coverage* target = edge ? (havePen ? &pen : nullptr) : (haveFill ? &fill : nullptr);
                if (target) target->Set(x, y, COVER_FG);
            }
        if (haveFill) gdi_Compose(d.dc, d.t, d.clip, fill, brush, d.dc->s.rop2);
        if (havePen) gdi_Compose(d.dc, d.t, d.clip, pen, gdi_PenPaint(d.dc), d.dc->s.rop2);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
