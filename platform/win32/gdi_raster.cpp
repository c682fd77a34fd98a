// The aliased pixel rules (see gdi_raster.h).
#include "platform/win32/gdi_raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Run lengths in steps, dash and gap in turn, starting with a dash. dashOn relies on this: an even
// index is a dash, and its `n` must match the array's length.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

// True when the step lies on a dash (not a gap) of the pattern.
bool dashOn(int style, long long step) {
    const int* pattern = nullptr;
    int n = 0;
    switch (style) {
        case PS_DASH:
            pattern = kDash;
            n = 2;
            break;
        case PS_DOT:
            pattern = kDot;
            n = 2;
            break;
        case PS_DASHDOT:
            pattern = kDashDot;
            n = 4;
            break;
        case PS_DASHDOTDOT:
            pattern = kDashDotDot;
            n = 6;
            break;
        default:
            // PS_SOLID and unknown styles have no gaps.
            return true;
    }
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += pattern[i];
    // Walks the runs to find the one holding the step. PS_DASHDOT has total 24, so step 40 gives
    // 16; less 9 is 7, less 6 is 1, which is below 3 at index 2: a dash.
    int at = static_cast<int>(step % total);
    for (int i = 0; i < n; ++i) {
        if (at < pattern[i]) return (i % 2) == 0;
        at -= pattern[i];
    }
    return true;
}

// floor(a / b) for b > 0.
long long floorDiv(long long a, long long b) {
    long long q = a / b;
    // C++ division truncates towards zero, so a negative inexact quotient is one too high: -1 / 2
    // gives 0 and becomes -1.
    if ((a % b) != 0 && (a < 0)) --q;
    return q;
}

// ceil(a / b) for b > 0.
long long ceilDiv(long long a, long long b) {
    // Mirrors floorDiv: for 7 / 2, floorDiv(-7, 2) is -4, so the result is 4.
    return -floorDiv(-a, b);
}

// Is the centre of pixel (x, y) inside the ellipse of centre (cx2 / 2, cy2 / 2) and radii
// (rx2 / 2, ry2 / 2)? Everything doubled so the test is exact in integers.
bool inEllipse(long long x, long long y, long long cx2, long long cy2, long long rx2,
               long long ry2) {
    // Squaring would lose the sign of a negative radius. raster_Ellipse relies on the false here
    // when a pen is thicker than the ellipse: the inner ellipse then holds nothing and the whole
    // shape is pen.
    if (rx2 <= 0 || ry2 <= 0) return false;
    // The centre x + 1/2 doubled is 2x + 1. With cx2 = 4, pixel 0 gives dx = -3 and pixel 3 gives
    // dx = 3, so the shape is symmetric.
    long long dx = 2 * x + 1 - cx2;
    long long dy = 2 * y + 1 - cy2;
    // (dx / rx2)^2 + (dy / ry2)^2 <= 1
    __int128 lhs =
        static_cast<__int128>(dx) * dx * ry2 * ry2 + static_cast<__int128>(dy) * dy * rx2 * rx2;
    // Cross-multiplied to avoid division. With clamped coordinates a factor can come near 2^30, so
    // a product of four needs more than 64 bits.
    __int128 rhs = static_cast<__int128>(rx2) * rx2 * ry2 * ry2;
    return lhs <= rhs;
}

}  // namespace

// Returns false for an empty or inverted box, leaving a mask on which Set does nothing and At
// gives COVER_NONE. Otherwise any earlier marks are wiped, so a mask can be reused.
bool Coverage::Init(const RECT& box) {
    x0 = box.left;
    y0 = box.top;
    w = std::max<LONG>(0, box.right - box.left);
    h = std::max<LONG>(0, box.bottom - box.top);
    if (w == 0 || h == 0) {
        v.clear();
        return false;
    }
    v.assign(static_cast<size_t>(w) * h, COVER_NONE);
    return true;
}

int raster_Clamp(long long v) {
    return static_cast<int>(std::clamp<long long>(v, -kRasterLimit, kRasterLimit));
}

