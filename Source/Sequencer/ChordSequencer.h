#pragma once

#include "Sequencer/OutputRouteState.h"
#include "Sequencer/Sequencer.h"

/** One chord step as block processing reads it, each value bound to the step property of its
    name. */
struct ChordStepRecord
{
    static constexpr int numValues = 8;
    static constexpr int numDeviationLanes = 6;

    /** "key", "octave", "inversion", "hold", "mute", "accent", "slide", "lock". */
    static const std::array<juce::Identifier, numValues>& valueIds();

    /** "dev:bright" ... "dev:retrig": the step takes part in that deviation lane. */
    static const std::array<juce::Identifier, numDeviationLanes>& deviationIds();

    std::array<CachedInt, numValues> values;
    CachedText intervals;
    CachedInt couple;
    std::array<CachedInt, numDeviationLanes> deviationFlags;
};

/** A chord deviation lane (bright, add7, drop5, invert, octave, retrig): seven settings and its
    deviation values. */
struct ChordLaneRecord
{
    std::array<CachedInt, 7> settings;
    CachedInt hidden;     // the lane node's "hidden": a hidden lane does not deviate
    std::array<CachedInt, Sequencer::maxLaneValues> steps;
};

/** The engine's mirror of the chord part: speed and channel, the pattern's key and scale, its
    steps, the six deviation lanes and the part's output route. */
class ChordSequencer final : public Sequencer
{
public:
    static constexpr int numLanes = ChordStepRecord::numDeviationLanes;

    explicit ChordSequencer (SelkorEngine& owner);

    /** The root child "chord". */
    juce::ValueTree getTree() const override;

    CachedInt speed;      // "CHORD:SPEED"
    CachedInt channel;    // "CHORD:CHANNEL"
    CachedInt rootKey;    // the pattern's "rootKey"
    CachedInt genScale;   // the pattern's "genScale"; -1 while no scale was generated
    std::atomic<std::int32_t> stepCount { 0 };   // "step" children of the pattern, as published
    std::array<ChordStepRecord, maxSteps> steps;
    std::array<ChordLaneRecord, numLanes> lanes;
    OutputRouteState route { 3, -1 };
};
