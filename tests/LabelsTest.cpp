/*
 * Checks that patternSlotName gives slots 0 to 127 a letter and a two-digit number, and gives the
 * tested values outside that range an empty name.
 */
#include "Labels.h"

#include <gtest/gtest.h>

#include <climits>

TEST (Labels, PatternSlotNames)
{
    struct Case { int slot; const char* name; };

    // Sixteen slots share a letter: slot 100 is 6 * 16 + 4, so the seventh letter and number 5,
    // G05.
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

    auto sorted = names;
    // The leading zero keeps text order equal to slot order: without it, A10 would sort before A2.
    sorted.sort (false);
    EXPECT_EQ (sorted, names);
}
