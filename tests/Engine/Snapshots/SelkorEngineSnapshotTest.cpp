/*
 * Exercises how the engine copies its live values into a fixed pool of snapshot buffers and hands
 * them to readers on other threads. A build with false makes its buffer current at once; a build
 * with true leaves it pending until takePendingSnapshot makes it current. Readers pin the current
 * buffer through one of a few hazard slots, and builds must pass over a buffer that is pinned,
 * current or pending. Sequence numbers tie the tests together: each completed build raises the
 * engine's counter and stamps it into the buffer, so reuse, tearing or a step backwards shows up
 * as a wrong number.
 */
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
    namespace ids = selkor::ids;

    using SnapshotFixture = selkor::test::EngineFixture;

    using SnapshotPool = SnapshotFixture;
    using SnapshotPinning = SnapshotFixture;
    using SnapshotContent = SnapshotFixture;
    using SnapshotConcurrency = SnapshotFixture;

    // Compares one buffer with the defaults it must hold before a build has written to it. One
    // step per voice, number 77, stands in for the rest. The ASSERT macros inside the loops leave
    // only this helper, so the calling test carries on with its next buffer.
    void expectFreshValues (const EngineSnapshot& snapshot)
    {
        EXPECT_EQ (snapshot.sequence, 0);
        EXPECT_FLOAT_EQ (snapshot.global.bpm, 110.0f);
        EXPECT_EQ (snapshot.global.timeSigNumerator, 4);
        EXPECT_EQ (snapshot.global.timeSigDenominator, 4);
        EXPECT_EQ (snapshot.global.channelA, 1);
        EXPECT_EQ (snapshot.global.channelB, 2);
        EXPECT_FLOAT_EQ (snapshot.global.swing, 50.0f);
        EXPECT_EQ (snapshot.global.swingGrid, 1);
        EXPECT_EQ (snapshot.rhythm.speed, 4);
        EXPECT_FLOAT_EQ (snapshot.rhythm.swing, 50.0f);
        EXPECT_EQ (snapshot.rhythm.swingGrid, 1);
        EXPECT_EQ (snapshot.rhythm.channel, 16);
        EXPECT_EQ (snapshot.chord.genScale, -1);
        EXPECT_EQ (snapshot.chord.speed, 3);
        EXPECT_EQ (snapshot.chord.channel, 3);

        for (const auto& voice : snapshot.rhythm.voices)
        {
            ASSERT_EQ (voice.note, -1);
            ASSERT_EQ (voice.steps[77].probability, 100);
            ASSERT_EQ (voice.steps[77].ratioA, 1);
            ASSERT_EQ (voice.steps[77].ratioB, 1);
            ASSERT_EQ (voice.steps[77].note, -1);
        }

        for (const auto& lane : snapshot.automation.lanes)
            ASSERT_EQ (lane.settings[EngineSnapshot::AutomationLane::rangeMaxPosition], 100);
    }
}

// Covers the state readers meet on a new engine: no current or pending snapshot, and a rebuild
// request already raised.
TEST_F (SnapshotPool, BeforeTheFirstBuildNothingIsCurrentAndEveryBufferHoldsFreshValues)
{
    EXPECT_EQ (engine.currentSnapshot().load(), nullptr);
    EXPECT_EQ (engine.pendingSnapshot().load(), nullptr);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    ASSERT_NE (engine.snapshotPool(), nullptr);

    for (int i = 0; i < SelkorEngine::snapshotPoolSize; ++i)
    {
        // Adds the buffer's index to a failure message, since the helper itself doesn't know which
        // buffer it was given.
        SCOPED_TRACE (i);
        expectFreshValues (engine.snapshotPool()[(size_t) i]);
    }

    // Sequence 0 marks a buffer not yet built, so the first build has to stamp 1.
    engine.buildSnapshot (false);
    ASSERT_NE (engine.currentSnapshot().load(), nullptr);
    EXPECT_EQ (engine.currentSnapshot().load()->sequence, 1);
}

