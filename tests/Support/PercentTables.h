#pragma once

#include "Service/Patterns/LaneDeviation.h"

#include <array>
#include <vector>

namespace selkor::test
{
    /** The first count values of the percent table that a seed draws. */
    inline std::vector<int> percentTableOf (juce::int64 seed, int count)
    {
        std::array<int, percentTableSize> table;
        fillPercentTable (seed, table.data());
        return { table.begin(), table.begin() + count };
    }
}
