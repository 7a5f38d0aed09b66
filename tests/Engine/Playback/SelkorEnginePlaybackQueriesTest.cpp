/*
 * Checks the engine's playback queries and its lane and pattern editing helpers against small
 * hand-worked cases. The melodic tests build a pattern through the fixture, have viewMelodicStep
 * fill a view, and pass that view to spanMelodicNote. The position and running-state tests store
 * values straight into the engine's atomics through the test access class and read them back
 * through the public getters, so no audio has to run. Static rules such as mask, scaling and
 * wrapping are tested without an engine's state. One test runs the queries under an allocation
 * counter, and another checks that the mute overlay switch belongs to each thread.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineStateFixture.h"

#include "Service/Playback/RhythmPlayback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace ids = selkor::ids;

namespace
{
    // Fixture for tests that need an engine with melodic steps. makeSteps must run before any
    // melodic query, because it ends by connecting the engine to the finished tree.
    class SelkorEnginePlaybackQueries : public selkor::test::EngineStateFixture
    {
    protected:
        /** A melodic pattern of count steps, each with the given lane properties. */
        void makeSteps (int count, std::initializer_list<std::pair<int, std::pair<const char*, int>>> values)
        {
            appendMelodicSteps (count);

            // The null undo manager keeps this setup out of the engine's undo history, so a later
            // undo cannot take the properties away.
            for (const auto& [step, property] : values)
                getMelodicPattern (root).getChild (step).setProperty (property.first, property.second, nullptr);

            // Comes last, once each step and its properties are in the tree.
            engine.connectValues();
        }

        // Only the pattern length varies between tests; the other fields stay fixed so that
        // results depend on the steps alone.
        MelodicStepContext context (int length) const { return { 0, 0, length, 0, -1 }; }
    };
}

TEST_F (SelkorEnginePlaybackQueries, AMutedStepLeavesTheViewAsPrepared)
{
    makeSteps (4, { { 1, { "mute", 1 } } });
    // Proves that the mute reached the engine, so that the refusal below comes from the mute and
    // not from an unconnected pattern.
    ASSERT_EQ (engine.laneValueAt (muteLane, 0, 1, 0, 4), 1);

    MelodicStepView view;
    // Values a default view need not hold: if the refused call wrote to the view or reset it, the
    // checks after it would show that.
    view.valid = true;
    view.velocity = 33;
    EXPECT_FALSE (engine.viewMelodicStep (context (4), 1, view));
    EXPECT_TRUE (view.valid);
    EXPECT_EQ (view.velocity, 33);
    EXPECT_FALSE (view.mutedNext);

    MelodicStepView next;
    // Step 2 is not muted itself, so its view is filled. It reports the muted step 1 before it and
    // the unmuted step 3 after it.
    EXPECT_TRUE (engine.viewMelodicStep (context (4), 2, next));
    EXPECT_TRUE (next.mutedPrev);
    EXPECT_FALSE (next.mutedNext);
}

TEST_F (SelkorEnginePlaybackQueries, ASlideChainCountsTheCoveredSteps)
{
    // Step 0 slides into 1 and 1 slides into 2, which gives two tied steps. The slide on step 3
    // lies beyond the break at step 2 and must not be counted.
    makeSteps (6, { { 0, { "slide", 1 } }, { 1, { "slide", 1 } }, { 3, { "slide", 1 } } });

    MelodicStepView view;
    ASSERT_TRUE (engine.viewMelodicStep (context (6), 0, view));
    ASSERT_TRUE (view.slideToNext);
    ASSERT_FALSE (view.silent);

    // Steps 1 and 2 sound the same note; step 2 has no slide, so the chain stops there.
    const auto span = engine.spanMelodicNote (context (6), view, 0, 0, 6);
    EXPECT_TRUE (span.startsNote);
    EXPECT_EQ (span.tiedSteps, 2);
    EXPECT_FALSE (span.slidesToNext);   // the next step plays the same note

    // A copy that differs only in the silent flag, so the flag alone accounts for the drop from 2
    // tied steps to 0.
    MelodicStepView silent = view;
    silent.silent = true;
    EXPECT_EQ (engine.spanMelodicNote (context (6), silent, 0, 0, 6).tiedSteps, 0);

    // A slide from an identical note continues it.
    MelodicStepView second;
    ASSERT_TRUE (engine.viewMelodicStep (context (6), 1, second));
    EXPECT_FALSE (engine.spanMelodicNote (context (6), second, 1, 0, 6).startsNote);
}

