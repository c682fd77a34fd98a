// Lines, polygons, rectangles, ellipses and pixels: each shape becomes coverage masks (the pixel
// rules of gdi_raster.h) that the pen and the brush are put through with the DC's ROP2 mode.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// Right and bottom edges are exclusive, so equal edges hold no pixel. Crossed edges, which
// gdi_Intersect returns for rectangles that don't meet, count as empty too.
bool emptyRect(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Bounding box in device pixels, widened by margin on each side. The extra 1 on right and bottom
// makes those edges exclusive: points (2,3) and (5,3) with margin 1 give {1, 2, 7, 5}. Reads p[0]
// first, so n must be at least 1.
RECT pointsBox(const POINT* p, int n, int margin) {
    RECT box = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        box.left = std::min(box.left, p[i].x);
        box.top = std::min(box.top, p[i].y);
        box.right = std::max(box.right, p[i].x);
        box.bottom = std::max(box.bottom, p[i].y);
    }
    return {raster_Clamp(box.left - margin), raster_Clamp(box.top - margin),
            raster_Clamp(box.right + 1LL + margin), raster_Clamp(box.bottom + 1LL + margin)};
}

// A drawing call's target, clip and device points, set up once.
struct Drawing {
    GdiDC* dc = nullptr;
    GdiTarget t;
    std::vector<RECT> clip;
    RECT bounds{};
    bool ok = false;

    // Leaves two kinds of failure for callers to tell apart: a null dc means the handle gave no
    // DC, while a set dc with ok false means there is no target to draw on. Most shape calls
    // return FALSE for the first and TRUE for the second.
    explicit Drawing(HDC hdc) {
        dc = gdi_GetDC(hdc);
        if (!dc || !gdi_AcquireTarget(dc, &t)) return;
        clip = gdi_EffectiveClip(dc, t);
        bounds = gdi_ClipBounds(clip);
        ok = true;
    }
    // Pairs with gdi_AcquireTarget, so the early returns in the drawing calls need no release of
    // their own.
    ~Drawing() {
        if (t.surface) gdi_ReleaseTarget(&t);
    }
    // A copy would hold the same target and release it a second time.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

    // Starts a mask over `box` within the clip; false when nothing can show.
    bool Mask(Coverage& c, const RECT& box) const {
        // bounds is only the box around the clip rectangles, so a mask may include pixels in the
        // gaps between them. gdi_Compose applies the exact clip later.
        RECT r = gdi_Intersect(box, bounds);
        if (emptyRect(r)) return false;
        return c.Init(r);
    }
};

// Keeps the order of the points, so the figure counts given for the logical points also index the
// result.
std::vector<POINT> toDevice(const GdiDC* dc, const POINT* p, int n) {
    std::vector<POINT> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = gdi_ToDevice(dc, p[i].x, p[i].y);
    return out;
}

// The pen's pixels along open figures (closed ones repeat their first point at the end).
void penFigures(Drawing& d, const std::vector<std::vector<POINT>>& figures) {
    int width = gdi_PenWidth(d.dc);
    if (width == 0) return;
    GdiPen* pen = gdi_Pen(d.dc->s.pen);
    int style = pen ? static_cast<int>(pen->log.lopnStyle & PS_STYLE_MASK) : PS_SOLID;
    // Only pens one pixel wide keep their dash style; wider ones go through raster_WideLine, which
    // takes no dash state.
    if (style == PS_INSIDEFRAME || width > 1) style = PS_SOLID;
    // One box and one mask serve all figures. Segments that cross or share an end mark the same
    // mask pixel, which is then composed once; composing segment by segment would make R2_XORPEN
    // undo itself at every joint.
    RECT box{};
    bool any = false;
    for (const auto& f : figures) {
        // A single point has no segment. PolyDraw leaves such figures behind when a move follows a
        // move or a close.
        if (f.size() < 2) continue;
        RECT b = pointsBox(f.data(), static_cast<int>(f.size()), width);
        box = any ? RECT{std::min(box.left, b.left), std::min(box.top, b.top),
                         std::max(box.right, b.right), std::max(box.bottom, b.bottom)}
                  : b;
        any = true;
    }
    Coverage c;
    if (!any || !d.Mask(c, box)) return;
    for (const auto& f : figures) {
        // The dash state is made anew for each figure and shared by its segments, so it is not
        // reset at the corners.
        DashState dash{style, 0};
        for (size_t i = 0; i + 1 < f.size(); ++i) {
            if (width == 1)
                raster_CosmeticLine(c, f[i], f[i + 1], &dash);
            else
                raster_WideLine(c, f[i], f[i + 1], width);
        }
    }
    gdi_Compose(d.dc, d.t, d.clip, c, gdi_PenPaint(d.dc), d.dc->s.rop2);
}

