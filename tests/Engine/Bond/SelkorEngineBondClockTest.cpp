/*
 * Feeds an instance the transport records of a bond's lead and checks the clock it keeps in step
 * with them. applyBondTransport turns a record into a pending start or correction,
 * advanceBondTransport takes that up and moves the position by a number of samples, and
 * takeMidiTransportRequest carries out a requested start or stop. The tests make these calls by
 * hand in place of audio blocks, so a record has to be applied before either of the others can act
 * on it. The last tests turn to the snapshot, the console's tempo and the state revision.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    /** An instance at 48 kHz, melodic speed 1/16 (four steps to the quarter note). */
    class SelkorEngineBondClock : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineBondClock()
        {
            bindWithoutTimer();
            processor->setRateAndBufferSizeDetails (sampleRate, 512);
        }

        // The counter runs in sixteenths at this fixture's speed, so counter 64 stands at quarter
        // note 64 / 4 = 16. A tempo of 0 makes a record without tempo.
        static BondTransport lead (bool playing, std::uint32_t epoch, std::uint64_t counter, double tempo = 120.0)
        {
            BondTransport record;
            record.valid = true;
            record.playing = playing;
            record.tempoBpm = tempo;
            record.startEpoch = epoch;
            record.stepCounter = counter;
            return record;
        }

        /** Started at counter 64, then corrected after a new epoch to counter 68 (17.032 quarter
            notes) while the follower stands offBy quarter notes ahead. */
        void startAndCorrect (double offBy)
        {
            engine.applyBondTransport (lead (true, 1, 64));
            engine.advanceBondTransport (0);
            engine.applyBondTransport (lead (true, 2, 64));   // new epoch: armed, no step yet
            engine.applyBondTransport (lead (true, 2, 68));
            // The position is overwritten once the correction is pending and before it is taken,
            // so the drift the engine finds is offBy. Advancing by 0 samples then takes the
            // correction without adding any movement.
            SelkorEngineTestAccess::bondState (engine).bondPosition = correctedPosition + offBy;
            engine.advanceBondTransport (0);
        }

        static constexpr double sampleRate = 48000.0;
        // Counter 68 / 4 = 17, plus a read latency of 0.032 quarter notes, which is 16 ms at 120
        // bpm.
        static constexpr double correctedPosition = 17.0 + 0.032;
        // Half a second per quarter note times 48000; it has to change along with sampleRate.
        static constexpr int quarterNoteAt120 = 24000;   // samples
    };
}

TEST_F (SelkorEngineBondClock, TheFollowerStartsOnTheLeadsPositionAndReadLatency)
{
    ASSERT_FLOAT_EQ (engine.getMelodicSpeedFactor(), 1.0f);
    engine.applyBondTransport (lead (true, 1, 64));
    engine.takeMidiTransportRequest();   // the next block carries the request out

    EXPECT_TRUE (engine.followsBond().load());
    EXPECT_TRUE (engine.bondStarted());
    EXPECT_TRUE (engine.enginePlaying().load());
    EXPECT_DOUBLE_EQ (engine.pendingBondStart().load(), 16.032);

    // An advance of 0 samples is enough to take the start up. After that, -1 says that nothing is
    // pending.
    engine.advanceBondTransport (0);
    EXPECT_DOUBLE_EQ (engine.bondPosition(), 16.032);
    EXPECT_DOUBLE_EQ (engine.pendingBondStart().load(), -1.0);
    EXPECT_TRUE (engine.hostTransport.isPlaying());
    EXPECT_DOUBLE_EQ (engine.hostTransport.ppqPosition(), 16.032);

    engine.advanceBondTransport (quarterNoteAt120);
    EXPECT_DOUBLE_EQ (engine.publishedBondPosition().load(), 17.032);
}

