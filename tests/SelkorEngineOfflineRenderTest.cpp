/*
 * Renders automation lanes and chord steps without playing them and compares the result, as text,
 * with expected lines or with what live playback sends. The automation calls append to a MIDI
 * sequence and suppress repeated values through a ControllerMemory that the caller owns and must
 * initialise first, so a test can start afresh by initialising it again. Melodic automation times
 * are in ticks, 24 to a step, while chord events are timed in steps. A separate rig plays real
 * blocks beside a rendering thread to show that a render neither changes the output nor makes the
 * audio thread take a lock.
 */
#include "SelkorEngine.h"
#include "Sequencer/StepArithmetic.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"
#include "Support/MutexLockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
    // Positions of the lane record's numbers.
    enum Number { type = 10, number = 11, channel = 12, minimum = 13, maximum = 14, rangeMin = 16, rangeMax = 17,
                  clock = 18 };

    // The values a lane record holds at position type. The playing rig further down writes 1 and 6
    // as plain numbers for cc and pitchBend.
    enum LaneType { cc = 1, ccHighRes = 2, nrpn = 3, programChange = 4, aftertouch = 5, pitchBend = 6 };

    /** A time as a short text: "1.95", "24". */
    juce::String timeText (double time)
    {
        char text[32];
        // %g drops trailing zeros and keeps six significant digits. That is enough for the playing
        // rig's sample positions, which stay below 96000.
        std::snprintf (text, sizeof (text), "%g", time);
        return text;
    }

    /** "time: bytes" per message, in hex. */
    std::string describe (const juce::MidiMessage& message, double time)
    {
        juce::String line;
        line << timeText (time) << ":";

        // Two digits for each byte, so 7 becomes "07" and lines of equal messages match character
        // by character.
        for (int i = 0; i < message.getRawDataSize(); ++i)
            line << " " << juce::String::toHexString ((int) message.getRawData()[i]).paddedLeft ('0', 2);

        return line.toStdString();
    }

    // Uses the event's own time stamp, and the overload below the sample position. The shared text
    // form lets a rendered sequence be compared directly with a live buffer.
    std::vector<std::string> describe (const juce::MidiMessageSequence& sequence)
    {
        std::vector<std::string> lines;

        for (const auto* event : sequence)
            lines.push_back (describe (event->message, event->message.getTimeStamp()));

        return lines;
    }

    std::vector<std::string> describe (const juce::MidiBuffer& buffer)
    {
        std::vector<std::string> lines;

        for (const auto metadata : buffer)
            lines.push_back (describe (metadata.getMessage(), metadata.samplePosition));

        return lines;
    }

    class SelkorEngineOfflineRender : public selkor::test::EngineFixture
    {
    protected:
        void SetUp() override
        {
            // A lane with channel 0 takes the channel of the part whose clock it follows. On clock
            // 32 that is this one, channel 3, which shows as status byte b2.
            bind (engine.chordSequencer.channel, 3);
            engine.rhythmSequencer.rhythmChannel.store (10);
            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues.channelA, 1);
            bind (engine.cachedValues.channelB, 2);
            SelkorEngine::initControllerMemory (memory);
        }

        /** Lane 0..31 with an output type on channel; stepValues[s] at step s (the last one
            repeated), firing at every melodic step. */
        void lane (int index, int laneType, int laneNumber, int laneChannel, std::vector<int> stepValues,
                   int laneMaximum = 127, int laneClock = 127)
        {
            auto& record = engine.automationLanes.lanes[(size_t) index];
            bind (record.numbers[type], laneType);
            bind (record.numbers[number], laneNumber);
            bind (record.numbers[channel], laneChannel);
            bind (record.numbers[minimum], 0);
            bind (record.numbers[maximum], laneMaximum);
            bind (record.numbers[rangeMin], 0);
            bind (record.numbers[rangeMax], 100);
            bind (record.numbers[clock], laneClock);

            // stepValues needs at least one value, because size() - 1 wraps around for an empty
            // list and the index would then run past its end.
            for (size_t s = 0; s < record.stepNumbers.size(); ++s)
                bind (record.stepNumbers[s], stepValues[juce::jmin (s, stepValues.size() - 1)]);

            // Position 11 + index of a melodic step belongs to lane index, so lane 0 reads
            // position 11 and lane 6 position 17.
            for (auto& step : engine.melodicSequencer.patternSteps)
                bind (step.values[(size_t) (11 + index)], 100);
        }

        std::vector<std::string> render (int steps)
        {
            juce::MidiMessageSequence out;

            // The steps share one memory, so a value already sent at an earlier step can be left
            // out at a later one. A second render() continues from there unless the memory is
            // initialised again.
            for (int step = 0; step < steps; ++step)
                engine.renderMelodicAutomation (0, step, 0, 16, out, memory);

            return describe (out);
        }

        SelkorEngine::ControllerMemory memory;
    };

    using Lines = std::vector<std::string>;
}

