/*
 * Drives the variant slots of an engine through storing, switching, queueing, copying, pasting,
 * clearing, duplicating and undoing, and reads the result from the state tree and from the atomics
 * beside it. A switch has two halves: the call itself stores the live state into the slot being
 * left and marks the target as pending, and the target's content reaches the live state only when
 * the message loop turns. Tests therefore call settle() before they read the live tree after a
 * switch. Slot indices count 16 slots to a bank, so B02 is 1 * 16 + 1 = 17.
 */
#include "Engine/Core/Labels.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Support/FullPattern.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>

#include <thread>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    /** One plug-in engine whose tick is stopped, with the variant slots marked by the "SWING"
        value each one stores (25..75), so a slot's content reads as one number. */
    struct VariantBench
    {
        // A running timer would fire while the message loop turns and make the results depend on
        // timing.
        VariantBench() { SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer(); }

        // Returns a handle on the engine's own node, so writes through it change the engine. Take
        // createCopy() or a text of it to compare with a later state.
        juce::ValueTree live() const { return engine.parameters.state; }
        juce::ValueTree variantsNode() const { return live().getChildWithName (ids::variants); }
        // A slot without a node gives an invalid tree, which also reports 0 children. Only
        // isValid() tells it from a slot that was cleared.
        juce::ValueTree slot (const char* label) const { return variantsNode().getChildWithName (selkor::variantKeyForName (label)); }
        juce::String current() const { return variantsNode().getProperty (ids::current, "A01").toString(); }
        juce::String future() const { return variantsNode()[ids::future].toString(); }

        // A tree without a "SWING" child reads as 0, which lies outside the marker range and so
        // cannot pass for a stored slot.
        static float swingOf (const juce::ValueTree& tree) { return (float) tree.getChildWithProperty (ids::id, "SWING")[ids::value]; }
        float liveSwing() const { return swingOf (live()); }
        // The null undo manager keeps this out of the undo history, so setting up a test adds no
        // undo step here.
        void setSwing (float value) { live().getChildWithProperty (ids::id, "SWING").setProperty (ids::value, value, nullptr); }

        /** Stores the live state with swing into a slot; the live swing stays what it was. */
        void fillSlot (const char* label, float swing)
        {
            const auto before = liveSwing();
            setSwing (swing);
            engine.variants.ensureVariant (label, true, false);
            setSwing (before);
            engine.variants.refresh();
        }

        // Must stay declared before the engine reference, which is initialised from it; members
        // are initialised in the order of their declaration.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
    };

    struct VariantManagerTest : testing::Test
    {
        // A failed ASSERT leaves only this function, not the test that called it; the test is
        // marked as failed but runs on.
        void settle() { ASSERT_TRUE (runMessageLoopUntilIdle()); }

        VariantBench bench;
        SelkorEngine& engine = bench.engine;
    };
}

TEST_F (VariantManagerTest, AStoredVariantHoldsEveryLiveChildButTheInstanceOnes)
{
    // The instance children are added to the live state first, so that their absence from the slot
    // shows they were left out and not just missing.
    auto live = bench.live();
    live.getOrCreateChildWithName ("sounds", nullptr);
    live.getOrCreateChildWithName (ids::ledger, nullptr);
    live.getOrCreateChildWithName (ids::unifiedLocal, nullptr);

    // The leading blank and the small letter are deliberate: " b07" has to end up in the node for
    // "B07".
    EXPECT_FALSE (engine.variants.ensureVariant (" b07", true, false)) << "storing never reports a load";

    const auto stored = bench.slot ("B07");
    ASSERT_TRUE (stored.isValid()) << "the label is made canonical before it names a node";
    EXPECT_EQ (stored.getNumProperties(), 0);

    for (const auto* type : { "variants", "ledger", "sounds", "unifiedLocal" })
        EXPECT_FALSE (stored.getChildWithName (type).isValid()) << type;

    EXPECT_TRUE (stored.getChildWithName (ids::melodic).isValid());
    EXPECT_TRUE (stored.getChildWithProperty (ids::id, "SWING").isValid());
}

