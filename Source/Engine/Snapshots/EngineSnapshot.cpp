/*
 * Gives a snapshot its starting values and answers the lane and macro questions asked of a built
 * one. The reset and the target copy write; the other methods only read, so threads sharing a
 * snapshot can call them side by side. Lane numbers form one range, split here between the melodic
 * and the automation tables. Macros are matched by slot mask or by target text, and one formula
 * turns a knob position into a value.
 */
#include "Engine/Snapshots/EngineSnapshot.h"

#include "Sequencer/StepClock.h"

#include <cmath>
#include <cstring>

void EngineSnapshot::resetToFreshValues() noexcept
{
    // Has to come first, since it would wipe any value set before it.
    std::memset (static_cast<void*> (this), 0, sizeof (*this));

    rhythm.speed = 4;
    rhythm.swing = 50.0f;
    rhythm.swingGrid = 1;
    rhythm.channel = 16;
    rhythm.laneMacrosIdle = 1;   // no macro has a target yet
    rhythm.stepCache.clear();

    for (auto& voice : rhythm.voices)
    {
        voice.note = -1;

        for (auto& step : voice.steps)
        {
            step.probability = 100;
            step.ratioA = 1;
            step.ratioB = 1;
            step.note = -1;
        }
    }

    chord.genScale = -1;
    chord.speed = 3;
    chord.channel = 3;

    for (auto& lane : automation.lanes)
        lane.settings[AutomationLane::rangeMaxPosition] = 100;

    global.channelA = 1;
    global.channelB = 2;
    global.timeSigNumerator = 4;
    global.timeSigDenominator = 4;
    global.bpm = (float) StepClock::defaultTempo;
    global.swing = 50.0f;
    global.swingGrid = 1;
}

void EngineSnapshot::copyMacroTarget (char (&field)[macroTargetBytes], const char* utf8) noexcept
{
    size_t length = utf8 != nullptr ? std::strlen (utf8) : 0;

    if (length > macroTargetBytes - 1)
    {
        // With a three-byte character at bytes 62 to 64, length starts at 63, finds a continuation
        // byte there, and stops at 62, the character's first byte, which is then left out.
        length = macroTargetBytes - 1;

        // Back off to the start of a character, so the cut never leaves half of one.
        while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xC0) == 0x80)
            --length;
    }

    if (length > 0)
        std::memcpy (field, utf8, length);

    // At least one byte is always left to zero here, which terminates the text and clears the tail
    // of a longer earlier target.
    std::memset (field + length, 0, macroTargetBytes - length);
}

//==============================================================================
const EngineSnapshot::LaneSettings* EngineSnapshot::laneSettings (int lane) const noexcept
{
    if (lane >= 0 && lane < numFixedLanes)
        return &melodic.laneSettings[(size_t) lane];

    if (lane >= numFixedLanes && lane < numLanes)
        return &automation.laneSettings[(size_t) (lane - numFixedLanes)];

    return nullptr;
}

const EngineSnapshot::LaneState* EngineSnapshot::laneState (int lane) const noexcept
{
    if (lane >= 0 && lane < numFixedLanes)
        return &melodic.laneStates[(size_t) lane];

    if (lane >= numFixedLanes && lane < numLanes)
        return &automation.laneStates[(size_t) (lane - numFixedLanes)];

    return nullptr;
}

bool EngineSnapshot::laneHidden (int lane) const noexcept
{
    return lane >= 0 && lane < numFixedLanes && melodic.laneHidden[(size_t) lane] != 0;
}

int EngineSnapshot::laneStepValue (int step, int lane, bool antiPattern) const noexcept
{
    if (step < 0 || step >= maxSteps || lane < 0 || lane >= numLanes)
        return 0;

    // The step is checked against the table size, not the pattern's step count.
    const auto& steps = antiPattern ? melodic.antiSteps : melodic.patternSteps;
    return steps[(size_t) step][(size_t) lane];
}

std::uint32_t EngineSnapshot::macrosTargeting (const ModulationTarget& target, bool& found) const noexcept
{
    found = true;

    if (target.slotFound)
    {
        if (target.slot >= 0 && target.slot < global.modulationSlotCount)
            return global.modulationMasks[(size_t) target.slot];

        found = false;
        return 0;
    }

    std::uint32_t mask = 0;

    // Macros 1 and 3 matching give binary 101. An id longer than 63 bytes matches none, and the
    // check for an empty target keeps unassigned macros from matching an empty id.
    for (int j = 0; j < numMacros && target.id != nullptr; ++j)
        if (std::strncmp (global.macros[(size_t) j].target, target.id, macroTargetBytes) == 0
            && global.macros[(size_t) j].target[0] != '\0')
            mask |= 1u << j;

    return mask;
}

bool EngineSnapshot::anyMacroTargetStarts (const char* prefix) const noexcept
{
    const auto upper = [] (char c) noexcept { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
    const auto length = std::strlen (prefix);

    for (const auto& macro : global.macros)
    {
        // A prefix that fills the field or more cannot match, which also keeps the index inside
        // it. An empty prefix matches at once.
        auto matches = length < (size_t) macroTargetBytes;

        for (size_t i = 0; i < length && matches; ++i)
            matches = upper (macro.target[i]) == upper (prefix[i]);

        if (matches)
            return true;
    }

    return false;
}

double EngineSnapshot::macroPull (double value, double minimum, double maximum) noexcept
{
    // Knob positions count to 5 decimals, so a value that went through text or a host's float
    // modulates as the stored one did.
    const auto position = std::round (value * 100000.0) / 100000.0;
    // Position 0.5 in a range of 0 to 100 gives 1.5 * 0.5 * 100 = 75. Nothing is clamped, so a
    // position beyond -1..1 lands outside the range.
    return (position + 1.0) * 0.5 * (maximum - minimum) + minimum;
}

double EngineSnapshot::macroPull (const Macro& macro) noexcept
{
    return macroPull ((double) macro.value, (double) macro.minimum, (double) macro.maximum);
}
