/*
 * Plays short melodic patterns through the engine's real block processing and checks the samples,
 * channels and velocities of the MIDI that comes out. A rig binds settings and step lanes, then
 * its run builds one snapshot, walks a fake play head through consecutive blocks and turns their
 * event offsets into absolute samples. Lanes therefore have to be set before the run starts. Some
 * tests read the engine's note-state table instead, where the rest of a note's length stays
 * visible after a block. The last test counts allocations while blocks are processed.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
    /** A note or controller event at its absolute sample. */
    struct Sent
    {
        std::int64_t sample;
        // Both flags are false for a controller event, which is how the automation test tells
        // controllers from notes.
        bool noteOn, noteOff;
        int channel, number, value;
    };

    // Automation lane n is switched per step by the step record's value at 11 + n, so lane 0 sits
    // at index 11.
    constexpr int firstLaneOfAutomation = 11;
    constexpr int d = 6000;   // samples a step at 120 bpm and 48 kHz

    /** 16 melodic steps at 120 bpm and 48 kHz (6000 samples a step); device A on channel 1,
        device B on channel 2, accents at 100, "NOTE:VELOCITY" 80 and "NOTE:LENGTH" 50. The 60 Hz
        tick is stopped, so only the test builds snapshots. */
    struct MelodicRig : selkor::test::EngineRig
    {
        // Rate and tempo make a step 6000 samples, and with swing at 50 step n is expected at n x
        // 6000. Changing one of them invalidates the sample numbers in the tests below.
        MelodicRig()
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            engine.melodicSequencer.patternStepCount.store (16);
            engine.rhythmSequencer.patternLength.store (16);
            bind (engine.cachedValues().channelA, 1);
            bind (engine.cachedValues().channelB, 2);
            bind (engine.cachedValues().baseAccent, 100);
            bind (engine.cachedValues().swing, 50.0f);
            bind (engine.melodicSequencer.noteVelocity, 80);
            bind (engine.melodicSequencer.noteLength, 50);
        }

        // The play head is a member of this struct and is destroyed before the base that holds the
        // processor, so the processor's pointer to it has to be cleared first.
        ~MelodicRig() { processor->setPlayHead (nullptr); }

        void set (int step, int lane, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) lane], value);
        }

        void setMicro (int step, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) MelodicStepRecord::micro], value);
        }

        /** Runs blocks of blockSize from sample 0 up to samples; every note and controller event. */
        std::vector<Sent> run (std::int64_t samples, int blockSize = 512,
                               const std::function<void (int)>& beforeBlock = {})
        {
            engine.buildSnapshot (false);
            std::vector<Sent> sent;
            int block = 0;

            // The last block may reach past samples: a run of 7 steps (42000) ends with the block
            // starting at 41984, so step 7's onset at 42000 is still in the result.
            for (std::int64_t start = 0; start < samples; start += blockSize, ++block)
            {
                if (beforeBlock)
                    beforeBlock (block);

                // A quarter note is 24000 samples at this tempo. The position is computed from
                // start and not summed up, so no rounding error builds up over a long run.
                playHead.info.setPpqPosition ((double) start / 24000.0);
                juce::AudioBuffer<float> audio (2, blockSize);
                juce::MidiBuffer midi;
                engine.processBlock (audio, midi);

                for (const auto metadata : midi)
                {
                    const auto message = metadata.getMessage();
                    const auto at = start + metadata.samplePosition;

                    // JUCE's isNoteOn is false for a note-on of velocity 0, so such a message
                    // would be recorded as a note-off.
                    if (message.isNoteOnOrOff())
                        sent.push_back ({ at, message.isNoteOn(), ! message.isNoteOn(), message.getChannel(),
                                          message.getNoteNumber(), message.getVelocity() });
                    else if (message.isController())
                        sent.push_back ({ at, false, false, message.getChannel(), message.getControllerNumber(),
                                          message.getControllerValue() });
                }
            }

            return sent;
        }

        // The order is kept, so an index into the result counts strikes and not steps: a ratcheted
        // step takes two places, a muted one none.
        static std::vector<Sent> noteOns (const std::vector<Sent>& sent)
        {
            std::vector<Sent> ons;

            for (const auto& s : sent)
                if (s.noteOn)
                    ons.push_back (s);

            return ons;
        }

        /** An automation lane on the melodic clock without a channel of its own: a controller
            number with value 100 % wherever it fires, firing at every step. */
        void automationLane (int lane, int controller)
        {
            auto& record = engine.automationLanes.lanes[(size_t) lane];
            enum Number { type = 10, number = 11, channel = 12, minimum = 13, maximum = 14, rangeMin = 16, rangeMax = 17,
                          clock = 18 };
            // Type 1 is a plain controller. With a step range of 0 to 100 and an output range of 0
            // to 127, the step number 100 sends 127.
            bind (record.numbers[type], 1);
            bind (record.numbers[number], controller);
            bind (record.numbers[channel], 0);
            bind (record.numbers[minimum], 0);
            bind (record.numbers[maximum], 127);
            bind (record.numbers[rangeMin], 0);
            bind (record.numbers[rangeMax], 100);
            bind (record.numbers[clock], 0);

            for (auto& step : record.stepNumbers)
                bind (step, 100);

            // Having a value is not enough for the lane to fire; its entry in the pattern steps
            // has to be set as well.
            for (int s = 0; s < 16; ++s)
                set (s, firstLaneOfAutomation + lane, 100);
        }

        selkor::test::FakePlayHead playHead;
    };

    struct SelkorEngineMelodicPlayback : testing::Test, MelodicRig {};
}

