#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"
#include "Support/NotePairingCheck.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
    /** A note event at its absolute sample. */
    struct Sent
    {
        std::int64_t sample;
        bool noteOn;
        int channel, note, velocity;

        bool operator== (const Sent& other) const
        {
            return sample == other.sample && noteOn == other.noteOn && channel == other.channel
                && note == other.note && velocity == other.velocity;
        }
    };

    void PrintTo (const Sent& sent, std::ostream* out)
    {
        *out << (sent.noteOn ? "on " : "off ") << sent.channel << "/" << sent.note << " v" << sent.velocity << " @"
             << sent.sample;
    }

    using V = RhythmVoiceRecord;

    /** 16 rhythm steps at 120 bpm and 48 kHz (6000 samples a step) in 512-sample blocks; voice 0
        plays note 36 on channel 10. */
    class SelkorEngineRhythmScheduling : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineRhythmScheduling()
        {
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            engine.prepareToPlay (48000.0, blockSize);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            engine.melodicSequencer.patternStepCount.store (16);
            engine.rhythmSequencer.patternLength.store (16);
            engine.rhythmSequencer.rhythmChannel.store (10);
            voice().settings[V::note].store (36);
            voice().route.channel.store (10);

            // Only the rhythm part sounds: the melodic line of empty steps would play too.
            engine.parameters.getParameter ("MELODIC:MUTE")->setValueNotifyingHost (1.0f);
        }

        ~SelkorEngineRhythmScheduling() override { processor->setPlayHead (nullptr); }

        RhythmVoiceRecord& voice (int index = 0) { return engine.rhythmSequencer.voices[(size_t) index]; }
        std::atomic<std::int32_t>& step (int index, int value, int voiceIndex = 0)
        {
            return voice (voiceIndex).steps[(size_t) index][(size_t) value];
        }

        void trig (std::initializer_list<int> steps, int voiceIndex = 0)
        {
            for (auto index : steps)
                step (index, V::trig, voiceIndex).store (1);
        }

        /** The tests write the voices' tables directly, in place of a publication: mark the
            step cache stale as the publication does, then build the snapshot playback reads. */
        void publishTables()
        {
            SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
            engine.buildSnapshot (false);
        }

        /** Publishes the tables, then runs blocks covering the samples; the events they send. */
        std::vector<Sent> play (std::int64_t samples)
        {
            publishTables();
            return run (0, samples);
        }

        /** Runs the blocks from sample from up to sample to, the host moving on with them. */
        std::vector<Sent> run (std::int64_t from, std::int64_t to, int size = blockSize)
        {
            std::vector<Sent> sent;

            for (std::int64_t start = from; start < to; start += size)
            {
                playHead.info.setPpqPosition ((double) start / 24000.0);
                juce::AudioBuffer<float> audio (2, size);
                juce::MidiBuffer midi;
                engine.processBlock (audio, midi);

                for (const auto metadata : midi)
                {
                    const auto message = metadata.getMessage();

                    if (message.isNoteOnOrOff())
                        sent.push_back ({ start + metadata.samplePosition, message.isNoteOn(), message.getChannel(),
                                          message.getNoteNumber(), message.getVelocity() });
                }
            }

            return sent;
        }

        std::vector<Sent> noteOns (const std::vector<Sent>& sent)
        {
            std::vector<Sent> ons;

            for (const auto& s : sent)
                if (s.noteOn)
                    ons.push_back (s);

            return ons;
        }

        /** Schedules step 0 of the first pass at sample 10 of a block, as the block work would;
            the demo synthesizer's queue is left as the step filled it. */
        juce::MidiBuffer scheduleFirstStep()
        {
            publishTables();
            SelkorEngineTestAccess::clockMarkers (engine).rhythmClockActive = true;

            juce::MidiBuffer midi;
            const auto context = engine.makeRhythmStepContext (midi, blockSize, 0, 6000);
            engine.scheduleRhythmStep (context, 0, 0, 10, 0);
            return midi;
        }

        const DemoSynth::EventList& demoEvents() const { return engine.demoSynth.queuedEvents(); }

        static constexpr int blockSize = 512;
        selkor::test::FakePlayHead playHead;
    };
}

TEST_F (SelkorEngineRhythmScheduling, HitsSoundOnTheirStepsWithTheDefaultLength)
{
    trig ({ 0, 4 });

    EXPECT_EQ (play (30000), (std::vector<Sent> { { 0, true, 10, 36, 80 }, { 3000, false, 10, 36, 0 },
                                                  { 24000, true, 10, 36, 80 }, { 27000, false, 10, 36, 0 } }));
    EXPECT_EQ (engine.rhythmNoteOnCount().load(), 2);
    EXPECT_EQ (engine.voiceCurrentSteps()[0].load(), 4);
}

TEST_F (SelkorEngineRhythmScheduling, MicroTimingAndNudgeMoveTheHits)
{
    trig ({ 0, 4 });
    step (4, V::micro).store (96);
    voice().voiceNudge.store (10);

    const auto ons = noteOns (play (32000));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].sample, 600);
    EXPECT_EQ (ons[1].sample, 24000 + 600 + 1500);
}

