/*
 * Draws the elements of a vector picture: the render state is filled from an element's attributes,
 * its geometry is mapped to device pixels, and the result goes to a drawing slot of the driver.
 * rend_DrawGraphic takes shapes and rend_DrawPointElement takes points; the functions they call
 * send line, edge or fill attributes ahead of the shape. Where a curve or polygon set has no slot,
 * or the slot does not accept it, the shape is rebuilt from polygons and polylines. The caller's
 * RenderState is shared along the way, so a change meant for one call is undone afterwards or made
 * in a copy.
 */
#include "views/primitives.h"

#include <cmath>
#include <utility>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/geometry.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "kernel/services/memory.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/markers.h"
#include "views/render_attrs.h"
#include "views/render_map.h"

namespace {

// Interior styles of the state in CGM numbering.
constexpr int kStyleHollow = 0;
constexpr int kStyleSolid = 1;
constexpr int kStylePattern = 2;
constexpr int kStyleHatch = 3;
// Fill codes without a branch of their own in rend_SetStateFromAttributes end up here too. It is
// the one style for which the polygon-set fallback skips filling.
constexpr int kStyleEmpty = 4;
// The attributes' fill code 8 has no CGM style of its own.
constexpr int kStyleFillCode8 = -1;

// Copies the three components only; the colour index lives in a separate state field that the
// caller sets.
void setColour(std::int32_t* to, const ColorSpec& from) {
    to[0] = from.red;
    to[1] = from.green;
    to[2] = from.blue;
}

void copyColour(std::int32_t* to, const std::int32_t* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// Owns an array from rend_MapPoints and frees it at the end of the scope, so the early breaks in
// rend_DrawGraphic need no cleanup. The count is filled in even when the mapping gave no array, so
// test points before using it. A copy would free the same array twice.
struct MappedPoints {
    Point* points = nullptr;
    std::int32_t count = 0;
    ~MappedPoints() { mem_Free(points); }
};

// With primitivesOff set, the curve functions skip the driver's curve slots and draw their
// approximation through the polygon and polyline slots instead.
bool curveSlotAllowed(const OutputDevice* device) {
    return device && !device->primitivesOff;
}

bool finiteVector(const Point* v) {
    return v && rend_IsFinitePoint(*v);
}

// Flags 2 and 3 both end a polygon. Only 3 also draws the edge back to its first point, as
// rend_VisibleEdges shows.
bool isClose(std::int32_t flag) {
    return flag == 2 || flag == 3;
}

// A curve approximated as points, drawn as a polygon or polyline; 1 when it cannot be made.
int drawApproximation(OutputDevice* device, Point* points, std::int32_t count, bool closed,
                      RenderState* state, View* view) {
    // Takes over the points, which must come from the mem_ allocator, and frees them whatever the
    // drawing call answers. A null array stands for a curve that could not be built.
    if (!points) return 1;
    int answer = closed ? rend_Polygon(device, points, count, state, view)
                        : rend_Polyline(device, points, count, state, view);
    mem_Free(points);
    return answer;
}

}  // namespace

// ---- State from attributes ------------------------------------------------------------------

int rend_SetStateFromAttributes(OutputDevice* device, VectorPicture* picture,
                                ElementAttributes* attributes, RenderState* state, int filled) {
    // Without attributes the state keeps what the previous element or the caller put there, and 0
    // is still returned.
    if (!attributes || !state) return 0;
    if (attributes->kind == ELEM_GRAPHIC) {
        std::int32_t fillCode = 0;
        ColorSpec fillColour;
        Pattern* pattern = nullptr;
        std::int32_t fillExtra[4] = {0, 0, 0, 0};
        std::int32_t transparency = 1;
        ColorSpec auxColour;
        attr_GetFillAttrs(attributes, &fillCode, &fillColour, &pattern, fillExtra, &transparency,
                          &auxColour);
        std::int32_t lineType = 1;
        ColorSpec lineColour;
        double lineWidth = 0.0;
        std::int32_t edgeVisible = 1;
        // This call gets the same transparency and auxColour variables as the fill call above, so
        // the state receives what they hold after this later one.
        attr_GetLineAttrs(attributes, &lineType, &lineColour, &lineWidth, &edgeVisible,
                          &transparency, &auxColour);
        // Taken from the argument rather than from the fill code: rend_ApplyElementAttrs also
        // passes true for an unfilled shape that bounds an area.
        state->useEdge = filled;
        // Types 2 to 5 pass through and the rest become 1, so 3 stays 3 and 7 turns into 1. Line
        // and edge get the same type.
        std::int16_t type =
            (lineType >= 2 && lineType <= 5) ? static_cast<std::int16_t>(lineType) : 1;
        state->lineType = type;
        state->edgeType = type;
        state->lineWidth = rend_LineWidthToDevice(device, picture, lineWidth);
        state->edgeWidth = rend_EdgeWidthToDevice(device, picture, lineWidth);
        // keepColours protects the colours and their indices that are already in the state; types,
        // widths, styles and visibility still follow the attributes.
        if (!state->keepColours) {
            setColour(state->lineColour, lineColour);
            state->lineColourIndex = lineColour.index;
            setColour(state->edgeColour, lineColour);
            state->edgeColourIndex = lineColour.index;
        }
        state->edgeVisible = static_cast<std::int16_t>(edgeVisible);
        state->transparency = transparency;
        state->lineVisible = 1;
        if (!state->keepColours) {
            setColour(state->auxColour, auxColour);
            state->auxColourIndex = auxColour.index;
        }
        int hatch = 1;
        // Cleared for every graphic element, so a pattern from an earlier one does not linger when
        // this one uses another style.
        state->pattern = nullptr;
        if (fillCode == 1) {
            state->interiorStyle = kStyleSolid;
        } else if (fillCode >= 2 && fillCode <= 7) {
            // Codes 2 to 7 are hatches 1 to 6: code 4 selects hatch 3.
            state->interiorStyle = kStyleHatch;
            hatch = fillCode - 1;
        } else if (fillCode == 8) {
            state->interiorStyle = kStyleFillCode8;
        } else if (fillCode == FILL_HOLLOW) {
            state->interiorStyle = kStyleHollow;
        } else if (fillCode == FILL_PATTERN) {
            state->interiorStyle = kStylePattern;
            state->pattern = pattern;
            rend_GetScaledPatternImage(device, pattern);
        } else {
            state->interiorStyle = kStyleEmpty;
        }
        // The hatch index is set for the other styles as well, starting from 1, and goes through
        // the device's rotation before it is stored.
        state->hatchIndex = static_cast<std::int16_t>(rend_HatchForRotation(device, hatch));
        if (!state->keepColours) {
            setColour(state->fillColour, fillColour);
            state->fillColourIndex = fillColour.index;
        }
    } else if (attributes->kind == ELEM_MARKER) {
        // Marker elements touch only the marker fields, so line, edge and fill settings survive
        // them. Attributes of a kind other than graphic or marker change nothing.
        std::int32_t markerType = 0;
        ColorSpec markerColour;
        double markerSize = 0.0;
        attr_GetMarkerAttrs(attributes, &markerType, &markerColour, &markerSize);
        state->markerType = static_cast<std::int16_t>(markerType);
        if (!state->keepColours) {
            setColour(state->markerColour, markerColour);
            state->markerColourIndex = markerColour.index;
        }
        state->markerSize = rend_MarkerSizeToDevice(device, picture, markerSize);
    }
    return 0;
}

namespace {

// A primitive that bounds an area: its outline is an edge, drawn by the edge attributes and
// only when edges are visible, whatever its interior (an EMPTY one included).
bool boundsArea(const Primitive* p) {
    if (!p) return false;
    switch (p->typeCode) {
        case PRIM_POLYGON:
        case PRIM_POLYGON_SET:
        case PRIM_QUAD:
        case PRIM_ELLIPSE:
        case PRIM_CIRCLE:
            return true;
        case PRIM_ARC_3POINT:
            // An arc bounds an area only when it is closed, which a closure of 0 or more says; an
            // open arc is drawn as a line.
            return static_cast<const PrimArc3Point*>(p)->closure >= 0;
        case PRIM_ARC_CENTRE:
            return static_cast<const PrimArcCentre*>(p)->closure >= 0;
        case PRIM_ELLIPTICAL_ARC:
            return static_cast<const PrimEllipticalArc*>(p)->closure >= 0;
        default:
            return false;
    }
}

}  // namespace

int rend_ApplyElementAttrs(OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                           ElementAttributes* attributes, RenderState* state) {
    // With applyAttributes off, elements are drawn with the state just as the caller prepared it.
    if (!state || !state->applyAttributes) return 0;
    // Runs before the state takes this element's values, so the state passed in still holds the
    // earlier ones; the new ones are in attributes.
    rend_PrepareLineEnds(device, primitive, attributes, state);
    // A polygon with an empty interior is not filled but still needs its outline treated as an
    // edge, so either condition is enough. A plain unfilled polyline meets neither.
    const bool area = attributes && attributes->kind == ELEM_GRAPHIC && boundsArea(primitive);
    rend_SetStateFromAttributes(device, picture, attributes, state,
                                area || attr_IsFilled(attributes));
    return 0;
}

// ---- Elements -------------------------------------------------------------------------------

int rend_DrawGraphic(View* view, OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                     ElementAttributes* attributes, const double* rect, RenderState* state) {
    (void)rect;
    // The answer is 0 on each path, so a driver's refusal or a point that cannot be mapped does
    // not show in it.
    if (!device || !primitive || !state) return 0;
    // Each case must call apply before it draws, since the drawing functions take line, edge and
    // fill settings from the state.
    auto apply = [&] { rend_ApplyElementAttrs(device, picture, primitive, attributes, state); };
    auto map = [&](const Point& p, Point* out) { return rend_MapPoint(device, &p, out) == 0; };
    switch (primitive->typeCode) {
        case PRIM_POLYLINE: {
            auto* p = static_cast<PrimPoints*>(primitive);
            MappedPoints mapped{rend_MapPoints(device, p->points, p->count), p->count};
            // Runs even when the mapping failed, so the state still ends up describing this
            // element.
            apply();
            if (!mapped.points) break;
            if (attr_IsFilled(attributes)) {
                // A filled polyline is drawn twice, as a polygon for the interior and then as the
                // line on top. Edges are off for the polygon so the outline is not drawn by it as
                // well, and the old value is put back because the state belongs to the caller.
                std::int16_t edgeVisible = state->edgeVisible;
                state->edgeVisible = 0;
                rend_Polygon(device, mapped.points, mapped.count, state, view);
                state->edgeVisible = edgeVisible;
            }
            rend_Polyline(device, mapped.points, mapped.count, state, view);
            break;
        }
        case PRIM_DISJOINT_POLYLINE: {
            auto* p = static_cast<PrimPoints*>(primitive);
            apply();
            MappedPoints mapped{rend_MapPoints(device, p->points, p->count), p->count};
            if (mapped.points)
                rend_DisjointPolyline(device, mapped.points, mapped.count, state, view);
            break;
        }
        case PRIM_POLYGON: {
            auto* p = static_cast<PrimPoints*>(primitive);
            MappedPoints mapped{rend_MapPoints(device, p->points, p->count), p->count};
            apply();
            if (mapped.points) rend_Polygon(device, mapped.points, mapped.count, state, view);
            break;
        }
        case PRIM_POLYGON_SET: {
            auto* p = static_cast<PrimPolygonSet*>(primitive);
            apply();
            MappedPoints mapped{rend_MapPoints(device, p->points, p->count), p->count};
            // There is one edge flag per point, so both arrays share the count, and without flags
            // the set cannot be split into polygons.
            if (mapped.points && p->edgeFlags)
                rend_PolygonSet(device, mapped.points, p->edgeFlags, mapped.count, state, view);
            break;
        }
        case PRIM_QUAD: {
            auto* q = static_cast<PrimQuad*>(primitive);
            apply();
            // The first corner is repeated as the fifth because a polyline does not close itself.
            // One corner that cannot be mapped drops the whole shape.
            Point corners[5];
            const int order[5] = {0, 1, 2, 3, 0};
            for (int i = 0; i < 5; ++i)
                if (!map(q->corners[order[i]], &corners[i])) return 0;
            if (attr_IsFilled(attributes))
                rend_Polygon(device, corners, 5, state, view);
            else
                rend_Polyline(device, corners, 5, state, view);
            break;
        }
        case PRIM_ARC_3POINT: {
            auto* a = static_cast<PrimArc3Point*>(primitive);
            apply();
            Point s, m, e;
            if (map(a->start, &s) && map(a->middle, &m) && map(a->end, &e))
                rend_Arc3Point(device, &s, &m, &e, a->closure, state, view);
            break;
        }
        case PRIM_ARC_CENTRE: {
            auto* a = static_cast<PrimArcCentre*>(primitive);
            apply();
            Point c, sv, ev;
            if (!map(a->centre, &c)) break;
            rend_MapVector(device, &a->startVector, &sv);
            rend_MapVector(device, &a->endVector, &ev);
            // The radius is scaled as a length along x alone, so the arc stays circular.
            double radius = rend_LengthX(device, a->radius);
            // One mirror turns the sense of the sweep.
            if (device->mirrorX != device->mirrorY) std::swap(sv, ev);
            rend_ArcCentre(device, &c, radius, &sv, &ev, a->closure, state, view);
            break;
        }
        case PRIM_ELLIPSE: {
            auto* e = static_cast<PrimEllipse*>(primitive);
            apply();
            Point c, d1, d2;
            if (map(e->centre, &c) && map(e->cd1End, &d1) && map(e->cd2End, &d2))
                rend_Ellipse(device, &c, &d1, &d2, state, view);
            break;
        }
        case PRIM_ELLIPTICAL_ARC: {
            auto* e = static_cast<PrimEllipticalArc*>(primitive);
            apply();
            Point c, d1, d2, sv, ev;
            if (!map(e->centre, &c) || !map(e->cd1End, &d1) || !map(e->cd2End, &d2)) break;
            rend_MapVector(device, &e->startVector, &sv);
            rend_MapVector(device, &e->endVector, &ev);
            rend_EllipticalArc(device, &c, &d1, &d2, &sv, &ev, e->closure, state, view);
            break;
        }
        case PRIM_CIRCLE: {
            auto* c = static_cast<PrimCircle*>(primitive);
            apply();
            Point centre;
            if (map(c->centre, &centre))
                rend_Circle(device, &centre, rend_LengthX(device, c->radius), state, view);
            break;
        }
        default:
            break;
    }
    return 0;
}

// A point arrives as a quad of which only corner 0 is used. The attributes are not applied here,
// so the point is drawn with the state as it stands.
int rend_DrawPointElement(View* view, OutputDevice* device, VectorPicture* picture,
                          Primitive* primitive, ElementAttributes* attributes, const double* rect,
                          RenderState* state) {
    (void)picture;
    (void)attributes;
    (void)rect;
    if (!device || !primitive || primitive->typeCode != PRIM_QUAD) return 0;
    Point p;
    if (rend_MapPoint(device, &static_cast<PrimQuad*>(primitive)->corners[0], &p)) return 0;
    if (!prim_IsXor(primitive)) {
        rend_DrawPoint(device, &p, state, view);
        return 0;
    }
    // An XOR point is drawn as a small closed outline instead of through the point slot. The
    // mapped point is the square's corner, not its centre: the shape extends toward larger x and
    // y.
    const double s = REND_XOR_POINT_SIZE;
    Point square[5] = {p, {p.x + s, p.y}, {p.x + s, p.y + s}, {p.x, p.y + s}, p};
    rend_Polyline(device, square, 5, state, view);
    return 0;
}

// ---- Drawing slot callers -------------------------------------------------------------------

int rend_Polyline(OutputDevice* device, const Point* points, std::int32_t n, RenderState* state,
                  View* view) {
    if (!points) return 1;
    // Decorations go first because they send attributes of their own to the driver; the line
    // attributes after them are then the ones in force for the line.
    rend_DrawDecorations(device, state, view);
    rend_ApplyLineAttrs(device, state, view);
    // Tested after the attributes, so the driver has the new settings even when the points are
    // refused with 1.
    if (!rend_AreFinitePoints(points, n)) return 1;
    return rend_CallSlot<DRV_POLYLINE>(view, device, 1, points, static_cast<int>(n), state);
}

// Points are taken in pairs, each pair one separate segment, as rend_VisibleEdges builds them. No
// line-end decorations are drawn, unlike in rend_Polyline.
int rend_DisjointPolyline(OutputDevice* device, const Point* points, std::int32_t n,
                          RenderState* state, View* view) {
    if (!points) return 1;
    rend_ApplyLineAttrs(device, state, view);
    if (!rend_AreFinitePoints(points, n)) return 1;
    return rend_CallSlot<DRV_DISJOINT_POLYLINE>(view, device, 1, points, static_cast<int>(n),
                                                state);
}

// Sends both fill and edge attributes, so interior and outline come from one slot call. A caller
// that wants only the interior has to switch the edges off in the state first.
int rend_Polygon(OutputDevice* device, const Point* points, std::int32_t n, RenderState* state,
                 View* view) {
    if (!points) return 1;
    rend_ApplyFillAttrs(device, state, view);
    rend_ApplyEdgeAttrs(device, state, view);
    if (!rend_AreFinitePoints(points, n)) return 1;
    return rend_CallSlot<DRV_POLYGON>(view, device, 1, points, static_cast<int>(n), state);
}

namespace {

// The polygon-set fallback: the polygons filled (nested ones merged into the one around them),
// then the visible edges as segments.
int drawPolygonSetFallback(OutputDevice* device, const Point* points, const std::int32_t* edgeFlags,
                           std::int32_t n, RenderState* state, View* view) {
    std::vector<std::vector<Point>> polygons;
    std::vector<Point> current;
    auto close = [&] {
        // The first point is repeated only when the polygon does not already end on it. current
        // must not be empty here, which both callers ensure.
        if (!geom_PointsEqual(current.back(), current.front())) current.push_back(current.front());
        polygons.push_back(std::move(current));
        current.clear();
    };
    for (std::int32_t i = 0; i < n; ++i) {
        current.push_back(points[i]);
        if (isClose(edgeFlags[i])) close();
    }
    // Points after the last closing flag still make a polygon, closed like the others.
    if (!current.empty()) close();

    // Stays 1 when nothing gets drawn, with an empty interior and no visible edges. Otherwise the
    // answer of the last drawing call is returned, so one from the edges replaces one from the
    // fill.
    int answer = 1;
    if (state->interiorStyle != kStyleEmpty) {
        std::vector<bool> present(polygons.size(), true);
        // For an outer square 0 and a hole 1, a = 0 finds nothing around it; a = 1 finds 0,
        // becomes the points of 0 followed by its own, and 0 is dropped. One polygon of 5 + 5
        // points remains, so outline and hole reach the driver together instead of being filled
        // one over the other.
        for (std::size_t a = 0; a < polygons.size(); ++a) {
            if (!present[a]) continue;
            for (std::size_t b = 0; b < polygons.size(); ++b) {
                if (b == a || !present[b] || polygons[a].empty()) continue;
                const std::vector<Point>& outer = polygons[b];
                // Only the first point is tested, so a polygon that crosses another's border
                // counts as inside according to where it starts. After a merge that first point is
                // the surrounding polygon's.
                if (!geom_PointInPolygon(polygons[a].front(), outer.data(),
                                         static_cast<std::int32_t>(outer.size())))
                    continue;
                std::vector<Point> merged = outer;
                merged.insert(merged.end(), polygons[a].begin(), polygons[a].end());
                polygons[a] = std::move(merged);
                present[b] = false;
            }
        }
        // Edges and lines are off in a copy, because a merged polygon contains joining lines that
        // must not show. The visible edges follow separately from the original points and flags.
        RenderState fill = rend_CopyState(*state);
        fill.edgeVisible = 0;
        fill.lineVisible = 0;
        for (std::size_t a = 0; a < polygons.size(); ++a)
            if (present[a])
                answer = rend_Polygon(device, polygons[a].data(),
                                      static_cast<std::int32_t>(polygons[a].size()), &fill, view);
    }
    if (state->edgeVisible) {
        std::int32_t count = 0;
        Point* edges = rend_VisibleEdges(points, edgeFlags, n, &count);
        if (edges) {
            // rend_DisjointPolyline draws with line attributes, so the edge's type, width, colour
            // and visibility are moved into the line fields of a copy, and useEdge is cleared to
            // match.
            RenderState lines = rend_CopyState(*state);
            lines.lineType = state->edgeType;
            lines.lineWidth = state->edgeWidth;
            copyColour(lines.lineColour, state->edgeColour);
            lines.lineColourIndex = state->edgeColourIndex;
            lines.lineVisible = state->edgeVisible;
            lines.useEdge = 0;
            answer = rend_DisjointPolyline(device, edges, count, &lines, view);
            mem_Free(edges);
        }
    }
    return answer;
}

}  // namespace

// Tries the driver's polygon-set slot first. Any answer but 0 leads to the fallback, negative ones
// included, while the curve functions below return a negative answer as it is.
int rend_PolygonSet(OutputDevice* device, const Point* points, const std::int32_t* edgeFlags,
                    std::int32_t n, RenderState* state, View* view) {
    if (!points || !edgeFlags || n < 1 || !state) return 1;
    rend_ApplyFillAttrs(device, state, view);
    rend_ApplyEdgeAttrs(device, state, view);
    if (!rend_AreFinitePoints(points, n)) return 1;
    int answer = rend_CallSlot<DRV_POLYGON_SET>(view, device, 1, points, edgeFlags,
                                                static_cast<int>(n), state);
    if (answer == 0) return 0;
    return drawPolygonSetFallback(device, points, edgeFlags, n, state, view);
}

// A missing or non-finite point is skipped without notice; the answer is 0 in that case too.
int rend_DrawPoint(OutputDevice* device, const Point* point, RenderState* state, View* view) {
    if (point && rend_IsFinitePoint(*point))
        rend_TrySlot<DRV_POINT>(view, device, nullptr, point, state);
    return 0;
}

// Returns the visible edges as pairs of points that the caller frees with mem_Free, or null with a
// count of 0 when there are none. For a triangle, flags 1, 1, 3 give the pairs 0-1, 1-2 and 2-0,
// so count is 6; flags 1, 0, 3 give 0-1 and 2-0, so count is 4.
Point* rend_VisibleEdges(const Point* points, const std::int32_t* edgeFlags, std::int32_t n,
                         std::int32_t* count) {
    if (count) *count = 0;
    if (!points || !edgeFlags || n < 1 || !count) return nullptr;
    std::vector<Point> pairs;
    std::int32_t first = 0;  // where the current polygon starts
    for (std::int32_t i = 0; i < n; ++i) {
        // Flag 1 on the very last point has no next point to lead to and adds nothing.
        if (edgeFlags[i] == 1 && i + 1 < n) {
            pairs.push_back(points[i]);
            pairs.push_back(points[i + 1]);
        } else if (edgeFlags[i] == 3) {
            pairs.push_back(points[i]);
            pairs.push_back(points[first]);
        }
        // Flag 2 closes without an edge but still moves the start; otherwise a later flag 3 would
        // draw back into the wrong polygon.
        if (isClose(edgeFlags[i])) first = i + 1;
    }
    if (pairs.empty()) return nullptr;
    Point* out = geom_CopyPoints(pairs.data(), static_cast<std::int32_t>(pairs.size()));
    if (out) *count = static_cast<std::int32_t>(pairs.size());
    return out;
}

// ---- Curves ---------------------------------------------------------------------------------

int rend_Circle(OutputDevice* device, const Point* centre, double radius, RenderState* state,
                View* view) {
    if (!centre) return 1;
    // Non-finite input skips both the slot and the point builder, and drawApproximation then
    // answers 1 for the missing array.
    bool finiteArgs = rend_IsFinitePoint(*centre) && std::isfinite(radius);
    if (finiteArgs && curveSlotAllowed(device) && rend_HasSlot<DRV_CIRCLE>(device)) {
        rend_ApplyFillAttrs(device, state, view);
        rend_ApplyEdgeAttrs(device, state, view);
        int answer = rend_CallSlot<DRV_CIRCLE>(view, device, 1, centre, radius, state);
        // An answer of 0 or less is final. With 1 or more, or without the slot, the circle is
        // drawn as a polygon, which sends the fill and edge attributes again itself.
        if (answer < 1) return answer;
    }
    std::int32_t count = 0;
    Point* points = finiteArgs ? geom_CirclePoints(*centre, radius, &count) : nullptr;
    return drawApproximation(device, points, count, true, state, view);
}

// Takes the centre and one end of each of two diameters, and goes from slot to polygon in the same
// way as rend_Circle.
int rend_Ellipse(OutputDevice* device, const Point* centre, const Point* diameterEnd1,
                 const Point* diameterEnd2, RenderState* state, View* view) {
    if (!centre || !diameterEnd1 || !diameterEnd2) return 1;
    bool finiteArgs = rend_IsFinitePoint(*centre) && rend_IsFinitePoint(*diameterEnd1) &&
                      rend_IsFinitePoint(*diameterEnd2);
    if (finiteArgs && curveSlotAllowed(device) && rend_HasSlot<DRV_ELLIPSE>(device)) {
        rend_ApplyFillAttrs(device, state, view);
        rend_ApplyEdgeAttrs(device, state, view);
        int answer =
            rend_CallSlot<DRV_ELLIPSE>(view, device, 1, centre, diameterEnd1, diameterEnd2, state);
        if (answer < 1) return answer;
    }
    std::int32_t count = 0;
    Point* points = finiteArgs ? geom_EllipsePoints(*centre, *diameterEnd1, *diameterEnd2, &count,
                                                    REND_ELLIPSE_FLATNESS)
                               : nullptr;
    return drawApproximation(device, points, count, true, state, view);
}

// An open arc is a line and needs line attributes; a closed one needs edge and fill, and its slot
// also gets the closure. Each form has its own slot, so a driver may offer one and leave the other
// to the approximation.
int rend_EllipticalArc(OutputDevice* device, const Point* centre, const Point* diameterEnd1,
                       const Point* diameterEnd2, const Point* startVector, const Point* endVector,
                       int closure, RenderState* state, View* view) {
    if (!centre || !diameterEnd1 || !diameterEnd2 || !startVector || !endVector) return 1;
    bool finiteArgs = rend_IsFinitePoint(*centre) && rend_IsFinitePoint(*diameterEnd1) &&
                      rend_IsFinitePoint(*diameterEnd2) && finiteVector(startVector) &&
                      finiteVector(endVector);
    bool open = closure == GEOM_OPEN;
    if (finiteArgs && curveSlotAllowed(device)) {
        // Starts at 1 so that a driver without the matching slot falls through to the
        // approximation.
        int answer = 1;
        if (open && rend_HasSlot<DRV_ELLIPTICAL_ARC>(device)) {
            rend_ApplyLineAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ELLIPTICAL_ARC>(view, device, 1, centre, diameterEnd1,
                                                       diameterEnd2, startVector->x, startVector->y,
                                                       endVector->x, endVector->y, state);
        } else if (!open && rend_HasSlot<DRV_ELLIPTICAL_ARC_CLOSE>(device)) {
            rend_ApplyEdgeAttrs(device, state, view);
            rend_ApplyFillAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ELLIPTICAL_ARC_CLOSE>(
                view, device, 1, centre, diameterEnd1, diameterEnd2, startVector->x, startVector->y,
                endVector->x, endVector->y, closure, state);
        }
        if (answer < 1) return answer;
    }
    if (!finiteArgs) return 1;
    std::int32_t count = 0;
    Point* points =
        open ? geom_EllipticalArcPoints(*centre, *diameterEnd1, *diameterEnd2, startVector,
                                        endVector, GEOM_CURVE_TOLERANCE, &count)
             : geom_ClosedEllipticalArcPoints(*centre, *diameterEnd1, *diameterEnd2, startVector,
                                              endVector, closure, GEOM_CURVE_TOLERANCE, &count);
    return drawApproximation(device, points, count, !open, state, view);
}

// Finds the circle through three device points and the unit vectors where the arc starts and ends.
// Unlike the drawing functions it returns 1 for success; on 0, as for points on one line, the
// outputs are untouched.
int rend_Arc3PointGeometry(const OutputDevice* device, const Point* start, const Point* middle,
                           const Point* end, Point* centre, double* radius, Point* startVector,
                           Point* endVector) {
    if (!device || !start || !middle || !end || !centre || !radius || !startVector || !endVector)
        return 0;
    Point c;
    double r = 0.0;
    if (geom_CircleFrom3Points(*start, *middle, *end, &c, &r) != 0) return 0;
    // Device y grows downward, so angles are measured the other way round.
    double a0 = GEOM_TWO_PI - geom_PointAngle(c, *start);
    double am = GEOM_TWO_PI - geom_PointAngle(c, *middle);
    double a1 = GEOM_TWO_PI - geom_PointAngle(c, *end);
    // The middle point decides which way round the arc goes. Angles of 0, 90 and 180 degrees
    // become 360, 270 and 180 above; counterclockwise from 360 to 180 misses 270, so the ends are
    // exchanged and the arc runs from 180 to 360.
    if (geom_IsAngleOutsideCcwArc(a0, am, a1)) std::swap(a0, a1);
    // Keeps the end angle at or above the start: 300 and 30 degrees become 300 and 390, which is
    // the same direction for the unit vector.
    if (a1 < a0) a1 += GEOM_TWO_PI;
    if (device->vflip) std::swap(a0, a1);
    geom_UnitVector(a0, startVector);
    geom_UnitVector(a1, endVector);
    // A vertical flip and a single mirror each reverse the sweep, so with both the two exchanges
    // cancel out.
    if (device->mirrorX != device->mirrorY) std::swap(*startVector, *endVector);
    *centre = c;
    *radius = r;
    return 1;
}

// Tries three ways in turn: the driver's three-point slot, its centre slot with geometry worked
// out here, and points along the arc. Each later way is used only when the one before has no slot
// or answers 1 or more.
int rend_Arc3Point(OutputDevice* device, const Point* start, const Point* middle, const Point* end,
                   int closure, RenderState* state, View* view) {
    if (!start || !middle || !end) return 1;
    if (!rend_IsFinitePoint(*start) || !rend_IsFinitePoint(*middle) || !rend_IsFinitePoint(*end))
        return 1;
    bool open = closure == GEOM_OPEN;
    bool slots = curveSlotAllowed(device);
    if (slots) {
        int answer = 1;
        if (open && rend_HasSlot<DRV_ARC_3PT>(device)) {
            rend_ApplyLineAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ARC_3PT>(view, device, 1, start, middle, end, state);
        } else if (!open && rend_HasSlot<DRV_ARC_3PT_CLOSE>(device)) {
            rend_ApplyEdgeAttrs(device, state, view);
            rend_ApplyFillAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ARC_3PT_CLOSE>(view, device, 1, start, middle, end, closure,
                                                      state);
        }
        if (answer < 1) return answer;
    }
    Point centre;
    double radius = 0.0;
    Point sv;
    Point ev;
    // Points on one line make no arc: nothing more is drawn.
    if (!rend_Arc3PointGeometry(device, start, middle, end, &centre, &radius, &sv, &ev)) return 1;
    // The centre form needs a finite circle; without one the arc goes straight to the
    // approximation.
    if (slots && std::isfinite(radius) && rend_IsFinitePoint(centre)) {
        int answer = 1;
        if (open && rend_HasSlot<DRV_ARC_CENTRE>(device)) {
            rend_ApplyLineAttrs(device, state, view);
            answer =
                rend_CallSlot<DRV_ARC_CENTRE>(view, device, 1, static_cast<const Point*>(&centre),
                                              sv.x, sv.y, ev.x, ev.y, radius, state);
        } else if (!open && rend_HasSlot<DRV_ARC_CENTRE_CLOSE>(device)) {
            rend_ApplyEdgeAttrs(device, state, view);
            rend_ApplyFillAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ARC_CENTRE_CLOSE>(view, device, 1,
                                                         static_cast<const Point*>(&centre), sv.x,
                                                         sv.y, ev.x, ev.y, radius, closure, state);
        }
        if (answer < 1) return answer;
    }
    std::int32_t count = 0;
    // Built from the three original points, not from the derived centre and vectors, so the flip
    // and mirror exchanges above do not affect it.
    Point* points = open ? geom_ThreePointArcPoints(*start, *middle, *end, &count)
                         : geom_ThreePointClosedArcPoints(*start, *middle, *end, closure, &count);
    return drawApproximation(device, points, count, !open, state, view);
}

int rend_ArcCentre(OutputDevice* device, const Point* centre, double radius,
                   const Point* startVector, const Point* endVector, int closure,
                   RenderState* state, View* view) {
    if (!centre || !startVector || !endVector) return 1;
    // Equal start and end vectors mean a full turn, drawn as a circle whatever the closure says.
    // rend_Circle makes its own finite checks, so this can come before the ones below.
    if (geom_PointsEqual(*startVector, *endVector))
        return rend_Circle(device, centre, radius, state, view);
    if (!rend_IsFinitePoint(*centre) || !std::isfinite(radius) || !finiteVector(startVector) ||
        !finiteVector(endVector))
        return 1;
    bool open = closure == GEOM_OPEN;
    if (curveSlotAllowed(device)) {
        int answer = 1;
        if (open && rend_HasSlot<DRV_ARC_CENTRE>(device)) {
            rend_ApplyLineAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ARC_CENTRE>(view, device, 1, centre, startVector->x,
                                                   startVector->y, endVector->x, endVector->y,
                                                   radius, state);
        } else if (!open && rend_HasSlot<DRV_ARC_CENTRE_CLOSE>(device)) {
            rend_ApplyFillAttrs(device, state, view);
            rend_ApplyEdgeAttrs(device, state, view);
            answer = rend_CallSlot<DRV_ARC_CENTRE_CLOSE>(view, device, 1, centre, startVector->x,
                                                         startVector->y, endVector->x, endVector->y,
                                                         radius, closure, state);
        }
        if (answer < 1) return answer;
    }
    // The slots take the vectors themselves; only the approximation needs angles, so they are
    // worked out after the driver has had its chance.
    double a0 = geom_VectorAngle(*startVector);
    double a1 = geom_VectorAngle(*endVector);
    std::int32_t count = 0;
    Point* points =
        open ? geom_ArcPoints(*centre, a0, a1, radius, &count)
             : geom_ClosedArcPoints(*centre, radius, a0, a1, closure, GEOM_CURVE_TOLERANCE, &count);
    return drawApproximation(device, points, count, !open, state, view);
}