TEST_F (SelkorEngineMelodicPlayback, NoteLengthsFollowTiesLegatoSlidesAndSwing)
{
    struct Case
    {
        const char* name;
        std::function<void (MelodicRig&)> build;
        std::int64_t expected;
    };

    // With 6000 samples a step, three tied steps last 2 x 6000 plus half a step, 15000, and a
    // glide into another note adds 300. A note running into the same pitch lasts 12 samples past
    // its step. Sliding out at 100 % fills two steps less 250, and 250 is also the shortest note.
    // A micro-timing of -96 is 96 / 384 of a step, 1500 samples, so the note before that step
    // stops 250 short of 4500.
    const std::vector<Case> cases {
        { "tied over three steps, 50 % on the last",
          [] (MelodicRig& t) { t.set (0, slideLane, 1); t.set (1, slideLane, 1); t.set (3, muteLane, 1); },
          15000 },
        { "tied, the last step gliding into another note",
          [] (MelodicRig& t)
          { t.set (0, slideLane, 1); t.set (1, slideLane, 1); t.set (2, slideLane, 1); t.set (3, keyLane, 2);
            t.set (4, muteLane, 1); },
          15300 },
        { "held into the same note: legato",
          [] (MelodicRig& t) { t.set (2, muteLane, 1); },
          6012 },
        { "sliding out into a muted step at 100 %",
          [] (MelodicRig& t)
          { t.bind (t.engine.melodicSequencer.noteLength, 100); t.set (0, slideLane, 1); t.set (1, muteLane, 1);
            t.set (2, muteLane, 1); },
          11750 },
        { "sliding out into a step of device B at 100 %",
          [] (MelodicRig& t)
          { t.bind (t.engine.melodicSequencer.noteLength, 100); t.set (0, slideLane, 1); t.set (1, deviceLane, 1);
            t.set (2, muteLane, 1); },
          11750 },
        { "no length at all, another note next: the shortest note",
          [] (MelodicRig& t) { t.bind (t.engine.melodicSequencer.noteLength, 0); t.set (1, keyLane, 2); },
          250 },
        { "a whole step before a note moved a quarter step early",
          [] (MelodicRig& t)
          { t.bind (t.engine.melodicSequencer.noteLength, 100); t.set (1, keyLane, 2); t.setMicro (1, -96); },
          6000 - 1500 - 250 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MelodicRig t;
        c.build (t);

        // The note-state entry holds the note's end, counted down by each block's length.
        const auto ons = noteOns (t.run (64, 64));
        ASSERT_EQ (ons.size(), 1u);
        ASSERT_EQ (ons[0].sample, 0);
        // One block of 64 has already been taken off the entry: a note of 15000 samples now holds
        // 14936, and adding 64 gives its end counted from the onset at 0. Row 0 is channel 1.
        EXPECT_EQ (t.engine.blockNoteStates()[0][(size_t) ons[0].number].dueOffset + 64, c.expected);
    }
}

TEST_F (SelkorEngineMelodicPlayback, DeviceVelocityRestrikesAndRatchets)
{
    set (1, deviceLane, 1);
    set (2, accentLane, 1);
    set (3, keyLane, 2);
    set (4, keyLane, 2);
    set (5, ratchetLane, 1);
    set (5, keyLane, 5);
    set (6, muteLane, 1);

    const auto sent = run (7 * d);
    const auto ons = noteOns (sent);
    // Steps 0 to 5 give seven strikes, as the ratchet counts twice; the last block can add step
    // 7's onset.
    ASSERT_GE (ons.size(), 7u);

    EXPECT_EQ (ons[0].sample, 0);
    EXPECT_EQ (ons[0].channel, 1);
    EXPECT_EQ (ons[0].value, 80) << "unaccented: base x velocity percentage / 100";
    EXPECT_EQ (ons[1].sample, d);
    EXPECT_EQ (ons[1].channel, 2) << "the device lane sends the step to device B";
    EXPECT_EQ (ons[2].value, 100) << "accented: the base velocity";

    // Steps 3 and 4 sound the same note: the held note ends one sample before it is struck again.
    const auto restrike = std::find_if (sent.begin(), sent.end(), [] (const Sent& s) { return s.noteOff && s.sample == 4 * d - 1; });
    // By its length the note of step 3 would run 12 samples past step 4, as in the 6012 case
    // above. The new onset at 24000 cuts it to 23999.
    EXPECT_NE (restrike, sent.end());
    EXPECT_EQ (ons[4].sample, 4 * d);

    // The ratchet's second strike follows a quarter step later: the note ends one sample
    // before it and sounds again one sample after.
    EXPECT_EQ (ons[5].sample, 5 * d);
    // In numbers: struck at 30000, ended at 31499 and struck again at 31501.
    EXPECT_EQ (ons[6].sample, 5 * d + d / 4 + 1);
    EXPECT_EQ (ons[6].number, ons[5].number);
    const auto secondStrike = std::find_if (sent.begin(), sent.end(), [&] (const Sent& s)
                                            { return s.noteOff && s.number == ons[5].number && s.sample == 5 * d + d / 4 - 1; });
    EXPECT_NE (secondStrike, sent.end());
}

TEST_F (SelkorEngineMelodicPlayback, DeviceBEntersItsNotesWithSourceOne)
{
    set (0, deviceLane, 1);
    set (1, muteLane, 1);
    const auto sent = run (512);
    const auto ons = noteOns (sent);
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].channel, 2);
    // Rows count from 0, so channel 2 is row 1. The source keeps the device apart from the
    // channel.
    EXPECT_EQ (engine.blockNoteStates()[1][(size_t) ons[0].number].source, 1);
}

