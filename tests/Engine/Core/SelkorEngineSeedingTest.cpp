/*
 * Checks ensureParameters(), which completes and repairs a state tree: missing or out-of-range
 * parameters, lanes, macros, variant slots, melodic sides and children that are not declared. The
 * cases damage the live state or a copy of it, seed it, and compare the tree with the engine's
 * declarations or with fixed values. Seeding has to be repeatable, leave the undo history alone
 * and change nothing in a new instance. Other cases load a state through applyStateTree() or make
 * a second processor, since both depend on the same repairs.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using selkor::test::makeProcessor;
using selkor::test::SharedSettingsFile;

namespace
{
    namespace ids = selkor::ids;

    class SelkorEngineSeeding : public ::testing::Test
    {
    protected:
        void SetUp() override { SharedSettingsFile::remove(); }
        void TearDown() override { SharedSettingsFile::remove(); }

        // The order of these members matters: the engine belongs to the processor, and root is a
        // handle to the engine's live tree, so edits through it reach the engine without being
        // copied back.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::ValueTree root = engine.parameters.state;

        // Gives the first child with the id, of whatever type, or an invalid tree if there is
        // none; cases use the latter to check a removal.
        juce::ValueTree parameterNode (const juce::String& id) { return root.getChildWithProperty (ids::id, id); }

        void setParameter (const juce::String& id, const juce::var& value)
        {
            // Written without undo and without a range check, so that a case can store values the
            // seeding has to repair.
            parameterNode (id).setProperty (ids::value, value, nullptr);
        }

        // Seeds the live state; seedLanes decides whether short or invalid lanes are refilled as
        // well.
        void seed (bool seedLanes = true) { engine.ensureParameters (root, seedLanes, false, false, true); }

        /** "deviation:mute" of the state with count steps of value, under a 16-step melodic pattern. */
        static juce::ValueTree muteLaneWith (juce::ValueTree state, int count, int value)
        {
            // The returned lane is a handle to the node inside the state, so a caller sees a later
            // refill through it.
            auto lane = getOrCreateMelodicDeviationLane (state, "mute", nullptr);
            lane.removeAllChildren (nullptr);

            for (int i = 0; i < count; ++i)
                lane.appendChild (juce::ValueTree (ids::step, { { ids::value, value } }), nullptr);

            return lane;
        }
    };
}

TEST_F (SelkorEngineSeeding, AStateWithoutParametersGainsEveryOneWithItsDefaultInDeclarationOrder)
{
    // Runs backwards because a removal shifts the children that come after it.
    for (auto i = root.getNumChildren(); --i >= 0;)
        if (root.getChild (i).hasType (ids::PARAM))
            root.removeChild (i, nullptr);

    seed (false);

    juce::StringArray order;

    for (const auto& child : root)
        if (child.hasType (ids::PARAM))
            order.add (child[ids::id].toString());

    juce::StringArray declared;

    for (const auto& spec : engine.declarations())
    {
        // Only declarations of kinds 0 to 2 are expected as PARAM children; the others have no
        // value node to compare.
        if ((int) spec.kind <= 2)
        {
            declared.add (spec.id);
            ASSERT_FLOAT_EQ ((float) parameterNode (spec.id)[ids::value], spec.defaultValue) << spec.id;
        }
    }

    // The number is fixed on purpose: with the declared list alone, a declaration lost by accident
    // would go unnoticed. Adding or removing one of these kinds means changing it here.
    EXPECT_EQ (order.size(), 900);
    EXPECT_EQ (order, declared);
}

// The range is 25 to 75 with both ends included. A value outside it is not moved to the nearest
// limit but replaced by the default: 90 becomes 50, not 75. A missing value becomes 50 too.
TEST_F (SelkorEngineSeeding, OutOfRangeValuesReturnToTheirDefault)
{
    struct Case { juce::var stored; float expected; };

    for (const auto& c : { Case { 90, 50.0f }, Case { 75, 75.0f }, Case { 25, 25.0f }, Case { 24.9, 50.0f }, Case { juce::var(), 50.0f } })
    {
        SCOPED_TRACE (c.stored.toString());

        if (c.stored.isVoid())
            parameterNode ("SWING").removeProperty (ids::value, nullptr);
        else
            setParameter ("SWING", c.stored);

        seed (false);
        EXPECT_FLOAT_EQ ((float) parameterNode ("SWING")[ids::value], c.expected);
    }
}

