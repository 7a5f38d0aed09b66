/*
 * Drives the engine's tick by hand and checks what it carries out: host tempo and time signature,
 * snapshot swaps, worker commands and parameter reactions. A parameter change runs in two stages.
 * The listener call records it, and a later delivery, by the tick or called directly, reacts on
 * the message thread by queuing a variant, rewriting lane steps or asking for a refresh. Posted
 * calls and broadcasts need the message loop as well, so tests drain it before they take a base
 * count and again before they read results. The last tests cover locks, undo, save and load, and a
 * concurrent audio thread.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Clap/ClapParameters.h"
#include "Support/AllocationCounter.h"
#include "Support/ClapTestHost.h"
#include "Support/MessageLoop.h"
#include "Support/MutexLockCounter.h"
#include "Support/ReactingInstance.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <thread>

using selkor::test::makeProcessor;
using selkor::test::runMessageLoopUntilIdle;

namespace
{
    namespace ids = selkor::ids;

    /** An instance whose tempo and time signature follow the state root, as bound instances do. */
    struct SelkorEngineTick : ::testing::Test
    {
        // The order of these three members matters: the engine reference comes from the processor
        // and the root from the engine, and members are initialised in the order they are
        // declared.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::ValueTree root = engine.parameters.state;

        SelkorEngineTick()
        {
            auto& values = engine.cachedValues();
            // The last argument is the default that is read while the root lacks the property, so
            // a fresh instance starts at 110 in 4/4 until something is written.
            values.bpm.referTo (root, ids::bpm, nullptr, 110.0f);
            values.timeSigNumerator.referTo (root, ids::timeSigNumerator, nullptr, 4);
            values.timeSigDenominator.referTo (root, ids::timeSigDenominator, nullptr, 4);
            // Drains what construction posted, so that tests can expect exact numbers of calls in
            // flight, such as 1 after the first refresh request.
            runMessageLoopUntilIdle();
        }

        // Sets up a queued variant switch. The returned handle shares the node, so a test sees
        // through it when the engine removes the property.
        juce::ValueTree addVariantsWithFuture()
        {
            auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);
            variants.setProperty (ids::future, "B01", nullptr);
            return variants;
        }

        void ticks (int count)
        {
            for (int i = 0; i < count; ++i)
                engine.onSnapshotTick();
        }

        /** A change as the framework tells the listener of it, then delivered as the tick does. */
        void changeAndDeliver (const juce::String& id, float value)
        {
            engine.parameterChanged (id, value);
            // Without this step the change would stay recorded and nothing would react, which is
            // what the tests that call the two halves separately rely on.
            engine.deliverPendingParameterChanges();
        }
    };

    /** Counts the writes of one property. */
    struct PropertyWrites : juce::ValueTree::Listener
    {
        // JUCE ties a listener to the ValueTree object it was added to, not to the node, so it is
        // added to the member; added to the parameter it would end with the constructor.
        PropertyWrites (juce::ValueTree tree, juce::Identifier name) : watched (tree), property (name) { watched.addListener (this); }
        ~PropertyWrites() override { watched.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
        {
            // The node is not looked at, so the same property on a descendant would count too.
            // Removing the property counts as well, whereas writing an equal value does not, as
            // the tree sends no notification for it.
            count += changed == property ? 1 : 0;
        }

        juce::ValueTree watched;
        juce::Identifier property;
        int count = 0;
    };

    struct ChangeCounter : juce::ChangeListener
    {
        // A ChangeBroadcaster delivers through the message loop and merges messages that are still
        // waiting, so the count is meaningful after the loop has run.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
}

TEST_F (SelkorEngineTick, ARemovedOutputIsHandledAtTheNextHalfSecondStep)
{
    // The tick counter wraps to 0 at 30. Starting from 12, for example, 18 ticks bring it to 0,
    // and the next step is then exactly 30 ticks away.
    ticks (30 - engine.tickCount());   // just after a half-second step
    ASSERT_EQ (engine.tickCount(), 0);

    SelkorEngineTestAccess::crossThread (engine).outputsChanged.store (true);
    ticks (29);
    EXPECT_TRUE (engine.outputsChanged().load());
    ticks (1);
    EXPECT_FALSE (engine.outputsChanged().load());

    // The same flag raised one tick before the step is handled after a single tick: the wait
    // depends on where the counter stands, not on when the flag went up.
    ticks (29);
    SelkorEngineTestAccess::crossThread (engine).outputsChanged.store (true);
    ticks (1);
    EXPECT_FALSE (engine.outputsChanged().load());
}

TEST_F (SelkorEngineTick, HostTempoIsWrittenOnlyWhenItReallyDiffers)
{
    root.setProperty (ids::bpm, 120.0f, nullptr);
    PropertyWrites writes (root, ids::bpm);

    // The difference of 0.0000001 is far below the spacing of floats near 120, about 0.0000076, so
    // as a float this tempo is 120 again. Without a tolerance or a conversion before comparing, a
    // double would look different on each tick.
    SelkorEngineTestAccess::audioThread (engine).pendingTempo.store (120.0000001);
    ticks (2);
    EXPECT_EQ (writes.count, 0);

    // A real change is written once although two ticks run, because after the first one the state
    // agrees with the host.
    SelkorEngineTestAccess::audioThread (engine).pendingTempo.store (121.5);
    ticks (2);
    EXPECT_EQ (writes.count, 1);
    EXPECT_FLOAT_EQ ((float) root[ids::bpm], 121.5f);
}

TEST_F (SelkorEngineTick, AReportedHostTimeSignatureIsWrittenAgainOnEveryTick)
{
    SelkorEngineTestAccess::audioThread (engine).pendingNumerator.store (3);
    SelkorEngineTestAccess::audioThread (engine).pendingDenominator.store (8);
    ticks (1);
    EXPECT_EQ ((int) root[ids::timeSigNumerator], 3);
    EXPECT_EQ ((int) root[ids::timeSigDenominator], 8);

    // Plays an edit made against the host. The reported 3/8 is still held after the first tick, so
    // the next tick puts it back over the 4/4 written here.
    root.setProperty (ids::timeSigNumerator, 4, nullptr);
    root.setProperty (ids::timeSigDenominator, 4, nullptr);
    ticks (1);
    EXPECT_EQ ((int) root[ids::timeSigNumerator], 3);
    EXPECT_EQ ((int) root[ids::timeSigDenominator], 8);
}

TEST_F (SelkorEngineTick, ASwappedSnapshotClearsTheQueuedVariantAndBroadcastsOnce)
{
    ChangeCounter listener;
    engine.addChangeListener (&listener);

    struct Case { const char* name; bool playing; bool waiting; bool swappedAtPass; };

    // The two ways a swap comes about. While stopped, the tick finds a waiting snapshot and takes
    // it; while playing, the swap is already marked as done and the tick has just the follow-up
    // left.
    for (auto c : { Case { "taken by the tick while stopped", false, true, false },
                    Case { "taken at a pass boundary", true, false, true } })
    {
        SCOPED_TRACE (c.name);
        // Queues the variant afresh in each round, since the round before has removed the
        // property.
        auto variants = addVariantsWithFuture();
        SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (c.playing);
        if (c.waiting)
            engine.buildSnapshot (true);
        SelkorEngineTestAccess::crossThread (engine).snapshotSwapped.store (c.swappedAtPass);
        const auto reasonsBefore = engine.changeReasonCount();
        listener.count = 0;

        // Three ticks but one reason and one callback expected: the ticks after the swap must not
        // report it again.
        ticks (3);
        runMessageLoopUntilIdle();

        EXPECT_FALSE (variants.hasProperty (ids::future));
        EXPECT_EQ (engine.changeReason(), "lanes-changed");
        EXPECT_EQ (engine.changeReasonCount(), reasonsBefore + 1);
        EXPECT_EQ (listener.count, 1);
    }

    // While playing, a waiting snapshot waits for the pass boundary.
    auto variants = addVariantsWithFuture();
    // The transport flag is still true from the second case, so this snapshot has to stay pending
    // through the tick and the queued variant stays with it.
    engine.buildSnapshot (true);
    ticks (1);
    EXPECT_TRUE (variants.hasProperty (ids::future));
    EXPECT_TRUE (engine.hasPendingSnapshot());

    engine.removeChangeListener (&listener);
}

TEST_F (SelkorEngineTick, ManyChangesBuildOneSnapshotPerTick)
{
    // Lets one tick use up a rebuild that the setup may have asked for, so the count taken next is
    // a steady base.
    ticks (1);
    const auto builds = engine.snapshotCounter();

    for (int i = 0; i < 5; ++i)
        engine.noteStateChanged (false);

    ticks (1);
    EXPECT_EQ (engine.snapshotCounter(), builds + 1);
    // A further tick with no new change builds nothing, which shows that the first one used up the
    // request.
    ticks (1);
    EXPECT_EQ (engine.snapshotCounter(), builds + 1);
}

TEST_F (SelkorEngineTick, AParameterChangedOnAWorkerIsReplayedOnTheMessageThread)
{
    auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);
    variants.setProperty (ids::current, "A01", nullptr);
    auto* pattern = engine.parameters.getParameter ("PATTERN");
    ASSERT_NE (pattern, nullptr);

    // Slots are numbered from 0 with sixteen to a letter: 20 is 16 + 4, the fifth slot of B, hence
    // B05 below. The host call takes a normalised value, so the slot is converted first.
    std::thread worker ([pattern] { pattern->setValueNotifyingHost (pattern->convertTo0to1 (20.0f)); });
    worker.join();

    // The worker only raised a flag; the message thread's reaction waits for the tick.
    EXPECT_FALSE (variants.hasProperty (ids::future));
    EXPECT_TRUE (engine.anyParameterChanged().load());

    // The tick replays it: the change queues B05, and with the transport stopped the same tick
    // carries the queued switch out.
    const auto reasonsBefore = engine.changeReasonCount();
    ticks (1);
    // Fetched from the state again, so the checks read the variants node that is in the tree after
    // the switch and not one held from before.
    variants = engine.parameters.state.getChildWithName (ids::variants);
    EXPECT_EQ (variants[ids::current].toString(), "B05");
    EXPECT_FALSE (variants.hasProperty (ids::future));

    runMessageLoopUntilIdle();
    EXPECT_EQ (engine.changeReason(), "lanes-changed");
    EXPECT_GT (engine.changeReasonCount(), reasonsBefore);
}

