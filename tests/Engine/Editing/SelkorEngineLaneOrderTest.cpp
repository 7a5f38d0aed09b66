/*
 * Checks how the engine orders, hides and selects its rhythm voices and its rhythm, melodic and
 * chord deviation lanes. An edit writes order or hidden properties into the state tree under an
 * undo transaction, and the engine derives full orders, shown lists and, for rhythm voices, slots
 * and rows from them. Hiding can also move the current or focused lane. Changes made straight in
 * the tree only mark the derived caches as dirty, and the last test has the snapshot tick rebuild
 * them.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/MutexLockCounter.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEngineLaneOrder : selkor::test::RhythmVoiceFixture
    {
        juce::ValueTree root = engine.parameters.state;

        // The lane number indexes the name table unchecked, so it must be 0..5. An absent node is
        // created, which lets a test store an order for a lane that had none.
        juce::ValueTree chordLane (int lane)
        {
            return getOrCreateChordDeviationLane (root, selkor::chordDeviationLaneNames[(size_t) lane], nullptr);
        }

        juce::ValueTree melodicLane (int lane)
        {
            return getOrCreateMelodicDeviationLane (root, LaneDefinitions::names()[(size_t) lane], nullptr);
        }

        /** Runs an edit and tells whether it opened a transaction (and under which action id). */
        juce::String actionOpenedBy (const std::function<void()>& edit)
        {
            // The revision is compared and not the action id, because two edits in a row can open
            // transactions under the same id.
            const auto revision = engine.undoManager.editRevision.load();
            edit();
            return engine.undoManager.editRevision.load() != revision ? engine.undoManager.lastActionId : juce::String();
        }

        // The parentheses of this call shield the commas of a braced list from the EXPECT_EQ
        // macro.
        static std::vector<int> lanes (std::initializer_list<int> list) { return list; }

        /** A rhythm node with every voice shown (a kit may hide the voices it does not use). */
        juce::ValueTree makeShownRhythm (int steps)
        {
            auto rhythm = makeRhythm (steps);

            for (int voice = 0; voice < 21; ++voice)
                setVoiceHidden (rhythm, voice, false, nullptr);

            return rhythm;
        }
    };

    // Stored orders come from presets, pattern files and hosts' projects.
    using SelkorEngineLaneOrderRobustness = SelkorEngineLaneOrder;
}

