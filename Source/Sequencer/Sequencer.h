#pragma once

#include "Utility/AtomicWrapper.h"
#include "Service/Patterns/LaneDeviation.h"

#include <array>
#include <cstdint>

class SelkorEngine;

/** What every sequencer mirror shares: its owner, its code and its step clock.

    The engine holds one object per sequencer; each mirrors the values block processing needs from
    the state tree in cached values with fixed capacities, so the audio thread never allocates and
    never follows a tree. The cached values stay unbound (reading their defaults) until the engine
    binds them on the message thread. The clock fields belong to the audio thread, which alone
    writes and reads them. */
class Sequencer
{
public:
    /** The codes of the sequencers, the same space as an automation lane's "sequencer":
        16 + voice for a rhythm voice, 32 and up for the chord part, 127 for none. */
    static constexpr std::int32_t melodicCode = 0;
    static constexpr std::int32_t rhythmCode = 16;
    static constexpr std::int32_t chordCode = 32;
    static constexpr std::int32_t noSequencerCode = 127;

    static constexpr int maxSteps = 128;                    // steps of one pattern
    static constexpr int maxLaneValues = percentTableSize;  // values of one deviation lane
    static constexpr int numRhythmVoices = 21;              // voices of the rhythm part

    /** Where a sequencer's part came from; every sequencer reports none (kind 0, no names). */
    struct SourceInfo
    {
        std::int32_t kind = 0;
        juce::String name;
        juce::String detail;
    };

    Sequencer (SelkorEngine& owner, std::int32_t sequencerCode) noexcept;
    virtual ~Sequencer() = default;

    /** The sequencer's subtree of the state; invalid while the state has none. Message thread. */
    virtual juce::ValueTree getTree() const = 0;

    virtual SourceInfo getSourceInfo() const { return {}; }

    SelkorEngine& getEngine() const noexcept { return *engine; }

    SelkorEngine* const engine;
    const std::int32_t code;

    // The step clock, advanced by block processing.
    std::int64_t anchorTime = -1;     // sample time the current step began; -1 before the first step
    std::int32_t currentStep = -1;    // step within the loop, offset included; -1 before the first step
    std::int32_t stepOffset = 0;      // added to the position
    std::int32_t loopSteps = 0;       // steps in one loop
    std::int32_t samplesPerStep = 0;
    std::int32_t loopCount = 0;       // loops completed since the anchor

private:
    JUCE_DECLARE_NON_COPYABLE (Sequencer)
};
