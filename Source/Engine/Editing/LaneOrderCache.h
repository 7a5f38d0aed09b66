#pragma once

#include <vector>

/** The display order of one family of lanes (rhythm voices or a family of deviation lanes),
    derived from the sort keys and hidden flags the state tree stores. The engine keeps one per
    family and rebuilds it when its source changed. Message thread only. */
struct LaneOrderCache
{
    std::vector<int> sortKeys;      // per lane number; empty for the rhythm voices
    std::vector<bool> hidden;       // per lane number
    std::vector<int> fullOrder;     // every lane number once, in display order
    std::vector<int> shownOrder;    // fullOrder without the hidden lanes

    /** Takes the keys and flags of lanes 0..n - 1 and sorts the lane numbers by key; equal keys
        keep lane-number order. */
    void rebuildFromKeys (std::vector<int> keys, std::vector<bool> hiddenFlags);

    /** Takes a full order as it is (the caller made it hold every lane once) and the flags. */
    void rebuildFromOrder (std::vector<int> order, std::vector<bool> hiddenFlags);

    bool isHidden (int lane) const noexcept;

    /** The sort key of a lane; a lane outside the family gives its own number. */
    int sortKeyOf (int lane) const noexcept;

    /** A drop position among the shown lanes as a position in the full order: the place of the
        shown lane at that position (clamped into the shown list). Unchanged when either list is
        empty. */
    int fullPositionOfShown (int shownPosition) const noexcept;

    /** The full order after moving the lane to the full position (clamped into the list); false,
        with nothing changed, when the lane is not listed or already stands there. */
    static bool moveLane (std::vector<int>& order, int lane, int position);
};
