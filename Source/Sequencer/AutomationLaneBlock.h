#pragma once

#include "Utility/AtomicWrapper.h"
#include "Service/Patterns/LaneDeviation.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

class SelkorEngine;

/** The values of an automation lane's "sequencer" property: the clock the lane steps with. Codes
    below 16 (and any other unlisted code) mean the melodic sequencer's clock. */
namespace AutomationLaneClock
{
    inline constexpr int firstRhythmVoice = 16;   // 16..31: rhythm voice 0..15
    inline constexpr int lastRhythmVoice = 31;
    inline constexpr int firstChord = 32;          // 32..47: the chord sequencer
    inline constexpr int lastChord = 47;
    inline constexpr int none = 127;

    constexpr bool followsRhythmVoice (int clock) noexcept { return clock >= firstRhythmVoice && clock <= lastRhythmVoice; }
    constexpr bool followsChord (int clock) noexcept { return clock >= firstChord && clock <= lastChord; }
    constexpr int rhythmVoiceOf (int clock) noexcept { return clock - firstRhythmVoice; }
}

/** The values of one automation lane node, bound to the state tree through cached values: its
    texts and numbers, and its own 128 step values (as number and as float). All unbound until the
    engine binds them. */
struct AutomationLaneRecord
{
    /** The position in numbers of "sequencer", the clock the lane follows: 16..31 a rhythm voice,
        32..47 the chord sequencer, 127 none, anything else the melodic sequencer. */
    static constexpr int sequencerNumber = 18;

    /** The position in numbers of "type": 0 while the lane sends nothing. */
    static constexpr int typeNumber = 10;

    /** The position in numbers of "number", the controller or parameter the lane sends to. */
    static constexpr int destinationNumber = 11;

    /** The position in texts of the lane's own "name". */
    static constexpr int nameText = 6;

    std::array<juce::CachedValue<juce::String>, 13> texts;
    std::array<juce::CachedValue<AtomicWrapper<std::int32_t>>, 21> numbers;
    std::array<juce::CachedValue<AtomicWrapper<float>>, 128> stepValues;
    std::array<juce::CachedValue<AtomicWrapper<std::int32_t>>, 128> stepNumbers;
};

/** A lane's seven generator settings: iterations, repeats, impact, threshold, pulses, rotation,
    baseline. */
struct LaneSettingsRecord
{
    /** The positions in values: the order bindLaneParameters binds the settings in. */
    enum Position { iterationsSetting = 0, repeatsSetting, impactSetting, thresholdSetting, pulsesSetting,
                    rotationSetting, baselineSetting };

    std::array<juce::CachedValue<AtomicWrapper<std::int32_t>>, 7> values;
};

/** A lane's deviation state: the seed of its values, its pass counter and its 2048 values. */
struct LaneStateRecord
{
    juce::CachedValue<AtomicWrapper<std::int64_t>> seed;
    juce::CachedValue<AtomicWrapper<std::int32_t>> iteration;
    std::array<juce::CachedValue<AtomicWrapper<std::int32_t>>, percentTableSize> steps;
};

/** The runtime records of the 32 automation lanes ("automat1" to "automat32"), held by value inside
    the engine so the audio thread reads them without a separate allocation. Destruction runs in
    reverse: states, settings, then the lane records, each cached value detaching from its node. */
struct AutomationLaneBlock
{
    static constexpr int numLanes = 32;

    explicit AutomationLaneBlock (SelkorEngine& owner) noexcept : engine (owner) {}

    /** True for an automation lane (11..42) whose clock follows a rhythm voice (16..31) or the
        chord sequencer (32..47); false for every other lane. Any thread. */
    bool automationLaneFollowsSequencer (int lane) const noexcept;

    /** The number of steps of the clock the lane follows: the rhythm voice's or the chord part's
        length for a lane that follows one, else the melodic pattern's; at least 1. Any thread. */
    int automationLaneLength (int lane) const noexcept;

    /** The same for a lane whose clock code the caller already holds (from a snapshot, say). */
    int clockLength (int clock) const noexcept;

    /** The lane's clock code: from the calling thread's pinned snapshot when one is pinned, else
        from the live record; 127 for a lane outside 11..42. Any thread; no lock, no allocation. */
    int automationLaneClock (int lane) const noexcept;

    /** The lane's clock code from its live record only; 127 for a lane outside 11..42. */
    int automationLaneClockRaw (int lane) const noexcept;

    /** Where the lane's clock stands: the followed rhythm voice's or chord part's step counter (0
        while that clock is not running, never below 0), else the fallback as given. Any thread. */
    std::int64_t automationLanePosition (int lane, std::int64_t fallback) const noexcept;

    /** The same for a clock code the caller already holds. */
    std::int64_t clockPosition (int clock, std::int64_t fallback) const noexcept;

    /** How many of the lanes 11..42 read 127 (free) from their live records. */
    int countUnclockedAutomationLanes() const noexcept;

    /** The first lane 11..42 whose live clock code equals clock; -1 for 127 or when none does. */
    int automationLaneWithClock (int clock) const noexcept;

    /** Takes the first free lane into use on the clock, as one "automation-assign" transaction:
        sets its clock, gives a lane without values random ones, sets its generator settings and
        seeds its deviation values when it has none. Returns the lane, or -1 (for 127, or when no
        lane is free) without opening a transaction. Message thread. */
    int assignAutomationLane (int clock);

    /** Gives a lane 11..42 back, as one "automation-disconnect" transaction: empties its node and
        deviation node, zeroes its steps in both melodic value planes, resets its seven settings
        and clears the macros aimed at them. Other lanes: nothing. Message thread. */
    void disconnectAutomationLane (int lane);

    /** An automation lane (11..42) with an output type; false for every other lane. */
    bool automationLaneHasType (int lane) const noexcept;

    std::array<AutomationLaneRecord, numLanes> lanes;
    std::array<LaneSettingsRecord, numLanes> settings;
    std::array<LaneStateRecord, numLanes> states;

    /** Each lane's "fxSlotB" as the hosted plug-in side reads it, -1 for none; set when the lane
        is bound. */
    std::array<std::atomic<std::int32_t>, numLanes> effectSlots {};
    SelkorEngine& engine;

    JUCE_DECLARE_NON_COPYABLE (AutomationLaneBlock)
};