// Computes each minor coordinate directly from the step number instead of accumulating an error
// term, so the walk can begin in the middle of a line that starts far outside the mask. A null
// `dash` draws solid.
void raster_CosmeticLine(Coverage& c, POINT a, POINT b, DashState* dash) {
    long long x0 = raster_Clamp(a.x), y0 = raster_Clamp(a.y);
    long long x1 = raster_Clamp(b.x), y1 = raster_Clamp(b.y);
    long long dx = x1 - x0, dy = y1 - y0;
    long long n = std::max(std::llabs(dx), std::llabs(dy));  // steps; the end point is step n
    // A zero-length segment draws nothing and leaves the dash position as it was.
    if (n == 0) return;
    bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Only the steps whose major coordinate falls inside the mask need visiting.
    long long lo = 0, hi = n - 1;
    long long major0 = xMajor ? x0 : y0;
    long long dir = xMajor ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
    long long boxLo = xMajor ? c.x0 : c.y0;
    long long boxHi = boxLo + (xMajor ? c.w : c.h) - 1;
    // Turns the mask's edges into step numbers. From x0 = 10 going left (dir = -1) with a mask
    // over columns 0 to 4, s1 = 10 and s2 = 6, so steps 6 to 10 are visited, cut to n - 1. min and
    // max are needed because the order flips with the direction.
    long long s1 = (boxLo - major0) * dir, s2 = (boxHi - major0) * dir;
    lo = std::max(lo, std::min(s1, s2));
    hi = std::min(hi, std::max(s1, s2));
    long long start = dash ? dash->step : 0;
    for (long long i = lo; i <= hi; ++i) {
        long long x, y;
        if (xMajor) {
            x = x0 + i * dir;
            // floor(i * dy / n + 1/2), which rounds halves up for either sign. From (0, 0) to (4,
            // 2), step 1 gives (4 + 4) / 8 = 1; with dy = -2 it gives (-4 + 4) / 8 = 0.
            y = y0 + floorDiv(2 * i * dy + n, 2 * n);
        } else {
            y = y0 + i * dir;
            x = x0 + floorDiv(2 * i * dx + n, 2 * n);
        }
        bool on = dash ? dashOn(dash->style, start + i) : true;
        c.Set(static_cast<int>(x), static_cast<int>(y), on ? COVER_FG : COVER_BG);
    }
    // Advances by the full length, not by the steps visited, so the dashes of the next segment do
    // not shift with the clip.
    if (dash) dash->step += n;
}

// Strokes the segment with Cairo into a small mask of its own, then copies the covered pixels into
// `c` as COVER_FG.
void raster_WideLine(Coverage& c, POINT a, POINT b, int width) {
    if (c.w == 0 || c.h == 0) return;
    // Clip the segment to the mask grown by the width, so Cairo's fixed-point range holds.
    double ax = raster_Clamp(a.x) + 0.5, ay = raster_Clamp(a.y) + 0.5;
    double bx = raster_Clamp(b.x) + 0.5, by = raster_Clamp(b.y) + 0.5;
    // The margin exceeds half the width, so the round caps at artificially cut ends fall outside
    // the mask and are not seen.
    double m = width + 2.0;
    double xmin = c.x0 - m, xmax = c.x0 + c.w + m, ymin = c.y0 - m, ymax = c.y0 + c.h + m;
    double t0 = 0, t1 = 1, ddx = bx - ax, ddy = by - ay;
    // Liang-Barsky clipping: one side of the box demands t * p <= q. A negative p raises the entry
    // t0, a positive one lowers the exit t1, and p == 0 is a parallel line, kept only when q >= 0.
    // With ax = 0, ddx = 10 and xmax = 5, t1 becomes 0.5. False means that nothing is left.
    auto clipT = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    if (!clipT(-ddx, ax - xmin) || !clipT(ddx, xmax - ax) || !clipT(-ddy, ay - ymin) ||
        !clipT(ddy, ymax - ay))
        return;
    double px = ax + t0 * ddx, py = ay + t0 * ddy, qx = ax + t1 * ddx, qy = ay + t1 * ddy;

    // Only the segment's own box (within the mask) is rasterised.
    int bx0 = static_cast<int>(std::max<double>(c.x0, std::floor(std::min(px, qx) - width)));
    int by0 = static_cast<int>(std::max<double>(c.y0, std::floor(std::min(py, qy) - width)));
    int bx1 = static_cast<int>(std::min<double>(c.x0 + c.w, std::ceil(std::max(px, qx) + width)));
    int by1 = static_cast<int>(std::min<double>(c.y0 + c.h, std::ceil(std::max(py, qy) + width)));
    int w = bx1 - bx0, h = by1 - by0;
    if (w <= 0 || h <= 0) return;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    // Cairo draws straight into this vector, so it must outlive the surface. The row length has to
    // be Cairo's stride, which may exceed w.
    std::vector<unsigned char> mask(static_cast<size_t>(stride) * h, 0);
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, w, h, stride);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_translate(cr, -bx0, -by0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, px, py);
    cairo_line_to(cr, qx, qy);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Pending drawing must reach the bytes before they are read below.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask[static_cast<size_t>(y) * stride + x] >= 128) c.Set(bx0 + x, by0 + y, COVER_FG);
}

