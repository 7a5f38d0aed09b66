#pragma once

#include <juce_core/juce_core.h>

/** The two deep comparisons of JSON values. They differ only in how they compare values that
    are neither objects nor arrays, and each caller depends on its own rule, so they stay two
    functions. Objects compare as sets of properties (order does not matter), arrays element
    by element. Pure; any thread. */
namespace Service
{
    /** Loose: scalars are equal when the framework's var equality says so, which reads a
        number and a numeric text, or true and 1, as equal. Used to tell whether a user style
        still equals the style it was based on. */
    bool deepEquals (const juce::var& a, const juce::var& b);

    /** Strict: numbers are equal by value whatever their storage (1 equals 1.0) and never
        equal a non-number; booleans equal booleans, strings compare exactly, void and
        undefined equal each other. Used by the schema check and by the writing of styles. */
    bool strictDeepEquals (const juce::var& a, const juce::var& b);
}
