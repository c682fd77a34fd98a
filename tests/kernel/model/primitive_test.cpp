/*
 * Checks how drawing primitives are built, cloned, mapped through a transform, flagged and
 * destroyed. A table of factories runs the construction and clone tests over each type it lists,
 * and samePayload compares a source with its copy. Two type fields matter: cloning goes by
 * typeCode, destroying by the kind in the object header. The primitives are heap records without
 * an owner class, so a test destroys whatever it made, and a clone separately from its source.
 */
#include "kernel/model/primitive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Point kFive[] = {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}};
const std::int32_t kEdgeFlags[] = {1, 0, 1, 0, 1};
const Point kQuad[] = {{0, 0}, {0, 2}, {4, 2}, {4, 0}};

// Exact comparison, which suits copied values and the whole-number transforms used below. It also
// treats 0 and -0 as equal, which a mirrored coordinate can produce.
bool samePoint(const Point& a, const Point& b) {
    return a.x == b.x && a.y == b.y;
}

bool samePoints(const Point* a, const Point* b, std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i)
        if (!samePoint(a[i], b[i])) return false;
    return true;
}

// Equal payloads, and arrays that are separate copies.
bool samePayload(const Primitive* a, const Primitive* b) {
    // The switch looks only at a, and the casts then assume that b has the same type, so compare
    // the type codes first.
    switch (a->typeCode) {
        case PRIM_POLYLINE:
        case PRIM_DISJOINT_POLYLINE:
        case PRIM_POLYGON: {
            auto* p = static_cast<const PrimPoints*>(a);
            auto* q = static_cast<const PrimPoints*>(b);
            // Two null arrays share the same pointer value and would be reported as different, so
            // this helper is meant for primitives that hold points.
            return p->count == q->count && p->points != q->points &&
                   samePoints(p->points, q->points, p->count);
        }
        case PRIM_POLYGON_SET: {
            auto* p = static_cast<const PrimPolygonSet*>(a);
            auto* q = static_cast<const PrimPolygonSet*>(b);
            // Both arrays must be separate copies; sharing just the edge flags would already be a
            // failure.
            if (p->count != q->count || p->points == q->points || p->edgeFlags == q->edgeFlags)
                return false;
            for (std::int32_t i = 0; i < p->count; ++i)
                if (p->edgeFlags[i] != q->edgeFlags[i]) return false;
            return samePoints(p->points, q->points, p->count);
        }
        case PRIM_QUAD:
            return samePoints(static_cast<const PrimQuad*>(a)->corners,
                              static_cast<const PrimQuad*>(b)->corners, 4);
        case PRIM_ARC_3POINT: {
            auto* p = static_cast<const PrimArc3Point*>(a);
            auto* q = static_cast<const PrimArc3Point*>(b);
            return samePoint(p->start, q->start) && samePoint(p->middle, q->middle) &&
                   samePoint(p->end, q->end) && p->closure == q->closure;
        }
        case PRIM_ARC_CENTRE: {
            auto* p = static_cast<const PrimArcCentre*>(a);
            auto* q = static_cast<const PrimArcCentre*>(b);
            return samePoint(p->centre, q->centre) && p->radius == q->radius &&
                   samePoint(p->startVector, q->startVector) &&
                   samePoint(p->endVector, q->endVector) && p->closure == q->closure;
        }
        case PRIM_ELLIPSE: {
            auto* p = static_cast<const PrimEllipse*>(a);
            auto* q = static_cast<const PrimEllipse*>(b);
            return samePoint(p->centre, q->centre) && samePoint(p->cd1End, q->cd1End) &&
                   samePoint(p->cd2End, q->cd2End);
        }
        case PRIM_ELLIPTICAL_ARC: {
            auto* p = static_cast<const PrimEllipticalArc*>(a);
            auto* q = static_cast<const PrimEllipticalArc*>(b);
            return samePoint(p->centre, q->centre) && samePoint(p->cd1End, q->cd1End) &&
                   samePoint(p->cd2End, q->cd2End) && samePoint(p->startVector, q->startVector) &&
                   samePoint(p->endVector, q->endVector) && p->closure == q->closure;
        }
        case PRIM_CIRCLE: {
            auto* p = static_cast<const PrimCircle*>(a);
            auto* q = static_cast<const PrimCircle*>(b);
            return samePoint(p->centre, q->centre) && p->radius == q->radius;
        }
        // A type without a case here never compares equal, so a new type fails the clone test
        // until its payload is added above.
        default:
            return false;
    }
}

