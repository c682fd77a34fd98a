/*
 * Checks the reference-counted point list: creation, sharing, release, and the placing of a symbol
 * at the end of a line. A new list starts with one reference, owned by whoever made it, and each
 * further holder adds one and releases one. The list also carries the common object header, and
 * destroying it through that header must follow the same count. Placing makes a new list with its
 * own reference, so the symbol and each placed copy are released separately.
 */
#include "kernel/model/point_list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/model/geometry.h"

namespace {

TEST(PointList, NewStartsWithOneReference) {
    PointList* list = ptlist_New();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->refCount, 1);
    EXPECT_EQ(list->points, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(list->kind, OBJ_NONE);
    EXPECT_EQ(list->name, nullptr);
    EXPECT_NE(list->destroy, nullptr);
    EXPECT_EQ(ptlist_Release(list), 0);
}

TEST(PointList, NewFromCopies) {
    Point pts[] = {{1, 2}, {3, 4}};
    PointList* list = ptlist_NewFrom(pts, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    EXPECT_NE(list->points, pts);
    // Changing the source after the call shows that the list holds its own copy.
    pts[0].x = 99;
    EXPECT_EQ(list->points[0].x, 1);
    EXPECT_EQ(list->points[1].y, 4);
    ptlist_Release(list);
    // A null array wins over the count of 3: the result is a valid empty list, not null, and still
    // has to be released.
    PointList* empty = ptlist_NewFrom(nullptr, 3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count, 0);
    EXPECT_EQ(empty->points, nullptr);
    ptlist_Release(empty);
}

// Two holders, released in either order: the record lives until the last one lets go (the
// leak checker and ASan catch a missing or an early free).
TEST(PointList, TwoHoldersInEitherOrder) {
    const Point pts[] = {{1, 0}, {0, 1}};
    for (int creatorFirst = 0; creatorFirst < 2; ++creatorFirst) {
        PointList* creator = ptlist_NewFrom(pts, 2);
        ASSERT_NE(creator, nullptr);
        PointList* holder = creator;
        EXPECT_EQ(ptlist_AddRef(holder), 0);
        EXPECT_EQ(creator->refCount, 2);
        PointList* first = creatorFirst ? creator : holder;
        PointList* second = creatorFirst ? holder : creator;
        EXPECT_EQ(ptlist_Release(first), 0);
        EXPECT_EQ(second->refCount, 1);
        EXPECT_EQ(second->points[1].y, 1);  // still alive
        EXPECT_EQ(ptlist_Release(second), 0);
    }
    EXPECT_EQ(ptlist_AddRef(nullptr), 0);
    EXPECT_EQ(ptlist_Release(nullptr), 0);
}

TEST(PointList, DestroyThroughTheHeaderReleasesOneReference) {
    PointList* list = ptlist_New();
    ASSERT_NE(list, nullptr);
    ptlist_AddRef(list);
    EXPECT_EQ(obj_Destroy(list), 0);
    // The record may be read here only because the added reference is still held. The second
    // destroy drops the last one.
    EXPECT_EQ(list->refCount, 1);
    EXPECT_EQ(obj_Destroy(list), 0);
}

TEST(PointList, PlaceAtLineEnd) {
    const Point pts[] = {{1, 0}, {0, 1}};
    PointList* symbol = ptlist_NewFrom(pts, 2);
    ASSERT_NE(symbol, nullptr);
    // The line arrives at (5, 5) from (5, 0), so the symbol's +x turns to point up. (1, 0) lands
    // on (5, 6), and (0, 1), turned to (-1, 0), lands on (4, 5).
    PointList* placed = ptlist_PlaceAtLineEnd(symbol, Point{5, 5}, Point{5, 0});
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->refCount, 1);
    ASSERT_EQ(placed->count, 2);
    EXPECT_NEAR(placed->points[0].x, 5, 1e-9);
    EXPECT_NEAR(placed->points[0].y, 6, 1e-9);
    EXPECT_NEAR(placed->points[1].x, 4, 1e-9);
    EXPECT_NEAR(placed->points[1].y, 5, 1e-9);
    EXPECT_EQ(symbol->points[0].x, 1);  // the symbol is not changed
    EXPECT_EQ(symbol->points[1].y, 1);
    ptlist_Release(placed);

    // Along a diagonal: the symbol's +x points from next through end, its origin on end.
    placed = ptlist_PlaceAtLineEnd(symbol, Point{1, 1}, Point{-2, -2});
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->points[0].x, 1 + std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(placed->points[0].y, 1 + std::sqrt(0.5), 1e-9);
    ptlist_Release(placed);

    EXPECT_EQ(ptlist_PlaceAtLineEnd(nullptr, Point{0, 0}, Point{1, 1}), nullptr);
    PointList* empty = ptlist_New();
    // An empty symbol gives an empty list of its own, while a null symbol gives null.
    PointList* placedEmpty = ptlist_PlaceAtLineEnd(empty, Point{0, 0}, Point{1, 1});
    ASSERT_NE(placedEmpty, nullptr);
    EXPECT_EQ(placedEmpty->count, 0);
    ptlist_Release(placedEmpty);
    ptlist_Release(empty);
    ptlist_Release(symbol);
}

}  // namespace