TEST_F (VariantManagerTest, ALabelThatNamesNoSlotIsLoggedAndChangesNothing)
{
    // Without the copy both sides of the later comparison would be the same node, and the test
    // could not fail.
    const auto before = bench.variantsNode().createCopy();
    const ScopedLogCapture log;

    EXPECT_FALSE (engine.variants.ensureVariant ("Z99", true, true));
    EXPECT_FALSE (engine.variants.ensureVariant ("Z99", false, true));

    EXPECT_TRUE (log.getLines().contains ("ensureVariant: 'Z99' is not a pattern label"));
    EXPECT_TRUE (bench.variantsNode().isEquivalentTo (before));
}

TEST_F (VariantManagerTest, QueueingAndSwitchingFollowTheTransportAndTheTarget)
{
    struct Case { const char* name; bool playing; const char* target; const char* future; const char* current; float swing; };

    // Each case starts with D01 queued, so an empty future means that the old entry was dropped.
    // C03 is empty and is filled from the live state on the way, which is why its swing is 50 and
    // not a value of its own.
    for (const auto& c : { Case { "the current slot while playing cancels the queue", true, "A01", "", "A01", 50.0f },
                           Case { "a used slot while playing is queued", true, "B02", "B02", "A01", 50.0f },
                           Case { "a used slot while stopped switches now", false, "B02", "", "B02", 30.0f },
                           Case { "an empty slot while playing switches now", true, "C03", "", "C03", 50.0f } })
    {
        SCOPED_TRACE (c.name);
        VariantBench b;
        b.fillSlot ("A01", 50.0f);
        b.fillSlot ("B02", 30.0f);
        b.variantsNode().setProperty (ids::future, "D01", nullptr);
        // The queue is held twice, as a property of the tree and as this index, so both are set by
        // hand: D01 is 3 * 16 + 0 = 48.
        b.engine.variants.futureIndex.store (48);
        SelkorEngineTestAccess::crossThread (b.engine).enginePlaying.store (c.playing);

        b.engine.queueVariantSwitch (c.target);
        // The fixture's settle() serves the local bench as well, since the process has one message
        // loop.
        settle();

        EXPECT_EQ (b.future(), c.future);
        // The index has to agree with the property: 17 for a queued B02, none for an empty one.
        EXPECT_EQ (b.engine.variants.futureIndex.load(),
                   juce::String (c.future).isEmpty() ? Service::VariantManager::none : (std::uint8_t) selkor::parsePatternSlotName (c.future));
        EXPECT_EQ (b.current(), c.current);
        EXPECT_FLOAT_EQ (b.liveSwing(), c.swing);
        EXPECT_TRUE (b.slot (c.current).getNumChildren() > 0) << "the current slot holds a pattern";
    }
}

TEST_F (VariantManagerTest, TheSwitchedPatternIsAppliedOnlyOnceTheMessageLoopTurns)
{
    bench.fillSlot ("B02", 30.0f);

    // True tells the caller that a load is on its way, not that it has happened.
    EXPECT_TRUE (engine.variants.switchVariant ("B02", false));
    EXPECT_FLOAT_EQ (bench.liveSwing(), 50.0f) << "never applied inside the caller";
    EXPECT_EQ (engine.variants.pendingIndex.load(), 17);

    settle();
    EXPECT_FLOAT_EQ (bench.liveSwing(), 30.0f);
    // Once applied, the pending mark is gone, and the PATTERN parameter and the current index both
    // name B02.
    EXPECT_EQ (engine.variants.pendingIndex.load(), Service::VariantManager::none);
    EXPECT_EQ (Service::patternParameterIndex (bench.live()), 17);
    EXPECT_EQ (engine.variants.currentIndex.load(), 17);
}

