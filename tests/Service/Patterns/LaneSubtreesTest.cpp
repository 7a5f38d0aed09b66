/*
 * Checks the helpers that find, create, prune and rewrite the lane nodes inside a state tree. The
 * melodic pattern and anti-pattern share one melodic parent, while automation lanes and their
 * deviation lanes sit together under an automations node. Lookups do not create nodes and give an
 * invalid tree when there is nothing to find; the getOrCreate calls add what is lacking. The trees
 * are built by hand and changed without an undo manager. A ValueTree is a shared handle, so a tree
 * kept in a local variable shows later changes made through the state.
 */
#include "Service/Patterns/LaneSubtrees.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    /** A state whose melodic pattern and anti-pattern hold count plain steps. */
    juce::ValueTree makeState (int count)
    {
        juce::ValueTree state (selkor::stateType);

        for (auto anti : { false, true })
        {
            // The returned side is a handle to the node inside the state, so the steps appended
            // below end up in the state itself.
            auto side = getOrCreateMelodicPattern (state, anti, nullptr);

            for (int i = 0; i < count; ++i)
                side.appendChild (juce::ValueTree (ids::step), nullptr);
        }

        return state;
    }

    // A void sequencer leaves the property off altogether, which is a different state from a lane
    // holding 127. Each step carries a gate, so it is more than an empty node.
    juce::ValueTree makeAutomationLane (const char* name, juce::var sequencer, int steps)
    {
        juce::ValueTree lane (name);

        if (! sequencer.isVoid())
            lane.setProperty (ids::sequencer, sequencer, nullptr);

        for (int i = 0; i < steps; ++i)
            lane.appendChild (juce::ValueTree (ids::step, { { ids::gate, 1 } }), nullptr);

        return lane;
    }

    // One lane for each case of pruning: assigned to sequencer 3, no sequencer property, sequencer
    // 127, and a deviation lane, which has no sequencer either but must be left alone.
    juce::ValueTree makeAutomations()
    {
        juce::ValueTree automations (ids::automations);
        automations.appendChild (makeAutomationLane ("automation:automat1", 3, 4), nullptr);
        automations.appendChild (makeAutomationLane ("automation:automat2", {}, 4), nullptr);
        automations.appendChild (makeAutomationLane ("automation:automat3", 127, 4), nullptr);
        automations.appendChild (makeAutomationLane ("deviation:automat2", {}, 4), nullptr);
        return automations;
    }
}

TEST (LaneSubtrees, MelodicSidesAreFoundAndCreated)
{
    juce::ValueTree state (selkor::stateType);
    EXPECT_FALSE (getMelodicPattern (state).isValid());

    const auto anti = getOrCreateMelodicPattern (state, true, nullptr);
    EXPECT_TRUE (anti.hasType (ids::antiPattern));
    EXPECT_TRUE (anti.getParent().hasType (ids::melodic));
    // Comparing two ValueTrees asks whether they refer to the same node, not whether their
    // contents match, so this proves the lookup found the created one.
    EXPECT_EQ (getMelodicAntiPattern (state), anti);
    EXPECT_EQ (getMelodicPatternSide (state, true), anti);
    // Creating one side does not bring the other side into being.
    EXPECT_FALSE (getMelodicPattern (state).isValid());

    const auto pattern = getOrCreateMelodicPattern (state, false, nullptr);
    EXPECT_EQ (getMelodicPatternSide (state, false), pattern);
    // Both sides hang under a single melodic node; the second call reused the one the first call
    // made.
    EXPECT_EQ (state.getNumChildren(), 1);

    // A default tree has no node to add to, so the result is invalid as well.
    juce::ValueTree invalid;
    EXPECT_FALSE (getOrCreateMelodicPattern (invalid, false, nullptr).isValid());
}

TEST (LaneSubtrees, FindingTheMelodicPatternOfAPatternFile)
{
    const auto state = makeState (2);
    EXPECT_EQ (findMelodicPattern (state), getMelodicPattern (state));

    // Besides a full state, the search accepts a tree that is itself a pattern, and a tree of
    // another type with a pattern as direct child. With none of these it returns an invalid tree.
    const juce::ValueTree bare (ids::pattern);
    EXPECT_EQ (findMelodicPattern (bare), bare);

    juce::ValueTree legacy ("file");
    const juce::ValueTree own (ids::pattern);
    legacy.appendChild (own, nullptr);
    EXPECT_EQ (findMelodicPattern (legacy), own);

    EXPECT_FALSE (findMelodicPattern (juce::ValueTree ("file")).isValid());
    EXPECT_FALSE (findMelodicPattern ({}).isValid());
}

