/*
 * Tests how the chord part's six lanes decide whether they fire, and how firing lanes change the
 * notes of a step. One fixture pins a snapshot and writes steps and lane settings straight into
 * it, so the engine's queries read exactly those values. The other builds the part in the state
 * tree, publishes it, and then checks that edits reach the tree, the undo manager and the live
 * queries. Time enters as a pass number, which picks the page of values a lane compares with its
 * threshold; jumping to a pass while stopped pins it for the queries that take no pass.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

#include <vector>

namespace ids = selkor::ids;

namespace
{
    // These values index the engine's lane array and each step's deviationFlags, and a lane's
    // number is also its bit in hiddenLaneMask, so their order has to match the engine's.
    enum Lane { bright = 0, add7, drop5, invert, octave, retrig };
    enum Setting { iterations = 0, repeats, impact, threshold, pulses, rotation };

    ChordShape shapeOf (std::vector<int> offsets)
    {
        return ChordShape::fromIntervals (offsets.data(), (int) offsets.size());
    }

    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        // The clamp keeps a wrong count from forming a range of negative length or one of more
        // than seven offsets.
        return { shape.offsets, shape.offsets + std::clamp (shape.count, 0, 7) };
    }

    /** The chord part seen through a pinned snapshot: every lane at 4 pages of 1 pass, all
        quarters, threshold 0, no pulses or rotation and a table of 50s, so a lane fires exactly
        where its LED is set; steps in octave 3 with transposition 36, so key 0 sounds 60. */
    struct SelkorEngineChordLanes : selkor::test::EngineFixture
    {
        SelkorEngineChordLanes()
        {
            // Building comes before pinning, so that the pinned snapshot is the one just built.
            engine.buildSnapshot (false);
            engine.pinSnapshot();
            auto& chord = snapshot().chord;
            // Starting from 0 drops whatever steps the built snapshot held; setStep raises the
            // count again.
            chord.stepCount = 0;
            chord.hiddenLaneMask = 0;
            snapshot().melodic.noteTranspose = 36;

            for (auto& lane : chord.lanes)
            {
                lane.settings = {};
                lane.settings[iterations] = 4;
                lane.settings[repeats] = 1;
                lane.settings[impact] = 15;
                lane.values.fill (50);
            }

            SelkorEngineTestAccess::crossThread (engine).chordPinned.store (false);
            SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);
        }

        // This body runs before the base fixture is destroyed, while the engine still exists.
        ~SelkorEngineChordLanes() override { engine.unpinSnapshot(); }

        // The engine gives out a const pointer; the cast lets a test write the same data the
        // queries read. It holds only while the snapshot is pinned.
        EngineSnapshot& snapshot() { return *const_cast<EngineSnapshot*> (engine.pinnedSnapshot()); }

        // Resets the whole step, so flags and mute from an earlier call are gone. The step count
        // only grows: setting step 5 makes it at least 6. The reference returned points into the
        // pinned snapshot, for callers that go on to set flags or a key.
        EngineSnapshot::ChordStep& setStep (int i, std::vector<int> offsets, bool hold = false)
        {
            auto& step = snapshot().chord.steps[(size_t) i];
            step = {};
            step.octave = 3;
            step.hold = hold ? 1 : 0;
            step.shape = shapeOf (offsets);
            snapshot().chord.stepCount = std::max (snapshot().chord.stepCount, i + 1);
            return step;
        }

        void setLane (int lane, std::initializer_list<std::pair<int, int>> settings)
        {
            for (const auto& [setting, value] : settings)
                snapshot().chord.lanes[(size_t) lane].settings[(size_t) setting] = value;
        }

        // Only the first count entries of the note array are returned; a test that wants the shape
        // after the lanes have altered it passes a pointer.
        std::vector<int> notesAt (int step, ChordShape* shape = nullptr) const
        {
            SelkorEngine::ChordNotes notes {};
            const auto count = engine.chordNotesAt (step, &notes, shape);
            return { notes.begin(), notes.begin() + count };
        }
    };

    /** The same part in the state tree, published to the live tables: n steps of a major triad
        and lanes whose settings are bound to test values before the lanes are sized. */
    struct SelkorEngineChordLanesLive : selkor::test::EngineFixture
    {
        void makeChord (int n, int rotationOfBright = 0)
        {
            auto state = engine.parameters.state;
            // Without this, getOrCreateChordPattern would return the existing pattern and the new
            // steps would be added behind the old ones.
            state.removeChild (state.getChildWithName (ids::chord), nullptr);
            auto pattern = getOrCreateChordPattern (state, nullptr);

            for (int i = 0; i < n; ++i)
                pattern.appendChild (juce::ValueTree (ids::step, { { ids::intervals, "4,7" }, { ids::octave, 3 } }), nullptr);

            for (int lane = 0; lane < 6; ++lane)
            {
                auto& settings = engine.chordSequencer.lanes[(size_t) lane].settings;
                bind (settings[iterations], 4);
                bind (settings[repeats], 1);
                bind (settings[impact], 15);
                bind (settings[threshold], 0);
                bind (settings[pulses], 0);
                bind (settings[rotation], lane == bright ? rotationOfBright : 0);
            }

            engine.publishChordPattern();
            // Leaves the undo history empty, so what a test reads there comes from its own edits.
            engine.undoManager.clearUndoHistory();
        }

        TransactionName openTransaction() const
        {
            return parseTransactionName (engine.undoManager.getCurrentTransactionName());
        }
    };
}