// make is a plain function pointer, which a lambda without captures converts to. Each call builds
// a new primitive that the caller must destroy.
struct PrimitiveCase {
    const char* name;
    std::int16_t type;
    Primitive* (*make)();
};

// The construction and clone tests cover exactly the types listed here, so a new type needs a row.
const PrimitiveCase kAllTypes[] = {
    {"polyline", PRIM_POLYLINE, []() -> Primitive* { return prim_NewPolyline(kFive, 5); }},
    {"disjoint polyline", PRIM_DISJOINT_POLYLINE,
     []() -> Primitive* { return prim_NewDisjointPolyline(kFive, 4); }},
    {"polygon", PRIM_POLYGON, []() -> Primitive* { return prim_NewPolygon(kFive, 3); }},
    {"polygon set", PRIM_POLYGON_SET,
     []() -> Primitive* { return prim_NewPolygonSet(kFive, kEdgeFlags, 5); }},
    {"quad", PRIM_QUAD, []() -> Primitive* { return prim_NewQuad(kQuad); }},
    {"arc 3 point", PRIM_ARC_3POINT,
     []() -> Primitive* {
         return prim_NewArc3Point({0, 0}, {5, 5}, {10, 0}, 1);
     }},
    {"arc centre", PRIM_ARC_CENTRE,
     []() -> Primitive* {
         return prim_NewArcCentre({1, 2}, 3, {1, 0}, {0, 1}, 0);
     }},
    {"ellipse", PRIM_ELLIPSE,
     []() -> Primitive* {
         return prim_NewEllipse({1, 1}, {3, 1}, {1, 2});
     }},
    {"elliptical arc", PRIM_ELLIPTICAL_ARC,
     []() -> Primitive* {
         return prim_NewEllipticalArc({1, 1}, {3, 1}, {1, 2}, {1, 0}, {0, 1}, -1);
     }},
    {"circle", PRIM_CIRCLE,
     []() -> Primitive* {
         const Point centre{4, 5};
         return prim_NewCircle(&centre, 6);
     }},
};

}  // namespace

TEST(Primitive, ConstructorsSetBothTypeFieldsAndClearTheHeader) {
    for (const PrimitiveCase& c : kAllTypes) {
        SCOPED_TRACE(c.name);
        Primitive* p = c.make();
        ASSERT_NE(p, nullptr);
        // The type is stored twice, in the header and in typeCode, and both have to be set.
        EXPECT_EQ(p->ObjectHeader::kind, c.type);
        EXPECT_EQ(p->typeCode, c.type);
        EXPECT_EQ(p->name, nullptr);
        EXPECT_NE(p->destroy, nullptr);
        EXPECT_EQ(p->tag, 0);
        EXPECT_EQ(p->transform, nullptr);
        EXPECT_EQ(p->flags, 0);
        obj_Destroy(p);  // the destroy slot is prim_Destroy
    }
}

TEST(Primitive, CloneCopiesPayloadAndHeaderOfEveryType) {
    for (const PrimitiveCase& c : kAllTypes) {
        SCOPED_TRACE(c.name);
        Primitive* p = c.make();
        // The primitive takes over this transform: the test does not free it and destroys only the
        // primitive.
        p->transform = xform_New();
        p->transform->m[6] = 9.0;
        p->box = Box{-1, -2, 3, 4};
        p->tag = 77;
        p->flags = PRIM_FLAG_BOX_VALID | PRIM_FLAG_STORED | PRIM_FLAG_XOR;
        Primitive* copy = prim_Clone(p);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, p);
        EXPECT_EQ(copy->ObjectHeader::kind, c.type);
        EXPECT_EQ(copy->typeCode, c.type);
        EXPECT_TRUE(samePayload(p, copy));
        ASSERT_NE(copy->transform, nullptr);
        // The transform has to be copied as well. A shared one would be freed twice by the two
        // destroy calls below.
        EXPECT_NE(copy->transform, p->transform);
        EXPECT_EQ(copy->transform->m[6], 9.0);
        EXPECT_EQ(copy->box.xmin, -1);
        EXPECT_EQ(copy->box.ymax, 4);
        EXPECT_EQ(copy->tag, 77);
        EXPECT_EQ(copy->flags, p->flags);
        // The source goes first, so anything the clone still shared with it would be gone when the
        // clone is destroyed.
        prim_Destroy(p);  // the copy stands on its own
        prim_Destroy(copy);
    }
}