TEST_F (VariantManagerTest, AWriterMetBeforeThePostedApplicationFindsTheSwitchedPatternLive)
{
    // A01 holds swing 50 (live), B02 30, C03 70. The switch to B02 is posted; each writer comes
    // before the message loop turns. Storing the live state then would put A01's pattern into
    // B02, the current slot.
    struct Case
    {
        const char* name;
        std::function<void (SelkorEngine&)> write;
        float liveSwing;
        const char* current;
        float b02Swing;
    };

    // The second switch leaves B02 and stores the live state there, so B02 keeps 30 only if its
    // pattern went live first. The clear empties the slot but leaves 30 live; a b02Swing of -1
    // stands for an empty slot. The undo goes back to A01 with 50.
    for (const auto& c : { Case { "a second switch", [] (SelkorEngine& e) { e.variants.switchVariant ("C03", false); }, 70.0f, "C03", 30.0f },
                           Case { "a copy of the current slot", [] (SelkorEngine& e) { e.variants.copyVariant ("B02", "D04"); }, 30.0f, "B02", 30.0f },
                           Case { "a clear of the current slot", [] (SelkorEngine& e) { e.variants.clearVariant ("B02"); }, 30.0f, "B02", -1.0f },
                           Case { "an undo", [] (SelkorEngine& e) { e.undo(); }, 50.0f, "A01", 30.0f } })
    {
        SCOPED_TRACE (c.name);
        VariantBench b;
        b.fillSlot ("A01", 50.0f);
        b.fillSlot ("B02", 30.0f);
        b.fillSlot ("C03", 70.0f);
        // Work posted while the slots were filled must run before the history is cleared, or it
        // could add to the history afterwards. The undo case then meets the switch alone.
        settle();
        b.engine.undoManager.clearUndoHistory();

        ASSERT_TRUE (b.engine.variants.switchVariant ("B02", false));
        c.write (b.engine);
        settle();

        EXPECT_FLOAT_EQ (b.liveSwing(), c.liveSwing);
        EXPECT_EQ (b.current(), c.current);
        EXPECT_FLOAT_EQ (VariantBench::swingOf (b.slot ("A01")), 50.0f);

        if (c.b02Swing < 0.0f)
            EXPECT_EQ (b.slot ("B02").getNumChildren(), 0);
        else
            EXPECT_FLOAT_EQ (VariantBench::swingOf (b.slot ("B02")), c.b02Swing);

        if (b.slot ("D04").isValid())
            EXPECT_FLOAT_EQ (VariantBench::swingOf (b.slot ("D04")), 30.0f);
    }
}

TEST_F (VariantManagerTest, TheSlotSwitchedToIsReadAndNeverWritten)
{
    // B02 holds a plain full pattern; the live rhythm gets content on a spread of steps, which
    // the switch must take back from the slot.
    addFullPattern (bench.live());
    // The slot is filled before the extra rhythm content is added, so slot and live state differ
    // and the switch has something to take back.
    bench.fillSlot ("B02", 30.0f);
    addPatternContent (bench.live().getChildWithName (ids::rhythm));
    auto b02 = bench.slot ("B02");
    const auto storedRhythm = b02.getChildWithName (ids::rhythm);
    // Kept as text because b02 is a handle and would follow any write to the slot.
    const auto before = typedTreeText (b02);

    engine.variants.switchVariant ("B02", false);
    settle();

    EXPECT_EQ (typedTreeText (bench.slot ("B02")), before);
    // Comparing two ValueTrees with == asks whether they are the same node, not whether their
    // content matches. The slot must keep its very node, the live state must have another one, and
    // only the texts are equal.
    EXPECT_EQ (bench.slot ("B02").getChildWithName (ids::rhythm), storedRhythm);
    EXPECT_NE (bench.live().getChildWithName (ids::rhythm), storedRhythm) << "the live state has nodes of its own";
    EXPECT_EQ (typedTreeText (bench.live().getChildWithName (ids::rhythm)), typedTreeText (storedRhythm));
    EXPECT_FLOAT_EQ (bench.liveSwing(), 30.0f);
}