// Pixels of `fill` that the pen also covers take the pen only.
void subtract(Coverage& fill, const Coverage& pen) {
    // Keeps fill and outline from both passing through the ROP2 at one pixel. The masks are
    // matched by device coordinates, while the index is relative to fill's corner: with x0 20, y0
    // 10 and w 5, pixel (22,11) is entry 1 * 5 + 2 = 7.
    for (int y = fill.y0; y < fill.y0 + fill.h; ++y)
        for (int x = fill.x0; x < fill.x0 + fill.w; ++x)
            if (pen.At(x, y) != COVER_NONE)
                fill.v[static_cast<size_t>(y - fill.y0) * fill.w + (x - fill.x0)] = COVER_NONE;
}

// Must choose lines by width just as penFigures does, or the area cut from the fill would no
// longer match the outline drawn afterwards. It passes no dash state.
void penMask(const Drawing& d, Coverage& c, const std::vector<std::vector<POINT>>& figures) {
    int width = gdi_PenWidth(d.dc);
    if (width == 0) return;
    for (const auto& f : figures) {
        for (size_t i = 0; i + 1 < f.size(); ++i) {
            if (width == 1)
                raster_CosmeticLine(c, f[i], f[i + 1], nullptr);
            else
                raster_WideLine(c, f[i], f[i + 1], width);
        }
    }
}

// Fills polygons (device points) with the brush, then draws their closed outlines with the pen.
BOOL polygons(HDC hdc, const POINT* apt, const INT* counts, int polygonCount) {
    Drawing d(hdc);
    if (!d.dc) return FALSE;
    int total = 0;
    for (int i = 0; i < polygonCount; ++i) {
        // Checked before d.ok, so a figure with fewer than two points fails the call even when
        // there is no target. Nothing has been drawn at this stage.
        if (counts[i] < 2) return FALSE;
        total += counts[i];
    }
    if (!d.ok) return TRUE;
    std::vector<POINT> pts = toDevice(d.dc, apt, total);
    std::vector<std::vector<POINT>> figures;
    // base is where the current figure starts in pts: counts {3, 4} take points 0 to 2, then 3 to
    // 6.
    int base = 0;
    for (int i = 0; i < polygonCount; ++i) {
        std::vector<POINT> f(pts.begin() + base, pts.begin() + base + counts[i]);
        // penFigures joins neighbouring points only, so the repeated first point supplies the
        // closing edge: a triangle becomes four points and three segments.
        f.push_back(f.front());
        figures.push_back(std::move(f));
        base += counts[i];
    }
    int width = gdi_PenWidth(d.dc);
    GdiPaint brush = gdi_BrushPaint(d.dc);
    if (!brush.none) {
        Coverage fill;
        if (d.Mask(fill, pointsBox(pts.data(), total, 0))) {
            raster_Polygons(fill, pts.data(), counts, polygonCount, d.dc->s.fillMode);
            if (width > 0) {
                Coverage pen;
                // The pen mask takes the fill's already clipped rectangle, since pen pixels
                // outside it have no fill to remove. It serves only for the subtraction;
                // penFigures builds its own, larger mask.
                if (pen.Init({fill.x0, fill.y0, fill.x0 + fill.w, fill.y0 + fill.h})) {
                    penMask(d, pen, figures);
                    subtract(fill, pen);
                }
            }
            gdi_Compose(d.dc, d.t, d.clip, fill, brush, d.dc->s.rop2);
        }
    }
    penFigures(d, figures);
    return TRUE;
}

