/*
 * Builds, copies, maps and destroys the geometry records of display elements. The constructors all
 * go through allocPrimitive, which stamps the type into both the header's kind and typeCode;
 * destruction dispatches on the first, copying and mapping on the second. Cloning runs the
 * source's payload back through the matching constructor and then adds the common fields, and a
 * transformed clone maps the payload of that copy, so the source is never changed. A new type
 * needs a case in clonePayload and mapPayload, and one in prim_Destroy if it owns arrays.
 */
#include "kernel/model/primitive.h"

#include <cmath>
#include <new>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"

namespace {

// Value-initialises the record, so owned pointers start null and a half-built primitive can be
// taken apart again. T must derive from Primitive, because the destroy slot and both type codes
// are set through it.
template <class T>
T* allocPrimitive(std::int16_t type) {
    void* memory = mem_Alloc(sizeof(T));
    if (!memory) return nullptr;
    T* primitive = new (memory) T{};
    primitive->ObjectHeader::kind = type;
    // The thunk is made for Primitive whatever T is, since prim_Destroy finds the real type from
    // kind.
    primitive->destroy = obj_DestroyThunk<Primitive, &prim_Destroy>;
    primitive->typeCode = type;
    return primitive;
}

// Ends what every primitive has in common: the transform and the record. Arrays owned by the
// payload are not touched, so the caller frees them first, while the record can still be read. The
// destructor is called by hand because the record was made with placement new.
template <class T>
void freePrimitive(T* primitive) {
    xform_Free(primitive->transform);
    primitive->~T();
    mem_Free(primitive);
}

// Tells three outcomes apart: no input points give a valid empty primitive, a failed copy gives
// null, and otherwise the primitive owns its own array.
PrimPoints* newPoints(std::int16_t type, const Point* points, std::int32_t n) {
    PrimPoints* primitive = allocPrimitive<PrimPoints>(type);
    if (!primitive || !points || n <= 0) return primitive;
    primitive->points = geom_CopyPoints(points, n);
    if (!primitive->points) {
        freePrimitive(primitive);
        return nullptr;
    }
    // Set only once the array exists, so count never promises points that are not there.
    primitive->count = n;
    return primitive;
}

// Copies only the type's own data, by calling its constructor; transform, box, tag and flags are
// left at their defaults for prim_Clone to fill in.
Primitive* clonePayload(const Primitive* source) {
    switch (source->typeCode) {
        case PRIM_POLYLINE:
        case PRIM_DISJOINT_POLYLINE:
        case PRIM_POLYGON: {
            const auto* s = static_cast<const PrimPoints*>(source);
            // The three types share one layout, so the source's code is passed on to keep a
            // polygon from becoming a polyline. An empty source has a null array and yields an
            // empty copy, not a failure.
            return newPoints(static_cast<std::int16_t>(source->typeCode), s->points, s->count);
        }
        case PRIM_POLYGON_SET: {
            const auto* s = static_cast<const PrimPolygonSet*>(source);
            return prim_NewPolygonSet(s->points, s->edgeFlags, s->count);
        }
        case PRIM_QUAD:
            return prim_NewQuad(static_cast<const PrimQuad*>(source)->corners);
        case PRIM_ARC_3POINT: {
            const auto* s = static_cast<const PrimArc3Point*>(source);
            return prim_NewArc3Point(s->start, s->middle, s->end, s->closure);
        }
        case PRIM_ARC_CENTRE: {
            const auto* s = static_cast<const PrimArcCentre*>(source);
            return prim_NewArcCentre(s->centre, s->radius, s->startVector, s->endVector,
                                     s->closure);
        }
        case PRIM_ELLIPSE: {
            const auto* s = static_cast<const PrimEllipse*>(source);
            return prim_NewEllipse(s->centre, s->cd1End, s->cd2End);
        }
        case PRIM_ELLIPTICAL_ARC: {
            const auto* s = static_cast<const PrimEllipticalArc*>(source);
            return prim_NewEllipticalArc(s->centre, s->cd1End, s->cd2End, s->startVector,
                                         s->endVector, s->closure);
        }
        case PRIM_CIRCLE: {
            const auto* s = static_cast<const PrimCircle*>(source);
            return prim_NewCircle(&s->centre, s->radius);
        }
        default:
            return nullptr;
    }
}

// The radius of a mapped circle: the x distance between the mapped centre and the mapped point
// one radius to its right.
double mapRadius(const Transform* transform, const Point& centre, double radius,
                 const Point& mappedCentre) {
    // With a transform that doubles x, centre (10, 0) and radius 3 give the rim point (13, 0),
    // mapped to (26, 0); the mapped centre is (20, 0), so the new radius is 6. A transform that
    // mirrors x puts the rim on the left, and fabs keeps the radius positive.
    Point rim{centre.x + radius, centre.y};
    xform_ApplyToPoint(transform, &rim);
    return std::fabs(rim.x - mappedCentre.x);
}

// Rewrites the coordinates in place, so it must be given a private copy and run once per
// transform: a second call would map the mapped points again.
void mapPayload(Primitive* p, const Transform* t) {
    switch (p->typeCode) {
        case PRIM_POLYLINE:
        case PRIM_DISJOINT_POLYLINE:
        case PRIM_POLYGON: {
            auto* q = static_cast<PrimPoints*>(p);
            xform_ApplyToPoints(t, q->points, q->count);
            break;
        }
        case PRIM_POLYGON_SET: {
            auto* q = static_cast<PrimPolygonSet*>(p);
            xform_ApplyToPoints(t, q->points, q->count);
            break;
        }
        case PRIM_QUAD:
            xform_ApplyToPoints(t, static_cast<PrimQuad*>(p)->corners, 4);
            break;
        case PRIM_ARC_3POINT: {
            auto* q = static_cast<PrimArc3Point*>(p);
            xform_ApplyToPoint(t, &q->start);
            xform_ApplyToPoint(t, &q->middle);
            xform_ApplyToPoint(t, &q->end);
            break;
        }
        case PRIM_ARC_CENTRE: {
            auto* q = static_cast<PrimArcCentre*>(p);
            // The next call overwrites the centre, but mapRadius needs both: the old one to place
            // the rim point, the new one to measure from.
            const Point centre = q->centre;
            xform_ApplyToPoint(t, &q->centre);
            q->radius = mapRadius(t, centre, q->radius, q->centre);
            break;
        }
        case PRIM_ELLIPSE: {
            auto* q = static_cast<PrimEllipse*>(p);
            xform_ApplyToPoint(t, &q->centre);
            // The diameter ends are absolute points, so they take the whole transform, translation
            // included, just like the centre. An affine map keeps conjugate diameters conjugate,
            // so the three mapped points still describe the ellipse.
            xform_ApplyToPoint(t, &q->cd1End);
            xform_ApplyToPoint(t, &q->cd2End);
            break;
        }
        case PRIM_ELLIPTICAL_ARC: {
            auto* q = static_cast<PrimEllipticalArc*>(p);
            xform_ApplyToPoint(t, &q->centre);
            xform_ApplyToPoint(t, &q->cd1End);
            xform_ApplyToPoint(t, &q->cd2End);
            break;
        }
        case PRIM_CIRCLE: {
            auto* q = static_cast<PrimCircle*>(p);
            // Saved before mapping for the same reason as in the centre arc.
            const Point centre = q->centre;
            xform_ApplyToPoint(t, &q->centre);
            q->radius = mapRadius(t, centre, q->radius, q->centre);
            break;
        }
        default:
            break;
    }
}

// Any non-zero flag sets the bit, zero clears it, and the other bits stay: clearing
// PRIM_FLAG_STORED (4) in flags 5 leaves 1.
int setFlag(Primitive* primitive, std::int32_t bit, int flag) {
    if (!primitive) return 0;
    if (flag)
        primitive->flags |= bit;
    else
        primitive->flags &= ~bit;
    return 0;
}

// Answers exactly 0 or 1, not the masked value: testing bit 8 in flags 9 gives 1. A null primitive
// has no flags set.
int hasFlag(const Primitive* primitive, std::int32_t bit) {
    return primitive && (primitive->flags & bit) ? 1 : 0;
}

}  // namespace