// Holds one pin across twenty builds and checks that the pinned buffer isn't chosen for reuse,
// however often the others are rewritten.
TEST_F (SnapshotPool, APinnedBufferKeepsItsValuesThroughTwentyBuilds)
{
    bind (engine.cachedValues().bpm, 120.0f);
    engine.buildSnapshot (false);

    const ScopedSnapshotPin pin (engine);
    const auto* pinned = pin.snapshot();
    ASSERT_NE (pinned, nullptr);
    const auto sequence = pinned->sequence;

    for (int build = 0; build < 20; ++build)
    {
        // Each build gets its own tempo, from 60 for the first to 79 for the last, so a build into
        // the pinned buffer would replace its 120.
        SelkorEngineTestAccess::crossThread (engine).cachedValues.bpm = 60.0f + (float) build;
        engine.buildSnapshot (false);
        ASSERT_NE (engine.currentSnapshot().load(), pinned);
    }

    EXPECT_EQ (pinned->sequence, sequence);
    EXPECT_FLOAT_EQ (pinned->global.bpm, 120.0f);
    // The last pass has build = 19, hence 60 + 19 = 79. The sequence has moved by exactly 20,
    // which shows that a single pin doesn't make a build give up.
    EXPECT_FLOAT_EQ (engine.currentSnapshot().load()->global.bpm, 79.0f);
    EXPECT_EQ (engine.currentSnapshot().load()->sequence, sequence + 20);
}

// Leaves a build no free buffer and checks that it changes neither the counter nor either
// published pointer, and raises the rebuild request so the work is tried again later.
TEST_F (SnapshotPool, ABuildWithEveryBufferInUseWritesNothingAndAsksAgain)
{
    // Five buffers in play, all referenced: three pins, the current and the pending one.
    SelkorEngineTestAccess::crossThread (engine).snapshotPoolCount = 5;
    // On an unused pool these two builds occupy buffers 0 and 1, as current and pending. The rest
    // of the test relies on that: the slots below cover buffers 2 to 4.
    engine.buildSnapshot (false);
    engine.buildSnapshot (true);

    auto& shared = SelkorEngineTestAccess::crossThread (engine);

    // A slot holds the address of the pinned buffer as an integer, so storing addresses directly
    // has the effect of three readers without starting threads.
    for (int i = 0; i < SelkorEngine::numHazardSlots; ++i)
        shared.hazardSlots[(size_t) i].store ((std::uintptr_t) &shared.snapshotPool[(size_t) (2 + i)]);

    // Cleared first, so that a raised flag afterwards can only come from the refused build.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);
    const auto counter = engine.snapshotCounter();
    const auto* current = engine.currentSnapshot().load();
    const auto* pending = engine.pendingSnapshot().load();

    engine.buildSnapshot (true);

    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    EXPECT_EQ (engine.snapshotCounter(), counter);
    EXPECT_EQ (engine.currentSnapshot().load(), current);
    EXPECT_EQ (engine.pendingSnapshot().load(), pending);

    // Buffers 2 to 4 still carry sequence 0, so the refused build didn't touch the buffers named
    // in the slots.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ (engine.snapshotPool()[(size_t) i].sequence, 0);

    // The slots were filled by hand and no unpin will release them; 0 marks a slot as free again.
    for (auto& slot : SelkorEngineTestAccess::crossThread (engine).hazardSlots)
        slot.store (0);
}

// Fills the three slots from three threads, then pins from a fourth. Without a slot the pin stays
// null and getRhythmSpeedFactor falls back to the live value; once a slot is free, the same call
// reads the snapshot.
TEST_F (SnapshotPinning, AFourthReaderReadsLiveValuesUntilAPinIsFreed)
{
    bind (engine.rhythmSequencer.speed, 4);
    engine.buildSnapshot (false);
    engine.rhythmSequencer.speed = 6;   // live now differs from the snapshot

    std::promise<void> release;
    // A shared future lets all three readers wait for the one release signal.
    const auto released = release.get_future().share();
    std::vector<std::thread> readers;
    std::vector<std::future<bool>> pinned;

    for (int r = 0; r < 3; ++r)
    {
        std::promise<bool> didPin;
        pinned.push_back (didPin.get_future());
        // The lambda is mutable because set_value changes the promise it owns.
        readers.emplace_back ([&, promise = std::move (didPin)]() mutable
        {
            engine.pinSnapshot();
            promise.set_value (engine.pinnedSnapshot() != nullptr);
            released.wait();
            engine.unpinSnapshot();
        });
    }

    // Each get blocks until that reader has tried to pin, so all three slots are taken before this
    // thread makes its own attempt.
    for (auto& result : pinned)
        EXPECT_TRUE (result.get());

    engine.pinSnapshot();
    EXPECT_EQ (engine.pinnedSnapshot(), nullptr);
    EXPECT_FLOAT_EQ (engine.getRhythmSpeedFactor(), 4.0f);   // live index 6
    // Unpin is paired with the pin even though that pin got no slot.
    engine.unpinSnapshot();

    // Must come before the joins, because the readers hold their pins until this signal and would
    // otherwise not end.
    release.set_value();

    for (auto& reader : readers)
        reader.join();

    engine.pinSnapshot();
    ASSERT_NE (engine.pinnedSnapshot(), nullptr);
    EXPECT_FLOAT_EQ (engine.getRhythmSpeedFactor(), 1.0f);   // the snapshot's index 4
    engine.unpinSnapshot();

    for (const auto& slot : engine.hazardSlots())
        EXPECT_EQ (slot.load(), 0u);
}