//==============================================================================
TEST (SelkorEngineRhythmConnect, RhythmVoiceParameterIdsAreRecognised)
{
    struct Case { const char* id; bool voiceParameter; };

    // An accepted id has exactly four parts and a voice number from 1 to 21 without a leading
    // zero, so L0, L22 and L03 fail. The last two parts are not compared with known names, as
    // "A:B" passes.
    for (auto c : { Case { "RHYTHM:L3:ACCENT:PULSES", true }, Case { "RHYTHM:L21:HUMANIZE:ROTATION", true },
                    Case { "RHYTHM:L1:A:B", true }, Case { "RHYTHM:SPEED", false }, Case { "RHYTHM:L22:A:B", false },
                    Case { "RHYTHM:L0:A:B", false }, Case { "RHYTHM:L03:A:B", false }, Case { "RHYTHM:L3:ACCENT", false },
                    Case { "RHYTHM:L3:A:B:C", false }, Case { "CHORD:L3:A:B", false }, Case { "RHYTHM:X3:A:B", false } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (SelkorEngine::isRhythmVoiceParameterId (c.id), c.voiceParameter);
    }
}

TEST (SelkorEngineRhythmConnect, ABurstOfVoiceChangesRepublishesOnceAndOnlyWithARhythmTree)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto& coalescer = engine.rhythmConnectCoalescer();
    runMessageLoopUntilIdle();

    // The listener records each change; the delivery (the tick's) reacts.
    engine.parameterChanged ("RHYTHM:L3:ACCENT:PULSES", 1.0f);
    engine.deliverPendingParameterChanges();
    EXPECT_FALSE (coalescer.isUpdatePending()) << "no rhythm tree yet";

    engine.parameters.state.appendChild (juce::ValueTree (ids::rhythm), nullptr);
    runMessageLoopUntilIdle();   // the listener's adoption of the write settles first

    // Both start with RHYTHM but name no voice, so even with a rhythm tree present they must not
    // ask for a reconnect.
    for (auto* id : { "RHYTHM:SPEED", "RHYTHM:L22:A:B" })
        engine.parameterChanged (id, 1.0f);

    engine.deliverPendingParameterChanges();
    EXPECT_FALSE (coalescer.isUpdatePending());

    // The index runs through voices 1 to 21 and then 1 to 19 again, which makes 40 changes on 21
    // ids, all to be answered by a single pending update.
    for (int i = 0; i < 40; ++i)
        engine.parameterChanged ("RHYTHM:L" + juce::String (i % 21 + 1) + ":ACCENT:PULSES", (float) i);

    engine.deliverPendingParameterChanges();
    EXPECT_TRUE (coalescer.isUpdatePending());
    EXPECT_EQ (engine.pendingWorkReasons(), juce::StringArray ("rhythm connect"));

    runMessageLoopUntilIdle();
    EXPECT_FALSE (coalescer.isUpdatePending());

    // An update pending at teardown is cancelled with the engine.
    engine.parameterChanged ("RHYTHM:L1:TRIGGER:PULSES", 1.0f);
    engine.deliverPendingParameterChanges();
    // The engine and coalescer references dangle from here on, so the one thing left to check is
    // that the message loop runs dry without an update reaching the destroyed engine.
    processor.reset();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

//==============================================================================
TEST_F (SelkorEngineTick, RefreshRequestsBeforeTheCallRunsPostOneCall)
{
    engine.armRoutingRefresh_();
    engine.armRoutingRefresh_();
    // Exactly one, not two: the second request finds the refresh already armed and joins it.
    EXPECT_EQ (engine.postedCallsInFlight().load(), 1);
    EXPECT_TRUE (engine.pendingWorkReasons().contains ("routing refresh"));

    runMessageLoopUntilIdle();
    EXPECT_EQ (engine.postedCallsInFlight().load(), 0);
    EXPECT_FALSE (engine.routingRefreshArmed().load());

    // The two kinds of refresh are merged separately, so arming one of each leaves two calls in
    // flight.
    engine.armRoutingRefresh_();
    engine.armStyleOriginRefresh_();
    EXPECT_EQ (engine.postedCallsInFlight().load(), 2);
    runMessageLoopUntilIdle();
    EXPECT_TRUE (engine.pendingWorkReasons().isEmpty());
}

TEST (SelkorEnginePostedCalls, ACallPostedJustBeforeTeardownDoesNothing)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    runMessageLoopUntilIdle();

    // The current slot is set before the node is appended, so the engine sees one finished
    // addition. Slot 9 named below differs from A01 and can therefore be queued.
    engine.parameters.state.appendChild (juce::ValueTree (ids::variants).setProperty (ids::current, "A01", nullptr), nullptr);
    runMessageLoopUntilIdle();   // the listener's adoption of the write settles first
    engine.parameterChanged ("PATTERN", 9.0f);
    engine.deliverPendingParameterChanges();
    engine.armRoutingRefresh_();
    // Makes sure there is something to outlive: with no call in flight, the teardown below would
    // prove nothing.
    ASSERT_GE (engine.postedCallsInFlight().load(), 2);   // with the adoption of a write it caused

    processor.reset();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

TEST_F (SelkorEngineTick, CommandsFromAWorkerRunOnTheNextTickAndAFullQueueDrops)
{
    const auto reasonsBefore = engine.changeReasonCount();

    std::thread worker ([this]
    {
        engine.armRoutingRefresh_();   // off the message thread it leaves a command, never a message

        // With the refresh command before it, the worker posts capacity + 10 commands. The first
        // capacity of them fit, the refresh included, and the last 10 are dropped rather than
        // overwriting older ones.
        for (int i = 0; i < EngineCommandQueue::capacity + 9; ++i)
            engine.postCommand ({ EngineCommand::Kind::lanesChanged });
    });
    worker.join();

    EXPECT_EQ (engine.postedCallsInFlight().load(), 0);
    EXPECT_TRUE (engine.routingRefreshArmed().load());
    EXPECT_EQ (engine.commandQueue().getDroppedCount(), 10);

    ticks (1);
    EXPECT_FALSE (engine.routingRefreshArmed().load());
    // One of the kept commands was the routing refresh, which leaves capacity - 1 that report a
    // reason. The second tick adds none, so the first emptied the whole queue.
    EXPECT_EQ (engine.changeReasonCount(), reasonsBefore + EngineCommandQueue::capacity - 1);
    ticks (1);
    EXPECT_EQ (engine.changeReasonCount(), reasonsBefore + EngineCommandQueue::capacity - 1);
}

TEST_F (SelkorEngineTick, PendingWorkIsListedInOrderAndABondRequestExpires)
{
    std::int64_t now = 5000;
    // The clock reads the local by reference, so the test moves time just by changing the number.
    SelkorEngineTestAccess::configuration (engine).monotonicClock = [&now] { return now; };

    // The texts probe how a job becomes a reason: progress such as "(3 of 40)..." or "... 20%" is
    // cut off, the bracket in "set(2)" belongs to the name and stays, and a job that does not
    // load, like the clip, is not listed.
    auto styles = engine.clipRenderStatus.beginJob ("Loading styles (3 of 40)...", 0, 0);
    auto clip = engine.clipRenderStatus.beginJob ("Rendering clip", 0, 0);
    auto model = engine.clipRenderStatus.beginJob ("Loading Model A... 20%", 0, 0);
    auto bracket = engine.clipRenderStatus.beginJob ("Loading set(2)", 0, 0);

    engine.parameters.state.appendChild (juce::ValueTree (ids::rhythm), nullptr);
    runMessageLoopUntilIdle();   // the listener's adoption of the write settles first
    engine.parameterChanged ("RHYTHM:L2:TRIGGER:IMPACT", 1.0f);
    engine.deliverPendingParameterChanges();
    SelkorEngineTestAccess::messageThread (engine).historyAdoptionPending = true;
    engine.noteBondTransportRequest (true);
    engine.armStyleOriginRefresh_();
    engine.armRoutingRefresh_();

    // The order is fixed by the list, not by time: the style refresh was armed before the routing
    // refresh yet comes after it.
    const juce::StringArray expected { "routing refresh", "style origin refresh", "rhythm connect", "history adoption",
                                       "bond transport", "Loading styles", "Loading Model A", "Loading set(2)" };
    EXPECT_EQ (engine.pendingWorkReasons(), expected);

    // The request was made at 5000. At 6500 it is still listed, at 6501 it has expired, and going
    // back to 5501 does not revive it.
    now += 1500;
    EXPECT_TRUE (engine.pendingWorkReasons().contains ("bond transport"));
    now += 1;
    EXPECT_FALSE (engine.pendingWorkReasons().contains ("bond transport"));
    now -= 1000;
    EXPECT_FALSE (engine.pendingWorkReasons().contains ("bond transport")) << "an expired request is dropped";

    // This flag was raised by hand with no adoption behind it, so it is lowered by hand too.
    SelkorEngineTestAccess::messageThread (engine).historyAdoptionPending = false;
    runMessageLoopUntilIdle();
}

//==============================================================================
namespace
{
    /** Records the parameter reactions of an engine. */
    struct Reactions
    {
        explicit Reactions (SelkorEngine& engine)
        {
            // The hook captures this object's address, so the recorder must stay where it is while
            // changes are being delivered.
            SelkorEngineTestAccess::messageThread (engine).onParameterReaction = [this] (const juce::String& id, float value)
            {
                seen.push_back ({ id, value });
            };
        }

        std::vector<std::pair<juce::String, float>> seen;
    };

    /** An undo step whose undo runs a function, so a test can act while an undo runs. */
    struct CallOnUndo final : juce::UndoableAction
    {
        explicit CallOnUndo (std::function<void()> f) : onUndo (std::move (f)) {}
        // Does nothing but has to return true, since the undo manager keeps only actions whose
        // perform succeeds. The function runs later, from within undo.
        bool perform() override { return true; }
        bool undo() override { onUndo(); return true; }
        std::function<void()> onUndo;
    };
}

TEST_F (SelkorEngineTick, ChangesFromAnotherThreadReactOnceWithTheLastValueWhenDelivered)
{
    Reactions reactions (engine);
    auto* macro = engine.parameters.getParameter ("MACRO:3");
    auto* swing = engine.parameters.getParameter ("SWING");
    ASSERT_NE (macro, nullptr);
    ASSERT_NE (swing, nullptr);

    const auto postedBefore = engine.postedCallsInFlight().load();
    const auto droppedBefore = engine.commandQueue().getDroppedCount();
    // Starts at -1 so that a thread that never reached its count cannot pass for one that
    // allocated nothing.
    int allocations = -1;

    std::thread host ([&]
    {
        // Created inside the thread and limited to it, so that allocations of the test's own
        // thread do not count.
        const selkor::test::CountedAllocations counted (selkor::test::CountedAllocations::Threads::thisOne);

        for (auto value : { 0.2f, 0.4f, 0.7f })
            macro->setValueNotifyingHost (value);

        swing->setValueNotifyingHost (0.3f);
        allocations = counted.count();
    });
    host.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (engine.postedCallsInFlight().load(), postedBefore);
    EXPECT_TRUE (reactions.seen.empty());

    engine.deliverPendingParameterChanges();
    // Four calls give one reaction: the three macro values collapse into the last, and the swing
    // parameter has no reaction to report.
    ASSERT_EQ (reactions.seen.size(), 1u);
    EXPECT_EQ (reactions.seen[0].first, "MACRO:3");
    EXPECT_FLOAT_EQ (reactions.seen[0].second, engine.parameters.getRawParameterValue ("MACRO:3")->load());
    // Reactions get the value in the parameter's own range, not the normalised 0.7 that the host
    // sent.
    EXPECT_FLOAT_EQ (reactions.seen[0].second, macro->convertFrom0to1 (0.7f));

    engine.deliverPendingParameterChanges();
    EXPECT_EQ (reactions.seen.size(), 1u) << "each change is delivered once";

    // An id outside the declarations travels in one command record; one too long is dropped.
    std::thread other ([this]
    {
        engine.parameterChanged ("UNDECLARED:REPEATS", 0.5f);
        // Sixty letters and the eight of the suffix make 68 characters, too long for the record.
        // The loss is counted as a dropped id, apart from the queue's own dropped count, which
        // stays as it was.
        engine.parameterChanged (juce::String::repeatedString ("X", 60) + ":REPEATS", 0.5f);
    });
    other.join();

    EXPECT_EQ (engine.droppedParameterIds().load(), 1);
    EXPECT_EQ (engine.postedCallsInFlight().load(), postedBefore);
    EXPECT_TRUE (reactions.seen.size() == 1u);

    // The undeclared id travelled as a command, so its reaction comes when the tick runs the
    // queue.
    ticks (1);
    ASSERT_EQ (reactions.seen.size(), 2u);
    EXPECT_EQ (reactions.seen[1].first, "UNDECLARED:REPEATS");
    EXPECT_FLOAT_EQ (reactions.seen[1].second, 0.5f);
    EXPECT_EQ (engine.commandQueue().getDroppedCount(), droppedBefore);
}

TEST_F (SelkorEngineTick, PatternQueuesItsSlotUndoablyUnlessItIsCurrentOrQueued)
{
    auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);
    variants.setProperty (ids::current, "A01", nullptr);
    // Set to 1 beforehand, so that the 0 expected after queuing a slot is seen to be written by
    // the reaction.
    engine.variants.switchNow = 1;
    engine.undoManager.beginNewTransaction();

    // 17 is 16 + 1, the second slot of B.
    changeAndDeliver ("PATTERN", 17.0f);
    EXPECT_EQ (variants[ids::future].toString(), "B02");
    EXPECT_EQ ((int) engine.variants.futureIndex, 17);
    EXPECT_EQ ((int) engine.variants.switchNow, 0);

    const PropertyWrites futureWrites (variants, ids::future);

    // 17 is already queued and 0 is the current A01. Naming the current slot does not cancel the
    // queued one either, as that would show up as a write of the property.
    for (auto slot : { 17.0f, 0.0f })
    {
        SCOPED_TRACE (slot);
        changeAndDeliver ("PATTERN", slot);
    }

    EXPECT_EQ (futureWrites.count, 0) << "the queued and the current slot write nothing";

    // The transaction begun above holds just the queuing, so undoing it takes the property away
    // again.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_FALSE (variants.hasProperty (ids::future));
}

