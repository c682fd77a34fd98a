/*
 * Checks the 3x3 transform functions with points worked out by hand, then the array form, then
 * creation, copying and reset. Points act as row vectors, so a translation sits in m6 and m7. Null
 * transforms are passed along the way and must leave the points as they were.
 */
#include "kernel/model/transform.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    double m[9];
    Point in, out;
};

// The vector row gives x = 1*2 + 1*5 = 7 and y = 1*3 + 1*7 = 10; with the vector on the right it
// would be 5 and 12. The projective row has W = 3*1 + 1 = 4, hence 3/4 and 6/4.
const Case kCases[] = {
    {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {3, -4}, {3, -4}},
    {"translation in m6, m7", {1, 0, 0, 0, 1, 0, 5, 7, 1}, {3, -4}, {8, 3}},
    {"vector on the left", {2, 3, 0, 5, 7, 0, 0, 0, 1}, {1, 1}, {7, 10}},
    {"m8 = 2 halves", {1, 0, 0, 0, 1, 0, 4, 2, 2}, {6, 8}, {5, 5}},
    {"projective column", {1, 0, 1, 0, 1, 0, 0, 0, 1}, {3, 6}, {0.75, 1.5}},
    {"W = 0 is not divided", {1, 0, 0, 0, 1, 0, 2, 3, 0}, {3, 6}, {5, 9}},
};

TEST(Transform, ApplyToPoint) {
    for (const Case& c : kCases) {
        Transform t;
        for (int i = 0; i < 9; ++i)
            t.m[i] = c.m[i];
        Point p = c.in;
        xform_ApplyToPoint(&t, &p);
        EXPECT_DOUBLE_EQ(p.x, c.out.x) << c.what;
        EXPECT_DOUBLE_EQ(p.y, c.out.y) << c.what;
    }
    Point p{1, 2};
    xform_ApplyToPoint(nullptr, &p);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
}

TEST(Transform, ApplyToPoints) {
    // A new Transform is the identity, so these two entries alone make a move by (1, -1).
    Transform t;
    t.m[6] = 1;
    t.m[7] = -1;
    Point pts[] = {{0, 0}, {2, 2}, {9, 9}};
    xform_ApplyToPoints(&t, pts, 2);
    EXPECT_EQ(pts[0].x, 1);
    EXPECT_EQ(pts[1].y, 1);
    EXPECT_EQ(pts[2].x, 9);  // beyond n
    xform_ApplyToPoints(&t, pts, 0);
    xform_ApplyToPoints(nullptr, pts, 3);
    EXPECT_EQ(pts[0].x, 1);
}

TEST(Transform, NewCopyCloneIdentity) {
    Transform* t = xform_New();
    ASSERT_NE(t, nullptr);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t->m[i], identity[i]);
    for (int i = 0; i < 9; ++i)
        t->m[i] = i + 0.5;
    Transform* clone = xform_Clone(t);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, t);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(clone->m[i], i + 0.5);
    xform_SetIdentity(t);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t->m[i], identity[i]);
    xform_Copy(clone, t);
    EXPECT_EQ(t->m[4], 4.5);
    xform_Copy(nullptr, t);
    xform_Copy(t, nullptr);
    EXPECT_EQ(xform_Clone(nullptr), nullptr);
    xform_SetIdentity(nullptr);
    xform_Free(clone);
    xform_Free(t);
    xform_Free(nullptr);
}

}  // namespace
