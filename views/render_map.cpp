/*
 * Turns picture coordinates, directions and sizes into device pixels, reading scales, window,
 * origin, scroll, quarter turn and mirror flags afresh from the device on each call. Arrays go
 * through rend_MapPoint, which picks the picture axis for each device axis and leaves the
 * arithmetic to rend_MapX and rend_MapY. Lengths take another road: they use the ratio of the draw
 * size to the visible window, not the stored scales. The mirror rules of points and of vectors are
 * written out separately, so a change to one needs the same change in the other.
 */
#include "views/render_map.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "kernel/model/geometry.h"
#include "kernel/model/vector_picture.h"
#include "kernel/services/memory.h"
#include "kernel/services/numeric.h"
#include "views/device.h"

namespace {

// Factor of the marker size in scaled mode.
constexpr double kScaledMarkerFactor = 5.0;

// Low x, low y, high x, high y are read at 0 to 3. Without a window all are 0.0: points are then
// measured from zero, and lengths divide by zero and end as 0.0.
double windowAt(const OutputDevice* device, int i) {
    return device->visibleWindow ? device->visibleWindow[i] : 0.0;
}

// Device x term of the value: d, or the far-edge form W - d.
double term(double value, double low, double scale, double size, bool fromFarEdge) {
    // With value 30, low 10, scale 2 and size 100, d is 40 and the far-edge form is 60.
    double d = (value - low) * scale;
    return fromFarEdge ? size - d : d;
}

// A result that is not finite counts as no length at all.
double finiteOrZero(double value) {
    // A window of no width divides by zero, giving infinity, or NaN for a zero length; both end
    // here as 0.0.
    return std::isfinite(value) ? value : 0.0;
}

}  // namespace

double rend_MapX(const OutputDevice* device, double value) {
    if (!device) return 0.0;
    double base = static_cast<double>(device->origin.x) + device->scrollOffset.x;
    double w = device->drawSize.width;
    switch (device->rotation) {
        case 0:
            return base + term(value, windowAt(device, 0), device->scaleX, w, device->mirrorX);
        case 90:
            return base + term(value, windowAt(device, 1), device->scaleY, w, device->mirrorY);
        case 180:
            // A half turn swaps the edge x is measured from, so the mirror flag works inverted: a
            // mirrored picture turned by 180 degrees runs from the near edge again.
            return base + term(value, windowAt(device, 0), device->scaleX, w, !device->mirrorX);
        case 270:
            return base + term(value, windowAt(device, 1), device->scaleY, w, !device->mirrorY);
        default:
            return 0.0;
    }
}

double rend_MapY(const OutputDevice* device, double value) {
    if (!device) return 0.0;
    double base = static_cast<double>(device->origin.y) + device->scrollOffset.y;
    double h = device->drawSize.height;
    switch (device->rotation) {
        case 0:
            return base + term(value, windowAt(device, 1), device->scaleY, h, device->mirrorY);
        case 90:
            return base + term(value, windowAt(device, 0), device->scaleX, h, !device->mirrorX);
        case 180:
            return base + term(value, windowAt(device, 1), device->scaleY, h, !device->mirrorY);
        case 270:
            return base + term(value, windowAt(device, 0), device->scaleX, h, device->mirrorX);
        default:
            return 0.0;
    }
}

int rend_MapPoint(const OutputDevice* device, const Point* point, Point* out) {
    // The rotation is tested here because rend_MapX answers 0.0 for an unknown one, which could
    // not be told from a real coordinate.
    if (!device || !point || !out || !num_IsQuarterTurn(device->rotation)) return 1;
    bool turned = device->rotation == 90 || device->rotation == 270;
    // The copy lets point and out be the same object; without it, writing out->x would spoil the
    // second line.
    Point p = *point;
    out->x = rend_MapX(device, turned ? p.y : p.x);
    out->y = rend_MapY(device, turned ? p.x : p.y);
    return 0;
}