TEST_F (SelkorEngineRhythmScheduling, ARatchetAddsANoteAnEighthStepLaterAtTheAccentVelocity)
{
    trig ({ 0 });
    step (0, V::ratchet).store (1);

    EXPECT_EQ (noteOns (play (4000)), (std::vector<Sent> { { 0, true, 10, 36, 80 }, { 750, true, 10, 36, 110 } }));
}

TEST_F (SelkorEngineRhythmScheduling, IntervalsStackNotesAndSkipThoseAbove127)
{
    struct Case { int note; std::int64_t intervals; std::vector<int> expected; };

    for (const auto& c : { Case { 36, 4 | (7 << 7), { 36, 40, 43 } }, Case { 120, 4 | (8 << 7), { 120, 124 } } })
    {
        engine.prepareToPlay (48000.0, blockSize);
        voice().settings[V::note].store (c.note);
        trig ({ 0 });
        step (0, V::intervalsLow).store ((std::int32_t) c.intervals);

        std::vector<int> notes;

        for (const auto& s : noteOns (play (blockSize)))
            notes.push_back (s.note);

        EXPECT_EQ (notes, c.expected) << "note " << c.note;
    }
}

TEST_F (SelkorEngineRhythmScheduling, ALengthEndsBeforeAnEarlierNextHitUnlessItOverlapsOnPurpose)
{
    struct Case { int length, nextMicro; std::int64_t expectedOff; };

    for (auto c : { Case { 100, -96, 4250 }, Case { 150, 0, 9000 } })
    {
        engine.prepareToPlay (48000.0, blockSize);
        trig ({ 0, 1 });
        step (0, V::length).store (c.length);
        step (1, V::stepNote).store (38);
        step (1, V::micro).store (c.nextMicro);

        std::int64_t off = -1;

        for (const auto& s : play (12000))
            if (! s.noteOn && s.note == 36)
                off = s.sample;

        EXPECT_EQ (off, c.expectedOff) << "len " << c.length;
    }
}

TEST_F (SelkorEngineRhythmScheduling, AStepScheduledTwiceSoundsOnce)
{
    trig ({ 0 });
    publishTables();
    SelkorEngineTestAccess::clockMarkers (engine).rhythmClockActive = true;

    juce::MidiBuffer midi;
    const auto context = engine.makeRhythmStepContext (midi, blockSize, 0, 6000);
    EXPECT_EQ (engine.scheduleRhythmStep (context, 0, 0, 10, 0), 1);
    EXPECT_EQ (engine.scheduleRhythmStep (context, 0, 0, 10, 0), 1);
    EXPECT_EQ (midi.getNumEvents(), 1);
}

namespace
{
    /** One case of the note-entry table, on an engine of its own. */
    class NoteEntryRun final : public SelkorEngineRhythmScheduling
    {
    public:
        void TestBody() override {}

        /** Voice 1 plays voice 0's note on voice 0's channel. */
        void shareVoiceZerosKey()
        {
            voice (1).settings[V::note].store (36);
            voice (1).route.channel.store (10);
        }

        /** Runs blocks of at most blockSize from sample from up to sample to. */
        std::vector<Sent> runUpTo (std::int64_t from, std::int64_t to)
        {
            std::vector<Sent> sent;

            for (auto start = from; start < to; start += blockSize)
            {
                const auto length = (int) std::min<std::int64_t> (blockSize, to - start);
                playHead.info.setPpqPosition ((double) start / 24000.0);
                juce::AudioBuffer<float> audio (2, length);
                juce::MidiBuffer midi;
                engine.processBlock (audio, midi);
                append (sent, midi, start);
            }

            return sent;
        }

        /** Step 0 of transport step transportStep (pass pass of a pattern of length steps)
            scheduled at sample 10 of a block, as the block work would. */
        void scheduleStepZero (juce::MidiBuffer& midi, int length, std::int64_t transportStep, int pass)
        {
            engine.rhythmSequencer.patternLength.store (length);
            publishTables();
            SelkorEngineTestAccess::clockMarkers (engine).rhythmClockActive = true;
            const auto context = engine.makeRhythmStepContext (midi, blockSize, transportStep, 6000);
            engine.scheduleRhythmStep (context, 0, pass, 10, 0);
        }

        static void append (std::vector<Sent>& sent, const juce::MidiBuffer& midi, std::int64_t start)
        {
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();

                if (message.isNoteOnOrOff())
                    sent.push_back ({ start + metadata.samplePosition, message.isNoteOn(), message.getChannel(),
                                      message.getNoteNumber(), message.getVelocity() });
            }
        }

        using SelkorEngineRhythmScheduling::engine;
        using SelkorEngineRhythmScheduling::play;
        using SelkorEngineRhythmScheduling::publishTables;
        using SelkorEngineRhythmScheduling::run;
        using SelkorEngineRhythmScheduling::step;
        using SelkorEngineRhythmScheduling::trig;
        using SelkorEngineRhythmScheduling::voice;
    };
}

