/*
 * Checks which note and which MIDI channel a melodic step gets. The pitch tests set parameters and
 * pattern roots, then ask melodicNoteAt, with and without a chord scale that overrides the chosen
 * one. The channel tests edit devices, mutes and distributions in the state tree, call
 * connectValues so the engine picks the edits up, and compare direct answers, cached answers and
 * the editor's table. Under a snapshot pin the channel pick may come from a cache, which has to
 * agree with the full walk over the pattern. Two tests repeat such questions from a second thread,
 * one of them while audio blocks run and snapshots are replaced.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Support/EngineStateFixture.h"
#include "Support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ids = selkor::ids;

namespace
{
    class SelkorEngineMelodicPitch : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineMelodicPitch()
        {
            // One ordinary pattern and one anti-pattern of 16 steps each, both in place before the
            // engine connects to the tree.
            appendMelodicSteps (16);
            appendMelodicSteps (16, true);
            engine.connectValues();
        }

        void setParameter (const char* id, float value)
        {
            engine.parameterNode (id).setProperty (ids::value, value, nullptr);
        }

        void setRoots (int pattern, int anti)
        {
            getOrCreateMelodicPattern (root, false, nullptr).setProperty (ids::rootKey, pattern, nullptr);
            getOrCreateMelodicPattern (root, true, nullptr).setProperty (ids::rootKey, anti, nullptr);
        }

        // Edits the tree alone. The tests call connectValues after a group of such edits and
        // before asking for channels.
        void setStep (int step, const char* property, int value)
        {
            getMelodicPattern (root).getChild (step).setProperty (property, value, nullptr);
        }

        void setRoot (const char* property, int value) { root.setProperty (property, value, nullptr); }
    };

    class SelkorEngineMelodicPitchConcurrency : public SelkorEngineMelodicPitch
    {
    protected:
        // The play head belongs to this class and goes before the base fixture's processor, so the
        // processor has to let go of it here.
        ~SelkorEngineMelodicPitchConcurrency() override { processor->setPlayHead (nullptr); }

        /** A host playing at 240 bpm from its start: a step every 3000 samples. */
        void startPlaying()
        {
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            engine.prepareToPlay (48000.0, blockSize);
            processor->setPlayHead (&playHead);
            playHead.play (240.0);
            playHead.info.setPpqPosition (0.0);
        }

        void runBlock()
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            midi.clear();
            engine.processBlock (audio, midi);
            // At 240 bpm and 48 kHz a quarter is 12000 samples. The position moves after the block
            // is processed, so each block sees its own start. A block of 2048 samples is shorter
            // than a step of 3000 and holds at most one boundary.
            quarters += blockSize / 12000.0;
            playHead.info.setPpqPosition (quarters);
        }

        // An entry that names a snapshot has been filled. The caches are read here without any
        // lock, and the test calls this before its worker thread exists.
        bool anyPickCached() const
        {
            for (const auto& cache : engine.melodicPickCaches())
                for (const auto& entry : cache.entries)
                    if (entry.snapshot != nullptr)
                        return true;

            return false;
        }

        static constexpr int blockSize = 2048;
        selkor::test::FakePlayHead playHead;
        juce::MidiBuffer midi;
        double quarters = 0.0;
    };

    // Builds an override whose answer does not depend on the key, which makes it easy to
    // recognise: pitch class 9 with a root shift of 1 gives 10 for any key.
    SelkorEngine::ChordScaleOverride everyKeyTo (int pitchClass, int rootShift)
    {
        selkor::ScaleRow row;
        row.fill (pitchClass);
        return { true, SelkorEngine::packScaleRow (row), rootShift };
    }
}

