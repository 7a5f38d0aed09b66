#include "Sequencer/MasterClock.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace
{
    /** A step record of the clock's own, outside any engine's sequencers. */
    struct ClockPart final : Sequencer
    {
        explicit ClockPart (SelkorEngine& owner) : Sequencer (owner, Sequencer::noSequencerCode) {}
        juce::ValueTree getTree() const override { return {}; }

        std::int64_t globalStep() const noexcept { return (std::int64_t) loopSteps * loopCount + currentStep - stepOffset; }
    };

    /** Counts what the clock asks of its owner and answers with the speeds and time it is given. */
    struct RecordingOwner final : MasterClock::Owner
    {
        SpeedFactors speedFactors() const noexcept override { return speeds; }
        void passChanged() noexcept override { ++passChanges; }
        void markersReset() noexcept override { ++resets; }
        void positionJumped() noexcept override { ++jumps; }
        void startPlayback() noexcept override { ++starts; }
        void stopPlayback() noexcept override { ++stops; }
        void takeHostTempo (double bpm) noexcept override { reportedTempo = bpm; }
        void takeHostTimeSignature (int numerator, int denominator) noexcept override
        {
            reportedSignature = { numerator, denominator };
        }
        double nowMs() const noexcept override { return now; }

        SpeedFactors speeds;
        double now = 0.0;
        int passChanges = 0, resets = 0, starts = 0, stops = 0, jumps = 0;
        double reportedTempo = -1.0;
        HostTransport::TimeSignature reportedSignature { -1, -1 };
    };

    /** One clock with its own transport record, parts and owner. The engine only lends the
        parts their owner reference; its own clock never runs here. */
    struct ClockRig
    {
        explicit ClockRig (SelkorEngine& engine) : melodic (engine), rhythm (engine), chord (engine) {}

        ClockPart melodic, rhythm, chord;
        HostTransport transport;
        std::atomic<bool> viewDirty { false };
        RecordingOwner owner;
        MasterClock clock { owner, transport, melodic, rhythm, chord, viewDirty };
    };

    /** 48 kHz and 120 bpm in 4/4 at 1/16: 6000 samples a step, 24000 a quarter note, 16 steps a
        pattern. */
    class MasterClockTest : public testing::Test
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int samplesPerQuarter = 24000;

        ClockRig& fresh()
        {
            rig = std::make_unique<ClockRig> (engineRig.engine);
            return *rig;
        }

        /** The host plays at the block's start sample, whose position follows from it. */
        void hostAt (double quarters, bool playing = true)
        {
            HostTransport::Record record;
            record.isPlaying = playing;
            record.ppqPosition = quarters;
            record.bpm = 120.0;
            rig->transport.update (record);
        }

        void runBlock (std::int64_t startSample, int numSamples, int syncType = 0)
        {
            hostAt ((double) startSample / samplesPerQuarter);

            MasterClock::BlockSteps block;
            block.startSample = startSample;
            block.numSamples = numSamples;
            block.sampleRate = sampleRate;
            block.stepsPerPattern = 16;
            block.syncType = syncType;
            rig->clock.scheduleStepBoundaries (block);
        }

        const MasterClock::Markers& markers() const { return rig->clock.markers(); }

        selkor::test::EngineRig engineRig;
        std::unique_ptr<ClockRig> rig;
    };
}

//==============================================================================
TEST_F (MasterClockTest, BoundariesFallWhereTheBlocksStepsBeginWhateverTheBlockLength)
{
    struct Case
    {
        std::int64_t start;
        int length;
        std::int32_t totalSteps, stepInPattern, pass;
        std::int64_t anchor;
        int passChanges;
    };

    auto& r = fresh();

    // Contiguous blocks of a playing host from the song's start.
    for (auto c : { Case { 0, 4000, 0, 0, 0, 0, 1 },             // a boundary at the first sample
                    Case { 4000, 4000, 1, 1, 0, 6000, 1 },       // 2000 samples in
                    Case { 8000, 4000, 1, 1, 0, 6000, 1 },       // none inside
                    Case { 12000, 13000, 4, 4, 0, 24000, 1 },    // three: 12000, 18000, 24000
                    Case { 25000, 64, 4, 4, 0, 24000, 1 },
                    Case { 25064, 4936, 4, 4, 0, 24000, 1 },     // the next one is the next block's first sample
                    Case { 30000, 64, 5, 5, 0, 30000, 1 },
                    Case { 90000, 6064, 16, 0, 1, 96000, 2 } })  // 15 at 90000, the next pass at 96000
    {
        SCOPED_TRACE (testing::Message() << "block at " << c.start << ", " << c.length << " samples");
        r.viewDirty = false;
        runBlock (c.start, c.length);

        EXPECT_EQ (markers().totalSteps.load(), c.totalSteps);
        EXPECT_EQ (markers().stepInPattern.load(), c.stepInPattern);
        EXPECT_EQ (markers().currentPass.load(), c.pass);
        EXPECT_EQ (r.melodic.anchorTime, c.anchor);
        EXPECT_EQ (r.melodic.samplesPerStep, 6000);
        EXPECT_EQ (r.owner.passChanges, c.passChanges);
        EXPECT_EQ (r.clock.globalStepCounter(), c.totalSteps);
    }

    EXPECT_EQ (r.owner.resets, 1) << "only the block at the song's start resets";
}

