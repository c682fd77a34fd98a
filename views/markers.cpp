/*
 * Draws markers at the points of a polyline and the decorations at its two ends. For markers, the
 * attributes go into the render state, the points are mapped to the device, and the driver's
 * polymarker slot is tried before the shapes are built here from circles and segments. Decorations
 * take two calls that share the render state: rend_PrepareLineEnds stores their device points
 * there, and rend_DrawDecorations later fills them as polygons. Drawing changes fill and edge
 * settings on copies of the state.
 */
#include "views/markers.h"

#include <cmath>

#include "kernel/model/arrowhead.h"
#include "kernel/model/attributes.h"
#include "kernel/model/geometry.h"
#include "kernel/model/point_list.h"
#include "kernel/model/primitive.h"
#include "kernel/services/memory.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/primitives.h"
#include "views/render_attrs.h"
#include "views/render_map.h"

namespace {

constexpr int kStyleSolid = 1;
constexpr int kStyleEmpty = 4;

// Compared with the state's markerType; a value outside this list draws nothing in
// rend_DrawMarkerShape.
enum MarkerType : int {
    kMarkerDot = 1,
    kMarkerPlus = 2,
    kMarkerAsterisk = 3,
    kMarkerCircle = 4,
    kMarkerCross = 5,
};

int segment(OutputDevice* device, double x0, double y0, double x1, double y1, RenderState* state,
            View* view) {
    Point line[2] = {{x0, y0}, {x1, y1}};
    return rend_Polyline(device, line, 2, state, view);
}

// The decoration at one end of the polyline in device points; null when none can be made.
Point* lineEnd(OutputDevice* device, const PointList* symbol, const Point& end, const Point& next,
               double size, std::int32_t* count) {
    *count = 0;
    // Without a symbol the two line points are mapped first and a three-point arrowhead is built
    // on the device, so size is a device length. A symbol is placed in picture coordinates and
    // then mapped, and size plays no part.
    if (!symbol) {
        Point e;
        Point n;
        if (rend_MapPoint(device, &end, &e) || rend_MapPoint(device, &next, &n)) return nullptr;
        Point* head = geom_MakeArrowhead(e, n, size);
        if (head) *count = 3;
        return head;
    }
    PointList* placed = ptlist_PlaceAtLineEnd(symbol, end, next);
    if (!placed) return nullptr;
    // The mapped points are an array of their own, so the placed list is released whether or not
    // mapping worked. On failure count stays 0 beside the null result.
    Point* points = rend_MapPoints(device, placed->points, placed->count);
    if (points) *count = placed->count;
    ptlist_Release(placed);
    return points;
}

void drawDecoration(OutputDevice* device, const Point* points, std::int32_t count,
                    const RenderState* state, View* view) {
    if (!points || count == 0) return;
    RenderState fill = rend_CopyState(*state);
    // The defaults go in before the three settings below, so that those settings are the ones that
    // hold for the polygon.
    rend_SetDefaults(view, &fill);
    fill.interiorStyle = kStyleSolid;
    fill.useEdge = 1;
    fill.edgeVisible = 0;
    rend_Polygon(device, points, count, &fill, view);
}

}  // namespace

// Returns 0 when there is nothing to draw or the points cannot be mapped, otherwise the answer of
// the last drawing call made.
int rend_DrawMarkers(View* view, OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                     ElementAttributes* attributes, const double* rect, RenderState* state) {
    (void)rect;
    if (!device || !state || !primitive || primitive->typeCode != PRIM_POLYLINE) return 0;
    rend_SetStateFromAttributes(device, picture, attributes, state, 0);
    auto* line = static_cast<PrimPoints*>(primitive);
    Point* points = rend_MapPoints(device, line->points, line->count);
    if (!points) return 0;
    int answer = 0;
    bool drawn = false;
    if (rend_HasSlot<DRV_POLYMARKER>(device)) {
        rend_ApplyMarkerAttrs(device, state, view);
        // Points that are not finite are kept from the driver; the answer 1 then sends them to the
        // shapes below.
        answer =
            rend_AreFinitePoints(points, line->count)
                ? rend_CallSlot<DRV_POLYMARKER>(view, device, 1, static_cast<const Point*>(points),
                                                static_cast<int>(line->count), state)
                : 1;
        // An answer of 0 or less counts as drawn, while 1 or more means the driver did not do it
        // and each marker is drawn here.
        drawn = answer < 1;
    }
    if (!drawn)
        for (std::int32_t i = 0; i < line->count; ++i)
            answer = rend_DrawMarkerShape(device, &points[i], state, view);
    mem_Free(points);
    return answer;
}

