/*
 * Checks how a rhythm voice turns stored trigs into played hits once its lanes' threshold, pulses,
 * impact, iterations, repeats and rotation are applied. The fixture publishes one known 16-step
 * pattern and neutral lane settings; each test then moves a few settings and asks the engine's
 * queries what a step does on a given pass. Further tests cover macros and pinned snapshots, the
 * editing calls with their undo transactions, the random roll, and the choice of clock that yields
 * a pass. Two tests guard the queries themselves: they must not allocate, and they must keep
 * answering while another thread replaces the rhythm node.
 */
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmStep.h"
#include "Support/AllocationCounter.h"
#include "Support/RhythmVoiceFixture.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace
{
    namespace ids = selkor::ids;
    using V = RhythmVoiceRecord;

    // The values index the settings array of a lane, so their order must stay that of the audio
    // side.
    enum Family { iterations = 0, repeats, impact, threshold, pulses, rotation };

    /** A 16-step rhythm whose voice 0 has trigs on steps 0, 3, 5, 8 and 13, its lanes' settings
        and tables written straight into the audio side. */
    struct SelkorEngineRhythmDeviation : selkor::test::RhythmVoiceFixture
    {
        SelkorEngineRhythmDeviation()
        {
            makeRhythm (16);
            auto rhythm = engine.rhythmTree();

            for (auto step : trigs)
                setStepTrig (rhythm, 0, step, true, nullptr);

            // The trigs above were written to the tree, so they are published before any query
            // runs. The settings below skip the tree and follow the publish.
            engine.publishRhythmPattern (-1);

            // These values leave the stored trigs as they are: threshold 0 reverses nothing and
            // pulses 0 marks no pulse steps. A test can therefore change one setting and put the
            // whole difference down to it.
            for (int lane = 0; lane < 4; ++lane)
            {
                setting (lane, iterations, 4);
                setting (lane, repeats, 1);
                setting (lane, impact, 15);
                setting (lane, threshold, 0);
                setting (lane, pulses, 0);
                setting (lane, rotation, 0);
                // The value must not be 0, since a 0 entry plays the base whatever the threshold
                // is. With 50, threshold 0 keeps a step and threshold 100 reverses it.
                table (lane, [] (int) { return 50; });
            }
        }

        void setting (int lane, int family, int value)
        {
            bind (engine.rhythmSequencer.voices[0].lanes[(size_t) lane].settings[(size_t) family], value);
        }

        /** The lane's first 64 table entries (16 steps x 4 pages) from value (index). */
        void table (int lane, const std::function<int (int)>& value)
        {
            for (int i = 0; i < 64; ++i)
                bind (engine.rhythmSequencer.voices[0].lanes[(size_t) lane].steps[(size_t) i], value (i));
        }

        static bool isTrig (int step)
        {
            return std::find (std::begin (trigs), std::end (trigs), step) != std::end (trigs);
        }

        // Asks for a fixed step and pass of a 16-step length on voice 0. The position of -1 with
        // the flag false means that no live position replaces the step and pass given here.
        bool fires (int step, int pass = 0, bool* inImpact = nullptr, int lane = 0) const
        {
            return engine.rhythmLaneFires (0, lane, step, 16, pass, inImpact, -1, false, -1);
        }

        // Tests elsewhere count on 0 and 3 being trigs and on 1 and 6 being silent, so a change
        // here has to be checked against them.
        static constexpr int trigs[] { 0, 3, 5, 8, 13 };
    };
}

// Reversing works both ways: at threshold 100 a trig such as step 3 falls silent and a silent step
// such as 1 fires.
TEST_F (SelkorEngineRhythmDeviation, TheThresholdKeepsOrReversesEveryOrdinaryStep)
{
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (fires (step), isTrig (step)) << "threshold 0 keeps step " << step;

    setting (0, threshold, 100);

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (fires (step), ! isTrig (step)) << "threshold 100 reverses step " << step;
}

