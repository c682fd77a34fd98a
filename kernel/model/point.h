// The two-dimensional point in doubles and the plain operations on arrays of points (and of the
// per-edge flags that go with polygon sets). Arrays returned here belong to the caller (mem_Free).
#pragma once

#include <cstdint>

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// A new copy of n points; null for a null array, n <= 0 or no memory.
Point* geom_CopyPoints(const Point* points, std::int32_t n);

// The array holding the old count points followed by the n new ones (a new array, the old one
// freed; a null array starts empty). n <= 0 hands the array back unchanged with newCount =
// count. Null for null points or no memory, and then the caller still owns its array.
Point* geom_AppendPoints(Point* array, std::int32_t count, const Point* points, std::int32_t n,
                         std::int32_t* newCount);

// A new copy of n integers; null for a null array, n <= 0 or no memory.
std::int32_t* geom_CopyInts(const std::int32_t* values, std::int32_t n);

// Moves the four points of a quadrilateral; null is ignored.
int geom_TranslateQuad(Point* quad, double dx, double dy);