TEST_F (SelkorEngineTick, IterationsRewriteTheLanesStepsFromItsSeedOutsideAnUndo)
{
    engine.melodicSequencer.patternStepCount.store (16);
    auto lane = getOrCreateDeviationLane (root, "device", nullptr);
    lane.setProperty (ids::seed, 1234, nullptr);

    std::array<int, percentTableSize> expected;
    // Builds the reference from the same seed the lane carries, so the steps can be compared by
    // value and not just counted.
    fillPercentTable (1234, expected.data());

    struct Case { float iterations; int steps; };

    // Steps are iterations times the 16 pattern steps, within limits: 3 gives 48, 40 would give
    // 640 but stops at 256, and 0 counts as one pass of 16.
    for (auto c : { Case { 3.0f, 48 }, Case { 40.0f, 256 }, Case { 0.0f, 16 } })
    {
        SCOPED_TRACE (c.iterations);
        changeAndDeliver ("DEVICE:ITERATIONS", c.iterations);
        lane = getDeviationLane (root, "device");
        ASSERT_EQ (lane.getNumChildren(), c.steps);
        // Compares the last step, index 47, 255 or 15, which shows that the rewrite follows the
        // seed's table to the end of the lane.
        EXPECT_EQ ((int) lane.getChild (c.steps - 1)[ids::value], expected[(size_t) c.steps - 1]);
    }

    engine.undoManager.beginNewTransaction();
    // Performing this action changes nothing; its undo delivers an iteration change while the undo
    // is running. Two iterations would make 32 steps, so the 16 left from the last case show that
    // the reaction held back.
    engine.undoManager.perform (new CallOnUndo ([this] { changeAndDeliver ("DEVICE:ITERATIONS", 2.0f); }));
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (getDeviationLane (root, "device").getNumChildren(), 16) << "an undo restores lanes itself";
}

