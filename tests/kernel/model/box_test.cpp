#include "kernel/model/box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "kernel/model/geometry.h"

namespace {

const Box kUnset{-111, -222, -333, -444};

void expectBox(const Box& b, double xmin, double ymin, double xmax, double ymax, double tol) {
    EXPECT_NEAR(b.xmin, xmin, tol);
    EXPECT_NEAR(b.ymin, ymin, tol);
    EXPECT_NEAR(b.xmax, xmax, tol);
    EXPECT_NEAR(b.ymax, ymax, tol);
}

bool isZeroBox(const Box& b) {
    return b.xmin == 0 && b.ymin == 0 && b.xmax == 0 && b.ymax == 0;
}

TEST(Boxes, OfPoints) {
    const Point pts[] = {{3, -1}, {-2, 4}, {5, 0}};
    Box b = kUnset;
    EXPECT_EQ(bbox_OfPoints(pts, 3, &b), 0);
    expectBox(b, -2, -1, 5, 4, 0);
    EXPECT_EQ(bbox_OfPoints(pts, 1, &b), 0);
    expectBox(b, 3, -1, 3, -1, 0);
    b = kUnset;
    EXPECT_EQ(bbox_OfPoints(nullptr, 3, &b), -1);
    EXPECT_EQ(bbox_OfPoints(pts, 0, &b), -1);
    expectBox(b, kUnset.xmin, kUnset.ymin, kUnset.xmax, kUnset.ymax, 0);
}

TEST(Boxes, CircleAndCentreArc) {
    Box b;
    bbox_OfCircle(Point{1, 2}, 3, &b);
    expectBox(b, -2, -1, 4, 5, 0);
    const Point sv{1, 0}, ev{0, 1};
    bbox_OfArcCentre(Point{1, 2}, 3, &sv, &ev, &b);
    expectBox(b, -2, -1, 4, 5, 0);
    bbox_OfCircle(Point{0, 0}, -2, &b);  // never inside out
    expectBox(b, -2, -2, 2, 2, 0);
}

TEST(Boxes, Ellipse) {
    Box b = kUnset;
    bbox_OfEllipse(Point{10, 20}, Point{14, 20}, Point{10, 22}, &b);
    expectBox(b, 6, 18, 14, 22, 4 * 0.001 + 1e-9);
    // A turned ellipse: the exact half-extents are sqrt(px^2 + qx^2), sqrt(py^2 + qy^2).
    bbox_OfEllipse(Point{0, 0}, Point{3, 3}, Point{-1, 1}, &b);
    expectBox(b, -std::sqrt(10.0), -std::sqrt(10.0), std::sqrt(10.0), std::sqrt(10.0), 0.01);
    b = kUnset;
    bbox_OfEllipse(Point{0, 0}, Point{2, 1}, Point{4, 2}, &b);  // degenerate: left as it was
    expectBox(b, kUnset.xmin, kUnset.ymin, kUnset.xmax, kUnset.ymax, 0);
}

TEST(Boxes, EllipticalArc) {
    const Point sv{1, 0}, ev{0, 1};
    Box b;
    bbox_OfEllipticalArc(Point{0, 0}, Point{200, 0}, Point{0, 100}, &b, &sv, &ev);
    expectBox(b, 0, 0, 200, 100, 0.05);
    // The arc from 90 to 0 degrees goes the long way round.
    bbox_OfEllipticalArc(Point{0, 0}, Point{200, 0}, Point{0, 100}, &b, &ev, &sv);
    expectBox(b, -200, -100, 200, 100, 0.05);
    bbox_OfEllipticalArc(Point{0, 0}, Point{200, 0}, Point{0, 100}, &b, nullptr, nullptr);
    expectBox(b, -200, -100, 200, 100, 0.05);
}

// Small and huge arcs, where a fixed 0.05 tolerance makes no list: the box must still hold the
// arc, never stay empty.
TEST(Boxes, EllipticalArcNeverEmpty) {
    const Point sv{1, 0}, ev{0, 1};
    struct Case {
        double scale;
        double tol;
    } cases[] = {{0.01, 1e-4}, {0.002, 1e-5}};
    for (const Case& c : cases) {
        Box b{};
        bbox_OfEllipticalArc(Point{0, 0}, Point{2 * c.scale, 0}, Point{0, c.scale}, &b, &sv, &ev);
        expectBox(b, 0, 0, 2 * c.scale, c.scale, c.tol);
    }
    // No list at all (a degenerate ellipse, a huge one): the box of the whole ellipse.
    Box flat{};
    bbox_OfEllipticalArc(Point{5, 5}, Point{7, 6}, Point{9, 7}, &flat, &sv, &ev);
    expectBox(flat, 5 - std::sqrt(20.0), 5 - std::sqrt(5.0), 5 + std::sqrt(20.0),
              5 + std::sqrt(5.0), 1e-12);
    Box huge{};
    bbox_OfEllipticalArc(Point{0, 0}, Point{1e15, 0}, Point{0, 1e15}, &huge, &sv, &ev);
    expectBox(huge, -1e15, -1e15, 1e15, 1e15, 1);
}

TEST(Boxes, Arc3Point) {
    Box b = kUnset;
    const double h = 10 / std::sqrt(2.0);
    bbox_OfArc3Point(Point{10, 0}, Point{h, h}, Point{0, 10}, &b);
    expectBox(b, 0, 0, 10, 10, 0.05);
    // Clockwise through the middle: the same quarter.
    bbox_OfArc3Point(Point{0, 10}, Point{h, h}, Point{10, 0}, &b);
    expectBox(b, 0, 0, 10, 10, 0.05);
    bbox_OfArc3Point(Point{10, 0}, Point{0, 10}, Point{0, -10}, &b);
    expectBox(b, -10, -10, 10, 10, 0.05);
}

TEST(Boxes, Arc3PointNeverEmpty) {
    // Radius 0.02 is below half of 0.05: the arc still gets its own box.
    Box small{};
    bbox_OfArc3Point(Point{0.02, 0}, Point{0, 0.02}, Point{-0.02, 0}, &small);
    expectBox(small, -0.02, 0, 0.02, 0.02, 1e-5);
    // First two points sharing x.
    Box shared{};
    bbox_OfArc3Point(Point{0, 0}, Point{0, 10}, Point{10, 0}, &shared);
    EXPECT_FALSE(isZeroBox(shared));
    EXPECT_NEAR(shared.ymax, 5 + std::sqrt(50.0), 0.05);
    // Points on one line: the line's box.
    Box line{};
    bbox_OfArc3Point(Point{100, 100}, Point{102, 101}, Point{104, 102}, &line);
    expectBox(line, 100, 100, 104, 102, 0);
    // A radius so large that no count can be made: the whole circle.
    Box huge{};
    bbox_OfArc3Point(Point{1e15, 0}, Point{0, 1e15}, Point{-1e15, 0}, &huge);
    expectBox(huge, -1e15, -1e15, 1e15, 1e15, 1);
}

TEST(Boxes, Intersect) {
    const Box a{0, 0, 10, 10};
    struct Case {
        Box b;
        int expected;
    } cases[] = {
        {{10, 0, 20, 10}, 1},       // shared edge
        {{10, 10, 20, 20}, 1},      // shared corner
        {{2, 2, 3, 3}, 1},          // inside
        {{-5, -5, 15, 15}, 1},      // around
        {{5, -5, 6, 15}, 1},        // crossing, no corner inside either
        {{5, 5, 15, 15}, 1},        // overlap
        {{10.001, 0, 20, 10}, 0},   // apart by a gap
        {{0, -3, 10, -0.0001}, 0},  // below
        {{3, 3, 3, 3}, 1},          // a point inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geom_BoxesIntersect(a, c.b), c.expected) << c.b.xmin << "," << c.b.ymin;
        EXPECT_EQ(geom_BoxesIntersect(c.b, a), c.expected) << c.b.xmin << "," << c.b.ymin;
    }
    EXPECT_EQ(geom_SegmentMeetsBox(Point{-5, 5}, Point{15, 5}, a), 1);
    EXPECT_EQ(geom_SegmentMeetsBox(Point{-5, 11}, Point{15, 11}, a), 0);
    EXPECT_EQ(geom_SegmentMeetsBox(Point{10, -4}, Point{10, 0}, a), 1);
}

TEST(Boxes, Translate) {
    Box b{0, 1, 2, 3};
    EXPECT_EQ(geom_TranslateBox(&b, 10, -1), 0);
    expectBox(b, 10, 0, 12, 2, 0);
    EXPECT_EQ(geom_TranslateBox(nullptr, 1, 1), 0);
}

}  // namespace