TEST (LaneSubtrees, MelodicMicroTimingStaysInRangeAndInsideThePattern)
{
    auto state = makeState (4);

    struct Case { int written; juce::var stored; };

    // Values are held to -192..191. Writing 0 removes the property, so the expected content is a
    // void var and not the number 0.
    for (const auto& c : { Case { -300, -192 }, Case { 200, 191 }, Case { 0, {} }, Case { 17, 17 } })
    {
        SCOPED_TRACE (c.written);
        // A first value is written so that the 0 case has something to remove.
        setMelodicStepMicro (state, 1, 5, false, nullptr);
        setMelodicStepMicro (state, 1, c.written, false, nullptr);
        EXPECT_EQ (getMelodicPattern (state).getChild (1)[ids::micro], c.stored);
    }

    // Sets the property directly, past the limits of the setter, to show that reading limits the
    // value too: 500 reads as 191.
    getMelodicAntiPattern (state).getChild (2).setProperty (ids::micro, 500, nullptr);
    EXPECT_EQ (getMelodicStepMicro (state, 2, true), 191);
    EXPECT_EQ (getMelodicStepMicro (state, 2, false), 0);
    // With 4 steps, index 4 is one past the end. Reading there or at -1 gives 0.
    EXPECT_EQ (getMelodicStepMicro (state, 4, true), 0);
    EXPECT_EQ (getMelodicStepMicro (state, -1, true), 0);

    // The XML text is a snapshot of the whole state, so it would reveal a step added or a property
    // set by the two writes outside the pattern.
    const auto before = state.toXmlString();
    setMelodicStepMicro (state, 4, 10, false, nullptr);
    setMelodicStepMicro (state, -1, 10, true, nullptr);
    EXPECT_EQ (state.toXmlString(), before);

    setMelodicStepMicro (state, 0, 10, true, nullptr);
    // Clears every step of one side: both the 10 on step 0 and the 500 on step 2 go, while the 17
    // that the loop left in the pattern stays.
    clearMelodicMicro (state, true, nullptr);
    EXPECT_EQ (getMelodicStepMicro (state, 0, true), 0);
    EXPECT_EQ (getMelodicStepMicro (state, 2, true), 0);
    EXPECT_EQ (getMelodicPattern (state).getChild (1)[ids::micro], juce::var (17));
}

TEST (LaneSubtrees, LaneNamesKeepOrLoseTheirCase)
{
    juce::ValueTree state (selkor::stateType);

    // Automation names are turned to lower case when the node is made and when it is looked up, so
    // one lane answers to any spelling.
    const auto automation = getOrCreateAutomationLane (state, "AUTOMAT12", nullptr);
    EXPECT_EQ (automation.getType().toString(), "automation:automat12");
    EXPECT_TRUE (automation.getParent().hasType (ids::automations));
    EXPECT_EQ (getAutomationLane (state, "AUTOMAT12"), automation);
    EXPECT_EQ (getAutomationLane (state, "automat12"), automation);

    const auto deviation = getOrCreateAutomationDeviationLane (state, "Automat12", nullptr);
    EXPECT_EQ (deviation.getType().toString(), "deviation:automat12");
    EXPECT_EQ (getAutomationDeviationLane (state, "AUTOMAT12"), deviation);

    // Melodic deviation names are kept as written, so "Velocity" and "velocity" are two different
    // lanes.
    const auto melodic = getOrCreateMelodicDeviationLane (state, "Velocity", nullptr);
    EXPECT_EQ (melodic.getType().toString(), "deviation:Velocity");
    EXPECT_EQ (getMelodicDeviationLane (state, "Velocity"), melodic);
    EXPECT_FALSE (getMelodicDeviationLane (state, "velocity").isValid());

    // Removes the automation lane in whatever case it is named, and leaves the deviation lane of
    // the same name in place.
    removeAutomationLane (state, "Automat12", nullptr);
    EXPECT_FALSE (getAutomationLane (state, "AUTOMAT12").isValid());
    EXPECT_TRUE (getAutomationDeviationLane (state, "AUTOMAT12").isValid());

    removeAutomationDeviationLane (state, "AUTOMAT12", nullptr);
    // The second removal finds nothing and must do no harm.
    removeAutomationDeviationLane (state, "AUTOMAT12", nullptr);
    EXPECT_EQ (state.getChildWithName (ids::automations).getNumChildren(), 0);
}

