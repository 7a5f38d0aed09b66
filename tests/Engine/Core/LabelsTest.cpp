/*
 * Checks the texts and colours the engine derives for display: pattern slot names and the keys
 * made from them, chord lane names, Roman numerals, accent colours and hues. Slot names are tested
 * in both directions, from number to name and back, because the variant keys build on both. Input
 * out of range gives an empty text, -1, a clamped degree or a wrapped hue, depending on the
 * helper.
 */
#include "Engine/Core/Labels.h"
#include "Selkor.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <vector>

TEST (Labels, PatternSlotNames)
{
    struct Case { int slot; const char* name; };

    // Each letter covers 16 slots and the number counts from 1: slot 100 is 6 x 16 + 4, so the
    // seventh letter and the fifth number, G05. Names exist for 0 to 127 only.
    for (const auto& c : { Case { 0, "A01" }, Case { 1, "A02" }, Case { 9, "A10" }, Case { 15, "A16" },
                           Case { 16, "B01" }, Case { 100, "G05" }, Case { 127, "H16" },
                           Case { 128, "" }, Case { 129, "" }, Case { -1, "" }, Case { INT_MIN, "" }, Case { INT_MAX, "" } })
    {
        SCOPED_TRACE (c.slot);
        EXPECT_EQ (selkor::patternSlotName (c.slot), juce::String (c.name));
    }
}

TEST (Labels, PatternSlotNamesAreUniqueAndOrdered)
{
    juce::StringArray names;

    for (int slot = 0; slot < 128; ++slot)
    {
        const auto name = selkor::patternSlotName (slot);
        EXPECT_EQ (name.length(), 3) << slot;
        EXPECT_FALSE (names.contains (name)) << name;
        names.add (name);
    }

    // The number is padded to two digits, so that sorting by text gives the slot order; unpadded,
    // A10 would come before A2.
    auto sorted = names;
    sorted.sort (false);
    EXPECT_EQ (sorted, names);
}

TEST (Labels, AllPatternSlotNamesAreTheNamesInSlotOrder)
{
    const auto& names = selkor::allPatternSlotNames();
    ASSERT_EQ (names.size(), 128);

    for (int slot = 0; slot < 128; ++slot)
        EXPECT_EQ (names[slot], selkor::patternSlotName (slot)) << slot;

    // Equal addresses show that the list is kept and handed out by reference, not built for each
    // call.
    EXPECT_EQ (&names, &selkor::allPatternSlotNames());
    EXPECT_EQ (selkor::formatPatternSlot (18), "B03");
}

