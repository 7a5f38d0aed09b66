#pragma once

#include "Selkor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace selkor::test
{
    /** A lane's children before a resize to wanted steps: one short, one too long, a child of
        another type among as many children or beyond them, values of other kinds. */
    struct LaneResizeCase
    {
        const char* name;
        int steps;
        int otherAt;          // where a child of another type sits among the steps, -1 for none
        juce::var thirdValue;
    };

    inline std::vector<LaneResizeCase> laneResizeCases (int wanted)
    {
        return { { "exact", wanted, -1, 3 }, { "one short", wanted - 1, -1, 3 }, { "one too long", wanted + 1, -1, 3 },
                 { "another type among as many children", wanted - 1, 5, 3 }, { "another type beyond", wanted, 3, 3 },
                 { "a text value", wanted, -1, "50" }, { "a double value", wanted, -1, 50.5 } };
    }

    /** Gives the lane the case's children, step i holding i + 1 (the third its own value), and
        seed 7; without undo. */
    inline void fillLaneForCase (juce::ValueTree lane, const LaneResizeCase& c)
    {
        lane.removeAllChildren (nullptr);
        lane.setProperty (selkor::ids::seed, 7, nullptr);

        for (int i = 0; i < c.steps; ++i)
        {
            if (i == c.otherAt)
                lane.appendChild (juce::ValueTree ("other", { { selkor::ids::value, 9 } }), nullptr);

            lane.appendChild (juce::ValueTree (selkor::ids::step,
                                               { { selkor::ids::value, i == 2 ? c.thirdValue : juce::var (i + 1) } }),
                              nullptr);
        }
    }
}