TEST_F (SelkorEngineTick, ChordChannelAndMacroTargetsReactAndABulkLoadSilencesEverything)
{
    engine.chordSequencer.stepCount.store (4);
    changeAndDeliver ("CHORD:CHANNEL", 5.0f);
    // Channels count from 1 and mask bits from 0, so channel 5 is bit 4.
    EXPECT_NE (engine.usedChannelMask().load() & (1u << 4), 0u);

    // The target is read from a node outside the state tree, so changing it between cases does not
    // set off the engine's state listener. Array entry 1 belongs to MACRO:2, as the ids count from
    // 1.
    juce::ValueTree macroNode ("scratch");
    SelkorEngineTestAccess::crossThread (engine).cachedValues.macros[1].target.referTo (macroNode, ids::target, nullptr);

    struct Case { const char* target; bool recomputesPass; };

    for (auto c : { Case { "DEVICE:REPEATS", true }, Case { "ACCENT:ITERATIONS", true }, Case { "SWING", false } })
    {
        SCOPED_TRACE (c.target);
        macroNode.setProperty (ids::target, c.target, nullptr);
        // Lowered before each move, otherwise the true of an earlier case would hide that a swing
        // target does not ask for a recompute.
        SelkorEngineTestAccess::audioThread (engine).stepAdvanced.store (false);
        changeAndDeliver ("MACRO:2", 0.25f);
        EXPECT_EQ (engine.stepAdvanced().load(), c.recomputesPass);
    }

    Reactions reactions (engine);
    auto variants = root.getOrCreateChildWithName (ids::variants, nullptr);
    variants.setProperty (ids::current, "A01", nullptr);
    // While the depth is above zero, changes are still reported and delivered but nothing may
    // react, neither the hook nor the variants nor the scale flag.
    engine.quietDepth() = 1;

    for (auto* id : { "PATTERN", "CHORD:CHANNEL", "MACRO:2", "DEVICE:ITERATIONS", "SCALE:MODE" })
        changeAndDeliver (id, 9.0f);

    engine.quietDepth() = 0;
    EXPECT_TRUE (reactions.seen.empty());
    EXPECT_FALSE (variants.hasProperty (ids::future));
    EXPECT_FALSE (engine.scaleChanged().load());

    // Shows that reactions are back once the depth is 0 again, so the silence above came from the
    // quiet depth and not from a listener that had stopped working.
    changeAndDeliver ("SCALE:KEY", 3.0f);
    EXPECT_TRUE (engine.scaleChanged().load());
}