TEST_F (VariantManagerTest, AnEmptyTargetIsCreatedFromTheCurrentVariantOrFallsBackToA01)
{
    struct Case { const char* name; bool create; const char* current; int pattern; float swing; };

    // Leaving A01 stores the live state (swing 50) into it.
    for (const auto& c : { Case { "with create the empty slot becomes a copy and current", true, "D04", 51, 40.0f },
                           Case { "without create the switch falls back to A01", false, "A01", 0, 50.0f } })
    {
        SCOPED_TRACE (c.name);
        VariantBench b;
        b.fillSlot ("B02", 40.0f);
        b.engine.variants.switchVariant ("B02", false);
        settle();
        ASSERT_FLOAT_EQ (b.liveSwing(), 40.0f);

        b.engine.variants.switchVariant ("D04", c.create);
        settle();

        EXPECT_EQ (b.current(), c.current);
        EXPECT_EQ (Service::patternParameterIndex (b.live()), c.pattern);
        EXPECT_FLOAT_EQ (b.liveSwing(), c.swing);
        EXPECT_EQ (b.slot ("D04").getNumChildren() > 0, c.create);

        if (c.create)
            EXPECT_FLOAT_EQ (VariantBench::swingOf (b.slot ("D04")), 40.0f);
    }
}

TEST_F (VariantManagerTest, SwitchingToTheCurrentLabelStoresAndReloadsTheSameContent)
{
    bench.fillSlot ("A01", 30.0f);
    bench.setSwing (60.0f);

    EXPECT_TRUE (engine.variants.switchVariant ("A01", false));
    // Read before the loop turns, because storing happens inside the call. The slot's old 30 must
    // be overwritten by 60 before the reload, or the live edit would be lost.
    EXPECT_FLOAT_EQ (VariantBench::swingOf (bench.slot ("A01")), 60.0f);

    settle();
    EXPECT_FLOAT_EQ (bench.liveSwing(), 60.0f);
    EXPECT_EQ (bench.current(), "A01");
}

TEST_F (VariantManagerTest, AfterASwitchThePassCountersSoundsAndPatternAreTheLiveOnes)
{
    auto live = bench.live();
    getOrCreateDeviationLane (live, "octave", nullptr).setProperty (ids::iteration, 3, nullptr);
    live.getOrCreateChildWithName ("sounds", nullptr).setProperty ("kit", "live", nullptr);

    // A slot written elsewhere, with pass counters, sounds and PATTERN of its own.
    auto stored = bench.variantsNode().getOrCreateChildWithName ("variant:B02", nullptr);
    // The slot starts as a copy of the live state. The lines after it give it values that differ
    // from the live ones, 7 against 3 and "stored" against "live", so each check tells which side
    // won.
    Service::VariantManager::storeStateInSlot (stored, live, nullptr);
    getOrCreateDeviationLane (stored, "octave", nullptr).setProperty (ids::iteration, 7, nullptr);
    // Appended by hand, since storing a state leaves the sounds out of the slot.
    stored.appendChild (juce::ValueTree ("sounds").setProperty ("kit", "stored", nullptr), nullptr);
    Service::setPatternParameterInTree (stored, 90);

    engine.variants.switchVariant ("B02", false);
    settle();

    live = bench.live();
    EXPECT_EQ ((int) getDeviationLane (live, "octave")[ids::iteration], 3);
    EXPECT_EQ (live.getChildWithName ("sounds")["kit"].toString(), "live");
    // The index belongs to the slot switched to, B02, and not to the 90 stored inside it.
    EXPECT_EQ (Service::patternParameterIndex (live), 17);
}

TEST_F (VariantManagerTest, APostedApplyWhoseManagerIsGoneDoesNothing)
{
    {
        // The inner scope destroys the engine while its switch is still posted; the loop turns
        // only after that.
        VariantBench doomed;
        doomed.fillSlot ("B02", 30.0f);
        ASSERT_TRUE (doomed.engine.variants.switchVariant ("B02", false));
    }

    // The posted call finds its manager gone; the loop turning must not touch freed memory.
    settle();
    // Nothing is left to read here, so this test fails by a crash or a memory checker's report and
    // not by a comparison.
    SUCCEED();
}

