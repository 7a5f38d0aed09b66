#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** A style's own knob values, shared by tests and benchmarks (no test framework needed). */
namespace selkor::test
{
    /** The integer knob values of macros.<part> ("rhythm" or "melodic") of a style document. */
    inline std::map<juce::String, int> styleKnobs (const juce::var& style, const char* part)
    {
        std::map<juce::String, int> knobs;

        if (auto* object = style["macros"][part].getDynamicObject())
            for (const auto& knob : object->getProperties())
                knobs[knob.name.toString()] = (int) knob.value;

        return knobs;
    }
}