TEST_F (SelkorEngineRhythmScheduling, EveryKeysNoteOnsAndNoteOffsAlternateWhereOnsetsMeet)
{
    // Voice 0 plays note 36 on channel 10 at 6000 samples a step; a note lasts half a step.
    struct Case
    {
        const char* name;
        std::function<std::vector<Sent> (NoteEntryRun&)> run;
        std::vector<Sent> expected;
    };

    const std::vector<Case> cases {
        { "two onsets of one key on one sample: struck once, at the later one's velocity",
          [] (NoteEntryRun& r)
          {
              r.shareVoiceZerosKey();
              r.trig ({ 0 });
              r.trig ({ 0 }, 1);
              r.step (0, V::micro).store (96);
              r.step (0, V::micro, 1).store (96);
              r.step (0, V::velocity, 1).store (100);
              return r.play (6000);
          },
          { { 1500, true, 10, 36, 100 }, { 4500, false, 10, 36, 0 } } },

        { "two onsets on neighbouring samples keep the restrike rule",
          [] (NoteEntryRun& r)
          {
              r.shareVoiceZerosKey();
              r.trig ({ 0 });
              r.trig ({ 0 }, 1);
              r.step (0, V::micro).store (96);
              r.step (0, V::micro, 1).store (97);
              r.step (0, V::velocity, 1).store (100);
              return r.play (6000);
          },
          { { 1500, true, 10, 36, 80 }, { 1515, false, 10, 36, 0 }, { 1516, true, 10, 36, 100 },
            { 4516, false, 10, 36, 0 } } },

        { "an onset before one already written in the block is dropped",
          [] (NoteEntryRun& r)
          {
              r.shareVoiceZerosKey();
              r.trig ({ 0 });
              r.trig ({ 0 }, 1);
              r.step (0, V::micro).store (96);
              r.step (0, V::micro, 1).store (95);
              return r.play (6000);
          },
          { { 1500, true, 10, 36, 80 }, { 4500, false, 10, 36, 0 } } },

        { "an onset on the sample after a note-off already queued in the block",
          [] (NoteEntryRun& r)
          {
              // Step 0's note would sound on past step 1; a release request ends it at the start
              // of the block whose sample 1 is step 1.
              r.trig ({ 0, 1 });
              r.step (0, V::length).store (200);
              r.publishTables();
              auto sent = r.runUpTo (0, 5999);
              SelkorEngineTestAccess::crossThread (r.engine).releaseAllRequested.store (true);
              const auto after = r.runUpTo (5999, 12000);
              sent.insert (sent.end(), after.begin(), after.end());
              return sent;
          },
          { { 0, true, 10, 36, 80 }, { 5999, false, 10, 36, 0 }, { 6000, true, 10, 36, 80 }, { 9000, false, 10, 36, 0 } } },

        { "a re-published pattern whose step was already scheduled in the block",
          [] (NoteEntryRun& r)
          {
              // The new pattern of 12 steps counts the same step as transport step 12, which
              // the voice's duplicate guard has not seen.
              r.trig ({ 0 });
              juce::MidiBuffer first, next;
              r.scheduleStepZero (first, 16, 0, 0);
              r.step (0, V::velocity).store (100);
              r.scheduleStepZero (first, 12, 12, 1);
              r.engine.processScheduledNoteStates (first, blockSize);
              r.engine.processScheduledNoteStates (next, 6000);

              std::vector<Sent> sent;
              NoteEntryRun::append (sent, first, 0);
              NoteEntryRun::append (sent, next, blockSize);
              return sent;
          },
          { { 10, true, 10, 36, 100 }, { 3010, false, 10, 36, 0 } } },

        { "a snapshot swap at a pass boundary inside the block",
          [] (NoteEntryRun& r)
          {
              // Step 15 sounds across the pass boundary at 96000, which falls at sample 256 of
              // a block; the snapshot taken there strikes the key from two voices at once.
              r.shareVoiceZerosKey();
              r.trig ({ 15 });
              r.step (15, V::length).store (200);
              auto sent = r.play (blockSize);

              r.trig ({ 0 });
              r.trig ({ 0 }, 1);
              r.step (0, V::velocity, 1).store (100);
              SelkorEngineTestAccess::crossThread (r.engine).rhythmStepCacheDirty.store (true);
              r.engine.rebuildRhythmStepCache();
              r.engine.buildSnapshot (true);

              const auto after = r.run (blockSize, 100352);
              sent.insert (sent.end(), after.begin(), after.end());
              return sent;
          },
          { { 90000, true, 10, 36, 80 }, { 95999, false, 10, 36, 0 }, { 96000, true, 10, 36, 100 },
            { 99000, false, 10, 36, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        NoteEntryRun r;
        const auto sent = c.run (r);

        selkor::test::NotePairingCheck check;

        for (const auto& s : sent)
            s.noteOn ? check.noteOn (s.sample, s.channel, s.note) : check.noteOff (s.sample, s.channel, s.note);

        check.stopped (sent.empty() ? 0 : sent.back().sample);
        EXPECT_TRUE (check.passed()) << check.report();
        EXPECT_EQ (sent, c.expected);
    }
}

TEST_F (SelkorEngineRhythmScheduling, WithoutAnyChannelAVoiceSendsNoMidi)
{
    trig ({ 0 });
    engine.rhythmSequencer.rhythmChannel.store (0);

    EXPECT_TRUE (play (blockSize).empty());
    EXPECT_EQ (engine.voiceCurrentSteps()[0].load(), 0);
}

TEST_F (SelkorEngineRhythmScheduling, AVelocityOfZeroInTheTablesReachesTheNoteOnAsOne)
{
    trig ({ 0 });
    voice().settings[V::velocityLow].store (0);

    const auto ons = noteOns (play (blockSize));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].velocity, 1);
}

TEST_F (SelkorEngineRhythmScheduling, HumaniseMovesTheSameHitTheSameWayEveryTime)
{
    trig ({ 4 });
    step (4, V::humanize).store (100);
    bind (engine.cachedValues().humanizeAmount, 100);

    const auto first = noteOns (play (30000));
    engine.prepareToPlay (48000.0, blockSize);
    const auto second = noteOns (play (30000));

    ASSERT_EQ (first.size(), 1u);
    EXPECT_EQ (first, second);
    EXPECT_NE (first[0].sample, 24000) << "a full humanise moves the hit";
    EXPECT_GE (first[0].sample, 24000 - 3000);
    EXPECT_LE (first[0].sample, 24000 + 1320);
}

TEST_F (SelkorEngineRhythmScheduling, HitsMovedFarFromTheirStepsSoundAtTheSameSamplesInBlocksOfAnySize)
{
    // Each voice moves its hits its own way: by micro-timing up to half a step, a ratchet, a
    // humanise, or its own eighth-note swing and nudge up to more than a step either way.
    const auto setUpVoice = [this] (int v, const std::function<void (int)>& eachStep, int everyNth = 1)
    {
        voice (v).settings[V::note].store (36 + v);
        voice (v).route.channel.store (10);

        for (int s = 0; s < 16; ++s)
        {
            step (s, V::trig, v).store (s % everyNth == everyNth / 2 ? 1 : 0);
            eachStep (s);
        }
    };

    setUpVoice (0, [this] (int s) { step (s, V::micro, 0).store (s % 2 == 0 ? 191 : -192); });
    setUpVoice (1, [this] (int s) { step (s, V::ratchet, 1).store (1); step (s, V::micro, 1).store (s % 3 == 0 ? 150 : -150); });
    setUpVoice (2, [this] (int s) { step (s, V::humanize, 2).store (100); });
    // The two swinging voices strike only on the steps that swing.
    setUpVoice (3, [] (int) {}, 4);
    voice (3).voiceSwing.store (75);
    voice (3).voiceNudge.store (16);
    setUpVoice (4, [] (int) {}, 4);
    voice (4).voiceSwing.store (25);
    voice (4).voiceNudge.store (-16);
    bind (engine.rhythmSequencer.swingGrid, 2);   // "1/8": steps 2, 6, 10 and 14 swing a whole step

    // With humanise at 0 nothing moves the hits but their own timing, and a block looks no
    // further than that for them; without a voice's own swing, no further than micro-timing.
    struct Case { int humanise; bool swinging, microTimed; };

    for (const auto c : { Case { 100, true, true }, Case { 100, false, false }, Case { 0, true, true },
                          Case { 0, false, true } })
    {
        SCOPED_TRACE (juce::String (c.humanise) + (c.swinging ? ", swinging" : "") + (c.microTimed ? ", micro-timed" : ""));
        const auto humanise = c.humanise;
        bind (engine.cachedValues().humanizeAmount, humanise);

        for (int s = 0; s < 16; ++s)
        {
            step (s, V::micro, 0).store (c.microTimed ? (s % 2 == 0 ? 191 : -192) : 0);
            step (s, V::micro, 1).store (c.microTimed ? (s % 3 == 0 ? 150 : -150) : 0);
        }

        voice (3).voiceSwing.store (c.swinging ? 75 : 0);
        voice (3).voiceNudge.store (c.swinging ? 16 : 0);
        voice (4).voiceSwing.store (c.swinging ? 25 : 0);
        voice (4).voiceNudge.store (c.swinging ? -16 : 0);
        engine.prepareToPlay (48000.0, blockSize);

        constexpr std::int64_t twoPasses = 2 * 16 * 6000;

        // The last block of a size that does not divide the two passes runs on past them.
        const auto sorted = [] (std::vector<Sent> sent)
        {
            sent.erase (std::remove_if (sent.begin(), sent.end(), [] (const Sent& s) { return s.sample >= twoPasses; }),
                        sent.end());
            std::sort (sent.begin(), sent.end(), [] (const Sent& a, const Sent& b)
            {
                return std::tie (a.sample, a.noteOn, a.note, a.velocity) < std::tie (b.sample, b.noteOn, b.note, b.velocity);
            });
            return sent;
        };

        // Only the note-ons are compared: the note-off before a second strike that falls on a
        // block's first sample lands on that sample too, not one before it.
        publishTables();
        const auto inWholeBlocks = sorted (noteOns (run (0, twoPasses)));

        // At least the second pass's strikes: four on each step, and the swinging voices' eight.
        ASSERT_GE (inWholeBlocks.size(), 16u * 4u + 8u);

        // The swinging voices' strikes, a step and 16 % of one from theirs: the latest and earliest
        // that any block must look for.
        const auto samplesOf = [&inWholeBlocks] (int note)
        {
            std::vector<std::int64_t> samples;

            for (const auto& s : inWholeBlocks)
                if (s.note == note)
                    samples.push_back (s.sample);

            return samples;
        };

        std::vector<std::int64_t> late, early;

        for (int s = 2; s < 32; s += 4)
        {
            late.push_back (s * 6000 + 6960);
            early.push_back (s * 6000 - 6960);
        }

        if (c.swinging)
        {
            EXPECT_EQ (samplesOf (39), late);
            EXPECT_EQ (samplesOf (40), early);
        }

        // Without humanise the first voice strikes half a step from each step, late and early by
        // turns: nint (191 / 384 x 6000) = 2984, -192 / 384 x 6000 = -3000.
        if (humanise == 0)
        {
            std::vector<std::int64_t> microTimed;

            for (int s = 0; s < 32; ++s)
                microTimed.push_back (s * 6000 + (s % 2 == 0 ? 2984 : -3000));

            EXPECT_EQ (samplesOf (36), microTimed);
        }

        for (const auto size : { 16, 64, 17, 2048 })
        {
            engine.prepareToPlay (48000.0, blockSize);
            publishTables();
            EXPECT_EQ (sorted (noteOns (run (0, twoPasses, size))), inWholeBlocks) << size << "-sample blocks";
        }
    }
}

TEST_F (SelkorEngineRhythmScheduling, ABusyPatternAllocatesNothingInTheBlock)
{
    for (int v = 0; v < RhythmSequencer::numVoices; ++v)
    {
        voice (v).settings[V::note].store (30 + v);
        voice (v).route.channel.store (1 + v % 16);

        for (int s = 0; s < 16; ++s)
        {
            step (s, V::trig, v).store (1);
            step (s, V::ratchet, v).store (s % 2);
            step (s, V::humanize, v).store (50);
            step (s, V::length, v).store (150);
            step (s, V::intervalsLow, v).store (4 | (7 << 7));
        }
    }

    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
    publishTables();
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);   // as JUCE's VST3 wrapper reserves it

    const auto runBlock = [&] (int block)
    {
        playHead.info.setPpqPosition (block * blockSize / 24000.0);
        midi.clear();
        engine.processBlock (audio, midi);
        return midi.getNumEvents();
    };

    runBlock (0);
    int events = 0, allocations = 0;

    {
        // The blocks run on this thread; a timer thread left by an earlier test may post meanwhile.
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        for (int block = 1; block <= 1000; ++block)
            events += runBlock (block);

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (events, 1000) << "the pattern kept the blocks busy";
}

TEST_F (SelkorEngineRhythmScheduling, TheDemoSoundQueuesAHitWithTheVoicesSlotDrumSoundOffsetAndVelocity)
{
    // Voice 2, an open hat, sounds on step 0 with a velocity and a micro-timing of its own.
    juce::ValueTree rhythm (selkor::ids::rhythm, { { selkor::ids::steps, 16 }, { selkor::ids::rhythmChannel, 10 } });
    juce::ValueTree voiceNode (selkor::ids::voice, { { selkor::ids::index, 2 }, { selkor::ids::note, 46 } });
    juce::ValueTree pattern (selkor::ids::pattern);

    for (int i = 0; i < 16; ++i)
        pattern.appendChild (juce::ValueTree (selkor::ids::step), nullptr);

    pattern.getChild (0).setProperty (selkor::ids::trig, true, nullptr);
    pattern.getChild (0).setProperty (selkor::ids::vel, 97, nullptr);
    pattern.getChild (0).setProperty (selkor::ids::micro, 8, nullptr);
    voiceNode.appendChild (pattern, nullptr);
    rhythm.appendChild (voiceNode, nullptr);
    engine.parameters.state.appendChild (rhythm, nullptr);
    setVoiceInstrument (rhythm, 2, "oh", nullptr);
    engine.publishRhythmPattern (-1);
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);

    const auto midi = scheduleFirstStep();

    ASSERT_EQ (demoEvents().count, 1);
    const auto& hit = demoEvents().events[0];
    EXPECT_EQ (hit.drum, 1);
    EXPECT_EQ (hit.slot, 2);
    EXPECT_EQ (hit.note, 13) << "the open hat's drum sound";
    EXPECT_EQ (hit.offset, 10 + 125) << "the step's start moved by its micro-timing";
    EXPECT_EQ (hit.velocity, 97);
    EXPECT_EQ (midi.getNumEvents(), 1) << "the MIDI note goes out as well";
}

