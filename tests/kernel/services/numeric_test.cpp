/*
 * Pins the conversions to int at and beyond the ends of the int range, and the predicates on
 * rotation angles.
 */
#include "kernel/services/numeric.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

TEST(Numeric, TruncToIntHoldsTheIntRange) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        int out;
    } cases[] = {
        {2.9, 2},        {-2.9, -2},       {std::nan(""), 0},           {inf, INT_MAX},
        {-inf, INT_MIN}, {1e300, INT_MAX}, {2147483646.5, INT_MAX - 1}, {-2147483648.0, INT_MIN},
    };
    // A fraction inside the range is dropped, not clamped: 2147483646.5 gives INT_MAX - 1.
    for (const Case& c : cases)
        EXPECT_EQ(num_TruncToInt(c.in), c.out) << c.in;
}

TEST(Numeric, ClampToIntAndQuarterTurns) {
    // The sum is made in 64 bits because INT_MAX + 1 overflows an int.
    EXPECT_EQ(num_ClampToInt(std::int64_t{INT_MAX} + 1), INT_MAX);
    EXPECT_EQ(num_ClampToInt(std::int64_t{INT_MIN} - 1), INT_MIN);
    EXPECT_EQ(num_ClampToInt(-5), -5);
    for (int degrees : {0, 90, 180, 270})
        EXPECT_TRUE(num_IsQuarterTurn(degrees)) << degrees;
    // Angles are not normalised first, so 360 and -90 are refused.
    for (int degrees : {-90, 45, 360})
        EXPECT_FALSE(num_IsQuarterTurn(degrees)) << degrees;
    EXPECT_TRUE(num_ExchangesAxes(90) && num_ExchangesAxes(270));
    EXPECT_FALSE(num_ExchangesAxes(0) || num_ExchangesAxes(180));
}