//==============================================================================
TEST_F (SelkorEngineChordLanes, ALaneFiresByItsLedsTableAndPulsesAndNeverWhenHidden)
{
    for (int i = 0; i < 8; ++i)
        setStep (i, { 4, 7 });

    std::vector<int> drawn ((size_t) percentTableSize);
    fillPercentTable (77, drawn.data());
    // Uses a drawn table instead of the constant 50s, to show that threshold 0 lets none of its
    // values reverse the base.
    std::copy (drawn.begin(), drawn.end(), snapshot().chord.lanes[bright].values.begin());

    const auto firesAnywhere = [this] (int lane)
    {
        // Four passes cover the lane's four pages of one pass each, so with eight steps all 32
        // values are tried.
        for (int pass = 0; pass < 4; ++pass)
            for (int step = 0; step < 8; ++step)
                if (engine.chordLaneFires (lane, step, pass))
                    return true;

        return false;
    };

    const auto firesEverywhere = [this] (int lane)
    {
        for (int pass = 0; pass < 4; ++pass)
            for (int step = 0; step < 8; ++step)
                if (! engine.chordLaneFires (lane, step, pass))
                    return false;

        return true;
    };

    EXPECT_FALSE (firesAnywhere (bright)) << "no LED, threshold 0, pulses 0";

    setLane (bright, { { pulses, 100 } });
    EXPECT_TRUE (firesEverywhere (bright)) << "every step is a pulse step on a base of 0";

    // The pulses still stand at 100 here, so hiding has to win over them.
    snapshot().chord.hiddenLaneMask = 1u << bright;
    EXPECT_FALSE (firesAnywhere (bright));

    // LEDs everywhere and threshold 0: the lane plays its LEDs, unless it is hidden.
    for (int i = 0; i < 8; ++i)
        snapshot().chord.steps[(size_t) i].deviationFlags[add7] = 1;

    EXPECT_TRUE (firesEverywhere (add7));
    snapshot().chord.hiddenLaneMask = 1u << add7;
    EXPECT_FALSE (firesAnywhere (add7));

    EXPECT_FALSE (engine.chordLaneFires (6, 0, 0));
    EXPECT_FALSE (engine.chordLaneFires (-1, 0, 0));
    snapshot().chord.stepCount = 0;
    // Unhides add7, whose LED on step 0 is still set, so the missing steps are the only reason
    // left for silence.
    snapshot().chord.hiddenLaneMask = 0;
    EXPECT_FALSE (engine.chordLaneFires (add7, 0, 0));
}

TEST_F (SelkorEngineChordLanes, TheBaseMovesWithTheRotation)
{
    for (int i = 0; i < 8; ++i)
        setStep (i, { 4, 7 });

    snapshot().chord.steps[1].deviationFlags[bright] = 1;
    setLane (bright, { { rotation, 25 } });   // 2 of 8 steps

    for (int step = 0; step < 8; ++step)
        EXPECT_EQ (engine.chordLaneFires (bright, step, 0), step == 3) << "step " << step;

    // The LED query counts in rotated steps as well: 25 percent of 8 steps is 2, so the flag
    // stored on step 1 is found at 3.
    EXPECT_TRUE (engine.isChordLedAt (bright, 3));
    EXPECT_FALSE (engine.isChordLedAt (bright, 1));
}