TEST_F (SelkorEngineLaneOrder, AFreshStateShowsEveryLaneWithThePhraseLaneFirst)
{
    // Lane 7 leads without any stored order and the others follow by number, so lane 7 has key 0
    // and lane 0 has key 1. Lane 11 is outside the family and gets its own number back.
    EXPECT_EQ (engine.melodicDeviationLaneFullOrder(), lanes ({ 7, 0, 1, 2, 3, 4, 5, 6, 8, 9, 10 }));
    EXPECT_EQ (engine.shownMelodicDeviationLanes(), engine.melodicDeviationLaneFullOrder());
    EXPECT_EQ (engine.melodicDeviationLaneOrderKey (7), 0);
    EXPECT_EQ (engine.melodicDeviationLaneOrderKey (0), 1);
    EXPECT_EQ (engine.melodicDeviationLaneOrderKey (11), 11);
    EXPECT_EQ (engine.rhythmDeviationLaneOrder(), lanes ({ 0, 1, 2, 3 }));
    EXPECT_EQ (engine.chordDeviationLaneFullOrder(), lanes ({ 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (engine.rhythmVoiceOrder().size(), 21u);
    EXPECT_TRUE (engine.visibleRhythmVoices().size() == 21u);
}

TEST_F (SelkorEngineLaneOrder, ChordLanesWithOneOrderKeepLaneNumberOrder)
{
    // A lane without a stored order uses its number. With 5 at -1 and both 1 and 4 at 3, the sort
    // gives 5, 0, 2 and then a tie of 1, 3 and 4 at 3, which the lane number settles.
    chordLane (4).setProperty (ids::order, 3, nullptr);
    chordLane (1).setProperty (ids::order, 3, nullptr);
    chordLane (5).setProperty (ids::order, -1, nullptr);

    EXPECT_EQ (engine.chordDeviationLaneFullOrder(), lanes ({ 5, 0, 2, 1, 3, 4 }));
    EXPECT_EQ (engine.chordDeviationLaneOrderKey (4), 3);
}

TEST_F (SelkorEngineLaneOrderRobustness, MalformedVoiceOrdersStillListEveryVoiceOnce)
{
    struct Case { const char* name; std::function<void (juce::ValueTree&)> spoil; int firstVoice; };

    const auto setOrder = [] (juce::ValueTree& rhythm, int voice, const juce::var& order)
    {
        getVoice (rhythm, voice).setProperty (ids::order, order, nullptr);
    };

    // The first voice shows how each bad order is read. In the duplicates case 5 - v % 3 is
    // lowest, at 3, for voices 2, 5, 8 and so on, and the tie goes to voice 2. In the texts case
    // "-2 rows" counts as -2 and puts voice 6 first.
    for (const auto& c : { Case { "duplicates", [&] (juce::ValueTree& r) { for (int v = 0; v < 21; ++v) setOrder (r, v, 5 - v % 3); }, 2 },
                           Case { "out of range", [&] (juce::ValueTree& r) { setOrder (r, 9, 999); setOrder (r, 4, -30); }, 4 },
                           Case { "texts", [&] (juce::ValueTree& r) { setOrder (r, 6, "-2 rows"); setOrder (r, 0, "last"); }, 6 },
                           Case { "foreign voices", [&] (juce::ValueTree& r)
                                  {
                                      // Index 40 belongs to no voice and voice 3 already has a
                                      // node, so neither -9 nor -8 may reach the front; voice 0
                                      // stays first.
                                      r.appendChild (juce::ValueTree (ids::voice, { { ids::index, 40 }, { ids::order, -9 } }), nullptr);
                                      r.appendChild (juce::ValueTree (ids::voice, { { ids::index, 3 }, { ids::order, -8 } }), nullptr);
                                      setOrder (r, 3, 50);
                                  }, 0 } })
    {
        SCOPED_TRACE (c.name);
        auto state = engine.parameters.state;
        // The node spoiled by the previous case is dropped so that its orders do not carry over.
        state.removeChild (state.getChildWithName (ids::rhythm), nullptr);
        auto rhythm = makeShownRhythm (16);
        c.spoil (rhythm);

        auto order = engine.rhythmVoiceOrder();
        ASSERT_EQ (order.size(), 21u);
        EXPECT_EQ (order.front(), c.firstVoice);
        // A sorted list of 21 entries that equals 0..20 proves that no voice is missing or listed
        // twice.
        std::sort (order.begin(), order.end());

        for (int voice = 0; voice < 21; ++voice)
            EXPECT_EQ (order[(size_t) voice], voice);
    }
}

TEST_F (SelkorEngineLaneOrder, HidingAVoicePublishesItsSlotsCountAndRow)
{
    makeShownRhythm (16);
    engine.setRhythmVoiceHidden (3, true);

    // With voice 3 hidden, slots 0 to 2 keep their voices, slots 3 to 19 hold the voice one
    // higher, and slot 20 is empty and reads -1.
    for (int slot = 0; slot < 21; ++slot)
        EXPECT_EQ (engine.shownRhythmVoiceAt (slot), slot < 3 ? slot : slot < 20 ? slot + 1 : -1) << slot;

    EXPECT_EQ (engine.shownRhythmVoiceCount(), 20);
    // A hidden voice still has a row, behind the shown ones: 20 voices fill rows 0 to 19, so voice
    // 3 gets row 20.
    EXPECT_EQ (engine.rhythmVoiceRow (3), 20);
    EXPECT_EQ (engine.rhythmVoiceRow (4), 3);
    EXPECT_TRUE (engine.isRhythmVoiceHidden (3));
    EXPECT_FALSE (engine.isRhythmVoiceHidden (21));
    EXPECT_EQ (engine.rhythmSequencer.voices[3].settings[RhythmVoiceRecord::hidden].load(), 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-lane-hide");
}

TEST_F (SelkorEngineLaneOrder, HidingTheCurrentLaneMovesItToTheFirstShownLane)
{
    makeShownRhythm (16);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.currentRhythmVoice.setValue (0, nullptr);
    engine.setRhythmVoiceHidden (0, true);
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmVoice), 1);

    SelkorEngineTestAccess::crossThread (engine).cachedValues.currentRhythmDeviation.setValue (2, nullptr);
    // Moving lane 3 to the front gives the order 3, 0, 1, 2, so hiding the current lane 2 must
    // select 3. Without the move, the first shown lane and the lowest number would both be 0 and
    // could not be told apart.
    engine.reorderRhythmDeviationLane (3, 0);
    engine.setRhythmDeviationLaneHidden (2, true);
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmDeviation), 3);

    // Hiding another lane leaves the current one; showing never moves it.
    engine.setRhythmDeviationLaneHidden (0, true);
    engine.setRhythmDeviationLaneHidden (2, false);
    engine.setRhythmVoiceHidden (0, false);
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmDeviation), 3);
    EXPECT_EQ (loadCached (engine.cachedValues().currentRhythmVoice), 1);

    SelkorEngineTestAccess::crossThread (engine).cachedValues.focusLane.setValue (7, nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.monoLane.setValue (7, nullptr);
    // Lane 7 leads the melodic order, so once it is hidden the first shown lane is 0, and both
    // focus and mono lane go there.
    engine.setMelodicDeviationLaneHidden (7, true);
    EXPECT_EQ (loadCached (engine.cachedValues().focusLane), 0);
    EXPECT_EQ (loadCached (engine.cachedValues().monoLane), 0);
    EXPECT_EQ (engine.melodicSequencer.laneHidden[7].load(), 1);
}