TEST_F (SelkorEnginePlaybackQueries, PlayPositionsFollowTheEnginesCounters)
{
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (3);
    // With a length of 16, 70 steps hold four whole passes (64 steps) and six steps over. The
    // result 4 below therefore comes from this counter, while 3 can only come from currentPass.
    SelkorEngineTestAccess::clockMarkers (engine).totalSteps.store (70);
    EXPECT_EQ (engine.getPlayPosition (16), 3);
    EXPECT_EQ (engine.getViewPlayPosition (16), 3);   // stopped: the pass

    // Starting the transport switches the view position from the stored pass to the one worked out
    // from totalSteps. A length of 0 must give 0 instead of dividing by it.
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    EXPECT_TRUE (engine.isTransportRunning());
    EXPECT_EQ (engine.getViewPlayPosition (16), 4);
    EXPECT_EQ (engine.getViewPlayPosition (0), 0);

    EXPECT_EQ (engine.getChordPlayPosition(), 70);
    // Until this flag is set the chord position falls back to totalSteps. Afterwards it reads the
    // chord clock's own step, while the rhythm position stays on totalSteps.
    SelkorEngineTestAccess::clockMarkers (engine).chordClockActive = true;
    SelkorEngineTestAccess::clockMarkers (engine).chordGlobalStep.store (9);
    EXPECT_EQ (engine.getChordPlayPosition(), 9);
    EXPECT_EQ (engine.getRhythmPlayPosition(), 70);

    // A negative pass is reported as position 0, so callers never receive the -1.
    SelkorEngineTestAccess::clockMarkers (engine).currentPass.store (-1);
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);
    EXPECT_EQ (engine.getPlayPosition (16), 0);
}

TEST (SelkorEnginePlaybackPositions, TheBondsPositionScalesByTheSpeeds)
{
    struct Case { std::int64_t position; float part, melodic; int steps; };

    // Position 7 at double speed gives 14, and at half speed 3.5 is cut to 3. A part speed of 0
    // leaves 7 as it is, and a negative position stays -1 instead of being scaled to -2.
    for (auto c : { Case { 7, 2.0f, 1.0f, 14 }, Case { 7, 0.5f, 1.0f, 3 }, Case { 7, 1.0f, 1.0f, 7 },
                    Case { 7, 0.0f, 1.0f, 7 }, Case { -1, 2.0f, 1.0f, -1 } })
    {
        SCOPED_TRACE (c.position);
        EXPECT_EQ (SelkorEngine::scaledBondPosition (c.position, c.part, c.melodic), c.steps);
    }
}

TEST (SelkorEngineBondEmit, TheMaskAllowsChannelsByPart)
{
    // Part 3 uses the low bits, one per channel counted from 1, so channel 3 is bit 2. Channel 0
    // asks whether any channel of the part is allowed.
    const auto chordOnly3 = std::uint64_t (1) << 2;
    EXPECT_TRUE (SelkorEngine::emitMaskAllows (chordOnly3, 3, 3));
    EXPECT_FALSE (SelkorEngine::emitMaskAllows (chordOnly3, 3, 4));
    EXPECT_TRUE (SelkorEngine::emitMaskAllows (chordOnly3, 3, 0));     // any chord channel
    EXPECT_FALSE (SelkorEngine::emitMaskAllows (chordOnly3, 1, 0));
    EXPECT_FALSE (SelkorEngine::emitMaskAllows (chordOnly3, 2, 3));

    // Part 2 has its channels from bit 32 upwards: channel 16 is bit 32 + 15 = 47.
    const auto rhythm16 = std::uint64_t (1) << 47;
    EXPECT_TRUE (SelkorEngine::emitMaskAllows (rhythm16, 2, 16));
    EXPECT_TRUE (SelkorEngine::emitMaskAllows (SelkorEngine::allBondParts, 1, 99));
    // An empty mask refuses even the question about any channel.
    EXPECT_FALSE (SelkorEngine::emitMaskAllows (0, 3, 0));
}

