/*
 * Turns sort keys or a ready-made order into the full and shown lane lists that the queries read.
 * Both rebuilds end in rebuildFromOrder, which filters the hidden lanes out. moveLane touches only
 * the caller's list, so the cache shows a move after the next rebuild.
 */
#include "Engine/Editing/LaneOrderCache.h"

#include <algorithm>
#include <numeric>

void LaneOrderCache::rebuildFromKeys (std::vector<int> keys, std::vector<bool> hiddenFlags)
{
    std::vector<int> order (keys.size());
    std::iota (order.begin(), order.end(), 0);
    std::stable_sort (order.begin(), order.end(), [&keys] (int a, int b) { return keys[(size_t) a] < keys[(size_t) b]; });

    // The sort above reads keys by reference, so they may move into the member only now.
    sortKeys = std::move (keys);
    rebuildFromOrder (std::move (order), std::move (hiddenFlags));
}

void LaneOrderCache::rebuildFromOrder (std::vector<int> order, std::vector<bool> hiddenFlags)
{
    fullOrder = std::move (order);
    hidden = std::move (hiddenFlags);
    shownOrder.clear();

    for (auto lane : fullOrder)
        if (! isHidden (lane))
            shownOrder.push_back (lane);
}

bool LaneOrderCache::isHidden (int lane) const noexcept
{
    // A lane without a flag counts as shown.
    return lane >= 0 && (size_t) lane < hidden.size() && hidden[(size_t) lane];
}

int LaneOrderCache::sortKeyOf (int lane) const noexcept
{
    return lane >= 0 && (size_t) lane < sortKeys.size() ? sortKeys[(size_t) lane] : lane;
}

int LaneOrderCache::fullPositionOfShown (int shownPosition) const noexcept
{
    if (shownOrder.empty() || fullOrder.empty())
        return shownPosition;

    const auto target = shownOrder[(size_t) std::clamp (shownPosition, 0, (int) shownOrder.size() - 1)];
    const auto found = std::find (fullOrder.begin(), fullOrder.end(), target);
    return found != fullOrder.end() ? (int) (found - fullOrder.begin()) : shownPosition;
}

bool LaneOrderCache::moveLane (std::vector<int>& order, int lane, int position)
{
    const auto found = std::find (order.begin(), order.end(), lane);

    if (found == order.end())
        return false;

    const auto from = (int) (found - order.begin());
    const auto to = std::clamp (position, 0, (int) order.size() - 1);

    if (from == to)
        return false;

    // The target counts in the shortened list: moving lane 0 of {0, 1, 2} to 2 leaves {1, 2}, then
    // inserts at its end.
    order.erase (found);
    order.insert (order.begin() + to, lane);
    return true;
}