// The mapping to device units may flip an axis and callers may swap corners, so the edges are
// sorted after the conversion.
RECT normalisedDevice(const GdiDC* dc, int left, int top, int right, int bottom) {
    POINT a = gdi_ToDevice(dc, left, top), b = gdi_ToDevice(dc, right, bottom);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Rectangle and Ellipse share everything but their raster rule.
template <void (*Rule)(Coverage*, Coverage*, RECT, int)>
BOOL boxShape(HDC hdc, int left, int top, int right, int bottom) {
    Drawing d(hdc);
    if (!d.dc) return FALSE;
    if (!d.ok) return TRUE;
    RECT r = normalisedDevice(d.dc, left, top, right, bottom);
    // A box without width or height in device pixels draws nothing, not even an outline, yet the
    // call succeeds.
    if (emptyRect(r)) return TRUE;
    int width = gdi_PenWidth(d.dc);
    // Room for the pen outside the box: its width and one pixel more on each side.
    RECT box = {raster_Clamp(r.left - 1LL - width), raster_Clamp(r.top - 1LL - width),
                raster_Clamp(r.right + 1LL + width), raster_Clamp(r.bottom + 1LL + width)};
    GdiPaint brush = gdi_BrushPaint(d.dc);
    Coverage pen, fill;
    // False when there is no pen or when the box misses the clip. The mask is then not started, so
    // Rule gets a null pointer in its place; the fill works the same way.
    bool havePen = width > 0 && d.Mask(pen, box);
    bool haveFill = !brush.none && d.Mask(fill, box);
    if (!havePen && !haveFill) return TRUE;
    Rule(havePen ? &pen : nullptr, haveFill ? &fill : nullptr, r, width);
    if (haveFill) gdi_Compose(d.dc, d.t, d.clip, fill, brush, d.dc->s.rop2);
    if (havePen) gdi_Compose(d.dc, d.t, d.clip, pen, gdi_PenPaint(d.dc), d.dc->s.rop2);
    return TRUE;
}

// A cubic Bezier from p0 through p1, p2 to p3, appended as a polyline without its start.
void flattenBezier(std::vector<POINT>& out, POINT p0, POINT p1, POINT p2, POINT p3) {
    // Length of the control polygon, which is never shorter than the curve, used to choose the
    // number of steps.
    double span = std::abs(double(p1.x) - p0.x) + std::abs(double(p1.y) - p0.y) +
                  std::abs(double(p2.x) - p1.x) + std::abs(double(p2.y) - p1.y) +
                  std::abs(double(p3.x) - p2.x) + std::abs(double(p3.y) - p2.y);
    // About one step per four pixels: a length of 100 gives 25 steps, 10 is raised to 4, and 2000
    // is held at 256.
    int steps = static_cast<int>(std::clamp(span / 4, 4.0, 256.0));
    // Starts at 1 because the start point is already the last one in out. At i == steps, t is
    // exactly 1 and u is 0, so the polyline ends on p3.
    for (int i = 1; i <= steps; ++i) {
        double t = double(i) / steps, u = 1 - t;
        double x =
            u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
        double y =
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
        out.push_back({raster_Clamp(std::llround(x)), raster_Clamp(std::llround(y))});
    }
}

}  // namespace

// Rectangles that don't meet give crossed edges rather than zeros, so test the result with
// emptyRect before using its size.
RECT gdi_Intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

