// Drawing graphic and point elements: the primitive's points mapped to the device, the state
// filled from the element's attributes, the drawing slots called, and curves and polygon sets
// approximated where the driver has no slot for them or answers that it did not draw.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct ElementAttributes;
struct OutputDevice;
struct Primitive;
struct RenderState;
struct VectorPicture;
struct View;

// Flatness of the full-ellipse approximation; arcs and circles use GEOM_CURVE_TOLERANCE.
constexpr double REND_ELLIPSE_FLATNESS = 0.001;
// Side of the square that marks a point element drawn in XOR mode, in pixels.
constexpr double REND_XOR_POINT_SIZE = 32.0;

int rend_DrawGraphic(View* view, OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                     ElementAttributes* attributes, const double* rect, RenderState* state);
int rend_DrawPointElement(View* view, OutputDevice* device, VectorPicture* picture,
                          Primitive* primitive, ElementAttributes* attributes, const double* rect,
                          RenderState* state);
int rend_ApplyElementAttrs(OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                           ElementAttributes* attributes, RenderState* state);
int rend_SetStateFromAttributes(OutputDevice* device, VectorPicture* picture,
                                ElementAttributes* attributes, RenderState* state, int filled);

// The slot's answer; 1 for null or non-finite points or an empty slot (nothing drawn). A
// polygon set that its slot does not draw is split and drawn by the fallback.
int rend_Polyline(OutputDevice* device, const Point* points, std::int32_t n, RenderState* state,
                  View* view);
int rend_DisjointPolyline(OutputDevice* device, const Point* points, std::int32_t n,
                          RenderState* state, View* view);
int rend_Polygon(OutputDevice* device, const Point* points, std::int32_t n, RenderState* state,
                 View* view);
int rend_PolygonSet(OutputDevice* device, const Point* points, const std::int32_t* edgeFlags,
                    std::int32_t n, RenderState* state, View* view);
int rend_DrawPoint(OutputDevice* device, const Point* point, RenderState* state, View* view);

// Curves in device points; closure -1 open, 0 pie, 1 chord.
int rend_Circle(OutputDevice* device, const Point* centre, double radius, RenderState* state,
                View* view);
int rend_Ellipse(OutputDevice* device, const Point* centre, const Point* diameterEnd1,
                 const Point* diameterEnd2, RenderState* state, View* view);
int rend_EllipticalArc(OutputDevice* device, const Point* centre, const Point* diameterEnd1,
                       const Point* diameterEnd2, const Point* startVector, const Point* endVector,
                       int closure, RenderState* state, View* view);
int rend_Arc3Point(OutputDevice* device, const Point* start, const Point* middle, const Point* end,
                   int closure, RenderState* state, View* view);
int rend_ArcCentre(OutputDevice* device, const Point* centre, double radius,
                   const Point* startVector, const Point* endVector, int closure,
                   RenderState* state, View* view);
// The centre form of a three-point arc on the device: 1 with the outputs set, 0 when the
// points are on one line.
int rend_Arc3PointGeometry(const OutputDevice* device, const Point* start, const Point* middle,
                           const Point* end, Point* centre, double* radius, Point* startVector,
                           Point* endVector);
// Point pairs of the visible edges of a polygon set (mem_Free), *count points; null when there
// are none or no memory.
Point* rend_VisibleEdges(const Point* points, const std::int32_t* edgeFlags, std::int32_t n,
                         std::int32_t* count);
