#pragma once

#include <juce_core/juce_core.h>

class SelkorEngine;

namespace Service::Hardware
{
    /** Copies what the melodic line or the chord part sounds into one rhythm voice. Built for one
        call and dropped after it. Message thread. */
    class PatternExporter
    {
    public:
        /** Melodic A (source 0), B (1) or both (2) into voice 0..20, transposed by semitones.
            False with the reason in error when nothing was written; warnings, when given,
            receive one line per adjustment the freeze made. */
        bool freezeMelodicToVoice (SelkorEngine& engine, int voice, int source, int transpose, juce::String& error,
                                   juce::StringArray* warnings);

        /** The chord part's first steps into voice 0..20, as freezeMelodicToVoice. */
        bool freezeChordToVoice (SelkorEngine& engine, int voice, int steps, int transpose, juce::String& error,
                                 juce::StringArray* warnings);
    };
}