TEST (Labels, ParsePatternSlotNames)
{
    struct Case { const char* text; int slot; };

    // A lone letter counts through the first slots, A to L for 0 to 11, while a letter with a
    // number is a full slot name and ends at H. The number needs exactly two digits from 01 to 16,
    // so "A1", "A001" and "A+1" are refused. Case and outer spaces do not matter.
    const Case cases[] {
        { "A", 0 }, { "L", 11 }, { " c ", 2 }, { "a01", 0 }, { "A16", 15 }, { "B01", 16 }, { " b03 ", 18 },
        { "H16", 127 }, { "M", -1 }, { "A17", -1 }, { "I01", -1 }, { "A00", -1 }, { "A1", -1 }, { "A001", -1 },
        { "A+1", -1 }, { "", -1 }, { "AB", -1 }, { "Z99", -1 }, { "1", -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (selkor::parsePatternSlotName (c.text), c.slot);
    }

    // Every slot name reads back as its slot.
    for (int slot = 0; slot < 128; ++slot)
        EXPECT_EQ (selkor::parsePatternSlotName (selkor::patternSlotName (slot)), slot);
}

TEST (Labels, VariantKeys)
{
    struct Case { juce::String key, expected; };

    // Names are parsed and written afresh, so "C" means slot 2 and gives A03. A slot that does not
    // exist gives an empty key, never the bare prefix.
    const Case cases[] {
        { selkor::variantKey (0), "variant:A01" }, { selkor::variantKey (16), "variant:B01" },
        { selkor::variantKey (127), "variant:H16" }, { selkor::variantKey (128), "" }, { selkor::variantKey (-1), "" },
        { selkor::variantKeyForName (" b03 "), "variant:B03" }, { selkor::variantKeyForName ("C"), "variant:A03" },
        { selkor::variantKeyForName ("Z99"), "" }, { selkor::variantKeyForName (""), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.key, c.expected);
}

TEST (Labels, ChordDeviationLaneNamesAreCapitalisedForDisplayOnly)
{
    struct Case { int lane; const char* text; };

    // Six lanes have names; another index yields a text with its number instead of reading past
    // the table.
    for (const auto& c : { Case { 0, "Bright" }, Case { 1, "Add7" }, Case { 2, "Drop5" }, Case { 3, "Invert" },
                           Case { 4, "Octave" }, Case { 5, "Retrig" }, Case { 6, "lane 6" }, Case { -1, "lane -1" } })
    {
        SCOPED_TRACE (c.lane);
        EXPECT_EQ (selkor::chordDeviationLaneName (c.lane), c.text);
    }

    // The node names stay lower case.
    EXPECT_STREQ (selkor::chordDeviationLaneNames[0], "bright");

    EXPECT_EQ (selkor::formatLaneLabel (""), "");
    EXPECT_EQ (selkor::formatLaneLabel ("velocity ramp"), "Velocity ramp");
    EXPECT_EQ (selkor::formatLaneLabel ("Add7"), "Add7");
}

TEST (Labels, RomanNumerals)
{
    struct Case { int degree; std::vector<int> offsets; const char* label; };

    // Degrees count from 0 and are clamped, so 20 gives XII and -3 gives I. A third of 4 semitones
    // makes capitals and one of 3 small letters; 6 adds "o", and 8 over a major third adds "+". A
    // seventh changes nothing. Without a third the case comes from the degree: 5 with { 2, 7 } is
    // still "vi".
    const Case cases[] {
        { 20, {}, "XII" }, { -3, {}, "I" }, { 0, { 4, 7 }, "I" }, { 1, { 3, 7 }, "ii" }, { 6, { 3, 6 }, "viio" },
        { 2, { 4, 8 }, "III+" }, { 4, { 4, 7, 10 }, "V" }, { 3, { 3 }, "iv" }, { 5, { 2, 7 }, "vi" },
        // An augmented fifth over a minor third is no augmented triad.
        { 0, { 3, 8 }, "i" }, { 7, { 4, 6 }, "VIIIo" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto shape = ChordShape::fromIntervals (c.offsets.data(), (int) c.offsets.size());
        EXPECT_EQ (selkor::romanNumeralLabel (c.degree, shape), c.label);
    }
}

TEST (Labels, AccentColours)
{
    struct Case { const char* name; juce::Colour colour; float hue, brightness; };

    const auto withHue = [] (float degrees, float brightness)
    {
        return juce::Colour::fromHSV (degrees / 360.0f, 0.8f, brightness, 1.0f);
    };

    // The hue normally moves by 20 degrees: back for 100 and 199, onwards for 59 and 201, and
    // round the circle for 350, which gives 370 - 360 = 10. Brightness is capped at 0.55, so 0.4
    // stays. The last five rows have targets of their own: pure red goes to 15 instead of 20, and
    // the violet, near hue 268, to 305 instead of 288.
    const Case cases[] {
        { "hue 100", withHue (100.0f, 0.9f), 80.0f, 0.55f },
        { "hue 300", withHue (300.0f, 0.4f), 320.0f, 0.4f },
        { "hue 350 wraps", withHue (350.0f, 0.9f), 10.0f, 0.55f },
        { "hue 59 moves onwards", withHue (59.0f, 0.9f), 79.0f, 0.55f },
        { "hue 201 moves onwards", withHue (201.0f, 0.9f), 221.0f, 0.55f },
        { "hue 199 moves back", withHue (199.0f, 0.9f), 179.0f, 0.55f },
        { "pure red", juce::Colour (0xFFFF0000), 15.0f, 0.62f },
        { "note blue", juce::Colour (0xFF1414FF), 190.0f, 0.52f },
        { "soft blue", juce::Colour (0xFF6C6CFF), 190.0f, 0.52f },
        { "chord violet", juce::Colour (0xFFA563F0), 305.0f, 0.55f },
        { "rhythm green, hue 125", juce::Colour (0xFF00FF15), 60.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto accent = selkor::deriveAccentColour (c.colour, false);
        // Colours are stored with 8 bits per channel, so the hue read back is slightly off and
        // needs a tolerance.
        EXPECT_NEAR (accent.getHue() * 360.0f, c.hue, 1.5f);
        EXPECT_NEAR (accent.getBrightness(), c.brightness, 0.005f);
        EXPECT_NEAR (accent.getSaturation(), 1.0f, 0.005f);
        EXPECT_EQ (accent.getAlpha(), c.colour.getAlpha());
    }

    const juce::Colour translucent (0x80FF0000);
    EXPECT_EQ (selkor::deriveAccentColour (translucent, false).getAlpha(), 0x80);
    // With the flag set the colour comes back unchanged, hue included.
    EXPECT_EQ (selkor::deriveAccentColour (translucent, true), translucent);
}

TEST (Labels, HueColoursMatchTheHsvReference)
{
    // colorsys.hsv_to_rgb (((d % 360) + 360) % 360 / 360, 1.0, 0.5) x 255.
    struct Case { float degrees; float r, g, b; };

    // Angles are wrapped into 0 to 360 first: 725.5 becomes 5.5, and 5.5 / 60 x 127.5 gives a
    // green of 11.69. Likewise -30 becomes 330, with a blue of 63.75.
    const Case cases[] {
        { 0.0f, 127.5f, 0.0f, 0.0f }, { 30.0f, 127.5f, 63.75f, 0.0f }, { 45.0f, 127.5f, 95.62f, 0.0f },
        { 90.0f, 63.75f, 127.5f, 0.0f }, { 180.0f, 0.0f, 127.5f, 127.5f }, { 210.0f, 0.0f, 63.75f, 127.5f },
        { 300.0f, 127.5f, 0.0f, 127.5f }, { 359.0f, 127.5f, 0.0f, 2.12f }, { -30.0f, 127.5f, 0.0f, 63.75f },
        { 390.0f, 127.5f, 63.75f, 0.0f }, { 725.5f, 127.5f, 11.69f, 0.0f }, { -720.0f, 127.5f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.degrees);
        const auto colour = selkor::hueColour (c.degrees);
        // Channels are whole numbers, so a reference of 127.5 must accept both 127 and 128.
        EXPECT_NEAR (colour.getRed(), c.r, 1.0f);
        EXPECT_NEAR (colour.getGreen(), c.g, 1.0f);
        EXPECT_NEAR (colour.getBlue(), c.b, 1.0f);
        EXPECT_EQ (colour.getAlpha(), 255);
    }

    // NaN survives any wrapping arithmetic, so it needs its own answer, the colour of hue 0.
    EXPECT_EQ (selkor::hueColour (std::numeric_limits<float>::quiet_NaN()), selkor::hueColour (0.0f));
}
