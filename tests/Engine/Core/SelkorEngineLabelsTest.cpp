/*
 * Checks the texts the engine gives for display: the name of a lane from its number, and the
 * section names from the properties of the state's root.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using selkor::test::makeProcessor;

// Automation lanes are numbered from lane 11, so lane 42 is 42 - 10 = 32. Numbers outside the
// known lanes, here 43 and -1, get a plain "lane" text instead of failing.
TEST (SelkorEngineLabels, LaneDisplayNames)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& engine = processor->getEngine();

    struct Case { int lane; const char* name; };

    for (const auto& c : { Case { 0, "Mute" }, Case { 7, "Phrase" }, Case { 10, "Entropy" }, Case { 11, "Automation 1" },
                           Case { 42, "Automation 32" }, Case { 43, "lane 43" }, Case { -1, "lane -1" } })
    {
        SCOPED_TRACE (c.lane);
        EXPECT_EQ (engine.laneDisplayName (c.lane), c.name);
    }
}

TEST (SelkorEngineLabels, SectionsAreTheRootPropertiesAsText)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    EXPECT_EQ (engine.getChordSection(), "");
    EXPECT_EQ (engine.getMelodicSection(), "");
    EXPECT_EQ (engine.getRhythmSection(), "");

    engine.parameters.state.setProperty ("chordSection", "chorus", nullptr);
    engine.parameters.state.setProperty ("melodicSection", "verse", nullptr);
    // A number is accepted too and comes back as its text; a missing property reads as "".
    engine.parameters.state.setProperty ("rhythmSection", 2, nullptr);

    EXPECT_EQ (engine.getChordSection(), "chorus");
    EXPECT_EQ (engine.getMelodicSection(), "verse");
    EXPECT_EQ (engine.getRhythmSection(), "2");
}