TEST (LaneSubtrees, AnAutomationLaneNameCountsInAnyCaseAndAFixedOneOnlyAsWritten)
{
    juce::ValueTree state (selkor::stateType);
    const auto automation = getOrCreateAutomationDeviationLane (state, "automat3", nullptr);
    const auto velocity = getOrCreateMelodicDeviationLane (state, "velocity", nullptr);

    struct Case { const char* name; bool automationName; juce::ValueTree found; };

    // A name beginning with "automat" in any case counts as an automation name, even "automation",
    // which then finds no lane. "autom" is too short and is looked up among the melodic lanes.
    for (const auto& c : { Case { "automat3", true, automation }, Case { "AUTOMAT3", true, automation },
                           Case { "Automat3", true, automation }, Case { "velocity", false, velocity },
                           Case { "Velocity", false, {} }, Case { "VELOCITY", false, {} },
                           Case { "automation", true, {} }, Case { "autom", false, {} } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isAutomationLaneName (c.name), c.automationName);
        // Two invalid trees compare as equal, so the empty entries in the table stand for "not
        // found".
        EXPECT_EQ (getDeviationLane (state, c.name), c.found);
    }

    // Creating goes to the same node the lookup finds.
    EXPECT_EQ (getOrCreateDeviationLane (state, "AUTOMAT3", nullptr), automation);
    EXPECT_EQ (getOrCreateDeviationLane (state, "velocity", nullptr), velocity);

    // The different case creates a second melodic lane beside "velocity" instead of reusing it.
    const auto written = getOrCreateDeviationLane (state, "Velocity", nullptr);
    EXPECT_EQ (written.getType().toString(), "deviation:Velocity");
    EXPECT_TRUE (written.getParent().hasType (ids::melodic));
    EXPECT_EQ (getDeviationLane (state, "Velocity"), written);
}

TEST (LaneSubtrees, PruningEmptiesOnlyUnassignedAutomationLanes)
{
    juce::ValueTree state (selkor::stateType);
    state.appendChild (makeAutomations(), nullptr);

    juce::ValueTree variants (ids::variants);
    juce::ValueTree variant ("variant:B03");
    variant.appendChild (makeAutomations(), nullptr);
    variants.appendChild (variant, nullptr);
    // Same content under a type that is not a variant, to show that pruning goes by the node type
    // and does not enter every child of the variants node.
    juce::ValueTree notAVariant ("other");
    notAVariant.appendChild (makeAutomations(), nullptr);
    variants.appendChild (notAVariant, nullptr);
    state.appendChild (variants, nullptr);

    pruneAutomationLanes (state);

    // The root and the variant must end up the same, because pruning treats the automations of
    // each.
    for (const auto& tree : { state, variant })
    {
        const auto automations = tree.getChildWithName (ids::automations);
        SCOPED_TRACE (tree.getType().toString());
        EXPECT_EQ (automations.getChildWithName ("automation:automat1").getNumChildren(), 4);
        EXPECT_EQ (automations.getChildWithName ("automation:automat2").getNumChildren(), 0);
        EXPECT_EQ (automations.getChildWithName ("automation:automat3").getNumChildren(), 0);
        // Pruning removes the steps but keeps the lane node and its properties, so the 127 can
        // still be read.
        EXPECT_EQ ((int) automations.getChildWithName ("automation:automat3")[ids::sequencer], 127);
        EXPECT_EQ (automations.getChildWithName ("deviation:automat2").getNumChildren(), 4);
    }

    EXPECT_EQ (notAVariant.getChildWithName (ids::automations).getChildWithName ("automation:automat2").getNumChildren(), 4);
}

TEST (LaneSubtrees, LaneValuesMoveFromMelodicStepsToTheLane)
{
    auto state = makeState (8);
    getMelodicPattern (state).getChild (2).setProperty ("automat3", 40, nullptr);
    getMelodicPattern (state).getChild (5).setProperty ("automat3", -7, nullptr);
    // A 0 and a value on the anti-pattern side are included to show what is cleared without being
    // checked as moved.
    getMelodicPattern (state).getChild (6).setProperty ("automat3", 0, nullptr);
    getMelodicAntiPattern (state).getChild (2).setProperty ("automat3", 99, nullptr);
    getMelodicPattern (state).getChild (1).setProperty ("automat4", 11, nullptr);

    // The upper-case prefix is passed, while the step property and the lane node both use the
    // lower-case name.
    moveLaneValuesToAutomationSteps (state, "AUTOMAT3", nullptr);

    const auto lane = getAutomationLane (state, "automat3");
    // Only steps up to 5 are required, as that is the last one with a value other than 0. The
    // check also guards the child access below.
    ASSERT_GE (lane.getNumChildren(), 6);
    // Step 2 holds 40 from the pattern, not the 99 that the anti-pattern had at the same step.
    EXPECT_EQ ((int) lane.getChild (2)[ids::gate], 40);
    EXPECT_EQ ((int) lane.getChild (5)[ids::gate], -7);

    // Steps in between exist only to keep the positions right; they carry no gate, which is not
    // the same as a gate of 0.
    for (auto i : { 0, 1, 3, 4 })
        EXPECT_FALSE (lane.getChild (i).hasProperty (ids::gate)) << i;

    // The old property must be gone from both sides, the 0 on step 6 and the 99 of the
    // anti-pattern included.
    for (auto anti : { false, true })
        for (const auto& step : getMelodicPatternSide (state, anti))
            EXPECT_FALSE (step.hasProperty ("automat3"));

    // Another lane's values on the same steps are not touched.
    EXPECT_EQ ((int) getMelodicPattern (state).getChild (1)["automat4"], 11);
}