TEST_F (VariantManagerTest, ARefreshDropsAQueuedBankOnlyWhenItBecameCurrent)
{
    struct Case { int queued; std::uint8_t expected; };

    // C05 lies in bank 2. Queued bank 2 has thus become current and is dropped, while bank 3 is
    // still to come and stays.
    for (const auto c : { Case { 2, Service::VariantManager::none }, Case { 3, 3 } })
    {
        SCOPED_TRACE (c.queued);
        VariantBench b;
        b.fillSlot ("C05", 30.0f);
        b.engine.variants.queueBank (c.queued);
        ASSERT_EQ (b.engine.variants.queuedBank.load(), c.queued);

        b.engine.variants.switchVariant ("C05", false);
        settle();

        EXPECT_EQ (b.engine.variants.queuedBank.load(), c.expected);
    }
}

TEST_F (VariantManagerTest, QueueingABank)
{
    struct Case { const char* name; int bank; std::uint8_t before, after; int shown; bool refresh; };

    // The current slot is A01, bank 0.
    for (const auto& c : { Case { "another bank is queued", 4, Service::VariantManager::none, 4, 4, true },
                           Case { "the current bank clears the queue", 0, 4, Service::VariantManager::none, 0, true },
                           Case { "8 does nothing", 8, 4, 4, 4, false },
                           Case { "-1 does nothing", -1, 4, 4, 4, false } })
    {
        SCOPED_TRACE (c.name);
        // Refresh comes before the two stores, because it can drop a queued bank itself. Clearing
        // the flag last makes it speak for queueBank() alone.
        engine.variants.refresh();
        engine.variants.queuedBank.store (c.before);
        engine.panelsRefreshPending().store (false);

        engine.variants.queueBank (c.bank);

        EXPECT_EQ (engine.variants.queuedBank.load(), c.after);
        EXPECT_EQ (engine.variants.shownBank(), c.shown);
        EXPECT_EQ (engine.panelsRefreshPending().load(), c.refresh);
    }
}

TEST_F (VariantManagerTest, CopyingOntoTheCurrentSlotChangesWhatPlays)
{
    struct Case { const char* target; float liveAfter; };

    // Playback follows the live state, so a copy onto the current A01 has to reach it too, moving
    // the swing from 50 to 30. A copy onto A03 changes that slot only.
    for (const auto c : { Case { "A01", 30.0f }, Case { "A03", 50.0f } })
    {
        SCOPED_TRACE (c.target);
        VariantBench b;
        b.fillSlot ("A02", 30.0f);

        b.engine.variants.copyVariant ("A02", c.target);
        settle();

        EXPECT_FLOAT_EQ (VariantBench::swingOf (b.slot (c.target)), 30.0f);
        EXPECT_FLOAT_EQ (b.liveSwing(), c.liveAfter);
        EXPECT_EQ (b.current(), "A01");
    }
}

TEST_F (VariantManagerTest, APastedTreeLeavesItsInstanceAndSideChildrenOut)
{
    auto pasted = bench.live().createCopy();

    // These children are put into the pasted tree on purpose, as a clipboard from another instance
    // might bring them.
    for (const auto* type : { "rigs", "pluginStates", "sounds" })
        pasted.getOrCreateChildWithName (type, nullptr).setProperty ("from", "clipboard", nullptr);

    engine.variants.pasteVariant (pasted, "E01");

    const auto stored = bench.slot ("E01");
    ASSERT_GT (stored.getNumChildren(), 0);

    for (const auto* type : { "rigs", "pluginStates", "sounds", "variants" })
        EXPECT_FALSE (stored.getChildWithName (type).isValid()) << type;

    // Index 64 is E01: bank 4 * 16 + 0.
    EXPECT_GT (engine.variants.slotSizes[64].load(), 0) << "the paste refreshes the slot sizes";
}