//==============================================================================
TEST_F (SelkorEngineMelodicPitch, AKeyFollowsRootScaleAndTransposition)
{
    struct Case
    {
        int key, rootKey, patternRoot, antiRoot, scaleMode, scaleKey, transpose;
        bool wrap, anti;
        int expected;
    };

    // Root key 11 and transposition 36 are neutral, so key 0 stays 0. A lower transposition raises
    // the note by the difference: 36 - 24 = 12, which wrapping brings back to 0. A root key of 9
    // adds 11 - 9 = 2. The pattern's root is subtracted, so anti root 1 turns key 1 into 0, but
    // only when the anti-pattern is asked for.
    const Case cases[] = {
        { 0, 11, 0, 0, 0, 11, 36, false, false, 0 },
        { 0, 11, 0, 0, 0, 11, 24, false, false, 12 },
        { 0, 11, 0, 0, 0, 11, 24, true,  false, 0 },
        { 0, 11, 0, 0, 0, 11, 35, true,  false, 1 },
        { 1, 11, 0, 0, 1, 11, 36, false, false, 0 },    // major, key C: the root step gives 1, which snaps to 0
        { 1, 11, 0, 0, 1, 9,  36, false, false, 1 },    // major of D: the major seventh
        { 1, 11, 0, 1, 0, 11, 36, false, false, 1 },
        { 1, 11, 0, 1, 0, 11, 36, false, true,  0 },    // the anti-pattern's own root
        { 5, 9,  0, 0, 0, 11, 36, false, false, 7 },    // root A: key 5 rotates up by 2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "key " << c.key << " transpose " << c.transpose << " mode " << c.scaleMode
                                         << " scale key " << c.scaleKey << " anti " << c.anti);
        // Each case writes all of its settings, the neutral ones too, so nothing carries over from
        // the case before.
        setParameter ("NOTE:ROOTKEY", (float) c.rootKey);
        setParameter ("SCALE:MODE", (float) c.scaleMode);
        setParameter ("SCALE:KEY", (float) c.scaleKey);
        setParameter ("NOTE:TRANSPOSE", (float) c.transpose);
        setRoots (c.patternRoot, c.antiRoot);

        EXPECT_EQ (engine.melodicNoteAt (c.key, true, c.wrap, true, true, c.anti), c.expected);
    }
}

TEST_F (SelkorEngineMelodicPitch, TheChordScaleReplacesTheRowAndItsRootShiftLowersTheTransposition)
{
    setParameter ("NOTE:ROOTKEY", 11.0f);
    setParameter ("SCALE:MODE", 1.0f);
    setParameter ("SCALE:KEY", 9.0f);
    setParameter ("NOTE:TRANSPOSE", 36.0f);
    setRoots (0, 0);

    selkor::ScaleRow row;
    row.fill (5);
    // With the major scale of D set above, key 1 would stay 1. A row filled with 5 therefore shows
    // at once which scale answered.
    SelkorEngineTestAccess::crossThread (engine).chordScale.row.store (SelkorEngine::packScaleRow (row));
    SelkorEngineTestAccess::crossThread (engine).chordScale.active.store (true);

    // Row 37 with key offset 0, not the major row of D.
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, true, false), 5);

    // The shift takes the transposition from 36 to 34, which raises the note by 2: 5 + 2 = 7. With
    // the scale switched off, the key itself is raised: 1 + 2 = 3.
    SelkorEngineTestAccess::crossThread (engine).chordScale.rootShift.store (2);
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, true, false), 7);

    // Without the scale row 0 still applies, and the shift stays.
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, false, false), 3);
}

TEST_F (SelkorEngineMelodicPitch, TheEnginesTableStartsAsTheBuiltInRows)
{
    // Checked as a whole table and row by row, since generation and single lookups go through
    // different accessors.
    EXPECT_EQ (engine.scaleTableForGeneration(), selkor::scaleSnapTable);

    for (int row = 0; row < selkor::numScales; ++row)
        EXPECT_EQ (engine.scaleRowAt (row), selkor::scaleSnapTable[(size_t) row]) << row;
}

TEST_F (SelkorEngineMelodicPitchConcurrency, AWorkerThreadsChordScaleOverrideChangesOnlyItsOwnAnswers)
{
    setParameter ("NOTE:ROOTKEY", 11.0f);
    setParameter ("NOTE:TRANSPOSE", 36.0f);
    const auto before = engine.melodicNoteAt (4, true, false, true, true, false);
    ASSERT_EQ (before, 4);

    std::atomic<bool> installed { false }, done { false };
    // Plain ints are enough: the worker writes them, and this thread reads them after join, which
    // orders the two.
    int workerAnswer = -1, workerAfter = -1;

    std::thread worker ([&]
    {
        const auto scale = everyKeyTo (9, 1);
        // The override is handed over as a pointer to a local of this lambda, and is withdrawn
        // with nullptr before that local goes out of scope.
        SelkorEngine::setChordScaleOverrideForThread (&engine, &scale);
        installed.store (true);
        workerAnswer = engine.melodicNoteAt (4, true, false, true, true, false);
        SelkorEngine::setChordScaleOverrideForThread (&engine, nullptr);
        workerAfter = engine.melodicNoteAt (4, true, false, true, true, false);
        done.store (true);
    });

    // Holds this thread back until the override has been installed; asking earlier would prove
    // nothing about separation between threads.
    while (! installed.load())
        std::this_thread::yield();

    // An EXPECT does not leave the function when it fails, so join is still reached. An ASSERT
    // here could destroy a joinable thread, which ends the program.
    EXPECT_EQ (engine.melodicNoteAt (4, true, false, true, true, false), before);
    worker.join();

    EXPECT_EQ (workerAnswer, 10);   // row 37 maps to 9, and the root shift 1 raises it
    EXPECT_EQ (workerAfter, before);
}

