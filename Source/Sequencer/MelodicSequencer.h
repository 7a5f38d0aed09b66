#pragma once

#include "Sequencer/AutomationLaneBlock.h"
#include "Sequencer/Sequencer.h"
#include "Service/Patterns/LaneDefinitions.h"

/** One melodic step as block processing reads it: one value per lane (lane order, each bound to
    the step property named after its lane), then the trig condition and the micro-timing. */
struct MelodicStepRecord
{
    static constexpr int numValues = LaneDefinitions::numLanes + 6;

    /** Positions of the values after the 43 lane values. */
    enum TrailingValue
    {
        probability = LaneDefinitions::numLanes,
        condition,
        ratioA,
        ratioB,
        ratioNegated,
        micro
    };

    MelodicStepRecord();

    /** The step property each value follows: "mute" ... "automat32", "prob", "cnd", "ratA",
        "ratB", "ratNot", "micro". */
    static const std::array<juce::Identifier, numValues>& propertyIds();

    std::array<CachedInt, numValues> values;
};

/** The engine's mirror of the melodic part: the scale and note settings, the pattern and the
    anti-pattern step by step, and the eleven fixed lanes' settings and deviation values.

    Built unbound by the engine; the engine binds it on the message thread, after which the audio
    thread reads it without locks. */
class MelodicSequencer final : public Sequencer
{
public:
    static constexpr int numFixedLanes = LaneDefinitions::numFixedLanes;

    explicit MelodicSequencer (SelkorEngine& owner);

    /** The root child "melodic". */
    juce::ValueTree getTree() const override;

    CachedInt scaleMode;                           // "SCALE:MODE"
    CachedInt scaleKey;                            // "SCALE:KEY"
    CachedInt scaleSource;                         // "SCALE:SOURCE"
    std::array<CachedInt, 12> userScale;           // "userScaleKey1".."userScaleKey12" of "SCALE:MODE"; entry k reads k unset
    CachedInt phraseZoom;                          // "PATTERN:ZOOM"

    std::atomic<std::int32_t> patternStepCount { 0 };
    std::array<MelodicStepRecord, maxSteps> patternSteps;
    CachedInt patternRootKey;
    CachedText patternName;

    std::atomic<std::int32_t> antiStepCount { 0 };
    std::array<MelodicStepRecord, maxSteps> antiSteps;
    CachedInt antiRootKey;
    CachedText antiName;

    CachedInt deviceSplit;                         // "DEVICE:SPLIT"
    std::array<LaneSettingsRecord, numFixedLanes> laneParameters;
    std::array<LaneStateRecord, numFixedLanes> laneSteps;

    /** 1 while the fixed lane's melodic deviation lane is hidden, so the lane does not deviate. */
    std::array<std::atomic<std::int32_t>, numFixedLanes> laneHidden {};

    CachedInt noteLength;                          // "NOTE:LENGTH"
    CachedInt noteVelocity;                        // "NOTE:VELOCITY"
    CachedInt noteRootKey;                         // "NOTE:ROOTKEY"
    CachedInt noteTranspose;                       // "NOTE:TRANSPOSE"
};