RECT gdi_ClipBounds(const std::vector<RECT>& clip) {
    // An empty clip gives an empty box, which makes Drawing::Mask refuse every shape.
    if (clip.empty()) return {0, 0, 0, 0};
    // Starting from the first rectangle rather than from zeros keeps the origin out of the box
    // when the clip lies elsewhere.
    RECT box = clip[0];
    for (const RECT& r : clip) {
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    return box;
}

int gdi_PenWidth(const GdiDC* dc) {
    GdiPen* pen = gdi_Pen(dc->s.pen);
    if (!pen || (pen->log.lopnStyle & PS_STYLE_MASK) == PS_NULL) return 0;
    long long w = std::llround(pen->log.lopnWidth.x * gdi_ScaleX(dc));
    return static_cast<int>(std::clamp<long long>(w, 1, 1 << 16));
}

GdiPaint gdi_PenPaint(const GdiDC* dc) {
    GdiPaint p;
    GdiPen* pen = gdi_Pen(dc->s.pen);
    if (!pen || (pen->log.lopnStyle & PS_STYLE_MASK) == PS_NULL) {
        p.none = true;
        return p;
    }
    p.fg = gdi_ResolveColor(dc, pen->log.lopnColor);
    // The background colour shows in the gaps of a dashed line, and only when the background mode
    // is OPAQUE.
    p.bg = gdi_ResolveColor(dc, dc->s.bkColor);
    p.opaque = dc->s.bkMode == OPAQUE;
    return p;
}

// BS_NULL or a missing brush gives a paint marked none, which lets callers skip the fill mask.
// Styles other than BS_HATCHED paint plain lbColor and ignore the background settings.
GdiPaint gdi_BrushPaint(const GdiDC* dc) {
    GdiPaint p;
    GdiBrush* brush = gdi_Brush(dc->s.brush);
    if (!brush || brush->log.lbStyle == BS_NULL) {
        p.none = true;
        return p;
    }
    p.fg = gdi_ResolveColor(dc, brush->log.lbColor);
    if (brush->log.lbStyle == BS_HATCHED) {
        p.hatch = static_cast<int>(brush->log.lbHatch);
        p.bg = gdi_ResolveColor(dc, dc->s.bkColor);
        p.opaque = dc->s.bkMode == OPAQUE;
        p.org = dc->s.brushOrg;
    }
    return p;
}

std::uint32_t gdi_Rop2(int rop2, bool palette, std::uint32_t pen, std::uint32_t dst) {
    // These two return before the palette lookup, so a copied pen colour is not first changed to
    // its nearest system colour and R2_NOP leaves the pixel as it was.
    if (rop2 == R2_COPYPEN) return pen;
    if (rop2 == R2_NOP) return dst;
    std::uint32_t P = pen, D = dst;
    // On a palette target the bits being combined are those of the colour indexes, not of the RGB
    // values. The resulting index is turned back into a colour at the end.
    if (palette) {
        P = static_cast<std::uint32_t>(gdi_SystemNearest(pen));
        D = static_cast<std::uint32_t>(gdi_SystemNearest(dst));
    }
    // ROP2 codes start at 1, so code minus one is a four-bit truth table with one bit for each
    // pair of pen and target bits. R2_XORPEN is 7, giving 6: the terms for 2 and 4 apply, which
    // together are P ^ D. Pen 0xFF0000 on 0xFFFFFF then gives 0x00FFFF.
    unsigned table = static_cast<unsigned>(rop2 - 1);
    std::uint32_t r = 0;
    if (table & 1) r |= ~P & ~D;
    if (table & 2) r |= ~P & D;
    if (table & 4) r |= P & ~D;
    if (table & 8) r |= P & D;
    // The complements set high bits as well, so the result is cut to an 8-bit index or a 24-bit
    // colour.
    return palette ? gdi_SystemColor(static_cast<int>(r & 0xFF)) : (r & 0xFFFFFF);
}

// Puts the marked pixels of a mask through the ROP2, one clip rectangle at a time. The clip must
// lie inside the target, since coordinates are not checked against its size here, and its
// rectangles must not overlap, or a shared pixel would be combined twice.
void gdi_Compose(const GdiDC*, GdiTarget& t, const std::vector<RECT>& clip, const Coverage& c,
                 const GdiPaint& p, int rop2) {
    if (p.none || c.w == 0) return;
    for (const RECT& r : clip) {
        // Limits the work to where clip rectangle and mask meet. If they don't, x1 or y1 is not
        // above its start and the loops do nothing.
        int x0 = std::max<int>(r.left, c.x0), x1 = std::min<int>(r.right, c.x0 + c.w);
        int y0 = std::max<int>(r.top, c.y0), y1 = std::min<int>(r.bottom, c.y0 + c.h);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = &c.v[static_cast<size_t>(y - c.y0) * c.w];
            std::uint32_t* out = t.pixels + static_cast<size_t>(y) * t.stride;
            for (int x = x0; x < x1; ++x) {
                std::uint8_t v = row[x - c.x0];
                if (v == COVER_NONE) continue;
                std::uint32_t src;
                // A marked pixel other than COVER_FG is a gap. A hatch turns foreground pixels
                // between its lines into gaps as well, and gaps take the background colour or,
                // when not opaque, leave the target alone.
                bool fg = v == COVER_FG;
                // Hatch positions count from the brush origin, not from the shape's corner, so
                // neighbouring shapes painted with the same origin have hatches that line up.
                if (fg && p.hatch >= 0) fg = raster_HatchBit(p.hatch, x - p.org.x, y - p.org.y);
                if (fg)
                    src = p.fg;
                else if (p.opaque)
                    src = p.bg;
                else
                    continue;
                out[x] = gdi_Rop2(rop2, t.palette, src, out[x] & 0xFFFFFF);
            }
        }
    }
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    GdiDC* dc = gdi_GetDC(hdc);
    if (!dc) return FALSE;
    // The old position must be handed out before it is overwritten. It is kept in logical units
    // and converted only when a line is drawn.
    if (lppt) *lppt = dc->s.pos;
    dc->s.pos = {x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return FALSE;
        // Takes the old position as the start, so this must come before the update below.
        POINT line[2] = {dc->s.pos, {x, y}};
        // The position moves even if there is no target, the line is clipped away or a later
        // allocation fails.
        dc->s.pos = {x, y};
        Drawing d(hdc);
        if (d.ok) penFigures(d, {toDevice(dc, line, 2)});
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt) {
    try {
        if (GDI_FAILS("Polyline")) return FALSE;
        if (!apt || cpt < 2) return FALSE;
        Drawing d(hdc);
        if (!d.dc) return FALSE;
        // Unlike LineTo, neither reads nor changes the current position.
        if (d.ok) penFigures(d, {toDevice(d.dc, apt, cpt)});
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
    try {
        if (GDI_FAILS("Polygon")) return FALSE;
        if (!apt || cpt < 2) return FALSE;
        // A single polygon is passed on as a list of one count.
        INT counts[1] = {cpt};
        return polygons(hdc, apt, counts, 1);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
    try {
        if (GDI_FAILS("PolyPolygon")) return FALSE;
        if (!apt || !asz || csz < 1) return FALSE;
        // The individual counts are checked in polygons, before any drawing.
        return polygons(hdc, apt, asz, csz);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI PolyDraw(HDC hdc, const POINT* apt, const BYTE* aj, int cpt) {
    try {
        if (GDI_FAILS("PolyDraw")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc || cpt < 0 || (cpt > 0 && (!apt || !aj))) return FALSE;
        // Check the types first: an invalid sequence draws nothing.
        for (int i = 0; i < cpt; ++i) {
            // The close flag is a bit added to the type, so it is masked off before comparing.
            BYTE type = aj[i] & ~PT_CLOSEFIGURE;
            if (type == PT_BEZIERTO) {
                // Bezier points come in threes: two control points and an end. With cpt 4, a curve
                // may start at 1, since 1 + 2 is still below 4, but not at 2.
                if (i + 2 >= cpt || (aj[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (aj[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                    return FALSE;
                // With the loop's own step this moves past all three points.
                i += 2;
            } else if (type != PT_MOVETO && type != PT_LINETO) {
                return FALSE;
            }
        }
        std::vector<std::vector<POINT>> figures(1);
        POINT start = gdi_ToDevice(dc, dc->s.pos.x, dc->s.pos.y);
        // The first figure begins at the current position, so a leading line or curve starts there
        // without a PT_MOVETO.
        figures.back().push_back(start);
        POINT figureStart = start;
        for (int i = 0; i < cpt; ++i) {
            BYTE type = aj[i] & ~PT_CLOSEFIGURE;
            POINT p = gdi_ToDevice(dc, apt[i].x, apt[i].y);
            if (type == PT_MOVETO) {
                figures.push_back({p});
                figureStart = p;
                // The stored position stays in logical units, hence apt[i] and not the converted
                // p.
                dc->s.pos = apt[i];
                continue;
            }
            // This reference holds only until figures grows, so f must not be used after the
            // push_back that follows a close.
            std::vector<POINT>& f = figures.back();
            if (type == PT_LINETO) {
                f.push_back(p);
                dc->s.pos = apt[i];
            } else {
                POINT p2 = gdi_ToDevice(dc, apt[i + 1].x, apt[i + 1].y);
                POINT p3 = gdi_ToDevice(dc, apt[i + 2].x, apt[i + 2].y);
                // f.back() is passed by value, which matters because flattenBezier appends to the
                // same vector and may move its storage.
                flattenBezier(f, f.back(), p, p2, p3);
                dc->s.pos = apt[i + 2];
                i += 2;
            }
            // After a curve, i stands on its third point, so only the close flag there counts;
            // flags on the two control points pass the check above but have no effect.
            if (aj[i] & PT_CLOSEFIGURE) {
                f.push_back(figureStart);
                // Whatever follows a close without a move goes on from the figure's start. If
                // nothing follows, this one-point figure is skipped by penFigures.
                figures.push_back({figureStart});
            }
        }
        // The target is taken only now, with the position already updated, so a DC without a
        // target still moves its position and returns TRUE.
        Drawing d(hdc);
        if (d.ok) penFigures(d, figures);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    try {
        if (GDI_FAILS("Rectangle")) return FALSE;
        return boxShape<raster_Rectangle>(hdc, left, top, right, bottom);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    try {
        if (GDI_FAILS("Ellipse")) return FALSE;
        return boxShape<raster_Ellipse>(hdc, left, top, right, bottom);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    try {
        Drawing d(hdc);
        if (!d.ok) return CLR_INVALID;
        POINT p = gdi_ToDevice(d.dc, x, y);
        // The clip is the only bounds test before the pixel write. A point in none of its
        // rectangles returns CLR_INVALID.
        for (const RECT& r : d.clip) {
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) {
                std::uint32_t c = gdi_ResolveColor(d.dc, color);
                d.t.pixels[static_cast<size_t>(p.y) * d.t.stride + p.x] = c;
                // Returns the colour actually stored, which may differ from the one asked for once
                // gdi_ResolveColor has converted it. The ROP2 mode plays no part here.
                return gdi_ColorrefFromPixel(c);
            }
        }
        return CLR_INVALID;
    } catch (const std::bad_alloc&) {
        return CLR_INVALID;
    }
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    try {
        Drawing d(hdc);
        if (!d.ok) return CLR_INVALID;
        POINT p = gdi_ToDevice(d.dc, x, y);
        // Reading is limited to the clip just as SetPixel is, so a pixel that exists but is
        // clipped out gives CLR_INVALID.
        for (const RECT& r : d.clip)
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
                return gdi_ColorrefFromPixel(
                    d.t.pixels[static_cast<size_t>(p.y) * d.t.stride + p.x] & 0xFFFFFF);
        return CLR_INVALID;
    } catch (const std::bad_alloc&) {
        return CLR_INVALID;
    }
}
