/*
 * Checks that the root key estimate is the most frequent key in 0..11, counting muted steps only
 * when there are no others.
 */
#include "Service/Patterns/RootKeyEstimate.h"

#include <gtest/gtest.h>

#include <vector>

TEST (RootKeyEstimate, TheMostFrequentKeyOfTheSoundingSteps)
{
    struct Case { const char* name; std::vector<int> keys, mutes; int expected; };

    // In the first case key 9 occurs four times but always muted, so 4 wins with three.
    for (const auto& c : { Case { "unmuted steps mostly on 4", { 4, 4, 7, 4, 9, 9, 9, 9 }, { 0, 0, 0, 0, 1, 1, 1, 1 }, 4 },
                           Case { "every step muted: all count", { 2, 5, 5, 2, 5 }, { 1, 1, 1, 1, 1 }, 5 },
                           Case { "a tie goes to the lower key", { 9, 3, 9, 3 }, { 0, 0, 0, 0 }, 3 },
                           Case { "keys outside 0..11 are ignored", { 12, 12, -1, 6, 40 }, { 0, 0, 0, 0, 0 }, 6 },
                           Case { "no key inside 0..11", { 12, -3 }, { 0, 0 }, 0 },
                           Case { "no steps", {}, {}, 0 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (estimateRootKey (c.keys.data(), c.mutes.data(), (int) c.keys.size()), c.expected);
    }

    // Null arrays give 0 even with a positive count, so they must be checked before reading.
    EXPECT_EQ (estimateRootKey (nullptr, nullptr, 4), 0);
}
