/*
 * Checks how a lane's value list is filled from a seed and how single entries are drawn by hand.
 * The tests build a loose state tree with makeState, run seedAutomationLane or
 * writeAutomationLaneSteps on it, and read the lane back with valuesOf. Seeded lists are compared
 * with percentTableOf for the same seed and length, so the seed stored on the lane must be enough
 * to rebuild its values. The fixture's processor supplies the lane definitions, and the drawing
 * test also prepares the engine's own pattern before it writes.
 */
#include "Service/Patterns/LaneValueLists.h"

#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/PercentTables.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    /** A state whose melodic pattern has steps children and, when given, the lane's PARAM
        "<LANE>:ITERATIONS" with that value. */
    juce::ValueTree makeState (int steps, const char* iterationsId = nullptr, juce::var iterations = {})
    {
        juce::ValueTree state (selkor::stateType);
        auto pattern = getOrCreateMelodicPattern (state, false, nullptr);

        // Seeding multiplies the number of these children by the iteration count, so 16 children
        // with 3 iterations give a list of 48 values.
        for (int i = 0; i < steps; ++i)
            pattern.appendChild (juce::ValueTree (ids::step), nullptr);

        // With no id the PARAM is left out, which lets a test tell a missing iteration count from
        // a stored 0.
        if (iterationsId != nullptr)
            state.appendChild (juce::ValueTree ("PARAM", { { ids::id, iterationsId }, { ids::value, iterations } }), nullptr);

        return state;
    }

    std::vector<int> valuesOf (const juce::ValueTree& lane)
    {
        std::vector<int> values;

        for (const auto& step : lane)
            values.push_back (step[ids::value]);

        return values;
    }

    class LaneValueLists : public ::testing::Test
    {
    protected:
        // Must stay declared before lanes: members are initialised in declaration order, and lanes
        // is bound to an object inside this processor.
        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        const LaneDefinitions& lanes = processor->getEngine().lanes;
    };
}

TEST_F (LaneValueLists, SeedingDrawsOneValuePerStepAndIteration)
{
    struct Case { int steps; juce::var iterations; int count; };

    // The count is steps times iterations, with a missing or zero iteration count read as 1.
    // Iterations stop at 16, so 16 steps with 40 give 16 x 16 = 256, and the text "2" is read as a
    // number. A pattern without steps gets 2048 values, as many as 128 x 16, rather than an empty
    // list.
    for (const auto& c : { Case { 16, 3, 48 }, Case { 16, {}, 16 }, Case { 16, 0, 16 }, Case { 16, 40, 256 },
                           Case { 16, "2", 32 }, Case { 128, 16, 2048 }, Case { 0, 4, 2048 } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " x " + c.iterations.toString());
        auto state = makeState (c.steps, c.iterations.isVoid() ? nullptr : "OCTAVE:ITERATIONS", c.iterations);

        seedAutomationLane (lanes, state, "octave", 7, nullptr, false);

        const auto lane = getMelodicDeviationLane (state, "octave");
        ASSERT_TRUE (lane.isValid());
        EXPECT_EQ ((juce::int64) lane[ids::seed], 7);
        EXPECT_EQ (valuesOf (lane), selkor::test::percentTableOf (7, c.count));
    }

    // Automation lanes live under "automations", and read their own PARAM.
    auto state = makeState (8, "AUTOMAT3:ITERATIONS", 2);
    seedAutomationLane (lanes, state, "automat3", 12345, nullptr, false);
    EXPECT_EQ (valuesOf (getAutomationDeviationLane (state, "automat3")), selkor::test::percentTableOf (12345, 16));
    EXPECT_FALSE (getMelodicDeviationLane (state, "automat3").isValid());
}

TEST_F (LaneValueLists, SeedsCanBeKeptOrDrawn)
{
    auto state = makeState (16);
    seedAutomationLane (lanes, state, "velocity", 99, nullptr, false);
    auto lane = getMelodicDeviationLane (state, "velocity");

    // Hand-drawn values are replaced by the seed's own again.
    lane.getChild (3).setProperty (ids::value, 1000, nullptr);
    seedAutomationLane (lanes, state, "velocity", -1, nullptr, false);
    // The -1 asks for the stored seed and is not itself stored, so 99 stays and the 1000 drawn
    // into entry 3 is gone.
    EXPECT_EQ ((juce::int64) lane[ids::seed], 99);
    EXPECT_EQ (valuesOf (lane), selkor::test::percentTableOf (99, 16));

    // A lane without a node has no seed to keep: it gets a new one, and so does seed 0.
    for (auto seed : { (juce::int64) -1, (juce::int64) 0 })
    {
        SCOPED_TRACE (seed);
        auto fresh = makeState (16);
        seedAutomationLane (lanes, fresh, "key", seed, nullptr, false);
        const auto node = getMelodicDeviationLane (fresh, "key");
        const auto drawn = (juce::int64) node[ids::seed];

        // The new seed can't be predicted, so the test rules out the two request values and then
        // rebuilds the list from whatever seed was stored.
        EXPECT_NE (drawn, 0);
        EXPECT_NE (drawn, -1);
        EXPECT_EQ (valuesOf (node), selkor::test::percentTableOf (drawn, 16));
    }
}

