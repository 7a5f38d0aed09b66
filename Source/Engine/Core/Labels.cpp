/*
 * Turns lane numbers, pattern slots, seeds and hues into the text and colours shown for them. Slot
 * names work both ways: patternSlotName writes a name and parsePatternSlotName reads one back.
 * Variant keys rely on how both treat bad input: a name that fails to parse passes through as slot
 * -1 and ends as an empty key.
 */
#include "Engine/Core/Labels.h"
#include "Selkor.h"

#include <cmath>

namespace selkor
{
juce::String formatLaneLabel (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    return juce::String::charToString (juce::CharacterFunctions::toUpperCase (text[0])) + text.substring (1);
}

juce::String chordDeviationLaneName (int lane)
{
    if (lane < 0 || lane >= (int) chordDeviationLaneNames.size())
        return "lane " + juce::String (lane);

    return formatLaneLabel (chordDeviationLaneNames[(size_t) lane]);
}

juce::String patternSlotName (int slot)
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends.
    if ((unsigned int) slot >= 128u)
        return {};

    // Sixteen slots make a bank: slot 37 gives 37 / 16 = 2, so 'C', and 37 % 16 + 1 = 6, so "C06".
    return juce::String::charToString ((juce::juce_wchar) ('A' + slot / 16))
         + juce::String (slot % 16 + 1).paddedLeft ('0', 2);
}

const juce::StringArray& allPatternSlotNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray all;

        for (int slot = 0; slot < 128; ++slot)
            all.add (patternSlotName (slot));

        return all;
    }();

    return names;
}

int parsePatternSlotName (const juce::String& text)
{
    const auto name = text.trim().toUpperCase();

    // A lone letter is a plain index, not a bank: "B" gives 1, while "B01" gives 16. It also runs
    // to L, past the last bank, H.
    if (name.length() == 1 && name[0] >= 'A' && name[0] <= 'L')
        return (int) (name[0] - 'A');

    if (name.length() != 3 || name[0] < 'A' || name[0] > 'H'
        || ! juce::CharacterFunctions::isDigit (name[1]) || ! juce::CharacterFunctions::isDigit (name[2]))
        return -1;

    const auto number = (int) (name[1] - '0') * 10 + (int) (name[2] - '0');

    // Two digits can spell 00 or 17 to 99, which would otherwise land in another bank or outside
    // the slots.
    if (number < 1 || number > 16)
        return -1;

    return (int) (name[0] - 'A') * 16 + number - 1;
}

juce::String variantKey (int slot)
{
    const auto name = patternSlotName (slot);
    // Without this test a slot out of range would give the bare prefix, which could pass for a
    // key.
    return name.isEmpty() ? juce::String() : variantPrefix + name;
}

juce::String variantKeyForName (const juce::String& name)
{
    return variantKey (parsePatternSlotName (name));
}

juce::String romanNumeralLabel (int degreeIndex, const ChordShape& shape)
{
    return degreeLabel (degreeIndex, shape);
}

juce::Colour seedColour (std::int64_t seed)
{
    // The magnitude, so that a seed and its negation share a colour; the lowest value stays apart.
    const auto s = seed < 0 ? (std::uint64_t) 0 - (std::uint64_t) seed : (std::uint64_t) seed;
    // Seed 1234 gives hue 0.0001234, saturation 34 / 1000 + 0.6 = 0.634 and brightness 34 / 1000 +
    // 0.7 = 0.734. The added constants keep every seed's colour strong and bright.
    return juce::Colour::fromHSV ((float) (s % 10000000u) / 10000000.0f, (float) (s % 400u) / 1000.0f + 0.6f,
                                  (float) (s % 300u) / 1000.0f + 0.7f, 1.0f);
}

juce::Colour deriveAccentColour (juce::Colour colour, bool keep)
{
    if (keep)
        return colour;

    const auto argb = colour.getARGB();
    const auto hue = colour.getHue() * 360.0f;
    float newHue = 0.0f, brightness = 0.0f;

    // Whole ARGB values are compared, so these matches need full opacity; a half-transparent red
    // goes on to the hue rules below.
    if (argb == 0xFFFF0000u)
    {
        newHue = 15.0f;
        brightness = 0.62f;
    }
    else if (argb == 0xFF1414FFu || argb == 0xFF6C6CFFu)
    {
        newHue = 190.0f;
        brightness = 0.52f;
    }
    else if (argb == 0xFFA563F0u)
    {
        newHue = 305.0f;
        brightness = 0.55f;
    }
    else if (std::abs (hue - 125.0f) < 0.5f)
    {
        newHue = 60.0f;
        brightness = 0.5f;
    }
    else
    {
        // Both limits are exclusive: hue 120 moves back to 100, while 60 and 200 move on to 80 and
        // 220. Hue 350 becomes 370, which the fmod below wraps to 10.
        newHue = hue > 60.0f && hue < 200.0f ? hue - 20.0f : hue + 20.0f;
        brightness = juce::jmin (colour.getBrightness(), 0.55f);
    }

    return juce::Colour::fromHSV (std::fmod (newHue / 360.0f + 1.0f, 1.0f), 1.0f, brightness, colour.getFloatAlpha());
}

juce::Colour hueColour (float degrees)
{
    // A hue that is not a number reads as red rather than spreading NaN into the colour.
    const auto finite = std::isfinite (degrees) ? degrees : 0.0f;
    // fmod keeps the sign of its input, hence the added turn: -30 becomes 330. The outer fmod
    // takes that turn off again for positive input: 30 becomes 390, then 30.
    const auto wrapped = std::fmod (std::fmod (finite, 360.0f) + 360.0f, 360.0f);
    return juce::Colour::fromHSV (wrapped / 360.0f, 1.0f, 0.5f, 1.0f);
}
}
