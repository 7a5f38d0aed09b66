/*
 * Checks how an automation lane's clock code picks the part whose steps the lane runs on, and how
 * lanes are assigned to a part and given back. Codes 16 to 31 stand for the rhythm voices and 32
 * to 47 for the chord part; the other codes tried leave a lane on the melodic part. The first
 * tests bind a scratch node to a lane's record and read it live or from a pinned snapshot. The
 * later ones edit the engine's own state tree, where the undo manager's edit revision shows
 * whether a call changed anything.
 */
#include "Engine/Parameters/ParameterDeclaration.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace ids = selkor::ids;

TEST (AutomationLaneBlock, ClockCodesDecideWhetherALaneFollowsAnotherPart)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& block = processor->getEngine().automationLanes;

    juce::ValueTree laneNode ("automation:automat3");
    // Index 2 in the block is lane 13 in the engine's numbering, since the automation lanes start
    // at 11. Once referTo ties the record to the node, a property written to the node is what the
    // lane reads.
    block.lanes[2].numbers[AutomationLaneRecord::sequencerNumber].referTo (laneNode, ids::sequencer, nullptr);
    const auto lane = firstAutomationLane + 2;

    struct Case { int code; bool follows; };

    // The cases sit on both sides of each border: 15 and 48 are the nearest codes that follow
    // nothing, 16 and 47 the outermost that do.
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

    // Lane 13 stays on code 20 here, so a lookup that strayed into its record would show 20 and
    // not 127. 10 and 43 lie just outside the automation lanes, one at either end.
    for (auto other : { 0, 5, 10, 43, -1 })
    {
        EXPECT_EQ (block.automationLaneClock (other), 127) << other;
        EXPECT_FALSE (block.automationLaneFollowsSequencer (other)) << other;
        EXPECT_GE (block.automationLaneLength (other), 1);
    }
}

//==============================================================================
namespace
{
    /** An engine whose lane 11's clock code is a scratch node's "sequencer", with known part
        lengths: rhythm voice 4 plays 8 of 16 steps, voice 15 12, the chord part 24 steps and
        the melodic part 10. */
    class AutomationLaneClocks : public selkor::test::EngineFixture
    {
    protected:
        AutomationLaneClocks()
        {
            block.lanes[0].numbers[AutomationLaneRecord::sequencerNumber].referTo (laneNode, ids::sequencer, nullptr);
            // The lengths differ from one another so that a length read back tells which part it
            // came from: voice 4's 8 can't be mistaken for the pattern's 16 or the melodic part's
            // 10.
            engine.rhythmSequencer.patternLength.store (16);
            engine.rhythmSequencer.voices[4].voiceSteps.store (8);
            engine.rhythmSequencer.voices[15].voiceSteps.store (12);
            engine.chordSequencer.stepCount.store (24);
            engine.melodicSequencer.patternStepCount.store (10);
        }

        void setClock (int code) { laneNode.setProperty (ids::sequencer, code, nullptr); }

        AutomationLaneBlock& block = engine.automationLanes;
        juce::ValueTree laneNode { "automation:automat1" };
        static constexpr int lane = firstAutomationLane;
    };
}

TEST_F (AutomationLaneClocks, CodesDecideTheClockAndItsLength)
{
    struct Case { int code; bool follows; int length; };

    // Rhythm voices count from code 16, so 20 reads voice 4 with its 8 steps and 31 reads voice 15
    // with 12. Code 40 takes the chord part's 24, and codes that follow nothing take the melodic
    // part's 10.
    for (auto c : { Case { 20, true, 8 }, Case { 31, true, 12 }, Case { 40, true, 24 }, Case { 0, false, 10 },
                    Case { 5, false, 10 }, Case { 60, false, 10 }, Case { 127, false, 10 } })
    {
        SCOPED_TRACE (c.code);
        setClock (c.code);
        EXPECT_EQ (block.automationLaneClock (lane), c.code);
        EXPECT_EQ (block.automationLaneClockRaw (lane), c.code);
        EXPECT_EQ (block.automationLaneFollowsSequencer (lane), c.follows);
        EXPECT_EQ (block.automationLaneLength (lane), c.length);
    }

    EXPECT_EQ (block.automationLaneClock (5), 127);
    EXPECT_EQ (block.automationLaneLength (5), 10);

    // An empty part still gives a lane one step.
    engine.melodicSequencer.patternStepCount.store (0);
    EXPECT_EQ (block.automationLaneLength (5), 1);
}

