/*
 * Holds the rungs in sorted order with two parallel vectors beside them: the level, how many of a
 * rung's steps are shed, and the stamp, 0 or a rising clock value. solve() turns missing or spare
 * pixels into new levels, walking the rungs in the order shedOrder() builds from late flag, stamp
 * and priority. The levels persist between calls, so a result depends on the previous one as well
 * as on the sizes passed in. taken() and extentFor() read the levels without changing them.
 */
#include "LayoutLadder.h"

#include <algorithm>
#include <numeric>

namespace Gui
{
    namespace
    {
        int layoutLadderSumOfFirst (const std::vector<int>& steps, int count)
        {
            const auto n = (size_t) juce::jlimit (0, (int) steps.size(), count);
            return std::accumulate (steps.begin(), steps.begin() + (std::ptrdiff_t) n, 0);
        }
    }

    void LayoutLadder::add (Rung rung)
    {
        rungs.push_back (std::move (rung));
        std::stable_sort (rungs.begin(), rungs.end(), [] (const Rung& a, const Rung& b)
        {
            if (a.late != b.late)
                return ! a.late;
            return a.priority < b.priority;
        });
        // Both vectors grow at the end with zeros while the sort may have moved rungs to other
        // positions, so a level or stamp set earlier would now belong to a different rung.
        levels.resize (rungs.size(), 0);
        stamps.resize (rungs.size(), 0);
    }

    void LayoutLadder::stamp (const juce::String& name)
    {
        // The pre-incremented clock makes the newest stamp the highest and keeps 0 for rungs
        // nobody asked for; an unknown name changes nothing.
        if (const auto index = indexOf (name); index >= 0)
            stamps[(size_t) index] = ++clock;
    }

    void LayoutLadder::forget (const juce::String& name)
    {
        if (const auto index = indexOf (name); index >= 0)
            stamps[(size_t) index] = 0;
    }

    int LayoutLadder::taken() const
    {
        auto total = 0;
        for (size_t i = 0; i < rungs.size(); ++i)
            total += layoutLadderSumOfFirst (stepsOf (i), levels[i]);
        return total;
    }

    std::vector<std::pair<juce::String, int>> LayoutLadder::solve (int available, int preferred)
    {
        // Becomes the shortfall once the pixels already shed are subtracted below; zero or less
        // means there is room to spare.
        auto d = preferred - available;
        std::vector<std::vector<int>> steps (rungs.size());

        // Steps can shrink between passes (an area hidden meanwhile): clamp before anything else.
        for (size_t i = 0; i < rungs.size(); ++i)
        {
            steps[i] = stepsOf (i);
            levels[i] = juce::jlimit (0, (int) steps[i].size(), levels[i]);
            d -= layoutLadderSumOfFirst (steps[i], levels[i]);
        }

        const auto order = shedOrder();

        if (d >= 1)
        {
            // One rung is emptied before the next is touched. The last step may overshoot: 70 px
            // short with steps 40 and 50 takes both and leaves d at -20, which this call does not
            // give back.
            for (const auto i : order)
                while (d > 0 && levels[i] < (int) steps[i].size())
                    d -= steps[i][(size_t) levels[i]++];
        }
        else
        {
            auto surplus = -d;

            // Areas the user asked for come back first, without the slack.
            for (size_t i = 0; i < rungs.size(); ++i)
                if (stamps[i] != 0)
                    while (levels[i] > 0 && steps[i][(size_t) levels[i] - 1] <= surplus)
                        surplus -= steps[i][(size_t) --levels[i]];

            auto stopped = false;
            for (auto it = order.rbegin(); it != order.rend() && ! stopped; ++it)
            {
                const auto i = *it;
                while (levels[i] > 0)
                {
                    const auto last = steps[i][(size_t) levels[i] - 1];
                    // With 50 px to regain, a surplus of 57 stops here and 58 goes on. Ending the
                    // whole walk, not just this rung, keeps a smaller step further along from
                    // returning out of turn.
                    if (surplus < last + 8)
                    {
                        stopped = true;
                        break;
                    }
                    --levels[i];
                    surplus -= last;
                }
            }
        }

        std::vector<std::pair<juce::String, int>> result;
        result.reserve (rungs.size());
        for (size_t i = 0; i < rungs.size(); ++i)
            result.emplace_back (rungs[i].name, levels[i]);
        return result;
    }

    int LayoutLadder::extentFor (const juce::String& name, int available, int preferred) const
    {
        const auto index = indexOf (name);
        if (index < 0)
            return 0;

        const auto shortfall = std::max (0, preferred - available - taken());
        auto extent = 0;
        auto needed = 0;

        // The rung's steps may depend on the extent it is given (the side panel's slices),
        // so iterate to a fixed point, a bounded number of times.
        for (auto pass = 0; pass < 8; ++pass)
        {
            const auto steps = stepsOf ((size_t) index, extent);
            const auto n = std::min (levels[(size_t) index], (int) steps.size());
            if (n <= 0)
                return 0;

            // With fixed steps 40 and 50, level 2 and no shortfall, the first pass raises the
            // extent from 0 to 90 and the second returns 90.
            needed = shortfall + layoutLadderSumOfFirst (steps, n);
            if (extent >= needed)
                return extent;
            extent = needed;
        }
        return needed;
    }

    int LayoutLadder::levelOf (const juce::String& name) const
    {
        const auto index = indexOf (name);
        return index < 0 ? 0 : levels[(size_t) index];
    }

    std::vector<int> LayoutLadder::stepsOf (size_t index, int argument) const
    {
        return rungs[index].steps != nullptr ? rungs[index].steps (argument) : std::vector<int>{};
    }

    std::vector<size_t> LayoutLadder::shedOrder() const
    {
        std::vector<size_t> order (rungs.size());
        std::iota (order.begin(), order.end(), size_t { 0 });
        std::stable_sort (order.begin(), order.end(), [this] (size_t a, size_t b)
        {
            if (rungs[a].late != rungs[b].late)
                return ! rungs[a].late;
            // Unstamped rungs (0) shed first and the latest stamped one last within its late
            // group; solve() walks the same order backwards to give space back.
            if (stamps[a] != stamps[b])
                return stamps[a] < stamps[b];
            return rungs[a].priority < rungs[b].priority;
        });
        return order;
    }

    int LayoutLadder::indexOf (const juce::String& name) const
    {
        for (size_t i = 0; i < rungs.size(); ++i)
            if (rungs[i].name == name)
                return (int) i;
        return -1;
    }
}