// At threshold 0 an ordinary step keeps its trig, so a pulse step does the opposite and reverses
// it. Pulses is a percentage of the length spread evenly: 25 of 16 steps gives 4 pulses, one every
// 4 steps, at 0, 4, 8 and 12.
TEST_F (SelkorEngineRhythmDeviation, PulseStepsReverseTheThresholdRule)
{
    struct Case { int pulses; std::vector<int> pulseSteps; };

    const Case cases[] {
        { 100, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { 25, { 0, 4, 8, 12 } },
        { 0, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pulses);
        setting (0, pulses, c.pulses);

        for (int step = 0; step < 16; ++step)
        {
            const auto isPulse = std::find (c.pulseSteps.begin(), c.pulseSteps.end(), step) != c.pulseSteps.end();
            EXPECT_EQ (fires (step), isPulse ? ! isTrig (step) : isTrig (step)) << step;
        }
    }
}

TEST_F (SelkorEngineRhythmDeviation, OnlyTheImpactQuartersChangePageWithThePass)
{
    setting (0, threshold, 50);
    // Impact 1 leaves only the first quarter, steps 0 to 3, following the pass. The other steps go
    // on reading page 0, which keeps them.
    setting (0, impact, 1);
    table (0, [] (int i) { return i < 16 ? 100 : 1; });   // page 0 keeps, every later page reverses

    for (int step = 0; step < 16; ++step)
    {
        bool inImpact = false;
        // With 4 iterations and 1 repeat, pass 1 reads page 1. Step 2 then finds entry 18, which
        // is 1 and reverses, while step 6 lies outside the impact and still finds entry 6, which
        // is 100.
        const auto fired = fires (step, 1, &inImpact);
        EXPECT_EQ (inImpact, step < 4) << step;
        EXPECT_EQ (fired, step < 4 ? ! isTrig (step) : isTrig (step)) << step;
        EXPECT_EQ (fires (step, 0), isTrig (step)) << "pass 0 reads page 0 everywhere";
    }
}

// The page is the pass divided by the repeats, then taken modulo the iterations. With 2 repeats
// and 3 iterations, pass 5 gives 5 / 2 = 2 and page 2, and pass 6 gives 3 modulo 3, so page 0
// comes round again.
TEST_F (SelkorEngineRhythmDeviation, IterationsAndRepeatsPickThePageOfAPass)
{
    setting (0, iterations, 3);
    setting (0, repeats, 2);
    setting (0, threshold, 50);
    table (0, [] (int i) { return i >= 16 && i < 32 ? 1 : 100; });   // only page 1 reverses

    const int pages[] { 0, 0, 1, 1, 2, 2, 0 };

    for (int pass = 0; pass < (int) std::size (pages); ++pass)
    {
        SCOPED_TRACE (pass);
        SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (pass);
        // The marker stored above counts as the current pass only while the transport is stopped,
        // so the test ends here if it runs.
        ASSERT_FALSE (engine.isTransportRunning());
        EXPECT_EQ (engine.currentRhythmPass(), pass);
        EXPECT_EQ (engine.rhythmLaneTableIndex (0, 0, 2), 16 * pages[pass] + 2);
        EXPECT_EQ (engine.rhythmDeviationValueNow (0, 0, 2), pages[pass] == 1 ? 1 : 100);
        // Step 0 is a trig, so it is silent on the reversing page and fires on the others.
        EXPECT_EQ (fires (0, pass), pages[pass] == 1 ? false : true);
    }
}

TEST_F (SelkorEngineRhythmDeviation, ALivePositionReadsThePassAndStepItStandsOn)
{
    setting (0, threshold, 50);
    // The entries that reverse are those whose index divides by 3. As 16 does not divide by 3,
    // they fall on other steps from page 0 to page 1, so a wrong pass shows up as well as a wrong
    // step.
    table (0, [] (int i) { return (i * 7) % 3 == 0 ? 1 : 100; });

    for (int position = 0; position < 64; ++position)
        EXPECT_EQ (engine.rhythmLaneFires (0, 0, 0, 16, 0, nullptr, position, true, -1),
                   fires (position % 16, position / 16))
            << position;
}

// Rotation is a percentage of the length: 50 of 16 steps shifts the table index by 8, wrapping
// inside the page. Step 0 reads entry 8 and step 8 reads entry (8 + 8) modulo 16 = 0, but each is
// still compared with its own stored trig.
TEST_F (SelkorEngineRhythmDeviation, RotationShiftsTheTableIndexButNotTheBase)
{
    setting (0, threshold, 50);
    setting (0, rotation, 50);
    table (0, [] (int i) { return i == 8 ? 1 : 100; });

    EXPECT_EQ (engine.rhythmLaneTableIndex (0, 0, 0), 8);
    EXPECT_EQ (fires (0), ! isTrig (0)) << "step 0 reads index 8";
    EXPECT_EQ (fires (8), isTrig (8)) << "step 8 reads index 0 and keeps its own hit";

    for (int step = 1; step < 16; ++step)
        EXPECT_EQ (fires (step), isTrig (step)) << step;
}

// Threshold 100 would reverse a step holding any of the other values tried here, so this shows
// that 0 is a case of its own and not just the lowest value.
TEST_F (SelkorEngineRhythmDeviation, ATableValueOfZeroPlaysTheBase)
{
    setting (0, threshold, 100);
    table (0, [] (int) { return 0; });

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (fires (step), isTrig (step)) << step;
}

// The kinds seen here are 0 for no hit, 1 for a plain hit, 2 for an accent and 5 for a ratchet. A
// ratchet hides an accent on the same step, so the accent shows only once the ratchet lane is
// reversed.
TEST_F (SelkorEngineRhythmDeviation, TheHitKindTakesRatchetThenAccent)
{
    auto rhythm = engine.rhythmTree();
    setStepAccent (rhythm, 0, 3, true, nullptr);
    setStepRatchet (rhythm, 0, 3, true, nullptr);
    // The two setters change the tree; this carries step 3 over to the data the queries read.
    engine.mirrorRhythmStep (rhythm, 0, 3);

    EXPECT_EQ (engine.rhythmHitKindAt (0, 3), 5);
    EXPECT_EQ (engine.rhythmHitKindAt (0, 3 + 16), 5) << "the step is taken mod the length";
    EXPECT_EQ (engine.rhythmHitKindAt (0, 0), 1);
    EXPECT_EQ (engine.rhythmHitKindAt (0, 1), 0);

    setting (2, threshold, 100);   // the ratchet lane now reverses the ratchet
    EXPECT_EQ (engine.rhythmHitKindAt (0, 3), 2);
    EXPECT_EQ (engine.rhythmHitKindAt (0, 0), 5) << "a reversed ratchet lane ratchets a plain hit";

    // Both lanes are reversed now, so step 3 loses its ratchet and its accent and is left as a
    // plain hit.
    setting (1, threshold, 100);
    EXPECT_EQ (engine.rhythmHitKindAt (0, 3), 1);
    setting (2, threshold, 0);
    EXPECT_EQ (engine.rhythmHitKindAt (0, 0), 2) << "a reversed accent lane accents a plain hit";

    EXPECT_EQ (engine.rhythmHitKindAt (21, 0), 0);
    EXPECT_TRUE (engine.voiceHasPlayedHits (0));
    EXPECT_TRUE (engine.voiceHasStoredTrigs (0));
    EXPECT_FALSE (engine.voiceHasStoredTrigs (1));
}

TEST_F (SelkorEngineRhythmDeviation, OutsideVoicesAndLanesNeverFire)
{
    setting (0, threshold, 100);   // every silent step would fire
    bool inImpact = false;

    // A refused voice still leaves the impact flag true, so a caller cannot take the flag as proof
    // that the voice exists.
    EXPECT_FALSE (engine.rhythmLaneFires (21, 0, 1, 16, 0, &inImpact, -1, false, -1));
    EXPECT_TRUE (inImpact);
    EXPECT_FALSE (engine.rhythmLaneFires (0, 4, 1, 16, 0, nullptr, -1, false, -1));
    EXPECT_FALSE (engine.rhythmLaneFires (-1, 0, 1, 16, 0, nullptr, -1, false, -1));
    EXPECT_FALSE (engine.rhythmLaneFires (0, 0, 1, 0, 0, nullptr, -1, false, -1));
    // The same call with a valid voice, lane and length does fire, which shows that the refusals
    // above come from the bad argument and not from a silent step.
    EXPECT_TRUE (engine.rhythmLaneFires (0, 0, 1, 16, 0, nullptr, -1, false, -1));
    EXPECT_EQ (engine.rhythmLaneValue (21, 3, 1, 16, 0, 101, -1, false), 0);
    EXPECT_EQ (engine.rhythmDeviationValueNow (0, 4, 1), 0);
}

TEST_F (SelkorEngineRhythmDeviation, AMacroOnTheThresholdChangesTheDecision)
{
    ASSERT_TRUE (fires (0));

    auto macro = engine.parameterNode ("MACRO:9");
    // Parameter ids count voices from 1, so L1 is the fixture's voice 0.
    macro.setProperty (ids::target, "RHYTHM:L1:TRIGGER:THRESHOLD", nullptr);
    macro.setProperty (ids::value, 1.0f, nullptr);
    // The slots must be rebuilt after a change of the macro's target or value, before the queries
    // are asked again.
    engine.rebuildModulationSlots();

    EXPECT_FALSE (fires (0)) << "the macro pulls the threshold to 100";
    EXPECT_TRUE (fires (1));

    macro.setProperty (ids::target, juce::String(), nullptr);
    engine.rebuildModulationSlots();
}

TEST_F (SelkorEngineRhythmDeviation, APinnedSnapshotDecidesWithTheMacrosItWasBuiltWith)
{
    auto macro = engine.parameterNode ("MACRO:9");
    macro.setProperty (ids::target, "RHYTHM:L1:TRIGGER:THRESHOLD", nullptr);
    macro.setProperty (ids::value, 1.0f, nullptr);
    engine.rebuildModulationSlots();
    // The snapshot comes after the slot rebuild, so that it is built with the new macro. The same
    // order is kept below when the macro is taken off.
    engine.buildSnapshot (false);

    {
        // The pin lasts for this block only. It is let go before the next snapshot is built, and
        // the second pin then sees the one without the macro.
        ScopedSnapshotPin pin (engine);
        ASSERT_NE (pin.snapshot(), nullptr);
        EXPECT_EQ (pin.snapshot()->rhythm.laneMacrosIdle, 0);
        EXPECT_FALSE (fires (0)) << "the macro pulls the threshold to 100";
        EXPECT_TRUE (fires (1));
    }

    macro.setProperty (ids::target, juce::String(), nullptr);
    engine.rebuildModulationSlots();
    engine.buildSnapshot (false);

    ScopedSnapshotPin pin (engine);
    ASSERT_NE (pin.snapshot(), nullptr);
    EXPECT_EQ (pin.snapshot()->rhythm.laneMacrosIdle, 1);
    EXPECT_TRUE (fires (0));
    EXPECT_FALSE (fires (1));
}

TEST_F (SelkorEngineRhythmDeviation, TheLiveFlagsWrapTheirSteps)
{
    EXPECT_TRUE (engine.liveRhythmStepFlag (0, 0, 3));
    // 131 is 8 x 16 + 3, so it lands on step 3 again. The second argument picks the flag, and 4
    // lies past the last one.
    EXPECT_TRUE (engine.liveRhythmStepFlag (0, 0, 3 + 128));
    EXPECT_FALSE (engine.liveRhythmStepFlag (0, 1, 3));
    EXPECT_FALSE (engine.liveRhythmStepFlag (0, 4, 3));
    EXPECT_FALSE (engine.liveRhythmStepFlag (21, 0, 3));

    // Shortening the voice to 8 steps makes -1 wrap to 7 and -2 to 6. Plain % in C++ would give -1
    // for the first, so a negative step needs a wrap of its own.
    engine.rhythmSequencer.voices[0].voiceSteps.store (8);
    auto rhythm = engine.rhythmTree();
    setStepTrig (rhythm, 0, 7, true, nullptr);
    engine.mirrorRhythmStep (rhythm, 0, 7);
    EXPECT_TRUE (engine.liveVoiceStepFlag (0, 0, -1)) << "step -1 of an 8-step voice is step 7";
    EXPECT_FALSE (engine.liveVoiceStepFlag (0, 0, -2));
}

TEST_F (SelkorEngineRhythmDeviation, HumanizeComesFromItsLaneAndTheAmountParameter)
{
    auto rhythm = engine.rhythmTree();
    setStepHumanize (rhythm, 0, 3, 60, nullptr);
    engine.mirrorRhythmStep (rhythm, 0, 3);
    engine.setParameterChildValue ("RHYTHM:HUMANIZEAMOUNT", 50.0f);

    bool humanized = false;
    // The amount starts at a value the formula cannot give for a positive lane value, so a call
    // that left it unwritten would be noticed.
    double amount = -1.0;
    EXPECT_EQ (engine.rhythmHitWithHumanize (0, 3, 16, 0, &humanized, &amount, -1, false), 1);

    const auto value = engine.rhythmLaneValue (0, 3, 3, 16, 0, 101, -1, false);
    EXPECT_GT (value, 0);
    EXPECT_TRUE (humanized);
    // The parameter's 50 becomes the factor 0.5 and the lane value is a percentage, doubled at the
    // end. A lane value of 60 would give 0.5 x 0.6 x 2 = 0.6.
    EXPECT_DOUBLE_EQ (amount, 0.5 * value / 100.0 * 2.0);

    // A length of 0 gives no hit and must also reset both outputs, which still hold the results of
    // the first call.
    EXPECT_EQ (engine.rhythmHitWithHumanize (0, 3, 0, 0, &humanized, &amount, -1, false), 0);
    EXPECT_FALSE (humanized);
    EXPECT_EQ (amount, 0.0);
}

//==============================================================================
TEST_F (SelkorEngineRhythmDeviation, ALaneParameterGoesThroughTheParameterSetWhenItHoldsTheId)
{
    // The threshold has a parameter of its own, so the value lands there and the lane property in
    // the tree stays 0. The getter must read from the same place.
    engine.setRhythmDeviationParameter (0, "accent", ids::threshold, 40);

    const auto name = openTransaction();
    EXPECT_EQ (name.actionId, "rhythm-deviation-param");
    EXPECT_EQ (name.label, "Accent Threshold");
    EXPECT_EQ (juce::roundToInt (engine.parameters.getRawParameterValue ("RHYTHM:L1:ACCENT:THRESHOLD")->load()), 40);
    EXPECT_EQ (engine.getRhythmDeviationParameter (0, "accent", ids::threshold), 40);
    EXPECT_EQ (getVoiceDeviationParameter (engine.rhythmTree(), 0, "accent", ids::threshold), 0)
        << "the lane property is not touched";

    // Clearing the history first means that canUndo can only turn true through the repeated call.
    engine.undoManager.clearUndoHistory();
    engine.setRhythmDeviationParameter (0, "accent", ids::threshold, 40);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "the same value opens nothing";
}

TEST_F (SelkorEngineRhythmDeviation, TheBaselineIsALanePropertyAndLeavesTheFiringAlone)
{
    std::vector<bool> before;

    for (int step = 0; step < 16; ++step)
        before.push_back (fires (step));

    // Unlike the threshold, the baseline is written to the lane in the tree and also reaches the
    // atomic on the audio side. Firing is recorded beforehand to show that the decision does not
    // depend on it.
    engine.setRhythmDeviationParameter (0, "trigger", ids::baseline, 30);

    EXPECT_EQ (openTransaction().label, "Trigger Baseline");
    EXPECT_EQ ((int) getVoiceDeviationLane (engine.rhythmTree(), 0, "trigger")[ids::baseline], 30);
    EXPECT_EQ (engine.rhythmSequencer.voices[0].lanes[0].baseline.load(), 30);
    EXPECT_EQ (engine.getRhythmDeviationParameter (0, "trigger", ids::baseline), 30);

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (fires (step), before[(size_t) step]) << step;

    engine.undoManager.clearUndoHistory();
    engine.setRhythmDeviationParameter (0, "trigger", ids::baseline, 30);
    EXPECT_FALSE (engine.undoManager.canUndo());
}

TEST_F (SelkorEngineRhythmDeviation, ARollDrawsASeedAndRewritesOnlyTheStepsThere)
{
    auto rhythm = engine.rhythmTree();
    // A ValueTree is a handle to shared data, so this one shows the values after the roll,
    // provided the roll edits the lane in place and does not replace it.
    auto lane = getVoiceDeviationLane (rhythm, 1, "ratchet");
    ASSERT_TRUE (lane.isValid());
    const auto count = lane.getNumChildren();
    ASSERT_GT (count, 0);

    engine.rollRhythmDeviation (1, "ratchet");

    const auto seed = engine.getRhythmDeviationSeed (1, "ratchet");
    EXPECT_GE (seed, 1);
    EXPECT_LE (seed, 1073741823);
    EXPECT_EQ (openTransaction().actionId, "rhythm-deviation-roll");
    EXPECT_EQ (openTransaction().label, "Ratchet");
    EXPECT_EQ (lane.getNumChildren(), count);

    // The seed alone determines the table, so filling it again from the stored seed must reproduce
    // each step value. The buffer has to hold percentTableSize entries even when the lane has
    // fewer steps.
    std::vector<int> expected ((size_t) percentTableSize);
    fillPercentTable (seed, expected.data());

    for (int i = 0; i < count; ++i)
        EXPECT_EQ ((int) lane.getChild (i)[ids::value], expected[(size_t) i]) << i;

    // A lane without steps gets only its seed.
    auto empty = getVoiceDeviationLane (rhythm, 2, "humanize");
    empty.removeAllChildren (nullptr);
    engine.rollRhythmDeviation (2, "humanize");
    EXPECT_EQ (empty.getNumChildren(), 0);
    EXPECT_GE (engine.getRhythmDeviationSeed (2, "humanize"), 1);
}

TEST_F (SelkorEngineRhythmDeviation, OnlyTheHumanizeLaneHasStepValues)
{
    // For a lane other than humanize the call is ignored: it opens no undo step and the value
    // reads back as 0.
    engine.setRhythmDeviationStepValue (0, "accent", 2, 50);
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.getRhythmDeviationStepValue (0, "accent", 2), 0);

    // 150 is limited to 100. Step 2 has no trig, so a humanize value is stored and flagged whether
    // or not the step plays.
    engine.setRhythmDeviationStepValue (0, "humanize", 2, 150);
    EXPECT_EQ (engine.getRhythmDeviationStepValue (0, "humanize", 2), 100);
    EXPECT_EQ (engine.rhythmSequencer.voices[0].steps[2][V::humanize].load(), 100);
    EXPECT_TRUE (engine.liveRhythmStepFlag (0, 3, 2));
}

