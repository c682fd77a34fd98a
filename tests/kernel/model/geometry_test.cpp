/*
 * Checks the plane geometry functions, from single angles up to whole point lists, both by worked
 * numbers and by properties that each point of a list must have. The angle and sweep rules come
 * first, since the arc tests rely on the same conventions: radians, counter-clockwise, folded into
 * one turn. The segment count follows; it decides how many points circles, arcs and ellipses
 * return, one more than there are segments. The tests share the library's error flag, so a test
 * that raises it has to clear it again. Returned arrays belong to the caller, and the tests hand
 * them to a small owner.
 */
#include "kernel/model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "kernel/services/memory.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Owns a point array made by the geometry functions.
struct Points {
    // The destructor frees the array even when an ASSERT leaves the test early, so a result is
    // stored here before it is checked. Copying the struct would free the same array twice.
    Point* p = nullptr;
    // Starts at -1, which no successful call returns, so a count that was not written shows up.
    std::int32_t n = -1;
    ~Points() { mem_Free(p); }
};

// Every test starts and must end with the error flag clear.
class Geometry : public ::testing::Test {
  protected:
    // The flag lives in the library and outlasts a test, and a flag left raised would make the
    // next segment count fail.
    void SetUp() override { geom_SetError(0); }
    void TearDown() override { EXPECT_EQ(geom_GetError(), 0); }
};