TEST_F (SnapshotPinning, ANestedPinRestoresTheOuterOne)
{
    engine.buildSnapshot (false);

    {
        const ScopedSnapshotPin outer (engine);
        const auto* outerSnapshot = outer.snapshot();
        ASSERT_NE (outerSnapshot, nullptr);
        // Suspending the pin is used here just to learn its slot index; resuming at once puts the
        // same pin back before anything is built.
        const auto outerSlot = engine.suspendPin();
        engine.resumePin (outerSlot);

        // Makes another buffer current, so the inner pin gets a different snapshot and restoring
        // the outer one can be told apart from keeping the inner.
        engine.buildSnapshot (false);

        {
            const ScopedSnapshotPin inner (engine);
            ASSERT_NE (inner.snapshot(), nullptr);
            EXPECT_NE (inner.snapshot(), outerSnapshot);
        }

        EXPECT_EQ (engine.pinnedSnapshot(), outerSnapshot);
        // The thread's own view isn't enough: the slot must still name the outer buffer, or a
        // later build could reuse it while it is being read.
        EXPECT_EQ (engine.hazardSlots()[(size_t) outerSlot.slot].load(), (std::uintptr_t) outerSnapshot);
    }

    EXPECT_EQ (engine.pinnedSnapshot(), nullptr);

    for (const auto& slot : engine.hazardSlots())
        EXPECT_EQ (slot.load(), 0u);
}

// One thread pins two engines at the same time. If the pin were kept per thread alone, the second
// pin would hide or replace the first.
TEST_F (SnapshotPinning, EachEngineKeepsItsOwnPinOfAThread)
{
    auto otherProcessor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& other = otherProcessor->getEngine();
    // Stops the second engine's timer so that its callback can't run in between the steps of this
    // test.
    SelkorEngineTestAccess::messageThread (other).snapshotTimer.stopTimer();
    engine.buildSnapshot (false);
    other.buildSnapshot (false);

    {
        const ScopedSnapshotPin first (engine);
        const ScopedSnapshotPin second (other);

        EXPECT_EQ (engine.pinnedSnapshot(), engine.currentSnapshot().load());
        EXPECT_EQ (other.pinnedSnapshot(), other.currentSnapshot().load());
        // Rules out that the first comparison passed because both sides were null.
        EXPECT_NE (engine.pinnedSnapshot(), nullptr);
    }

    EXPECT_EQ (engine.pinnedSnapshot(), nullptr);
    EXPECT_EQ (other.pinnedSnapshot(), nullptr);

    for (const auto* pinned : { &engine, &other })
        for (const auto& slot : pinned->hazardSlots())
            EXPECT_EQ (slot.load(), 0u);
}

// Pins on a thread that has not pinned before, where any storage set up on first use would show as
// an allocation.
TEST_F (SnapshotPinning, AFreshThreadsFirstPinAllocatesNothing)
{
    engine.buildSnapshot (false);
    // Starts at -1, so a thread body that didn't reach the count can't pass as zero allocations.
    int allocations = -1;
    const EngineSnapshot* pinned = nullptr;

    std::thread ([&]
    {
        // Created before the pin so that taking the pin is counted. The count is read while the
        // pin is still held, so releasing it is not part of the result.
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);
        const ScopedSnapshotPin pin (engine);
        pinned = pin.snapshot();
        allocations = counter.count();
    }).join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (pinned, engine.currentSnapshot().load());
}

