/*
 * Checks how melodic and automation lanes are read, written, generated and chosen through the
 * engine. Lane numbers run on from one family to the next, so the node automatN is lane N + 10,
 * and an automation lane counts as assigned when its type is not 0. Most tests shape the state
 * tree first and then call connectValues, which binds the engine's live values to the nodes.
 * Writes through setLaneStepValue reach both the tree and the live value.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Engine/SavedState/StateBlock.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>


namespace ids = selkor::ids;

namespace
{
    class SelkorEngineLanes : public selkor::test::EngineStateFixture
    {
    protected:
        /** Automation lane 1..32 with a clock ("sequencer") and an output kind ("type"). */
        juce::ValueTree makeAutomationLane (int number, int clock, int type, int steps = 0)
        {
            // An existing lane is reused, so a second call for the same number changes its clock
            // and type and adds to its steps.
            auto lane = getOrCreateAutomationLane (root, "automat" + juce::String (number), nullptr);
            lane.setProperty (ids::sequencer, clock, nullptr);
            lane.setProperty (ids::type, type, nullptr);

            for (int i = 0; i < steps; ++i)
                lane.appendChild (juce::ValueTree (ids::step), nullptr);

            return lane;
        }
    };
}

TEST_F (SelkorEngineLanes, StepValuesOutsideTheLanesAndStepsReadZero)
{
    appendMelodicSteps (8);
    getMelodicPattern (root).getChild (3).setProperty ("octave", 2, nullptr);
    engine.connectValues();

    EXPECT_EQ (engine.getLaneStepValue (3, octaveLane, false), 2);
    EXPECT_EQ (engine.getLaneStepValue (3, octaveLane, true), 0);

    // Steps run 0..127 and lanes 0..42, so each pair breaks just one bound.
    for (auto [step, lane] : { std::pair<int, int> { 3, 43 }, { 128, octaveLane }, { -1, octaveLane }, { 3, -1 } })
        EXPECT_EQ (engine.getLaneStepValue (step, lane, false), 0);

    EXPECT_EQ (engine.getLaneSettings (43), nullptr);
    EXPECT_EQ (engine.getLaneState (-1), nullptr);
    EXPECT_EQ (engine.getLaneSettings (octaveLane), &engine.melodicSequencer.laneParameters[octaveLane]);
}

TEST_F (SelkorEngineLanes, MelodicStepWritesAreUndoableAndStepsWithoutNodesAreLeftAlone)
{
    appendMelodicSteps (4);
    engine.connectValues();

    engine.setLaneStepValue (2, accentLane, 1, false);
    EXPECT_EQ ((int) getMelodicPattern (root).getChild (2)["accent"], 1);
    EXPECT_EQ (engine.getLaneStepValue (2, accentLane, false), 1);

    engine.undoManager.undo();
    EXPECT_FALSE (getMelodicPattern (root).getChild (2).hasProperty ("accent"));

    // A write does not extend a melodic pattern: step 6 has no node among four, and the anti side
    // has no pattern at all, so both writes leave the tree as it was. The automation lane in the
    // next test does grow.
    engine.setLaneStepValue (6, accentLane, 1, false);
    engine.setLaneStepValue (2, accentLane, 1, true);
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 4);
    EXPECT_FALSE (getMelodicAntiPattern (root).isValid());
}

TEST_F (SelkorEngineLanes, AFollowedAutomationLaneKeepsItsOwnStepsAndZeroRemovesTheValue)
{
    const auto lane = firstAutomationLane + 1;   // "automat2" on rhythm voice 4's clock
    auto node = makeAutomationLane (2, 20, 1, 2);
    engine.connectValues();
    ASSERT_NE (engine.followingAutomationLane (lane), nullptr);

    engine.setLaneStepValue (1, lane, 5, false);
    EXPECT_EQ ((int) node.getChild (1)[ids::gate], 5);
    EXPECT_EQ (engine.getLaneStepValue (1, lane, false), 5);

    // Zero is stored by removing the property, so an absent gate and a zero gate are one state.
    engine.setLaneStepValue (1, lane, 0, false);
    EXPECT_FALSE (node.getChild (1).hasProperty (ids::gate));
    EXPECT_EQ (engine.getLaneStepValue (1, lane, false), 0);

    // A step the lane does not have yet is created and bound.
    engine.setLaneStepValue (5, lane, 7, false);
    // Writing step 5 of a two-step lane fills the gap as well, with new nodes for steps 2, 3, 4
    // and 5.
    EXPECT_EQ (node.getNumChildren(), 6);
    EXPECT_EQ (engine.getLaneStepValue (5, lane, false), 7);
}