PrimPoints* prim_NewPolyline(const Point* points, std::int32_t n) {
    return newPoints(PRIM_POLYLINE, points, n);
}

PrimPoints* prim_NewDisjointPolyline(const Point* points, std::int32_t n) {
    return newPoints(PRIM_DISJOINT_POLYLINE, points, n);
}

PrimPoints* prim_NewPolygon(const Point* points, std::int32_t n) {
    return newPoints(PRIM_POLYGON, points, n);
}

PrimPolygonSet* prim_NewPolygonSet(const Point* points, const std::int32_t* edgeFlags,
                                   std::int32_t n) {
    PrimPolygonSet* primitive = allocPrimitive<PrimPolygonSet>(PRIM_POLYGON_SET);
    if (!primitive || !points || !edgeFlags || n <= 0) return primitive;
    primitive->points = geom_CopyPoints(points, n);
    primitive->edgeFlags = geom_CopyInts(edgeFlags, n);
    // One copy can succeed while the other fails, so both pointers are given back before
    // freePrimitive, which does not free payload arrays.
    if (!primitive->points || !primitive->edgeFlags) {
        mem_Free(primitive->points);
        mem_Free(primitive->edgeFlags);
        freePrimitive(primitive);
        return nullptr;
    }
    primitive->count = n;
    return primitive;
}