TEST (LaneSubtrees, MovingLaneValuesWithoutAMelodicPatternOnlyCreatesTheLane)
{
    juce::ValueTree state (selkor::stateType);
    moveLaneValuesToAutomationSteps (state, "AUTOMAT3", nullptr);

    EXPECT_TRUE (getAutomationLane (state, "automat3").isValid());
    EXPECT_EQ (getAutomationLane (state, "automat3").getNumChildren(), 0);
    // Looking for values to move must not leave an empty melodic node behind.
    EXPECT_FALSE (state.getChildWithName (ids::melodic).isValid());
}

TEST (LaneSubtrees, MelodicStepCountReadsTheMelodicPatternElseTheRootPattern)
{
    const auto withSteps = [] (const juce::Identifier& type, int count)
    {
        juce::ValueTree node (type);
        // Makes the child count one higher than the step count, so counting all children would
        // fail.
        node.appendChild (juce::ValueTree ("note"), nullptr);   // not a step: never counted

        for (int i = 0; i < count; ++i)
            node.appendChild (juce::ValueTree (ids::step), nullptr);

        return node;
    };

    // A count of 0 builds a pattern without steps, which is not the same as leaving the pattern
    // out.
    struct Case { const char* name; int melodicSteps; int rootSteps; int expected; };

    // -1: the node is absent.
    const Case cases[] {
        { "melodic pattern wins over the root's", 3, 5, 3 },
        { "only a root pattern", -1, 5, 5 },
        { "an empty melodic pattern", 0, 5, 0 },
        { "neither", -1, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree state (selkor::stateType);

        // The fallback depends on whether the melodic pattern exists, not on its size: an empty
        // one gives 0 even with 5 steps at the root.
        if (c.melodicSteps >= 0)
            state.getOrCreateChildWithName (ids::melodic, nullptr).appendChild (withSteps (ids::pattern, c.melodicSteps), nullptr);

        if (c.rootSteps >= 0)
            state.appendChild (withSteps (ids::pattern, c.rootSteps), nullptr);

        EXPECT_EQ (melodicStepCount (state), c.expected);
    }

    // A melodic node alone is not enough. Without a pattern inside it, the 4 steps of the root
    // pattern count.
    juce::ValueTree melodicWithoutPattern (selkor::stateType);
    melodicWithoutPattern.appendChild (juce::ValueTree (ids::melodic), nullptr);
    melodicWithoutPattern.appendChild (withSteps (ids::pattern, 4), nullptr);
    EXPECT_EQ (melodicStepCount (melodicWithoutPattern), 4);
}

TEST (LaneSubtrees, AnAutomationStepWithoutTextOrBeyondTheLaneHoldsNoValue)
{
    juce::ValueTree lane ("automation:automat1");

    // The values are stored as text, so an empty or blank string is possible and has to be told
    // apart from "0.00", which is a real value of 0.
    for (auto text : { "12.50", "", "  ", "0.00", "100" })
        lane.appendChild (juce::ValueTree (ids::step, { { ids::value, text } }), nullptr);

    // Step 5 exists but has no value property, and must read the same as blank text.
    lane.appendChild (juce::ValueTree (ids::step), nullptr);

    struct Case { int step; float value; };
    // Step 6 is one past the six steps, and -1 is before the first. Both give the unset marker, as
    // does the invalid lane at the end.
    for (auto c : { Case { 0, 12.5f }, Case { 1, unsetAutomationStepValue }, Case { 2, unsetAutomationStepValue },
                    Case { 3, 0.0f }, Case { 4, 100.0f }, Case { 5, unsetAutomationStepValue }, Case { 6, unsetAutomationStepValue },
                    Case { -1, unsetAutomationStepValue } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (automationLaneStepValue (lane, c.step), c.value);
    }

    EXPECT_EQ (automationLaneStepValue ({}, 0), unsetAutomationStepValue);
}