// The last PARAM child with the id decides. With 37 and then 64 the binding reads 64; with 37 and
// then 500, the last one is out of range and becomes the default 0, and the valid 37 is not used
// instead. A child of another type never counts, and if it is the only carrier a new parameter
// with the default is added.
TEST_F (SelkorEngineSeeding, ALoadedStateIsBoundToTheLastParameterOfAnIdAndOnlyToAParameter)
{
    // The children that carry the humanise parameter's id in the state loaded, in order.
    struct Carrier { juce::Identifier type; juce::var value; };
    struct Case { const char* name; std::vector<Carrier> carriers; int bound; int parameters; };
    const juce::String id ("RHYTHM:HUMANIZEAMOUNT");
    const juce::Identifier other ("X");

    for (const auto& c : { Case { "once", { { ids::PARAM, 37 } }, 37, 1 },
                           Case { "twice", { { ids::PARAM, 37 }, { ids::PARAM, 64 } }, 64, 2 },
                           Case { "twice, the last out of range", { { ids::PARAM, 37 }, { ids::PARAM, 500 } }, 0, 2 },
                           Case { "by another kind of child", { { other, 37 } }, 0, 1 },
                           Case { "by another kind, then a parameter", { { other, 12 }, { ids::PARAM, 37 } }, 37, 1 },
                           Case { "by a parameter, then another kind", { { ids::PARAM, 37 }, { other, 12 } }, 37, 1 } })
    {
      // Through undo the loaded copy is seeded before it goes in; without, the live state after.
      for (const auto noUndo : { false, true })
      {
        SCOPED_TRACE (juce::String (c.name) + (noUndo ? ", loaded without undo" : ", loaded through undo"));
        auto state = root.createCopy();

        // Takes out the node copied from the root, so that the carriers appended below are the
        // only children with this id.
        for (auto i = state.getNumChildren(); --i >= 0;)
            if (state.getChild (i)[ids::id].toString() == id)
                state.removeChild (i, nullptr);

        for (const auto& carrier : c.carriers)
            state.appendChild (juce::ValueTree (carrier.type, { { ids::id, id }, { ids::value, carrier.value } }), nullptr);

        engine.applyStateTree (state, false, false, false, "Preset", false, noUndo, true);
        EXPECT_EQ ((int) engine.cachedValues().humanizeAmount.get(), c.bound);

        // Both PARAM children of a repeated id are kept, hence an expected count of 2; children of
        // another type must be gone.
        auto parameters = 0;

        for (const auto& child : engine.parameters.state)
        {
            if (child[ids::id].toString() == id)
            {
                EXPECT_TRUE (child.hasType (ids::PARAM)) << "another kind of child stays only while undeclared";
                ++parameters;
            }
        }

        EXPECT_EQ (parameters, c.parameters);

        // A change of the parameter's own node reaches its binding.
        auto bound = engine.parameterNode (id);
        ASSERT_TRUE (bound.hasType (ids::PARAM));
        // 91 is in none of the cases, so reading it back shows that parameterNode() returns the
        // very node the cached value is bound to. With a repeated id, that is the last one.
        bound.setProperty (ids::value, 91, nullptr);
        EXPECT_EQ ((int) engine.cachedValues().humanizeAmount.get(), 91);
      }
    }
}

TEST_F (SelkorEngineSeeding, ShortOrInvalidLanesAreRefilledOnlyWithTheSeedFlag)
{
    // A state being applied, not yet the live one: binding the live state sizes its lanes itself.
    setParameter ("MUTE:ITERATIONS", 4);
    auto state = root.createCopy();

    // A written melodic pattern: a side nobody touched yet would be made again, with its lanes.
    state.getChildWithName (ids::melodic).getChildWithName (ids::pattern).removeProperty (ids::init, nullptr);

    struct Case { int count, value; bool seedLanes; int expectedCount; };

    // With the flag, a lane of 60 is refilled to 64, and so is one of the right length whose value
    // 0 lies below the range of 1 to 100. Without it, 60 steps and even the value 101 stay. A lane
    // of 70 is longer than needed and is not cut.
    for (const auto& c : { Case { 60, 50, true, 64 }, Case { 60, 50, false, 60 }, Case { 64, 0, true, 64 },
                           Case { 64, 101, false, 64 }, Case { 70, 50, true, 70 } })
    {
        SCOPED_TRACE (juce::String (c.count) + " x " + juce::String (c.value) + (c.seedLanes ? " seed" : ""));
        const auto lane = muteLaneWith (state, c.count, c.value);
        engine.ensureParameters (state, c.seedLanes, false, false, true);

        ASSERT_EQ (lane.getNumChildren(), c.expectedCount);
        const auto refilled = c.seedLanes && (c.count < 64 || c.value < 1 || c.value > 100);

        // Refilled steps are checked against the range only, not for exact values; untouched steps
        // must still have the value they were given.
        for (int i = 0; i < std::min (64, lane.getNumChildren()); ++i)
        {
            const int value = lane.getChild (i)[ids::value];
            ASSERT_TRUE (refilled ? value >= 1 && value <= 100 : value == c.value) << i;
        }
    }
}

