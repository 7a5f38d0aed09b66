#pragma once

#include "Engine/Parameters/ModulationTarget.h"
#include "Sequencer/RhythmStepCache.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Chords/ChordShape.h"

#include <array>
#include <cstdint>
#include <type_traits>

/** An immutable copy of every value playback reads: the three sequencers' steps and lanes, the
    automation lanes, the macros, routing and tempo. The engine keeps six of them, allocated once,
    rebuilds a free one in place on the message thread and publishes it by pointer; the audio
    thread and the MIDI input pin one for the length of their work and read it without locks.

    One flat record without pointers or heap members, so a build is a run of plain stores and a
    reader never follows anything the builder might change. */
struct EngineSnapshot
{
    static constexpr int maxSteps = 128;
    static constexpr int maxLaneValues = percentTableSize;
    static constexpr int numLanes = 43;
    static constexpr int numFixedLanes = 11;
    static constexpr int numAutomationLanes = 32;
    static constexpr int numRhythmVoices = RhythmStepCache::numVoices;
    static constexpr int numVoiceLanes = 4;
    static constexpr int numChordLanes = 6;
    static constexpr int numMacros = 16;
    static constexpr int maxModulationSlots = 1280;
    static constexpr int macroTargetBytes = 64;

    /** A melodic step: the 43 lane values, then the trig condition and the micro-timing (the
        positions of MelodicStepRecord). */
    using MelodicStep = std::array<std::int32_t, numLanes + 6>;

    /** Iterations, repeats, impact, threshold, pulses, rotation, baseline. */
    using LaneSettings = std::array<std::int32_t, 7>;

    struct LaneState
    {
        std::int64_t seed;
        std::int32_t iteration;
        std::array<std::int32_t, maxLaneValues> values;
    };

    struct DeviationLane
    {
        LaneSettings settings;
        std::array<std::int32_t, maxLaneValues> values;
    };

    struct Melodic
    {
        std::int32_t patternStepCount;
        std::int32_t patternRootKey;
        std::int32_t phraseZoom;
        std::int32_t zoomAmount;        // phraseZoom after this snapshot's macros, -100..100
        std::int32_t zoomAmountKnown;   // 0 when the zoom's macro slot lies beyond the copied masks
        std::array<MelodicStep, maxSteps> patternSteps;
        std::int32_t antiStepCount;
        std::int32_t antiRootKey;
        std::array<MelodicStep, maxSteps> antiSteps;   // read where the phrase lane fires
        std::array<LaneSettings, numFixedLanes> laneSettings;
        std::array<LaneState, numFixedLanes> laneStates;
        std::array<std::uint32_t, numFixedLanes> laneHidden;
        std::int32_t deviceSplit, scaleMode, scaleKey, scaleSource;
        std::array<std::int32_t, 12> pitchTable;
        std::int32_t noteLength, noteVelocity, noteRootKey, noteTranspose;
        std::int32_t deviceAOwned, deviceBOwned;
        std::int32_t largestMicro;   // the largest micro-timing of a pattern or anti-pattern step, either way
    };

    struct RhythmStep
    {
        std::int32_t trig, accent, ratchet, humanize, micro, probability, condition, ratioA, ratioB, ratioNegated,
                     note, velocity, length;
        std::int64_t intervals;   // packed 7-bit offsets
        std::int32_t origin;
    };

    struct RhythmVoice
    {
        std::int32_t note, channel, velocityLow, velocityHigh, hidden, muted, deviceOwned, frozen, voiceSteps,
                     voiceSwing, voiceNudge;
        std::int64_t genSeed;
        std::int32_t drumKind;   // the demo synthesizer's drum sound
        std::array<RhythmStep, maxSteps> steps;
        std::array<DeviationLane, numVoiceLanes> lanes;   // trigger, accent, ratchet, humanize
    };

    struct Rhythm
    {
        std::int32_t patternLength;
        std::int32_t speed;          // "RHYTHM:SPEED" choice index
        float swing;
        std::int32_t swingGrid;
        std::int32_t channel;
        std::uint16_t usedChannelMask;
        std::int32_t laneMacrosIdle;   // 1: no macro aims at a voice's lane setting (a "RHYTHM:L" target)
        std::int32_t largestMicro;     // the largest micro-timing of a voice's step, either way
        std::int32_t ownSwingOrNudge;  // 1: some voice swings or is nudged on its own
        std::array<RhythmVoice, numRhythmVoices> voices;
        RhythmStepCache stepCache;   // the voices' rows as the step reader asks them
    };

    struct ChordStep
    {
        std::int32_t key, octave, inversion, hold, mute, accent, slide;
        ChordShape shape;
        std::array<std::int32_t, numChordLanes> deviationFlags;
        std::int32_t couple;
    };

