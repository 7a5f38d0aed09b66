/*
 * Fills the snapshot with its starting values and copies macro target text into fixed-size fields.
 * The reset zeroes the whole object first and then sets just the values that start at something
 * else, so a field without a line here starts at zero.
 */
#include "EngineSnapshot.h"

#include <cstring>

void EngineSnapshot::resetToFreshValues() noexcept
{
    std::memset (static_cast<void*> (this), 0, sizeof (*this));

    rhythm.speed = 4;
    rhythm.swing = 50.0f;
    rhythm.swingGrid = 1;
    rhythm.channel = 16;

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
    global.bpm = 110.0f;
    global.swing = 50.0f;
    global.swingGrid = 1;
}

void EngineSnapshot::copyMacroTarget (char (&field)[macroTargetBytes], const char* utf8) noexcept
{
    size_t length = utf8 != nullptr ? std::strlen (utf8) : 0;

    if (length > macroTargetBytes - 1)
    {
        length = macroTargetBytes - 1;

        // Back off to the start of a character, so the cut never leaves half of one.
        while (length > 0 && (static_cast<unsigned char> (utf8[length]) & 0xC0) == 0x80)
            --length;
    }

    // A null source counts as length zero and must not reach memcpy.
    if (length > 0)
        std::memcpy (field, utf8, length);

    // The length is at most macroTargetBytes - 1, so this writes at least one terminator and
    // clears any older text.
    std::memset (field + length, 0, macroTargetBytes - length);
}
