#pragma once

#include "Sequencer/Sequencer.h"
#include "Service/Models/RhythmModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

/** Writes rhythm voices from a trained rhythm model: a whole part (every shown voice's trigger
    lane and the accents), or one voice rolled again or continued. Each run loads the training
    set's model, uses it and drops it.

    Free functions over the "rhythm" node; every write goes through the undo manager passed in.
    Message thread, under the engine's lane lock (the caller's). */
namespace selkor
{
    /** The history a trained rhythm sample looks back on, in characters. */
    constexpr int trainedRhythmContextLength = 32;

    /** The time in milliseconds that seeds each run's generator: the fixed time when one is set,
        else the current time. Any thread. */
    juce::int64 trainedRhythmClockMs();

    /** Fixes the time trainedRhythmClockMs answers (tests make runs repeatable with it);
        nothing gives the current time back. */
    void setTrainedRhythmClockOverride (std::optional<juce::int64> fixedMs);

    /** The style of a model to use for a name: its own, else "all", else style 0. */
    int trainedRhythmStyleIndex (const RhythmModel& model, const juce::String& styleName);

    /** Who wrote a trained rhythm roll, as the credits name it: the style asked for, or, for
        "all" (the training filter's every style) or no style, the model set itself
        ("Rhythm-" + its letter, the file name without ".bin"). */
    juce::String trainedRhythmWriter (const juce::String& styleName, const juce::String& trainingSet);

    /** Loads the training set's model and writes all 21 voices from it (no accent voice), with a
        generator seeded from trainedRhythmClockMs. False, with nothing written, when the model
        cannot be loaded. */
    bool generateTrainedRhythm (juce::ValueTree& rhythm, int stepCount, float temperature, int contextLength,
                                const juce::String& styleName, juce::UndoManager* undo, const juce::String& trainingSet);

    /** Brings the node to voiceCount voices (at most 21) of stepCount steps, then gives every
        voice that is the accent voice or is shown a seed from random, in voice order, and
        samples its column's sequence with juce::Random (seed): a shown voice takes the values as
        hit kinds from step 0 for as long as the sequence lasts and keeps the seed as "genSeed";
        a voice without a column is cleared; the accent voice's (or, without one, the "AC"
        column's) hits mark accented steps, which every other voice that hits there gets,
        hidden voices included. False, writing nothing, for an unloaded model, a negative style
        or a count below 1. */
    bool generateTrainedLanes (juce::ValueTree& rhythm, const RhythmModel& model, int styleIndex, int voiceCount,
                               int accentVoice, const std::array<int, Sequencer::numRhythmVoices>& defaultNotes,
                               int stepCount, int contextLength, float temperature, juce::Random& random,
                               juce::UndoManager* undo);

    /** Rolls one voice again (fresh) or resamples about one step in four (continue), trying up
        to 20 seeds until a hit kind changes; true once one did or after the 20th attempt. False
        when the model cannot be loaded, the voice is negative or missing, the node has no steps,
        or the model has no column for the voice's instrument (by voice index for a model
        without column names). The caller holds the lane lock and opens the transaction. */
    bool regenerateTrainedVoice (juce::ValueTree& rhythm, int voice, float temperature, int contextLength,
                                 const juce::String& styleName, bool continueVoice, juce::UndoManager* undo,
                                 const juce::String& trainingSet);
}
