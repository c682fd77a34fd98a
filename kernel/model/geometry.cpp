/*
 * Turns circles, arcs and ellipses into point lists for drawing and bounding, on top of small
 * helpers for angles, distances and rounding. A curve is first reduced to a centre, radii and a
 * counter-clockwise sweep; geom_SegmentCount then picks a step that respects the chord tolerance,
 * an array is allocated, and a fill function walks the parameter. Failures on that path travel
 * through the shared geom_errorFlag, which geom_SegmentCount reads and clears, and surface as a
 * null list. A returned list belongs to the caller, who frees it with mem_Free.
 */
#include "kernel/model/geometry.h"

#include <cmath>
#include <cstdint>

#include "kernel/services/memory.h"

// Shared by the whole program: a value left set through geom_SetError makes the next
// geom_SegmentCount fail, which also clears it.
int geom_errorFlag = 0;

namespace {

// Angles further than this from the range take one remainder step first: repeated subtraction
// alone would not finish (or take very long) for them.
constexpr double kReduceLimit = 64.0 * GEOM_TWO_PI;

// fmod keeps the sign of its argument, so a large angle comes back between minus and plus one turn
// and the loops in geom_NormalizeAngle have at most one step left.
double reduceLarge(double a) {
    return std::fabs(a) > kReduceLimit ? std::fmod(a, GEOM_TWO_PI) : a;
}

// Every curve has at most GEOM_MAX_SEGMENTS + 3 points.
Point* newPoints(std::int32_t n) {
    if (n <= 0) return nullptr;
    return static_cast<Point*>(mem_AllocArray(static_cast<std::size_t>(n), sizeof(Point),
                                              (GEOM_MAX_SEGMENTS + 4) * sizeof(Point)));
}

// The count + 1 points of an arc, with `extra` free places after them for its closure.
Point* arcPoints(const Point& centre, double radius, double start, double sweep, double tolerance,
                 std::int32_t extra, std::int32_t* count) {
    // On failure count stays unwritten, so callers may read it only after a non-null result.
    double step = 0.0;
    std::int32_t segments = 0;
    if (geom_SegmentCount(&step, &segments, tolerance, radius, sweep) != 0) return nullptr;
    Point* points = newPoints(segments + 1 + extra);
    if (!points) return nullptr;
    geom_FillArcPoints(points, start, radius, step, segments + 1, centre);
    *count = segments + 1;
    return points;
}

// An elliptical arc's end vector as a value of the ellipse's parameter.
double ellipseParameter(const Point& vector, double r1, double r2, double a1, double s) {
    // Undoes geom_FillEllipsePoints in reverse order: turn back by a1, remove the shear, then
    // stretch y until the ellipse is a circle, where the plain angle is the parameter. With r1 =
    // 2, r2 = 1 and no turn or shear, a vector at 45 degrees has y doubled and gives about 63.4
    // degrees. Both radii must be non-zero, which the caller checks first.
    const double f = geom_NormalizeAngle(geom_VectorAngle(vector) - a1);
    double x = std::cos(f);
    double y = std::sin(f);
    if (!(std::fabs(s) < GEOM_NEAR_ZERO || std::fabs(s - GEOM_PI) < GEOM_NEAR_ZERO)) {
        x = x + std::tan(s) * y;
    }
    y = y / (r2 / r1);
    return geom_LineAngle(0.0, 0.0, x, y);
}

}  // namespace

int geom_GetError() {
    return geom_errorFlag;
}

int geom_SetError(int value) {
    geom_errorFlag = value;
    return 0;
}

int geom_OnMathError() {
    geom_errorFlag = 1;
    return 0;
}

double geom_LineAngle(double x1, double y1, double x2, double y2) {
    // A nearly vertical line snaps to exactly a quarter or three quarters of a turn, and two
    // coinciding points give 0.
    if (std::fabs(x2 - x1) < GEOM_NEAR_ZERO) {
        if (y2 < y1) return GEOM_THREE_HALF_PI;
        if (y2 > y1) return GEOM_HALF_PI;
        return 0.0;
    }
    double a = std::atan2(y2 - y1, x2 - x1);
    if (a < 0.0) a += GEOM_TWO_PI;
    return a;
}