//==============================================================================
TEST_F (SelkorEngineMelodicPitch, ADistributionOfThreeChannelsWrapsPastSixteen)
{
    setRoot ("distributeA", 2);   // round robin over three channels
    engine.connectValues();

    // Base channel 15 plus 0, 1 and 2 gives 15, 16 and 17, and 17 wraps to 1 because channels
    // count from 1.
    const int expected[] { 15, 16, 1 };

    for (int step = 0; step < 3; ++step)
        EXPECT_EQ (engine.melodicStepChannel (15, 0, step, 0, 0, 16, -1, 0, -1), expected[step]) << step;

    // A channel another part uses moves the pick on; with the whole cycle used the base channel plays.
    EXPECT_EQ (engine.melodicStepChannel (15, 0, 1, 0, 0, 16, -1, (short) (1 << 15), -1), 1);
    // In the mask of used channels, bit n - 1 stands for channel n. Step 1 would pick 16; with bit
    // 15 set it moves on to 1. With 15, 16 and 1 all taken, the search ends at the base channel
    // instead of going round for ever.
    EXPECT_EQ (engine.melodicStepChannel (15, 0, 1, 0, 0, 16, -1, (short) ((1 << 15) | (1 << 14) | 1), -1), 15);
}

TEST_F (SelkorEngineMelodicPitch, WithoutADistributionEveryStepKeepsTheBaseChannel)
{
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ (engine.melodicStepChannel (7, 0, step, 0, 0, 16, -1, 0, -1), 7);
        EXPECT_TRUE (engine.stepKeepsChannel (step, 0, 0, 16, -1));
    }

    // A base of 0 is raised to 1, the lowest valid channel. The table lookup answers -1 for an
    // index outside the pattern.
    EXPECT_EQ (engine.melodicStepChannel (0, 0, 0, 0, 0, 16, -1, 0, -1), 1);
    EXPECT_EQ (engine.stepChannel (200), -1);
    EXPECT_EQ (engine.stepChannel (-1), -1);
}

TEST_F (SelkorEngineMelodicPitch, ARoundRobinDeviceChangesChannelFromStepToStep)
{
    setRoot ("distributeA", 1);
    engine.connectValues();

    // Code 1 alternates between two channels, so step 0 differs from its successor but agrees with
    // step 2.
    EXPECT_FALSE (engine.stepKeepsChannel (0, 0, 0, 16, -1));
    EXPECT_TRUE (engine.stepsShareRouting (0, 2, 0, 0, 16, -1));
    EXPECT_FALSE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
}

TEST_F (SelkorEngineMelodicPitch, StepsOnDevicesWithDifferentRigPartsDoNotShareRouting)
{
    setStep (1, "device", 1);
    engine.connectValues();
    // Step 1 plays on the second device and so takes its channel from routeB. The cached channels
    // are written after connectValues, so the test's values are the last ones in place.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeA.channel.store (1);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeB.channel.store (2);

    EXPECT_FALSE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
    EXPECT_TRUE (engine.stepsShareRouting (0, 2, 0, 0, 16, -1));

    // With both routes on channel 1 the steps share routing again, although their devices still
    // differ.
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeB.channel.store (1);
    EXPECT_TRUE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
}