TEST_F (SelkorEnginePlaybackQueries, TheHandOverFlagAllowsEverything)
{
    SelkorEngineTestAccess::bondState (engine).bondEmit.store (0);
    EXPECT_FALSE (engine.bondEmitsOn (3, 0));
    // The hand-over flag overrides the empty mask in bondEmitsOn only; bondEmitMaskAllows goes on
    // answering from the mask itself.
    SelkorEngineTestAccess::bondState (engine).bondHandOver.store (true);
    EXPECT_TRUE (engine.bondEmitsOn (3, 0));
    EXPECT_FALSE (engine.bondEmitMaskAllows (3, 0));

    SelkorEngineTestAccess::bondState (engine).bondHandOver.store (false);
    SelkorEngineTestAccess::bondState (engine).bondEmit.store (SelkorEngine::allBondParts);
    EXPECT_TRUE (engine.bondEmitsOn (2, 5));
}

TEST_F (SelkorEnginePlaybackQueries, WriteLaneStepsKeepsValuesAndDrawsBySeed)
{
    juce::ValueTree lane ("deviation:accent");
    // A child that is not a step. It sits at index 0, so step i of this lane is child i + 1, and
    // it must survive each rewrite.
    lane.appendChild (juce::ValueTree ("other"), nullptr);

    // The count is capped at 2048 steps; with the foreign child that makes 2049.
    engine.writeLaneSteps (lane, 5000, 77, &engine.undoManager);
    EXPECT_EQ (lane.getNumChildren(), 2049);

    engine.writeLaneSteps (lane, 3, 77, &engine.undoManager);
    const auto first = (int) lane.getChild (1)[ids::value];
    // Child 2 is step 1. The marker value shows whether growing the lane redraws steps that
    // already exist.
    lane.getChild (2).setProperty (ids::value, 555, nullptr);

    engine.writeLaneSteps (lane, 6, 77, &engine.undoManager);
    EXPECT_EQ ((int) lane.getChild (2)[ids::value], 555);   // existing values stay

    juce::ValueTree other ("deviation:accent");
    // This lane has no foreign child, so here step i is child i.
    engine.writeLaneSteps (other, 6, 77, nullptr);
    EXPECT_EQ ((int) other.getChild (0)[ids::value], first);

    // Steps 3 to 5 were added to the first lane by growing it from 3 to 6, yet they equal those of
    // a lane written in one go. A step's value thus follows from the seed and its position.
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ (lane.getChild (i + 1)[ids::value], other.getChild (i)[ids::value]);

    // Puts the removal in a transaction of its own, so the undo below brings back the six steps
    // without also reverting the earlier writes.
    engine.undoManager.beginNewTransaction();
    // A negative count acts as zero: all the steps go and the foreign child remains.
    engine.writeLaneSteps (lane, -3, 77, &engine.undoManager);
    EXPECT_EQ (lane.getNumChildren(), 1);
    EXPECT_TRUE (lane.getChild (0).hasType ("other"));

    engine.undoManager.undo();
    EXPECT_EQ (lane.getNumChildren(), 7);
}

TEST_F (SelkorEnginePlaybackQueries, LaneNodesFollowAClockOnlyInTheRhythmAndChordRange)
{
    // Tests both sides of the range: 16 and 47 are the first and last clocks that are followed.
    // The first entry spells out its type because the loop cannot deduce one from bare braces.
    for (auto [clock, follows] : { std::pair<int, bool> { 16, true }, { 47, true }, { 0, false }, { 48, false } })
        EXPECT_EQ (SelkorEngine::laneFollowsClock (juce::ValueTree ("lane", { { ids::sequencer, clock } })), follows) << clock;

    EXPECT_FALSE (SelkorEngine::laneFollowsClock (juce::ValueTree ("lane")));
}

TEST_F (SelkorEnginePlaybackQueries, ChordLaneParameterIdsRunLaneByFamily)
{
    const auto& lanes = SelkorEngine::chordLaneParameterIds();
    EXPECT_EQ (lanes[0], "CHORD:BRIGHT:ITERATIONS");
    EXPECT_EQ (lanes[29], "CHORD:RETRIG:ROTATION");
    EXPECT_EQ (lanes[6], "CHORD:ADD7:REPEATS");

    for (const auto& id : lanes)
        EXPECT_FALSE (id.endsWith ("PULSES")) << id;

    // Both calls must return the same object, so a caller may keep the reference.
    EXPECT_EQ (&SelkorEngine::chordLaneParameterIds(), &lanes);
}