TEST_F (SelkorEngineLanes, TheShownLaneIsTheStoredOneWhenAssignedElseTheLowestAssigned)
{
    EXPECT_EQ (engine.shownAssignedAutomationLane(), -1);

    makeAutomationLane (5, 127, 1);    // lane 15
    makeAutomationLane (10, 127, 2);   // lane 20
    makeAutomationLane (2, 127, 0);    // lane 12, unassigned
    // The stored lane 12 exists but has type 0, so it is passed over for 15, the lowest assigned
    // lane. Lane 20 is shown only once it is the stored one.
    root.setProperty (ids::shownAutomationLane, 12, nullptr);
    engine.connectValues();

    EXPECT_EQ (engine.shownAssignedAutomationLane(), 15);
    EXPECT_EQ (engine.assignedAutomationLaneCount(), 2);

    root.setProperty (ids::shownAutomationLane, 20, nullptr);
    EXPECT_EQ (engine.shownAssignedAutomationLane(), 20);
}

TEST_F (SelkorEngineLanes, GeneratingGatesReseedsOnlyAssignedLanesAndRebindsWhenAnyWas)
{
    // A 130-step pattern shows whether the engine bound again (binding cuts it to 128).
    appendMelodicSteps (130);
    // No lane is assigned yet, so the result is 0 and the pattern keeps its uncut 130 steps.
    EXPECT_EQ (engine.generateAutomationGates(), 0);
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 130);

    makeAutomationLane (3, 127, 1);
    engine.connectValues();
    // connectValues has just cut the pattern to 128, so two more steps make it 130 again and a
    // second cut can be seen.
    appendMelodicSteps (2);

    EXPECT_EQ (engine.generateAutomationGates(), 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-generate-gates");
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 128);
    EXPECT_TRUE (getAutomationDeviationLane (root, "automat3").isValid());
    EXPECT_FALSE (getAutomationDeviationLane (root, "automat4").isValid());
}

TEST_F (SelkorEngineLanes, GeneratingLanesFillsEachAssignedLaneForItsLengthAsOneAction)
{
    appendMelodicSteps (4);
    auto assigned = makeAutomationLane (1, 127, 1);
    auto unassigned = makeAutomationLane (2, 127, 0);
    engine.connectValues();
    engine.undoManager.clearUndoHistory();

    engine.generateAutomationLanes();

    EXPECT_EQ (engine.undoManager.lastActionId, "automation-generate");
    ASSERT_EQ (assigned.getNumChildren(), 4);
    EXPECT_EQ (unassigned.getNumChildren(), 0);

    for (const auto& step : assigned)
    {
        const auto text = step[ids::value].toString();
        // Values are stored as text with two decimals. Text without a point leaves an empty
        // remainder of length 0 and fails here.
        EXPECT_EQ (text.fromFirstOccurrenceOf (".", false, false).length(), 2) << text;
        EXPECT_GE (text.getFloatValue(), 0.0f);
        EXPECT_LE (text.getFloatValue(), 100.0f);
    }

    // The live value must match the node, which shows that the generated steps were bound and not
    // only written.
    EXPECT_FLOAT_EQ (engine.getAutomationLane (firstAutomationLane)->stepValues[3].get().get(),
                     assigned.getChild (3)[ids::value].toString().getFloatValue());

    engine.undoManager.undo();
    EXPECT_EQ (assigned.getNumChildren(), 0);
}

TEST_F (SelkorEngineLanes, ParameterNodesComeFromTheCurrentStateWhereALaterDuplicateWins)
{
    // "SWING" (25..75) twice, both values inside its range, so seeding keeps both nodes.
    auto incoming = root.createCopy();
    incoming.appendChild (juce::ValueTree ("PARAM", { { ids::id, "SWING" }, { ids::value, 30 } }), nullptr);
    incoming.appendChild (juce::ValueTree ("PARAM", { { ids::id, "SWING" }, { ids::value, 70 } }), nullptr);

    ASSERT_TRUE (engine.parameterNode ("SWING").isValid());
    // The value before the load must differ from 70, or the check after it would prove nothing.
    EXPECT_NE ((int) engine.parameterNode ("SWING")[ids::value], 70);

    juce::MemoryBlock block;
    selkor::stateblock::write (incoming, block);
    engine.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ ((int) engine.parameterNode ("SWING")[ids::value], 70);
    // The node must belong to the tree in use after the load, not to the incoming copy or an
    // earlier tree.
    EXPECT_EQ (engine.parameterNode ("SWING").getParent(), engine.parameters.state);
}

TEST_F (SelkorEngineLanes, TheFocusedAutomationLaneIsTheFocusWhenActiveElseTheLowestActive)
{
    struct Case { const char* what; int focus; std::vector<int> active; int expected; };

    const Case cases[] = {
        { "the focus is active", 14, { 12, 14, 20 }, 14 },
        { "the focus is inactive", 14, { 12, 20 }, 12 },
        { "the focus is a melodic lane", 9, { 20 }, 20 },
        { "nothing is active", 14, {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The engine lives through all four cases, so the lanes first go back to type 0. Otherwise
        // lane 14 from the first case would still be active in the second, where the focus has to
        // count as inactive.
        for (int number = 1; number <= 32; ++number)
            makeAutomationLane (number, 127, 0);

        for (auto lane : c.active)
            makeAutomationLane (lane - 10, 127, 1);

        root.setProperty (ids::focusLane, c.focus, nullptr);
        engine.connectValues();
        EXPECT_EQ (engine.focusedAutomationLane(), c.expected);
    }
}