double geom_SegmentAngle(double x1, double y1, double x2, double y2) {
    if (std::fabs(x2 - x1) < GEOM_NEAR_ZERO) {
        if (y2 < y1) return GEOM_THREE_HALF_PI;
        if (y2 > y1) return GEOM_HALF_PI;
        return 0.0;
    }
    // atan covers only the right half plane, so a line running left gains half a turn: from (0, 0)
    // to (-1, -1) it is a quarter of pi plus pi. Negative results then move up by a full turn.
    double a = std::atan((y2 - y1) / (x2 - x1));
    if (x1 > x2) a += GEOM_PI;
    if (a < 0.0) a += GEOM_TWO_PI;
    return a;
}

double geom_PointAngle(const Point& p, const Point& q) {
    return geom_LineAngle(p.x, p.y, q.x, q.y);
}

double geom_VectorAngle(const Point& v) {
    return geom_SegmentAngle(0.0, 0.0, v.x, v.y);
}

double geom_NormalizeAngle(double a) {
    // An infinite angle would never leave the loops below, so it becomes NaN along with NaN
    // itself.
    if (!std::isfinite(a)) return NAN;
    a = reduceLarge(a);
    while (a >= GEOM_TWO_PI)
        a -= GEOM_TWO_PI;
    while (a < 0.0)
        a += GEOM_TWO_PI;
    return a;
}

double geom_SweepCcw(double a, double b) {
    a = geom_NormalizeAngle(a);
    b = geom_NormalizeAngle(b);
    double sweep = b - a;
    // The wrap through zero: from 270 to 90 degrees the difference is -180, which becomes 180.
    // Equal directions give 0, not a full turn.
    if (b < a) sweep += GEOM_TWO_PI;
    return sweep;
}

double geom_SweepClockwise(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return NAN;
    if (b - a > kReduceLimit) b = a + std::fmod(b - a, GEOM_TWO_PI);
    // Lowers b until it is not above a, so the result is zero or negative: a = 0 and b = 90
    // degrees give -270. A b already below a is left alone, even by more than one turn.
    while (b > a)
        b -= GEOM_TWO_PI;
    return b - a;
}

int geom_IsCcwWithinHalfTurn(double a, double b) {
    a = geom_NormalizeAngle(a);
    b = geom_NormalizeAngle(b);
    if (b == a) return 1;
    if (b > a && b - a <= GEOM_PI) return 1;
    // Here the way from a to b passes through zero: from 350 to 10 degrees the difference is 340,
    // so the true turn is only 20. Exactly opposite directions count as within half a turn both
    // ways.
    if (b < a && a - b >= GEOM_PI) return 1;
    return 0;
}

int geom_IsAngleOutsideCcwArc(double a, double m, double b) {
    a = geom_NormalizeAngle(a);
    m = geom_NormalizeAngle(m);
    b = geom_NormalizeAngle(b);
    // Without this early answer an m equal to the start would be lifted by a full turn below and
    // land beyond b.
    if (m == a && a < b) return 0;
    if (m == b && m < a) return 1;
    // Angles not above the start belong to the next turn. For an arc from 270 to 90 degrees, m = 0
    // becomes 360 and b becomes 450, so m is inside; m = 180 becomes 540 and is outside.
    if (m <= a) m += GEOM_TWO_PI;
    if (b <= a) b += GEOM_TWO_PI;
    return b < m ? 1 : 0;
}