TEST_F (SelkorEnginePlaybackQueries, ResizingByCyclingRepeatsTheTemplate)
{
    juce::ValueTree node ("pattern"), templateNode ("template");

    for (int i = 0; i < 3; ++i)
    {
        // Original children carry "own" and template children "from", which tells kept steps from
        // copied ones.
        node.appendChild (juce::ValueTree ("step", { { "own", i } }), nullptr);
        templateNode.appendChild (juce::ValueTree ("step", { { "from", i } }), nullptr);
    }

    engine.resizeTreeByCycling (node, templateNode, 8, false);
    ASSERT_EQ (node.getNumChildren(), 8);

    // The template index wraps at its three children: child 5 takes template child 2, child 6
    // starts again at 0 and child 7 takes 1.
    const int expectedTemplateChild[] = { 0, 1, 2, 0, 1 };

    for (int i = 3; i < 8; ++i)
        EXPECT_EQ ((int) node.getChild (i)["from"], expectedTemplateChild[i - 3]);

    // Shrinking drops children from the end, so child 1 is still the original. This call also
    // leaves the new length in the sequencer's patternStepCount.
    engine.resizeTreeByCycling (node, templateNode, 2, true);
    EXPECT_EQ (node.getNumChildren(), 2);
    EXPECT_EQ ((int) node.getChild (1)["own"], 1);
    EXPECT_EQ (engine.melodicSequencer.patternStepCount.load(), 2);

    // An empty template offers nothing to repeat, so the request for 5 leaves the node at 2.
    engine.resizeTreeByCycling (node, juce::ValueTree ("empty"), 5, false);
    EXPECT_EQ (node.getNumChildren(), 2);

    // No transaction was begun between the resizes, so one undo reverts both the cut to 2 and the
    // growth to 8. The three original children stay because they were added without an undo
    // manager.
    engine.undoManager.undo();
    EXPECT_EQ (node.getNumChildren(), 3);
}

TEST_F (SelkorEnginePlaybackQueries, RhythmReadersWrapAndRandomRoutinesStayInRange)
{
    auto& lane = engine.rhythmSequencer.voices[2].lanes[1];
    juce::ValueTree values ("values");
    values.appendChild (juce::ValueTree (ids::step, { { ids::value, 41 } }), nullptr);
    values.appendChild (juce::ValueTree (ids::step, { { ids::value, 42 } }), nullptr);
    // These names follow the lane's ends: 41 is bound to the last entry, 2047, and 42 to the
    // first, 0. Wrapped reads of -1 and 2048 must land there, while plain reads outside the range
    // give 0.
    auto last = values.getChild (0), first = values.getChild (1);
    lane.steps[2047].referTo (last, ids::value, nullptr);
    lane.steps[0].referTo (first, ids::value, nullptr);

    engine.rhythmSequencer.patternLength.store (16);
    const auto readers = engine.rhythmLaneReaders (2, 1, 19, -1);   // step 19 folds to step 3
    EXPECT_EQ (readers.percentValueWrapped (-1), 41);
    EXPECT_EQ (readers.percentValueWrapped (2048), 42);
    EXPECT_EQ (readers.percentValue (-1), 0);
    EXPECT_EQ (readers.percentValue (2048), 0);

    // Stored after the readers were made, so the 100 below shows that they look at the live step
    // and hold no snapshot.
    engine.rhythmSequencer.voices[2].steps[3][RhythmVoiceRecord::accent].store (1);
    EXPECT_EQ (readers.stepValue(), 100);
    EXPECT_EQ (engine.rhythmLaneReaders (2, 1, -1, -1).stepValue(), 0);

    for (int i = 0; i < 20; ++i)
    {
        // A bound of 1 leaves only index 0, and a negative bound must give 0 as well.
        EXPECT_EQ (SelkorEngine::randomIndexBelow (1), 0);
        EXPECT_EQ (SelkorEngine::randomIndexBelow (-4), 0);
        const auto seed = SelkorEngine::freshSeed();
        EXPECT_TRUE (seed >= 1 && seed < (1 << 30)) << seed;
    }
}

