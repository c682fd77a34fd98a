/*
 * Builds the triangle from the line's direction taken both ways: outward to place the tip,
 * backward to place the barbs.
 */
#include "kernel/model/arrowhead.h"

#include <cmath>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"

namespace {

constexpr double kBarbMinus20 = 5.9341194567796;  // 340 degrees
constexpr double kBarbPlus20 = 0.3490658503988;   // 20 degrees

}  // namespace

Point* geom_MakeArrowhead(const Point& end, const Point& next, double size) {
    auto* head = static_cast<Point*>(mem_Alloc(3 * sizeof(Point)));
    if (!head) return nullptr;
    const double back = geom_PointAngle(end, next);
    const double forward = geom_PointAngle(next, end);
    const double reach = size * 2.0 / 3.0;
    const Point tip{end.x + reach * std::cos(forward), end.y + reach * std::sin(forward)};
    head[0] = tip;
    // Adding 340 degrees equals subtracting 20. With end (10,0), next (0,0) and size 3, the tip is
    // (12,0) and the barbs lie near (9.18, 1.03) and (9.18, -1.03).
    head[1] = Point{tip.x + size * std::cos(back + kBarbMinus20),
                    tip.y + size * std::sin(back + kBarbMinus20)};
    head[2] = Point{tip.x + size * std::cos(back + kBarbPlus20),
                    tip.y + size * std::sin(back + kBarbPlus20)};
    return head;
}
