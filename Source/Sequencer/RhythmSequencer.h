#pragma once

#include "OutputRouteState.h"
#include "Sequencer.h"

/** One deviation lane of a rhythm voice (trigger, accent, ratchet or humanise): six settings
    (iterations, repeats, impact, threshold, pulses, rotation), the lane's baseline as published,
    and its deviation values. */
struct RhythmVoiceLaneRecord
{
    std::array<CachedInt, 6> settings;
    std::int32_t baseline = 0;
    std::array<CachedInt, Sequencer::maxLaneValues> steps;
};

/** One rhythm voice as block processing reads it. Its settings and steps are plain values that
    publishing the pattern copies in on the message thread; only the lanes are bound. */
struct RhythmVoiceRecord
{
    static constexpr int numStepValues = 17;
    static constexpr int numLanes = 4;

    /** The start of every plain step: no trig, full chance (sixth), a 1:1 cycle (eighth and
        ninth) and no note of its own (eleventh). */
    static constexpr std::array<std::int32_t, numStepValues> emptyStep { 0, 0, 0, 0, 0, 100, 0, 1, 1, 0, -1, 0, 0, 0, 0, 0, 0 };

    RhythmVoiceRecord() noexcept;

    /** Starts as no note of its own, the rhythm channel, velocities 80 to 110. */
    std::array<std::int32_t, 6> settings { -1, 0, 80, 110, 0, 0 };
    std::array<std::array<std::int32_t, numStepValues>, Sequencer::maxSteps> steps;
    std::int32_t counter = 0;
    std::array<RhythmVoiceLaneRecord, numLanes> lanes;   // trigger, accent, ratchet, humanise
    OutputRouteState route { 1, -1 };
};

/** The engine's mirror of the rhythm part: speed and swing, and the 21 voices. */
class RhythmSequencer final : public Sequencer
{
public:
    static constexpr int numVoices = 21;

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