TEST_F (VariantManagerTest, AClearedSlotKeepsItsNodeAndIsListedNoMore)
{
    bench.fillSlot ("A05", 30.0f);
    ASSERT_TRUE (engine.listVariantLabels().contains ("A05"));

    engine.variants.clearVariant ("A05");

    // Only the children go. The list of labels goes by content, so a node that stays behind empty
    // does not show up.
    EXPECT_TRUE (bench.slot ("A05").isValid());
    EXPECT_EQ (bench.slot ("A05").getNumChildren(), 0);
    EXPECT_FALSE (engine.listVariantLabels().contains ("A05"));
    EXPECT_EQ (engine.variants.slotSizes[4].load(), 0);
}

TEST_F (VariantManagerTest, TheListMarksThePatternParameterSlotAsCurrent)
{
    bench.fillSlot ("B01", 30.0f);
    auto live = bench.live();
    // Index 3 is A04, a slot that was never filled, while the current property of the variants
    // node is not touched. The list must follow the parameter, put A04 first and name it once,
    // with the mark.
    Service::setPatternParameterInTree (live, 3);

    const auto labels = engine.listVariantLabels();

    EXPECT_EQ (labels.indexOf ("A04 (current)"), 0);
    EXPECT_TRUE (labels.contains ("B01"));
    EXPECT_FALSE (labels.contains ("A04"));
}

TEST_F (VariantManagerTest, DuplicatingFindsTheFirstFreeSlotOrNone)
{
    bench.fillSlot ("A01", 30.0f);
    bench.fillSlot ("A02", 30.0f);
    // Slots 0 and 1 are used, so the first free index is 2, which is A03.
    EXPECT_EQ (engine.firstFreeVariant(), 2);
    EXPECT_EQ (engine.duplicateVariantToFreeSlot(), "A03");
    EXPECT_GT (bench.slot ("A03").getNumChildren(), 0);

    // Slot 0 was filled above, so this leaves none of the 128 free. The temporary string behind
    // toRawUTF8() lives until the call ends, which keeps the pointer valid.
    for (int slot = 1; slot < 128; ++slot)
        bench.fillSlot (selkor::patternSlotName (slot).toRawUTF8(), 30.0f);

    // A full set gives -1, and duplicating then returns an empty label.
    EXPECT_EQ (engine.firstFreeVariant(), -1);
    EXPECT_EQ (engine.duplicateVariantToFreeSlot(), "");
}

TEST_F (VariantManagerTest, ANewPatternKeepsTheInstanceChildrenAndOneUndoRestoresTheRest)
{
    auto live = bench.live();

    for (const auto* type : { "ledger", "sounds", "unifiedLocal" })
        live.getOrCreateChildWithName (type, nullptr).setProperty ("kept", type, nullptr);

    bench.fillSlot ("A01", 30.0f);
    // Three different values tell the sources apart: 30 is the stored slot, 60 the live edit and
    // 50 the freshly seeded parameter.
    bench.setSwing (60.0f);
    auto melodic = live.getChildWithName (ids::melodic);
    ASSERT_TRUE (melodic.isValid());
    melodic.setProperty ("probe", "before", nullptr);
    // Opens a transaction of its own, so that the single undo below takes back the new pattern and
    // nothing done before it.
    engine.undoManager.beginNewTransaction();

    engine.newPattern();

    live = bench.live();
    for (const auto* type : { "ledger", "sounds", "unifiedLocal" })
        EXPECT_EQ (live.getChildWithName (type)["kept"].toString(), type);

    EXPECT_GT (bench.slot ("A01").getNumChildren(), 0);
    EXPECT_FLOAT_EQ (VariantBench::swingOf (bench.slot ("A01")), 30.0f) << "the stored slot is not touched";
    EXPECT_FLOAT_EQ (bench.liveSwing(), 50.0f) << "the parameters are seeded afresh";
    EXPECT_FALSE (live.getChildWithName (ids::melodic).hasProperty ("probe"));

    engine.undoManager.undo();

    live = bench.live();
    EXPECT_FLOAT_EQ (bench.liveSwing(), 60.0f);
    EXPECT_EQ (live.getChildWithName (ids::melodic)["probe"].toString(), "before");
    // A lookup by id returns the first match and would hide a second node, so the nodes are
    // counted. Undo has to remove the seeded one as well as bring the old one back.
    int swingNodes = 0;

    for (const auto& child : live)
        swingNodes += child[ids::id].toString() == "SWING" ? 1 : 0;

    EXPECT_EQ (swingNodes, 1) << "the seeded nodes leave with the undo";
}

