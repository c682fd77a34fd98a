// The three-point arrowhead the renderer draws as a triangle at the end of a line.
#pragma once

#include "kernel/model/point.h"

// Tip two thirds of `size` beyond `end` (away from `next`), then the barb ends at distance
// `size` from the tip, -20 and +20 degrees from the direction back along the line. A new array
// of 3 points (mem_Free), or null when no memory.
Point* geom_MakeArrowhead(const Point& end, const Point& next, double size);
