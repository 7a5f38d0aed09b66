#pragma once

#include "Sequencer/OutputRouteState.h"
#include "Sequencer/Sequencer.h"

/** One deviation lane of a rhythm voice (trigger, accent, ratchet or humanise): six settings
    (iterations, repeats, impact, threshold, pulses, rotation), the lane's baseline as published,
    and its deviation values. */
struct RhythmVoiceLaneRecord
{
    std::array<CachedInt, 6> settings;
    std::atomic<std::int32_t> baseline { 0 };
    std::array<CachedInt, Sequencer::maxLaneValues> steps;
};

/** One rhythm voice as block processing reads it. Its settings and steps are atomics that
    publishing the pattern copies in on the message thread; only the lanes are bound. */
struct RhythmVoiceRecord
{
    static constexpr int numSettings = 6;
    static constexpr int numStepValues = 17;
    static constexpr int numLanes = 4;

    /** Positions in settings. */
    enum Setting
    {
        note = 0,         // -1: no note of its own
        channel,          // 0: the rhythm channel
        velocityLow,
        velocityHigh,
        hidden,
        muted
    };

    /** Positions in a step. The packed intervals take two values, low word first. */
    enum StepValue
    {
        trig = 0,
        accent,
        ratchet,
        humanize,
        micro,
        probability,
        condition,
        ratioA,
        ratioB,
        ratioNegated,
        stepNote,
        velocity,
        length,
        intervalsLow,
        intervalsHigh,
        origin,
        reserved          // kept 0
    };

    /** The start of every step: no trig, full chance, a 1:1 cycle and no note of its own. */
    static constexpr std::array<std::int32_t, numStepValues> emptyStep { 0, 0, 0, 0, 0, 100, 0, 1, 1, 0, -1, 0, 0, 0, 0, 0, 0 };
    static constexpr std::array<std::int32_t, numSettings> initialSettings { -1, 0, 80, 110, 0, 0 };

    RhythmVoiceRecord() noexcept;

    /** Stores a step's values (the step's intervals split over their two values). */
    void storeStep (int step, const std::array<std::int32_t, numStepValues>& values) noexcept;

    /** The packed intervals of a step, put back together. */
    std::int64_t stepIntervals (int step) const noexcept;

    std::array<std::atomic<std::int32_t>, numSettings> settings;
    std::array<std::array<std::atomic<std::int32_t>, numStepValues>, Sequencer::maxSteps> steps;
    std::int32_t counter = 0;
    std::array<RhythmVoiceLaneRecord, numLanes> lanes;   // trigger, accent, ratchet, humanise
    OutputRouteState route { 1, -1 };

    // Further published voice values.
    std::atomic<std::int32_t> deviceOwned { 0 };
    std::atomic<std::int32_t> frozen { 0 };
    std::atomic<std::int32_t> voiceSteps { 0 };   // limited to the pattern length; 0 = the pattern's
    std::atomic<std::int32_t> voiceSwing { 0 };
    std::atomic<std::int32_t> voiceNudge { 0 };
    std::atomic<std::int64_t> genSeed { 0 };
    std::atomic<std::int32_t> drumKind { 0 };     // the demo synthesizer's drum sound, from the instrument
};

/** The engine's mirror of the rhythm part: speed and swing, and the 21 voices. */
class RhythmSequencer final : public Sequencer
{
public:
    static constexpr int numVoices = numRhythmVoices;

    explicit RhythmSequencer (SelkorEngine& owner);

    /** What the engine's rhythm-tree accessor returns: the root child "rhythm". */
    juce::ValueTree getTree() const override;

    CachedInt speed;        // "RHYTHM:SPEED"
    CachedFloat swing;      // "RHYTHM:SWING"
    CachedInt swingGrid;    // "RHYTHM:SWING:GRID"

    // Published with the pattern; block processing reads them while the next publication writes.
    std::atomic<std::int32_t> rhythmChannel { 16 };
    std::atomic<std::int32_t> patternLength { 0 };

    std::array<RhythmVoiceRecord, numVoices> voices;
};