// Follows both ways a buffer leaves or avoids reuse: a pinned one is skipped by later builds, and
// a waiting one is dropped when a newer build takes its place.
TEST_F (SnapshotPinning, BuildsSkipAPinnedBufferAndAPendingOneIsReplaced)
{
    engine.buildSnapshot (false);
    engine.pinSnapshot();
    const auto* pinned = engine.pinnedSnapshot();
    ASSERT_NE (pinned, nullptr);
    const auto sequence = pinned->sequence;

    engine.buildSnapshot (false);
    engine.buildSnapshot (false);
    EXPECT_EQ (pinned->sequence, sequence);
    EXPECT_NE (engine.currentSnapshot().load(), pinned);

    const auto* current = engine.currentSnapshot().load();
    engine.buildSnapshot (true);
    const auto* firstPending = engine.pendingSnapshot().load();
    engine.buildSnapshot (true);

    EXPECT_EQ (engine.currentSnapshot().load(), current);
    ASSERT_NE (engine.pendingSnapshot().load(), nullptr);
    EXPECT_NE (engine.pendingSnapshot().load(), firstPending);
    // The dropped buffer can still be read here, because no further build has run that could have
    // chosen it.
    EXPECT_GT (engine.pendingSnapshot().load()->sequence, firstPending->sequence);

    // The first take finds the newer waiting snapshot, reports true and empties the pending
    // pointer, so the second take has nothing to hand over.
    EXPECT_TRUE (engine.takePendingSnapshot());
    EXPECT_TRUE (engine.snapshotSwapped().load());
    EXPECT_EQ (engine.pendingSnapshot().load(), nullptr);
    EXPECT_FALSE (engine.takePendingSnapshot());
    engine.unpinSnapshot();
}

// Feeds values outside their ranges and checks what the build stores: 300 becomes 191, 5 becomes 1
// and 14 becomes 11. A text of 100 characters keeps 63, with the terminator at index 63.
TEST_F (SnapshotContent, ValuesAreLimitedAndTextIsCutToItsField)
{
    bind (engine.melodicSequencer.patternSteps[3].values[MelodicStepRecord::micro], 300);
    bind (engine.melodicSequencer.antiSteps[4].values[MelodicStepRecord::ratioNegated], 5);
    bind (engine.chordSequencer.rootKey, 14);

    juce::ValueTree macro ("scratch");
    macro.setProperty ("target", juce::String::repeatedString ("x", 100), nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.macros[2].target.referTo (macro, "target", nullptr);

    engine.buildSnapshot (false);
    const auto& snapshot = *engine.currentSnapshot().load();

    EXPECT_EQ (snapshot.melodic.patternSteps[3][MelodicStepRecord::micro], 191);
    EXPECT_EQ (snapshot.melodic.antiSteps[4][MelodicStepRecord::ratioNegated], 1);
    EXPECT_EQ (snapshot.chord.rootKey, 11);
    EXPECT_EQ (std::strlen (snapshot.global.macros[2].target), 63u);
    EXPECT_EQ (snapshot.global.macros[2].target[63], '\0');
}

TEST (SnapshotMacroTarget, ACutNeverSplitsACharacter)
{
    EngineSnapshot::Macro macro {};
    // 62 single bytes, then a character of two bytes, then one more letter: 65 bytes. Cutting at
    // 63 would keep half of the two-byte character, so the copy has to stop at 62. The literal is
    // split because the b would otherwise be read as part of the hex escape.
    const auto text = juce::String::repeatedString ("a", 62) + juce::String::fromUTF8 ("\xc3\xa9" "b");
    EngineSnapshot::copyMacroTarget (macro.target, text.toRawUTF8());
    EXPECT_EQ (std::strlen (macro.target), 62u);

    // Copies 17 characters over the longer text, so the terminator must be written right behind
    // them or the old letters would show.
    EngineSnapshot::copyMacroTarget (macro.target, "PATTERN:THRESHOLD");
    EXPECT_STREQ (macro.target, "PATTERN:THRESHOLD");
}

// Lane index 0 feeds column 11 of the melodic steps. Its step value 42 replaces the melodic 7 in
// the pattern steps and also appears in the anti steps, while column 12 keeps its 9.
TEST_F (SnapshotContent, AutomationLanesOnAnotherClockReplaceTheirMelodicColumn)
{
    auto& lane = engine.automationLanes.lanes[0];   // lane 11
    bind (lane.numbers[AutomationLaneRecord::sequencerNumber], 17);
    bind (lane.stepNumbers[5], 42);
    bind (engine.melodicSequencer.patternSteps[5].values[11], 7);
    bind (engine.melodicSequencer.patternSteps[5].values[12], 9);

    engine.buildSnapshot (false);
    const auto& melodic = engine.currentSnapshot().load()->melodic;

    EXPECT_EQ (melodic.patternSteps[5][11], 42);
    EXPECT_EQ (melodic.antiSteps[5][11], 42);
    EXPECT_EQ (melodic.patternSteps[5][12], 9);
}

//==============================================================================
TEST_F (SnapshotConcurrency, PinnedSnapshotsStayUnchangedWhileABuilderRuns)
{
    std::atomic<bool> building { true };
    std::atomic<int> violations { 0 };
    std::atomic<int> pins { 0 };
    // The first build gets sequence 1, so the step starts at 1 and the readers' comparison of
    // value and sequence holds from the first pin on.
    bind (engine.rhythmSequencer.voices[0].lanes[0].steps[0], 1);
    engine.buildSnapshot (false);

    const auto checksum = [] (const EngineSnapshot& s)
    {
        auto sum = (std::uint64_t) s.sequence;   // unsigned: the checksum may wrap

        // Multiplying before each addition makes the position of a value count, so two swapped
        // values change the sum as well.
        for (const auto value : s.rhythm.voices[0].lanes[0].values)
            sum = sum * 31 + (std::uint64_t) value;

        return sum + (std::uint64_t) s.global.bpm;
    };

    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&]
        {
            while (building.load())
            {
                // Lives for one turn of the loop, so each turn releases its slot and pins whatever
                // is current by then.
                const ScopedSnapshotPin pin (engine);

                if (const auto* snapshot = pin.snapshot())
                {
                    const auto sequence = snapshot->sequence;
                    const auto before = checksum (*snapshot);

                    // Two checks in one: the contents must not change between two passes over the
                    // buffer, and the first step must equal the buffer's own sequence, which
                    // catches a buffer that mixes two builds.
                    if (checksum (*snapshot) != before || snapshot->sequence != sequence
                        || snapshot->rhythm.voices[0].lanes[0].values[0] != (std::int32_t) sequence)
                        violations.fetch_add (1);

                    pins.fetch_add (1);
                }
            }
        });
    }

    for (int build = 0; build < 120; ++build)
    {
        // Each build's values name its own sequence number, so a torn or reused buffer shows.
        engine.rhythmSequencer.voices[0].lanes[0].steps[0] = (std::int32_t) engine.snapshotCounter() + 1;
        engine.buildSnapshot (false);
    }

    building.store (false);

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (violations.load(), 0);
    // Without at least one successful pin, zero violations would prove nothing.
    EXPECT_GT (pins.load(), 0);
}