TEST_F (AutomationLaneClocks, PositionsFollowTheRunningClockAndNeverGoBelowZero)
{
    struct Case { int code; bool running; std::int64_t counter, position; };

    // 77 is the position handed in, and it comes back unchanged for codes that follow nothing.
    // Code 20 with its clock running at 37 gives 37, not wrapped to the voice's 8 steps (which
    // would be 5); a stopped clock or a counter of -3 gives 0.
    for (auto c : { Case { 5, true, 37, 77 }, Case { 127, true, 37, 77 }, Case { 20, false, 37, 0 },
                    Case { 20, true, -3, 0 }, Case { 20, true, 37, 37 }, Case { 40, false, 9, 0 },
                    Case { 40, true, 9, 9 }, Case { 40, true, -1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.code) + " " + juce::String (c.counter));
        setClock (c.code);
        SelkorEngineTestAccess::clockMarkers (engine).rhythmClockActive = SelkorEngineTestAccess::clockMarkers (engine).chordClockActive = c.running;
        SelkorEngineTestAccess::clockMarkers (engine).rhythmGlobalStep = SelkorEngineTestAccess::clockMarkers (engine).chordGlobalStep = c.counter;
        EXPECT_EQ (block.automationLanePosition (lane, 77), c.position);
    }
}

TEST_F (AutomationLaneClocks, APinnedSnapshotsCodeWinsOverTheLiveRecord)
{
    setClock (20);
    // Built while the code is 20, so the later change to 5 reaches the live record but not the
    // snapshot.
    engine.buildSnapshot (false);

    {
        const ScopedSnapshotPin pin (engine);
        // Without a snapshot the reads below would come from the live record and say nothing about
        // which one wins.
        ASSERT_NE (pin.snapshot(), nullptr);
        setClock (5);

        EXPECT_EQ (block.automationLaneClock (lane), 20);
        EXPECT_EQ (block.automationLaneClockRaw (lane), 5);
        EXPECT_TRUE (block.automationLaneFollowsSequencer (lane));
    }

    EXPECT_EQ (block.automationLaneClock (lane), 5);
}

TEST_F (AutomationLaneClocks, ReadingClocksAllocatesNothing)
{
    setClock (20);
    engine.buildSnapshot (false);
    // One round of the calls before counting starts, so that work done only on first use isn't
    // charged to the loop.
    std::int64_t sum = block.automationLaneClock (lane) + block.automationLaneLength (lane)
                     + block.automationLanePosition (lane, 0);

    selkor::test::CountedAllocations allocations (selkor::test::CountedAllocations::Threads::thisOne);

    for (int i = 0; i < 10000; ++i)
    {
        const auto which = firstAutomationLane + i % 32;
        sum += block.automationLaneClock (which) + block.automationLaneLength (which)
             + block.automationLanePosition (which, i);

        // Rounds 0 to 5000 read without the pin and the remaining 4999 with it, so both paths are
        // covered. The pin here and the unpin after the loop fall inside the counted stretch and
        // must not allocate either.
        if (i == 5000)
            engine.pinSnapshot();
    }

    engine.unpinSnapshot();
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_GT (sum, 0);
}

//==============================================================================
namespace
{
    /** A new instance's state, bound, with rhythm voice 4 playing 8 of 16 steps. */
    class AutomationLaneAssignment : public selkor::test::EngineFixture
    {
    protected:
        AutomationLaneAssignment()
        {
            engine.rhythmSequencer.patternLength.store (16);
            engine.rhythmSequencer.voices[4].voiceSteps.store (8);
        }

        // Gives the value in the parameter's own units, not as 0 to 1. The id must name a
        // parameter that exists, as the pointer is dereferenced at once.
        float parameter (const juce::String& id) const { return engine.parameters.getRawParameterValue (id)->load(); }

        // Replaces the lane's steps without an undo entry, so this setup is not part of what a
        // later undo takes back. Values are stored as text, which keeps forms such as "0.00"
        // intact.
        void setLaneValues (const juce::String& name, const juce::StringArray& values)
        {
            auto lane = getOrCreateAutomationLane (root, name, nullptr);
            lane.removeAllChildren (nullptr);

            for (const auto& value : values)
                lane.appendChild (juce::ValueTree (ids::step, { { ids::value, value } }), nullptr);
        }