//==============================================================================
TEST_F (SelkorEngineRhythmDeviation, TheQueriesAllocateNothing)
{
    // The mix of arguments covers voices 0 to 20, each of the four lanes, and calls with and
    // without a live position. Returning the sum lets the two runs be compared.
    const auto run = [this]
    {
        auto sum = 0;
        bool humanized = false;
        double amount = 0.0;

        for (int i = 0; i < 10000; ++i)
        {
            sum += engine.rhythmLaneFires (i % 21, i % 4, i % 16, 16, i / 16, nullptr, i % 3 == 0 ? i : -1, i % 2 == 0, -1)
                 ? 1 : 0;
            sum += engine.rhythmHitKindAt (i % 21, i);
            sum += engine.rhythmHitWithHumanize (i % 21, i, 16, i / 16, &humanized, &amount, i % 3 == 0 ? i : -1, true);
        }

        return sum;
    };

    // A first run outside the counter takes care of anything that is set up only once. The counter
    // then watches this thread alone, and the equal sums show that the queries gave the same total
    // both times.
    const auto warmUp = run();
    selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);
    const auto counted = run();
    EXPECT_EQ (counter.count(), 0);
    EXPECT_EQ (counted, warmUp);
}

namespace
{
    struct SelkorEngineRhythmDeviationConcurrency : selkor::test::RhythmVoiceFixture {};
}