//==============================================================================
TEST (SelkorEngineParameterListener, AMoveReactsOnlyAfterTheFrameworksCallAndHoldsNoMoreLocksThanOneWithoutReaction)
{
    selkor::test::ReactingInstance instance;
    auto& engine = instance.engine;

    // The framework holds the parameter's listener lock while its listeners run: a move whose
    // reaction ran there would keep an audio thread's value event of the same parameter waiting.
    auto insideTheCall = false;
    std::vector<std::pair<juce::String, bool>> reactions;
    SelkorEngineTestAccess::messageThread (engine).onParameterReaction = [&] (const juce::String& id, float)
    {
        // Notes where each reaction ran: the flag is up just while a move is inside the
        // framework's call.
        reactions.emplace_back (id, insideTheCall);
    };

    const auto locksOfMove = [&] (const char* id, float value)
    {
        insideTheCall = true;
        const selkor::test::CountedMutexLocks locks;
        instance.move (id, value);
        insideTheCall = false;
        return locks.count();
    };

    // The swing parameter has no reaction, so its lock count is the price of the framework's call
    // alone and serves as the measure for the others.
    const auto locksWithoutReaction = locksOfMove ("SWING", 60.0f);
    // Guards the comparison: if the counter missed the locks altogether, every case would pass as
    // 0 equal to 0.
    ASSERT_GT (locksWithoutReaction, 0) << "the framework's own locks are counted";

    struct Case { const char* id; float value; };

    for (const auto c : { Case { "DEVICE:ITERATIONS", 3.0f }, Case { "PATTERN", 17.0f }, Case { "MACRO:2", 0.25f },
                          Case { "CHORD:CHANNEL", 5.0f }, Case { "SCALE:MODE", 2.0f } })
    {
        SCOPED_TRACE (c.id);
        reactions.clear();
        EXPECT_EQ (locksOfMove (c.id, c.value), locksWithoutReaction);
        EXPECT_TRUE (reactions.empty()) << "no reaction before the tick";

        engine.deliverPendingParameterChanges();
        ASSERT_EQ (reactions.size(), 1u);
        EXPECT_EQ (reactions[0].first, c.id);
        // False means that the reaction ran from the delivery, after the framework's call had
        // returned and released its lock.
        EXPECT_FALSE (reactions[0].second);
    }

    // Follows from two of the moves above: 3 iterations of 16 steps, and slot 17, the second of B.
    EXPECT_EQ (instance.deviceSteps().size(), 48u);
    EXPECT_EQ (instance.queuedSlot(), "B02");
}