TEST_F (SelkorEngineMelodicPlayback, MutedStepsSendTheirAutomationOnChannelOne)
{
    // Device A is moved off channel 1, so a controller on channel 1 cannot have taken the device's
    // channel.
    bind (engine.cachedValues().channelA, 5);
    automationLane (0, 20);
    set (0, muteLane, 1);
    set (1, muteLane, 1);

    // The last block starts at 11264 and ends before 11776. Step 2 at 12000 is not muted, and its
    // note-on would fail the check below.
    const auto sent = run (2 * d - 512);   // up to the block before step 2's

    for (const auto& on : noteOns (sent))
        ADD_FAILURE() << "note-on at " << on.sample << " on " << on.channel << "/" << on.number;

    std::vector<int> controllerChannels;

    for (const auto& s : sent)
        if (! s.noteOn && ! s.noteOff && s.number == 20)
            controllerChannels.push_back (s.channel);

    ASSERT_FALSE (controllerChannels.empty());
    EXPECT_EQ (controllerChannels.front(), 1);
}

TEST_F (SelkorEngineMelodicPlayback, TheMelodicMuteSendsNoNote)
{
    engine.parameters.getParameter ("MELODIC:MUTE")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (noteOns (run (4 * d)).empty());
}

TEST_F (SelkorEngineMelodicPlayback, AClosedInputGateSilencesTheLine)
{
    bind (engine.cachedValues().outputMode, 1);
    // The run hands the engine empty MIDI buffers, so no incoming note can open the gate.
    EXPECT_TRUE (noteOns (run (4 * d)).empty());
}

TEST_F (SelkorEngineMelodicPlayback, AnEarlyStepPlaysOnceInTheBlockOfItsShiftedStart)
{
    // Both sizes have a block starting at 3584 that holds the shifted onset 3594, while the
    // unshifted start 6000 lies in a later block.
    for (const auto blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        MelodicRig t;
        t.set (1, keyLane, 4);
        t.setMicro (1, -154);   // 0.4 step early: nint (-154 / 384 x 6000) = -2406

        const auto ons = noteOns (t.run (4 * d, blockSize));
        int count = 0;

        // The window leaves out step 0's note and everything from step 2 on. A second hit would
        // mean the step also sounded in another block, such as that of its unshifted start.
        for (const auto& on : ons)
            if (on.sample > 0 && on.sample < 2 * d && on.number == ons[0].number + 4)
            {
                ++count;
                EXPECT_EQ (on.sample, d - 2406);
            }

        EXPECT_EQ (count, 1);
    }
}