TEST(Primitive, CloneRefusesUnknownTypeCodes) {
    for (std::int32_t code : {0, 11, -1}) {
        PrimPoints* p = prim_NewPolyline(kFive, 5);
        // Only typeCode is overwritten. The header keeps its polyline kind, which the destroy call
        // below depends on.
        p->typeCode = code;
        EXPECT_EQ(prim_Clone(p), nullptr) << code;
        EXPECT_EQ(prim_CloneTransformed(p, nullptr), nullptr) << code;
        prim_Destroy(p);  // destroying goes by the header's type and frees the points
    }
    EXPECT_EQ(prim_Clone(nullptr), nullptr);
    EXPECT_EQ(prim_Destroy(nullptr), 0);
}

TEST(Primitive, PointArraysAreCopiesOrAbsent) {
    PrimPoints* five = prim_NewPolyline(kFive, 5);
    EXPECT_EQ(five->ObjectHeader::kind, PRIM_POLYLINE);
    EXPECT_EQ(five->count, 5);
    EXPECT_NE(five->points, kFive);
    EXPECT_TRUE(samePoints(five->points, kFive, 5));
    prim_Destroy(five);

    struct Case {
        const char* name;
        const Point* points;
        const std::int32_t* flags;
        std::int32_t n;
    };
    const Case empty[] = {
        {"null points", nullptr, kEdgeFlags, 5},
        {"no points", kFive, kEdgeFlags, 0},
        {"negative count", kFive, kEdgeFlags, -3},
        {"set without edge flags", kFive, nullptr, 5},
    };
    for (const Case& c : empty) {
        SCOPED_TRACE(c.name);
        // The row without edge flags has five good points, from which the other three constructors
        // would build a filled primitive. It therefore applies to the polygon set alone.
        if (c.flags) {
            for (PrimPoints* p :
                 {prim_NewPolyline(c.points, c.n), prim_NewDisjointPolyline(c.points, c.n),
                  prim_NewPolygon(c.points, c.n)}) {
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->count, 0);
                EXPECT_EQ(p->points, nullptr);
                prim_Destroy(p);
            }
        }
        PrimPolygonSet* set = prim_NewPolygonSet(c.points, c.flags, c.n);
        ASSERT_NE(set, nullptr);
        // A polygon set needs both arrays. If either is missing the count is 0 and neither is
        // kept, so points never stand without their edge flags.
        EXPECT_EQ(set->count, 0);
        EXPECT_EQ(set->points, nullptr);
        EXPECT_EQ(set->edgeFlags, nullptr);
        prim_Destroy(set);
    }
}

TEST(Primitive, NullArgumentsGiveZeroPayloads) {
    PrimQuad* quad = prim_NewQuad(nullptr);
    for (const Point& corner : quad->corners)
        EXPECT_TRUE(samePoint(corner, Point{0, 0}));
    prim_Destroy(quad);
    PrimCircle* circle = prim_NewCircle(nullptr, 5);
    EXPECT_TRUE(samePoint(circle->centre, Point{0, 0}));
    // Without a centre the given radius of 5 is dropped too, and the circle stays all zero.
    EXPECT_EQ(circle->radius, 0.0);
    prim_Destroy(circle);
}