// Scan conversion: for each mask row, finds where the edges cross the line through the pixel
// centres, sorts the crossings and fills the spans between them. The polygons lie one after
// another in `points` and are filled as a single figure, so overlaps obey the fill mode.
void raster_Polygons(Coverage& c, const POINT* points, const int* counts, int polygons,
                     int fillMode) {
    struct Edge {
        long long x1, y1, x2, y2;  // doubled coordinates, y1 < y2
        int winding;
    };
    std::vector<Edge> edges;
    int base = 0;
    for (int p = 0; p < polygons; ++p) {
        int n = counts[p];
        for (int i = 0; i < n; ++i) {
            // The modulo closes the polygon by joining the last point to the first.
            POINT a = points[base + i], b = points[base + (i + 1) % n];
            long long ax = 2LL * raster_Clamp(a.x), ay = 2LL * raster_Clamp(a.y);
            long long bx = 2LL * raster_Clamp(b.x), by = 2LL * raster_Clamp(b.y);
            // A horizontal edge bounds no span; its neighbours already set the limits.
            if (ay == by) continue;
            // Edges are stored top to bottom, with the original direction kept in `winding`: 1 for
            // down, -1 for up.
            if (ay < by)
                edges.push_back({ax, ay, bx, by, 1});
            else
                edges.push_back({bx, by, ax, ay, -1});
        }
        base += n;
    }
    struct Crossing {
        long long x;
        int winding;
    };
    std::vector<Crossing> xs;
    for (int y = c.y0; y < c.y0 + c.h; ++y) {
        // The row's centre in doubled coordinates is odd while vertices are even, so a row never
        // passes through a vertex and no corner is counted twice.
        long long Y = 2LL * y + 1;
        xs.clear();
        for (const Edge& e : edges) {
            if (Y < e.y1 || Y >= e.y2) continue;
            long long den = e.y2 - e.y1;
            // num / den is the doubled x of the crossing, and a centre 2x + 1 lies at or right of
            // it when x >= (num - den) / (2 * den). A vertical edge at x = 3 is 6 doubled: with
            // den taken as 1, ceil(5 / 2) = 3, so pixel 3 is the first inside.
            long long num = e.x1 * den + (Y - e.y1) * (e.x2 - e.x1);
            // The first pixel whose centre is at or right of the crossing.
            xs.push_back({ceilDiv(num - den, 2 * den), e.winding});
        }
        std::sort(xs.begin(), xs.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int wind = 0;
        // Looks at the span from crossing i to the next; the last crossing has none to its right.
        // Crossings with equal x give an empty span, so their sorted order does not matter.
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            wind += xs[i].winding;
            bool inside = fillMode == WINDING ? wind != 0 : (i % 2) == 0;
            if (!inside) continue;
            long long from = std::max<long long>(xs[i].x, c.x0);
            long long to = std::min<long long>(xs[i + 1].x, c.x0 + c.w);
            for (long long x = from; x < to; ++x)
                c.Set(static_cast<int>(x), y, COVER_FG);
        }
    }
}

void raster_Rectangle(Coverage* pen, Coverage* fill, RECT r, int penWidth) {
    // The box is half-open and is cut to the mask first, so a huge rectangle costs no more than
    // the mask's own pixels. A null mask is skipped.
    auto fillBox = [](Coverage* c, long long l, long long t, long long rr, long long b) {
        if (!c) return;
        long long x0 = std::max<long long>(l, c->x0), x1 = std::min<long long>(rr, c->x0 + c->w);
        long long y0 = std::max<long long>(t, c->y0), y1 = std::min<long long>(b, c->y0 + c->h);
        for (long long y = y0; y < y1; ++y)
            for (long long x = x0; x < x1; ++x)
                c->Set(static_cast<int>(x), static_cast<int>(y), COVER_FG);
    };
    long long l = raster_Clamp(r.left), t = raster_Clamp(r.top);
    long long rr = raster_Clamp(r.right), b = raster_Clamp(r.bottom);
    if (penWidth <= 0) {
        fillBox(fill, l, t, rr - 1, b - 1);
        return;
    }
    // A pen of width 4 gives out = 1 and in = 2, so the left side covers columns l - 1 to l + 2.
    long long out = (penWidth - 1) / 2, in = penWidth / 2;
    // The frame line runs through columns l and r - 1, rows t and b - 1.
    long long ol = l - out, ot = t - out, orr = rr - 1 + out + 1, ob = b - 1 + out + 1;
    // The half-open interior. If the pen is too thick for the box, il >= ir or it >= ib: the test
    // below then marks the whole outer box as frame, and the fill is empty.
    long long il = l + in + 1, it = t + in + 1, ir = rr - 1 - in, ib = b - 1 - in;
    if (pen) {
        for (long long y = std::max<long long>(ot, pen->y0);
             y < std::min<long long>(ob, pen->y0 + pen->h); ++y)
            for (long long x = std::max<long long>(ol, pen->x0);
                 x < std::min<long long>(orr, pen->x0 + pen->w); ++x)
                if (!(x >= il && x < ir && y >= it && y < ib))
                    pen->Set(static_cast<int>(x), static_cast<int>(y), COVER_FG);
    }
    fillBox(fill, il, it, ir, ib);
}

