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
        sequencer word ("rhythm" or "melodic"; the dot after it is not required here);
        macroValue gives a macro's current value 0..100 from its full name. Targets and biases
        compound in order. Numbers it writes are doubles. Nothing is reported: a missing or
        mistyped piece makes its bias or target do nothing. */
    void applyStyleBiases (const juce::var& style, juce::var& rules, juce::var& roles, const juce::String& sequencer,
                           const std::function<int (const juce::String&)>& macroValue);

    /** Applies one bias target ("field", "mode", "positions", "options", "weighBy") to one rule
        or role object with the mapped amount. */
    void applyBiasTarget (juce::var& rule, const juce::var& target, double amount);

    /** Edits one stored value in place: a number, or the numeric "default" of an object,
        becomes amount ("set"), value + amount ("add") or value x amount (any other mode), as a
        double. Anything else is left alone. */
    void applyBiasMode (juce::var& value, double amount, const juce::String& mode);

    /** The slot a dotted path reaches inside a value, so a caller may edit it in place; null
        when a token cannot be followed. Every "." splits; into an array a token must be a
        non-empty run of digits naming an element; an empty path is the value itself. */
    juce::var* ruleValueAtPath (juce::var& value, const juce::String& path);

    /** The short names (after the last ".") of the macros that the style's biases for this
        sequencer drive, each once, in the order of entry.biases. Here the macro must start
        with the sequencer word and a dot. Read only; the interface greys out the others. */
    juce::StringArray biasDrivenMacros (const juce::var& style, const juce::String& sequencer);
}
