/*
 * Checks how the engine turns a melodic key into a note and picks the channel for a step. The
 * pitch tests set root, scale and transposition in the state tree and ask melodicNoteAt, with the
 * chord scale as a replacement for the scale row, either for the whole engine or for one thread.
 * The channel tests set distributions, devices and mutes, call connectValues so the engine reads
 * them, and compare the picks. The last test holds the picks made under a pinned snapshot against
 * those worked out step by step.
 */
#include "SelkorEngine.h"
#include "ScopedSnapshotPin.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace ids = selkor::ids;

namespace
{
    class SelkorEngineMelodicPitch : public selkor::test::EngineStateFixture
    {
    protected:
        // Both patterns get their 16 steps before connectValues, so the engine binds to steps that
        // exist.
        SelkorEngineMelodicPitch()
        {
            appendMelodicSteps (16);
            appendMelodicSteps (16, true);
            engine.connectValues();
        }

        void setParameter (const char* id, float value)
        {
            engine.parameterNode (id).setProperty (ids::value, value, nullptr);
        }

        // The pattern and the anti-pattern each keep a root of their own, so the two can be set
        // apart.
        void setRoots (int pattern, int anti)
        {
            getOrCreateMelodicPattern (root, false, nullptr).setProperty (ids::rootKey, pattern, nullptr);
            getOrCreateMelodicPattern (root, true, nullptr).setProperty (ids::rootKey, anti, nullptr);
        }

        void setStep (int step, const char* property, int value)
        {
            getMelodicPattern (root).getChild (step).setProperty (property, value, nullptr);
        }

        void setRoot (const char* property, int value) { root.setProperty (property, value, nullptr); }
    };

    class SelkorEngineMelodicPitchConcurrency : public SelkorEngineMelodicPitch {};

    // A row that sends each key to the same pitch class makes the answer independent of the key,
    // so an override is easy to recognise in the result.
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

    // Transposition 36 and root 11 change nothing. A lower transposition raises the note: 24 gives
    // 0 + 36 - 24 = 12, and with wrap that folds back to 0. Keys count down from 11 as C, so root
    // 9 is A in the last case only because of the 2 steps it turns up: 5 + 11 - 9 = 7.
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
    // The row is stored first and the override made active last, so an active override has its row
    // in place.
    engine.chordScale.row.store (SelkorEngine::packScaleRow (row));
    engine.chordScale.active.store (true);

    // Row 37 with key offset 0, not the major row of D.
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, true, false), 5);

    // A root shift of 2 acts like a transposition of 34 instead of 36, so the 5 from the row
    // becomes 7. Without the row, key 1 becomes 3 in the same way.
    engine.chordScale.rootShift.store (2);
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, true, false), 7);

    // Without the scale row 0 still applies, and the shift stays.
    EXPECT_EQ (engine.melodicNoteAt (1, true, false, true, false, false), 3);
}

TEST_F (SelkorEngineMelodicPitch, TheEnginesTableStartsAsTheBuiltInRows)
{
    // The whole table and the single rows are read through different calls, and both must agree
    // with the built-in values.
    EXPECT_EQ (engine.scaleTableForGeneration(), selkor::scaleSnapTable);

    for (int row = 0; row < selkor::numScales; ++row)
        EXPECT_EQ (engine.scaleRowAt (row), selkor::scaleSnapTable[(size_t) row]) << row;
}

TEST_F (SelkorEngineMelodicPitchConcurrency, AWorkerThreadsChordScaleOverrideChangesOnlyItsOwnAnswers)
{
    setParameter ("NOTE:ROOTKEY", 11.0f);
    setParameter ("NOTE:TRANSPOSE", 36.0f);
    const auto before = engine.melodicNoteAt (4, true, false, true, true, false);
    // Key 4 comes back unchanged here, which is clearly apart from the 10 that the override gives.
    ASSERT_EQ (before, 4);

    std::atomic<bool> installed { false }, done { false };
    int workerAnswer = -1, workerAfter = -1;

    std::thread worker ([&]
    {
        const auto scale = everyKeyTo (9, 1);
        // The override is handed over by address and lives on the worker's stack, so it is cleared
        // with null before the lambda ends.
        SelkorEngine::setChordScaleOverrideForThread (&engine, &scale);
        installed.store (true);
        workerAnswer = engine.melodicNoteAt (4, true, false, true, true, false);
        SelkorEngine::setChordScaleOverrideForThread (&engine, nullptr);
        workerAfter = engine.melodicNoteAt (4, true, false, true, true, false);
        done.store (true);
    });

    // The main thread asks its question only after the worker has installed the override; before
    // that, an unchanged answer would prove nothing.
    while (! installed.load())
        std::this_thread::yield();

    EXPECT_EQ (engine.melodicNoteAt (4, true, false, true, true, false), before);
    // The two answers are plain integers, so they are read only after join, when the worker can no
    // longer write them.
    worker.join();

    EXPECT_EQ (workerAnswer, 10);   // row 37 maps to 9, and the root shift 1 raises it
    EXPECT_EQ (workerAfter, before);
}

//==============================================================================
TEST_F (SelkorEngineMelodicPitch, ADistributionOfThreeChannelsWrapsPastSixteen)
{
    setRoot ("distributeA", 2);   // round robin over three channels
    engine.connectValues();

    // Counting from base channel 15, the third pick would be 17 and wraps to 1.
    const int expected[] { 15, 16, 1 };

    for (int step = 0; step < 3; ++step)
        EXPECT_EQ (engine.melodicStepChannel (15, 0, step, 0, 0, 16, -1, 0, -1), expected[step]) << step;

    // A channel another part uses moves the pick on; with the whole cycle used the base channel plays.
    EXPECT_EQ (engine.melodicStepChannel (15, 0, 1, 0, 0, 16, -1, (short) (1 << 15), -1), 1);
    // Bit n of the mask stands for channel n + 1, so bits 15, 14 and 0 take 16, 15 and 1, the
    // whole cycle. The step above had only 16 taken and moved on to 1.
    EXPECT_EQ (engine.melodicStepChannel (15, 0, 1, 0, 0, 16, -1, (short) ((1 << 15) | (1 << 14) | 1), -1), 15);
}

