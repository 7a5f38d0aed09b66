/*
 * Checks how the engine binds its records to nodes of the state tree. A test usually writes lanes,
 * steps or parameters under the root without undo, calls connectValues or a narrower binding call,
 * and then reads the record. A bound value keeps reading the node it was bound to, so a property
 * edit shows at once, but a node that was replaced is seen only after another binding. Other tests
 * cover the length of lane value lists, the matching of lane names, and the lookup of parameter
 * nodes by id.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Support/EngineStateFixture.h"
#include "Support/LaneResizeCases.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>


namespace ids = selkor::ids;

namespace
{
    class SelkorEngineBindings : public selkor::test::EngineStateFixture
    {
    protected:
        void setParameter (const juce::String& id, const juce::var& value)
        {
            auto node = engine.parameterNode (id);
            // The parameter must already exist. The assertion leaves only this helper, so the test
            // itself runs on after a failure.
            ASSERT_TRUE (node.isValid()) << id;
            node.setProperty (ids::value, value, nullptr);
        }
    };
}

TEST_F (SelkorEngineBindings, ANewAutomationLaneReadsItsDefaults)
{
    auto lane = getOrCreateAutomationLane (root, "automat1", nullptr);
    // The step has a gate but no value, so one entry shows a stored number next to a default.
    lane.appendChild (juce::ValueTree (ids::step, { { ids::gate, 3 } }), nullptr);
    engine.connectValues();

    const auto& record = *engine.getAutomationLane (firstAutomationLane);

    for (int position = 0; position < 10; ++position)
        EXPECT_EQ (record.numbers[(size_t) position].get().get(), -1) << position;

    // From position 10 on the defaults differ by field. These lane properties are all absent from
    // the node, so each number is the one the binding supplies.
    struct Case { int position; std::int32_t expected; };

    for (const auto& c : { Case { 10, 0 }, Case { 11, -1 }, Case { 12, -1 }, Case { 13, 0 }, Case { 14, 127 },
                           Case { 15, 0 }, Case { 16, 0 }, Case { 17, 100 }, Case { 18, 127 }, Case { 19, -1 },
                           Case { 20, -1 } })
        EXPECT_EQ (record.numbers[(size_t) c.position].get().get(), c.expected) << c.position;

    // -1024 is what an entry reads without a value, both for step 0, which exists but has none,
    // and for step 1, which does not exist.
    EXPECT_FLOAT_EQ (record.stepValues[0].get().get(), -1024.0f);
    EXPECT_EQ (record.stepNumbers[0].get().get(), 3);
    EXPECT_FLOAT_EQ (record.stepValues[1].get().get(), -1024.0f);
    EXPECT_EQ (engine.automationLanes.effectSlots[0].load(), -1);

    // Binding reads the tree and writes nothing.
    EXPECT_EQ (lane.getNumProperties(), 0);

    lane.setProperty (ids::fxSlotB, 3, nullptr);
    // The effect slot is a separate atomic, so this test binds again before it expects the new
    // number there.
    engine.connectValues();
    EXPECT_EQ (engine.automationLanes.effectSlots[0].load(), 3);

    // What was written meanwhile to the entry of a step the lane lacks goes with the next binding.
    auto& entries = *engine.getAutomationLane (firstAutomationLane);
    // Replaces the wrappers themselves, which leaves the entry holding a number that no node
    // backs. Binding has to reset entries past the last step too, or this 5 would survive.
    entries.stepValues[1] = AtomicWrapper<float> (5.0f);
    entries.stepNumbers[1] = AtomicWrapper<std::int32_t> (9);
    ASSERT_FLOAT_EQ (entries.stepValues[1].get().get(), 5.0f);

    engine.connectValues();
    EXPECT_FLOAT_EQ (entries.stepValues[1].get().get(), -1024.0f);
    EXPECT_EQ (entries.stepNumbers[1].get().get(), 0);
}

TEST_F (SelkorEngineBindings, ALaneNameWithoutANodeLeavesItsRecordAsItWas)
{
    auto lane = getOrCreateAutomationLane (root, "automat2", nullptr);
    lane.setProperty (ids::type, 5, nullptr);
    engine.connectValues();

    // Lane names count from 1 and records from 0, so automat2 is the record one after the first
    // automation lane.
    auto& record = *engine.getAutomationLane (firstAutomationLane + 1);
    engine.bindAutomationLaneMap (record, "automat9");

    // Position 10 holds the lane's type. Both its number and its node must survive a failed
    // lookup: the record is neither cleared nor partly rebound.
    EXPECT_EQ (record.numbers[10].get().get(), 5);
    EXPECT_EQ (record.numbers[10].getValueTree(), lane);
}

TEST_F (SelkorEngineBindings, LaneSettingsBindInRecordOrderAndVoiceAndChordLanesToTheirParameters)
{
    setParameter ("MUTE:IMPACT", 7);
    setParameter ("MUTE:PULSES", 9);
    setParameter ("AUTOMAT3:ROTATION", -20);
    setParameter ("RHYTHM:L3:ACCENT:ROTATION", -30);
    setParameter ("CHORD:ADD7:PULSES", 5);
    engine.connectValues();

    // The index is the setting's fixed place in the record: 2 for IMPACT, 4 for PULSES and 5 for
    // ROTATION. Different numbers per parameter make a swapped binding visible.
    EXPECT_EQ (engine.getLaneSettings (muteLane)->values[2].get().get(), 7);
    EXPECT_EQ (engine.getLaneSettings (muteLane)->values[4].get().get(), 9);
    EXPECT_EQ (engine.getLaneSettings (firstAutomationLane + 2)->values[5].get().get(), -20);
    // The L3 in the id is voice index 2, as voices are numbered from 1 in ids and from 0 in the
    // record.
    EXPECT_EQ (engine.rhythmSequencer.voices[2].lanes[1].settings[5].get().get(), -30);
    EXPECT_EQ (engine.chordSequencer.lanes[1].settings[4].get().get(), 5);
}

TEST_F (SelkorEngineBindings, LaneValueListsSpanIterationsTimesTheLaneLength)
{
    appendMelodicSteps (16);
    auto octave = getOrCreateMelodicDeviationLane (root, "octave", nullptr);
    auto followed = getOrCreateAutomationDeviationLane (root, "automat2", nullptr);
    // With this setting the lane takes its length from the rhythm node's 8 steps and not from the
    // 16 melodic ones.
    getOrCreateAutomationLane (root, "automat2", nullptr).setProperty (ids::sequencer, 17, nullptr);
    root.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 8 } }), nullptr);
    setParameter ("OCTAVE:ITERATIONS", 4);
    setParameter ("AUTOMAT2:ITERATIONS", 2);

    engine.connectValues();
    // 16 steps times 4 iterations make 64 values. The following lane gets 8 times 2, which is 16.
    EXPECT_EQ (octave.getNumChildren(), 64);
    EXPECT_EQ (followed.getNumChildren(), 16);
    EXPECT_EQ (engine.getLaneState (octaveLane)->steps[63].get().get(), (int) octave.getChild (63)[ids::value]);

    setParameter ("OCTAVE:ITERATIONS", 16);
    // 200 steps times 16 iterations would be 3200, so the list stops at its limit of 2048. The
    // lane that follows the rhythm ignores the melodic length passed here and keeps its 16 values.
    engine.refreshDeviationLaneLengths (200);
    EXPECT_EQ (octave.getNumChildren(), 2048);
    EXPECT_EQ (followed.getNumChildren(), 16);

    // A list that shrinks and grows again gets its values back from the seed.
    const auto tenth = octave.getChild (10)[ids::value];
    // Cutting to 5 drops child 10, and asking for 5000 brings it back within the limit. Its value
    // can only match if it depends on the seed and the position alone.
    engine.writeLaneSteps (octave, 5, (juce::int64) octave.getProperty (ids::seed, 0), nullptr);
    engine.writeLaneSteps (octave, 5000, (juce::int64) octave.getProperty (ids::seed, 0), nullptr);
    EXPECT_EQ (octave.getNumChildren(), 2048);
    EXPECT_EQ (octave.getChild (10)[ids::value], tenth);

    // A negative length counts as zero and empties the list.
    engine.writeLaneSteps (octave, -3, 0, nullptr);
    EXPECT_EQ (octave.getNumChildren(), 0);
}

TEST_F (SelkorEngineBindings, ALaneValueListEndsAsAFullResizeLeavesItWithEachEntryOnItsChild)
{
    // Four steps of two iterations: the lane keeps eight values.
    constexpr int wanted = 8;
    appendMelodicSteps (4);
    setParameter ("OCTAVE:ITERATIONS", 2);
    auto lane = getOrCreateMelodicDeviationLane (root, "octave", nullptr);

    for (const auto& c : selkor::test::laneResizeCases (wanted))
    {
        SCOPED_TRACE (c.name);
        selkor::test::fillLaneForCase (lane, c);

        // The deep copy is resized directly and serves as the expected result. The live lane is
        // left alone until connectValues resizes it by the same rule.
        const auto resized = lane.createCopy();
        engine.writeLaneSteps (resized, wanted, 7, nullptr);

        engine.connectValues();

        EXPECT_EQ (selkor::test::typedTreeText (lane), selkor::test::typedTreeText (resized));

        auto& record = *const_cast<LaneStateRecord*> (engine.getLaneState (octaveLane));
        EXPECT_EQ (record.seed.getValueTree(), lane);

        for (int i = 0; i < lane.getNumChildren(); ++i)
        {
            // Equal values are not enough: an entry still bound to a removed child could hold the
            // right number and miss later edits, so the node itself is compared.
            EXPECT_EQ (record.steps[(size_t) i].getValueTree(), lane.getChild (i)) << i;
            EXPECT_EQ (record.steps[(size_t) i].get().get(), (int) lane.getChild (i)[ids::value]) << i;
        }
    }
}

TEST_F (SelkorEngineBindings, EveryCallerFindsAnAutomationLaneInAnyCaseAndAFixedOneOnlyAsWritten)
{
    appendMelodicSteps (4);
    auto automation = getOrCreateAutomationDeviationLane (root, "automat3", nullptr);
    auto velocity = getOrCreateMelodicDeviationLane (root, "velocity", nullptr);

    struct Case { const char* name; juce::ValueTree* node; };

    // A null node marks a name that must not be found. Automation lanes match in any case, whereas
    // velocity matches only in lower case.
    for (const auto& c : { Case { "automat3", &automation }, Case { "AUTOMAT3", &automation },
                           Case { "Automat3", &automation }, Case { "velocity", &velocity },
                           Case { "Velocity", nullptr }, Case { "VELOCITY", nullptr } })
    {
        SCOPED_TRACE (c.name);
        const auto found = c.node != nullptr;

        for (auto* node : { &automation, &velocity })
        {
            // Both lanes go back to no children and seed 5, so that seeding from an earlier case
            // cannot pass for a result of this one.
            node->removeAllChildren (nullptr);
            node->setProperty (ids::seed, 5, nullptr);
        }

        EXPECT_EQ (getDeviationLane (root, c.name).isValid(), found);

        // A new record for each case starts unbound, so a failed lookup must leave it with an
        // invalid tree.
        const auto record = std::make_unique<LaneStateRecord>();
        engine.loadDeviationLaneState (root, *record, c.name);
        EXPECT_EQ (record->seed.getValueTree(), found ? *c.node : juce::ValueTree());

        // Seeding writes the node the others found, or nothing at all.
        const auto before = root.createCopy();
        seedAutomationLane (engine.lanes, root, c.name, 77, nullptr, false);

        if (found)
        {
            EXPECT_EQ ((juce::int64) c.node->getProperty (ids::seed), 77);
            EXPECT_GT (c.node->getNumChildren(), 0);
        }
        else
        {
            // Compares the whole state, so a stray node created for an unmatched name would be
            // caught as well.
            EXPECT_TRUE (root.isEquivalentTo (before));
        }
    }
}

TEST_F (SelkorEngineBindings, ParameterDefaultsComeFromTheDeclarations)
{
    // An unknown id yields 0 and not an error, so the result alone cannot tell a missing parameter
    // from one whose default is 0.
    EXPECT_EQ (engine.getParameterDefault ("NO:SUCH:ID"), 0.0f);
    EXPECT_EQ (engine.getParameterDefault ("MUTE:ITERATIONS"), 4.0f);
    EXPECT_EQ (engine.getParameterDefault ("DEVICE:SPLIT"), 127.0f);
}

TEST_F (SelkorEngineBindings, AParameterNodeIsFoundHoweverItComesOrTakesItsIdAfterTheLookupsBegan)
{
    // The lookups begin afresh, as after a load.
    SelkorEngineTestAccess::messageThread (engine).parameterNodes.clear();
    ASSERT_TRUE (engine.parameterNode ("SWING").isValid());
    // This miss is deliberate: the same id gets a node further down, and a remembered miss must
    // not hide it.
    EXPECT_FALSE (engine.parameterNode ("X:ONE").isValid());

    // A child that takes the id, takes its own back through undo, then one that comes with it.
    auto swing = engine.parameterNode ("SWING");
    // A transaction of its own makes the undo below take back the renaming and nothing else.
    engine.undoManager.beginNewTransaction();
    swing.setProperty (ids::id, "X:TWO", &engine.undoManager);
    EXPECT_EQ (engine.parameterNode ("X:TWO"), swing);

    engine.undoManager.undo();
    EXPECT_FALSE (engine.parameterNode ("X:TWO").isValid());
    // After the undo the old id must lead to the same node again, so the lookup has to follow id
    // changes in both directions.
    EXPECT_EQ (engine.parameterNode ("SWING"), swing);

    root.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, "X:ONE" } }), nullptr);
    EXPECT_TRUE (engine.parameterNode ("X:ONE").isValid());

    // One that comes back after going, in another place.
    root.removeChild (swing, nullptr);
    EXPECT_FALSE (engine.parameterNode ("SWING").isValid());
    // The node returns at index 0, not at its old position, so a lookup that relied on a
    // remembered index would fail.
    root.addChild (swing, 0, nullptr);
    EXPECT_EQ (engine.parameterNode ("SWING"), swing);
}

TEST_F (SelkorEngineBindings, StepsBeyondThePatternStayUnbound)
{
    // Beyond the 16 steps a new instance starts with, so no binding of construction is left over.
    appendMelodicSteps (17);
    getMelodicPattern (root).getChild (3).setProperty (ids::prob, 40, nullptr);
    engine.connectValues();

    auto& steps = engine.melodicSequencer.patternSteps;
    EXPECT_EQ (steps[3].values[MelodicStepRecord::probability].get().get(), 40);
    // No ratio was written to this step, so 1 is its default.
    EXPECT_EQ (steps[2].values[MelodicStepRecord::ratioA].get().get(), 1);
    // With 17 steps, index 16 is the last bound entry. Index 17 has no node and reads 0.
    EXPECT_TRUE (steps[16].values[muteLane].getValueTree().isValid());
    EXPECT_FALSE (steps[17].values[muteLane].getValueTree().isValid());
    EXPECT_EQ (steps[17].values[muteLane].get().get(), 0);
}

TEST_F (SelkorEngineBindings, ImportingALanesDeviceMapRebindsItsRecordToTheNodeItHasNow)
{
    auto& record = *engine.getAutomationLane (firstAutomationLane + 3);
    auto lane = getOrCreateAutomationLane (root, "automat4", nullptr);

    // A lane without device data reads the defaults, named in capitals or not.
    engine.importDeviceParameterMap (record, "AUTOMAT4");
    EXPECT_EQ (record.numbers[0].getValueTree(), lane);

    struct Case { int position; std::int32_t expected; };

    for (const auto& c : { Case { 0, -1 }, Case { 5, -1 }, Case { 9, -1 }, Case { 13, 0 }, Case { 14, 127 },
                           Case { 16, 0 }, Case { 17, 100 }, Case { 18, 127 }, Case { 19, -1 }, Case { 20, -1 } })
        EXPECT_EQ (record.numbers[(size_t) c.position].get().get(), c.expected) << c.position;

    lane.setProperty (ids::parameter_cc_msb, 74, nullptr);
    // No second import is needed here: the record reads through to the node it is bound to.
    ASSERT_EQ (record.numbers[0].get().get(), 74);

    // The lane is given back and taken again with another device and a step of its own: the
    // record reads the old node until the map is imported.
    root.getChildWithName (ids::automations).removeChild (lane, nullptr);
    auto fresh = getOrCreateAutomationLane (root, "automat4", nullptr);
    fresh.setProperty (ids::parameter_cc_msb, 20, nullptr);
    fresh.setProperty (ids::parameter_name, "Resonance", nullptr);
    fresh.setProperty (ids::fxSlotB, 2, nullptr);
    fresh.appendChild (juce::ValueTree (ids::step, { { ids::value, 42.5 } }), nullptr);
    fresh.appendChild (juce::ValueTree (ids::step, { { ids::gate, 1 } }), nullptr);
    // Creating the new node does not touch the record, which still reads 74 from the removed one.
    EXPECT_EQ (record.numbers[0].get().get(), 74);

    engine.importDeviceParameterMap (record, "automat4");
    EXPECT_EQ (record.numbers[0].get().get(), 20);
    EXPECT_EQ (record.texts[3].get(), "Resonance");
    EXPECT_FLOAT_EQ (record.stepValues[0].get().get(), 42.5f);
    EXPECT_FLOAT_EQ (record.stepValues[1].get().get(), -1024.0f) << "a step without a value";
    EXPECT_EQ (record.stepNumbers[1].get().get(), 1);
    // The slot index is the lane's position, 3 for automat4, and the number comes from the fxSlotB
    // set on the new node.
    EXPECT_EQ (engine.automationLanes.effectSlots[3].load(), 2);
    EXPECT_EQ (fresh.getNumProperties(), 3) << "importing writes nothing";

    // A lane id without a node leaves the record as it was.
    engine.importDeviceParameterMap (record, "AUTOMAT9");
    EXPECT_EQ (record.numbers[0].getValueTree(), fresh);
}
