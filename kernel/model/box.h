// Axis-parallel boxes: the bounding boxes of point sets and curved primitives that display
// elements keep, and the overlap test the renderer culls with.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

// Minimum corner, then maximum corner; every box made here has min <= max.
struct Box {
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
};

// -1 with the box untouched for a null array or n < 1, else 0.
std::int32_t bbox_OfPoints(const Point* points, std::int32_t n, Box* box);
void bbox_OfCircle(const Point& centre, double radius, Box* box);
// The whole circle: the vectors play no part.
void bbox_OfArcCentre(const Point& centre, double radius, const Point* startVector,
                      const Point* endVector, Box* box);
// cd1 and cd2 are the end points of two conjugate diameters (absolute points).
void bbox_OfEllipse(const Point& centre, const Point& cd1, const Point& cd2, Box* box);
void bbox_OfEllipticalArc(const Point& centre, const Point& cd1, const Point& cd2, Box* box,
                          const Point* startVector, const Point* endVector);
void bbox_OfArc3Point(const Point& start, const Point& middle, const Point& end, Box* box);

// 1 when the axis-parallel segment from a to b shares a point with the box, edges included.
int geom_SegmentMeetsBox(const Point& a, const Point& b, const Box& box);
// 1 when the boxes share at least one point, touching edges and corners included.
int geom_BoxesIntersect(const Box& a, const Box& b);
int geom_TranslateBox(Box* box, double dx, double dy);