TEST (SelkorEngineParameterListener, MovesReactOneByOneInTheirOrderAndAStateWriteReactsAsPartOfTheWrite)
{
    selkor::test::ReactingInstance instance;
    auto& engine = instance.engine;

    // Slot 5 is queued, and the current slot named next changes nothing: taken as the last value
    // alone, the two moves would queue nothing.
    instance.move ("PATTERN", 5.0f);
    instance.move ("PATTERN", 0.0f);
    EXPECT_EQ (instance.queuedSlot(), "");
    engine.deliverPendingParameterChanges();
    // Slot 5 counts from 0 and so is the sixth of A. The later move to the current slot was
    // delivered too, but left the queued one alone.
    EXPECT_EQ (instance.queuedSlot(), "A06");

    // A command's write of the parameter's node reacts before the write returns, in the
    // command's own step, as the framework's call did when the reaction ran inside it.
    auto node = instance.root().getChildWithProperty (ids::id, "DEVICE:ITERATIONS");
    ASSERT_TRUE (node.isValid());
    engine.undoManager.beginNewTransaction();
    // Written through the undo manager in a transaction of its own, so the lane rewrite that the
    // write sets off, 2 times 16 steps, lands in the same step and is undone and redone with it.
    node.setProperty (ids::value, 2, &engine.undoManager);
    EXPECT_EQ (instance.deviceSteps().size(), 32u);
    EXPECT_FLOAT_EQ (engine.parameters.getRawParameterValue ("DEVICE:ITERATIONS")->load(), 2.0f);

    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_EQ (instance.deviceSteps().size(), 16u) << "the lane's rewrite was undone with the write";
    EXPECT_FLOAT_EQ (engine.parameters.getRawParameterValue ("DEVICE:ITERATIONS")->load(), 1.0f);
    ASSERT_TRUE (engine.undoManager.redo());
    EXPECT_EQ (instance.deviceSteps().size(), 32u);
}

