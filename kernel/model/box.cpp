#include "kernel/model/box.h"

#include <algorithm>
#include <cmath>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"

namespace {

// The arc boxes approximate with a chord tolerance that shrinks with small radii, so that a
// small arc still gets its list (a fixed 0.05 refuses every radius below 0.025).
constexpr double kBoxResolution = 0.001;

double boxTolerance(double radius) {
    return std::min(GEOM_CURVE_TOLERANCE, kBoxResolution * std::fabs(radius));
}

// The box of centre + cos t * (cd1 - centre) + sin t * (cd2 - centre) over the whole turn,
// computed exactly; it needs no point list, so it exists for every ellipse.
void wholeEllipseBox(const Point& centre, const Point& cd1, const Point& cd2, Box* box) {
    const double px = cd1.x - centre.x, py = cd1.y - centre.y;
    const double qx = cd2.x - centre.x, qy = cd2.y - centre.y;
    const double hx = std::sqrt(px * px + qx * qx);
    const double hy = std::sqrt(py * py + qy * qy);
    box->xmin = centre.x - hx;
    box->ymin = centre.y - hy;
    box->xmax = centre.x + hx;
    box->ymax = centre.y + hy;
}

void takePointsBox(Point* points, std::int32_t n, Box* box) {
    bbox_OfPoints(points, n, box);
    mem_Free(points);
}

}  // namespace

std::int32_t bbox_OfPoints(const Point* points, std::int32_t n, Box* box) {
    if (!points || n < 1 || !box) return -1;
    Box b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (std::int32_t i = 1; i < n; ++i) {
        b.xmin = std::min(b.xmin, points[i].x);
        b.ymin = std::min(b.ymin, points[i].y);
        b.xmax = std::max(b.xmax, points[i].x);
        b.ymax = std::max(b.ymax, points[i].y);
    }
    *box = b;
    return 0;
}

void bbox_OfCircle(const Point& centre, double radius, Box* box) {
    if (!box) return;
    // A negative radius from a file must not turn the box inside out.
    const double r = std::fabs(radius);
    box->xmin = centre.x - r;
    box->ymin = centre.y - r;
    box->xmax = centre.x + r;
    box->ymax = centre.y + r;
}

void bbox_OfArcCentre(const Point& centre, double radius, const Point* startVector,
                      const Point* endVector, Box* box) {
    (void)startVector;
    (void)endVector;
    bbox_OfCircle(centre, radius, box);
}

void bbox_OfEllipse(const Point& centre, const Point& cd1, const Point& cd2, Box* box) {
    if (!box) return;
    std::int32_t n = 0;
    Point* points = geom_EllipsePoints(centre, cd1, cd2, &n, kBoxResolution);
    if (points) takePointsBox(points, n, box);
}

void bbox_OfEllipticalArc(const Point& centre, const Point& cd1, const Point& cd2, Box* box,
                          const Point* startVector, const Point* endVector) {
    if (!box) return;
    double r1, a1, r2, a2, s;
    geom_EllipseFromConjugates(centre, cd1, cd2, &r1, &a1, &r2, &a2, &s);
    std::int32_t n = 0;
    Point* points = geom_EllipticalArcPoints(centre, cd1, cd2, startVector, endVector,
                                             boxTolerance(std::max(r1, r2)), &n);
    // The renderer culls by this box: a visible arc must never get an empty one.
    if (points) {
        takePointsBox(points, n, box);
    } else {
        wholeEllipseBox(centre, cd1, cd2, box);
    }
}

void bbox_OfArc3Point(const Point& start, const Point& middle, const Point& end, Box* box) {
    if (!box) return;
    *box = Box{};
    Point centre;
    double a0 = 0.0, a1 = 0.0, radius = 0.0;
    if (!geom_ArcFrom3Points(start, middle, end, &centre, &a0, &a1, &radius)) {
        // Points on one line draw as a line: its box, not an empty one at the origin.
        const Point three[3] = {start, middle, end};
        bbox_OfPoints(three, 3, box);
        return;
    }
    double step = 0.0;
    std::int32_t segments = 0;
    if (geom_SegmentCount(&step, &segments, boxTolerance(radius), radius, geom_SweepCcw(a0, a1)) !=
        0) {
        bbox_OfCircle(centre, radius, box);
        return;
    }
    auto* points =
        static_cast<Point*>(mem_AllocArray(static_cast<std::size_t>(segments) + 1, sizeof(Point),
                                           (GEOM_MAX_SEGMENTS + 1) * sizeof(Point)));
    if (!points) {
        bbox_OfCircle(centre, radius, box);
        return;
    }
    geom_FillArcPoints(points, a0, radius, step, segments + 1, centre);
    takePointsBox(points, segments + 1, box);
}

int geom_SegmentMeetsBox(const Point& a, const Point& b, const Box& box) {
    const double xa = std::min(a.x, b.x), xb = std::max(a.x, b.x);
    const double ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
    return xa <= box.xmax && xb >= box.xmin && ya <= box.ymax && yb >= box.ymin ? 1 : 0;
}

int geom_BoxesIntersect(const Box& a, const Box& b) {
    // Each edge of either box against the area of the other one.
    const Box* pair[2][2] = {{&a, &b}, {&b, &a}};
    for (const auto& p : pair) {
        const Box& e = *p[0];
        const Point c0{e.xmin, e.ymin}, c1{e.xmax, e.ymin}, c2{e.xmax, e.ymax}, c3{e.xmin, e.ymax};
        if (geom_SegmentMeetsBox(c0, c1, *p[1]) || geom_SegmentMeetsBox(c1, c2, *p[1]) ||
            geom_SegmentMeetsBox(c2, c3, *p[1]) || geom_SegmentMeetsBox(c3, c0, *p[1])) {
            return 1;
        }
    }
    return 0;
}

int geom_TranslateBox(Box* box, double dx, double dy) {
    if (!box) return 0;
    box->xmin += dx;
    box->ymin += dy;
    box->xmax += dx;
    box->ymax += dy;
    return 0;
}