TEST_F (SelkorEngineRhythmScheduling, TheDemoHearsAHitOnlyWhenOnAndTheBondLetsItsChannelThrough)
{
    // Voice 0 goes out on channel 10: the rhythm's bit for it is 10 + 31.
    constexpr auto channelTen = std::uint64_t { 1 } << 41;
    struct Case { const char* name; bool demoOn, follower; std::uint64_t mask; int expected; };

    for (auto c : { Case { "demo sound off", false, false, SelkorEngine::allBondParts, 0 },
                    Case { "every channel", true, false, SelkorEngine::allBondParts, 1 },
                    Case { "the voice's channel", true, false, channelTen, 1 },
                    Case { "another rhythm channel", true, false, std::uint64_t { 1 } << 40, 0 },
                    Case { "channel 10 of the melodic part", true, false, std::uint64_t { 1 } << 25, 0 },
                    Case { "a bond follower", true, true, 0, 1 } })
    {
        engine.prepareToPlay (48000.0, blockSize);
        trig ({ 0 });
        SelkorEngineTestAccess::configuration (engine).demoSound.store (c.demoOn);
        SelkorEngineTestAccess::bondState (engine).followsBond.store (c.follower);
        SelkorEngineTestAccess::bondState (engine).bondEmit.store (c.mask);

        scheduleFirstStep();

        EXPECT_EQ (demoEvents().count, c.expected) << c.name;
        engine.demoSynth.eventQueue().clear();
    }
}