TEST_F (SelkorEngineOfflineRender, FourteenBitLanesKeepTheirWholeRange)
{
    // For ccHighRes laneNumber packs two controllers: 7 + 39 * 128 sends the coarse part on 7 and
    // the fine part on 39, which is hex 27. For nrpn it is the parameter number: 300 = 2 * 128 +
    // 44 gives 02 and 2c.
    struct Case { int laneType, laneNumber, percent; Lines expected; };

    // A 14-bit value is split into two 7-bit halves. 8192 = 64 * 128 + 0 gives a fine 00 and a
    // coarse 40. Pitch bend sends the fine half first, the controllers the coarse half.
    const Case cases[] = {
        { pitchBend, 0, 50, { "0: e1 00 40" } },                        // the centre: 8192, no bend
        { pitchBend, 0, 100, { "0: e1 7f 7f" } },                       // 16383
        { pitchBend, 0, 0, { "0: e1 00 00" } },
        { ccHighRes, 7 + 39 * 128, 50, { "0: b1 07 40", "0: b1 27 00" } },
        { ccHighRes, 7 + 39 * 128, 100, { "0: b1 07 7f", "0: b1 27 7f" } },
        { nrpn, 300, 100, { "0: b1 63 02", "0: b1 62 2c", "0: b1 06 7f", "0: b1 26 7f" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("type " + std::to_string (c.laneType) + " at " + std::to_string (c.percent) + " %");
        // The cases share channel 2, so without this a value remembered from one case could
        // suppress a message of the next.
        SelkorEngine::initControllerMemory (memory);
        lane (0, c.laneType, c.laneNumber, 2, { c.percent }, 16383);
        EXPECT_EQ (render (1), c.expected);
    }
}

TEST_F (SelkorEngineOfflineRender, ControllersGoOutOnlyWhenTheyChangeAndAfterAProgramChangeAgain)
{
    // Two program-change lanes with one value on one channel: one program change, first.
    lane (0, cc, 7, 1, { 50 });
    // Steps 0 and 1 hold the same program and step 2 a new one. The second step is therefore
    // silent, and the change at step 2 makes the unchanged controller go out again.
    lane (1, programChange, 0, 1, { 100, 100, 50 });
    lane (2, programChange, 0, 1, { 100, 100, 50 });

    // The program change leads although its lanes come after the controller lane, since a
    // controller sent before it would be forgotten again.
    EXPECT_EQ (render (3), (Lines { "0: c0 7f", "0: b0 07 3f",
                                    "48: c0 3f", "48: b0 07 3f" }));
}

TEST_F (SelkorEngineOfflineRender, AnNrpnIsWrittenWholeAtEveryStep)
{
    lane (0, nrpn, 300, 4, { 100 });

    // With a maximum of 127 the value fills the coarse byte (06) and the fine byte (26) is 0. With
    // 16383, as in the first test, both bytes carry the value.
    const Lines oneStep { "0: b3 63 02", "0: b3 62 2c", "0: b3 06 7f", "0: b3 26 00" };
    auto twoSteps = oneStep;

    // Step 1 starts at tick 24, so its lines are the same with the leading "0" replaced by "24".
    // Nothing is suppressed, although neither number nor value changed.
    for (const auto& line : oneStep)
        twoSteps.push_back ("24" + line.substr (1));

    EXPECT_EQ (render (2), twoSteps);
}

TEST_F (SelkorEngineOfflineRender, AStepTheMuteLaneSilencesRendersNothing)
{
    lane (0, cc, 7, 1, { 100 });
    // Position 0 of a melodic step is its mute lane.
    bind (engine.melodicSequencer.patternSteps[1].values[0], 100);

    juce::MidiMessageSequence out;
    EXPECT_TRUE (engine.renderMelodicAutomation (0, 0, 0, 16, out, memory));
    // The controller value is the same at both steps and would be suppressed here anyway, so the
    // returned false is what shows the step was skipped.
    EXPECT_FALSE (engine.renderMelodicAutomation (0, 1, 0, 16, out, memory));
    EXPECT_EQ (describe (out), (Lines { "0: b0 07 7f" }));
}

TEST_F (SelkorEngineOfflineRender, TheMelodicOnlyFlagSkipsLanesOnOtherClocks)
{
    // Clock 0 is the melodic line's own and 32 the chord part's. Without the flag a melodic step
    // renders lanes of both kinds.
    lane (0, cc, 7, 1, { 100 }, 127, 0);
    lane (1, cc, 8, 0, { 100 }, 127, 32);

    EXPECT_EQ (render (1), (Lines { "0: b0 07 7f", "0: b2 08 7f" }));

    // Forgets the values of the render above. Otherwise the unchanged 7f on controller 7 would
    // stay out and the result would be empty.
    SelkorEngine::initControllerMemory (memory);
    memory.melodicOnly = true;
    EXPECT_EQ (render (1), (Lines { "0: b0 07 7f" }));
}

TEST_F (SelkorEngineOfflineRender, AStepRendersWhatTheLiveOutputSendsAndLeavesItsMemory)
{
    lane (0, cc, 7, 1, { 30, 60 });
    lane (1, programChange, 0, 2, { 5 });
    lane (2, ccHighRes, 1 + 33 * 128, 3, { 75 }, 16383);
    lane (3, nrpn, 1000, 4, { 20 }, 16383);
    lane (4, aftertouch, 0, 5, { 90 });
    lane (5, pitchBend, 0, 6, { 25 }, 16383);
    lane (6, cc, 9, 0, { 40 }, 127, 32);

    for (int step = 0; step < 2; ++step)
    {
        SCOPED_TRACE ("step " + std::to_string (step));

        // Both memories start empty at each step, so lanes whose value is the same at steps 0 and
        // 1 are sent twice on both sides.
        engine.automationSent.reset();
        SelkorEngine::initControllerMemory (memory);
        juce::MidiMessageSequence rendered;
        ASSERT_TRUE (engine.renderMelodicAutomation (0, step, 0, 16, rendered, memory));

        // The render changed none of the live memory: the live output still sends everything.
        juce::MidiBuffer live;
        // The buffer position is set to the step's tick, 24 for step 1, so that both descriptions
        // begin with the same time.
        ControllerEmitter output (live, step * 24);
        engine.emitAutomationStep ({ 0, 0, 16, step, step }, output, step, step, 1, false);

        // Two empty lists would be equal too, so the comparison below counts only if the live side
        // sent something.
        EXPECT_FALSE (describe (live).empty());
        EXPECT_EQ (describe (rendered), describe (live));
    }
}

TEST_F (SelkorEngineOfflineRender, AChordClockLaneRendersAtItsOwnPartStep)
{
    // The values are 10, 20 and then 30 from step 2 on, so the chord part's step 6 has to give 30.
    lane (0, cc, 9, 0, { 10, 20, 30 }, 127, 32);
    lane (1, cc, 7, 1, { 100 }, 127, 0);

    engine.chordSequencer.stepCount.store (4);

    juce::MidiMessageSequence out;
    // The caller chooses the time, which goes into the event as it is, independent of the step
    // number.
    engine.renderPartAutomation (32, 6, out, 5.0, memory);
    // Adds nothing: a lane on clock 0 belongs to renderMelodicAutomation, so the result holds the
    // chord lane's line alone.
    engine.renderPartAutomation (0, 2, out, 6.0, memory);

    const auto expected = "5: b2 09 " + juce::String::toHexString (percentToRange (30.0, 0, 127)).paddedLeft ('0', 2);
    EXPECT_EQ (describe (out), (Lines { expected.toStdString() }));
}

TEST_F (SelkorEngineOfflineRender, AProgramChangeForgetsOnlyItsOwnChannel)
{
    juce::MidiMessageSequence out;

    for (auto ch : { 1, 2 })
    {
        // The second argument tells whether this is the program pass. 9000 = 70 * 128 + 40, so the
        // bend appears as 28 46.
        engine.writeAutomationMessage (cc, false, ch, 7, 64, 127, 0.0, out, memory);
        engine.writeAutomationMessage (pitchBend, false, ch, 0, 9000, 16383, 0.0, out, memory);
    }

    // Wrong pass: a program change only in the program pass, the rest only outside it.
    engine.writeAutomationMessage (programChange, false, 1, 0, 3, 127, 1.0, out, memory);
    engine.writeAutomationMessage (cc, true, 1, 7, 1, 127, 1.0, out, memory);
    engine.writeAutomationMessage (programChange, true, 1, 0, 3, 127, 1.0, out, memory);

    // Repeats the values from time 0. Channel 1 sends both again because its program changed,
    // while channel 2 still remembers them and stays silent.
    for (auto ch : { 1, 2 })
    {
        engine.writeAutomationMessage (cc, false, ch, 7, 64, 127, 2.0, out, memory);
        engine.writeAutomationMessage (pitchBend, false, ch, 0, 9000, 16383, 2.0, out, memory);
    }

    // Channels outside 1..16 are clamped into it.
    engine.writeAutomationMessage (cc, false, 40, 7, 64, 127, 3.0, out, memory);

    // Channel 40 became 16, hence status byte bf. Nothing had been sent there before, so the
    // message goes out.
    EXPECT_EQ (describe (out), (Lines { "0: b0 07 40", "0: e0 28 46", "0: b1 07 40", "0: e1 28 46",
                                        "1: c0 03", "2: b0 07 40", "2: e0 28 46", "3: bf 07 40" }));
}

//==============================================================================
namespace
{
    /** A processor playing 16 melodic steps at 120 bpm and 48 kHz with a key and ratchet pattern
        and two automation lanes; its blocks' MIDI as bytes at absolute samples. */
    struct OfflineRenderPlayingRig
    {
        OfflineRenderPlayingRig()
        {
            // The constructor builds the snapshot itself at the end, so the timer must not build
            // others while blocks run.
            engine.snapshotTimer.stopTimer();
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues.channelA, 1);
            bind (engine.cachedValues.baseAccent, 100);
            bind (engine.melodicSequencer.noteVelocity, 80);
            bind (engine.melodicSequencer.noteLength, 50);

            enum Number { type = 10, number = 11, channel = 12, minimum = 13, maximum = 14, rangeMin = 16,
                          rangeMax = 17, clock = 18 };

            for (int lane = 0; lane < 2; ++lane)
            {
                auto& record = engine.automationLanes.lanes[(size_t) lane];
                // Lane 0 is a plain controller and lane 1 a pitch bend, so one 7-bit and one
                // 14-bit type are played.
                bind (record.numbers[type], lane == 0 ? 1 : 6);
                bind (record.numbers[number], 21);
                bind (record.numbers[channel], 0);
                bind (record.numbers[minimum], 0);
                bind (record.numbers[maximum], lane == 0 ? 127 : 16383);
                bind (record.numbers[rangeMin], 0);
                bind (record.numbers[rangeMax], 100);
                bind (record.numbers[clock], 0);

                // Gives values from 0 to 100 that differ from one step to the next: step 14 has 98
                // and step 15 has 105 % 101 = 4. No step is silent because its value was already
                // sent.
                for (size_t s = 0; s < record.stepNumbers.size(); ++s)
                    bind (record.stepNumbers[s], (int) (s * 7 % 101));
            }

            for (int s = 0; s < 16; ++s)
            {
                auto& values = engine.melodicSequencer.patternSteps[(size_t) s].values;
                bind (values[8], s % 12);                // key
                bind (values[4], s % 3 == 0 ? 1 : 0);    // ratchet
                bind (values[11], 100);
                bind (values[12], 100);
            }

            // Comes after all the settings above, so that the snapshot the blocks play from
            // contains them.
            engine.buildSnapshot (false);
        }

        // playHead is declared after processor and so destroyed before it. Without this the
        // processor would be left with a pointer to a dead play head.
        ~OfflineRenderPlayingRig() { processor->setPlayHead (nullptr); }

        // Points a cached value at a property of a small tree of its own, so it can be set without
        // building the engine's full state.
        template <typename Cached, typename Value>
        void bind (Cached& cached, Value value)
        {
            juce::ValueTree node ("scratch");
            node.setProperty (selkor::ids::value, value, nullptr);
            scratch.push_back (node);
            cached.referTo (node, selkor::ids::value, nullptr);
        }

        /** Runs blocks of 64 samples; the mutex locks the calling thread took go to locks. */
        Lines run (int blocks, int& locks)
        {
            juce::AudioBuffer<float> audio (2, 64);
            juce::MidiBuffer midi;
            // Reserved before counting starts. clear() keeps the storage, so the blocks can reuse
            // it.
            midi.ensureSize (2048);
            Lines sent;

            const selkor::test::CountedMutexLocks counted;

            for (int block = 0; block < blocks; ++block)
            {
                // At 120 bpm and 48 kHz a quarter note lasts 24000 samples, so block 375 starts at
                // 375 * 64 / 24000 = 1.0.
                playHead.info.setPpqPosition (block * 64 / 24000.0);
                midi.clear();
                engine.processBlock (audio, midi);

                for (const auto metadata : midi)
                    sent.push_back (describe (metadata.getMessage(), (double) block * 64 + metadata.samplePosition));
            }

            locks = counted.count();
            return sent;
        }

        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        std::vector<juce::ValueTree> scratch;
        selkor::test::FakePlayHead playHead;
    };
}

TEST (SelkorEngineOfflineRenderConcurrency, RenderingBesidePlaybackLeavesTheBlocksAsTheyWere)
{
    constexpr int blocks = 1500;   // 16 steps of 6000 samples
    // Starts at a count that cannot occur, so a run that failed to report its locks would not pass
    // as 0.
    int quietLocks = -1, busyLocks = -1;

    // Both rigs are built alike, so the quiet one's output is the reference for the one disturbed
    // by renders.
    OfflineRenderPlayingRig quiet;
    const auto expected = quiet.run (blocks, quietLocks);

    OfflineRenderPlayingRig busy;
    std::atomic<bool> playing { true };
    std::atomic<int> renders { 0 };

    std::thread renderer ([&]
    {
        while (playing.load())
        {
            // Memory and sequence live on this thread and are new in each pass. The engine is what
            // the two threads share.
            SelkorEngine::ControllerMemory memory;
            SelkorEngine::initControllerMemory (memory);
            juce::MidiMessageSequence out;

            for (int step = 0; step < 16; ++step)
                busy.engine.renderMelodicAutomation (0, step, 0, 16, out, memory);

            busy.engine.renderPartAutomation (32, renders.load(), out, 0.0, memory);
            renders.fetch_add (1);
        }
    });

    // The blocks start once the renderer is under way, so the two overlap.
    while (renders.load() == 0)
        std::this_thread::yield();

    const auto actual = busy.run (blocks, busyLocks);
    // Has to come before join(), because the renderer loops until it sees the flag drop.
    playing.store (false);
    renderer.join();

    // More than two messages for each of the 16 steps, which rules out that two silent runs
    // compare as equal.
    EXPECT_GT (expected.size(), 32u) << "the line played";
    EXPECT_EQ (actual, expected);
    EXPECT_EQ (busyLocks, 0) << "the audio thread took a lock, so it could wait on a render";
    EXPECT_EQ (quietLocks, 0);
}

//==============================================================================
namespace
{
    class SelkorEngineOfflineChords : public selkor::test::EngineFixture
    {
    protected:
        void SetUp() override
        {
            bind (engine.cachedValues.baseAccent, 100);
            // With no transposition key 0 is note 60, so the default intervals 0,4,7 give 60, 64
            // and 67.
            bind (engine.melodicSequencer.noteTranspose, 0);
        }

        /** Chord step s: "key", "hold", "mute", "slide" and its interval text. */
        void chordStep (int s, int key, int hold, int mute = 0, int slide = 0, const char* intervals = "0,4,7")
        {
            auto& record = engine.chordSequencer.steps[(size_t) s];
            // The order of the record: key at 0, hold at 3, mute at 4 and slide at 6. The others
            // stay 0.
            const int values[] = { key, 0, 0, hold, mute, 0, slide, 0 };

            for (size_t i = 0; i < record.values.size(); ++i)
                bind (record.values[i], values[i]);

            bind (record.intervals, juce::String (intervals));
        }

        void setParameter (const char* id, float plainValue)
        {
            // The parameter takes a value from 0 to 1, hence the conversion. The id must exist, as
            // the pointer is used unchecked.
            auto* parameter = engine.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        // Lines such as "0 on 60 80" and "1.95 off 60"; a note-off has no velocity. Inside these
        // tests the name hides the describe() functions for MIDI messages.
        static std::vector<std::string> describe (const std::vector<ChordNoteEvent>& events)
        {
            std::vector<std::string> lines;

            for (const auto& e : events)
                lines.push_back ((timeText (e.time) + (e.noteOn ? " on " : " off ") + juce::String (e.note)
                                  + (e.noteOn ? " " + juce::String (e.velocity) : juce::String())).toStdString());

            return lines;
        }
    };
}

TEST_F (SelkorEngineOfflineChords, ABlockOfTwoStepsAtHalfLengthEndsAtOnePointNineFive)
{
    engine.chordSequencer.stepCount.store (2);
    chordStep (0, 0, 0);
    // The hold joins step 1 to the block begun at step 0. The chord is struck once and ends 0.05
    // of a step before the block does, at 2 - 0.05.
    chordStep (1, 0, 1);

    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80", "1.95 off 60", "1.95 off 64", "1.95 off 67" }));
}

TEST_F (SelkorEngineOfflineChords, ALegatoBlockKeepsTheSharedNotesAndEndsTheOthersAtTheNext)
{
    engine.chordSequencer.stepCount.store (2);
    // The slide stands on the block that is left, not on the one that follows. 64 and 67 sound on
    // through step 1, 60 ends exactly at 1 and 71 joins there.
    chordStep (0, 0, 0, 0, 1);
    chordStep (1, 4, 0, 0, 0, "0,3,7");   // E minor: shares E and G

    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80", "1 off 60", "1 on 71 80",
                        "1.95 off 64", "1.95 off 67", "1.95 off 71" }));
}