Point* rend_MapPoints(const OutputDevice* device, const Point* points, std::int32_t n) {
    if (!device || !points || n < 1 || !num_IsQuarterTurn(device->rotation)) return nullptr;
    auto* out = static_cast<Point*>(mem_AllocArray(static_cast<std::size_t>(n), sizeof(Point),
                                                   std::numeric_limits<std::int32_t>::max()));
    if (!out) return nullptr;
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = Point{};
        rend_MapPoint(device, &points[i], &out[i]);
    }
    return out;
}

// Only the direction is converted: no scale or offset is applied, and a rotation that is not a
// quarter turn copies the vector unchanged and still answers 0.
int rend_MapVector(const OutputDevice* device, const Point* vector, Point* out) {
    if (!device || !vector || !out) return 1;
    Point v = *vector;
    int rotation = device->rotation;
    if (rotation == 90 || rotation == 180 || rotation == 270) geom_RotateVectorDeg(&v, rotation);
    if (rotation == 0 || rotation == 180) {
        if (device->mirrorX) v.x = -v.x;
        if (device->mirrorY) v.y = -v.y;
    } else if (rotation == 90 || rotation == 270) {
        // At 90 and 270 degrees device x follows picture y, so mirrorY governs v.x and mirrorX
        // governs v.y.
        if (!device->mirrorY) v.x = -v.x;
        if (!device->mirrorX) v.y = -v.y;
    }
    *out = v;
    return 0;
}

double rend_LengthX(const OutputDevice* device, double length) {
    if (!device || !num_IsQuarterTurn(device->rotation)) return 0.0;
    bool turned = device->rotation == 90 || device->rotation == 270;
    double size = turned ? device->drawSize.height : device->drawSize.width;
    // On a quarter turn picture x runs along the device's height. A length of 5 in a window 100
    // wide, drawn 800 pixels across, gives 40.
    return finiteOrZero(length * size / (windowAt(device, 2) - windowAt(device, 0)));
}

double rend_LengthY(const OutputDevice* device, double length) {
    if (!device || !num_IsQuarterTurn(device->rotation)) return 0.0;
    bool turned = device->rotation == 90 || device->rotation == 270;
    double size = turned ? device->drawSize.width : device->drawSize.height;
    return finiteOrZero(length * size / (windowAt(device, 3) - windowAt(device, 1)));
}

namespace {

// Mode 0 scales along picture x, also for edges and markers. Other modes multiply by the device's
// factor: marker size 2 at a factor of 1.5 gives 2 * 1.5 * 5 = 15. Without a picture the value
// passes through unchanged.
double toDevice(const OutputDevice* device, const VectorPicture* picture, int mode, double value,
                double scaledFactor) {
    if (!picture) return value;
    if (mode != 0) return device ? device->scaledSizeFactor * value * scaledFactor : value;
    return rend_LengthX(device, value);
}

}  // namespace

double rend_LineWidthToDevice(const OutputDevice* device, const VectorPicture* picture,
                              double width) {
    return toDevice(device, picture, pic_GetLineWidthMode(picture), width, 1.0);
}

double rend_EdgeWidthToDevice(const OutputDevice* device, const VectorPicture* picture,
                              double width) {
    return toDevice(device, picture, pic_GetEdgeWidthMode(picture), width, 1.0);
}

double rend_MarkerSizeToDevice(const OutputDevice* device, const VectorPicture* picture,
                               double size) {
    return toDevice(device, picture, pic_GetMarkerSizeMode(picture), size, kScaledMarkerFactor);
}

bool rend_IsFinitePoint(const Point& point) {
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// An array with n of 0 or less counts as finite, so callers must test the count themselves.
bool rend_AreFinitePoints(const Point* points, std::int32_t n) {
    if (!points) return false;
    for (std::int32_t i = 0; i < n; ++i)
        if (!rend_IsFinitePoint(points[i])) return false;
    return true;
}

std::int64_t rend_Truncate(double value) {
    return num_TruncToInt(value);
}