PrimQuad* prim_NewQuad(const Point* corners) {
    PrimQuad* primitive = allocPrimitive<PrimQuad>(PRIM_QUAD);
    if (primitive && corners)
        for (int i = 0; i < 4; ++i)
            primitive->corners[i] = corners[i];
    return primitive;
}

PrimCircle* prim_NewCircle(const Point* centre, double radius) {
    PrimCircle* primitive = allocPrimitive<PrimCircle>(PRIM_CIRCLE);
    if (primitive && centre) {
        primitive->centre = *centre;
        primitive->radius = radius;
    }
    return primitive;
}

PrimArc3Point* prim_NewArc3Point(const Point& start, const Point& middle, const Point& end,
                                 std::int16_t closure) {
    PrimArc3Point* primitive = allocPrimitive<PrimArc3Point>(PRIM_ARC_3POINT);
    if (!primitive) return nullptr;
    primitive->start = start;
    primitive->middle = middle;
    primitive->end = end;
    primitive->closure = closure;
    return primitive;
}

PrimArcCentre* prim_NewArcCentre(const Point& centre, double radius, const Point& startVector,
                                 const Point& endVector, std::int16_t closure) {
    PrimArcCentre* primitive = allocPrimitive<PrimArcCentre>(PRIM_ARC_CENTRE);
    if (!primitive) return nullptr;
    primitive->centre = centre;
    primitive->radius = radius;
    primitive->startVector = startVector;
    primitive->endVector = endVector;
    primitive->closure = closure;
    return primitive;
}

PrimEllipse* prim_NewEllipse(const Point& centre, const Point& cd1End, const Point& cd2End) {
    PrimEllipse* primitive = allocPrimitive<PrimEllipse>(PRIM_ELLIPSE);
    if (!primitive) return nullptr;
    primitive->centre = centre;
    primitive->cd1End = cd1End;
    primitive->cd2End = cd2End;
    return primitive;
}