TEST_F (SelkorEngineRhythmScheduling, AVoiceWithoutAnyChannelStillSoundsInTheDemo)
{
    trig ({ 0 });
    engine.rhythmSequencer.rhythmChannel.store (0);
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);

    EXPECT_TRUE (scheduleFirstStep().isEmpty());
    ASSERT_EQ (demoEvents().count, 1);
    EXPECT_EQ (demoEvents().events[0].slot, 0);
    EXPECT_EQ (demoEvents().events[0].velocity, 80);
}

TEST_F (SelkorEngineRhythmScheduling, TheBlockHandsItsDemoHitsOnAndLeavesNoneQueued)
{
    trig ({ 0 });
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);

    EXPECT_EQ (noteOns (play (blockSize)).size(), 1u);
    EXPECT_EQ (demoEvents().count, 0);
}

TEST_F (SelkorEngineRhythmScheduling, ABlockWithoutAudioChannelsStillDropsItsDemoHits)
{
    // A host may give no audio outputs; a hit queued then must not sound in some later block.
    trig ({ 0 });
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
    publishTables();
    playHead.info.setPpqPosition (0.0);

    juce::AudioBuffer<float> noChannels (0, blockSize);
    juce::MidiBuffer midi;
    engine.processBlock (noChannels, midi);

    EXPECT_FALSE (midi.isEmpty());
    EXPECT_EQ (demoEvents().count, 0);
}