TEST (SelkorEngineParameterListener, AMoveNotYetDeliveredReactsBeforeAnUndoSaveOrLoadMeetsIt)
{
    struct Case { const char* name; std::function<void (SelkorEngine&)> step; std::size_t stepsAfter; };

    const std::vector<Case> cases {
        // Undone with the edit it came in: its rewrite joined that edit's step.
        { "undo", [] (SelkorEngine& e) { e.undo(); }, 16u },
        // Saved with its rewrite.
        { "save", [] (SelkorEngine& e) { juce::MemoryBlock block; e.getStateInformation (block); }, 48u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selkor::test::ReactingInstance instance;
        auto& engine = instance.engine;
        // Opens an edit that is still the latest undo step when the move arrives; the reaction's
        // rewrite has to join this step for the undo case to take both back.
        engine.undoManager.beginAction ("scale-edit", {});
        instance.root().setProperty (ids::presetName, "edited", &engine.undoManager);

        instance.move ("DEVICE:ITERATIONS", 3.0f);
        ASSERT_EQ (instance.deviceSteps().size(), 16u) << "not delivered yet";

        // Nothing is delivered by hand before this: undo and save must deliver the pending move
        // themselves. The undo first gets the 48 steps and then takes them back to 16, while the
        // save keeps them.
        c.step (engine);
        EXPECT_EQ (instance.deviceSteps().size(), c.stepsAfter);
    }

    // A load replaces the state the move belongs to: its reaction runs before, never on the
    // loaded lane.
    selkor::test::ReactingInstance source;
    source.move ("DEVICE:ITERATIONS", 2.0f);
    source.engine.deliverPendingParameterChanges();
    juce::MemoryBlock saved;
    source.engine.getStateInformation (saved);

    selkor::test::ReactingInstance target;
    target.move ("DEVICE:ITERATIONS", 4.0f);
    ASSERT_TRUE (target.engine.setStateInformation (saved.getData(), (int) saved.getSize()));
    // A second delivery after the load would expose a move still waiting: 4 iterations would turn
    // the loaded 32 steps into 64.
    target.engine.deliverPendingParameterChanges();
    EXPECT_EQ (target.deviceSteps(), source.deviceSteps());
}

TEST (SelkorEngineParameterEventsConcurrency, HostEventsBesideTheWindowsMovesWaitForNoReactionAndEndAsMadeOneByOne)
{
    // An audio thread applies host value events for the parameters the message thread moves
    // meanwhile (as the window does): through the CLAP layer, then as the framework's VST3 client
    // does. The reactions run on the message thread after the framework's calls, never inside.
    selkor::test::ReactingInstance live (juce::AudioProcessor::wrapperType_Undefined);
    auto& engine = live.engine;
    selkor::clap::ClapParameters clapParameters (*live.processor);

    const auto clapId = [] (const char* id) { return selkor::clap::ClapParameters::idForParameterText (id); };
    const char* const moved[] { "DEVICE:ITERATIONS", "PATTERN", "SWING" };

    std::vector<bool> reactedInsideACall;
    auto insideTheCall = false;
    SelkorEngineTestAccess::messageThread (engine).onParameterReaction = [&] (const juce::String&, float)
    {
        reactedInsideACall.push_back (insideTheCall);
    };

    const auto hostValue = [] (size_t which, unsigned draw)
    {
        // Gives 1 to 4 iterations, slots 1 to 127 and swing values 25 to 74. Slot 0 is left out on
        // purpose of the final comparison: it names the current slot and changes nothing, so an
        // earlier slot would stay queued here while a fresh instance queued none.
        return which == 0 ? (float) (1 + draw % 4) : which == 1 ? (float) (1 + draw % 127) : 25.0f + (float) (draw % 50);
    };

    for (const auto throughClap : { true, false })
    {
        SCOPED_TRACE (throughClap ? "CLAP" : "VST3");
        std::atomic<bool> finished { false };
        int audioThreadLocks = -1;

        std::thread audio ([&]
        {
            // Fixed seeds repeat the same draws on each run, although how the two threads
            // interleave still varies.
            std::mt19937 random (throughClap ? 11u : 12u);
            const selkor::test::CountedMutexLocks locks;

            while (! finished.load())
            {
                for (size_t which = 0; which < std::size (moved); ++which)
                {
                    const auto value = hostValue (which, (unsigned) random());

                    if (throughClap)
                    {
                        clapParameters.applyValueEvent (selkor::test::makeParamValueEvent (0, clapId (moved[which]), value));
                    }
                    else
                    {
                        auto& parameter = live.parameter (moved[which]);
                        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
                    }
                }
            }

            audioThreadLocks = locks.count();
        });

        // Three parameters against every fifth and every eighth round share no common factor, so
        // over 2000 rounds each parameter is written both ways and deliveries fall after moves of
        // all three.
        for (int i = 0; i < 2000; ++i)
        {
            const auto which = (size_t) i % std::size (moved);
            const auto value = hostValue (which, (unsigned) (i * 7919));

            // A command's write of the node reacts as part of the write; a control's move
            // through the framework reacts later.
            if (i % 5 == 0)
            {
                live.root().getChildWithProperty (ids::id, moved[which]).setProperty (ids::value, value, nullptr);
            }
            else
            {
                // The flag covers the framework's move but not the node write above, whose
                // reaction is meant to run inside the write.
                insideTheCall = true;
                live.move (moved[which], value);
                insideTheCall = false;
            }

            if (i % 8 == 0)
            {
                // Host values go first, so that a change they bring can be picked up by the
                // delivery right after. The final drain below keeps the same order.
                engine.deliverHostParameterValues();
                engine.deliverPendingParameterChanges();
            }
        }

        // The join has to come before the lock count is read, as the audio thread stores it when
        // its loop has ended.
        finished = true;
        audio.join();

        // The CLAP layer hands a host's value on without a lock; the framework's client takes
        // the parameter's listener lock, which the message thread held only to record a move.
        if (throughClap)
            EXPECT_EQ (audioThreadLocks, 0);
    }

    // The audio thread's last values may have come after the last delivery in the loop. Without
    // this drain the tree could lag behind the parameters in the checks below.
    engine.deliverHostParameterValues();
    engine.deliverPendingParameterChanges();
    EXPECT_TRUE (std::none_of (reactedInsideACall.begin(), reactedInsideACall.end(), [] (bool inside) { return inside; }));
    // An empty record would satisfy the check above as well, so this makes sure that reactions did
    // take place.
    EXPECT_FALSE (reactedInsideACall.empty());

    // The same final values, moved one by one on a fresh instance.
    selkor::test::ReactingInstance reference;

    for (const auto* id : moved)
    {
        SCOPED_TRACE (id);
        // Whichever thread wrote last has won, so the outcome is not known beforehand. The value
        // is read from the live engine and moved once on the reference, which must end with the
        // same lane steps and queued slot.
        const auto value = engine.parameters.getRawParameterValue (id)->load();
        EXPECT_FLOAT_EQ ((float) live.root().getChildWithProperty (ids::id, id)[ids::value], value) << "the state holds it";
        reference.move (id, value);
        reference.engine.deliverPendingParameterChanges();
    }

    EXPECT_EQ (live.deviceSteps(), reference.deviceSteps());
    EXPECT_EQ (live.queuedSlot(), reference.queuedSlot());
    EXPECT_EQ ((int) engine.variants.futureIndex.load(), (int) reference.engine.variants.futureIndex.load());
}