TEST_F (SelkorEngineLaneOrder, HidingTheLastShownLaneLeavesOrClearsTheCurrentLane)
{
    for (int lane = 0; lane < 11; ++lane)
        if (lane != 4)
            engine.setMelodicDeviationLaneHidden (lane, true);

    // The mono lane names lane 2, which is already hidden. Hiding lane 4 moves only a value that
    // named lane 4: the focus becomes -1, as no shown lane is left, and the mono lane stays at 2.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.focusLane.setValue (4, nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.monoLane.setValue (2, nullptr);
    engine.setMelodicDeviationLaneHidden (4, true);
    EXPECT_EQ (loadCached (engine.cachedValues().focusLane), -1);
    EXPECT_EQ (loadCached (engine.cachedValues().monoLane), 2);
    EXPECT_TRUE (engine.shownMelodicDeviationLanes().empty());

    for (int lane = 0; lane < 6; ++lane)
        if (lane != 2)
            engine.setChordDeviationLaneHidden (lane, true);

    SelkorEngineTestAccess::crossThread (engine).cachedValues.currentChordDeviation.setValue (2, nullptr);
    engine.setChordDeviationLaneHidden (2, true);
    // The chord family differs from the melodic one: with no lane left to move to, the current
    // lane stays at 2 although it is hidden.
    EXPECT_EQ (loadCached (engine.cachedValues().currentChordDeviation), 2);
    EXPECT_TRUE (engine.isChordDeviationLaneHidden (2));
}

TEST_F (SelkorEngineLaneOrder, HidingAnAlreadyHiddenLaneStillOpensATransaction)
{
    makeShownRhythm (16);

    struct Case { const char* action; std::function<void()> hide; };

    for (const auto& c : { Case { "rhythm-lane-hide", [&] { engine.setRhythmVoiceHidden (5, true); } },
                           Case { "rhythm-dev-hide", [&] { engine.setRhythmDeviationLaneHidden (1, true); } },
                           Case { "melodic-dev-hide", [&] { engine.setMelodicDeviationLaneHidden (3, true); } },
                           Case { "chord-dev-hide", [&] { engine.setChordDeviationLaneHidden (4, true); } } })
    {
        SCOPED_TRACE (c.action);
        EXPECT_EQ (actionOpenedBy (c.hide), c.action);
        // The second call sets a flag that is already set and still reports the action, so a new
        // transaction is no proof of a change.
        EXPECT_EQ (actionOpenedBy (c.hide), c.action);
    }

    EXPECT_EQ ((int) engine.rhythmTree()["devHidden1"], 1);
    EXPECT_TRUE (engine.isRhythmDeviationLaneHidden (1));
    EXPECT_TRUE (engine.isMelodicDeviationLaneHidden (3));
    EXPECT_EQ (actionOpenedBy ([&] { engine.setMelodicDeviationLaneHidden (3, false); }), "melodic-dev-show");
    EXPECT_FALSE (engine.isMelodicDeviationLaneHidden (3));
}

