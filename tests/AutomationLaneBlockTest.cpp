/*
 * Sets one automation lane's clock code through its tree property and checks that the tested codes
 * from 16 to 47 make the lane follow another part while those outside do not.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

TEST (AutomationLaneBlock, ClockCodesDecideWhetherALaneFollowsAnotherPart)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& block = processor->getEngine().automationLanes;

    juce::ValueTree laneNode ("automation:automat3");
    // Binding the record to a local node lets each setProperty below change the code that the
    // block reads.
    block.lanes[2].numbers[AutomationLaneRecord::sequencerNumber].referTo (laneNode, ids::sequencer, nullptr);
    // The block's calls take lane numbers counted from firstAutomationLane, while lanes is indexed
    // from 0.
    const auto lane = firstAutomationLane + 2;

    struct Case { int code; bool follows; };

    // 15 and 16, then 47 and 48, pin both edges of the following range.
    for (auto c : { Case { 16, true }, Case { 20, true }, Case { 31, true }, Case { 32, true }, Case { 47, true },
                    Case { 0, false }, Case { 5, false }, Case { 15, false }, Case { 48, false }, Case { 60, false },
                    Case { 127, false } })
    {
        SCOPED_TRACE (c.code);
        laneNode.setProperty (ids::sequencer, c.code, nullptr);
        EXPECT_EQ (block.automationLaneClock (lane), c.code);
        EXPECT_EQ (block.automationLaneFollowsSequencer (lane), c.follows);
        EXPECT_GE (block.automationLaneLength (lane), 1);
    }

    // Fixed lanes and indexes outside the table read as unassigned.
    laneNode.setProperty (ids::sequencer, 20, nullptr);

    for (auto other : { 0, 5, 10, 43, -1 })
    {
        EXPECT_EQ (block.automationLaneClock (other), 127) << other;
        EXPECT_FALSE (block.automationLaneFollowsSequencer (other)) << other;
        EXPECT_GE (block.automationLaneLength (other), 1);
    }
}