TEST_F (LaneValueLists, SeedingIsOneUndoableChangeOfTheList)
{
    juce::UndoManager undoManager;
    auto state = makeState (4);
    // Written outside undo on purpose: the transaction below then holds just the second seeding,
    // and undoing it leads back to seed 5 instead of to a missing lane.
    seedAutomationLane (lanes, state, "accent", 5, nullptr, false);

    undoManager.beginNewTransaction();
    seedAutomationLane (lanes, state, "accent", 6, &undoManager, false);
    EXPECT_EQ (valuesOf (getMelodicDeviationLane (state, "accent")), selkor::test::percentTableOf (6, 4));

    undoManager.undo();
    EXPECT_EQ ((juce::int64) getMelodicDeviationLane (state, "accent")[ids::seed], 5);
    EXPECT_EQ (valuesOf (getMelodicDeviationLane (state, "accent")), selkor::test::percentTableOf (5, 4));
}

TEST_F (LaneValueLists, UnknownLanesAreLeftAlone)
{
    auto state = makeState (4);
    const auto before = state.createCopy();

    // A name has to match exactly; the capital in "Octave" is enough to miss the lane "octave".
    for (auto* name : { "Octave", "automat33", "trigger", "" })
    {
        seedAutomationLane (lanes, state, name, 7, nullptr, false);
        EXPECT_TRUE (state.isEquivalentTo (before)) << name;
    }

    // Lane numbers outside the list, above it or below it, are ignored, and no lane node is
    // created for them.
    writeAutomationLaneSteps (lanes, state, 43, 0, 2, 50, nullptr);
    writeAutomationLaneSteps (lanes, state, -1, 0, 2, 50, nullptr);
    EXPECT_TRUE (state.isEquivalentTo (before));
}

TEST_F (LaneValueLists, DrawingBeyondTheListPadsWithNoValue)
{
    // One block over the engine's 16-step pattern: a step's entry is the step itself.
    auto& engine = processor->getEngine();
    // A ValueTree is a handle to shared data, so the steps appended below land in the engine's own
    // state.
    auto root = engine.parameters.state;
    auto enginePattern = getOrCreateMelodicPattern (root, false, nullptr);

    for (int i = 0; i < 16; ++i)
        enginePattern.appendChild (juce::ValueTree (ids::step), nullptr);

    engine.parameterNode ("OCTAVE:ITERATIONS").setProperty (ids::value, 1, nullptr);
    engine.connectValues();

    auto state = makeState (16);
    auto lane = getOrCreateMelodicDeviationLane (state, "octave", nullptr);
    lane.appendChild (juce::ValueTree (ids::step, { { ids::value, 30 } }), nullptr);
    lane.appendChild (juce::ValueTree (ids::step, { { ids::value, 31 } }), nullptr);

    juce::UndoManager undoManager;
    writeAutomationLaneSteps (lanes, state, octaveLane, -1, 5, 42, &undoManager);
    // A start of -1 means there is no earlier step, so only step 5 is written. Entries 2 to 4 did
    // not exist and are padded with -1, while 30 and 31 stay.
    EXPECT_EQ (valuesOf (lane), (std::vector<int> { 30, 31, -1, -1, -1, 42 }));

    writeAutomationLaneSteps (lanes, state, octaveLane, 0, 1, 9, &undoManager);
    // Going from step 0 to step 1 writes the end step but not the start, so entry 0 keeps its 30.
    EXPECT_EQ (valuesOf (lane), (std::vector<int> { 30, 9, -1, -1, -1, 42 }));

    // No new transaction was begun between the two writes, so one undo takes back both, including
    // the padding.
    undoManager.undo();
    EXPECT_EQ (valuesOf (lane), (std::vector<int> { 30, 31 }));

    // A lane without a node gets one.
    writeAutomationLaneSteps (lanes, state, slideLane, 0, 0, 77, nullptr);
    // When start and end are the same step, that step is written, which gives a list of one entry.
    EXPECT_EQ (valuesOf (getMelodicDeviationLane (state, "slide")), (std::vector<int> { 77 }));
}