TEST_F (SnapshotConcurrency, MoreReadersThanSlotsEachFindOnlyTheirOwnPinWhileABuilderRuns)
{
    // Six threads share three hazard slots: a freed slot passes from one to another while the
    // message thread builds, and a thread never sees a pin that is not its own.
    std::atomic<bool> building { true };
    std::atomic<int> violations { 0 }, pinnedReads { 0 }, liveReads { 0 };
    engine.buildSnapshot (false);

    std::vector<std::thread> readers;

    for (int r = 0; r < 6; ++r)
    {
        readers.emplace_back ([&]
        {
            while (building.load())
            {
                {
                    const ScopedSnapshotPin pin (engine);
                    // Null is a valid result here: with six threads and three slots, some attempts
                    // can find no slot free.
                    const auto* snapshot = pin.snapshot();

                    // The thread's view must match what its own guard got, null included. A
                    // mismatch would mean it picked up the pin of another thread.
                    if (engine.pinnedSnapshot() != snapshot)
                        violations.fetch_add (1);

                    (snapshot != nullptr ? pinnedReads : liveReads).fetch_add (1);
                }

                // The guard's scope has ended, so a pin still visible here was either not released
                // or belongs to another thread.
                if (engine.pinnedSnapshot() != nullptr)
                    violations.fetch_add (1);
            }
        });
    }

    for (int build = 0; build < 120; ++build)
        engine.buildSnapshot (false);

    building.store (false);

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (violations.load(), 0);
    // Only pinned reads are required. Whether a thread ever finds all slots taken depends on
    // scheduling, so liveReads carries no expectation.
    EXPECT_GT (pinnedReads.load(), 0);

    for (int i = 0; i < SelkorEngine::numHazardSlots; ++i)
    {
        EXPECT_EQ (engine.hazardSlots()[(size_t) i].load(), 0u);
        // A released slot must also forget its reader, not just the buffer address.
        EXPECT_EQ (engine.hazardReaders()[(size_t) i].load(), nullptr);
    }
}

