#pragma once

#include <juce_core/juce_core.h>

/** The groove feel both style grammars take after their biases: the style's "groove.feel"
    choice picks a timing template that is written into every role of the run's roles copy.
    Pure on its arguments; the caller's thread. */
namespace Service
{
    /** Picks a feel with the draw in [0, 1) (the caller's seededUnitNoise (seed, 4700, 0, 0)),
        writes it into the roles copy and returns the name applied; empty when none was. Lines
        go to the caller's list (when given), each once.
        Applies nothing: the roles keep the style's timing. */
    juce::String applyGrooveFeel (juce::var& rules, juce::var& roles, double draw, juce::StringArray* lines);
}