        juce::StringArray laneValues (const juce::String& name) const
        {
            juce::StringArray values;

            for (const auto& step : getAutomationLane (root, name))
                values.add (step[ids::value].toString());

            return values;
        }

        AutomationLaneBlock& block = engine.automationLanes;
        juce::ValueTree root = engine.parameters.state;
    };
}

TEST_F (AutomationLaneAssignment, NoFreeLaneOrCode127TakesNothing)
{
    ASSERT_EQ (block.countUnclockedAutomationLanes(), 32);
    auto revision = engine.undoManager.editRevision.load();

    EXPECT_EQ (block.assignAutomationLane (127), -1);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);

    // Lanes go out in ascending order and codes may repeat: 16 to 31 are handed out twice, so 17
    // ends up on lanes 12 and 28. The lookup below then answers with the lower, 12.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (block.assignAutomationLane (16 + i % 16), firstAutomationLane + i) << i;

    EXPECT_EQ (block.countUnclockedAutomationLanes(), 0);
    EXPECT_EQ (block.automationLaneWithClock (17), firstAutomationLane + 1);
    // 127 is the unassigned mark, and with the table full no lane carries it; 40 is a proper chord
    // code that no lane was given. Both searches give -1.
    EXPECT_EQ (block.automationLaneWithClock (127), -1);
    EXPECT_EQ (block.automationLaneWithClock (40), -1);

    revision = engine.undoManager.editRevision.load();
    EXPECT_EQ (block.assignAutomationLane (20), -1);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}

TEST_F (AutomationLaneAssignment, AnEmptyLaneGetsValuesAndItsSettingsAreMadeReady)
{
    // None of these is larger than 0.005 in size, so the lane counts as empty and is refilled. The
    // 0.01 in automat2 is enough for that lane to keep its values.
    setLaneValues ("automat1", { "0.004", "", "-0.005" });
    setLaneValues ("automat2", { "0.01", "0.00" });
    getOrCreateAutomationDeviationLane (root, "automat1", nullptr).removeAllChildren (nullptr);

    auto keptDeviation = getOrCreateAutomationDeviationLane (root, "automat2", nullptr);
    keptDeviation.removeAllChildren (nullptr);
    keptDeviation.setProperty (ids::seed, 777, nullptr);
    keptDeviation.appendChild (juce::ValueTree (ids::step, { { ids::value, 5 } }), nullptr);

    // automat1 starts from settings that the assignment has to replace, among them a threshold of
    // 0; automat2's threshold of 12 is nonzero and has to survive.
    engine.setParameterChildValue ("AUTOMAT1:ITERATIONS", 7.0f);
    engine.setParameterChildValue ("AUTOMAT1:REPEATS", 3.0f);
    engine.setParameterChildValue ("AUTOMAT1:THRESHOLD", 0.0f);
    engine.setParameterChildValue ("AUTOMAT2:THRESHOLD", 12.0f);

    ASSERT_EQ (block.assignAutomationLane (20), firstAutomationLane);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-assign");
    EXPECT_EQ ((int) getAutomationLane (root, "automat1")[ids::sequencer], 20);
    EXPECT_EQ (block.automationLaneClockRaw (firstAutomationLane), 20);

    const auto values = laneValues ("automat1");
    EXPECT_EQ (values.size(), 8);
    EXPECT_TRUE (std::any_of (values.begin(), values.end(),
                              [] (const juce::String& v) { return std::abs (v.getFloatValue()) > 0.005f; }));

    EXPECT_EQ (parameter ("AUTOMAT1:ITERATIONS"), 4.0f);
    EXPECT_EQ (parameter ("AUTOMAT1:REPEATS"), 1.0f);
    EXPECT_EQ (parameter ("AUTOMAT1:THRESHOLD"), 35.0f);
    EXPECT_GT (getAutomationDeviationLane (root, "automat1").getNumChildren(), 0);

    // A code already in use doesn't block a second lane: the next free one takes the same clock.
    ASSERT_EQ (block.assignAutomationLane (20), firstAutomationLane + 1);
    EXPECT_EQ (laneValues ("automat2"), juce::StringArray ({ "0.01", "0.00" }));
    EXPECT_EQ (parameter ("AUTOMAT2:THRESHOLD"), 12.0f);
    // Not reseeded: the seed and the values it held stay (the list may grow to the lane's length).
    EXPECT_EQ ((int) keptDeviation[ids::seed], 777);
    ASSERT_GE (keptDeviation.getNumChildren(), 1);
    EXPECT_EQ ((int) keptDeviation.getChild (0)[ids::value], 5);
}

