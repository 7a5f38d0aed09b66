#pragma once

#include <juce_core/juce_core.h>

/** Labels, slot names and colours: the small text and colour functions that the panels, undo
    naming, the variant manager and the clipboard share. Pure functions, any thread. */
namespace selkor
{
    /** The name of pattern slot 0..127: bank letter "A".."H" (slot / 16) followed by
        (slot mod 16) + 1 with two digits, "A01" to "H16". Any other value (the slot is tested
        as unsigned, so negative ones too) gives the empty text. */
    juce::String patternSlotName (int slot);
}
