// The aliased pixel rules of the target's drawing calls, as coverage masks in device pixels. The
// drawing calls build a mask and then apply the pen or brush through it with the DC's raster
// operation, so every pixel is touched once per shape.
//
// The rules (pixel (x, y) is the unit square [x, x + 1) x [y, y + 1); device coordinates):
// - Lines with a cosmetic pen (one pixel wide) step along their major axis from the first point,
//   one pixel per step, at the minor coordinate rounded half up; the last point is not drawn.
//   A polyline's pixels are the union of its segments', so each is touched once.
// - Styled cosmetic pens repeat their dash pattern along the steps of the whole polyline:
//   PS_DASH 18 on, 6 off; PS_DOT 3, 3; PS_DASHDOT 9, 6, 3, 6; PS_DASHDOTDOT 9, 3, 3, 3, 3, 3.
//   Gaps take the background colour in OPAQUE mode. Styled pens wider than one pixel draw solid.
// - Wider pens cover the pixels whose centres lie within half the width of a segment (round ends
//   and joins).
// - Polygon interiors are the pixels whose centres lie inside (ALTERNATE or WINDING); a centre
//   exactly on an edge counts as inside for a left edge and outside for a right one, so right and
//   bottom edges are excluded.
// - Rectangle (l, t, r, b) with a pen of width 1 frames columns l and r - 1 and rows t and b - 1;
//   the brush fills the pixels inside the frame; a wider pen w frames from (w - 1) / 2 outside to
//   w / 2 inside that line. With a null pen the brush fills l .. r - 2 by t .. b - 2.
// - Ellipse (l, t, r, b) covers the pixels whose centres lie in the ellipse with centre
//   ((l + r) / 2, (t + b) / 2) and radii ((r - l) / 2, (b - t) / 2), the box's pixel range being
//   l .. r - 1 by t .. b - 1; a cosmetic pen takes the covered pixels that have a 4-neighbour
//   outside, the brush the others. With a null pen the box shrinks by one on the right and bottom.
// - Hatch brushes repeat 8 x 8 cells aligned to the device origin: HS_HORIZONTAL row 0,
//   HS_VERTICAL column 0, HS_FDIAGONAL x = y, HS_BDIAGONAL x + y = 7, HS_CROSS and HS_DIAGCROSS
//   their unions; the other cell pixels are background.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/include/wingdi.h"

constexpr std::uint8_t COVER_NONE = 0, COVER_FG = 1, COVER_BG = 2;

// A mask over a device box; values COVER_FG (pen or brush colour) and COVER_BG (the gaps of
// styled lines); writes outside the box are dropped.
struct Coverage {
    int x0 = 0;
    int y0 = 0;
    int w = 0;
    int h = 0;
    std::vector<std::uint8_t> v;

    bool Init(const RECT& box);
    bool Inside(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    void Set(int x, int y, std::uint8_t value) {
        if (!Inside(x, y)) return;
        std::uint8_t& cell = v[static_cast<size_t>(y - y0) * w + (x - x0)];
        if (cell != COVER_FG) cell = value;
    }
    std::uint8_t At(int x, int y) const {
        return Inside(x, y) ? v[static_cast<size_t>(y - y0) * w + (x - x0)] : COVER_NONE;
    }
};

// The dash position of a styled cosmetic pen, carried from segment to segment of one figure.
struct DashState {
    int style = PS_SOLID;
    long long step = 0;
};

// Device coordinates are clamped to this so that products stay inside 64 bits.
constexpr int kRasterLimit = 1 << 28;
int raster_Clamp(long long v);

void raster_CosmeticLine(Coverage& c, POINT a, POINT b, DashState* dash);
void raster_WideLine(Coverage& c, POINT a, POINT b, int width);
// `counts` gives the number of points of each polygon.
void raster_Polygons(Coverage& c, const POINT* points, const int* counts, int polygons,
                     int fillMode);
// Frame and interior of Rectangle (normalised l < r, t < b), as COVER_FG into `pen` and `fill`
// (either may be null).
void raster_Rectangle(Coverage* pen, Coverage* fill, RECT r, int penWidth);
void raster_Ellipse(Coverage* pen, Coverage* fill, RECT r, int penWidth);
bool raster_HatchBit(int hatch, int x, int y);