TEST_F (SelkorEngineRhythmScheduling, OnlyAVoiceNeitherHiddenMutedNorOwnedByADeviceSounds)
{
    struct Case { const char* name; int hidden, muted, deviceOwned; size_t hits; };
    trig ({ 0 });

    for (auto c : { Case { "plain", 0, 0, 0, 1 }, Case { "hidden", 1, 0, 0, 0 }, Case { "muted", 0, 1, 0, 0 },
                    Case { "device-owned", 0, 0, 1, 0 } })
    {
        SCOPED_TRACE (c.name);
        voice().settings[V::hidden].store (c.hidden);
        voice().settings[V::muted].store (c.muted);
        voice().deviceOwned.store (c.deviceOwned);
        engine.prepareToPlay (48000.0, blockSize);   // a new run: the duplicate guard starts over

        EXPECT_EQ (noteOns (play (blockSize)).size(), c.hits);
    }
}

TEST_F (SelkorEngineRhythmScheduling, AHitPlaysItsStepsOwnNoteElseTheVoicesNote)
{
    trig ({ 0, 4 });
    step (0, V::stepNote).store (40);

    const auto ons = noteOns (play (30000));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[0].note, 40);
    EXPECT_EQ (ons[1].note, 36);
}

TEST_F (SelkorEngineRhythmScheduling, AShorterVoiceLoopsWithinItsOwnSteps)
{
    // Hits on the voice's steps 0 and 5 over the first six steps (6000 samples each).
    struct Case { int voiceSteps; std::vector<std::int64_t> onsets; };
    trig ({ 0, 5 });

    for (const auto& c : { Case { 0, { 0, 30000 } }, Case { 8, { 0, 30000 } }, Case { 20, { 0, 30000 } },
                           Case { 4, { 0, 24000 } }, Case { 5, { 0, 30000 } } })
    {
        SCOPED_TRACE (c.voiceSteps);
        voice().voiceSteps.store (c.voiceSteps);
        engine.prepareToPlay (48000.0, blockSize);

        std::vector<std::int64_t> onsets;

        for (const auto& on : noteOns (play (36000)))
            onsets.push_back (on.sample);

        EXPECT_EQ (onsets, c.onsets);
    }
}

TEST_F (SelkorEngineRhythmScheduling, TheLiveTablesGiveTheHitKindsTheStepCacheGives)
{
    voice().voiceSteps.store (6);
    trig ({ 0, 1, 2, 6 });
    step (1, V::accent).store (1);
    step (2, V::accent).store (1);
    step (2, V::ratchet).store (1);
    step (3, V::accent).store (1);
    publishTables();

    const int expected[] { 1, 2, 5, 0, 0, 0, 1 };   // transport step 6 loops back to the voice's own step 0

    const auto kindsRead = [this, &expected]
    {
        std::vector<int> kinds;
        bool humanise = false;
        double amount = 0.0;

        for (int s = 0; s < (int) std::size (expected); ++s)
            kinds.push_back (engine.rhythmHitWithHumanize (0, s, 16, 0, &humanise, &amount, s, true));

        return kinds;
    };

    ASSERT_EQ (engine.pinnedSnapshot(), nullptr);
    const auto live = kindsRead();
    const ScopedSnapshotPin pin (engine);
    ASSERT_NE (pin.snapshot(), nullptr);

    EXPECT_EQ (live, std::vector<int> (std::begin (expected), std::end (expected)));
    EXPECT_EQ (kindsRead(), live);
}

