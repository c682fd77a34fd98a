// The kernel's plane geometry in doubles: direction angles and sweeps, small vector operations,
// circles, arcs and ellipses as point lists, the circle through three points, point in polygon.
#pragma once

#include <cstdint>

#include "kernel/model/box.h"
#include "kernel/model/point.h"

// The system works with these truncated values, not the full-precision ones; curves and angle
// comparisons depend on them.
constexpr double GEOM_PI = 3.14159265358979;
constexpr double GEOM_TWO_PI = 6.28318530717958;
constexpr double GEOM_HALF_PI = 1.57079632679489;
constexpr double GEOM_THREE_HALF_PI = 4.71238898038468;
constexpr double GEOM_NEAR_ZERO = 0.0002;
constexpr double GEOM_DEG_TO_RAD = 0.01745329251994;
// geom_AngleDeg's vertical and its factor, chosen so that the vertical maps to exactly 90.
constexpr double GEOM_VERTICAL_RAD = 1.57075;
constexpr double GEOM_RAD_TO_DEG = 57.297469361769856;
// Tolerance of the curves that take none from their caller.
constexpr double GEOM_CURVE_TOLERANCE = 0.05;
constexpr std::int32_t GEOM_MAX_SEGMENTS = 99999;

// Closure codes of closed arcs, as CGM defines them; the open elliptical arc passes -1.
constexpr std::int32_t GEOM_CLOSE_PIE = 0;
constexpr std::int32_t GEOM_CLOSE_CHORD = 1;
constexpr std::int32_t GEOM_OPEN = -1;

// The geometry error flag, 0 or 1: raised when a segment count's acos argument leaves [-1, 1]
// and when a count passes GEOM_MAX_SEGMENTS; cleared by the segment count that sees it.
extern int geom_errorFlag;
int geom_GetError();
int geom_SetError(int value);
// Raises the flag and answers 0 (the default result goes on being used).
int geom_OnMathError();

// Direction angles, all in [0, 2pi).
double geom_LineAngle(double x1, double y1, double x2, double y2);
double geom_SegmentAngle(double x1, double y1, double x2, double y2);
double geom_PointAngle(const Point& p, const Point& q);
double geom_VectorAngle(const Point& v);

// Normalisation and sweeps. Infinite or NaN angles answer NaN at once.
double geom_NormalizeAngle(double a);
double geom_SweepCcw(double a, double b);
double geom_SweepClockwise(double a, double b);
int geom_IsCcwWithinHalfTurn(double a, double b);
int geom_IsAngleOutsideCcwArc(double a, double m, double b);

// Vectors and points.
double geom_VectorLength(const Point& v);
double geom_Distance(const Point& p, const Point& q);
int geom_PointsEqual(const Point& p, const Point& q);
void geom_CosSin(double angle, double* c, double* s);
void geom_UnitVector(double angle, Point* v);
void geom_PolarVector(double angle, Point* v, double length);
void geom_RotateVectorDeg(Point* v, double degrees);
// Turns n points clockwise by angle about centre, in place.
void geom_RotatePoints(Point* points, std::int32_t n, double angle, const Point& centre);
int geom_SameSign(double a, double b);
// Nearest integer, exact halves toward zero, saturated to the i32 range (NaN gives 0).
std::int32_t geom_Round(double x);

// Segment counts: 0 with step and count, 1 on failure (outputs then unusable).
int geom_SegmentCount(double* step, std::int32_t* count, double tolerance, double radius,
                      double sweep);
// Steps of `step` needed to cover sweep (at least 1); 0 with the flag raised past the maximum.
std::int32_t geom_CountSteps(double step, double sweep);
double geom_EvenStep(double step, double sweep, std::int32_t count);

// Curves as point lists: each answers a new array (mem_Free) and its length through count, or
// null.
void geom_FillArcPoints(Point* points, double start, double radius, double step, std::int32_t n,
                        const Point& centre);
Point* geom_CirclePoints(const Point& centre, double radius, std::int32_t* count);
Point* geom_ArcPoints(const Point& centre, double a0, double a1, double radius,
                      std::int32_t* count);
Point* geom_ClosedArcPoints(const Point& centre, double radius, double a0, double a1,
                            std::int32_t closure, double tolerance, std::int32_t* count);
int geom_CircleFrom3Points(const Point& p1, const Point& p2, const Point& p3, Point* centre,
                           double* radius);
int geom_ArcFrom3Points(const Point& start, const Point& middle, const Point& end, Point* centre,
                        double* a0, double* a1, double* radius);
Point* geom_ThreePointArcPoints(const Point& start, const Point& middle, const Point& end,
                                std::int32_t* count);
Point* geom_ThreePointClosedArcPoints(const Point& start, const Point& middle, const Point& end,
                                      std::int32_t closure, std::int32_t* count);

// Ellipses given by the centre and the end points cd1, cd2 of two conjugate diameters.
int geom_EllipseFromConjugates(const Point& centre, const Point& cd1, const Point& cd2, double* r1,
                               double* a1, double* r2, double* a2, double* s);
void geom_FillEllipsePoints(Point* points, double start, double r1, double r2, double a1, double s,
                            double step, std::int32_t n, const Point& centre);
Point* geom_EllipsePoints(const Point& centre, const Point& cd1, const Point& cd2,
                          std::int32_t* count, double resolution);
// The vectors are directions from the centre; with either null the arc is the whole ellipse.
Point* geom_EllipticalArcPoints(const Point& centre, const Point& cd1, const Point& cd2,
                                const Point* startVector, const Point* endVector, double tolerance,
                                std::int32_t* count);
Point* geom_ClosedEllipticalArcPoints(const Point& centre, const Point& cd1, const Point& cd2,
                                      const Point* startVector, const Point* endVector,
                                      std::int32_t closure, double tolerance, std::int32_t* count);

// Polygons.
int geom_PointInPolygon(const Point& point, const Point* points, std::int32_t n);
double geom_AngleDeg(double x1, double y1, double x2, double y2);
double geom_SubtendedAngleDeg(const Point& a, const Point& b, const Point& c);
// Leaves the points as they are: -1 for more than 8, 0 for none, else 1.
std::int32_t geom_ClipPolygon(Point* points, std::int32_t n, const Box* box);
