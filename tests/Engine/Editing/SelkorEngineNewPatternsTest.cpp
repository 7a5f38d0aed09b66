/*
 * Drives a live engine through emptying a preset, emptying the melodic sides, deriving root keys
 * and the muted anti pattern, then saving and restoring the state. The fixture's root tree shares
 * its data with the engine, so edits made through it reach the engine and results are read back
 * the same way. Tests that count undo steps clear the history just before the call they examine,
 * so the count covers that call alone. The load tests save, restore into a second instance and
 * save again, then judge the XML of the second save.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Engine/SavedState/StateBlock.h"
#include "Support/EngineFixture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    struct SelkorEngineNewPatterns : EngineFixture
    {
        // A ValueTree is a handle to shared data, so this follows changes the engine makes in
        // place. It would go stale if the engine assigned a different tree to its state.
        juce::ValueTree root = engine.parameters.state;

        juce::ValueTree side (bool anti) { return getMelodicPatternSide (root, anti); }

        int countUndoSteps() const { return engine.undoManager.getUndoDescriptions().size(); }
    };

    // Leaves out the tree's own properties, so two snapshots compare equal even when a name or the
    // MIDI output on the root differs between them.
    juce::String childrenXml (const juce::ValueTree& tree)
    {
        juce::String text;

        for (const auto& child : tree)
            text << child.toXmlString();

        return text;
    }
}

TEST_F (SelkorEngineNewPatterns, ANewPresetKeepsTheRootPropertiesAndOneUndoBringsTheChildrenBack)
{
    root.setProperty (ids::midiOutput, "Desk Out", nullptr);
    root.setProperty (ids::presetName, "Evening", nullptr);
    root.setProperty (ids::patternName, "Walk", nullptr);
    root.getChildWithProperty (ids::id, "SWING").setProperty (ids::value, 90, nullptr);
    auto pattern = side (false);
    // With the init mark gone and a key of 7 on step 2, the later checks for "1" and 0 pass only
    // if the side was really rewritten.
    pattern.removeProperty (ids::init, nullptr);
    pattern.getChild (2).setProperty (ids::key, 7, nullptr);
    getOrCreateChordPattern (root, nullptr).appendChild (juce::ValueTree (ids::step), nullptr);
    // Taken after the edits and before the reset, because this edited state is what the undo must
    // bring back.
    const auto childrenBefore = childrenXml (root);
    engine.undoManager.clearUndoHistory();

    engine.newPreset();

    EXPECT_EQ (root[ids::midiOutput].toString(), "Desk Out");
    EXPECT_EQ (root[ids::presetName].toString(), "");
    EXPECT_EQ (root[ids::patternName].toString(), "");
    EXPECT_EQ (engine.changeReason(), "new-preset");
    // Checks only that the value has left 90, so the test needs to know nothing else about the
    // default.
    EXPECT_NE ((float) root.getChildWithProperty (ids::id, "SWING")[ids::value], 90.0f);
    EXPECT_EQ (side (false)[ids::init].toString(), "1");
    EXPECT_EQ ((int) side (false).getChild (2)[ids::key], 0);
    EXPECT_FALSE (getChordPattern (root).isValid());
    EXPECT_FALSE (engine.userEditSinceSave());
    ASSERT_EQ (countUndoSteps(), 1);
    EXPECT_TRUE (engine.undoManager.getUndoDescriptions()[0].startsWith ("preset-new"));

    engine.undoManager.undo();

    EXPECT_EQ (childrenXml (root), childrenBefore);
    EXPECT_EQ ((int) side (false).getChild (2)[ids::key], 7);
}

TEST_F (SelkorEngineNewPatterns, EmptyPatternsKeepTheirNotesAndSeedUnseededLanesFromTheirNames)
{
    side (false).setProperty (ids::aiNotes, "liner notes", nullptr);
    // A's text must survive the emptying, while B's empty note must lose the property itself and
    // not merely stay empty.
    side (true).setProperty (ids::aiNotes, "", nullptr);
    side (false).setProperty (ids::name, "old", nullptr);
    // A seed of 0 counts as unseeded, so the lane is expected to receive the seed worked out from
    // its own name, "mute".
    getOrCreateMelodicDeviationLane (root, "mute", nullptr).setProperty (ids::seed, 0, nullptr);
    root.setProperty (ids::presetName, "Evening", nullptr);
    root.setProperty (ids::patternName, "Walk", nullptr);
    engine.undoManager.clearUndoHistory();

    engine.initMelodicPatterns (root, 8, true);

    for (auto anti : { false, true })
    {
        SCOPED_TRACE (anti);
        const auto fresh = side (anti);
        EXPECT_EQ (fresh[ids::init].toString(), "1");
        EXPECT_EQ (fresh[ids::training].toString(), "");
        // Reading a missing property also yields an empty string, so presence needs its own check
        // beside the text.
        EXPECT_TRUE (fresh.hasProperty (ids::training));
        EXPECT_EQ (fresh[ids::generated].toString(), "");
        EXPECT_TRUE (fresh.hasProperty (ids::generated));
        EXPECT_EQ (fresh[ids::source].toString(), "local");
        EXPECT_FALSE (fresh.hasProperty (ids::name));
        EXPECT_EQ ((int) fresh[ids::rootKey], 0);
        ASSERT_EQ (fresh.getNumChildren(), 8);
        EXPECT_EQ ((int) fresh.getChild (7)[ids::mute], 0);
    }

    EXPECT_EQ (side (false)[ids::aiNotes].toString(), "liner notes");
    EXPECT_FALSE (side (true).hasProperty (ids::aiNotes));
    EXPECT_EQ ((juce::int64) getMelodicDeviationLane (root, "mute")[ids::seed], seedFromString ("mute"));
    EXPECT_EQ (root[ids::presetName].toString(), "");
    EXPECT_EQ (root[ids::patternName].toString(), "");
    ASSERT_EQ (countUndoSteps(), 1);
    EXPECT_TRUE (engine.undoManager.getUndoDescriptions()[0].startsWith ("melodic-empty"));
}

TEST_F (SelkorEngineNewPatterns, TheRootKeyOfAnEmptiedSideFollowsItsSteps)
{
    engine.initMelodicPatterns (root, 4, false);
    auto pattern = side (false);

    // Three of the four steps move to key 4, so it outnumbers whatever key the last step holds and
    // becomes the root key.
    for (int i = 0; i < 3; ++i)
        pattern.getChild (i).setProperty (ids::key, 4, nullptr);

    SelkorEngine::estimateMelodicRootKey (root, nullptr, 0);

    EXPECT_EQ ((int) pattern[ids::rootKey], 4);
}

TEST_F (SelkorEngineNewPatterns, TheMutedAntiPatternFollowsOnlyAPatternWithSteps)
{
    struct Case { int patternSteps; bool antiRewritten; };

    // With no pattern steps, the anti side keeps its single step on key 9 and gets no root key.
    // With five, it is rebuilt as five muted steps on key 0: it takes over the pattern's length
    // but not its key 2.
    for (const auto& c : { Case { 0, false }, Case { 5, true } })
    {
        SCOPED_TRACE (c.patternSteps);
        auto pattern = side (false);
        auto anti = side (true);
        pattern.removeAllChildren (nullptr);
        anti.removeAllChildren (nullptr);
        anti.removeProperty (ids::rootKey, nullptr);
        anti.appendChild (juce::ValueTree (ids::step, { { ids::key, 9 } }), nullptr);

        for (int i = 0; i < c.patternSteps; ++i)
            pattern.appendChild (juce::ValueTree (ids::step, { { ids::key, 2 } }), nullptr);

        engine.initAntiPattern (root, nullptr);

        if (! c.antiRewritten)
        {
            EXPECT_EQ (anti.getNumChildren(), 1);
            EXPECT_FALSE (anti.hasProperty (ids::rootKey));
            continue;
        }

        // A missing property also reads as 0 when cast to int, so the value check alone would pass
        // on a side without a root key.
        EXPECT_TRUE (anti.hasProperty (ids::rootKey));
        EXPECT_EQ ((int) anti[ids::rootKey], 0);
        ASSERT_EQ (anti.getNumChildren(), c.patternSteps);

        for (const auto& step : anti)
        {
            EXPECT_EQ ((int) step[ids::mute], 1);
            EXPECT_EQ ((int) step[ids::key], 0);
        }
    }
}

//==============================================================================
// A load must never lose what the user wrote on a line that was never generated.

namespace
{
    // Owns the parsed document, so the element pointers that side returns are valid only while
    // this object lives. Both methods use xml without a null check, which is why the tests assert
    // it first.
    struct SavedLine
    {
        std::unique_ptr<juce::XmlElement> xml;

        juce::XmlElement* side (const char* name) const
        {
            auto* melodic = xml->getChildByName ("melodic");
            return melodic != nullptr ? melodic->getChildByName (name) : nullptr;
        }

        // Gives "(none)" when the automations node, the lane or the step is missing, which keeps
        // an absent step apart from one whose value is empty.
        juce::String automationValue (const char* lane, int step) const
        {
            auto* automations = xml->getChildByName ("automations");
            auto* node = automations != nullptr ? automations->getChildByName (juce::String ("automation:") + lane) : nullptr;
            auto* child = node != nullptr ? node->getChildElement (step) : nullptr;
            return child != nullptr ? child->getStringAttribute ("value") : juce::String ("(none)");
        }
    };

    /** Saves the engine, restores the block into a second instance and saves that again; the
        restored instance must still show the current names the first one had. */
    SavedLine saveLoadSave (SelkorEngine& from)
    {
        from.parameters.state.setProperty (ids::presetName, "Evening", nullptr);
        from.parameters.state.setProperty (ids::patternName, "Walk", nullptr);
        juce::MemoryBlock first;
        from.getStateInformation (first);

        // The processor must stay in scope to the end of the function, because engine is only a
        // reference into it.
        auto second = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        auto& engine = second->getEngine();
        engine.setStateInformation (first.getData(), (int) first.getSize());
        // A GoogleTest ASSERT can't be used here, since it needs a function that returns void.
        EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "Evening");
        EXPECT_EQ (engine.parameters.state[ids::patternName].toString(), "Walk");

        juce::MemoryBlock again;
        engine.getStateInformation (again);
        return { selkor::stateblock::parse (again.getData(), (int) again.getSize()) };
    }
}