TEST_F (AutomationLaneAssignment, DisconnectingGivesTheLaneBackAsOneUndoStep)
{
    constexpr int lane = firstAutomationLane + 2;   // "automat3"

    // The last argument picks one of two step tables for the lane. A value goes into each, as both
    // have to be cleared and later restored.
    engine.setLaneStepValue (2, lane, 5, false);
    engine.setLaneStepValue (3, lane, 6, true);
    ASSERT_EQ (engine.getLaneStepValue (2, lane, false), 5);
    ASSERT_EQ (engine.getLaneStepValue (3, lane, true), 6);

    setLaneValues ("automat3", { "50.00" });
    getOrCreateAutomationDeviationLane (root, "automat3", nullptr).setProperty (ids::seed, 99, nullptr);
    engine.setParameterChildValue ("AUTOMAT3:ITERATIONS", 7.0f);
    engine.setParameterChildValue ("AUTOMAT3:ROTATION", 40.0f);

    auto aimedHere = engine.parameterNode (macroParameterId (1));
    auto aimedElsewhere = engine.parameterNode (macroParameterId (2));
    aimedHere.setProperty (ids::target, "AUTOMAT3:ROTATION", nullptr);
    aimedHere.setProperty (ids::label, "Rotation", nullptr);
    aimedElsewhere.setProperty (ids::target, "AUTOMAT4:ROTATION", nullptr);

    // Besides the lane's own data this clears the target and label of a macro aimed at one of its
    // parameters. Macro ids count from 1 and the cached macros from 0, so macro 1 is read back as
    // macros[0].
    block.disconnectAutomationLane (lane);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-disconnect");

    EXPECT_EQ (engine.cachedValues().macros[0].target.get(), "");
    EXPECT_EQ (aimedHere[ids::target].toString(), "");
    EXPECT_EQ (aimedHere[ids::label].toString(), "");
    EXPECT_EQ (aimedElsewhere[ids::target].toString(), "AUTOMAT4:ROTATION");
    EXPECT_EQ (engine.cachedValues().macros[1].target.get(), "AUTOMAT4:ROTATION");

    // Only the settings the lane declares are reset; an automation lane declares no "SPLIT".
    int settingsReset = 0;

    for (int kind = 0; kind < LaneDefinitions::numParameterKinds; ++kind)
    {
        const juce::String id (engine.lanes.parameterId (lane, kind));

        if (auto* setting = engine.parameters.getParameter (id))
        {
            // getDefaultValue is on the 0 to 1 scale while parameter() returns real units, so the
            // default is converted before comparing.
            EXPECT_EQ (parameter (id), setting->convertFrom0to1 (setting->getDefaultValue())) << id;
            ++settingsReset;
        }
    }

    // Guards against a loop that found no parameters and so compared nothing.
    EXPECT_GE (settingsReset, 6);

    for (int step = 0; step < Sequencer::maxSteps; ++step)
        for (auto anti : { false, true })
            ASSERT_EQ (engine.getLaneStepValue (step, lane, anti), 0) << step;

    EXPECT_EQ (getAutomationLane (root, "automat3").getNumChildren(), 0);
    EXPECT_FALSE (getAutomationDeviationLane (root, "automat3").hasProperty (ids::seed));

    // A single undo has to bring back macro, parameters, both step tables, values and seed
    // together; a disconnect split over several undo steps would leave some of them cleared.
    engine.undoManager.undo();

    EXPECT_EQ (aimedHere[ids::target].toString(), "AUTOMAT3:ROTATION");
    EXPECT_EQ (aimedHere[ids::label].toString(), "Rotation");
    EXPECT_EQ (parameter ("AUTOMAT3:ITERATIONS"), 7.0f);
    EXPECT_EQ (parameter ("AUTOMAT3:ROTATION"), 40.0f);
    EXPECT_EQ (engine.getLaneStepValue (2, lane, false), 5);
    EXPECT_EQ (engine.getLaneStepValue (3, lane, true), 6);
    EXPECT_EQ (laneValues ("automat3"), juce::StringArray ({ "50.00" }));
    EXPECT_EQ ((int) getAutomationDeviationLane (root, "automat3")[ids::seed], 99);

    // Lanes outside 11..42 are not given back.
    const auto revision = engine.undoManager.editRevision.load();
    block.disconnectAutomationLane (5);
    block.disconnectAutomationLane (43);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}
