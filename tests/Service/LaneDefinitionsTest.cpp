/*
 * Fixes the order of the 43 lanes and the texts derived from it. The name and prefix tables are
 * static, while display names and parameter ids belong to an instance built on an engine. Ids stay
 * empty until fillParameterIds has run, so it must come before any lookup that expects one.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (LaneDefinitions, FortyThreeLanesInTheirFixedOrder)
{
    const auto& names = LaneDefinitions::names();
    const auto& prefixes = LaneDefinitions::prefixes();

    const char* fixedNames[] { "mute", "device", "accent", "slide", "ratchet", "length",
                               "octave", "pattern", "key", "velocity", "entropy" };

    for (size_t lane = 0; lane < 11; ++lane)
    {
        SCOPED_TRACE (lane);
        EXPECT_STREQ (names[lane], fixedNames[lane]);
        EXPECT_EQ (juce::String (prefixes[lane]), juce::String (fixedNames[lane]).toUpperCase());
    }

    // Automation lane n sits at index 10 + n, so automat1 is at 11 and automat32 at 42.
    EXPECT_STREQ (names[11], "automat1");
    EXPECT_STREQ (names[42], "automat32");
    EXPECT_STREQ (prefixes[11], "AUTOMAT1");
    EXPECT_STREQ (prefixes[42], "AUTOMAT32");
}

TEST (LaneDefinitions, DisplayNamesAndParameterIds)
{
    // Declared before the lanes, so the engine they are built on outlives them.
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    LaneDefinitions lanes (processor->getEngine());

    const auto& display = lanes.getDisplayNames();
    ASSERT_EQ (display.size(), 43);
    // Lane 7 is shown as "Phrase" but keeps "pattern" as its name and PATTERN in its ids, so
    // display text cannot be used to build an id.
    EXPECT_EQ (display[7], "Phrase");
    EXPECT_EQ (display[9], "Velocity");
    EXPECT_EQ (display[11], "Automation 1");
    EXPECT_EQ (display[42], "Automation 32");

    EXPECT_STREQ (lanes.parameterId (0, LaneDefinitions::iterations), "");
    lanes.fillParameterIds();

    struct Case { int lane, kind; const char* id; };

    // Lane 20 gives AUTOMAT10, as 20 - 10 = 10. The last three cases lie outside the lanes or the
    // kinds and must give an empty string.
    for (auto c : { Case { 0, LaneDefinitions::iterations, "MUTE:ITERATIONS" },
                    Case { 1, LaneDefinitions::split, "DEVICE:SPLIT" },
                    Case { 7, LaneDefinitions::rotation, "PATTERN:ROTATION" },
                    Case { 10, LaneDefinitions::threshold, "ENTROPY:THRESHOLD" },
                    Case { 42, LaneDefinitions::pulses, "AUTOMAT32:PULSES" },
                    Case { 20, LaneDefinitions::baseline, "AUTOMAT10:BASELINE" },
                    Case { 43, 0, "" }, Case { -1, 0, "" }, Case { 0, 7, "" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_STREQ (lanes.parameterId (c.lane, c.kind), c.id);
    }
}
