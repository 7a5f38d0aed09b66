#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

/** The three ways step arithmetic divides and rounds. Lane, trig and deviation code name which one
    each step takes, and the results differ for negative values and for halves, so none of them
    may be swapped for another. Pure; any thread. */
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

    /** The nearest integer with halves to the even neighbour (std::nearbyint in the default
        rounding mode), held inside int's range; NaN gives 0. Pass a float product as float: it
        widens to double exactly, so the rounding sees the single-precision value. */
    inline int nearestInt (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        const auto rounded = std::nearbyint (value);

        if (rounded <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();

        if (rounded >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();

        return (int) rounded;
    }
}