// The reader checks no particular answer, because the pattern changes under it. What matters is
// that the queries return while the node they depend on is removed, replaced and published again.
TEST_F (SelkorEngineRhythmDeviationConcurrency, QueriesRaceNoReplacementOfTheRhythmNode)
{
    makeRhythm (16);

    std::atomic<bool> stop { false };
    std::atomic<int> answers { 0 };

    std::thread reader ([&]
    {
        bool humanized = false;
        double amount = 0.0;

        while (! stop.load())
        {
            for (int step = 0; step < 64; ++step)
            {
                auto sum = engine.rhythmLaneFires (step % 21, step % 4, step, 16, step / 16, nullptr, step, true, -1) ? 1 : 0;
                sum += engine.rhythmHitKindAt (step % 21, step);
                sum += engine.rhythmHitWithHumanize (step % 21, step, 16, 1, &humanized, &amount, -1, false);
                answers.fetch_add (sum >= 0 ? 1 : 0);
            }
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        // This copy is a handle to the same tree, so removing and adding the child changes the
        // engine's own state. The new lengths run from 8 to 16 steps, and the trig stays below 8
        // so that it fits the shortest.
        auto state = engine.parameters.state;
        state.removeChild (state.getChildWithName (ids::rhythm), nullptr);
        state.appendChild (juce::ValueTree (ids::rhythm, { { ids::steps, 8 + round % 9 } }), nullptr);
        auto rhythm = engine.editableRhythmTree();
        setStepTrig (rhythm, round % 21, round % 8, true, nullptr);
        engine.publishRhythmPattern (-1);
    }

    // The 20 rounds may be over before the reader has started, so stop is held back until it has
    // answered at least once.
    while (answers.load() == 0)
        std::this_thread::yield();

    stop.store (true);
    reader.join();
    EXPECT_GT (answers.load(), 0);
}

// A playing bond counts only for a member that follows it; otherwise the running transport's own
// position is used, and when stopped the last pass. A pass is the position divided by the length
// and does not go below 0.
TEST (SelkorEnginePasses, ThePassOfALengthFollowsTheClockThatRuns)
{
    BondTransport playing;
    playing.valid = true;
    playing.playing = true;
    playing.stepCounter = 70;
    BondTransport stopped = playing;
    stopped.playing = false;

    struct Case
    {
        const char* what;
        int length;
        bool following;
        BondTransport bond;
        bool running;
        std::int64_t position;
        int lastPass;
        int expected;
    };

    // The unused inputs hold values that would give another answer. In the first row the bond's 70
    // / 16 gives 4, while position 5 would give 0 and the last pass is 9. In the third, 40 / 16
    // gives 2 where the bond would give 4.
    const Case cases[] = {
        { "a playing bond: its position over the length", 16, true, playing, true, 5, 9, 4 },
        { "a stopped bond: the last pass", 16, true, stopped, false, 5, 3, 3 },
        { "a bond record of a member that follows none is ignored", 16, false, playing, true, 40, 0, 2 },
        { "the running transport's counter", 16, false, {}, true, 47, 0, 2 },
        { "a counter below zero", 16, false, {}, true, -3, 5, 0 },
        { "a length below one", 0, false, {}, true, 47, 5, 0 },
        { "stopped: the last pass", 16, false, {}, false, 47, 6, 6 },
        { "stopped before any pass", 16, false, {}, false, 47, -1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SelkorEngine::passFromClocks (c.length, c.following, c.bond, c.running, c.position, c.lastPass), c.expected)
            << c.what;
}

TEST_F (SelkorEngineRhythmDeviation, CurrentPassOfReadsTheEnginesClocks)
{
    // Stopped: the engine's current pass, at least 0, whatever the length.
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (3);
    ASSERT_FALSE (engine.isTransportRunning());
    EXPECT_EQ (engine.currentPassOf (16), 3);
    // A stopped engine returns the stored pass without dividing by the length, so 5 steps give the
    // same 3 as 16 do.
    EXPECT_EQ (engine.currentPassOf (5), 3);
    EXPECT_EQ (engine.currentRhythmPass(), 3) << "the rhythm pass keeps its rule";
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (-2);
    // A negative marker is raised to 0, so the result can be used to pick a page.
    EXPECT_EQ (engine.currentPassOf (16), 0);
}