TEST_F (SelkorEngineBondClock, ASmallDriftSlewsOntoTheLeadWithinOneStep)
{
    // The follower is 0.1 ahead, less than a step of 0.25 quarter notes, so it is slowed over one
    // step instead of being moved. It may cover only 0.25 - 0.1 = 0.15 in that time, which makes
    // the rate 0.15 / 0.25 = 0.6.
    startAndCorrect (0.1);

    EXPECT_EQ (engine.bondSlews().load(), 1);
    EXPECT_EQ (engine.bondJumps().load(), 0);
    EXPECT_DOUBLE_EQ (engine.bondSlewLeft(), 0.25);
    EXPECT_NEAR (engine.bondRate(), 0.6, 1.0e-12);

    // These 6000 samples are one step of the lead. The follower adds 0.25 * 0.6 = 0.15 to its 0.1
    // and meets the lead at 0.25, where the rate returns to 1.
    engine.advanceBondTransport (quarterNoteAt120 / 4);
    EXPECT_NEAR (engine.bondPosition(), correctedPosition + 0.25, 1.0e-12);
    EXPECT_DOUBLE_EQ (engine.bondRate(), 1.0);
}

TEST_F (SelkorEngineBondClock, ADriftOfAStepOrMoreJumpsAndCorrectsOncePerEpoch)
{
    startAndCorrect (0.3);

    EXPECT_EQ (engine.bondJumps().load(), 1);
    EXPECT_EQ (engine.bondSlews().load(), 0);
    EXPECT_DOUBLE_EQ (engine.bondPosition(), correctedPosition);

    // Further steps of the same epoch correct nothing.
    engine.applyBondTransport (lead (true, 2, 72));
    EXPECT_DOUBLE_EQ (engine.pendingBondCorrection().load(), -1.0);
}

TEST_F (SelkorEngineBondClock, ARecordWithoutTempoOrAStopEndsWhatTheBondStarted)
{
    engine.applyBondTransport (lead (true, 1, 0));
    engine.takeMidiTransportRequest();   // the next block carries the request out
    // A stop ends the clock and the playing but leaves the instance following, ready for the next
    // start. The record with tempo 0 further down ends the following as well, although it still
    // says playing.
    engine.applyBondTransport (lead (false, 1, 0));
    engine.takeMidiTransportRequest();   // the next block carries the request out
    EXPECT_FALSE (engine.bondStarted());
    EXPECT_FALSE (engine.bondClockRunning().load());
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_TRUE (engine.followsBond().load());

    engine.applyBondTransport (lead (true, 1, 0));
    engine.takeMidiTransportRequest();   // the next block carries the request out
    engine.applyBondTransport (lead (true, 1, 4, 0.0));
    engine.takeMidiTransportRequest();   // the next block carries the request out
    EXPECT_FALSE (engine.bondStarted());
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.followsBond().load());
}

TEST_F (SelkorEngineBondClock, TheBondsStartWaitsForTheNextBlockToResetTheClocks)
{
    // Values that a reset would replace with -1. Applying the record has to leave them alone,
    // since the clocks are reset only when the request is carried out.
    SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (5);
    SelkorEngineTestAccess::crossThread (engine).melodicConditions.rememberedPass.store (2);

    engine.applyBondTransport (lead (true, 1, 0));
    EXPECT_EQ (engine.stepInPattern().load(), 5);
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), 2);

    engine.takeMidiTransportRequest();
    EXPECT_EQ (engine.stepInPattern().load(), -1);
    EXPECT_EQ (engine.melodicConditions().rememberedPass.load(), -1);
}

TEST_F (SelkorEngineBondClock, ARefreshOfAMemberThatIsNotAConsoleStopsFollowing)
{
    engine.applyBondTransport (lead (true, 1, 0));
    engine.takeMidiTransportRequest();   // the next block carries the request out
    // The refresh has to replace this empty mask with all 48 bits, 16 channels for each of three
    // players, so an instance that stops following casts every part again.
    SelkorEngineTestAccess::bondState (engine).bondEmit.store (0);

    engine.refreshBondTransport();
    engine.takeMidiTransportRequest();   // the next block carries the request out

    EXPECT_FALSE (engine.followsBond().load());
    EXPECT_FALSE (engine.bondStarted());
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_EQ (engine.bondEmitMask(), 0xFFFFFFFFFFFFull);
    EXPECT_FALSE (engine.bondFollowerNotLead().load());
    EXPECT_FALSE (engine.bondHandOver().load());
}