// Expects a point already in device coordinates and uses markerSize with it unscaled. The caller's
// state is left as it was, and the answer is 0 even for an unknown type.
int rend_DrawMarkerShape(OutputDevice* device, const Point* point, RenderState* state, View* view) {
    if (!device || !point || !state) return 0;
    RenderState shape = rend_CopyState(*state);
    shape.lineType = 1;
    shape.edgeType = 1;
    shape.lineWidth = device->scaledSizeFactor;
    shape.edgeWidth = device->scaledSizeFactor;
    // Line, edge and fill all take the marker colour, because strokes, outlines and discs each
    // draw with a different one.
    for (std::int32_t* colour : {shape.lineColour, shape.edgeColour, shape.fillColour}) {
        colour[0] = state->markerColour[0];
        colour[1] = state->markerColour[1];
        colour[2] = state->markerColour[2];
    }
    shape.lineColourIndex = state->markerColourIndex;
    shape.edgeColourIndex = state->markerColourIndex;
    shape.fillColourIndex = state->markerColourIndex;
    shape.interiorStyle = kStyleSolid;
    shape.edgeVisible = 0;
    shape.useEdge = 0;
    shape.transparency = 1;
    shape.pattern = nullptr;
    shape.patternImages = nullptr;
    // Shapes reach half the size to each side: size 10 at x = 50 makes a plus from 45 to 55.
    const double h = state->markerSize * 0.5;
    const double x = point->x;
    const double y = point->y;
    switch (state->markerType) {
        case kMarkerDot:
            shape.useEdge = 1;
            rend_Circle(device, point, h, &shape, view);
            break;
        case kMarkerPlus:
            segment(device, x - h, y, x + h, y, &shape, view);
            segment(device, x, y - h, x, y + h, &shape, view);
            break;
        case kMarkerAsterisk:
            // Each stroke passes through the centre to the opposite side. Offsets are cut to whole
            // numbers before use, so both arms stay equal: h = 5 at 45 degrees gives 3.54, cut to
            // 3.
            for (int a = 0; a < 360; a += REND_ASTERISK_STEP) {
                double dx = std::trunc(std::cos(a * GEOM_DEG_TO_RAD) * h);
                double dy = std::trunc(std::sin(a * GEOM_DEG_TO_RAD) * h);
                segment(device, x + dx, y + dy, x - dx, y - dy, &shape, view);
            }
            break;
        // The outline alone makes this marker, so the edge is made visible and the interior empty,
        // the reverse of the dot.
        case kMarkerCircle:
            shape.useEdge = 1;
            shape.edgeVisible = 1;
            shape.interiorStyle = kStyleEmpty;
            rend_Circle(device, point, h, &shape, view);
            break;
        // The arms reach the corners of the size square, so at size 10 each stroke is about 14.1
        // long against 10 for the plus.
        case kMarkerCross:
            segment(device, x - h, y - h, x + h, y + h, &shape, view);
            segment(device, x - h, y + h, x + h, y - h, &shape, view);
            break;
        default:
            break;
    }
    return 0;
}

int rend_PrepareLineEnds(OutputDevice* device, Primitive* primitive, ElementAttributes* attributes,
                         RenderState* state) {
    if (!state) return 0;
    // Old decorations go before any check, so a primitive without line ends cannot inherit those
    // of the one before it.
    rend_FreeDecorations(state);
    if (!device || !primitive || primitive->typeCode != PRIM_POLYLINE || !attributes ||
        attributes->kind != ELEM_GRAPHIC)
        return 0;
    auto* line = static_cast<PrimPoints*>(primitive);
    auto* graphic = static_cast<GraphicAttributes*>(attributes);
    int ends = graphic->lineEnds;
    // 1 asks for the start, 2 for the end and 3 for both. Two points are needed because each end
    // takes its direction from its neighbour.
    if (line->count < 2 || !line->points || ends < 1 || ends > 3) return 0;
    double size = rend_LengthX(device, graphic->lineEndSize);
    const Point* p = line->points;
    std::int32_t n = line->count;
    if (ends == 1 || ends == 3) {
        std::int32_t count = 0;
        Point* start = lineEnd(device, graphic->lineEndSymbol, p[0], p[1], size, &count);
        // The points are handed to the state and not freed here; a null with count 0 is stored
        // when none could be made, and drawing skips it.
        rend_SetStartDecoration(state, start, count);
    }
    if (ends == 2 || ends == 3) {
        std::int32_t count = 0;
        // The neighbour is the point before the last, so with four points the direction comes from
        // p[3] and p[2].
        Point* end = lineEnd(device, graphic->lineEndSymbol, p[n - 1], p[n - 2], size, &count);
        rend_SetEndDecoration(state, end, count);
    }
    return 0;
}

// The start is drawn second and so lies on top where the two overlap on a short line.
int rend_DrawDecorations(OutputDevice* device, RenderState* state, View* view) {
    if (!state) return 0;
    drawDecoration(device, state->endDecoration, state->endDecorationCount, state, view);
    drawDecoration(device, state->startDecoration, state->startDecorationCount, state, view);
    return 0;
}