TEST_F (SelkorEngineMelodicPitch, TheEditorsTableFollowsTheDevicesAndSkipsMutedSteps)
{
    setRoot ("distributeA", 2);
    setStep (1, "mute", 1);
    setStep (3, "device", 1);
    engine.connectValues();
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeA.channel.store (5);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeB.channel.store (4);
    // The table is filled by this call and not by the stores above, so it has to come after them.
    engine.updateStepChannels();

    EXPECT_EQ (engine.stepChannel (0), 5);
    EXPECT_EQ (engine.stepChannel (1), -1);
    // Muted steps and steps of the other device do not use up a turn. Steps 0, 2, 4 and 5 are the
    // first device's sounding ones and get 5, 6, 7 and 5 again; step 3 gets the second device's 4.
    EXPECT_EQ (engine.stepChannel (2), 6);
    EXPECT_EQ (engine.stepChannel (3), 4);
    EXPECT_EQ (engine.stepChannel (4), 7);
    EXPECT_EQ (engine.stepChannel (5), 5);
    EXPECT_EQ (engine.stepChannel (16), -1);
}

TEST_F (SelkorEngineMelodicPitch, TheCachedPickEqualsTheWalkForEveryStepAndPass)
{
    // The fixture's 16-step patterns are removed first, so the 128 steps start from index 0 and
    // are not appended behind them.
    root.removeChild (root.getChildWithName (ids::melodic), nullptr);
    appendMelodicSteps (128);
    appendMelodicSteps (128, true);

    for (int step = 0; step < 128; step += 3)
        setStep (step, "device", 1);

    // Mutes at every seventh step overlap the device changes at every third, as at step 21, so a
    // cache that miscounts either kind gets out of step.
    for (int step = 0; step < 128; step += 7)
        setStep (step, "mute", 1);

    setRoot ("distributeA", 20);   // random over six channels
    setRoot ("distributeB", 35);
    setRoot ("seedA", 1234);
    setRoot ("seedB", 99);
    engine.connectValues();
    engine.buildSnapshot (false);

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int step = 0; step < 128; ++step)
        {
            for (int device = 0; device < 2; ++device)
            {
                // Asked with no pin held, which makes this the reference. The pin below lives in a
                // scope of its own, so it is released before the next reference is taken.
                const auto walked = engine.melodicStepChannel (3, device, step, pass, 0, 128, -1, 0, -1);
                int cached;

                {
                    const ScopedSnapshotPin pin (engine);
                    ASSERT_NE (engine.pinnedSnapshot(), nullptr);
                    cached = engine.melodicStepChannel (3, device, step, pass, 0, 128, -1, 0, -1);
                }

                ASSERT_EQ (cached, walked) << "pass " << pass << " step " << step << " device " << device;
            }
        }
    }
}