TEST_F (SelkorEngineMelodicPlayback, StepsMicroTimedEitherWayInBothPatternsStartAtTheSameSamplesInBlocksOfAnySize)
{
    // The latest and the earliest micro-timing on alternate steps, the other way round in the
    // anti-pattern, which the phrase lane picks on every fourth step: a block looks half a step
    // either side of its own samples for a step that might start in it.
    const auto setUp = [] (MelodicRig& t)
    {
        for (int s = 0; s < 16; ++s)
        {
            t.set (s, keyLane, s % 5);
            t.set (s, phraseLane, s % 4 == 1 ? 1 : 0);
            t.setMicro (s, s % 2 == 0 ? 191 : -192);
            t.bind (t.engine.melodicSequencer.antiSteps[(size_t) s].values[(size_t) MelodicStepRecord::micro],
                    s % 2 == 0 ? -192 : 191);
        }
    };

    // Runs with different block sizes overshoot the requested length by different amounts, so
    // onsets are compared up to three pattern lengths, 288000 samples.
    const auto onsOf = [] (const std::vector<Sent>& sent)
    {
        std::vector<std::pair<std::int64_t, int>> ons;

        for (const auto& s : noteOns (sent))
            if (s.sample < 3 * 16 * d)
                ons.emplace_back (s.sample, s.number);

        return ons;
    };

    MelodicRig reference;
    setUp (reference);
    const auto inWholeBlocks = onsOf (reference.run (3 * 16 * d + 2048, 512));

    // nint (191 / 384 x 6000) = 2984 late, -192 / 384 x 6000 = 3000 early; step 1 plays the
    // anti-pattern's 191.
    const auto sounds = [&inWholeBlocks] (std::int64_t sample)
    {
        return std::any_of (inWholeBlocks.begin(), inWholeBlocks.end(), [sample] (const auto& on) { return on.first == sample; });
    };

    // Step 2 is late at 96000 + 12000 + 2984 = 110984 and step 3 early at 96000 + 18000 - 3000 =
    // 111000: 16 samples apart and still in step order.
    EXPECT_TRUE (sounds (16 * d + 2 * d + 2984));
    EXPECT_TRUE (sounds (16 * d + 3 * d - 3000));
    EXPECT_TRUE (sounds (16 * d + d + 2984)) << "the anti-pattern's micro-timing";
    EXPECT_GE (inWholeBlocks.size(), 2u * 16u);

    // 17 does not divide 6000, so its block edges fall at changing places within the steps.
    for (const auto blockSize : { 16, 17, 64, 2048 })
    {
        SCOPED_TRACE (blockSize);
        MelodicRig t;
        setUp (t);
        EXPECT_EQ (onsOf (t.run (3 * 16 * d + 2048, blockSize)), inWholeBlocks);
    }
}

TEST_F (SelkorEngineMelodicPlayback, SlideLengthsMarkTheLastStepOfEachSlidingNote)
{
    set (2, slideLane, 1);
    set (3, muteLane, 1);
    set (6, slideLane, 1);
    set (7, keyLane, 3);   // a glide into another note of the same routing: no slide out
    engine.buildSnapshot (false);

    int first = -1;
    const auto lengths = engine.slideLengths (0, &first);
    ASSERT_EQ (lengths.size(), 16u);
    EXPECT_EQ (first, 0);

    // Step 2 slides out into the muted step 3 and carries the note length of 50; step 6 glides
    // into another note and stays at 0.
    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (lengths[(size_t) s], s == 2 ? 50 : 0) << s;
}

TEST_F (SelkorEngineMelodicPlayback, BusyBlocksAllocateNothing)
{
    for (int s = 0; s < 16; ++s)
    {
        set (s, keyLane, s % 12);
        set (s, ratchetLane, s % 2);
        set (s, slideLane, s % 3 == 0 ? 1 : 0);
        setMicro (s, (s % 5) * 20 - 40);
    }

    automationLane (0, 21);
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);

    for (int v = 0; v < SelkorEngine::numRhythmVoices; ++v)
        engine.rhythmSequencer.voices[(size_t) v].settings[RhythmVoiceRecord::note].store (36 + v);

    engine.buildSnapshot (false);

    juce::AudioBuffer<float> audio (2, 64);
    juce::MidiBuffer midi;
    // Space is reserved up front and kept by clear, so adding events need not grow the buffer
    // inside the counted region.
    midi.ensureSize (2048);

    const auto runBlock = [&] (int block)
    {
        playHead.info.setPpqPosition (block * 64 / 24000.0);
        midi.clear();

        if (block % 50 == 0)
            engine.requestRhythmAudition (block % 21);

        engine.processBlock (audio, midi);
        return midi.getNumEvents();
    };

    // The first block runs before counting starts, so whatever it sets up once is left out of the
    // result.
    runBlock (0);
    int events = 0, allocations = 0;

    {
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        // These 1000 blocks cover 64000 samples, a little over ten steps, with an audition request
        // at every fiftieth block.
        for (int block = 1; block <= 1000; ++block)
            events += runBlock (block);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (events, 50) << "the line kept the blocks busy";
}