TEST_F (SelkorEngineRhythmScheduling, APublishedEditPlaysOnceItsSnapshotIsTakenAtThePassBoundary)
{
    trig ({ 0, 8 });
    const auto before = noteOns (play (blockSize));

    // What a publication does: new tables and the cache rebuilt; its snapshot waits for the pass.
    step (0, V::stepNote).store (50);
    step (8, V::stepNote).store (50);
    SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
    engine.rebuildRhythmStepCache();
    engine.buildSnapshot (true);
    const auto after = noteOns (run (blockSize, 96000 + blockSize));

    EXPECT_EQ (before, (std::vector<Sent> { { 0, true, 10, 36, 80 } }));
    EXPECT_EQ (after, (std::vector<Sent> { { 48000, true, 10, 36, 80 }, { 96000, true, 10, 50, 80 } }));
}

TEST_F (SelkorEngineRhythmScheduling, TheStepAVoicePlaysFollowsItsOwnLengthAndThePhraseZoom)
{
    struct Case { int voice, voiceSteps, zoom; std::int64_t position; int length, played; };

    for (const auto& c : { Case { 0, 0, 0, 9, 16, 9 },      // the pattern's own length
                           Case { 0, 4, 0, 9, 16, 1 },      // a 4-step voice loops within itself
                           Case { 0, 20, 0, 9, 16, 9 },     // a voice longer than the pattern takes the pattern's
                           Case { 0, 0, -50, 9, 16, 1 },    // the first half of the phrase
                           Case { 0, 0, 50, 9, 16, 9 },     // the second half: step 1 of it, from 8
                           Case { 21, 0, 0, 9, 16, -1 },
                           Case { -1, 0, 0, 9, 16, -1 },
                           Case { 0, 0, 0, -1, 16, -1 },
                           Case { 0, 0, 0, 9, 0, -1 } })
    {
        SCOPED_TRACE (juce::String (c.voice) + " " + juce::String (c.voiceSteps) + " " + juce::String (c.zoom));
        voice().voiceSteps.store (c.voiceSteps);
        bind (engine.melodicSequencer.phraseZoom, c.zoom);

        EXPECT_EQ (engine.voicePlayStep (c.voice, c.position, c.length), c.played);
    }
}

//==============================================================================
namespace
{
    /** The blocks run on a thread of their own, as a host's audio thread runs them, while the
        test's thread plays the message thread. */
    class SelkorEngineRhythmSchedulingConcurrency : public SelkorEngineRhythmScheduling
    {
    protected:
        /** A rhythm node of 4 steps whose 21 voices all sound on every step. */
        juce::ValueTree addBusyRhythm()
        {
            namespace ids = selkor::ids;
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (ids::rhythm), nullptr);

            juce::ValueTree rhythm (ids::rhythm, { { ids::steps, 4 } });

            for (int v = 0; v < RhythmSequencer::numVoices; ++v)
            {
                juce::ValueTree pattern (ids::pattern);

                for (int s = 0; s < 4; ++s)
                    pattern.appendChild (juce::ValueTree (ids::step, { { ids::trig, true } }), nullptr);

                juce::ValueTree voiceNode (ids::voice, { { ids::index, v } });
                voiceNode.appendChild (pattern, nullptr);
                rhythm.appendChild (voiceNode, nullptr);
            }

            state.appendChild (rhythm, nullptr);
            return rhythm;
        }
    };
}

TEST_F (SelkorEngineRhythmSchedulingConcurrency, RoutesRewrittenAtEverySwapWhileBlocksScheduleAllVoices)
{
    auto rhythm = addBusyRhythm();
    engine.publishRhythmPattern (-1);
    engine.buildSnapshot (false);

    // One melodic step a pattern makes every step a pass boundary, where a block takes the
    // snapshot that waits; at 300 bpm a step is 2400 samples.
    engine.melodicSequencer.patternStepCount.store (1);
    playHead.play (300.0);

    constexpr int samplesPerBlock = 64;
    constexpr int blocksPerStep = 2400 / samplesPerBlock + 1;
    constexpr int wantedSwaps = 8;
    constexpr int maximumRounds = 1000;

    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> roundsDone { false };
    int swapsAnswered = 0;
    int noteOnsSent = 0;

    // The blocks run for as long as the message thread works, however slowly either side runs
    // (a sanitizer slows both, and unevenly).
    std::thread audioThread ([&]
    {
        juce::AudioBuffer<float> audio (2, samplesPerBlock);
        juce::MidiBuffer midi;

        for (int block = 0; ! roundsDone.load(); ++block)
        {
            playHead.info.setPpqPosition ((double) block * samplesPerBlock * 300.0 / (60.0 * 48000.0));
            midi.clear();
            engine.processBlock (audio, midi);

            for (const auto metadata : midi)
                noteOnsSent += metadata.getMessage().isNoteOn() ? 1 : 0;

            blocksRun.store (block + 1);
        }
    });

    // The message thread: new notes and channels for every voice, published into a snapshot that
    // waits for the pass, then the tick, which answers a swap the blocks made by resetting the
    // routes. Each round lets at least one step of blocks run, so a pass boundary takes the
    // snapshot that waits.
    for (int round = 0; round < maximumRounds && swapsAnswered < wantedSwaps; ++round)
    {
        for (int v = 0; v < RhythmSequencer::numVoices; ++v)
        {
            setVoiceNote (rhythm, v, 36 + (v + round) % 40, nullptr);
            setVoiceChannel (rhythm, v, 1 + (v + round) % 16, nullptr);
        }

        engine.publishRhythmPattern (-1);
        engine.buildSnapshot (true);

        const auto blocksAtBuild = blocksRun.load();

        while (blocksRun.load() < blocksAtBuild + blocksPerStep)
            std::this_thread::yield();

        if (engine.snapshotSwapped().load())
            ++swapsAnswered;

        engine.onSnapshotTick();
    }

    roundsDone.store (true);
    audioThread.join();

    EXPECT_GE (swapsAnswered, wantedSwaps) << "the routes were reset while the blocks ran";
    EXPECT_GT (noteOnsSent, blocksRun.load() / 4) << "the blocks scheduled the voices";
}