// A target that is not declared is replaced by the first threshold id, and the label becomes that
// declaration's name. An empty target is a valid choice: it stays empty, and only the stale label
// is cleared. A missing minimum becomes -1.
TEST_F (SelkorEngineSeeding, MacroTargetsAndLabelsFollowTheDeclarations)
{
    auto first = parameterNode ("MACRO:1");
    auto second = parameterNode ("MACRO:2");
    first.setProperty (ids::target, "NOPE", nullptr);
    first.setProperty (ids::label, "stale", nullptr);
    second.setProperty (ids::target, "", nullptr);
    second.setProperty (ids::label, "stale", nullptr);
    second.removeProperty (ids::min, nullptr);

    // Saving the macros to the settings, so that none are loaded over the completed ones.
    engine.ensureParameters (root, false, false, true, true);

    const auto& defaultTarget = engine.thresholdIds()[0];
    // Without this check, an empty first id would make the comparison below pass for a target that
    // was merely cleared.
    ASSERT_TRUE (defaultTarget.isNotEmpty());
    EXPECT_EQ (first[ids::target].toString(), defaultTarget);
    // declarationIndex() gives the position of an id within declarations(), so the expected label
    // is looked up and not written out here.
    EXPECT_EQ (first[ids::label].toString(), engine.declarations()[(size_t) engine.declarationIndex().at (defaultTarget)].name);
    EXPECT_EQ (second[ids::target].toString(), "");
    EXPECT_EQ (second[ids::label].toString(), "");
    EXPECT_FLOAT_EQ ((float) second[ids::min], -1.0f);
}

TEST_F (SelkorEngineSeeding, UndeclaredRootChildrenAndParametersAreRemoved)
{
    root.appendChild (juce::ValueTree ("stray"), nullptr);
    root.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, "NOPE" }, { ids::value, 1 } }), nullptr);
    // This id names a lane, not a parameter, so a PARAM child carrying it has to go as well. The
    // "ledger" child is one the root may have, and it stays.
    root.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, "deviation:mute" } }), nullptr);
    root.appendChild (juce::ValueTree ("ledger"), nullptr);

    seed (false);

    EXPECT_FALSE (root.getChildWithName ("stray").isValid());
    EXPECT_FALSE (parameterNode ("NOPE").isValid());
    EXPECT_FALSE (parameterNode ("deviation:mute").isValid());
    EXPECT_TRUE (root.getChildWithName ("ledger").isValid());
}

// A current slot that is no pattern label is replaced by the one of the "PATTERN" parameter, which
// counts from 0: 2 gives "A03". A valid label wins over the parameter, so "B03" stays although the
// parameter says 0.
TEST_F (SelkorEngineSeeding, TheCurrentSlotIsAPatternLabel)
{
    auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);

    {
        selkor::test::ScopedLogCapture log;
        variants.setProperty (ids::current, "Z99", nullptr);
        setParameter ("PATTERN", 2);
        seed (false);

        EXPECT_TRUE (log.getLines().contains ("ensureParameters: variants current='Z99' is not a pattern label, using the parameter's slot"));
        EXPECT_EQ (variants[ids::current].toString(), "A03");
        EXPECT_TRUE (variants.getChildWithName ("variant:A03").isValid());
    }

    variants.setProperty (ids::current, "B03", nullptr);
    // The future slot has no label of its own now, so it is taken from the parameter: 0 gives
    // "A01" and future index 0.
    variants.removeProperty (ids::future, nullptr);
    setParameter ("PATTERN", 0);
    seed (false);

    EXPECT_EQ (variants[ids::current].toString(), "B03");
    EXPECT_EQ (variants[ids::future].toString(), "A01");
    EXPECT_EQ (engine.variants.futureIndex.load(), 0);
}