TEST_F (SelkorEngineMelodicPitchConcurrency, AWorkersChannelAnswersMatchTheWalkWhileBlocksPlay)
{
    // The minimums make sure enough rounds and blocks overlap for the comparison to mean
    // something. The caps bound both loops, so a slow machine ends the test instead of hanging it.
    constexpr int length = 128, codeA = 20, codeB = 35, minimumRounds = 1000, minimumBlocks = 50;
    constexpr int roundCap = 40000, blockCap = 40000;

    root.removeChild (root.getChildWithName (ids::melodic), nullptr);
    appendMelodicSteps (length);
    appendMelodicSteps (length, true);

    const auto onDeviceB = [] (int step) { return step % 3 == 0; };
    const auto muted = [] (int step) { return step % 7 == 0; };

    // The state tree is edited completely before the worker starts; from then on both threads just
    // ask the engine.
    for (int step = 0; step < length; ++step)
    {
        if (onDeviceB (step))
            setStep (step, "device", 1);

        if (muted (step))
            setStep (step, "mute", 1);
    }

    setRoot ("distributeA", codeA);
    setRoot ("distributeB", codeB);
    setRoot ("seedA", 1234);
    setRoot ("seedB", 99);
    // stepKeepsChannel is given no base channel, so these two must equal the 3 and 9 that the
    // worker passes when it works out the same answer itself.
    setRoot ("channelA", 3);
    setRoot ("channelB", 9);
    engine.connectValues();
    engine.buildSnapshot (false);
    engine.updateStepChannels();
    startPlaying();

    // The audio thread's own lookups: after each block, with a pin of its own, the channels of
    // the steps coming up, through its own pick cache.
    int audioOff = 0;

    const auto audioBlock = [&]
    {
        runBlock();
        const ScopedSnapshotPin pin (engine);
        // The step counter can be -1 while nothing has played, hence the lower limit of 0. The
        // four steps looked at may run past the end and wrap: from 126 they are 126, 127, 0 and 1.
        const auto next = std::max (0, engine.stepInPattern().load());
        const auto pass = std::max (0, engine.currentPass().load()) % 3;

        for (int at = next; at < next + 4; ++at)
            for (int device = 0; device < 2; ++device)
                audioOff += engine.melodicStepChannel (3, device, at % length, pass, 0, length, -1, 0, -1)
                         == engine.melodicStepChannel (3, device, at % length, pass, 0, length, -1, 0, device == 1 ? codeB : codeA)
                              ? 0 : 1;
    };

    // One block runs before the worker exists, so the cache is known to be in use. Otherwise the
    // comparisons could pass without a cached pick ever being read.
    audioBlock();
    ASSERT_TRUE (anyPickCached());

    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> workerDone { false };
    // Written by the worker alone and read after join, so they need not be atomic; audioOff stays
    // with the main thread in the same way. Between the thread's start and its join no ASSERT may
    // return early.
    int rounds = 0, invalid = 0, cachedOff = 0, keepsOff = 0, tableOff = 0;

    std::thread worker ([&]
    {
        const auto isChannel = [] (int channel) { return channel >= 1 && channel <= 16; };

        // Goes on until both minimums are met. The main loop counts its blocks independently of
        // the worker, so neither thread can block the other.
        while ((rounds < minimumRounds || blocksRun.load() < minimumBlocks) && rounds < roundCap)
        {
            // Steps run from 0 to 126, so that step + 1 is still inside the pattern when
            // neighbours are compared. Taking the pass from the full length of 128 lets step and
            // pass drift against each other.
            const auto step = rounds % (length - 1);
            const auto pass = (rounds / length) % 3;
            ++rounds;

            // The pin gives the worker a hazard slot, and so its own pick cache.
            const ScopedSnapshotPin pin (engine);

            // A fixed pick equal to the device's code gives the same answer without the cache.
            const auto walk = [&] (int at)
            {
                const auto deviceB = onDeviceB (at);
                return engine.melodicStepChannel (deviceB ? 9 : 3, deviceB ? 1 : 0, at, pass, 0, length, -1, 0,
                                                  deviceB ? codeB : codeA);
            };

            for (int device = 0; device < 2; ++device)
            {
                const auto cached = engine.melodicStepChannel (device == 1 ? 9 : 3, device, step, pass, 0, length, -1, 0, -1);
                const auto walked = engine.melodicStepChannel (device == 1 ? 9 : 3, device, step, pass, 0, length, -1, 0,
                                                               device == 1 ? codeB : codeA);
                // Range and agreement are counted separately, because two answers could be equal
                // and both lie outside 1 to 16.
                invalid += isChannel (cached) && isChannel (walked) ? 0 : 1;
                cachedOff += cached == walked ? 0 : 1;
            }

            // The engine's yes or no must match the comparison of two walked channels, including
            // neighbours on different devices.
            keepsOff += engine.stepKeepsChannel (step, pass, 0, length, -1) == (walk (step) == walk (step + 1)) ? 0 : 1;

            // The editor's table: a muted step never has a channel.
            const auto tabled = engine.stepChannel (step);
            // A value of -1 is always accepted. Any other value counts as wrong if the step is
            // muted or the number is no channel.
            tableOff += tabled == -1 ? 0 : (muted (step) || ! isChannel (tabled) ? 1 : 0);
        }

        workerDone.store (true);
    });

    // The audio thread's blocks; the editor's table and a fresh snapshot now and then, as the
    // message thread would give them.
    for (int block = 0; block < blockCap && ! workerDone.load(); ++block)
    {
        audioBlock();
        blocksRun.fetch_add (1);

        if (block % 16 == 15)
        {
            // The settings stay the same, so a new snapshot must not change any answer. It does
            // make the picks cached for the previous one outdated while the worker is still
            // asking.
            engine.buildSnapshot (false);
            engine.updateStepChannels();
        }
    }

    // After this the worker's counters may be read. They are checked once here, not inside the
    // loops, so a failure gives one total instead of thousands of messages.
    worker.join();
    EXPECT_GE (rounds, minimumRounds);
    EXPECT_EQ (invalid, 0);
    EXPECT_EQ (audioOff, 0);
    EXPECT_EQ (cachedOff, 0);
    EXPECT_EQ (keepsOff, 0);
    EXPECT_EQ (tableOff, 0);
}