TEST_F (SelkorEngineChordLanes, TheLanesAlterTheOnsetsShape)
{
    struct Case
    {
        const char* name;
        std::vector<int> offsets;
        int lane;   // -1: none fires
        std::vector<int> shape;
        std::vector<int> notes;
    };

    // The bright lane swaps the thirds 3 and 4, and does nothing when both are present. The add7
    // lane adds 11 over a major third and 10 over a minor one, unless that seventh is already
    // there. The invert and octave lanes leave the shape alone and move notes: the root 60 goes up
    // to 72, or every note rises by 12.
    const Case cases[] {
        { "plain major", { 4, 7 }, -1, { 4, 7 }, { 60, 64, 67 } },
        { "bright on major", { 4, 7 }, bright, { 3, 7 }, { 60, 63, 67 } },
        { "bright on minor", { 3, 7 }, bright, { 4, 7 }, { 60, 64, 67 } },
        { "bright on both thirds", { 3, 4, 7 }, bright, { 3, 4, 7 }, { 60, 63, 64, 67 } },
        { "add7 on major", { 4, 7 }, add7, { 4, 7, 11 }, { 60, 64, 67, 71 } },
        { "add7 on minor", { 3, 7 }, add7, { 3, 7, 10 }, { 60, 63, 67, 70 } },
        { "add7 on minor seventh", { 3, 7, 10 }, add7, { 3, 7, 10 }, { 60, 63, 67, 70 } },
        { "drop5 on major seventh", { 4, 7, 11 }, drop5, { 4, 11 }, { 60, 64, 71 } },
        { "invert", { 4, 7 }, invert, { 4, 7 }, { 64, 67, 72 } },
        { "octave", { 4, 7 }, octave, { 4, 7 }, { 72, 76, 79 } },
        { "retrig changes no note", { 4, 7 }, retrig, { 4, 7 }, { 60, 64, 67 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The reset in setStep also clears the flag set by the case before.
        auto& step = setStep (0, c.offsets);

        if (c.lane >= 0)
            step.deviationFlags[(size_t) c.lane] = 1;

        ChordShape shape;
        EXPECT_EQ (notesAt (0, &shape), c.notes);
        EXPECT_EQ (offsetsOf (shape), c.shape);
    }
}

TEST_F (SelkorEngineChordLanes, TheRootComesFromKeyOctaveTranspositionAndTheOctaveLane)
{
    struct Case
    {
        int key, octave, transpose;
        bool octaveLane;
        int root;
    };

    // The transposition is subtracted: the root is 60 + key + 12 * octave - transposition. Key 2
    // in octave 4 with 30 gives 60 + 2 + 48 - 30 = 80, and the octave lane lifts it to 92; key 11
    // in octave 1 with 40 gives 60 + 11 + 12 - 40 = 43.
    for (const auto& c : { Case { 0, 3, 36, false, 60 }, Case { 2, 4, 30, false, 80 }, Case { 2, 4, 30, true, 92 },
                           Case { 11, 1, 40, false, 43 } })
    {
        SCOPED_TRACE (juce::String (c.key) + "/" + juce::String (c.octave) + "/" + juce::String (c.transpose));
        // With no offsets the chord is its root alone, so the result is a single note.
        auto& step = setStep (0, {});
        step.key = c.key;
        step.octave = c.octave;
        step.deviationFlags[octave] = c.octaveLane ? 1 : 0;
        snapshot().melodic.noteTranspose = c.transpose;
        EXPECT_EQ (notesAt (0), std::vector<int> { c.root });
    }
}

TEST_F (SelkorEngineChordLanes, AHoldStepSoundsItsOnsetWithTheLanesOfTheHoldStep)
{
    setStep (0, { 4, 7 });
    setStep (1, { 3, 7 }, true);   // a hold's own shape is not read
    setStep (2, { 4, 7 }, true);
    snapshot().chord.steps[2].deviationFlags[bright] = 1;

    EXPECT_EQ (notesAt (0), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (notesAt (1), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (notesAt (2), (std::vector<int> { 60, 63, 67 }));
    // With three steps, -1 is step 2, whose bright flag lowers the third from 64 to 63.
    EXPECT_EQ (notesAt (-1), (std::vector<int> { 60, 63, 67 })) << "steps wrap";
}

TEST_F (SelkorEngineChordLanes, SilentChordsGiveNoNotes)
{
    setStep (0, { 4, 7 }).mute = 1;
    setStep (1, { 4, 7 }, true);
    // The shape starts out filled, so a count of 0 afterwards proves it was cleared although no
    // notes came back.
    ChordShape shape = shapeOf ({ 4, 7 });
    EXPECT_TRUE (notesAt (1, &shape).empty()) << "a muted onset";
    EXPECT_EQ (shape.count, 0) << "the shape is cleared first";

    // Both steps are holds now, so there is no onset to take a shape from.
    snapshot().chord.steps[0].hold = 1;
    EXPECT_TRUE (notesAt (0).empty()) << "all holds";

    // Puts back a sounding onset, so the null array is the only reason for the 0.
    setStep (0, { 4, 7 });
    EXPECT_EQ (engine.chordNotesAt (0, nullptr, nullptr), 0) << "no note array";

    snapshot().chord.stepCount = 0;
    EXPECT_TRUE (notesAt (0).empty()) << "no chord steps";
}

//==============================================================================
TEST_F (SelkorEngineChordLanes, TheCycleIsTheLeastCommonMultipleOfTheLanesPages)
{
    // A lane lasts iterations * repeats passes, but a lane with a single page counts as 1 whatever
    // its repeats. Here bright gives 4, add7 gives 3 * 2 = 6, drop5 gives 1 and the others 4, so
    // the least common multiple is 12.
    setStep (0, { 4, 7 });
    setLane (bright, { { iterations, 4 }, { repeats, 1 } });
    setLane (add7, { { iterations, 3 }, { repeats, 2 } });
    setLane (drop5, { { iterations, 1 }, { repeats, 16 } });
    EXPECT_EQ (engine.patternCycleLength(), 12);

    // Now bright lasts 16 * 16 = 256 passes and add7 lasts 15, which gives the 3840 named below.
    setLane (bright, { { iterations, 16 }, { repeats, 16 } });
    setLane (add7, { { iterations, 15 }, { repeats, 1 } });
    EXPECT_EQ (engine.patternCycleLength(), 256) << "lcm 3840 is held at 256";

    for (int lane = 0; lane < 6; ++lane)
        setLane (lane, { { iterations, 1 }, { repeats, 9 } });

    EXPECT_EQ (engine.patternCycleLength(), 1);

    // The other lanes still count as 1, so the octave lane's 40 pages, held to 16, times repeats
    // raised from -3 to 1 give the whole cycle.
    setLane (octave, { { iterations, 40 }, { repeats, -3 } });
    EXPECT_EQ (engine.patternCycleLength(), 16) << "settings are clamped to 1..16";
}

TEST_F (SelkorEngineChordLanes, JumpingPinsAPassOfTheCycleOnlyWhileStopped)
{
    for (int i = 0; i < 4; ++i)
        setStep (i, { 4, 7 });

    setLane (add7, { { iterations, 3 }, { repeats, 1 } });   // cycle 12 with the other lanes' 4
    ASSERT_EQ (engine.patternCycleLength(), 12);

    // Cleared first, so that a true value below can only come from the jump.
    SelkorEngineTestAccess::crossThread (engine).viewChangedPending.store (false);
    // 14 wraps to pass 2 of the 12, and the pin is kept as a step position: 2 * 4 steps = 8. In
    // the same way -1 becomes pass 11, at position 44.
    engine.jumpChordToCyclePass (14);
    EXPECT_TRUE (engine.chordPinned().load());
    EXPECT_EQ (engine.chordPinPosition().load(), 8);
    EXPECT_EQ (engine.chordPassNow(), 2);
    EXPECT_TRUE (engine.viewChangedPending().load());

    engine.jumpChordToCyclePass (-1);
    EXPECT_EQ (engine.chordPassNow(), 11) << "a negative pass counts from the cycle's end";

    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    // Stays false to the end of the test, since both jumps that follow are refused; the pin keeps
    // its position of 44.
    SelkorEngineTestAccess::crossThread (engine).viewChangedPending.store (false);
    engine.jumpChordToCyclePass (3);
    EXPECT_EQ (engine.chordPassNow(), 11) << "nothing while playing";
    EXPECT_FALSE (engine.viewChangedPending().load());
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);

    snapshot().chord.stepCount = 0;
    engine.jumpChordToCyclePass (3);
    EXPECT_EQ (engine.chordPinPosition().load(), 44) << "nothing without chord steps";
    EXPECT_FALSE (engine.viewChangedPending().load());
}

TEST_F (SelkorEngineChordLanes, ThePinnedPassDrivesTheLanes)
{
    for (int i = 0; i < 4; ++i)
        setStep (i, { 4, 7 });

    // Threshold 60: page 1 (values 70) keeps the base, page 0 (values 50) reverses it.
    setLane (bright, { { threshold, 60 } });
    // A value's index is page * step count + step. With four steps, page 1 holds values 4 to 7,
    // and step 2 on that page reads index 6.
    auto& values = snapshot().chord.lanes[bright].values;
    std::fill (values.begin() + 4, values.begin() + 8, 70);

    engine.jumpChordToCyclePass (0);
    EXPECT_TRUE (engine.chordLaneFiresNow (bright, 0));
    EXPECT_EQ (engine.chordLaneIndexAt (bright, 2), 2);
    EXPECT_EQ (engine.getChordDeviationStepValue (bright, 2), 50);

    engine.jumpChordToCyclePass (1);
    EXPECT_FALSE (engine.chordLaneFiresNow (bright, 0));
    EXPECT_EQ (engine.chordLaneIndexAt (bright, 2), 6);
    EXPECT_EQ (engine.getChordDeviationStepValue (bright, 2), 70);
    // This query takes no pass and so follows the pin: on pass 1 bright is silent and the third
    // stays 64, while on pass 0 it fires and gives 63.
    EXPECT_EQ (notesAt (0), (std::vector<int> { 60, 64, 67 }));

    engine.jumpChordToCyclePass (0);
    EXPECT_EQ (notesAt (0), (std::vector<int> { 60, 63, 67 }));
}

TEST_F (SelkorEngineChordLanes, TheLaneQueriesAllocateNothing)
{
    // One onset is followed by three holds, and odd steps have every LED set, so the queries below
    // also have to go back from a hold to its onset.
    for (int i = 0; i < 16; ++i)
        setStep (i, { 3, 7 }, i % 4 != 0).deviationFlags.fill (i % 2);

    for (int lane = 0; lane < 6; ++lane)
        setLane (lane, { { threshold, 40 }, { pulses, 25 }, { rotation, 10 } });

    // Counting starts after the setup, whose vectors allocate, and covers this thread only.
    selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);
    auto sum = 0;

    // The step runs far past the 16 that exist and the pass up to 624, so wrapping is covered too.
    for (int i = 0; i < 10000; ++i)
        sum += engine.chordLaneFires (i % 6, i, i / 16) ? 1 : 0;

    for (int i = 0; i < 10000; ++i)
    {
        SelkorEngine::ChordNotes notes {};
        sum += engine.chordNotesAt (i, &notes, nullptr);
    }

    for (int i = 0; i < 10000; ++i)
        sum += engine.chordPassNow();

    EXPECT_EQ (counter.count(), 0);
    // Using the results keeps the calls from being dropped as unused, and shows that some lane
    // fired or some note sounded.
    EXPECT_GT (sum, 0);
}

//==============================================================================
TEST_F (SelkorEngineChordLanesLive, TheLedToggleMarksTheChordStepUnderTheRotatedDisplayStep)
{
    makeChord (8, 25);
    const auto step1 = getChordStep (engine.parameters.state, 1);

    // Rotation moves the display by 2 of 8 steps, so the LED shown at 3 belongs to stored step 1.
    engine.toggleChordLed (bright, 3);
    EXPECT_EQ ((int) step1.getProperty ("dev:bright", 0), 1);
    EXPECT_EQ (openTransaction().actionId, "chord-led");
    EXPECT_EQ (openTransaction().label, "Bright on");
    // Nothing is published between the toggle and this read, so the live tables must already
    // follow the tree.
    EXPECT_TRUE (engine.isChordLedAt (bright, 3));
    EXPECT_FALSE (engine.isChordLedAt (bright, 1));
    EXPECT_TRUE (engine.chordRefreshPending().load());
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());

    int marked = 0;

    for (int i = 0; i < 8; ++i)
        marked += getChordStep (engine.parameters.state, i).hasProperty ("dev:bright") ? 1 : 0;

    EXPECT_EQ (marked, 1);

    // Switching off removes the property instead of storing 0, so a step has it only while its LED
    // is lit.
    engine.toggleChordLed (bright, 3);
    EXPECT_FALSE (step1.hasProperty ("dev:bright"));
    EXPECT_EQ (openTransaction().label, "Bright off");
    EXPECT_FALSE (engine.isChordLedAt (bright, 3));
}

TEST_F (SelkorEngineChordLanesLive, AHiddenLaneStaysSilentOnTheLiveTables)
{
    makeChord (4);

    // Only bright can be rotated by makeChord, so for drop5 display step and stored step are the
    // same.
    for (int i = 0; i < 4; ++i)
        engine.toggleChordLed (drop5, i);

    EXPECT_TRUE (engine.chordLaneFires (drop5, 2, 0));

    auto lane = getChordDeviationLane (engine.parameters.state, "drop5");
    // Written straight to the tree, with no undo and no publish; the next query must see it.
    lane.setProperty (ids::hidden, 1, nullptr);
    EXPECT_FALSE (engine.chordLaneFires (drop5, 2, 0));
}

TEST_F (SelkorEngineChordLanesLive, AStepValueIsClampedAndWrittenOnlyWhenItDiffers)
{
    makeChord (8);
    auto lane = getChordDeviationLane (engine.parameters.state, "add7");
    // 4 pages of 8 steps make 32 values.
    ASSERT_EQ (lane.getNumChildren(), 32);
    // A ValueTree is a handle to a shared node, so this copy shows the later writes.
    const auto child = lane.getChild (2);
    ASSERT_EQ (engine.chordLaneIndexAt (add7, 2), 2);

    engine.setChordDeviationStepValue (add7, 2, 150);
    EXPECT_EQ ((int) child[ids::value], 100);
    EXPECT_EQ (engine.getChordDeviationStepValue (add7, 2), 100);

    // A skipped write adds no action to the open transaction, so the count stays as it was.
    const auto actions = engine.undoManager.getNumActionsInCurrentTransaction();
    engine.setChordDeviationStepValue (add7, 2, 100);
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), actions) << "an equal value writes nothing";

    lane.getChild (2).removeProperty (ids::value, nullptr);
    engine.setChordDeviationStepValue (add7, 2, 0);
    EXPECT_TRUE (child.hasProperty (ids::value)) << "a missing value reads -1 and differs from 0";
    EXPECT_EQ ((int) child[ids::value], 0);

    engine.setChordDeviationStepValue (add7, 3, -20);
    EXPECT_EQ ((int) lane.getChild (3)[ids::value], 0);
}