TEST_F (SelkorEngineOfflineChords, ANewBlockWithoutLegatoStrikesItsSharedNotesAgain)
{
    engine.chordSequencer.stepCount.store (2);
    chordStep (0, 0, 0);
    // The same two chords without the slide: the first block ends whole at 0.95, and 64 and 67 get
    // a new note-on at 1.
    chordStep (1, 4, 0, 0, 0, "0,3,7");

    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80",
                        "0.95 off 60", "0.95 off 64", "0.95 off 67", "1 on 64 80", "1 on 67 80", "1 on 71 80",
                        "1.95 off 64", "1.95 off 67", "1.95 off 71" }));
}

TEST_F (SelkorEngineOfflineChords, NothingRendersWithoutAPlayableChordPart)
{
    chordStep (0, 0, 0);
    struct Case { const char* name; int steps, stepCount; bool muted; };

    // Each case breaks one condition alone, so none can pass because of another. 129 stands for a
    // step count that is too large.
    for (const auto& c : { Case { "no steps asked", 0, 1, false }, Case { "steps below zero", -2, 1, false },
                           Case { "no chord steps", 4, 0, false }, Case { "129 chord steps", 4, 129, false },
                           Case { "CHORD:MUTE", 4, 1, true } })
    {
        SCOPED_TRACE (c.name);
        engine.chordSequencer.stepCount.store (c.stepCount);
        setParameter ("CHORD:MUTE", c.muted ? 1.0f : 0.0f);
        EXPECT_TRUE (engine.renderChordEvents (c.steps).empty());
    }

    setParameter ("CHORD:MUTE", 0.0f);
    engine.chordSequencer.stepCount.store (1);
    // Three note-ons and three note-offs. This shows that the empty results above came from the
    // cases and not from the part itself.
    EXPECT_EQ (engine.renderChordEvents (1).size(), 6u) << "the same part unmuted plays";
}