TEST_F (SelkorEngineMelodicPitch, WithoutADistributionEveryStepKeepsTheBaseChannel)
{
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ (engine.melodicStepChannel (7, 0, step, 0, 0, 16, -1, 0, -1), 7);
        EXPECT_TRUE (engine.stepKeepsChannel (step, 0, 0, 16, -1));
    }

    // A base channel of 0 is raised to 1, the lowest MIDI channel.
    EXPECT_EQ (engine.melodicStepChannel (0, 0, 0, 0, 0, 16, -1, 0, -1), 1);
    // Indices outside the step table answer -1 instead of reading past it.
    EXPECT_EQ (engine.stepChannel (200), -1);
    EXPECT_EQ (engine.stepChannel (-1), -1);
}

TEST_F (SelkorEngineMelodicPitch, ARoundRobinDeviceChangesChannelFromStepToStep)
{
    // The value 1 is a round robin over two channels, so steps 0 and 2 land on the same one and
    // steps 0 and 1 do not.
    setRoot ("distributeA", 1);
    engine.connectValues();

    EXPECT_FALSE (engine.stepKeepsChannel (0, 0, 0, 16, -1));
    EXPECT_TRUE (engine.stepsShareRouting (0, 2, 0, 0, 16, -1));
    EXPECT_FALSE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
}

TEST_F (SelkorEngineMelodicPitch, StepsOnDevicesWithDifferentRigPartsDoNotShareRouting)
{
    setStep (1, "device", 1);
    engine.connectValues();
    // Step 1 plays on device 1, which uses routeB, and the others on routeA. Different channels
    // keep steps 0 and 1 apart; once routeB is set to 1 as well, they share.
    engine.cachedValues.routeA.channel.store (1);
    engine.cachedValues.routeB.channel.store (2);

    EXPECT_FALSE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
    EXPECT_TRUE (engine.stepsShareRouting (0, 2, 0, 0, 16, -1));

    engine.cachedValues.routeB.channel.store (1);
    EXPECT_TRUE (engine.stepsShareRouting (0, 1, 0, 0, 16, -1));
}

TEST_F (SelkorEngineMelodicPitch, TheEditorsTableFollowsTheDevicesAndSkipsMutedSteps)
{
    setRoot ("distributeA", 2);
    setStep (1, "mute", 1);
    setStep (3, "device", 1);
    engine.connectValues();
    engine.cachedValues.routeA.channel.store (5);
    engine.cachedValues.routeB.channel.store (4);
    // The table is filled by this call, so it comes after the routes and steps have been set.
    engine.updateStepChannels();

    // Only sounding steps on device 0 move its round on: steps 0, 2, 4 and 5 get 5, 6, 7 and 5
    // again. The muted step 1 has no channel, step 3 plays on device 1's own channel 4, and step
    // 16 lies past the pattern.
    EXPECT_EQ (engine.stepChannel (0), 5);
    EXPECT_EQ (engine.stepChannel (1), -1);
    EXPECT_EQ (engine.stepChannel (2), 6);
    EXPECT_EQ (engine.stepChannel (3), 4);
    EXPECT_EQ (engine.stepChannel (4), 7);
    EXPECT_EQ (engine.stepChannel (5), 5);
    EXPECT_EQ (engine.stepChannel (16), -1);
}

TEST_F (SelkorEngineMelodicPitch, TheCachedPickEqualsTheWalkForEveryStepAndPass)
{
    // The fixture's 16 steps are removed first, so both patterns have exactly 128.
    root.removeChild (root.getChildWithName (ids::melodic), nullptr);
    appendMelodicSteps (128);
    appendMelodicSteps (128, true);

    // Every third step goes to device 1 and every seventh is muted. The two overlap at steps 0,
    // 21, 42 and so on, so muted steps occur on both devices.
    for (int step = 0; step < 128; step += 3)
        setStep (step, "device", 1);

    for (int step = 0; step < 128; step += 7)
        setStep (step, "mute", 1);

    setRoot ("distributeA", 20);   // random over six channels
    setRoot ("distributeB", 35);
    // Fixed seeds make the random picks repeat, without which two calls for the same step could
    // not be compared.
    setRoot ("seedA", 1234);
    setRoot ("seedB", 99);
    engine.connectValues();
    // The snapshot is built after all edits and after connectValues, so it describes the same
    // steps that the walk sees.
    engine.buildSnapshot (false);

    for (int pass = 0; pass < 3; ++pass)
    {
        for (int step = 0; step < 128; ++step)
        {
            for (int device = 0; device < 2; ++device)
            {
                // No snapshot is pinned at this point, so the pick is worked out by walking the
                // steps.
                const auto walked = engine.melodicStepChannel (3, device, step, pass, 0, 128, -1, 0, -1);
                int cached;

                {
                    // The inner block releases the pin before the next round; if it stayed, the
                    // next walked value would come from the snapshot too and the comparison would
                    // show nothing.
                    const ScopedSnapshotPin pin (engine);
                    ASSERT_NE (engine.pinnedSnapshot(), nullptr);
                    cached = engine.melodicStepChannel (3, device, step, pass, 0, 128, -1, 0, -1);
                }

                ASSERT_EQ (cached, walked) << "pass " << pass << " step " << step << " device " << device;
            }
        }
    }
}
