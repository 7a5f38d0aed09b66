/*
 * Checks how lanes are ordered and hidden: the cache is built from sort keys or from a ready
 * order, and keeps a full list beside one without the hidden lanes. Moving a lane works on a plain
 * vector and needs no cache.
 */
#include "Engine/Editing/LaneOrderCache.h"

#include <gtest/gtest.h>

TEST (LaneOrderCache, EqualKeysKeepLaneNumberOrderAndHiddenLanesLeaveTheShownList)
{
    LaneOrderCache cache;
    // Lane 1 (key -2) comes first, then lane 3 (key 0), then lanes 0, 2 and 4, which share key 4.
    // A lane number outside the list is its own sort key.
    cache.rebuildFromKeys ({ 4, -2, 4, 0, 4 }, { false, false, true, false, false });

    EXPECT_EQ (cache.fullOrder, (std::vector<int> { 1, 3, 0, 2, 4 }));
    EXPECT_EQ (cache.shownOrder, (std::vector<int> { 1, 3, 0, 4 }));
    EXPECT_TRUE (cache.isHidden (2));
    EXPECT_FALSE (cache.isHidden (5));
    EXPECT_FALSE (cache.isHidden (-1));
    EXPECT_EQ (cache.sortKeyOf (1), -2);
    EXPECT_EQ (cache.sortKeyOf (9), 9);
    EXPECT_EQ (cache.sortKeyOf (-3), -3);
}

TEST (LaneOrderCache, AShownPositionIsThePlaceOfThatShownLaneInTheFullOrder)
{
    LaneOrderCache cache;
    cache.rebuildFromOrder ({ 2, 0, 3, 1 }, { false, true, true, false });   // shown: 0, 3

    struct Case { int shown, full; };

    // Positions past either end are held to the shown list: 7 acts as 1 and -4 as 0.
    for (auto c : { Case { 0, 1 }, Case { 1, 2 }, Case { 7, 2 }, Case { -4, 1 } })
    {
        SCOPED_TRACE (c.shown);
        EXPECT_EQ (cache.fullPositionOfShown (c.shown), c.full);
    }

    LaneOrderCache allHidden;
    allHidden.rebuildFromOrder ({ 0, 1 }, { true, true });
    EXPECT_EQ (allHidden.fullPositionOfShown (5), 5);
}

TEST (LaneOrderCache, MovingALaneShiftsTheLanesBetween)
{
    struct Case { int lane, position; bool moved; std::vector<int> after; };

    for (const auto& c : { Case { 3, 0, true, { 3, 0, 1, 2 } }, Case { 0, 99, true, { 1, 2, 3, 0 } },
                           Case { 1, -5, true, { 1, 0, 2, 3 } }, Case { 2, 2, false, { 0, 1, 2, 3 } },
                           Case { 7, 0, false, { 0, 1, 2, 3 } } })
    {
        SCOPED_TRACE (c.lane);
        std::vector<int> order { 0, 1, 2, 3 };
        EXPECT_EQ (LaneOrderCache::moveLane (order, c.lane, c.position), c.moved);
        EXPECT_EQ (order, c.after);
    }
}
