#pragma once

#include "Selkor.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace selkor::test
{
    /** Binds the cached value to "value" of a scratch node holding value, as the state binding
        would bind it to its property; scratch keeps the node alive. */
    template <typename Cached, typename Value>
    void bindCachedValue (std::vector<juce::ValueTree>& scratch, Cached& cached, Value value)
    {
        juce::ValueTree node ("scratch");
        node.setProperty (selkor::ids::value, value, nullptr);
        scratch.push_back (node);
        cached.referTo (node, selkor::ids::value, nullptr);
    }

    /** Automation lane 0..31 as a control change with no channel of its own (the part's) on
        clock, the value of step s stepValue (s) in percent; bind (cached, value) binds one
        cached value. */
    template <typename Engine, typename Bind, typename StepValue>
    void bindControllerLane (Engine& engine, Bind&& bind, int lane, int controller, int clock, StepValue&& stepValue)
    {
        auto& record = engine.automationLanes.lanes[(size_t) lane];
        const std::pair<int, int> numbers[] { { 10, 1 }, { 11, controller }, { 12, 0 }, { 13, 0 }, { 14, 127 },
                                              { 16, 0 }, { 17, 100 }, { 18, clock } };   // type .. clock

        for (auto [position, value] : numbers)
            bind (record.numbers[(size_t) position], value);

        for (size_t s = 0; s < record.stepNumbers.size(); ++s)
            bind (record.stepNumbers[s], (int) stepValue (s));
    }

    /** Automation lane 0 as controller 21 on channel 1 of the melodic clock, with a new value at
        every step; bind (cached, value) binds one cached value. */
    template <typename Engine, typename Bind>
    void bindMelodicControllerLane (Engine& engine, Bind&& bind)
    {
        bindControllerLane (engine, bind, 0, 21, 0, [] (size_t s) { return (int) (s * 7 % 101); });

        for (auto& step : engine.melodicSequencer.patternSteps)
            bind (step.values[11], 100);
    }
}
