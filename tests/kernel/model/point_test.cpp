/*
 * Checks the helpers that copy, append and move plain arrays. Copies come from the library's
 * allocator and are given back with mem_Free. Appending passes the array through: the caller goes
 * on with the returned pointer and the new count, except when null comes back.
 */
#include "kernel/model/point.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/services/memory.h"

namespace {

const Point kThree[] = {{1, 2}, {3, 4}, {5, 6}};

TEST(Points, CopyPoints) {
    Point* copy = geom_CopyPoints(kThree, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, kThree);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy[i].x, kThree[i].x);
        EXPECT_EQ(copy[i].y, kThree[i].y);
    }
    mem_Free(copy);
    EXPECT_EQ(geom_CopyPoints(nullptr, 3), nullptr);
    EXPECT_EQ(geom_CopyPoints(kThree, 0), nullptr);
    EXPECT_EQ(geom_CopyPoints(kThree, -1), nullptr);  // a negative count is no request
}

TEST(Points, AppendPoints) {
    std::int32_t n = -1;
    Point* a = geom_AppendPoints(nullptr, 0, kThree, 2, &n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(n, 2);
    // Takes the array from the first call and adds the last two points of the source, so x runs 1,
    // 3, 3, 5. Only the returned pointer is used and freed from here on.
    a = geom_AppendPoints(a, n, kThree + 1, 2, &n);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(n, 4);
    const double xs[] = {1, 3, 3, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i].x, xs[i]);
    EXPECT_EQ(a[3].y, 6);
    mem_Free(a);
}

// The usual `a = geom_AppendPoints(a, ...)` must keep the array when nothing is added.
TEST(Points, AppendNothingHandsTheArrayBack) {
    Point* a = geom_CopyPoints(kThree, 3);
    ASSERT_NE(a, nullptr);
    std::int32_t n = -1;
    Point* same = geom_AppendPoints(a, 3, kThree, 0, &n);
    EXPECT_EQ(same, a);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(geom_AppendPoints(a, 3, kThree, -4, &n), a);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(a[2].y, 6);
    // Null points: null, and the caller still owns its array.
    n = 99;
    EXPECT_EQ(geom_AppendPoints(a, 3, nullptr, 2, &n), nullptr);
    EXPECT_EQ(n, 99);
    mem_Free(a);
}

TEST(Points, CopyInts) {
    const std::int32_t flags[] = {0, 1, 1, 0, 3};
    std::int32_t* copy = geom_CopyInts(flags, 5);
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(copy[i], flags[i]);
    mem_Free(copy);
    EXPECT_EQ(geom_CopyInts(nullptr, 5), nullptr);
    EXPECT_EQ(geom_CopyInts(flags, 0), nullptr);
}

TEST(Points, TranslateQuad) {
    Point quad[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // No count is passed, since a quad has exactly four corners. (1, 1) moves by (2, -3) to (3,
    // -2), and a null quad gives the same result of 0.
    EXPECT_EQ(geom_TranslateQuad(quad, 2, -3), 0);
    EXPECT_EQ(quad[0].x, 2);
    EXPECT_EQ(quad[0].y, -3);
    EXPECT_EQ(quad[2].x, 3);
    EXPECT_EQ(quad[2].y, -2);
    EXPECT_EQ(geom_TranslateQuad(nullptr, 1, 1), 0);
}

}  // namespace