PrimEllipticalArc* prim_NewEllipticalArc(const Point& centre, const Point& cd1End,
                                         const Point& cd2End, const Point& startVector,
                                         const Point& endVector, std::int16_t closure) {
    PrimEllipticalArc* primitive = allocPrimitive<PrimEllipticalArc>(PRIM_ELLIPTICAL_ARC);
    if (!primitive) return nullptr;
    primitive->centre = centre;
    primitive->cd1End = cd1End;
    primitive->cd2End = cd2End;
    primitive->startVector = startVector;
    primitive->endVector = endVector;
    primitive->closure = closure;
    return primitive;
}

int prim_Destroy(Primitive* primitive) {
    if (!primitive) return 0;
    // The types handled by default keep their points inside the record, so they have no arrays to
    // free.
    switch (primitive->ObjectHeader::kind) {
        case PRIM_POLYLINE:
        case PRIM_DISJOINT_POLYLINE:
        case PRIM_POLYGON:
            mem_Free(static_cast<PrimPoints*>(primitive)->points);
            break;
        case PRIM_POLYGON_SET: {
            auto* set = static_cast<PrimPolygonSet*>(primitive);
            mem_Free(set->points);
            mem_Free(set->edgeFlags);
            break;
        }
        default:
            break;
    }
    freePrimitive(primitive);
    return 0;
}

Primitive* prim_Clone(const Primitive* primitive) {
    // A record whose two codes disagree is not one this module made: its payload is unknown.
    if (!primitive || primitive->ObjectHeader::kind != primitive->typeCode) return nullptr;
    Primitive* copy = clonePayload(primitive);
    if (!copy) return nullptr;
    if (primitive->transform) {
        copy->transform = xform_Clone(primitive->transform);
        if (!copy->transform) {
            // The payload copy already exists here, so the full destroy is needed to free its
            // arrays along with the record.
            prim_Destroy(copy);
            return nullptr;
        }
    }
    copy->box = primitive->box;
    copy->tag = primitive->tag;
    copy->flags = primitive->flags;
    return copy;
}

Primitive* prim_CloneTransformed(const Primitive* primitive, const Transform* transform) {
    Primitive* copy = prim_Clone(primitive);
    // The given transform is worked into the copy's coordinates and not stored; the copy's own
    // transform member remains a clone of the source's.
    if (copy && transform) mapPayload(copy, transform);
    return copy;
}

int prim_SetTag(Primitive* primitive, std::int32_t tag) {
    if (primitive) primitive->tag = tag;
    return 0;
}

int prim_SetBoxValid(Primitive* primitive, int flag) {
    return setFlag(primitive, PRIM_FLAG_BOX_VALID, flag);
}

int prim_SetStored(Primitive* primitive, int flag) {
    return setFlag(primitive, PRIM_FLAG_STORED, flag);
}

int prim_IsBoxValid(const Primitive* primitive) {
    return hasFlag(primitive, PRIM_FLAG_BOX_VALID);
}

int prim_IsHidden(const Primitive* primitive) {
    return hasFlag(primitive, PRIM_FLAG_HIDDEN);
}

int prim_IsXor(const Primitive* primitive) {
    return hasFlag(primitive, PRIM_FLAG_XOR);
}

int prim_GetQuadDirections(const Primitive* quad, Point* baseDir, Point* upDir) {
    // Both codes must say quad before the downcast. For anything else the outputs are left
    // untouched, and the result is 0 either way.
    if (!quad || quad->typeCode != PRIM_QUAD || quad->ObjectHeader::kind != PRIM_QUAD) return 0;
    const Point* c = static_cast<const PrimQuad*>(quad)->corners;
    // Corners (0, 0), (0, 2), (4, 2), (4, 0) give a base of about (1, 0) and an up of about (0,
    // 1). Each edge is measured by itself, so in a sheared quad the two need not be perpendicular.
    if (baseDir) geom_UnitVector(geom_PointAngle(c[0], c[3]), baseDir);
    if (upDir) geom_UnitVector(geom_PointAngle(c[0], c[1]), upDir);
    return 0;
}
