/*
 * Works out step lengths, chord settings and the pattern's overall cycle from the engine's current
 * values. Speed and tempo come from the pinned snapshot when there is one, else from the live
 * cached values; a speed index becomes a power-of-two factor, which with the tempo gives
 * milliseconds per step. Mute and chord getters read host parameters through pointers that are
 * looked up once and then kept. For the cycle, each counted lane reports after how many passes it
 * repeats, and the least common multiple of those counts is the pattern's length.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>
#include <limits>

namespace
{
    constexpr int numSpeedChoices = 7;        // "1/1" .. "1/64"
    constexpr int numChordSpeedChoices = 10;  // "8/1" .. "1/64"
    constexpr int onOffRange = 2;

    // Casting NaN or infinity to int is undefined, so both become -1, an index the factor lookup
    // answers with its fallback of 1.0.
    int roundedIndex (float value) noexcept
    {
        return std::isfinite (value) ? (int) value : -1;
    }
}

//==============================================================================
float SelkorEngine::speedFactorForIndex (int index) noexcept
{
    // Factor 1.0 is a sixteenth-note step at index 4, and each index up doubles the speed: index 0
    // gives 1/16 (a whole note), index 6 gives 4 (a sixty-fourth).
    return index >= 0 && index < numSpeedChoices ? std::ldexp (1.0f, index - 4) : 1.0f;
}

// The chord list has three slower choices in front, so the same note length sits three places
// later than in the other list: "1/16" is index 7 here, not 4. An index out of range plays whole
// notes, the factor of index 3.
float SelkorEngine::chordSpeedFactorForIndex (int index) noexcept
{
    return index >= 0 && index < numChordSpeedChoices ? std::ldexp (1.0f, index - 7) : 1.0f / 16.0f;
}

double SelkorEngine::stepLengthMs (double factor, double bpm) noexcept
{
    // Written as negated comparisons so that NaN is caught along with zero and negative values.
    // The result is then 0, which callers must not take for a playable step length.
    if (! (factor > 0.0) || ! (bpm > 0.0))
        return 0.0;

    // A quarter note lasts 60000 / bpm ms and a sixteenth a quarter of that, hence 15000. At 120
    // bpm factor 1 gives 125 ms, and factor 1/16 gives 2000 ms.
    return 15000.0 / (factor * bpm);
}

float SelkorEngine::getMelodicSpeedFactor() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return speedFactorForIndex (roundedIndex (snapshot != nullptr ? snapshot->global.speed : loadCached (crossThread.cachedValues.speed)));
}

float SelkorEngine::getRhythmSpeedFactor() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return speedFactorForIndex (snapshot != nullptr ? snapshot->rhythm.speed : loadCached (rhythmSequencer.speed));
}

float SelkorEngine::getChordSpeedFactor() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return chordSpeedFactorForIndex (snapshot != nullptr ? snapshot->chord.speed : loadCached (chordSequencer.speed));
}

// The factor getter picks between snapshot and live values by the same test, so with a snapshot
// pinned throughout, tempo and speed both come from it.
double SelkorEngine::getMelodicStepMs() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto bpm = snapshot != nullptr ? snapshot->global.bpm : loadCached (crossThread.cachedValues.bpm);
    return stepLengthMs (getMelodicSpeedFactor(), bpm);
}

double SelkorEngine::getRhythmStepMs() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto bpm = snapshot != nullptr ? snapshot->global.bpm : loadCached (crossThread.cachedValues.bpm);
    return stepLengthMs (getRhythmSpeedFactor(), bpm);
}

//==============================================================================
const std::atomic<float>* SelkorEngine::keptParameter (std::atomic<std::atomic<float>*>& kept, const char* id) const noexcept
{
    // Once found, the pointer is reused, which spares the lookup by text id on later calls. Each
    // id therefore needs its own slot.
    if (auto* found = kept.load())
        return found;

    // Not found stays null, so the next call looks again.
    auto* found = parameters.getRawParameterValue (id);
    kept.store (found);
    return found;
}

bool SelkorEngine::isMelodicMuted() const noexcept
{
    const auto* value = keptParameter (crossThread.melodicMuteParameter, "MELODIC:MUTE");
    // The switch is stored as a float, so the halfway point decides. A parameter that is not found
    // counts as not muted.
    return value != nullptr && value->load() >= 0.5f;
}

bool SelkorEngine::isRhythmMuted() const noexcept
{
    const auto* value = keptParameter (crossThread.rhythmMuteParameter, "RHYTHM:MUTE");
    return value != nullptr && value->load() >= 0.5f;
}

bool SelkorEngine::isChordMuted() const noexcept
{
    const auto* value = keptParameter (crossThread.chordMuteParameter, "CHORD:MUTE");
    return value != nullptr && value->load() >= 0.5f;
}

// Turns a percentage into a fraction after modulation, so 75 gives 0.75 and a value modulated up
// to 130 stops at 1. Without a parameter the length is one half.
float SelkorEngine::chordLengthOf (const std::atomic<float>* parameterValue) const noexcept
{
    if (parameterValue == nullptr)
        return 0.5f;

    const auto percent = modulatedParameterValue ("CHORD:LENGTH", parameterValue->load());
    return juce::jlimit (0.0f, 1.0f, percent / 100.0f);
}

float SelkorEngine::getChordLength() const noexcept
{
    return chordLengthOf (keptParameter (crossThread.chordLengthParameter, "CHORD:LENGTH"));
}

int SelkorEngine::getChordVelocity() const noexcept
{
    const auto* value = keptParameter (crossThread.chordVelocityParameter, "CHORD:VELOCITY");

    // The engine's own stored velocity stands in when there is no parameter, and it is clamped but
    // not modulated.
    if (value == nullptr)
        return juce::jlimit (0, 100, crossThread.chordVelocity.load());

    return juce::jlimit (0, 100, juce::roundToInt (modulatedParameterValue ("CHORD:VELOCITY", value->load())));
}

int SelkorEngine::getChordKey() const noexcept
{
    const auto* value = keptParameter (crossThread.chordKeyParameter, "CHORD:KEY");

    if (value == nullptr)
        return 0;

    // Unlike length and velocity, the key is read without modulation.
    return juce::jlimit (0, 11, juce::roundToInt (value->load()));
}

int SelkorEngine::getChordScaleIndex (int fallbackIndex) const noexcept
{
    const auto* value = keptParameter (crossThread.chordScaleParameter, "CHORD:SCALE");

    // 0 is the chromatic row and 37 the external chords: neither names a scale of the chords.
    if (value != nullptr)
        if (const auto index = juce::roundToInt (value->load()); index >= 1 && index <= 36)
            return index;

    return juce::jlimit (0, selkor::numScales - 1, fallbackIndex);
}

//==============================================================================
std::int64_t SelkorEngine::greatestCommonDivisor (std::int64_t a, std::int64_t b) noexcept
{
    // Euclid's method: (12, 18) goes to (18, 12), (12, 6), (6, 0) and returns 6. If b is 0 at the
    // start, a comes back unchanged.
    while (b != 0)
    {
        const auto remainder = a % b;
        a = b;
        b = remainder;
    }

    return a;
}

std::int64_t SelkorEngine::leastCommonMultiple (std::int64_t a, std::int64_t b) noexcept
{
    // Signs do not matter to a common multiple: without taking both as magnitudes (-4, 6) gave -12.
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;

    // Two zeros would have a common divisor of 0, and the division below would then divide by it.
    if (a == 0 || b == 0)
        return 0;

    // Dividing before multiplying keeps the intermediate value small: for 4 and 6 it is 6 * (4 /
    // 2) = 12.
    return b * (a / greatestCommonDivisor (a, b));
}

int SelkorEngine::patternCycleLengthOf (const int* passCycles, int count) noexcept
{
    constexpr auto saturated = (std::int64_t) std::numeric_limits<std::int32_t>::max();
    std::int64_t length = 1;

    // Many lanes with coprime cycles can pass the 32-bit range: stop at its maximum.
    for (int i = 0; i < count && passCycles != nullptr; ++i)
    {
        // Counts below 1 are taken as 1, so they leave the length alone. Cycles 3, 4 and 6 build
        // up as 3, 12, 12; an empty or null list gives 1.
        length = leastCommonMultiple (length, std::max (1, passCycles[i]));

        if (length >= saturated)
            return (int) saturated;
    }

    return (int) length;
}

int SelkorEngine::collectLaneStates (LaneCycle* out, int capacity) const noexcept
{
    int count = 0;

    const auto add = [&] (int lane, const LaneSettingsRecord& settings, bool isAutomation)
    {
        if (count >= capacity)
            return;

        // Both counts as the macros move them, halves to even, so a knob halfway between two
        // counts gives the cycle the lane plays.
        const auto modulated = [&] (int parameter, const juce::CachedValue<AtomicWrapper<std::int32_t>>& stored)
        {
            const auto value = modulatedParameterValue (lanes.parameterId (lane, parameter), (float) loadCached (stored));
            return juce::jlimit (1, 16, Utility::nearestInt (value));
        };

        const auto iterations = modulated (LaneDefinitions::iterations, settings.values[LaneSettingsRecord::iterationsSetting]);
        const auto repeats = modulated (LaneDefinitions::repeats, settings.values[LaneSettingsRecord::repeatsSetting]);

        // A lane with one iteration plays the same on every pass, whatever its repeats, so its
        // cycle is 1. With 3 iterations of 2 repeats each it is 6.
        out[count++] = { lane, iterations == 1 ? 1 : iterations * repeats, isAutomation };
    };

    for (int lane = 0; lane < MelodicSequencer::numFixedLanes; ++lane)
        add (lane, melodicSequencer.laneParameters[(size_t) lane], false);

    // Only lanes in use on the melodic clock: a lane that follows a rhythm voice or the chord part
    // (16..47), or runs free (127), repeats with that clock, not with the pattern's lanes.
    constexpr int lastMelodicClock = 15;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
    {
        const auto index = (size_t) (lane - firstAutomationLane);

        if (loadCached (automationLanes.lanes[index].numbers[AutomationLaneRecord::typeNumber]) != 0
            && automationLanes.automationLaneClock (lane) <= lastMelodicClock)
            add (lane, automationLanes.settings[index], true);
    }

    return count;
}

int SelkorEngine::getPatternCycleLength() const noexcept
{
    std::array<LaneCycle, LaneDefinitions::numLanes> active;
    std::array<int, LaneDefinitions::numLanes> cycles {};
    const auto count = collectLaneStates (active.data(), (int) active.size());

    for (int i = 0; i < count; ++i)
        cycles[(size_t) i] = active[(size_t) i].passCycle;

    return patternCycleLengthOf (cycles.data(), count);
}

bool SelkorEngine::patternLaneFires (int step, int start, int length, int pass, int extra) const noexcept
{
    // Keeps the remainder below from dividing by zero.
    length = std::max (1, length);
    // Floored, so a step far before the window still lands inside it.
    const auto offset = ((step - start) % length + length) % length;
    // With start 4 and length 8, step 1 gives -3, which is lifted to 5, so the lane is read at
    // index 9.
    const auto index = start + offset;
    return laneValueAt (phraseLane, pass, index, start, length, nullptr, onOffRange, nullptr, extra) != 0;
}