    struct Chord
    {
        std::int32_t stepCount;
        std::array<DeviationLane, numChordLanes> lanes;   // six settings and a zero
        std::uint64_t usedDeviationMask;    // bit n: some step carries deviation flag n
        std::uint32_t hiddenLaneMask;       // bit n: deviation lane n is hidden
        std::int32_t rootKey, genScale, speed, channel;
        std::array<ChordStep, maxSteps> steps;
    };

    /** The automation lane record's numbers from "type" to "parameter_nrpn_default_value". */
    struct AutomationLane
    {
        static constexpr int rangeMaxPosition = 7;
        static constexpr int clockCodePosition = 8;   // "sequencer"

        std::array<std::int32_t, 19> settings;
        std::array<std::int32_t, maxSteps> steps;
    };

    struct Automation
    {
        std::array<AutomationLane, numAutomationLanes> lanes;
        std::array<LaneSettings, numAutomationLanes> laneSettings;
        std::array<LaneState, numAutomationLanes> laneStates;
    };

    struct Macro
    {
        float value, minimum, maximum;
        char target[macroTargetBytes];   // UTF-8, always zero-terminated
    };

    struct Global
    {
        std::array<Macro, numMacros> macros;
        std::int32_t modulationSlotCount;
        std::array<std::uint32_t, maxModulationSlots> modulationMasks;   // bit n: macro n + 1 targets the slot
        float speed;   // "SPEED" choice index
        std::int32_t channelA, distributeA, channelB, distributeB, baseAccent, inputMode, outputMode, syncType,
                     timeSigNumerator, timeSigDenominator;
        float bpm;
        std::int32_t virtualMidi;
        float swing;
        std::int32_t swingGrid, humanizeAmount, trigSeed;
    };

    /** Where the parts send: each rhythm voice's channel and note, the melodic lines' and the
        chord part's channels. Playback reads the live routes; a snapshot that becomes current at
        a pass boundary brings its own in with it, so a switched pattern's kit lands with it. */
    struct Routes
    {
        std::array<std::int32_t, numRhythmVoices> voiceChannels, voiceNotes;
        std::int32_t lineA, lineB, chord;
    };

    std::int64_t sequence;   // 0 until a build writes it; the first build writes 1
    std::int32_t variantIndex;   // the pattern slot current when it was built, -1 when none was
    Routes routes;
    Melodic melodic;
    Rhythm rhythm;
    Chord chord;
    Automation automation;
    Global global;

    /** Writes the values of a buffer that no build has filled: 110 bpm in 4/4, rhythm speed 1/16,
        swing 50 % on every second step, rhythm channel 16, voices without a note whose steps
        always fire on a 1:1 cycle (and a step cache in which nothing plays), no generated chord
        scale, chord speed 1/1 on channel 3, every automation range reaching 100, lines A and B on
        channels 1 and 2; everything else 0. */
    void resetToFreshValues() noexcept;

    //==============================================================================
    // What the lane evaluation and the macro modulation read from a pinned snapshot.

    /** Lane 0..42's settings (iterations .. baseline) and deviation state; null outside. */
    const LaneSettings* laneSettings (int lane) const noexcept;
    const LaneState* laneState (int lane) const noexcept;

    /** A fixed lane's melodic deviation lane is hidden; false for other lanes. */
    bool laneHidden (int lane) const noexcept;

    /** The stored value of lane 0..42 at step 0..127 of the pattern or the anti-pattern; 0 outside. */
    int laneStepValue (int step, int lane, bool antiPattern) const noexcept;

    /** Bit j set when macro j + 1 targets the setting: the slot's mask when the target has a slot
        below the copied mask count; without a slot, the macros whose target text equals the id.
        found is false when the slot lies beyond the copied masks (the live table answers then). */
    std::uint32_t macrosTargeting (const ModulationTarget& target, bool& found) const noexcept;

    /** A macro's pull in its own range: its value rounded to 5 decimals, mapped from -1..1 onto
        minimum..maximum. The one formula for the snapshot's macros and the live ones; no
        allocation, any thread. */
    static double macroPull (double value, double minimum, double maximum) noexcept;

    /** Whether some macro's target starts with prefix, letters in any case. */
    bool anyMacroTargetStarts (const char* prefix) const noexcept;
    static double macroPull (const Macro& macro) noexcept;

    /** Copies text into the macro target field: cut to 63 bytes at a whole UTF-8 character,
        zero-terminated. */
    static void copyMacroTarget (char (&field)[macroTargetBytes], const char* utf8) noexcept;
};

static_assert (std::is_trivially_copyable_v<EngineSnapshot>, "a snapshot is rebuilt by plain stores");
static_assert (std::is_trivially_copyable_v<ChordShape>);