TEST_F (SelkorEngineOfflineChords, ARestNeitherSoundsNorStartsABlock)
{
    engine.chordSequencer.stepCount.store (3);
    chordStep (0, 0, 0);
    chordStep (1, 2, 0, 1);
    // A hold right after a rest has no block to lengthen, so it is silent as well.
    chordStep (2, 2, 1);

    SelkorEngine::ChordStepOffline chord;

    // The part repeats after three steps, so 4 and 5 are steps 1 and 2 of the second round.
    for (auto step : { 1, 2, 4, 5 })
    {
        SCOPED_TRACE (step);
        engine.chordStepOffline (step, {}, chord);
        EXPECT_FALSE (chord.sounds);
        EXPECT_EQ (chord.blockStart, -1);
        EXPECT_EQ (chord.noteCount, 0);
    }

    // Step 3 is step 0 again. blockStart counts within the part and is therefore 0, not 3.
    engine.chordStepOffline (3, {}, chord);
    EXPECT_TRUE (chord.sounds);
    EXPECT_EQ (chord.blockStart, 0);
    EXPECT_EQ (chord.extraSteps, 0);
    EXPECT_EQ (chord.noteCount, 3);
    EXPECT_EQ (describe (engine.renderChordEvents (3)), (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80",
                                                                 "0.95 off 60", "0.95 off 64", "0.95 off 67" }));
}
