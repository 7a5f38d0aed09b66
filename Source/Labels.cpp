/*
 * Turns a slot number into its bank letter and two-digit position.
 */
#include "Labels.h"

namespace selkor
{
juce::String patternSlotName (int slot)
{
    if ((unsigned int) slot >= 128u)
        return {};

    // Slot 37: 37 / 16 = 2 gives "C", 37 % 16 + 1 = 6 gives "06".
    return juce::String::charToString ((juce::juce_wchar) ('A' + slot / 16))
         + juce::String (slot % 16 + 1).paddedLeft ('0', 2);
}
}
