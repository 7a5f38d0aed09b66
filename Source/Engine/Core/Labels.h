#pragma once

#include "Service/Chords/ChordShape.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

/** Labels, slot names and colours: the small text and colour functions that the panels, undo
    naming, the variant manager and the clipboard share. Pure functions, any thread. */
namespace selkor
{
    /** The text with its first character in upper case ("bright" gives "Bright"). */
    juce::String formatLaneLabel (const juce::String& text);

    /** The display text of chord deviation lane 0..5 ("Bright", "Add7", "Drop5", "Invert",
        "Octave", "Retrig"); "lane " + the number for any other value. Display only: node names
        use the lower-case chordDeviationLaneNames. */
    juce::String chordDeviationLaneName (int lane);

    /** The name of pattern slot 0..127: bank letter "A".."H" (slot / 16) followed by
        (slot mod 16) + 1 with two digits, "A01" to "H16". Any other value (the slot is tested
        as unsigned, so negative ones too) gives the empty text. */
    juce::String patternSlotName (int slot);
    inline juce::String formatPatternSlot (int slot) { return patternSlotName (slot); }

    /** The 128 slot names in slot order, built once. */
    const juce::StringArray& allPatternSlotNames();

    /** The slot of a name, after trimming and upper-casing: one letter "A".."L" gives 0..11; a
        bank letter "A".."H" followed by "01".."16" gives bank x 16 + number - 1; anything else
        gives -1. */
    int parsePatternSlotName (const juce::String& text);

    /** "variant:" + the slot's name, the key of a stored variant; empty for a slot out of range. */
    juce::String variantKey (int slot);

    /** The variant key of a slot name as parsePatternSlotName reads it; empty when it names no
        slot. */
    juce::String variantKeyForName (const juce::String& name);

    /** The Roman numeral of a scale degree (index clamped to 0..11), lower case for a minor
        third, with "o" for a diminished and "+" for an augmented fifth. An empty shape counts
        as a major triad. */
    juce::String romanNumeralLabel (int degreeIndex, const ChordShape& shape);

    /** The accent colour drawn for a voice of the given colour: the hue moved 20 degrees
        (towards yellow-green for greens and blues, onwards otherwise), full saturation, at most
        0.55 brightness, a few palette colours mapped by hand. keep returns the colour as it is. */
    juce::Colour deriveAccentColour (juce::Colour colour, bool keep);

    /** A lane's seed as a colour of its own, so that each lane's die looks different: with s the
        seed's magnitude, hue (s mod 10^7) / 10^7, saturation (s mod 400) / 1000 + 0.6 and
        brightness (s mod 300) / 1000 + 0.7, opaque. */
    juce::Colour seedColour (std::int64_t seed);

    /** The colour of a hue in degrees (any value, wrapped into 0..360): full saturation,
        brightness 0.5, opaque. */
    juce::Colour hueColour (float degrees);
}