TEST_F (SnapshotConcurrency, EachWaitingSnapshotBecomesCurrentWholeAndNeverAfterANewerOne)
{
    // Three or four buffers: while one is handed over a build has hardly any other to choose, so
    // a hand-over that leaves the waiting buffer unguarded for a moment sees it rewritten.
    for (const auto poolCount : { 3, 4 })
    {
        SCOPED_TRACE (poolCount);
        auto& shared = SelkorEngineTestAccess::crossThread (engine);
        // Takes any snapshot still waiting, so that it doesn't occupy one of the few buffers this
        // round may use.
        engine.takePendingSnapshot();
        shared.snapshotPoolCount = poolCount;

        auto& liveStep = engine.rhythmSequencer.voices[0].lanes[0].steps[0];
        // The next completed build will stamp counter + 1, so the live step is set to that number
        // before building.
        bind (liveStep, (std::int32_t) engine.snapshotCounter() + 1);
        engine.buildSnapshot (false);

        std::atomic<bool> building { true };
        std::atomic<int> torn { 0 }, backwards { 0 }, taken { 0 };

        // Whole: its values name its own sequence number and stay so while it is pinned. Current
        // snapshots seen one after another never go back to an older build.
        const auto check = [&] (const EngineSnapshot& snapshot, std::int64_t& lastSeen)
        {
            const auto sequence = snapshot.sequence;
            const auto value = snapshot.rhythm.voices[0].lanes[0].values[0];

            if (value != (std::int32_t) sequence || snapshot.sequence != sequence)
                torn.fetch_add (1);

            // Equal numbers are fine, as a thread can pin the same snapshot twice; only a smaller
            // one counts. Each thread keeps its own lastSeen.
            if (sequence < lastSeen)
                backwards.fetch_add (1);

            lastSeen = sequence;
        };

        // The audio thread at a pass boundary: it takes the waiting snapshot and re-pins.
        std::thread audio ([&]
        {
            std::int64_t lastSeen = 0;

            while (building.load())
            {
                const ScopedSnapshotPin pin (engine);

                // Leaving the turn here still releases the pin through the guard.
                if (! engine.takePendingSnapshot())
                    continue;

                taken.fetch_add (1);
                // The guard's pin still names the snapshot from before the take. Releasing and
                // pinning again moves to what is current now, and the guard's destructor then
                // releases this second pin.
                engine.unpinSnapshot();
                engine.pinSnapshot();

                if (const auto* snapshot = engine.pinnedSnapshot())
                    check (*snapshot, lastSeen);
            }
        });

        // The tick of a stopped engine takes one too, and a MIDI thread reads what is current.
        std::thread tick ([&]
        {
            // Competes with the audio thread for the same waiting snapshot, and does so without
            // holding a pin.
            while (building.load())
                if (engine.takePendingSnapshot())
                    taken.fetch_add (1);
        });

        std::thread reader ([&]
        {
            std::int64_t lastSeen = 0;

            while (building.load())
            {
                const ScopedSnapshotPin pin (engine);

                if (const auto* snapshot = pin.snapshot())
                    check (*snapshot, lastSeen);
            }
        });

        // The message thread: builds that wait for the next pass, and now and then one that
        // becomes current at once.
        // Most attempts find every buffer in use and return at once; the cap only ends a stuck run.
        const auto lastBuild = engine.snapshotCounter() + 600;

        for (int attempt = 0; attempt < 1000000 && engine.snapshotCounter() < lastBuild; ++attempt)
        {
            // After a refused build the counter is unchanged, so the next attempt writes the same
            // number and the step still matches the sequence it will get.
            liveStep = (std::int32_t) engine.snapshotCounter() + 1;
            // Seven of eight attempts wait as pending; attempts 7, 15 and so on become current at
            // once. If attempt 6 leaves build n waiting and attempt 7 publishes n + 1, taking n
            // afterwards would go backwards.
            engine.buildSnapshot (attempt % 8 != 7);
        }

        building.store (false);
        audio.join();
        tick.join();
        reader.join();

        EXPECT_EQ (torn.load(), 0);
        EXPECT_EQ (backwards.load(), 0);
        EXPECT_GT (taken.load(), 0);

        // The newest build is current once the last one waiting is taken.
        engine.takePendingSnapshot();
        ASSERT_NE (engine.currentSnapshot().load(), nullptr);
        // Holds whichever way the last build was published: it was either current already or has
        // just been taken.
        EXPECT_EQ (engine.currentSnapshot().load()->sequence, engine.snapshotCounter());
        EXPECT_EQ (engine.pendingSnapshot().load(), nullptr);

        // Gives the engine its full pool back before the next round or the end of the test.
        shared.snapshotPoolCount = SelkorEngine::snapshotPoolSize;
    }
}