// The line, segment, point and vector forms have to agree on each row. The first two rows depend
// on the near-vertical rule: for (0.0001, 5) the plain arctangent is about 0.00002 short of a
// quarter turn, far outside the tolerance of 1e-12.
TEST_F(Geometry, DirectionAngles) {
    struct Case {
        double x1, y1, x2, y2, expected;
    } cases[] = {
        {0, 0, 0.0001, 5, GEOM_HALF_PI},  // near-vertical rule
        {0, 0, 0.0001, -5, GEOM_THREE_HALF_PI},
        {0, 0, 0, 0, 0.0},
        {0, 0, -1, -1, 5 * M_PI / 4},
        {0, 0, 1, 0, 0.0},
        {0, 0, -1, 0, M_PI},
        {1, 1, 2, 2, M_PI / 4},
        {0, 0, 1, -1, 7 * M_PI / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x2 << "," << c.y2);
        const double line = geom_LineAngle(c.x1, c.y1, c.x2, c.y2);
        const double segment = geom_SegmentAngle(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NEAR(line, c.expected, 1e-12);
        EXPECT_NEAR(segment, c.expected, 1e-12);
        // The range is half open, so the direction (1, -1) gives 7pi/4 and not -pi/4.
        EXPECT_GE(line, 0.0);
        EXPECT_LT(line, 2 * M_PI);
        EXPECT_EQ(geom_PointAngle(Point{c.x1, c.y1}, Point{c.x2, c.y2}), line);
        EXPECT_EQ(geom_VectorAngle(Point{c.x2 - c.x1, c.y2 - c.y1}),
                  geom_SegmentAngle(0, 0, c.x2 - c.x1, c.y2 - c.y1));
    }
    // The vertical answers are the truncated constants themselves.
    EXPECT_EQ(geom_LineAngle(0, 0, 0.0001, 5), 1.57079632679489);
    EXPECT_EQ(geom_SegmentAngle(3, 0, 3, -1), 4.71238898038468);
}

TEST_F(Geometry, NormalisationAndSweeps) {
    // A full turn folds to exactly 0, because the upper end does not belong to the range.
    EXPECT_EQ(geom_NormalizeAngle(6.28318530717958), 0.0);
    // A negative angle gains one turn: -0.1 + 6.28318530717958 = 6.18318530717958.
    EXPECT_DOUBLE_EQ(geom_NormalizeAngle(-0.1), 6.18318530717958);
    EXPECT_NEAR(geom_NormalizeAngle(3 * 6.28318530717958 + 1.0), 1.0, 1e-14);
    EXPECT_EQ(geom_SweepCcw(1, 1), 0.0);
    // Going from 6 to 1 passes angle 0, so one turn is added and the sweep is about 1.283. Going
    // from 1 to 6 needs no turn added.
    EXPECT_DOUBLE_EQ(geom_SweepCcw(6, 1), 1 - 6 + 6.28318530717958);
    EXPECT_DOUBLE_EQ(geom_SweepCcw(1, 6), 5.0);
    EXPECT_EQ(geom_SweepClockwise(1, 1), 0.0);
    // Clockwise sweeps are zero or negative. Reaching 2 from 1 that way takes most of the turn,
    // about -5.283.
    EXPECT_DOUBLE_EQ(geom_SweepClockwise(1, 2), 2 - 6.28318530717958 - 1);
    EXPECT_DOUBLE_EQ(geom_SweepClockwise(2, 1), -1.0);
}

TEST_F(Geometry, NonFiniteAndHugeAnglesReturnPromptly) {
    // Taking a turn away from infinity leaves infinity, so a loop of subtractions would not end.
    // NaN is the expected answer for angles that have no place in a turn.
    EXPECT_TRUE(std::isnan(geom_NormalizeAngle(kInf)));
    EXPECT_TRUE(std::isnan(geom_NormalizeAngle(-kInf)));
    EXPECT_TRUE(std::isnan(geom_NormalizeAngle(kNaN)));
    EXPECT_TRUE(std::isnan(geom_SweepClockwise(0, kInf)));
    EXPECT_TRUE(std::isnan(geom_SweepClockwise(-kInf, 0)));
    EXPECT_TRUE(std::isnan(geom_SweepCcw(kInf, 1)));
    // With an infinite start the answer is 0, the same as for an angle on the arc, so a caller
    // cannot tell the two apart by the result.
    EXPECT_EQ(geom_IsAngleOutsideCcwArc(kInf, 1, 2), 0);
    // Repeated subtraction alone never leaves 1e300; the answer must still be an angle.
    const double big = geom_NormalizeAngle(1e300);
    EXPECT_GE(big, 0.0);
    EXPECT_LT(big, GEOM_TWO_PI);
    const double sweep = geom_SweepClockwise(0, 1e300);
    EXPECT_LE(sweep, 0.0);
    EXPECT_GT(sweep, -GEOM_TWO_PI);
}

// The answer is 1 when the counter-clockwise sweep from a to b is at most half a turn, with 0 and
// GEOM_PI both counted in. From 6 to 2.9 the sweep is 2.9 - 6 + 6.283 = 3.183, just above pi, so
// that row expects 0. Whole turns drop out, which is why 0.5 and 0.5 + 2 * GEOM_TWO_PI count as
// the same angle.
TEST_F(Geometry, CcwWithinHalfTurn) {
    struct Case {
        double a, b;
        int expected;
    } cases[] = {
        {1, 1, 1},           {1, 2, 1},
        {1, 1 + GEOM_PI, 1}, {1, 4.2, 0},
        {2, 1, 0},           {6, 1, 1},
        {6, 2.9, 0},         {0.5, 0.5 + 2 * GEOM_TWO_PI, 1},
        {6.0, 7, 1},         {-0.5, 2.7 - 0.5, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geom_IsCcwWithinHalfTurn(c.a, c.b), c.expected) << c.a << " -> " << c.b;
    }
}

// a and b are the ends of the arc and m is the angle under test. An arc that does not cross 0
// includes its ends: 1 and 2 both lie on the arc from 1 to 2. One that crosses 0 leaves them out:
// m = 1 is outside both for the arc from 1 to 0.5 and for the arc from 5.5 to 1.
TEST_F(Geometry, AngleOutsideCcwArc) {
    struct Case {
        double a, m, b;
        int expected;
    } cases[] = {
        {5.5, 0.2, 1.0, 0},  // the arc crosses 0
        {1.0, 0.7, 2.0, 1}, {1, 1, 0.5, 1},
        {1, 1, 2, 0},       {2, 0.3, 2, 0},      // a whole circle
        {1, 2, 2, 0},       {5.5, 1.0, 1.0, 1},  // crossing 0: the end counts as outside
        {1, 1.5, 2, 0},     {1, 3, 2, 1},
        {5.5, 6.0, 1.0, 0}, {5.5, 5.0, 1.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(geom_IsAngleOutsideCcwArc(c.a, c.m, c.b), c.expected)
            << c.a << " " << c.m << " " << c.b;
    }
}

TEST_F(Geometry, Round) {
    struct Case {
        double x;
        std::int32_t expected;
    } cases[] = {
        {2.5, 2},
        {-2.5, -2},
        {2.6, 3},
        {-2.6, -3},
        {0.5000001, 1},
        {0.5, 0},
        {-0.5, 0},
        {0.4999999, 0},
        {0.0, 0},
        {1e9 + 0.5, 1000000000},
        {2147483646.6, 2147483647},
        // Deep zoom: beyond the i32 range the result pins to its ends.
        {3e9, INT32_MAX},
        {2147483648.0, INT32_MAX},
        {-3e9, INT32_MIN},
        {-2147483648.4, INT32_MIN},
        {1e300, INT32_MAX},
        {-kInf, INT32_MIN},
        {kNaN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geom_Round(c.x), c.expected) << c.x;
}

TEST_F(Geometry, VectorsAndPoints) {
    EXPECT_DOUBLE_EQ(geom_VectorLength(Point{3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(geom_Distance(Point{1, 1}, Point{4, 5}), 5.0);
    EXPECT_EQ(geom_Distance(Point{kNaN, 0}, Point{0, 0}), 0.0);  // not 0 or more counts as 0
    // Equality is exact, without a tolerance, so a difference of 0.0000001 in y already gives 0.
    EXPECT_EQ(geom_PointsEqual(Point{1, 2}, Point{1, 2}), 1);
    EXPECT_EQ(geom_PointsEqual(Point{1, 2}, Point{1, 2.0000001}), 0);

    double c = 0, s = 0;
    geom_CosSin(M_PI / 3, &c, &s);
    EXPECT_DOUBLE_EQ(c, std::cos(M_PI / 3));
    EXPECT_DOUBLE_EQ(s, std::sin(M_PI / 3));
    Point v;
    geom_UnitVector(M_PI / 2, &v);
    EXPECT_NEAR(v.x, 0, 1e-15);
    EXPECT_DOUBLE_EQ(v.y, 1);
    // The angle comes first and the length last: length 3 at angle pi points to (-3, 0).
    geom_PolarVector(M_PI, &v, 3);
    EXPECT_DOUBLE_EQ(v.x, -3);

    Point r{2, 0};
    // This one takes degrees and turns counter-clockwise for positive angles, so (2, 0) becomes
    // (0, 2). geom_RotatePoints takes radians and turns the other way.
    geom_RotateVectorDeg(&r, 90);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, 2, 1e-12);
    Point d{1, 1};
    geom_RotateVectorDeg(&d, -45);
    EXPECT_NEAR(d.x, std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(d.y, 0, 1e-12);
    Point zero{0, 0};
    geom_RotateVectorDeg(&zero, 30);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);

    EXPECT_EQ(geom_SameSign(-1, -2), 1);
    // Zero counts as positive here: it matches 3 but not -1.
    EXPECT_EQ(geom_SameSign(0, 3), 1);
    EXPECT_EQ(geom_SameSign(-1, 0), 0);
    EXPECT_EQ(geom_SameSign(2, -0.5), 0);
}

TEST_F(Geometry, RotatePointsTurnsClockwise) {
    Point pts[] = {{1, 0}, {0, 1}, {3, 2}};
    geom_RotatePoints(pts, 3, M_PI / 2, Point{0, 0});
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_NEAR(pts[0].y, -1, 1e-12);
    EXPECT_NEAR(pts[1].x, 1, 1e-12);
    EXPECT_NEAR(pts[1].y, 0, 1e-12);
    Point about[] = {{3, 2}};
    // (3, 2) lies one unit to the right of the pivot (2, 2), so half a turn puts it one unit to
    // the left, at (1, 2).
    geom_RotatePoints(about, 1, M_PI, Point{2, 2});
    EXPECT_NEAR(about[0].x, 1, 1e-12);
    EXPECT_NEAR(about[0].y, 2, 1e-12);
    Point untouched[] = {{5, 5}};
    // A count of 0 must leave the array alone even though the pointer is valid.
    geom_RotatePoints(untouched, 0, 1.0, Point{0, 0});
    EXPECT_EQ(untouched[0].x, 5);
}

TEST_F(Geometry, SegmentCountWorkedValues) {
    struct Case {
        double tolerance, radius, sweep;
        std::int32_t segments;
    } cases[] = {
        {0.05, 100, GEOM_TWO_PI, 100},       // the circle of radius 100
        {0.001, 1, GEOM_TWO_PI, 71},         // ellipse resolution 0.001
        {0.01, 1, GEOM_TWO_PI, 23},          // ellipse resolution 0.01
        {0.01 * 250, 250, GEOM_TWO_PI, 23},  // the step depends on the ratio alone
        {0.05, 100, 0.0, 1},                 // at least one
    };
    for (const Case& c : cases) {
        double step = 0;
        std::int32_t count = 0;
        ASSERT_EQ(geom_SegmentCount(&step, &count, c.tolerance, c.radius, c.sweep), 0);
        EXPECT_EQ(count, c.segments) << c.tolerance << " " << c.radius;
        EXPECT_NEAR(count * step, c.sweep, 1e-12);  // the step evened out over the sweep
        EXPECT_EQ(geom_GetError(), 0);
    }
}

TEST_F(Geometry, SegmentCountFailuresLeaveTheFlagClear) {
    struct Case {
        double tolerance, radius;
    } cases[] = {
        {0.05, 0.02},  // below half the tolerance: acos argument below -1
        {0.05, -5},    // negative radius: above 1
        {0.05, 0.0},   // zero radius
        {kNaN, 10},    // NaN argument
    };
    for (const Case& c : cases) {
        double step = 0;
        std::int32_t count = 0;
        // The call reports the failure through its result of 1 and leaves the flag clear, so a
        // refused row does not spoil the next one.
        EXPECT_EQ(geom_SegmentCount(&step, &count, c.tolerance, c.radius, GEOM_TWO_PI), 1)
            << c.radius;
        EXPECT_EQ(geom_GetError(), 0);
    }
}

TEST_F(Geometry, SegmentCountLimitIs99999) {
    double step = 0;
    std::int32_t count = 0;
    ASSERT_EQ(geom_SegmentCount(&step, &count, 0.05, 100, 1.0), 0);
    // The step before it is evened out. A sweep of 99998.5 such steps rounds up to 99999, the
    // largest count accepted, while 99999.5 steps would need 100000 and is refused.
    const double raw = 2.0 * std::acos(1.0 - 0.05 / 100);
    EXPECT_EQ(geom_SegmentCount(&step, &count, 0.05, 100, 99998.5 * raw), 0);
    EXPECT_EQ(count, 99999);
    EXPECT_EQ(geom_SegmentCount(&step, &count, 0.05, 100, 99999.5 * raw), 1);
    EXPECT_EQ(geom_GetError(), 0);
    // The counter alone raises the flag; the segment count clears it.
    EXPECT_EQ(geom_CountSteps(raw, 99999.5 * raw), 0);
    EXPECT_EQ(geom_GetError(), 1);
    // The counter leaves the flag raised, and TearDown expects it to be clear.
    geom_SetError(0);
    EXPECT_EQ(geom_CountSteps(0.5, 1.0), 2);
    // 1.0 / 0.4 is 2.5 and rounds up to 3. geom_EvenStep then shortens the step to 1/3, so that
    // three steps end exactly on the sweep.
    EXPECT_EQ(geom_CountSteps(0.4, 1.0), 3);
    EXPECT_DOUBLE_EQ(geom_EvenStep(0.4, 1.0, 3), 1.0 / 3);
    EXPECT_EQ(geom_EvenStep(0.5, 1.0, 2), 0.5);
}

TEST_F(Geometry, FlagComesOnlyFromTheSegmentCountChecks) {
    // Domain errors elsewhere do not raise it.
    (void)geom_Distance(Point{kInf, 0}, Point{kInf, 0});
    (void)geom_VectorLength(Point{kNaN, 1});
    (void)geom_LineAngle(kInf, 0, 1, kNaN);
    std::int32_t n = 0;
    EXPECT_EQ(geom_CirclePoints(Point{0, 0}, kNaN, &n), nullptr);
    EXPECT_EQ(geom_GetError(), 0);
    // A flag raised before makes the next count fail once, and only once.
    EXPECT_EQ(geom_OnMathError(), 0);
    EXPECT_EQ(geom_GetError(), 1);
    double step = 0;
    std::int32_t count = 0;
    // The arguments themselves are good, as the repeated call below shows. The 1 comes from the
    // flag that was already raised, and this call clears it on the way out.
    EXPECT_EQ(geom_SegmentCount(&step, &count, 0.05, 100, 1.0), 1);
    EXPECT_EQ(geom_GetError(), 0);
    EXPECT_EQ(geom_SegmentCount(&step, &count, 0.05, 100, 1.0), 0);
}

TEST_F(Geometry, CirclePointsWorkedValues) {
    Points c;
    c.p = geom_CirclePoints(Point{0, 0}, 100, &c.n);
    ASSERT_NE(c.p, nullptr);
    // 100 segments need 101 points, because the last point repeats the first to close the ring.
    EXPECT_EQ(c.n, 101);
    EXPECT_EQ(c.p[0].x, c.p[100].x);
    EXPECT_EQ(c.p[0].y, c.p[100].y);
    struct Case {
        double radius;
    } refused[] = {{0.02}, {-5}, {0.0001}, {0.0}};
    for (const Case& r : refused) {
        std::int32_t n = 7;
        EXPECT_EQ(geom_CirclePoints(Point{1, 1}, r.radius, &n), nullptr) << r.radius;
    }
}

// Every point on the circle, every chord within the tolerance of the arc, closed exactly.
TEST_F(Geometry, CirclePointsProperties) {
    // 0.025 is the smallest radius that a tolerance of 0.05 allows: 1 - 0.05 / 0.025 is -1, whose
    // arccosine is pi, so a single step spans the whole turn. That list has two equal points and a
    // chord of length 0, which is why the count is only required to be at least 2.
    const double radii[] = {0.025, 0.3, 1, 3.7, 100, 2500};
    for (double r : radii) {
        SCOPED_TRACE(r);
        const Point centre{-3.5, 12.25};
        Points c;
        c.p = geom_CirclePoints(centre, r, &c.n);
        ASSERT_NE(c.p, nullptr);
        ASSERT_GE(c.n, 2);
        EXPECT_TRUE(geom_PointsEqual(c.p[0], c.p[c.n - 1]));
        for (std::int32_t i = 0; i < c.n; ++i) {
            EXPECT_NEAR(geom_Distance(centre, c.p[i]), r, 1e-9 * r);
        }
        for (std::int32_t i = 1; i < c.n; ++i) {
            const double half = geom_Distance(c.p[i - 1], c.p[i]) / 2;
            // Height of the arc above the middle of its chord, from the right triangle of radius
            // and half chord. For radius 100 with 100 segments, half is about 3.14 and the height
            // about 0.049, just under the tolerance.
            const double sagitta = r - std::sqrt(r * r - half * half);
            EXPECT_LE(sagitta, 0.05 + 1e-9);
        }
    }
}

TEST_F(Geometry, ArcPoints) {
    Points same;
    same.p = geom_ArcPoints(Point{0, 0}, 1.0, 1.0, 10, &same.n);
    ASSERT_NE(same.p, nullptr);
    // A sweep of 0 still gets one segment, so the list holds the same point twice.
    ASSERT_EQ(same.n, 2);
    EXPECT_TRUE(geom_PointsEqual(same.p[0], same.p[1]));

    // Across angle 0: from 350 to 10 degrees, counter-clockwise.
    const double a0 = 350 * M_PI / 180, a1 = 10 * M_PI / 180;
    Points arc;
    arc.p = geom_ArcPoints(Point{1, 2}, a0, a1, 10, &arc.n);
    ASSERT_NE(arc.p, nullptr);
    EXPECT_NEAR(arc.p[0].x, 1 + 10 * std::cos(a0), 1e-12);
    EXPECT_NEAR(arc.p[0].y, 2 + 10 * std::sin(a0), 1e-12);
    EXPECT_NEAR(arc.p[arc.n - 1].x, 1 + 10 * std::cos(a1), 1e-9);
    EXPECT_NEAR(arc.p[arc.n - 1].y, 2 + 10 * std::sin(a1), 1e-9);
    // The cosine of 10 degrees is 0.985, so on the short way through angle 0 each x stays above 1
    // + 9.8. An arc running the long way round would drop below that.
    for (std::int32_t i = 0; i < arc.n; ++i)
        EXPECT_GT(arc.p[i].x, 1 + 9.8);
    std::int32_t n = 0;
    EXPECT_EQ(geom_ArcPoints(Point{0, 0}, 0, 1, 0.0001, &n), nullptr);
}

TEST_F(Geometry, ClosedArcPoints) {
    std::int32_t n = 0;
    // One segment encloses no area, so a sweep that fits into a single step is refused: 0.0001 is
    // far below the step of about 0.2 for radius 10. Mind the argument order too: the radius
    // stands before the angles here, but after them in geom_ArcPoints.
    EXPECT_EQ(geom_ClosedArcPoints(Point{0, 0}, 10, 1.0, 1.0, GEOM_CLOSE_CHORD, 0.05, &n), nullptr);
    EXPECT_EQ(geom_ClosedArcPoints(Point{0, 0}, 10, 1.0, 1.0001, GEOM_CLOSE_PIE, 0.05, &n),
              nullptr);
    Points open;
    open.p = geom_ArcPoints(Point{5, 5}, 0, GEOM_HALF_PI, 10, &open.n);
    ASSERT_NE(open.p, nullptr);

    Points chord;
    chord.p =
        geom_ClosedArcPoints(Point{5, 5}, 10, 0, GEOM_HALF_PI, GEOM_CLOSE_CHORD, 0.05, &chord.n);
    ASSERT_NE(chord.p, nullptr);
    // The open quarter needs 1.5708 / 0.2001 = 7.85 steps, so 8 segments and 9 points. The chord
    // closure repeats the first point and makes it 10.
    ASSERT_EQ(chord.n, open.n + 1);
    EXPECT_TRUE(geom_PointsEqual(chord.p[chord.n - 1], chord.p[0]));

    // Every closure other than chord closes as a pie.
    for (std::int32_t closure : {GEOM_CLOSE_PIE, 7, -1}) {
        Points pie;
        pie.p = geom_ClosedArcPoints(Point{5, 5}, 10, 0, GEOM_HALF_PI, closure, 0.05, &pie.n);
        ASSERT_NE(pie.p, nullptr);
        // A pie goes through the centre before it returns to the first point, which adds two
        // points to the open arc.
        ASSERT_EQ(pie.n, open.n + 2);
        EXPECT_TRUE(geom_PointsEqual(pie.p[pie.n - 2], Point{5, 5}));
        EXPECT_TRUE(geom_PointsEqual(pie.p[pie.n - 1], pie.p[0]));
    }
    // The caller's tolerance decides the step.
    Points fine;
    fine.p =
        geom_ClosedArcPoints(Point{5, 5}, 10, 0, GEOM_HALF_PI, GEOM_CLOSE_CHORD, 0.001, &fine.n);
    ASSERT_NE(fine.p, nullptr);
    // At 0.001 the step falls to about 0.028, so the quarter takes 56 segments instead of 8.
    EXPECT_GT(fine.n, chord.n);
}

// Success is 0 here but 1 in geom_ArcFrom3Points, so the two results must not be tested alike. In
// the fourth row the first chord leans by only 0.00005, which moves the centre 0.000025 below 5.
// That is more than the tolerance of 1e-6, so treating the chord as vertical would fail the test.
TEST_F(Geometry, CircleFrom3Points) {
    struct Case {
        Point p1, p2, p3;
        int result;
        Point centre;
    } cases[] = {
        {{0, 0}, {10, 0}, {0, 10}, 0, {5, 5}},
        // First two points share x: the circle exists and is found.
        {{0, 0}, {0, 10}, {10, 0}, 0, {5, 5}},
        {{3, -4}, {3, 4}, {-5, 0}, 0, {0, 0}},
        {{0, 0}, {0.00005, 10}, {10, 0}, 0, {5, 4.999975000125}},
        {{0, 0}, {1, 1}, {2, 2}, 1, {}},   // collinear
        {{0, 0}, {0, 5}, {0, 10}, 1, {}},  // collinear and vertical
        {{1, 1}, {1, 1}, {4, 7}, 1, {}},   // two equal points
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.p1.x << "," << c.p1.y << " " << c.p2.x << ","
                                          << c.p2.y << " " << c.p3.x << "," << c.p3.y);
        Point centre;
        double radius = -1;
        ASSERT_EQ(geom_CircleFrom3Points(c.p1, c.p2, c.p3, &centre, &radius), c.result);
        // A refused triple has no centre or radius to compare.
        if (c.result != 0) continue;
        EXPECT_NEAR(centre.x, c.centre.x, 1e-6);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-6);
        EXPECT_NEAR(radius, geom_Distance(centre, c.p1), 1e-12);
        EXPECT_NEAR(geom_Distance(centre, c.p2), radius, 1e-9);
        EXPECT_NEAR(geom_Distance(centre, c.p3), radius, 1e-9);
    }
}

TEST_F(Geometry, ArcFrom3PointsRunsCounterClockwiseThroughTheMiddle) {
    struct Case {
        Point start, middle, end;
        double a0, a1;
    } cases[] = {
        {{10, 0}, {0, 10}, {-10, 0}, 0, GEOM_PI},  // counter-clockwise already
        {{-10, 0}, {0, 10}, {10, 0}, 0, GEOM_PI},  // clockwise: the ends are exchanged
        {{0, 10}, {10, 0}, {0, -10}, GEOM_THREE_HALF_PI, GEOM_HALF_PI},  // crosses 0
        {{10, 0}, {0, 10}, {0, -10}, 0, GEOM_THREE_HALF_PI},             // three quarters
    };
    for (const Case& c : cases) {
        Point centre;
        double a0 = 0, a1 = 0, radius = 0;
        // The angles have to describe a counter-clockwise arc through the middle point, whichever
        // way the input runs. (0, 10), (10, 0), (0, -10) runs clockwise, so the arc starts at the
        // last point, 3pi/2, and passes 0 on its way to pi/2.
        ASSERT_EQ(geom_ArcFrom3Points(c.start, c.middle, c.end, &centre, &a0, &a1, &radius), 1);
        EXPECT_NEAR(a0, c.a0, 1e-9);
        EXPECT_NEAR(a1, c.a1, 1e-9);
        EXPECT_NEAR(radius, 10, 1e-9);

        Points arc;
        arc.p = geom_ThreePointArcPoints(c.start, c.middle, c.end, &arc.n);
        ASSERT_NE(arc.p, nullptr);
        double nearest = 1e9;
        for (std::int32_t i = 0; i < arc.n; ++i) {
            EXPECT_NEAR(geom_Distance(centre, arc.p[i]), 10, 1e-9);
            nearest = std::min(nearest, geom_Distance(arc.p[i], c.middle));
        }
        // The list passes the middle point (within one chord).
        EXPECT_LT(nearest, 2 * 10 * std::sin(std::acos(1 - 0.05 / 10)) + 1e-9);

        Points closed;
        closed.p =
            geom_ThreePointClosedArcPoints(c.start, c.middle, c.end, GEOM_CLOSE_CHORD, &closed.n);
        ASSERT_NE(closed.p, nullptr);
        EXPECT_EQ(closed.n, arc.n + 1);
    }
    std::int32_t n = 0;
    Point centre;
    double a0, a1, radius;
    EXPECT_EQ(
        geom_ArcFrom3Points(Point{0, 0}, Point{1, 1}, Point{2, 2}, &centre, &a0, &a1, &radius), 0);
    EXPECT_EQ(geom_ThreePointArcPoints(Point{0, 0}, Point{1, 1}, Point{2, 2}, &n), nullptr);
    EXPECT_EQ(geom_ThreePointClosedArcPoints(Point{0, 0}, Point{1, 1}, Point{2, 2}, 0, &n),
              nullptr);
}

// (cos t, sin t) of a point of centre + cos t * P + sin t * Q; its length is 1 on the ellipse.
double conjugateRadius(const Point& p, const Point& centre, const Point& cd1, const Point& cd2) {
    const double px = cd1.x - centre.x, py = cd1.y - centre.y;
    const double qx = cd2.x - centre.x, qy = cd2.y - centre.y;
    // Cramer's rule for the two unknowns. det is 0 when the diameters are parallel, so callers
    // must pass a real ellipse. With P = (2, 0), Q = (0, 1) and the point (0, 1), det is 2, c is 0
    // and s is 1.
    const double det = px * qy - qx * py;
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    const double c = (dx * qy - qx * dy) / det;
    const double s = (px * dy - dx * py) / det;
    return std::sqrt(c * c + s * s);
}

// p points the way of direction v: parallel and not opposite.
bool onRay(const Point& p, const Point& v) {
    const double cross = p.x * v.y - p.y * v.x;
    const double dot = p.x * v.x + p.y * v.y;
    // cross over the product of both lengths is the sine of the angle between them. Multiplying
    // out instead of dividing keeps the bound independent of scale and makes a zero vector give
    // false.
    return std::fabs(cross) < 1e-7 * geom_VectorLength(p) * geom_VectorLength(v) && dot > 0;
}

// The ends of the two conjugate diameters are positions in the plane, not offsets from the centre.
struct EllipseCase {
    Point centre, cd1, cd2;
};

// No pair of diameters is parallel, which conjugateRadius needs for its division.
const EllipseCase kEllipses[] = {
    {{0, 0}, {2, 0}, {0, 1}},      // axis-parallel
    {{0, 0}, {2, 0}, {0, -1}},     // clockwise
    {{3, 4}, {6, 8}, {-1, 7}},     // turned, perpendicular
    {{1, -2}, {5, -1}, {3, 2}},    // leaning diameters
    {{-7, 3}, {-7, 10}, {-9, 2}},  // vertical first diameter, clockwise
    {{0, 0}, {100, 30}, {-60, 200}},
};

TEST_F(Geometry, EllipseFromConjugates) {
    double r1, a1, r2, a2, s;
    ASSERT_EQ(
        geom_EllipseFromConjugates(Point{0, 0}, Point{2, 0}, Point{0, 1}, &r1, &a1, &r2, &a2, &s),
        1);
    // With the first diameter along the x axis, r1 is its half length and a1 its direction.
    EXPECT_DOUBLE_EQ(r1, 2);
    EXPECT_EQ(a1, 0.0);
    EXPECT_NEAR(r2, 1, 1e-12);
    EXPECT_EQ(a2, GEOM_HALF_PI);
    // Clockwise of the first diameter: negative signed distance.
    geom_EllipseFromConjugates(Point{0, 0}, Point{2, 0}, Point{0, -1}, &r1, &a1, &r2, &a2, &s);
    EXPECT_NEAR(r2, -1, 1e-12);
    EXPECT_NEAR(s, GEOM_PI, 1e-9);
    // Leaning: r2 is the distance of cd2 from the line of cd1.
    geom_EllipseFromConjugates(Point{0, 0}, Point{4, 0}, Point{3, 2}, &r1, &a1, &r2, &a2, &s);
    // cd2 is about 3.6 away from the centre but only 2 away from the x axis, so the two measures
    // cannot be confused.
    EXPECT_NEAR(r2, 2, 1e-12);
}

// The size of the ellipse plays no part: the counts are those of a circle of radius 1, so 71
// segments give 72 points and 23 give 24. A resolution of 0 gives the same count as 0.01.
TEST_F(Geometry, EllipsePointsResolution) {
    struct Case {
        double resolution;
        std::int32_t points;
    } cases[] = {{0.001, 72}, {0.01, 24}, {0.0, 24}};
    for (const Case& c : cases) {
        Points e;
        e.p = geom_EllipsePoints(Point{0, 0}, Point{50, 0}, Point{0, 20}, &e.n, c.resolution);
        ASSERT_NE(e.p, nullptr);
        EXPECT_EQ(e.n, c.points) << c.resolution;
    }
}

TEST_F(Geometry, EllipsePointsSatisfyTheConjugateForm) {
    for (const EllipseCase& c : kEllipses) {
        SCOPED_TRACE(::testing::Message()
                     << c.cd1.x << "," << c.cd1.y << " " << c.cd2.x << "," << c.cd2.y);
        Points e;
        e.p = geom_EllipsePoints(c.centre, c.cd1, c.cd2, &e.n, 0.001);
        ASSERT_NE(e.p, nullptr);
        // t = 0 is cd1; the last point lies at t = 2pi, back on cd1.
        EXPECT_NEAR(e.p[0].x, c.cd1.x, 1e-9);
        EXPECT_NEAR(e.p[0].y, c.cd1.y, 1e-9);
        EXPECT_NEAR(e.p[e.n - 1].x, c.cd1.x, 1e-6);
        EXPECT_NEAR(e.p[e.n - 1].y, c.cd1.y, 1e-6);
        for (std::int32_t i = 0; i < e.n; ++i) {
            EXPECT_NEAR(conjugateRadius(e.p[i], c.centre, c.cd1, c.cd2), 1.0, 1e-9);
        }
        // Increasing t runs from cd1 towards cd2: the second point turns the way cd2 lies.
        const double cd2Side = (c.cd1.x - c.centre.x) * (c.cd2.y - c.centre.y) -
                               (c.cd1.y - c.centre.y) * (c.cd2.x - c.centre.x);
        const double stepSide = (c.cd1.x - c.centre.x) * (e.p[1].y - c.centre.y) -
                                (c.cd1.y - c.centre.y) * (e.p[1].x - c.centre.x);
        // Both cross products are taken against cd1, so their product is positive only if both
        // points lie on the same side of it. For the second ellipse both are negative.
        EXPECT_GT(cd2Side * stepSide, 0.0);
    }
}

TEST_F(Geometry, EllipseClockwiseAndDegenerate) {
    Points cw;
    cw.p = geom_EllipsePoints(Point{0, 0}, Point{2, 0}, Point{0, -1}, &cw.n, 0.01);
    ASSERT_NE(cw.p, nullptr);
    EXPECT_LT(cw.p[1].y, 0.0);
    // Index 24 / 4 = 6 lies at t = 6 * 2pi / 23, about 1.64, just past the quarter, so y is close
    // to -1.
    EXPECT_LT(cw.p[cw.n / 4].y, -0.9);

    std::int32_t n = 0;
    // The refused pairs span no area: here cd2 has the same direction as cd1, next cd1 falls on
    // the centre, and last the two point in opposite directions.
    EXPECT_EQ(geom_EllipsePoints(Point{0, 0}, Point{2, 1}, Point{4, 2}, &n, 0.01), nullptr);
    EXPECT_EQ(geom_EllipsePoints(Point{1, 1}, Point{1, 1}, Point{1, 3}, &n, 0.01), nullptr);
    const Point sv{1, 0}, ev{0, 1};
    EXPECT_EQ(geom_EllipticalArcPoints(Point{0, 0}, Point{2, 1}, Point{-4, -2}, &sv, &ev, 0.05, &n),
              nullptr);
}

TEST_F(Geometry, EllipticalArcEndsOnItsVectors) {
    // Directions seen from the centre. Their length does not matter, because a point of the arc
    // only has to lie on the same ray.
    const Point vectors[][2] = {{{1, 0}, {0, 1}}, {{1, 1}, {-1, -0.2}}, {{-1, 3}, {2, -1}}};
    for (const EllipseCase& c : kEllipses) {
        for (const auto& v : vectors) {
            SCOPED_TRACE(::testing::Message()
                         << c.cd1.x << "," << c.cd1.y << " " << v[0].x << "," << v[0].y);
            Points arc;
            arc.p = geom_EllipticalArcPoints(c.centre, c.cd1, c.cd2, &v[0], &v[1], 0.05, &arc.n);
            ASSERT_NE(arc.p, nullptr);
            for (std::int32_t i = 0; i < arc.n; ++i) {
                EXPECT_NEAR(conjugateRadius(arc.p[i], c.centre, c.cd1, c.cd2), 1.0, 1e-9);
            }
            // First and last point lie on the rays of the start and end vectors.
            const Point first{arc.p[0].x - c.centre.x, arc.p[0].y - c.centre.y};
            const Point last{arc.p[arc.n - 1].x - c.centre.x, arc.p[arc.n - 1].y - c.centre.y};
            EXPECT_TRUE(onRay(first, v[0]));
            EXPECT_TRUE(onRay(last, v[1]));
        }
    }
}

TEST_F(Geometry, EllipticalArcClosures) {
    const Point centre{0, 0}, cd1{2, 0}, cd2{0, 1}, sv{1, 0}, ev{0, 1};
    Points open;
    open.p = geom_EllipticalArcPoints(centre, cd1, cd2, &sv, &ev, 0.05, &open.n);
    ASSERT_NE(open.p, nullptr);
    EXPECT_NEAR(open.p[open.n - 1].x, 0, 1e-9);
    EXPECT_NEAR(open.p[open.n - 1].y, 1, 1e-9);
    struct Case {
        std::int32_t closure, extra;
    } cases[] = {{GEOM_CLOSE_PIE, 2}, {GEOM_CLOSE_CHORD, 1}, {GEOM_OPEN, 0}, {5, 0}};
    // An unknown closure such as 5 leaves an elliptical arc open, whereas geom_ClosedArcPoints
    // closes as a pie for unknown values.
    for (const Case& c : cases) {
        Points arc;
        arc.p = geom_ClosedEllipticalArcPoints(centre, cd1, cd2, &sv, &ev, c.closure, 0.05, &arc.n);
        ASSERT_NE(arc.p, nullptr);
        ASSERT_EQ(arc.n, open.n + c.extra) << c.closure;
        if (c.extra > 0) {
            EXPECT_TRUE(geom_PointsEqual(arc.p[arc.n - 1], arc.p[0]));
        }
        if (c.extra == 2) {
            EXPECT_TRUE(geom_PointsEqual(arc.p[arc.n - 2], centre));
        }
    }
    // Without vectors: the whole ellipse, 0 to 2pi.
    Points whole;
    // One missing vector is enough to get the whole ellipse, even though an end vector is given.
    whole.p = geom_EllipticalArcPoints(centre, cd1, cd2, nullptr, &ev, 0.05, &whole.n);
    ASSERT_NE(whole.p, nullptr);
    EXPECT_NEAR(whole.p[0].x, 2, 1e-12);
    EXPECT_NEAR(whole.p[whole.n - 1].x, 2, 1e-9);
    EXPECT_NEAR(whole.p[whole.n - 1].y, 0, 1e-9);
}

TEST_F(Geometry, AngleDeg) {
    EXPECT_EQ(geom_AngleDeg(0, 0, 0, 1), 90.0);
    EXPECT_EQ(geom_AngleDeg(0, 0, 0, -1), -90.0);
    EXPECT_EQ(geom_AngleDeg(2, 2, 2, 2), 0.0);
    // Sloping directions are scaled by the factor written here, so (1, 1) expects about 45.0013.
    // Vertical directions give exactly 90 or -90, and two equal points give 0.
    EXPECT_DOUBLE_EQ(geom_AngleDeg(0, 0, 1, 1), std::atan2(1.0, 1.0) * 57.297469361769856);
    EXPECT_DOUBLE_EQ(geom_AngleDeg(0, 0, -1, 0), M_PI * 57.297469361769856);
    // From c, b lies at 180 and a at -90 degrees.
    EXPECT_DOUBLE_EQ(geom_SubtendedAngleDeg(Point{1, 0}, Point{0, 1}, Point{1, 1}),
                     M_PI * 57.297469361769856 + 90.0);
}

TEST_F(Geometry, PointInPolygon) {
    const Point ccw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Point cw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    // Wound twice round the same square.
    const Point twice[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case {
        Point p;
        int inside;
    } cases[] = {{{5, 5}, 1}, {{1, 9}, 1}, {{15, 5}, 0}, {{-3, -3}, 0}, {{5, 30}, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(geom_PointInPolygon(c.p, ccw, 4), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(geom_PointInPolygon(c.p, cw, 4), c.inside) << c.p.x << "," << c.p.y;
        // The doubled square rules out an even-odd count, which would meet two edges on the way
        // out from (5, 5) and call it outside. The two single squares show that the winding
        // direction does not matter.
        EXPECT_EQ(geom_PointInPolygon(c.p, twice, 8), c.inside) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(geom_PointInPolygon(Point{5, 5}, ccw, 0), 0);
    EXPECT_EQ(geom_PointInPolygon(Point{5, 5}, nullptr, 4), 0);
}

TEST_F(Geometry, ClipPolygonLeavesThePoints) {
    // Nine elements, so that the count of 9 below stays within the array.
    Point pts[9] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const Box box{0, 0, 2, 2};
    EXPECT_EQ(geom_ClipPolygon(pts, 9, &box), -1);
    EXPECT_EQ(geom_ClipPolygon(pts, 0, &box), 0);
    // Eight points are the most accepted here; nine give -1. The point (7, 8) lies outside the box
    // and still keeps its coordinates.
    EXPECT_EQ(geom_ClipPolygon(pts, 8, &box), 1);
    EXPECT_EQ(geom_ClipPolygon(pts, 4, &box), 1);
    EXPECT_EQ(pts[3].x, 7);
    EXPECT_EQ(pts[3].y, 8);
}

}  // namespace
