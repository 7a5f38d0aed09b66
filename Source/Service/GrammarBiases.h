#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The bias step both style grammars take before they draw: a style ties its macros to numbers
    in its rules and roles through entry.biases, and the grammar's own copies of those tables
    are moved by the current macro values. The style document never changes.
    Pure on its arguments; the caller's thread. */
namespace Service
{
    /** Moves the numbers that the biases of entry.biases name inside rules and roles (the run's
        own deep copies of the style's tables), for the biases whose macro starts with the
        sequencer word ("rhythm" or "melodic"); macroValue gives a macro's current value 0..100
        from its full name. Nothing is reported.
        Writes nothing: the copies keep the style's values. */
    void applyStyleBiases (const juce::var& style, juce::var& rules, juce::var& roles, const juce::String& sequencer,
                           const std::function<int (const juce::String&)>& macroValue);
}
