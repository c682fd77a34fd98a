// The geometry of one display element: a PRIM_ type with its points or parameters in picture
// units, its bounding box, a tag, an optional transform and a few flags.
#pragma once

#include <cstdint>

#include "kernel/model/box.h"
#include "kernel/model/point.h"
#include "kernel/model/transform.h"
#include "kernel/services/object.h"

enum PrimitiveType : std::int16_t {
    PRIM_NONE = 0,
    PRIM_POLYLINE = 1,
    PRIM_DISJOINT_POLYLINE = 2,  // pairs of points, one segment each
    PRIM_POLYGON = 3,
    PRIM_POLYGON_SET = 4,
    PRIM_QUAD = 5,  // rectangles, text outlines, cell-array parallelograms, clip rectangles
    PRIM_ARC_3POINT = 6,
    PRIM_ARC_CENTRE = 7,
    PRIM_ELLIPSE = 8,
    PRIM_ELLIPTICAL_ARC = 9,
    PRIM_CIRCLE = 10,
};

// Bits of Primitive::flags. Nothing in the system sets hidden or XOR; the renderer honours them.
constexpr std::int32_t PRIM_FLAG_BOX_VALID = 1;
constexpr std::int32_t PRIM_FLAG_HIDDEN = 2;
constexpr std::int32_t PRIM_FLAG_STORED = 4;
constexpr std::int32_t PRIM_FLAG_XOR = 8;

// The header's kind is the type (destroying dispatches on it); typeCode repeats it for copying.
struct Primitive : ObjectHeader {
    std::int32_t typeCode = PRIM_NONE;
    Box box;  // meaningful only while PRIM_FLAG_BOX_VALID is set
    std::int32_t tag = 0;
    Transform* transform = nullptr;  // owned
    std::int32_t flags = 0;
};

// PRIM_POLYLINE, PRIM_DISJOINT_POLYLINE and PRIM_POLYGON.
struct PrimPoints : Primitive {
    Point* points = nullptr;  // owned
    std::int32_t count = 0;
};

struct PrimPolygonSet : Primitive {
    Point* points = nullptr;            // owned
    std::int32_t* edgeFlags = nullptr;  // owned, the CGM edge-out flag of each point
    std::int32_t count = 0;
};

struct PrimQuad : Primitive {
    Point corners[4];
};

struct PrimArc3Point : Primitive {
    Point start;
    Point middle;
    Point end;
    std::int16_t closure = -1;  // -1 open, else the CGM close type (0 pie, 1 chord)
};

struct PrimArcCentre : Primitive {
    Point centre;
    double radius = 0.0;
    Point startVector;
    Point endVector;
    std::int16_t closure = -1;
};

// cd1End and cd2End are the end points of two conjugate diameters (absolute points).
struct PrimEllipse : Primitive {
    Point centre;
    Point cd1End;
    Point cd2End;
};

struct PrimEllipticalArc : Primitive {
    Point centre;
    Point cd1End;
    Point cd2End;
    Point startVector;
    Point endVector;
    std::int16_t closure = -1;
};

struct PrimCircle : Primitive {
    Point centre;
    double radius = 0.0;
};

// Constructors copy what they are given; null when no memory. An empty or null point array
// gives count 0 and no array.
PrimPoints* prim_NewPolyline(const Point* points, std::int32_t n);
PrimPoints* prim_NewDisjointPolyline(const Point* points, std::int32_t n);
PrimPoints* prim_NewPolygon(const Point* points, std::int32_t n);
// Empty unless both arrays are given.
PrimPolygonSet* prim_NewPolygonSet(const Point* points, const std::int32_t* edgeFlags,
                                   std::int32_t n);
// Four (0, 0) corners for null.
PrimQuad* prim_NewQuad(const Point* corners);
// All zero for a null centre.
PrimCircle* prim_NewCircle(const Point* centre, double radius);
PrimArc3Point* prim_NewArc3Point(const Point& start, const Point& middle, const Point& end,
                                 std::int16_t closure);
PrimArcCentre* prim_NewArcCentre(const Point& centre, double radius, const Point& startVector,
                                 const Point& endVector, std::int16_t closure);
PrimEllipse* prim_NewEllipse(const Point& centre, const Point& cd1End, const Point& cd2End);
PrimEllipticalArc* prim_NewEllipticalArc(const Point& centre, const Point& cd1End,
                                         const Point& cd2End, const Point& startVector,
                                         const Point& endVector, std::int16_t closure);

// Frees the arrays, the transform and the record; nothing for null.
int prim_Destroy(Primitive* primitive);
// An independent copy (arrays and transform copied); null for null or an unknown type code.
Primitive* prim_Clone(const Primitive* primitive);
// A copy whose stored points are mapped through the transform (when one is given); direction
// vectors stay as they are, and circle radii follow the mapped x distance.
Primitive* prim_CloneTransformed(const Primitive* primitive, const Transform* transform);

int prim_SetTag(Primitive* primitive, std::int32_t tag);
int prim_SetBoxValid(Primitive* primitive, int flag);
int prim_SetStored(Primitive* primitive, int flag);
int prim_IsBoxValid(const Primitive* primitive);
int prim_IsHidden(const Primitive* primitive);
int prim_IsXor(const Primitive* primitive);
// Unit vectors of a quad's edges from corner 0 to corner 3 (base) and to corner 1 (up).
int prim_GetQuadDirections(const Primitive* quad, Point* baseDir, Point* upDir);
