/*
 * Checks conversions from double to integer that would be undefined in a plain cast: NaN becomes
 * 0, and values out of range or infinite stop at the nearest limit. Three roundings are told
 * apart: clampedInteger drops the fraction, nearestInt sends halves to the even neighbour, and
 * nearestIntHalvesAway sends them away from zero. So 2.5 gives 2, 2 and 3, while 3.5 gives 3, 4
 * and 4.
 */
#include "Utility/IntegerArithmetic.h"

#include <gtest/gtest.h>

#include <limits>

TEST (IntegerArithmeticRobustness, FloatingValuesBecomeIntegersInsideTheirRange)
{
    using Limits32 = std::numeric_limits<std::int32_t>;
    using Limits64 = std::numeric_limits<std::int64_t>;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    struct Case { double value; std::int32_t as32; std::int64_t as64; };

    // The largest 64-bit integer has no exact double. A range test comparing against it as a
    // double would let 2^63 through to an overflowing cast, so that value must give the maximum.
    for (auto c : { Case { 2.9, 2, 2 }, Case { -2.9, -2, -2 }, Case { nan, 0, 0 },
                    Case { infinity, Limits32::max(), Limits64::max() }, Case { -infinity, Limits32::min(), Limits64::min() },
                    Case { 1e300, Limits32::max(), Limits64::max() }, Case { -1e300, Limits32::min(), Limits64::min() },
                    Case { -1e18, Limits32::min(), -1000000000000000000 },
                    Case { 9223372036854775807.0, Limits32::max(), Limits64::max() },   // reads as 2^63
                    Case { 2147483648.0, Limits32::max(), 2147483648 }, Case { -2147483649.0, Limits32::min(), -2147483649 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Utility::clampedInteger<std::int32_t> (c.value), c.as32);
        EXPECT_EQ (Utility::clampedInteger<std::int64_t> (c.value), c.as64);
    }

    // Rounding first keeps its halves to even.
    for (auto value : { 2.5, 3.5, -2.5 })
        EXPECT_EQ (Utility::nearestInt (value), (int) std::nearbyint (value)) << value;

    EXPECT_EQ (Utility::nearestInt (nan), 0);
    EXPECT_EQ (Utility::nearestInt (-1e300), Limits32::min());
}

TEST (IntegerArithmeticRobustness, HalvesAwayFromZeroStayInsideIntsRange)
{
    using Limits32 = std::numeric_limits<std::int32_t>;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();

    struct Case { double value; int expected; };

    // The last two values lie within half a unit of int's range but round out of it: 2147483647.5
    // would become 2147483648, so the limit has to apply to the rounded result.
    for (auto c : { Case { 2.5, 3 }, Case { 3.5, 4 }, Case { -2.5, -3 }, Case { 0.5, 1 }, Case { -0.5, -1 },
                    Case { 2.4999, 2 }, Case { -2.6, -3 }, Case { 15.52, 16 }, Case { 0.0, 0 }, Case { nan, 0 },
                    Case { infinity, Limits32::max() }, Case { -infinity, Limits32::min() },
                    Case { 1e300, Limits32::max() }, Case { -1e300, Limits32::min() },
                    Case { 2147483647.5, Limits32::max() }, Case { -2147483648.5, Limits32::min() } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (Utility::nearestIntHalvesAway (c.value), c.expected);
    }
}