//==============================================================================
TEST_F (SelkorEngineRhythmScheduling, RhythmSwingMovesTheOddStepsLate)
{
    bind (engine.rhythmSequencer.swing, 75.0f);
    bind (engine.rhythmSequencer.swingGrid, 1);   // "1/16"
    trig ({ 0, 1, 2, 3 });

    const auto ons = noteOns (play (4 * 6000));
    ASSERT_EQ (ons.size(), 4u);

    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (ons[(size_t) s].sample, s * 6000 + (s % 2 == 1 ? 3000 : 0)) << s;
}

TEST_F (SelkorEngineRhythmScheduling, AMutedVoiceNeverTriggers)
{
    trig ({ 0 });
    step (0, V::accent).store (1);
    step (0, V::ratchet).store (1);
    voice().settings[V::muted].store (1);

    EXPECT_TRUE (play (6000).empty());
}

TEST_F (SelkorEngineRhythmScheduling, AnAuditionTwiceInARowStrikesTheNoteAgain)
{
    playHead.info.setIsPlaying (false);
    publishTables();

    engine.requestRhythmAudition (0);
    auto sent = run (0, blockSize);
    EXPECT_EQ (sent, (std::vector<Sent> { { 0, true, 10, 36, 100 } }));

    engine.requestRhythmAudition (0);
    juce::MidiBuffer midi;
    engine.auditionRhythmVoice (midi, blockSize);

    std::vector<std::pair<int, bool>> events;

    for (const auto metadata : midi)
        events.emplace_back (metadata.samplePosition, metadata.getMessage().isNoteOn());

    EXPECT_EQ (events, (std::vector<std::pair<int, bool>> { { 0, false }, { 1, true } }));
    EXPECT_EQ (engine.blockNoteStates()[9][36].dueOffset, 5760) << "max (1, nint (0.12 x 48000))";
    EXPECT_EQ (engine.pendingAudition().load(), -1);

    // The flash value: the block counter, the level, the voice + 1 and the step + 1.
    const auto flash = engine.lastSoundedTag().load();
    EXPECT_EQ ((flash >> 40) & 0xFFFFFF, (std::uint64_t) (engine.blockCount() & 0xFFFFFF));
    EXPECT_EQ ((flash >> 32) & 0xFF, 0u);
    EXPECT_EQ ((flash >> 24) & 0xFF, 1u);
    EXPECT_EQ ((flash >> 16) & 0xFF, 1u);
    EXPECT_EQ (flash & 0xFFFF, 0u);
}

TEST_F (SelkorEngineRhythmScheduling, AnAuditionOutsideTheVoicesOrTheBlockPlaysNothing)
{
    publishTables();

    struct Case { int voice; int numSamples; };

    for (const auto c : { Case { 21, blockSize }, Case { -1, blockSize }, Case { 0, 0 }, Case { 1, blockSize } })
    {
        SCOPED_TRACE (juce::String (c.voice) + " in " + juce::String (c.numSamples));
        engine.requestRhythmAudition (c.voice);   // voice 1 has no note
        juce::MidiBuffer midi;
        engine.auditionRhythmVoice (midi, c.numSamples);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (engine.pendingAudition().load(), -1) << "the request is taken either way";
    }
}

TEST_F (SelkorEngineRhythmScheduling, ARhythmAtTwiceTheMelodicSpeedPlaysBothStepsOfAMelodicStep)
{
    bind (engine.rhythmSequencer.speed, 5);   // "RHYTHM:SPEED" at twice "SPEED"'s 1/16
    trig ({ 0, 1, 2, 3 });

    std::vector<std::int64_t> samples;

    // The hits within the first melodic step.
    for (const auto& on : noteOns (play (6000)))
        if (on.sample < 6000)
            samples.push_back (on.sample);

    EXPECT_EQ (samples, (std::vector<std::int64_t> { 0, 3000 }));
}

TEST_F (SelkorEngineRhythmScheduling, AHitTagsItsVoiceWithThePublishedDisplayRow)
{
    trig ({ 0 });

    for (auto row : { 0, 7, 20 })
    {
        SCOPED_TRACE (row);
        SelkorEngineTestAccess::audioThread (engine).lastSoundedTag.store (0);
        SelkorEngineTestAccess::crossThread (engine).publishedVoiceRows.rows[0].store (row);
        engine.prepareToPlay (48000.0, blockSize);   // a new run: the duplicate guard starts over
        ASSERT_EQ (noteOns (play (blockSize)).size(), 1u);

        const auto tag = engine.lastSoundedTag().load();
        EXPECT_EQ ((int) ((tag >> 32) & 0xFF), row);
        EXPECT_EQ ((int) ((tag >> 24) & 0xFF), 1) << "the voice itself, one-based";
    }
}