TEST(Primitive, FlagsAreSetAndClearedOneBitAtATime) {
    PrimQuad* p = prim_NewQuad(kQuad);
    p->flags = PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR;
    prim_SetStored(p, 1);
    EXPECT_EQ(p->flags, PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR | PRIM_FLAG_STORED);
    // Any value other than 0 should work as true: 5 sets just the one bit, and the query answers 1
    // rather than 5.
    prim_SetBoxValid(p, 5);
    EXPECT_EQ(prim_IsBoxValid(p), 1);
    prim_SetStored(p, 0);
    EXPECT_EQ(p->flags, PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR | PRIM_FLAG_BOX_VALID);
    prim_SetBoxValid(p, 0);
    EXPECT_EQ(p->flags, PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR);
    EXPECT_EQ(prim_IsHidden(p), 1);
    EXPECT_EQ(prim_IsXor(p), 1);
    EXPECT_EQ(prim_IsBoxValid(p), 0);
    EXPECT_EQ(prim_SetTag(p, 12), 0);
    EXPECT_EQ(p->tag, 12);
    // The queries accept null and answer 0, so a missing primitive is neither hidden, nor XOR, nor
    // has a valid box.
    for (auto query : {prim_IsBoxValid, prim_IsHidden, prim_IsXor})
        EXPECT_EQ(query(nullptr), 0);
    EXPECT_EQ(prim_SetStored(nullptr, 1), 0);
    prim_Destroy(p);
}

// base is the unit vector from corner 0 towards corner 3, and up the one from corner 0 towards
// corner 1. In the second row these are (3, 3) and (-3, 3), each divided by its length. The corner
// order therefore carries the orientation of the quad.
TEST(Primitive, QuadDirections) {
    struct Case {
        Point corners[4];
        Point base;
        Point up;
    };
    const Case cases[] = {
        {{{0, 0}, {0, 2}, {4, 2}, {4, 0}}, {1, 0}, {0, 1}},
        {{{1, 1}, {-2, 4}, {1, 7}, {4, 4}}, {M_SQRT1_2, M_SQRT1_2}, {-M_SQRT1_2, M_SQRT1_2}},
        {{{0, 0}, {0, -1}, {-3, -1}, {-3, 0}}, {-1, 0}, {0, -1}},
    };
    for (const Case& c : cases) {
        PrimQuad* quad = prim_NewQuad(c.corners);
        Point base{9, 9}, up{9, 9};
        EXPECT_EQ(prim_GetQuadDirections(quad, &base, &up), 0);
        EXPECT_NEAR(base.x, c.base.x, 1e-12);
        EXPECT_NEAR(base.y, c.base.y, 1e-12);
        EXPECT_NEAR(up.x, c.up.x, 1e-12);
        EXPECT_NEAR(up.y, c.up.y, 1e-12);
        prim_Destroy(quad);
    }
    // Only a quad has four corners to read.
    PrimCircle* circle = prim_NewCircle(nullptr, 0);
    // 9 is a marker: the call must leave it alone for a primitive that is not a quad.
    Point base{9, 9};
    prim_GetQuadDirections(circle, &base, nullptr);
    EXPECT_TRUE(samePoint(base, Point{9, 9}));
    prim_Destroy(circle);
}

