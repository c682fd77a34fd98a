/*
 * Checks geom_MakeArrowhead, which returns three heap points: the tip first, then the two barbs.
 * One test pins exact coordinates for a horizontal line; the other rebuilds distances and angles
 * from the result for several directions.
 */
#include "kernel/model/arrowhead.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"

namespace {

const double kDeg20 = 20 * M_PI / 180;

TEST(Arrowhead, WorkedValue) {
    Point* head = geom_MakeArrowhead(Point{0, 0}, Point{10, 0}, 3);
    // With size 3 the tip lies 2 beyond the end, at x = -2. The barbs then sit near (0.819,
    // -1.026) and (0.819, 1.026), the -20 degree one first.
    ASSERT_NE(head, nullptr);
    EXPECT_NEAR(head[0].x, -2, 1e-12);
    EXPECT_NEAR(head[0].y, 0, 1e-12);
    EXPECT_NEAR(head[1].x, -2 + 3 * std::cos(kDeg20), 1e-9);
    EXPECT_NEAR(head[1].y, -3 * std::sin(kDeg20), 1e-9);
    EXPECT_NEAR(head[2].x, -2 + 3 * std::cos(kDeg20), 1e-9);
    EXPECT_NEAR(head[2].y, 3 * std::sin(kDeg20), 1e-9);
    mem_Free(head);
}

// Any direction: the tip two thirds of size beyond the end, away from next; the barbs at
// distance size from the tip, 20 degrees either side of the way back along the line.
TEST(Arrowhead, BarbsAtSizeAndTwentyDegrees) {
    const Point ends[][2] = {{{3, 4}, {-1, 1}},
                             {{0, 0}, {0, 10}},
                             {{5, 5}, {5, -2}},
                             {{-2, 7}, {8, -3}},
                             {{1, 1}, {1.00001, 9}}};
    for (const auto& e : ends) {
        const Point end = e[0], next = e[1];
        const double size = 4.5;
        Point* head = geom_MakeArrowhead(end, next, size);
        ASSERT_NE(head, nullptr);
        const double back = std::atan2(next.y - end.y, next.x - end.x);
        EXPECT_NEAR(geom_Distance(head[0], end), size * 2 / 3, 1e-9);
        // Distance from the end alone would also accept a tip 3 units towards next; this rules
        // that side out.
        EXPECT_GT(geom_Distance(head[0], next), geom_Distance(end, next));
        const double turns[] = {-kDeg20, kDeg20};
        for (int i = 0; i < 2; ++i) {
            const Point& barb = head[1 + i];
            EXPECT_NEAR(geom_Distance(head[0], barb), size, 1e-9);
            const double angle = std::atan2(barb.y - head[0].y, barb.x - head[0].x);
            // The remainder folds the difference into -pi to pi, so angles equal but for a full
            // turn still compare as equal.
            EXPECT_NEAR(std::remainder(angle - back - turns[i], 2 * M_PI), 0, 1e-3)
                << end.x << "," << end.y << " barb " << i;
        }
        mem_Free(head);
    }
}

}  // namespace