TEST_F (VariantManagerTest, UndoingASwitchRestoresTheTreeWithItsValueTypes)
{
    struct Case { const char* name; const char* current; const char* target; bool create; };

    // The current slot E05 has no node before the switch stores into it.
    for (const auto& c : { Case { "used to used", "A01", "B02", false },
                           Case { "used to an empty slot it creates", "A01", "D04", true },
                           Case { "used to an empty slot, falling back to A01", "B02", "D04", false },
                           Case { "from a slot without a node", "E05", "B02", false } })
    {
        SCOPED_TRACE (c.name);
        VariantBench b;
        b.fillSlot ("A01", 50.0f);
        b.fillSlot ("B02", 30.0f);
        // The current property and the PATTERN parameter are set together, so the switch starts
        // from a state in which both name the same slot.
        b.variantsNode().setProperty (ids::current, c.current, nullptr);
        auto live = b.live();
        Service::setPatternParameterInTree (live, selkor::parsePatternSlotName (c.current));
        settle();
        b.engine.undoManager.clearUndoHistory();
        // The text holds value types too, so a number that comes back from the undo as a string
        // counts as a difference.
        const auto before = typedTreeText (b.live());

        b.engine.variants.switchVariant (c.target, c.create);
        settle();
        // If the switch had changed nothing, the comparison after the undo would pass without
        // proving anything.
        ASSERT_NE (typedTreeText (b.live()), before) << "the switch changed nothing";

        b.engine.undo();
        settle();
        EXPECT_EQ (firstDifferentLine (before, typedTreeText (b.live())), "");
        // Storing the left slot, creating a target and applying the pattern must share one
        // transaction; a second step would remain here.
        EXPECT_FALSE (b.engine.undoManager.canUndo()) << "a switch is one undo step";
    }
}

//==============================================================================
namespace
{
    using VariantManagerConcurrency = VariantManagerTest;
}

TEST_F (VariantManagerConcurrency, PlaybackQueuesWhileTheMessageThreadRereadsAndClearsTheQueue)
{
    // The audio side queues variants from MIDI input while the message thread refreshes the
    // slot summary and clears the queue, as a whole-tree change does. Bounded by rounds.
    for (int slot = 0; slot < 16; ++slot)
        bench.fillSlot (selkor::patternSlotName (slot).toRawUTF8(), 30.0f);

    constexpr int rounds = 60;
    // Set once the rounds are done. No ASSERT may return between starting the thread and join(),
    // since destroying a joinable std::thread ends the process.
    std::atomic<bool> finished { false };
    std::atomic<int> outOfRange { 0 };

    std::thread playback ([&]
    {
        for (int round = 0; ! finished.load(); ++round)
        {
            // Gives 1 to 15, so slot 0, the current A01, is never asked for and each target is a
            // filled slot.
            engine.queueVariantFromInput (1 + round % 15);
            // Loaded once into a local, because the other thread may clear the queue at any moment
            // and both comparisons must see the same value. None is a valid result here.
            const auto queued = engine.variants.futureIndex.load();

            if (queued != Service::VariantManager::none && queued > 15)
                outOfRange.fetch_add (1);
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        engine.variants.refresh();
        // Clears the queue while the playback thread may be writing it, which is the clash this
        // test is after.
        engine.refreshAfterWholeTreeChange();
    }

    // Must come before join(), as the playback loop has no other way to end.
    finished.store (true);
    playback.join();

    EXPECT_EQ (outOfRange.load(), 0);
}