TEST_F (SelkorEngineLaneOrder, OneLaneModeDrawsOnlyTheCurrentLaneClamped)
{
    engine.setChordDeviationLaneHidden (1, true);
    // Lane 9 is past the last chord lane and is drawn as 5. With showAspects at 2 the shown lanes
    // are all drawn, which is 0..5 without the hidden 1.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.currentChordDeviation.setValue (9, nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.monoLane.setValue (0, nullptr);

    struct Case { int showAspects; std::vector<int> chordLanes; };

    for (const auto& c : { Case { 0, { 5 } }, Case { 1, { 5 } }, Case { 2, { 0, 2, 3, 4, 5 } } })
    {
        SCOPED_TRACE (c.showAspects);
        SelkorEngineTestAccess::crossThread (engine).cachedValues.showAspects.setValue (c.showAspects, nullptr);
        EXPECT_EQ (engine.isMonoLaneMode(), c.showAspects != 2);
        EXPECT_EQ (engine.visibleChordDeviationLanes(), c.chordLanes);
    }

    SelkorEngineTestAccess::crossThread (engine).cachedValues.showAspects.setValue (1, nullptr);
    // A mono lane of -1 switches one-lane mode off even though showAspects is 1.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.monoLane.setValue (-1, nullptr);
    EXPECT_FALSE (engine.isMonoLaneMode());
    EXPECT_EQ (engine.visibleChordDeviationLanes().size(), 5u);
}

TEST_F (SelkorEngineLaneOrder, LanesOutsideTheirFamilyTakeNoLockAndOpenNoTransaction)
{
    makeShownRhythm (16);
    // A deep copy is needed, as a plain ValueTree copy shares its node with root and would change
    // along with it.
    const auto before = root.createCopy();

    // The numbers tried are -1 or one past the end: voices run 0..20, rhythm lanes 0..3, melodic
    // lanes 0..10 and chord lanes 0..5.
    for (const auto& edit : std::initializer_list<std::function<void()>> {
             [&] { engine.setRhythmVoiceHidden (21, true); }, [&] { engine.setRhythmVoiceHidden (-1, true); },
             [&] { engine.setRhythmDeviationLaneHidden (4, true); }, [&] { engine.setMelodicDeviationLaneHidden (11, true); },
             [&] { engine.setChordDeviationLaneHidden (6, true); }, [&] { engine.reorderRhythmVoice (21, 0); },
             [&] { engine.reorderRhythmDeviationLane (-1, 0); }, [&] { engine.reorderMelodicDeviationLane (11, 0); },
             [&] { engine.reorderChordDeviationLane (6, 0); } })
    {
        juce::String opened;
        // Starting at -1 keeps a count that was never taken from passing as zero locks.
        auto lockCount = -1;

        {
            const selkor::test::CountedMutexLocks locks;
            opened = actionOpenedBy (edit);
            lockCount = locks.count();
        }

        EXPECT_EQ (opened, "");
        EXPECT_EQ (lockCount, 0);
    }

    EXPECT_TRUE (root.isEquivalentTo (before));
}