TEST_F (MasterClockTest, AnOfferedStepOneAwayCountsOnAndTwoAwayIsAJump)
{
    struct Case { std::int64_t offered, expected; bool jump; };

    // Running on step 10 since sample 60000; the host's next block starts on a boundary at 66000
    // and offers its own step there. Counting on gives 11. A jump tells the owner, which lets
    // steps played before play again.
    for (auto c : { Case { 11, 11, false }, Case { 10, 11, false }, Case { 12, 11, false }, Case { 13, 13, true },
                    Case { 9, 9, true }, Case { 40, 40, true } })
    {
        SCOPED_TRACE (c.offered);
        auto& r = fresh();
        r.clock.advanceStep (10, 0, 16, 60000, 6000);
        ASSERT_EQ (markers().totalSteps.load(), 10);
        EXPECT_EQ (r.owner.jumps, 1) << "the first boundary follows no other";

        hostAt ((double) c.offered / 4.0);
        MasterClock::BlockSteps block;
        block.startSample = 66000;
        block.numSamples = 64;
        block.sampleRate = sampleRate;
        block.stepsPerPattern = 16;
        r.clock.scheduleStepBoundaries (block);

        EXPECT_EQ (markers().totalSteps.load(), c.expected);
        EXPECT_EQ (markers().stepInPattern.load(), (std::int32_t) (c.expected % 16));
        EXPECT_EQ (markers().currentPass.load(), (std::int32_t) (c.expected / 16));
        EXPECT_EQ (r.melodic.anchorTime, 66000);
        EXPECT_EQ (r.owner.passChanges, c.expected < 16 ? 1 : 2);
        EXPECT_EQ (r.owner.jumps, c.jump ? 2 : 1);
    }
}

TEST_F (MasterClockTest, AFollowerAtAnotherSpeedKeepsItsOwnBoundaries)
{
    struct Case { std::int64_t master, boundary, rhythmStep, rhythmAnchor, chordStep, chordAnchor; };

    auto& r = fresh();
    r.owner.speeds = { 1.0f, 2.0f, 0.5f };   // rhythm at 1/32, chord at 1/8 against the melodic 1/16

    // The chord keeps its anchor while the master only moves on by one; after the jump to 21 its
    // step 10 began half a chord step (6000 samples) before the boundary.
    for (auto c : { Case { 10, 60000, 20, 60000, 5, 60000 }, Case { 11, 66000, 22, 66000, 5, 60000 },
                    Case { 12, 72000, 24, 72000, 6, 72000 }, Case { 13, 78000, 26, 78000, 6, 72000 },
                    Case { 21, 84000, 42, 84000, 10, 78000 } })
    {
        SCOPED_TRACE (c.master);
        r.clock.advanceStep (c.master, 0, 16, c.boundary, 6000);

        EXPECT_EQ (markers().totalSteps.load(), c.master);
        EXPECT_TRUE (markers().rhythmClockActive.load() && markers().chordClockActive.load());
        EXPECT_EQ (r.rhythm.globalStep(), c.rhythmStep);
        EXPECT_EQ (r.rhythm.anchorTime, c.rhythmAnchor);
        EXPECT_EQ (r.rhythm.samplesPerStep, 3000);
        EXPECT_EQ (r.chord.globalStep(), c.chordStep);
        EXPECT_EQ (r.chord.anchorTime, c.chordAnchor);
        EXPECT_EQ (r.chord.samplesPerStep, 12000);
    }

    // 6000 samples after the jump: two rhythm steps and one chord step on.
    r.clock.updatePartPositions (90000);
    EXPECT_EQ (markers().rhythmGlobalStep.load(), 44);
    EXPECT_EQ (markers().chordGlobalStep.load(), 11);
}