double geom_VectorLength(const Point& v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

double geom_Distance(const Point& p, const Point& q) {
    const double dx = q.x - p.x;
    const double dy = q.y - p.y;
    const double sum = dx * dx + dy * dy;
    // A NaN sum fails the comparison, so the distance is then 0 rather than NaN.
    return sum >= 0.0 ? std::sqrt(sum) : 0.0;
}

int geom_PointsEqual(const Point& p, const Point& q) {
    // Exact comparison with no tolerance: points that differ only by rounding are not equal.
    return p.x == q.x && p.y == q.y ? 1 : 0;
}

void geom_CosSin(double angle, double* c, double* s) {
    if (c) *c = std::cos(angle);
    if (s) *s = std::sin(angle);
}

void geom_UnitVector(double angle, Point* v) {
    geom_PolarVector(angle, v, 1.0);
}

void geom_PolarVector(double angle, Point* v, double length) {
    if (!v) return;
    v->x = length * std::cos(angle);
    v->y = length * std::sin(angle);
}

void geom_RotateVectorDeg(Point* v, double degrees) {
    if (!v) return;
    const double length = geom_VectorLength(*v);
    // A zero vector has no direction to turn, so it stays as it is.
    if (length == 0.0) return;
    geom_PolarVector(geom_VectorAngle(*v) + degrees * GEOM_DEG_TO_RAD, v, length);
}

void geom_RotatePoints(Point* points, std::int32_t n, double angle, const Point& centre) {
    if (!points || n <= 0) return;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (std::int32_t i = 0; i < n; ++i) {
        const double dx = points[i].x - centre.x;
        const double dy = points[i].y - centre.y;
        // With y pointing up, a positive angle turns clockwise here: a quarter turn about the
        // origin takes (1, 0) to (0, -1). geom_RotateVectorDeg turns the other way for positive
        // degrees.
        points[i].x = centre.x + dx * c + dy * s;
        points[i].y = centre.y - dx * s + dy * c;
    }
}

int geom_SameSign(double a, double b) {
    if (a < 0.0 && b < 0.0) return 1;
    // Zero counts as positive, so 0 and -1 differ in sign.
    if (a >= 0.0 && b >= 0.0) return 1;
    return 0;
}

std::int32_t geom_Round(double x) {
    // Coordinates past the i32 range appear at deep zoom; they pin to its ends.
    if (std::isnan(x)) return 0;
    // Both ends are tested before the cast, because converting an out-of-range double to an
    // integer is undefined. Halves round toward zero: 2.5 gives 2 and -2.5 gives -2, while 2.6
    // gives 3.
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    // Within the range x - 0.5 and x + 0.5 are exact, so halves land on the integer.
    const double r = x >= 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
    return static_cast<std::int32_t>(r);
}

// A chord spanning 2 * acos(1 - tolerance / radius) strays from its arc by just the tolerance.
// With radius 1, tolerance 0.01 and a quarter turn the step is about 0.283, which needs 6
// segments, and evening out makes it about 0.262. Returns 0 on success; after a 1, step and count
// must not be used.
int geom_SegmentCount(double* step, std::int32_t* count, double tolerance, double radius,
                      double sweep) {
    // No runtime math-error hook here: the acos domain is checked instead, with the same effect
    // (a radius below half the tolerance, negative or zero fails the count).
    const double cosine = 1.0 - tolerance / radius;
    if (std::isnan(cosine) || std::fabs(cosine) > 1.0) geom_OnMathError();
    *step = 2.0 * std::acos(cosine);
    if (geom_errorFlag) {
        // Cleared on the way out, so that one curve that cannot be divided does not fail the next.
        geom_errorFlag = 0;
        return 1;
    }
    *count = geom_CountSteps(*step, sweep);
    if (geom_errorFlag) {
        geom_errorFlag = 0;
        return 1;
    }
    *step = geom_EvenStep(*step, sweep, *count);
    return 0;
}

std::int32_t geom_CountSteps(double step, double sweep) {
    double sum = 0.0;
    std::int32_t count = 0;
    do {
        sum += step;
        ++count;
        // Stops a zero or tiny step from looping without end, and bounds the arrays sized from
        // this count. The loop body runs before the test, so even a zero sweep yields one segment.
        if (count > GEOM_MAX_SEGMENTS) {
            geom_errorFlag = 1;
            return 0;
        }
    } while (sum < sweep);
    return count;
}

double geom_EvenStep(double step, double sweep, std::int32_t count) {
    if (count <= 0 || count * step == sweep) return step;
    // Spreads the overshoot over all steps so that they end on the sweep: step 0.3, sweep 1 and
    // count 4 give 0.25. After geom_CountSteps this only shortens the step, so the tolerance still
    // holds.
    return step - (count * step - sweep) / count;
}

void geom_FillArcPoints(Point* points, double start, double radius, double step, std::int32_t n,
                        const Point& centre) {
    if (!points) return;
    double t = start;
    for (std::int32_t i = 0; i < n; ++i) {
        points[i].x = centre.x + radius * std::cos(t);
        points[i].y = centre.y + radius * std::sin(t);
        // n counts points, not segments. Adding the step repeatedly gathers rounding, so the last
        // point lies near the end angle rather than exactly on it.
        t += step;
    }
}

Point* geom_CirclePoints(const Point& centre, double radius, std::int32_t* count) {
    if (std::fabs(radius) < GEOM_NEAR_ZERO) return nullptr;
    std::int32_t n = 0;
    Point* points = arcPoints(centre, radius, 0.0, GEOM_TWO_PI, GEOM_CURVE_TOLERANCE, 0, &n);
    if (!points) return nullptr;
    // Close exactly on the last computed point.
    points[0] = points[n - 1];
    *count = n;
    return points;
}

Point* geom_ArcPoints(const Point& centre, double a0, double a1, double radius,
                      std::int32_t* count) {
    if (std::fabs(radius) < GEOM_NEAR_ZERO) return nullptr;
    return arcPoints(centre, radius, a0, geom_SweepCcw(a0, a1), GEOM_CURVE_TOLERANCE, 0, count);
}

Point* geom_ClosedArcPoints(const Point& centre, double radius, double a0, double a1,
                            std::int32_t closure, double tolerance, std::int32_t* count) {
    if (std::fabs(radius) < GEOM_NEAR_ZERO || std::fabs(a1 - a0) < GEOM_NEAR_ZERO) return nullptr;
    std::int32_t n = 0;
    // Reserves two extra places, for the centre and the repeated first point.
    Point* points = arcPoints(centre, radius, a0, geom_SweepCcw(a0, a1), tolerance, 2, &n);
    if (!points) return nullptr;
    const Point first = points[0];
    // Any closure other than GEOM_CLOSE_CHORD goes through the centre here, whereas
    // geom_ClosedEllipticalArcPoints does so only for GEOM_CLOSE_PIE.
    if (closure != GEOM_CLOSE_CHORD) points[n++] = centre;
    points[n++] = first;
    *count = n;
    return points;
}

int geom_CircleFrom3Points(const Point& p1, const Point& p2, const Point& p3, Point* centre,
                           double* radius) {
    // The centre solves the two perpendicular bisectors A*x + B*y = D1 and C*x + E*y = D2. For (2,
    // 0), (1, 1) and (0, 0), det is -8, cy is 0 and cx is 2 / 2 = 1, with radius 1.
    const double A = 2.0 * (p1.x - p2.x);
    const double B = 2.0 * (p1.y - p2.y);
    const double C = 2.0 * (p2.x - p3.x);
    const double E = 2.0 * (p2.y - p3.y);
    const double D1 = p1.x * p1.x - p2.x * p2.x + p1.y * p1.y - p2.y * p2.y;
    const double D2 = p2.x * p2.x - p3.x * p3.x + p2.y * p2.y - p3.y * p3.y;
    const double det = B * C - A * E;
    // Points on one line, or coinciding, have parallel bisectors and no circle; the outputs are
    // then left untouched. Success is 0 here but 1 in geom_ArcFrom3Points.
    if (std::fabs(det) < GEOM_NEAR_ZERO) return 1;
    const double cy = (D1 * C - D2 * A) / det;
    // When the first two points (nearly) share x, the bisector of the second and third gives x;
    // such arcs are real. The determinant bound keeps the divisor chosen here non-zero.
    double cx;
    if (std::fabs(A) < GEOM_NEAR_ZERO && std::fabs(C) > std::fabs(A)) {
        cx = (D2 - cy * E) / C;
    } else {
        cx = (D1 - cy * B) / A;
    }
    centre->x = cx;
    centre->y = cy;
    *radius = geom_Distance(*centre, p1);
    return 0;
}

int geom_ArcFrom3Points(const Point& start, const Point& middle, const Point& end, Point* centre,
                        double* a0, double* a1, double* radius) {
    if (geom_CircleFrom3Points(start, middle, end, centre, radius) != 0) return 0;
    double first = geom_SegmentAngle(centre->x, centre->y, start.x, start.y);
    const double through = geom_SegmentAngle(centre->x, centre->y, middle.x, middle.y);
    double last = geom_SegmentAngle(centre->x, centre->y, end.x, end.y);
    // The arc is always reported counter-clockwise, so the ends swap when the middle point lies on
    // the other side. Start at 0, middle at 270 and end at 180 degrees become an arc from 180 to
    // 0, and its points then run from end to start.
    if (geom_IsAngleOutsideCcwArc(first, through, last)) {
        const double t = first;
        first = last;
        last = t;
    }
    *a0 = first;
    *a1 = last;
    return 1;
}

Point* geom_ThreePointArcPoints(const Point& start, const Point& middle, const Point& end,
                                std::int32_t* count) {
    Point centre;
    double a0 = 0.0, a1 = 0.0, radius = 0.0;
    if (!geom_ArcFrom3Points(start, middle, end, &centre, &a0, &a1, &radius)) return nullptr;
    return geom_ArcPoints(centre, a0, a1, radius, count);
}

Point* geom_ThreePointClosedArcPoints(const Point& start, const Point& middle, const Point& end,
                                      std::int32_t closure, std::int32_t* count) {
    Point centre;
    double a0 = 0.0, a1 = 0.0, radius = 0.0;
    if (!geom_ArcFrom3Points(start, middle, end, &centre, &a0, &a1, &radius)) return nullptr;
    return geom_ClosedArcPoints(centre, radius, a0, a1, closure, GEOM_CURVE_TOLERANCE, count);
}

int geom_EllipseFromConjugates(const Point& centre, const Point& cd1, const Point& cd2, double* r1,
                               double* a1, double* r2, double* a2, double* s) {
    *r1 = geom_Distance(centre, cd1);
    *a1 = geom_PointAngle(centre, cd1);
    const double length = geom_Distance(centre, cd2);
    *a2 = geom_PointAngle(centre, cd2);
    *s = geom_NormalizeAngle(geom_SweepClockwise(*a1, *a2) - GEOM_HALF_PI);
    *r2 = std::fabs(*s) < GEOM_NEAR_ZERO ? length : length * std::cos(*s);
    return 1;
}

void geom_FillEllipsePoints(Point* points, double start, double r1, double r2, double a1, double s,
                            double step, std::int32_t n, const Point& centre) {
    if (!points) return;
    const bool shear = !(std::fabs(s) < GEOM_NEAR_ZERO || std::fabs(s - GEOM_PI) < GEOM_NEAR_ZERO);
    const double lean = shear ? std::tan(s) : 0.0;
    const bool turn = !(std::fabs(a1) < GEOM_NEAR_ZERO);
    const double c = std::cos(a1);
    const double sn = std::sin(a1);
    double t = start;
    for (std::int32_t i = 0; i < n; ++i) {
        double u = r1 * std::cos(t);
        double v = r2 * std::sin(t);
        // Shear comes before the turn, because the lean is measured along cd1; ellipseParameter
        // depends on this order.
        if (shear) u = u - lean * v;
        if (turn) {
            // Kept in tu because the next line still needs the unturned u.
            const double tu = c * u - sn * v;
            v = sn * u + c * v;
            u = tu;
        }
        points[i].x = centre.x + u;
        points[i].y = centre.y + v;
        t += step;
    }
}

Point* geom_EllipsePoints(const Point& centre, const Point& cd1, const Point& cd2,
                          std::int32_t* count, double resolution) {
    double r1, a1, r2, a2, s;
    geom_EllipseFromConjugates(centre, cd1, cd2, &r1, &a1, &r2, &a2, &s);
    if (std::fabs(r1) < GEOM_NEAR_ZERO || std::fabs(r2) < GEOM_NEAR_ZERO) return nullptr;
    if (resolution == 0.0) resolution = 0.01;
    const double radius = r1 > r2 ? r1 : r2;
    double step = 0.0;
    std::int32_t segments = 0;
    // The tolerance is a fraction of the larger radius, so the number of points does not depend on
    // size: 0.01 gives 23 segments and 24 points for any ellipse that passes the checks.
    if (geom_SegmentCount(&step, &segments, radius * resolution, radius, GEOM_TWO_PI) != 0) {
        return nullptr;
    }
    Point* points = newPoints(segments + 1);
    if (!points) return nullptr;
    geom_FillEllipsePoints(points, 0.0, r1, r2, a1, s, step, segments + 1, centre);
    *count = segments + 1;
    return points;
}

Point* geom_EllipticalArcPoints(const Point& centre, const Point& cd1, const Point& cd2,
                                const Point* startVector, const Point* endVector, double tolerance,
                                std::int32_t* count) {
    return geom_ClosedEllipticalArcPoints(centre, cd1, cd2, startVector, endVector, GEOM_OPEN,
                                          tolerance, count);
}

Point* geom_ClosedEllipticalArcPoints(const Point& centre, const Point& cd1, const Point& cd2,
                                      const Point* startVector, const Point* endVector,
                                      std::int32_t closure, double tolerance, std::int32_t* count) {
    double r1, a1, r2, a2, s;
    geom_EllipseFromConjugates(centre, cd1, cd2, &r1, &a1, &r2, &a2, &s);
    if (std::fabs(r1) < GEOM_NEAR_ZERO || std::fabs(r2) < GEOM_NEAR_ZERO) return nullptr;
    double start = 0.0;
    double end = GEOM_TWO_PI;
    // Both vectors are needed; if either is null the whole ellipse is drawn.
    if (startVector && endVector) {
        start = ellipseParameter(*startVector, r1, r2, a1, s);
        end = ellipseParameter(*endVector, r1, r2, a1, s);
    }
    double sweep = end - start;
    if (sweep < 0.0) sweep += GEOM_TWO_PI;
    const double radius = r1 > r2 ? r1 : r2;
    double step = 0.0;
    std::int32_t segments = 0;
    if (geom_SegmentCount(&step, &segments, tolerance, radius, sweep) != 0) return nullptr;
    // Room for the segments + 1 curve points plus the centre and the closing point, whichever
    // closure is used.
    Point* points = newPoints(segments + 3);
    if (!points) return nullptr;
    std::int32_t n = segments + 1;
    geom_FillEllipsePoints(points, start, r1, r2, a1, s, step, n, centre);
    if (closure == GEOM_CLOSE_PIE) points[n++] = centre;
    if (closure == GEOM_CLOSE_PIE || closure == GEOM_CLOSE_CHORD) {
        points[n] = points[0];
        ++n;
    }
    *count = n;
    return points;
}

double geom_AngleDeg(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    double a;
    if (dx == 0.0) {
        // Unlike geom_LineAngle, the result is signed and in degrees, and coinciding points give
        // 0.
        a = dy > 0.0 ? GEOM_VERTICAL_RAD : (dy < 0.0 ? -GEOM_VERTICAL_RAD : 0.0);
    } else {
        a = std::atan2(dy, dx);
    }
    return a * GEOM_RAD_TO_DEG;
}

double geom_SubtendedAngleDeg(const Point& a, const Point& b, const Point& c) {
    // The raw difference can pass half a turn either way; geom_PointInPolygon folds it back.
    return geom_AngleDeg(c.x, c.y, b.x, b.y) - geom_AngleDeg(c.x, c.y, a.x, a.y);
}

// Adds up the signed angles under which the point sees each edge, the last vertex joining the
// first. They total about a full turn around an inside point and about 0 for an outside one, so
// the 90 degree threshold leaves wide room for rounding.
int geom_PointInPolygon(const Point& point, const Point* points, std::int32_t n) {
    if (!points || n <= 0) return 0;
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const Point& next = points[i + 1 < n ? i + 1 : 0];
        double d = geom_SubtendedAngleDeg(points[i], next, point);
        // Takes the short way round: edge ends seen at 170 and -170 degrees differ by -340, which
        // becomes 20.
        if (d >= 180.0) {
            d -= 360.0;
        } else if (d <= -180.0) {
            d += 360.0;
        }
        sum -= d;
    }
    return sum > 90.0 || sum < -90.0 ? 1 : 0;
}

std::int32_t geom_ClipPolygon(Point* points, std::int32_t n, const Box* box) {
    (void)points;
    (void)box;
    if (n > 8) return -1;
    return n <= 0 ? 0 : 1;
}