// An empty anti side is made as long as the pattern, with muted steps: 5 and 0 give 5 and 5. With
// an empty pattern, both sides are made anew with 16 steps, even if the anti side had 3. Sides
// that both have steps keep their length.
TEST_F (SelkorEngineSeeding, BothMelodicSidesExistAfterwards)
{
    // A pattern still marked "init" is rebuilt (at its own length) only while no step of it was
    // written: a hand-written key keeps it.
    struct Case { int patternSteps, antiSteps, init, key, expectedPattern, expectedAnti, antiMute; };

    for (const auto& c : { Case { 5, 0, 0, 7, 5, 5, 1 }, Case { 0, 3, 0, 7, 16, 16, 0 }, Case { 4, 4, 1, 7, 4, 4, 0 },
                           Case { 4, 4, 1, 0, 4, 4, 0 }, Case { 0, 0, 0, 7, 16, 16, 0 } })
    {
        SCOPED_TRACE (juce::String (c.patternSteps) + " / " + juce::String (c.antiSteps) + " key " + juce::String (c.key));
        // Removed for each case, so that no steps are left from the case before.
        root.removeChild (root.getChildWithName (ids::melodic), nullptr);
        auto pattern = getOrCreateMelodicPattern (root, false, nullptr);
        auto anti = getOrCreateMelodicPattern (root, true, nullptr);
        pattern.setProperty (ids::init, c.init, nullptr);

        for (int i = 0; i < c.patternSteps; ++i)
            pattern.appendChild (juce::ValueTree (ids::step, { { ids::key, c.key } }), nullptr);

        for (int i = 0; i < c.antiSteps; ++i)
            anti.appendChild (juce::ValueTree (ids::step), nullptr);

        seed (false);

        EXPECT_EQ (getMelodicPattern (root).getNumChildren(), c.expectedPattern);
        EXPECT_EQ (getMelodicAntiPattern (root).getNumChildren(), c.expectedAnti);
        // A step without a mute property reads as 0, which is what the hand-made anti steps give
        // when they are kept.
        EXPECT_EQ ((int) getMelodicAntiPattern (root).getChild (0)[ids::mute], c.antiMute);
    }
}

// Prepares four different repairs: a value out of range, a short lane, an undeclared child and an
// unknown macro target. The first run must finish all of them, so that the second finds nothing
// left to do and the XML text stays the same.
TEST_F (SelkorEngineSeeding, ASecondRunChangesNothing)
{
    setParameter ("SWING", 90);
    muteLaneWith (root, 3, 50);
    root.appendChild (juce::ValueTree ("stray"), nullptr);
    parameterNode ("MACRO:3").setProperty (ids::target, "NOPE", nullptr);

    seed();
    const auto once = root.toXmlString();
    seed();

    EXPECT_EQ (root.toXmlString(), once);
    // Makes sure that the refilled lane is part of the compared text; otherwise the comparison
    // would say nothing about it.
    EXPECT_NE (once.indexOf ("deviation:mute"), -1);
}

TEST_F (SelkorEngineSeeding, SeedingWritesNothingThroughTheUndoManager)
{
    // The edits below pass no undo manager either, so an action found afterwards could only come
    // from the seeding.
    engine.undoManager.clearUndoHistory();
    setParameter ("SWING", 90);
    root.appendChild (juce::ValueTree ("stray"), nullptr);
    seed();

    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);
    // The depth must be back at 0 when the seeding returns.
    EXPECT_EQ (engine.quietDepth(), 0);
}

// With the setting off, a new instance ignores the stored 0.25, keeps its own 0 and writes that 0
// to the settings. With it on, the stored value is loaded and stays in the settings.
TEST_F (SelkorEngineSeeding, ANewInstanceKeepsOrLoadsItsMacrosAsTheGlobalSettingSays)
{
    struct Case { bool global; float expected; float storedAfterwards; };

    for (const auto& c : { Case { false, 0.0f, 0.0f }, Case { true, 0.25f, 0.25f } })
    {
        SCOPED_TRACE (c.global);
        SharedSettingsFile::write ({ { "settings/global/macros", c.global }, { "macro:1/value", 0.25 } });

        // A second processor, because the fixture's own one was made before these settings were
        // written.
        auto other = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        const auto macro = other->getEngine().parameters.state.getChildWithProperty (ids::id, "MACRO:1");

        EXPECT_FLOAT_EQ ((float) macro[ids::value], c.expected);
        EXPECT_FLOAT_EQ ((float) other->getEngine().settings.getUserSettings()->getDoubleValue ("macro:1/value"),
                         c.storedAfterwards);
    }
}

// Seeds a copy with the lane flag on and expects no difference at all. A default that only the
// seeding adds, and construction does not, fails here.
TEST_F (SelkorEngineSeeding, ANewInstanceIsAlreadyWhatSeedingWithLanesMakesOfIt)
{
    // A restored copy of a new instance is seeded with lanes: it must not gain anything.
    EXPECT_EQ (getMelodicDeviationLane (root, "mute").getNumChildren(), 64);
    EXPECT_EQ (getAutomationDeviationLane (root, "automat32").getNumChildren(), 64);
    // The length of an automation lane is left open; it only has to have steps already.
    EXPECT_GT (getAutomationLane (root, "automat1").getNumChildren(), 0);

    auto state = root.createCopy();
    engine.ensureParameters (state, true, false, false, true);

    // Compares types, properties and children all the way down. On failure just the two XML
    // lengths are printed, as the trees themselves are too long to read.
    EXPECT_TRUE (state.isEquivalentTo (root)) << state.toXmlString().length() << " against " << root.toXmlString().length();
}
