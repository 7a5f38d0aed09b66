#pragma once

#include "Service/Chords/ChordShape.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The step records that MIDI imports hand to the engine's landing commands
    (SelkorEngine::importMelodicSteps, importRhythmVoices and importChordSteps). A 32-bit field of
    -1, or a cleared "set" flag, means the command keeps the step's current value. Plain values;
    built on any thread, landed on the message thread. */

/** The timing and trig condition parts of a step, common to both kinds of step. */
struct StepConditionWrite
{
    bool setMicro = false;
    std::int32_t micro = 0;     // 1/384 of a step, -192..191
    bool setProbability = false;
    std::int32_t probability = 100;
    bool setCondition = false;
    std::int32_t condition = 0;
    bool setRatio = false;
    std::int32_t ratioA = 0, ratioB = 0;
    bool ratioNot = false;

    bool givesTrigCondition() const noexcept { return setProbability || setCondition || setRatio; }
};

/** One step of a melodic side. */
struct MelodicStepWrite : StepConditionWrite
{
    std::int32_t key = -1;      // 0..11, -1 keeps the key
    std::int32_t octave = 2;    // always written, -2..3
    std::int32_t mute = -1;
    std::int32_t accent = -1;
    std::int32_t slide = -1;
};

/** One step of a rhythm voice. */
struct RhythmStepWrite : StepConditionWrite
{
    std::int32_t trigger = -1;
    std::int32_t accent = -1;
    std::int32_t ratchet = -1;
    std::int32_t humanize = -1;  // 0..100
};

/** One rhythm voice, found by name (SelkorEngine::rhythmVoiceByName), with its steps from 0. */
struct RhythmLaneWrite
{
    juce::String name;
    std::int32_t note = -1;
    std::int32_t velocityLow = -1;
    std::int32_t velocityHigh = -1;
    std::int32_t voiceSteps = -1;
    std::int32_t swing = -1;
    std::int32_t nudge = 0;
    bool setNudge = false;
    std::vector<RhythmStepWrite> steps;
};

/** One chord: an onset at step held for length steps. */
struct ChordStepWrite
{
    std::int32_t step = -1;      // below 0 lands on step 0
    std::int32_t length = 1;
    std::int32_t root = 0;       // 0..11
    std::int32_t octave = 2;     // -2..7
    std::int32_t inversion = 0;
    std::int32_t accent = 0;
    std::int32_t slide = 0;
    ChordShape shape;
};