TEST_F (SelkorEngineLaneOrder, ADropPositionCountsAmongTheShownLanes)
{
    engine.setMelodicDeviationLaneHidden (10, true);

    // Position 99 is clamped to the end of the shown lanes, which puts 7 behind 9 but ahead of the
    // hidden lane 10.
    engine.reorderMelodicDeviationLane (7, 99);
    EXPECT_EQ (engine.melodicDeviationLaneFullOrder(), lanes ({ 0, 1, 2, 3, 4, 5, 6, 8, 9, 7, 10 }));

    engine.setMelodicDeviationLaneHidden (0, true);
    // Position -4 means the first shown place. The hidden lane 0 keeps the front, so lane 9 lands
    // right after it and its stored order is 1, not 0.
    engine.reorderMelodicDeviationLane (9, -4);
    EXPECT_EQ (engine.melodicDeviationLaneFullOrder(), lanes ({ 0, 9, 1, 2, 3, 4, 5, 6, 8, 7, 10 }));
    EXPECT_EQ ((int) getMelodicDeviationLane (root, LaneDefinitions::names()[9])[ids::order], 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-lane-reorder");

    engine.undoManager.undo();
    EXPECT_EQ (engine.melodicDeviationLaneFullOrder(), lanes ({ 0, 1, 2, 3, 4, 5, 6, 8, 9, 7, 10 }));
}

TEST_F (SelkorEngineLaneOrder, DroppingALaneOntoItsOwnPlaceWritesNothing)
{
    makeShownRhythm (16);

    for (const auto& drop : std::initializer_list<std::function<void()>> {
             [&] { engine.reorderChordDeviationLane (2, 2); }, [&] { engine.reorderRhythmDeviationLane (0, -3); },
             [&] { engine.reorderMelodicDeviationLane (10, 10); }, [&] { engine.reorderRhythmVoice (20, 40); } })
    {
        const auto before = root.createCopy();
        // Each drop opens a transaction but leaves it without actions. Positions -3 and 40 are
        // clamped to 0 and 20, the places those lanes already hold.
        EXPECT_NE (actionOpenedBy (drop), "");
        EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);
        EXPECT_TRUE (root.isEquivalentTo (before));
    }
}

TEST_F (SelkorEngineLaneOrder, ReorderingAVoiceRepublishesItsSlotsAtOnce)
{
    makeShownRhythm (16);
    engine.setRhythmVoiceHidden (0, true);
    // Position 1 is counted without the hidden voice 0. The shown voices start at 1, so voice 12
    // lands between 1 and 2.
    engine.reorderRhythmVoice (12, 1);

    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-lane-reorder");
    EXPECT_EQ (engine.shownRhythmVoiceAt (0), 1);
    EXPECT_EQ (engine.shownRhythmVoiceAt (1), 12);
    EXPECT_EQ (engine.shownRhythmVoiceAt (2), 2);
    EXPECT_EQ (engine.rhythmVoiceRow (12), 1);
    EXPECT_EQ (engine.rhythmVoiceRow (0), 20);
    // No tick runs in this test, yet the flag is clear, so playback need not wait for one after a
    // reorder.
    EXPECT_FALSE (engine.rhythmVoiceOrderDirty().load());
}

TEST_F (SelkorEngineLaneOrder, TheTickRebuildsTheCachesPlaybackReads)
{
    makeShownRhythm (16);
    // Both results are dropped. The calls bring the caches up to date, so the dirty flags asserted
    // below come from the two direct writes.
    engine.rhythmVoiceOrder();
    engine.chordDeviationLaneFullOrder();

    // A change that bypasses the commands (an undo, a load) only marks the caches.
    auto rhythm = engine.rhythmTree();
    setVoiceHidden (rhythm, 2, true, nullptr);
    chordLane (3).setProperty (ids::hidden, 1, nullptr);
    ASSERT_TRUE (engine.rhythmVoiceOrderDirty().load());
    ASSERT_TRUE (engine.chordDeviationOrderDirty().load());

    engine.onSnapshotTick();
    EXPECT_FALSE (engine.rhythmVoiceOrderDirty().load());
    EXPECT_FALSE (engine.chordDeviationOrderDirty().load());
    EXPECT_EQ (engine.rhythmVoiceRow (2), 20);
    EXPECT_EQ (engine.shownRhythmVoiceCount(), 20);
    EXPECT_TRUE (engine.isChordDeviationLaneHidden (3));
}