TEST_F (SelkorEngineNewPatterns, ALoadKeepsHandWrittenStepsAndDrawnLaneStepsOfAnUnwrittenLine)
{
    struct Case { const char* name; bool writeA, writeB; };

    for (const auto& c : { Case { "steps on A", true, false }, Case { "lane only", false, false },
                           Case { "steps on B", false, true } })
    {
        SCOPED_TRACE (c.name);
        // A new rig for each case hides the fixture's engine, so steps written in one case can't
        // show up in the next.
        EngineRig rig;
        auto& engine = rig.engine;
        auto state = engine.parameters.state;
        ASSERT_EQ (getMelodicPattern (state)[ids::init].toString(), "1");

        if (c.writeA)
            engine.setPatternStepValue (state, "key", 3, 7, &engine.undoManager, 0);

        if (c.writeB)
            engine.setPatternStepValue (state, "key", 5, 9, &engine.undoManager, 1);

        // The editor draws only on a lane that follows a clock: the steps of an unassigned lane
        // are left out of every saved state and are no one's to keep.
        engine.setLaneProperty (state, "automat2", ids::sequencer, 0, nullptr);
        engine.writeLaneStepValue (state, "automat2", 2, 42.0f, nullptr);
        // Same write as on automat2 but without a clock assigned: the first must come back as
        // "42.00", this one not at all.
        engine.writeLaneStepValue (state, "automat5", 2, 42.0f, nullptr);

        const auto saved = saveLoadSave (engine);

        ASSERT_NE (saved.xml, nullptr);
        auto* pattern = saved.side ("pattern");
        auto* anti = saved.side ("antiPattern");
        ASSERT_NE (pattern, nullptr);
        ASSERT_NE (anti, nullptr);
        // When A is written, its step 3 reads 7 and B's step 5 reads 0; when B is written, they
        // read 0 and 9. With only the lane drawn, both read 0.
        EXPECT_EQ (pattern->getChildElement (3)->getIntAttribute ("key"), c.writeA ? 7 : 0);
        EXPECT_EQ (anti->getChildElement (5)->getIntAttribute ("key"), c.writeB ? 9 : 0);
        EXPECT_EQ (pattern->getNumChildElements(), 16);
        EXPECT_EQ (saved.automationValue ("automat2", 2), "42.00");
        EXPECT_EQ (saved.automationValue ("automat5", 2), "(none)");
    }
}

TEST_F (SelkorEngineNewPatterns, AnUnwrittenLineKeepsItsLengthThroughALoad)
{
    // 32 differs from the 16 steps of the lines saved in the test above, so a load that put a
    // default line in its place would be noticed. Changing the length must leave the init mark
    // set, which is confirmed before saving.
    engine.setMelodicLength (32);
    ASSERT_EQ (getMelodicPattern (root).getNumChildren(), 32);
    ASSERT_EQ (getMelodicPattern (root)[ids::init].toString(), "1");

    const auto saved = saveLoadSave (engine);

    ASSERT_NE (saved.xml, nullptr);
    EXPECT_EQ (saved.side ("pattern")->getNumChildElements(), 32);
}