TEST_F (SelkorEnginePlaybackQueries, ParameterIndexKeepsTheLastPositionOfAnId)
{
    std::vector<ParameterSpec> declarations (3);
    declarations[0].id = "A";
    declarations[1].id = "B";
    declarations[2].id = "A";

    // "A" is declared at positions 0 and 2, and the later one replaces the earlier.
    const auto index = SelkorEngine::parameterIndexById (declarations);
    EXPECT_EQ (index.at ("A"), 2);
    EXPECT_EQ (index.at ("B"), 1);
}

namespace
{
    // A stub that fires for any voice and step with a second hit as well, so the allocation test
    // drives the hit collector through its busiest path.
    struct OneVoice final : Service::RhythmPlayback::StepReader
    {
        bool fires (int, int) const noexcept override { return true; }
        bool accent (int, int) const noexcept override { return false; }
        bool secondHit (int, int) const noexcept override { return true; }
        int note (int) const noexcept override { return 36; }
    };
}

TEST_F (SelkorEnginePlaybackQueries, PlaybackQueriesNeverAllocate)
{
    // Slide, mute and accent are all present, so the melodic queries take their different branches
    // while being counted.
    makeSteps (8, { { 0, { "slide", 1 } }, { 2, { "mute", 1 } }, { 3, { "accent", 1 } } });
    const auto stepContext = context (8);
    const OneVoice voices;
    // Room for twice the 21 passed to collectRhythmHits, since the stub reports a second hit
    // wherever it fires. The array is on the stack and costs no allocation.
    std::array<RhythmHit, 42> hits;
    const auto rhythm = engine.rhythmLaneReaders (0, 1, 3, -1);
    const auto chord = engine.chordLaneReaders (2);
    ASSERT_TRUE (SelkorEngine::muteOverlayEnabledForThread()) << "the overlay's path is counted too";

    auto runAll = [&]
    {
        auto sum = 0;

        // The last argument alternates between -1 and 40, so lanes are queried both ways.
        for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
            sum += engine.laneValueAt (lane, -1, 3, 0, 8, nullptr, 2, nullptr, lane % 2 == 0 ? -1 : 40);

        for (int step = 0; step < 8; ++step)
        {
            MelodicStepView view;

            // The span is asked for only when the view was filled; the muted step 2 is skipped
            // here.
            if (engine.viewMelodicStep (stepContext, step, view))
                sum += engine.spanMelodicNote (stepContext, view, step, 0, 8).tiedSteps;
        }

        sum += collectRhythmHits (voices, 3, 21, {}, hits.data(), (int) hits.size());
        sum += rhythm.stepValue() + rhythm.percentValue (5) + rhythm.percentValueWrapped (-1) + rhythm.laneStepValue (2)
             + rhythm.modulatedParameter (3, 50);
        sum += chord.percentValue (7) + (chord.laneOn (-1) ? 1 : 0) + (chord.stepHeld (1) ? 1 : 0)
             + (chord.stepMuted (1) ? 1 : 0) + (chord.stepSliding (1) ? 1 : 0);
        return sum;
    };

    const auto warmUp = runAll();   // whatever is set up on first use is set up here
    int allocations = 0;
    int counted = 0;

    {
        // The scope holds only the counted run. The count is copied out before the checks, so
        // anything the test framework allocates stays out of it.
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);
        counted = runAll();
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    // An equal sum shows that the counted run gave the same results as the warm-up.
    EXPECT_EQ (counted, warmUp);
}

TEST (SelkorEnginePlaybackQueriesConcurrency, AWorkerThatSuspendsTheOverlayLeavesOtherThreadsTheirs)
{
    ASSERT_TRUE (SelkorEngine::muteOverlayEnabledForThread());
    // Each flag starts as the opposite of what is expected, so a line in the worker that did not
    // run would fail the test.
    bool duringSuspension = true;
    bool afterRestore = false;
    bool otherThreadDuring = false;

    std::thread worker ([&]
    {
        bool saved = false;
        SelkorEngine::suspendMuteOverlayForThread (saved);
        duringSuspension = SelkorEngine::muteOverlayEnabledForThread();
        // Runs and ends while the worker's overlay is still suspended. A new thread starts with
        // its overlay enabled, whatever its creator has done.
        std::thread other ([&] { otherThreadDuring = SelkorEngine::muteOverlayEnabledForThread(); });
        other.join();
        SelkorEngine::restoreMuteOverlayForThread (saved);
        afterRestore = SelkorEngine::muteOverlayEnabledForThread();
    });

    // Joining first makes the worker's writes to the captured flags visible here and ends its use
    // of them.
    worker.join();

    EXPECT_FALSE (duringSuspension);
    EXPECT_TRUE (otherThreadDuring);
    EXPECT_TRUE (afterRestore);
    EXPECT_TRUE (SelkorEngine::muteOverlayEnabledForThread());
}