TEST_F (SelkorEngineChordLanesLive, ARollDrawsTheLanesExistingStepsFromANewSeed)
{
    makeChord (4);
    auto lane = getChordDeviationLane (engine.parameters.state, "invert");
    const auto steps = lane.getNumChildren();
    ASSERT_EQ (steps, 16);

    // Cleared because building the part may have set it; the roll itself must set it again.
    SelkorEngineTestAccess::crossThread (engine).chordRefreshPending.store (false);
    engine.rollChordDeviation (invert);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-deviation-roll");
    EXPECT_EQ (openTransaction().label, "Invert");
    EXPECT_TRUE (engine.chordRefreshPending().load());

    const auto seed = (juce::int64) lane[ids::seed];
    // A missing property converts to 0, so this also fails if the roll stored no seed.
    ASSERT_GE (seed, 1);
    std::vector<int> expected ((size_t) percentTableSize);
    // The stored seed is enough to repeat the draw: step i takes entry i of the table, and the
    // roll neither adds nor removes steps.
    fillPercentTable (seed, expected.data());
    EXPECT_EQ (lane.getNumChildren(), steps);

    for (int i = 0; i < steps; ++i)
        EXPECT_EQ ((int) lane.getChild (i)[ids::value], expected[(size_t) i]) << "step " << i;

    const auto revision = engine.undoManager.editRevision.load();
    // Lanes run from 0 to 5, so 6 names none, and the unchanged revision shows that nothing was
    // edited.
    engine.rollChordDeviation (6);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}