TEST_F (MasterClockTest, TheMidiClockGivesThePositionBetweenItsTicks)
{
    struct Case { bool running; std::int64_t ticks; double lastTickMs, intervalMs, nowMs, quarters; };

    // 48 ticks are two quarter notes; between ticks the part of the interval gone since the last
    // one is added, never a whole tick.
    for (auto c : { Case { true, 48, 1000.0, 20.0, 1010.0, 48.5 / 24.0 }, Case { true, 48, 1000.0, 20.0, 1100.0, 48.999 / 24.0 },
                    Case { true, 47, 1000.0, 20.0, 990.0, 47.0 / 24.0 }, Case { true, 48, 1000.0, 0.0, 1010.0, 2.0 },
                    Case { true, -1, 1000.0, 20.0, 1010.0, 0.0 }, Case { false, 48, 1000.0, 20.0, 1010.0, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.ticks << " ticks at " << c.nowMs << " ms, running " << c.running);
        auto& r = fresh();
        auto& input = r.clock.midiClock();
        input.running = c.running;
        input.tickCount = c.ticks;
        input.lastTickMs = c.lastTickMs;
        input.tickIntervalMs = c.intervalMs;
        input.tempoBpm = 125.0;
        r.owner.now = c.nowMs;

        r.clock.updateStandaloneTransport (512, 2, sampleRate, { 90.0, 3, 4 });

        EXPECT_EQ (r.transport.isPlaying(), c.running);
        EXPECT_NEAR (r.transport.ppqPosition(), c.quarters, 1e-12);
        EXPECT_EQ (r.transport.bpm(), 125.0) << "the MIDI clock's tempo, not the state's";
        EXPECT_EQ (r.transport.timeSignature().numerator, 3);
        EXPECT_EQ (r.transport.timeInSamples(), (std::int64_t) (c.quarters * 60.0 / 125.0 * sampleRate));
    }
}

TEST_F (MasterClockTest, UnderMidiClockSyncTheTicksSayWhereTheSongStands)
{
    struct Case { int syncType; std::int64_t ticks; std::int32_t step; int resets; };

    // The host record stands at 2.1 quarter notes (step 8.4): the block's first boundary is 3600
    // samples in. Under MIDI clock sync its step comes from the ticks, and no tick yet (or tick 0)
    // is the song's start, which stops the markers before the boundary starts them again.
    for (auto c : { Case { 0, -1, 8, 0 }, Case { 0, 24, 8, 0 }, Case { 2, 24, 4, 0 }, Case { 2, 30, 5, 0 },
                    Case { 2, 0, 0, 1 }, Case { 2, -1, 0, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "sync " << c.syncType << ", " << c.ticks << " ticks");
        auto& r = fresh();
        r.clock.midiClock().tickCount = c.ticks;
        hostAt (2.1);

        MasterClock::BlockSteps block;
        block.startSample = 1000;
        block.numSamples = 4000;
        block.sampleRate = sampleRate;
        block.stepsPerPattern = 16;
        block.syncType = c.syncType;
        r.clock.scheduleStepBoundaries (block);

        EXPECT_EQ (markers().totalSteps.load(), c.step);
        EXPECT_EQ (r.melodic.anchorTime, 4600);
        EXPECT_EQ (r.owner.resets, c.resets);
    }
}

//==============================================================================
TEST_F (MasterClockTest, AResetStopsEveryMarkerAndStepRecord)
{
    auto& r = fresh();
    r.owner.speeds = { 1.0f, 2.0f, 0.5f };
    runBlock (6000, 13000);   // steps 0, 1 and 2 at 6000, 12000 and 18000
    r.clock.updatePartPositions (19000);
    ASSERT_EQ (markers().totalSteps.load(), 2);
    ASSERT_EQ (markers().rhythmGlobalStep.load(), 4);
    ASSERT_EQ (r.owner.resets, 0);

    r.clock.resetMarkers();

    EXPECT_EQ (r.owner.resets, 1);
    EXPECT_EQ (r.clock.globalStepCounter(), -1);

    for (auto* marker : { &markers().stepInPattern, &markers().totalSteps, &markers().currentPass, &markers().passMarker })
        EXPECT_EQ (marker->load(), -1);

    EXPECT_FALSE (markers().rhythmClockActive.load() || markers().chordClockActive.load());
    EXPECT_EQ (markers().rhythmGlobalStep.load(), -1);
    EXPECT_EQ (markers().chordGlobalStep.load(), -1);

    for (const auto* part : { &r.melodic, &r.rhythm, &r.chord })
    {
        EXPECT_EQ (part->currentStep, -1);
        EXPECT_EQ (part->anchorTime, -1);
        EXPECT_EQ (part->loopCount, 0);
    }

    // A block at or before the song's start stops them too.
    runBlock (6000, 4000);
    ASSERT_EQ (markers().totalSteps.load(), 0);
    r.viewDirty = false;
    hostAt (-1.125);   // step -4.5: no boundary falls inside the block

    MasterClock::BlockSteps beforeTheStart;
    beforeTheStart.numSamples = 64;
    beforeTheStart.sampleRate = sampleRate;
    beforeTheStart.stepsPerPattern = 16;
    r.clock.scheduleStepBoundaries (beforeTheStart);

    EXPECT_EQ (r.owner.resets, 2);
    EXPECT_EQ (markers().stepInPattern.load(), -1);
    EXPECT_TRUE (r.viewDirty.load());

    // Prepared: the own clock's rate, and the mark no reset produces.
    r.clock.prepare (44100.0);
    EXPECT_EQ (r.owner.resets, 3);
    EXPECT_EQ (markers().passMarker.load(), -99);
    EXPECT_DOUBLE_EQ (r.clock.internalTransport().secondsPerSample, 1.0 / 44100.0);
}

TEST_F (MasterClockTest, StopRunsInEveryStoppedBlockAndARequestOnce)
{
    struct Case { bool hostPlaying, enginePlaying; int starts, stops; };

    for (auto c : { Case { true, false, 1, 0 }, Case { true, true, 0, 0 }, Case { false, true, 0, 1 },
                    Case { false, false, 0, 1 } })
    {
        SCOPED_TRACE (testing::Message() << "host playing " << c.hostPlaying << ", engine playing " << c.enginePlaying);
        auto& r = fresh();
        selkor::test::FakePlayHead playHead;
        playHead.play (120.0);
        playHead.info.setIsPlaying (c.hostPlaying);

        r.clock.updatePluginTransport (&playHead, { 120.0, 4, 4 }, c.enginePlaying);

        EXPECT_EQ (r.owner.starts, c.starts);
        EXPECT_EQ (r.owner.stops, c.stops);
    }

    // A request is carried out by the next block, once; a stop before it replaces a start.
    auto& r = fresh();
    r.clock.requestTransportChange (true);
    r.clock.requestTransportChange (false);
    r.clock.takeTransportRequest();
    r.clock.takeTransportRequest();
    EXPECT_EQ (r.owner.starts, 0);
    EXPECT_EQ (r.owner.stops, 1);

    // A MIDI stop while nothing plays or waits to start asks for no stop.
    EXPECT_FALSE (r.clock.stopMidiClock (false));
    r.clock.startMidiClock();
    EXPECT_TRUE (r.clock.stopMidiClock (false)) << "a start still waiting is stopped";
    r.clock.takeTransportRequest();
    EXPECT_EQ (r.owner.stops, 2);
    EXPECT_FALSE (r.clock.midiClock().running.load());
}

TEST_F (MasterClockTest, AHostsTempoAndMetreReachTheOwnerOnlyWhenTheyDifferFromTheState)
{
    struct Case { double hostBpm; int numerator, denominator; double reportedTempo; int reportedNumerator, reportedDenominator; };

    // The state holds 120 bpm in 4/4. A host's 0 bpm reads as the default tempo, its 0/0 as 1/4.
    for (auto c : { Case { 120.0, 4, 4, -1.0, -1, -1 }, Case { 120.0 + 1e-10, 4, 4, -1.0, -1, -1 },
                    Case { 97.5, 4, 4, 97.5, -1, -1 }, Case { 0.0, 4, 4, StepClock::defaultTempo, -1, -1 },
                    Case { 120.0, 7, 8, -1.0, 7, 8 }, Case { 120.0, 0, 0, -1.0, 1, 4 } })
    {
        SCOPED_TRACE (testing::Message() << c.hostBpm << " bpm, " << c.numerator << "/" << c.denominator);
        auto& r = fresh();
        selkor::test::FakePlayHead playHead;
        playHead.play (c.hostBpm, c.numerator, c.denominator);

        r.clock.updatePluginTransport (&playHead, { 120.0, 4, 4 }, true);

        EXPECT_DOUBLE_EQ (r.owner.reportedTempo, c.reportedTempo);
        EXPECT_EQ (r.owner.reportedSignature.numerator, c.reportedNumerator);
        EXPECT_EQ (r.owner.reportedSignature.denominator, c.reportedDenominator);
        EXPECT_TRUE (r.transport.isPlaying());
    }

    // Without a play head the record stays as it was.
    auto& r = fresh();
    r.clock.updatePluginTransport (nullptr, { 120.0, 4, 4 }, false);
    EXPECT_EQ (r.transport.updateCount(), 0);
    EXPECT_EQ (r.owner.stops, 1);
}
