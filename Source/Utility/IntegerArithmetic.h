#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

/** The three ways step arithmetic divides and rounds, and the one way a floating value becomes an
    integer. Lane, trig and deviation code name which one each step takes, and the results differ
    for negative values and for halves, so none of them may be swapped for another. Pure; any
    thread. */
namespace Utility
{
    /** value mod divisor taken into 0..divisor - 1 (the floored modulo, never negative);
        0 for a divisor of 0 or less. */
    constexpr int floorMod (std::int64_t value, std::int64_t divisor) noexcept
    {
        if (divisor <= 0)
            return 0;

        const auto remainder = value % divisor;
        return (int) (remainder < 0 ? remainder + divisor : remainder);
    }

    /** value / divisor rounded towards minus infinity; 0 for a divisor of 0 or less. */
    constexpr std::int64_t floorDivide (std::int64_t value, std::int64_t divisor) noexcept
    {
        if (divisor <= 0)
            return 0;

        return (value - floorMod (value, divisor)) / divisor;
    }

    /** C++'s own %: the remainder keeps the sign of the dividend; 0 for a divisor of 0. */
    constexpr int truncatedRemainder (std::int64_t value, std::int64_t divisor) noexcept
    {
        return divisor == 0 ? 0 : (int) (value % divisor);
    }

    /** value truncated towards zero, held inside Int's range (an infinity gives the end it points
        to); NaN gives 0. Casting a floating value that Int cannot hold is undefined behaviour, so
        every value that comes from outside, or is computed from one, is cast here.
        The ends compare as doubles: 64-bit maximum rounds up to 2^63, which no int64 holds, so
        a value that reaches it takes the maximum rather than the cast. */
    template <typename Int>
    Int clampedInteger (double value) noexcept
    {
        static_assert (std::is_integral_v<Int>, "only integer targets");

        if (std::isnan (value))
            return 0;

        if (value <= (double) std::numeric_limits<Int>::min())
            return std::numeric_limits<Int>::min();

        if (value >= (double) std::numeric_limits<Int>::max())
            return std::numeric_limits<Int>::max();

        return (Int) value;
    }

    /** The nearest integer with halves to the even neighbour (std::nearbyint in the default
        rounding mode), held inside int's range; NaN gives 0. Pass a float product as float: it
        widens to double exactly, so the rounding sees the single-precision value. */
    inline int nearestInt (double value) noexcept
    {
        return clampedInteger<int> (std::nearbyint (value));
    }

    /** The nearest integer with halves away from zero (2.5 gives 3, -2.5 gives -3), the way
        std::lround rounds, held inside int's range; NaN gives 0. std::lround itself leaves a
        value outside long's range unspecified, so outside values are rounded here. */
    inline int nearestIntHalvesAway (double value) noexcept
    {
        return clampedInteger<int> (std::round (value));
    }
}
