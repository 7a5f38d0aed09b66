#pragma once

#include <juce_core/juce_core.h>

#include <array>

class SelkorEngine;

/** The lanes that code addresses by name. 11 + n - 1 is automation lane n (1..32). */
enum LaneIndex
{
    muteLane = 0,
    deviceLane,
    accentLane,
    slideLane,
    ratchetLane,
    lengthLane,
    octaveLane,
    phraseLane,       // named "pattern": switches a step between the pattern and its anti-pattern
    keyLane,
    velocityLane,
    entropyLane,
    firstAutomationLane,
    lastAutomationLane = firstAutomationLane + 31
};

/** The 43 lanes that every part of the program addresses by one index: 0 mute, 1 device,
    2 accent, 3 slide, 4 ratchet, 5 length, 6 octave, 7 pattern (shown as "Phrase"), 8 key,
    9 velocity, 10 entropy, 11 to 42 the automation lanes "automat1" to "automat32".

    Each lane has a name (used in node names and lane commands), a parameter prefix and a display
    name, and seven generator parameter ids ("MUTE:ITERATIONS" ... "AUTOMAT32:PULSES") kept as
    fixed texts so the audio thread can read them. The engine owns one and fills the ids once while
    it is constructed; afterwards any thread reads it. */
class LaneDefinitions
{
public:
    static constexpr int numLanes = 43;
    static constexpr int numFixedLanes = 11;
    static constexpr int numParameterKinds = 7;

    /** The suffixes of the generator parameter ids, in id order. */
    enum ParameterKind
    {
        iterations = 0,
        repeats,
        rotation,
        threshold,
        split,
        baseline,
        pulses
    };

    static constexpr std::array<const char*, numParameterKinds> parameterSuffixes {
        "ITERATIONS", "REPEATS", "ROTATION", "THRESHOLD", "SPLIT", "BASELINE", "PULSES"
    };

    /** Lane names in index order ("mute" ... "automat32"). */
    static const std::array<const char*, numLanes>& names() noexcept;

    /** Parameter prefixes in index order ("MUTE" ... "AUTOMAT32"). */
    static const std::array<const char*, numLanes>& prefixes() noexcept;

    explicit LaneDefinitions (SelkorEngine& owner);

    /** Formats the 43 x 7 parameter ids; the engine calls it once during construction. */
    void fillParameterIds();

    /** The id of a lane's parameter of the given kind, e.g. "OCTAVE:THRESHOLD"; empty text for
        a lane or kind out of range, or before fillParameterIds. */
    const char* parameterId (int lane, int kind) const noexcept;

    /** "Mute" ... "Automation 32", in index order. */
    const juce::StringArray& getDisplayNames() const noexcept { return displayNames; }

    SelkorEngine& getEngine() const noexcept { return engine; }

private:
    using FixedId = std::array<char, 64>;  // at most 63 characters and the terminating zero

    std::array<std::array<FixedId, numParameterKinds>, numLanes> parameterIds {};
    juce::StringArray displayNames;
    SelkorEngine& engine;

    JUCE_DECLARE_NON_COPYABLE (LaneDefinitions)
};

/** The index 0..42 of the first entry of a lane table (LaneDefinitions::names() or prefixes())
    that equals name exactly, case included; -1 for a name that is not there or null. */
int laneIndexOfName (const std::array<const char*, LaneDefinitions::numLanes>& table, const char* name) noexcept;

/** Where a step's deviation value sits in a lane's list of values on a pass. */
struct LaneValuePosition
{
    int index = 0;          // entry 0..2047 of the list
    int rotatedStep = 0;    // the step's place in the lane after the rotation, 0..length - 1
    bool active = true;     // the step's quarter plays the lane's iterations (else block 0 always)
};

/** The entry of a lane's value list that a step uses on a pass. A lane keeps `iterations` blocks of
    length values (length at least 1), plays each for `repeats` passes (both held in 1..16) and
    cycles through them; the quarters of the lane whose bit in activeQuarters is clear always use
    block 0. rotationPercent shifts the steps by that share of the length. Pure; any thread. */
LaneValuePosition laneValuePosition (int step, int pass, int length, int iterations, int repeats,
                                     int activeQuarters, float rotationPercent) noexcept;

/** laneValuePosition's index alone. */
int laneValueIndex (int step, int pass, int length, int iterations, int repeats, int activeQuarters,
                    float rotationPercent) noexcept;