void raster_Ellipse(Coverage* pen, Coverage* fill, RECT r, int penWidth) {
    long long l = raster_Clamp(r.left), t = raster_Clamp(r.top);
    long long rr = raster_Clamp(r.right), b = raster_Clamp(r.bottom);
    penWidth = std::min(penWidth, kRasterLimit);
    if (penWidth <= 0) {
        rr -= 1;
        b -= 1;
    }
    long long cx2 = l + rr, cy2 = t + b, rx2 = rr - l, ry2 = b - t;
    // One mask's box bounds the loop for both targets, the pen's when there is one. Fill pixels
    // beyond the pen's box are therefore not visited, so both masks should share a box.
    const Coverage* any = pen ? pen : fill;
    if (!any) return;
    long long x0 = std::max<long long>(l, any->x0), x1 = std::min<long long>(rr, any->x0 + any->w);
    long long y0 = std::max<long long>(t, any->y0), y1 = std::min<long long>(b, any->y0 + any->h);
    // Pen of width w > 1: the ring between the ellipse grown by (w - 1) / 2 and the one shrunk by
    // the rest of the width.
    long long grow = penWidth > 1 ? (penWidth - 1) / 2 : 0;
    // For width 5, grow is 2 and shrink is 3: the ring reaches 2 pixels outside the ellipse and 3
    // inside.
    long long shrink = penWidth > 1 ? penWidth - grow : 0;
    if (penWidth > 1) {
        x0 = std::max<long long>(l - grow, any->x0);
        x1 = std::min<long long>(rr + grow, any->x0 + any->w);
        y0 = std::max<long long>(t - grow, any->y0);
        y1 = std::min<long long>(b + grow, any->y0 + any->h);
    }
    for (long long y = y0; y < y1; ++y) {
        for (long long x = x0; x < x1; ++x) {
            // `grow` is 0 for null and one-pixel pens, so this tests the plain ellipse for them.
            bool covered = inEllipse(x, y, cx2, cy2, rx2 + 2 * grow, ry2 + 2 * grow);
            if (!covered) continue;
            bool edge;
            if (penWidth <= 0) {
                edge = false;
            } else if (penWidth == 1) {
                edge = !inEllipse(x - 1, y, cx2, cy2, rx2, ry2) ||
                       !inEllipse(x + 1, y, cx2, cy2, rx2, ry2) ||
                       !inEllipse(x, y - 1, cx2, cy2, rx2, ry2) ||
                       !inEllipse(x, y + 1, cx2, cy2, rx2, ry2);
            } else {
                edge = !inEllipse(x, y, cx2, cy2, rx2 - 2 * shrink, ry2 - 2 * shrink);
            }
            // A covered pixel goes to exactly one of the two masks; if that one is null it is
            // dropped, not given to the other.
            Coverage* target = edge ? pen : fill;
            if (target) target->Set(static_cast<int>(x), static_cast<int>(y), COVER_FG);
        }
    }
}

bool raster_HatchBit(int hatch, int x, int y) {
    // Masking with 7 keeps the cells regular across the origin, where % would not: -1 & 7 is 7,
    // while -1 % 8 is -1.
    int cx = x & 7, cy = y & 7;
    switch (hatch) {
        case HS_HORIZONTAL:
            return cy == 0;
        case HS_VERTICAL:
            return cx == 0;
        case HS_FDIAGONAL:
            // y grows downwards, so this line falls to the right.
            return cx == cy;
        case HS_BDIAGONAL:
            return cx + cy == 7;
        case HS_CROSS:
            return cx == 0 || cy == 0;
        case HS_DIAGCROSS:
            return cx == cy || cx + cy == 7;
        default:
            return true;
    }
}