TEST(Primitive, CloneTransformedMapsPointsButNotDirections) {
    // Only the entries that differ are set, so the test relies on a new Transform being the
    // identity. m[0] and m[4] scale x and y, and m[6] and m[7] shift them.
    Transform scale;  // x * 2 + 10, y * 3 + 20
    scale.m[0] = 2;
    scale.m[4] = 3;
    scale.m[6] = 10;
    scale.m[7] = 20;

    PrimPoints* line = prim_NewPolyline(kFive, 5);
    auto* mappedLine = static_cast<PrimPoints*>(prim_CloneTransformed(line, &scale));
    // (5, 6) maps to (5 * 2 + 10, 6 * 3 + 20) = (20, 38).
    EXPECT_TRUE(samePoint(mappedLine->points[3], Point{20, 38}));
    EXPECT_TRUE(samePoint(line->points[3], Point{5, 6}));  // the source is untouched

    PrimQuad* quad = prim_NewQuad(kQuad);
    auto* mappedQuad = static_cast<PrimQuad*>(prim_CloneTransformed(quad, &scale));
    EXPECT_TRUE(samePoint(mappedQuad->corners[2], Point{18, 26}));

    PrimPolygonSet* set = prim_NewPolygonSet(kFive, kEdgeFlags, 5);
    auto* mappedSet = static_cast<PrimPolygonSet*>(prim_CloneTransformed(set, &scale));
    EXPECT_TRUE(samePoint(mappedSet->points[4], Point{24, 44}));
    // Edge flags are not coordinates and must come through unchanged.
    EXPECT_EQ(mappedSet->edgeFlags[2], 1);

    PrimArc3Point* arc = prim_NewArc3Point({0, 0}, {1, 1}, {2, 0}, 0);
    auto* mappedArc = static_cast<PrimArc3Point*>(prim_CloneTransformed(arc, &scale));
    EXPECT_TRUE(samePoint(mappedArc->start, Point{10, 20}));
    EXPECT_TRUE(samePoint(mappedArc->middle, Point{12, 23}));
    EXPECT_TRUE(samePoint(mappedArc->end, Point{14, 20}));

    // The radius follows the x scale alone.
    PrimArcCentre* arcCentre = prim_NewArcCentre({1, 1}, 2, {1, 0}, {0, 1}, 1);
    auto* mappedArcCentre = static_cast<PrimArcCentre*>(prim_CloneTransformed(arcCentre, &scale));
    EXPECT_TRUE(samePoint(mappedArcCentre->centre, Point{12, 23}));
    // 2 * 2 = 4; the y scale of 3 would have given 6.
    EXPECT_EQ(mappedArcCentre->radius, 4);
    // Start and end vectors are directions, so neither the scale nor the shift is applied to them.
    EXPECT_TRUE(samePoint(mappedArcCentre->startVector, Point{1, 0}));
    EXPECT_TRUE(samePoint(mappedArcCentre->endVector, Point{0, 1}));

    Transform mirror;  // x -> -x: the radius stays positive
    mirror.m[0] = -1;
    const Point centre{3, 0};
    PrimCircle* circle = prim_NewCircle(&centre, 5);
    auto* mappedCircle = static_cast<PrimCircle*>(prim_CloneTransformed(circle, &mirror));
    EXPECT_TRUE(samePoint(mappedCircle->centre, Point{-3, 0}));
    EXPECT_EQ(mappedCircle->radius, 5);

    PrimEllipticalArc* ellipticalArc =
        prim_NewEllipticalArc({1, 1}, {3, 1}, {1, 2}, {1, 1}, {-1, 0}, 0);
    auto* mappedElliptical =
        static_cast<PrimEllipticalArc*>(prim_CloneTransformed(ellipticalArc, &scale));
    EXPECT_TRUE(samePoint(mappedElliptical->centre, Point{12, 23}));
    // The diameter ends are positions, unlike the vectors below, so they get the shift as well:
    // (3, 1) maps to (16, 23).
    EXPECT_TRUE(samePoint(mappedElliptical->cd1End, Point{16, 23}));
    EXPECT_TRUE(samePoint(mappedElliptical->cd2End, Point{12, 26}));
    EXPECT_TRUE(samePoint(mappedElliptical->startVector, Point{1, 1}));
    EXPECT_TRUE(samePoint(mappedElliptical->endVector, Point{-1, 0}));

    PrimEllipse* ellipse = prim_NewEllipse({0, 0}, {1, 0}, {0, 1});
    auto* mappedEllipse = static_cast<PrimEllipse*>(prim_CloneTransformed(ellipse, &scale));
    EXPECT_TRUE(samePoint(mappedEllipse->cd1End, Point{12, 20}));
    EXPECT_TRUE(samePoint(mappedEllipse->cd2End, Point{10, 23}));

    // Without a transform it is a plain copy.
    Primitive* plain = prim_CloneTransformed(line, nullptr);
    EXPECT_TRUE(samePayload(line, plain));

    // The list type is spelled out because the pointers have different types, and only a stated
    // element type converts them all to the base. Sources and clones are destroyed alike, since
    // none owns another.
    for (Primitive* p : std::initializer_list<Primitive*>{
             line, mappedLine, quad, mappedQuad, set, mappedSet, arc, mappedArc, arcCentre,
             mappedArcCentre, circle, mappedCircle, ellipticalArc, mappedElliptical, ellipse,
             mappedEllipse, plain})
        prim_Destroy(p);
}