//==============================================================================
TEST_F (SelkorEngineBondClock, ASnapshotLeavesOutWhatTheInstanceKeepsForItself)
{
    // Only the root's own level is filtered: showKeyboard is set on a child too, and the snapshot
    // keeps it there. The checks on root at the end make sure that the filtering works on a copy
    // and takes nothing from the live state.
    root.setProperty (ids::showKeyboard, 1, nullptr);
    root.setProperty (ids::windowWidth, 1400, nullptr);
    root.setProperty (ids::channelA, 3, nullptr);
    root.setProperty ("presetName", "Shared", nullptr);
    root.appendChild (juce::ValueTree (ids::unifiedLocal), nullptr);
    auto child = root.getOrCreateChildWithName ("styleOrigin", nullptr);
    child.setProperty (ids::showKeyboard, 1, nullptr);

    const auto snapshot = SelkorEngineTestAccess::bondState (engine).brainHost.makeSnapshot();

    for (const auto& local : { ids::showKeyboard, ids::windowWidth, ids::channelA })
        EXPECT_FALSE (snapshot.hasProperty (local)) << local.toString();

    EXPECT_EQ (snapshot["presetName"].toString(), "Shared");
    EXPECT_FALSE (snapshot.getChildWithName (ids::unifiedLocal).isValid());
    EXPECT_TRUE (snapshot.getChildWithName ("styleOrigin").hasProperty (ids::showKeyboard));
    EXPECT_TRUE (root.hasProperty (ids::showKeyboard));
    EXPECT_TRUE (root.getChildWithName (ids::unifiedLocal).isValid());
}

TEST_F (SelkorEngineBondClock, AConsoleTakesTheLeadsTempoOnlyBeyondHalfAThousandthOfABeat)
{
    struct Case { float own, expected; };

    // 120.0002 is 0.0002 away from the lead, under the limit of 0.0005, and stays; 120.001 is
    // 0.001 away and becomes 120. The lead is stopped in both cases, so its tempo counts without
    // it playing.
    for (auto c : { Case { 120.0002f, 120.0002f }, Case { 120.001f, 120.0f } })
    {
        SCOPED_TRACE (c.own);
        SelkorEngineTestAccess::crossThread (engine).cachedValues.bpm.setValue (c.own, nullptr);
        engine.followLeadTransport (lead (false, 1, 0, 120.0));
        EXPECT_FLOAT_EQ (engine.cachedValues().bpm.get(), c.expected);
    }

    SelkorEngineTestAccess::crossThread (engine).cachedValues.bpm.setValue (100.0f, nullptr);
    // A default record, with none of the fields that lead() fills in, must not touch the
    // instance's own tempo.
    engine.followLeadTransport (BondTransport {});
    EXPECT_FLOAT_EQ (engine.cachedValues().bpm.get(), 100.0f);
}

TEST_F (SelkorEngineBondClock, WithoutAHostTransportNoRequestIsActedOnAndForeignSnapshotsAreRefused)
{
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_FALSE (SelkorEngineTestAccess::bondState (engine).brainHost.requestHostTransport (kind)) << kind;

    EXPECT_FALSE (SelkorEngineTestAccess::bondState (engine).brainHost.adoptSnapshot (juce::ValueTree ("NotSelkor")));
    EXPECT_TRUE (SelkorEngineTestAccess::bondState (engine).brainHost.adoptSnapshot (root.createCopy())) << "a state snapshot is adopted";

    // Read after the adoption, so that only the two calls below can move it: a change noted with
    // true counts one up, one noted with false does not count.
    const auto revision = SelkorEngineTestAccess::bondState (engine).brainHost.stateRevision();
    engine.noteStateChanged (true);
    EXPECT_EQ (SelkorEngineTestAccess::bondState (engine).brainHost.stateRevision(), revision + 1);
    engine.noteStateChanged (false);
    EXPECT_EQ (SelkorEngineTestAccess::bondState (engine).brainHost.stateRevision(), revision + 1);
}