TEST_F (SelkorEnginePlaybackQueries, ThePlayingStepWrapsTheCounterOrTheFollowedBond)
{
    auto bond = [] (bool valid, bool playing, std::int64_t position)
    {
        BondTransport record;
        record.valid = valid;
        record.playing = playing;
        // A negative position is stored as a huge unsigned number. Wrapping it directly would turn
        // -5 into step 11 of 16, so the case below demands -1.
        record.stepCounter = (std::uint64_t) position;
        return record;
    };

    struct Case { const char* what; bool following; BondTransport record; std::int64_t counter; int n, step; };

    // The engine's counter gives 35 mod 16 = 3, and a followed bond gives 37 mod 16 = 5 even
    // though the counter is at -1. Any length below 1, a stopped source or an invalid record gives
    // -1, with no fallback from the bond to the counter.
    for (const auto& c : { Case { "no steps", false, {}, 35, 0, -1 },
                           Case { "negative length", false, {}, 35, -4, -1 },
                           Case { "stopped counter", false, {}, -1, 16, -1 },
                           Case { "third pass", false, {}, 35, 16, 3 },
                           Case { "first step", false, {}, 0, 16, 0 },
                           Case { "bond read while not following", false, bond (true, true, 7), 35, 16, 3 },
                           Case { "invalid bond", true, bond (false, true, 7), 35, 16, -1 },
                           Case { "stopped bond", true, bond (true, false, 7), 35, 16, -1 },
                           Case { "bond before its start", true, bond (true, true, -5), 35, 16, -1 },
                           Case { "bond position wraps", true, bond (true, true, 37), -1, 16, 5 },
                           Case { "bond with no steps", true, bond (true, true, 37), 35, 0, -1 } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SelkorEngine::playingStepFrom (c.following, c.record, c.counter, c.n), c.step);
    }
}

TEST_F (SelkorEnginePlaybackQueries, PlaybackRunsWithTheTransportAndTheMelodicGate)
{
    BondTransport playingBond;
    playingBond.valid = playingBond.playing = true;

    EXPECT_FALSE (SelkorEngine::playbackRunningFrom (true, {}, true, true));          // followed record invalid
    EXPECT_TRUE (SelkorEngine::playbackRunningFrom (true, playingBond, false, false)); // the bond's transport decides
    // When not following, a playing bond is ignored, and one of the engine's own two conditions
    // being off is enough to stop playback.
    EXPECT_FALSE (SelkorEngine::playbackRunningFrom (false, playingBond, true, false));
    EXPECT_TRUE (SelkorEngine::playbackRunningFrom (false, {}, true, true));

    // The engine itself: its own transport, counter, gate and bond flag.
    auto& markers = SelkorEngineTestAccess::clockMarkers (engine);
    auto& inputKeys = SelkorEngineTestAccess::midiInputState (engine).inputKeys;
    EXPECT_FALSE (engine.isPlaybackRunning());
    EXPECT_EQ (engine.playingStepIn (16), -1);

    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    // Both counters describe the same place, as 35 mod 16 is 3.
    markers.stepInPattern.store (3);
    markers.totalSteps.store (35);
    EXPECT_TRUE (engine.isPlaybackRunning());
    EXPECT_EQ (engine.playingStepIn (16), 3);

    inputKeys.melodicGate.store (false);
    EXPECT_FALSE (engine.isPlaybackRunning());
    // Reopened so that the next refusal can come only from the followed bond.
    inputKeys.melodicGate.store (true);

    // Following a bond that no page publishes: nothing plays.
    SelkorEngineTestAccess::bondState (engine).followsBond.store (true);
    EXPECT_FALSE (engine.isPlaybackRunning());
    EXPECT_EQ (engine.playingStepIn (16), -1);
    SelkorEngineTestAccess::bondState (engine).followsBond.store (false);
}
