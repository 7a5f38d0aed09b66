/*
 * Checks the engine's offline rendering of automation, chords and melodic steps, which writes into
 * sequences and event lists apart from the audio blocks. Results are turned into short text lines
 * with a time and the message, so expectations can be read directly. Melodic times are in ticks,
 * 24 to a step; chord times are in steps. Automation passes a controller memory from call to call,
 * and what it holds decides which messages are left out as repeats. Several tests set the
 * rendering against live playback, one of them with both running at once on two threads.
 */
#include "SelkorEngine.h"
#include "Engine/Playback/MelodicLineRender.h"
#include "Support/SelkorEngineTestAccess.h"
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

    enum LaneType { cc = 1, ccHighRes = 2, nrpn = 3, programChange = 4, aftertouch = 5, pitchBend = 6 };

    /** A time as a short text: "1.95", "24". */
    juce::String timeText (double time)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%g", time);
        return text;
    }

    /** "time: bytes" per message, in hex. */
    std::string describe (const juce::MidiMessage& message, double time)
    {
        juce::String line;
        line << timeText (time) << ":";

        for (int i = 0; i < message.getRawDataSize(); ++i)
            line << " " << juce::String::toHexString ((int) message.getRawData()[i]).paddedLeft ('0', 2);

        return line.toStdString();
    }

    std::vector<std::string> describe (const juce::MidiMessageSequence& sequence)
    {
        std::vector<std::string> lines;

        for (const auto* event : sequence)
            lines.push_back (describe (event->message, event->message.getTimeStamp()));

        return lines;
    }

    // Gives the same text form as the sequence version with the sample position as the time, so
    // live and rendered output can be compared line by line.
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
            // Every part gets a channel of its own, 1 and 2 for the melodic devices, 3 for the
            // chords and 10 for the rhythm, so the status byte shows where a message came from.
            bind (engine.chordSequencer.channel, 3);
            engine.rhythmSequencer.rhythmChannel.store (10);
            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues().channelA, 1);
            bind (engine.cachedValues().channelB, 2);
            // The memory has to be initialised before the first render, and again wherever a test
            // wants unchanged values sent once more.
            SelkorEngine::initControllerMemory (memory);
        }

        /** Lane 0..31 with an output type on channel; stepValues[s] at step s (the last one
            repeated), firing at every melodic step. */
        void lane (int index, int laneType, int laneNumber, int laneChannel, std::vector<int> stepValues,
                   int laneMaximum = 127, int laneClock = 127)
        {
            // stepValues must hold at least one value, as the last one fills the remaining steps.
            // The step range is 0 to 100, so the values act as percentages of laneMaximum.
            auto& record = engine.automationLanes.lanes[(size_t) index];
            bind (record.numbers[type], laneType);
            bind (record.numbers[number], laneNumber);
            bind (record.numbers[channel], laneChannel);
            bind (record.numbers[minimum], 0);
            bind (record.numbers[maximum], laneMaximum);
            bind (record.numbers[rangeMin], 0);
            bind (record.numbers[rangeMax], 100);
            bind (record.numbers[clock], laneClock);

            for (size_t s = 0; s < record.stepNumbers.size(); ++s)
                bind (record.stepNumbers[s], stepValues[juce::jmin (s, stepValues.size() - 1)]);

            // A lane fires at a melodic step through that step's value at 11 + index, here set
            // throughout the pattern.
            for (auto& step : engine.melodicSequencer.patternSteps)
                bind (step.values[(size_t) (11 + index)], 100);
        }

        // One memory and one sequence serve all steps, so a value that stays the same from step to
        // step appears once.
        std::vector<std::string> render (int steps)
        {
            juce::MidiMessageSequence out;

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
    struct Case { int laneType, laneNumber, percent; Lines expected; };

    // Half of 16383 comes out as 8192, which is 64 x 128 + 0 and so the bytes 40 and 00; pitch
    // bend sends the low byte first. A high-resolution controller packs two controller numbers
    // into one, 7 + 39 x 128 for controllers 07 and 27 in hex. NRPN 300 is 2 x 128 + 44, sent as
    // 02 and 2c ahead of the two data bytes.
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
        // Starting the memory over keeps one case from holding back messages of the next, since
        // the cases share a channel.
        SelkorEngine::initControllerMemory (memory);
        lane (0, c.laneType, c.laneNumber, 2, { c.percent }, 16383);
        EXPECT_EQ (render (1), c.expected);
    }
}

TEST_F (SelkorEngineOfflineRender, ControllersGoOutOnlyWhenTheyChangeAndAfterAProgramChangeAgain)
{
    // Two program-change lanes with one value on one channel: one program change, first.
    lane (0, cc, 7, 1, { 50 });
    lane (1, programChange, 0, 1, { 100, 100, 50 });
    lane (2, programChange, 0, 1, { 100, 100, 50 });

    // At step 0 the program change goes first although its lane comes after the controller's, and
    // the second lane's equal value is left out. Step 1 changes nothing and sends nothing. At step
    // 2 the new program makes the engine forget the channel, so controller 7 goes out again with
    // the same 3f, which is what 50 % of 127 gives.
    EXPECT_EQ (render (3), (Lines { "0: c0 7f", "0: b0 07 3f",
                                    "48: c0 3f", "48: b0 07 3f" }));
}

TEST_F (SelkorEngineOfflineRender, AnNrpnIsWrittenWholeAtEveryStep)
{
    lane (0, nrpn, 300, 4, { 100 });

    // With a maximum of 127 the value fills the high data byte and leaves the low one at 00,
    // unlike the 16383 case above.
    const Lines oneStep { "0: b3 63 02", "0: b3 62 2c", "0: b3 06 7f", "0: b3 26 00" };
    auto twoSteps = oneStep;

    // Replaces the leading "0" of the line by 24, the tick of step 1. The NRPN repeats in full
    // although its value has not changed, where a plain controller would stay silent.
    for (const auto& line : oneStep)
        twoSteps.push_back ("24" + line.substr (1));

    EXPECT_EQ (render (2), twoSteps);
}

TEST_F (SelkorEngineOfflineRender, AStepTheMuteLaneSilencesRendersNothing)
{
    lane (0, cc, 7, 1, { 100 });
    // Entry 0 of a step is its mute lane.
    bind (engine.melodicSequencer.patternSteps[1].values[0], 100);

    juce::MidiMessageSequence out;
    EXPECT_TRUE (engine.renderMelodicAutomation (0, 0, 0, 16, out, memory));
    // The return value tells a muted step from a played one, and the muted step adds nothing to
    // the sequence.
    EXPECT_FALSE (engine.renderMelodicAutomation (0, 1, 0, 16, out, memory));
    EXPECT_EQ (describe (out), (Lines { "0: b0 07 7f" }));
}

TEST_F (SelkorEngineOfflineRender, TheMelodicOnlyFlagSkipsLanesOnOtherClocks)
{
    lane (0, cc, 7, 1, { 100 }, 127, 0);
    // This lane has no channel of its own and runs on clock 32, so it goes out on the chord part's
    // channel 3, status b2.
    lane (1, cc, 8, 0, { 100 }, 127, 32);

    EXPECT_EQ (render (1), (Lines { "0: b0 07 7f", "0: b2 08 7f" }));

    // Without a fresh memory, controller 7 would be held back as unchanged and the second render
    // would be empty.
    SelkorEngine::initControllerMemory (memory);
    memory.melodicOnly = true;
    EXPECT_EQ (render (1), (Lines { "0: b0 07 7f" }));
}

TEST_F (SelkorEngineOfflineRender, AStepRendersWhatTheLiveOutputSendsAndLeavesItsMemory)
{
    // One lane per output type, each on its own channel, plus a lane on the chord clock, so a
    // difference points at the type that caused it.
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

        // Both memories start empty at each step, so both sides send their values in full and no
        // repeat is dropped on one side alone.
        SelkorEngineTestAccess::audioThread (engine).automationSent.reset();
        SelkorEngine::initControllerMemory (memory);
        juce::MidiMessageSequence rendered;
        ASSERT_TRUE (engine.renderMelodicAutomation (0, step, 0, 16, rendered, memory));

        // The render changed none of the live memory: the live output still sends everything.
        juce::MidiBuffer live;
        // The live output is given the step's tick as its position, step x 24, so that its times
        // match those of the rendered sequence.
        ControllerEmitter output (live, step * 24);
        engine.emitAutomationStep ({ 0, 0, 16, step, step }, output, step, step, 1, false);

        EXPECT_FALSE (describe (live).empty());
        EXPECT_EQ (describe (rendered), describe (live));
    }
}

TEST_F (SelkorEngineOfflineRender, AChordClockLaneRendersAtItsOwnPartStep)
{
    lane (0, cc, 9, 0, { 10, 20, 30 }, 127, 32);
    lane (1, cc, 7, 1, { 100 }, 127, 0);

    engine.chordSequencer.stepCount.store (4);

    juce::MidiMessageSequence out;
    // Part step 6 of a four-step chord part is step 2, so the lane's third value, 30 %, is sent on
    // the chord channel at the given time of 5.
    engine.renderPartAutomation (32, 6, out, 5.0, memory);
    // The same call for clock 0 adds nothing, although lane 1 is set to that clock.
    engine.renderPartAutomation (0, 2, out, 6.0, memory);

    const auto expected = "5: b2 09 " + juce::String::toHexString (percentToRange (30.0, 0, 127)).paddedLeft ('0', 2);
    EXPECT_EQ (describe (out), (Lines { expected.toStdString() }));
}

TEST_F (SelkorEngineOfflineRender, AProgramChangeForgetsOnlyItsOwnChannel)
{
    // Both channels first receive a controller and a pitch bend, so the memory holds values that a
    // repeat would not send again. The bend 9000 is 70 x 128 + 40, in hex 46 and 28.
    juce::MidiMessageSequence out;

    for (auto ch : { 1, 2 })
    {
        engine.writeAutomationMessage (cc, false, ch, 7, 64, 127, 0.0, out, memory);
        engine.writeAutomationMessage (pitchBend, false, ch, 0, 9000, 16383, 0.0, out, memory);
    }

    // Wrong pass: a program change only in the program pass, the rest only outside it.
    engine.writeAutomationMessage (programChange, false, 1, 0, 3, 127, 1.0, out, memory);
    engine.writeAutomationMessage (cc, true, 1, 7, 1, 127, 1.0, out, memory);
    engine.writeAutomationMessage (programChange, true, 1, 0, 3, 127, 1.0, out, memory);

    // The same values again: channel 1 sends both because its program changed in between, channel
    // 2 stays silent.
    for (auto ch : { 1, 2 })
    {
        engine.writeAutomationMessage (cc, false, ch, 7, 64, 127, 2.0, out, memory);
        engine.writeAutomationMessage (pitchBend, false, ch, 0, 9000, 16383, 2.0, out, memory);
    }

    // Channels outside 1..16 are clamped into it.
    engine.writeAutomationMessage (cc, false, 40, 7, 64, 127, 3.0, out, memory);

    EXPECT_EQ (describe (out), (Lines { "0: b0 07 40", "0: e0 28 46", "0: b1 07 40", "0: e1 28 46",
                                        "1: c0 03", "2: b0 07 40", "2: e0 28 46", "3: bf 07 40" }));
}

//==============================================================================
namespace
{
    /** A processor playing 16 melodic steps at 120 bpm and 48 kHz with a key and ratchet pattern
        and two automation lanes; its blocks' MIDI as bytes at absolute samples. */
    struct OfflineRenderPlayingRig : selkor::test::EngineRig
    {
        // Prepares the same playing set-up for each instance, so two instances run over the same
        // blocks should send the same bytes. The snapshot is built here, once, after all bindings.
        OfflineRenderPlayingRig()
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            engine.melodicSequencer.patternStepCount.store (16);
            bind (engine.cachedValues().channelA, 1);
            bind (engine.cachedValues().baseAccent, 100);
            bind (engine.melodicSequencer.noteVelocity, 80);
            bind (engine.melodicSequencer.noteLength, 50);

            enum Number { type = 10, number = 11, channel = 12, minimum = 13, maximum = 14, rangeMin = 16,
                          rangeMax = 17, clock = 18 };

            for (int lane = 0; lane < 2; ++lane)
            {
                auto& record = engine.automationLanes.lanes[(size_t) lane];
                bind (record.numbers[type], lane == 0 ? 1 : 6);
                bind (record.numbers[number], 21);
                bind (record.numbers[channel], 0);
                bind (record.numbers[minimum], 0);
                bind (record.numbers[maximum], lane == 0 ? 127 : 16383);
                bind (record.numbers[rangeMin], 0);
                bind (record.numbers[rangeMax], 100);
                bind (record.numbers[clock], 0);

                // The values jump from step to step (0, 7, 14 and on, wrapping at 101), so
                // neighbouring steps differ and the lanes keep sending.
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

            engine.chordSequencer.stepCount.store (2);
            engine.buildSnapshot (false);
        }

        // The play head goes before the base with the processor, so the processor must let go of
        // it first.
        ~OfflineRenderPlayingRig() { processor->setPlayHead (nullptr); }

        /** Runs blocks of 64 samples; the mutex locks the calling thread took go to locks. */
        Lines run (int blocks, int& locks)
        {
            juce::AudioBuffer<float> audio (2, 64);
            juce::MidiBuffer midi;
            midi.ensureSize (2048);
            Lines sent;

            // Counting covers the whole loop, including the text built for each event, so the
            // test's own code in it must not lock a mutex either.
            const selkor::test::CountedMutexLocks counted;

            for (int block = 0; block < blocks; ++block)
            {
                playHead.info.setPpqPosition (block * 64 / 24000.0);
                midi.clear();
                engine.processBlock (audio, midi);

                for (const auto metadata : midi)
                    sent.push_back (describe (metadata.getMessage(), (double) block * 64 + metadata.samplePosition));
            }

            locks = counted.count();
            return sent;
        }

        selkor::test::FakePlayHead playHead;
    };
}

TEST (SelkorEngineOfflineRenderConcurrency, RenderingBesidePlaybackLeavesTheBlocksAsTheyWere)
{
    constexpr int blocks = 1500;   // 16 steps of 6000 samples
    int quietLocks = -1, busyLocks = -1;

    OfflineRenderPlayingRig quiet;
    // The undisturbed run gives the expected bytes, and its own lock count shows that playback
    // alone takes no mutex.
    const auto expected = quiet.run (blocks, quietLocks);

    OfflineRenderPlayingRig busy;
    std::atomic<bool> playing { true };
    std::atomic<int> renders { 0 };

    std::thread renderer ([&]
    {
        while (playing.load())
        {
            // Memory, sequence and window belong to this thread; the engine is what the two
            // threads share.
            SelkorEngine::ControllerMemory memory;
            SelkorEngine::initControllerMemory (memory);
            juce::MidiMessageSequence out;

            // A render of its own plays under its own chord scale, which playback never sees.
            SelkorEngine::ChordScaleStep shifted;
            shifted.followsRoot = true;
            shifted.rootShift = 5;
            const auto scale = SelkorEngine::chordScaleOverrideFor (shifted);
            // The override applies to the calling thread and points at scale, a local of this loop
            // pass. It has to be cleared before the pass ends, or the pointer would outlive its
            // target.
            SelkorEngine::setChordScaleOverrideForThread (&busy.engine, &scale);

            SelkorEngine::OfflineMelodicRender window { juce::ValueTree ("STATE"), 0, 16, 1, true };

            for (int step = 0; step < 16; ++step)
            {
                busy.engine.renderMelodicAutomation (0, step, 0, 16, out, memory);
                busy.engine.renderMelodicStep (window, 0, step, out);
            }

            busy.engine.renderPartAutomation (32, renders.load(), out, 0.0, memory);
            busy.engine.renderChordEvents (8);
            busy.engine.chordScalesForMelodicSteps (16);
            SelkorEngine::setChordScaleOverrideForThread (&busy.engine, nullptr);

            // The whole line in slices, with everything it can keep, under a spread of its own.
            MelodicRenderRequest request;
            request.distributionA = 2;
            request.minSteps = 40;
            request.muteOverlayOff = request.withTiming = request.withAutomation = request.perStepEvents = true;
            MelodicRenderHandle line;
            beginMelodicRender (line, busy.engine, request);

            // Renders seven steps at a time until the call reports that the line is complete. The
            // slices do not divide the 40 steps asked for, so the last one ends unevenly.
            while (! renderMelodicSteps (line, busy.engine, 7)) {}

            renders.fetch_add (1);
        }
    });

    // The blocks start once the renderer is under way, so the two overlap.
    while (renders.load() == 0)
        std::this_thread::yield();

    // The renderer has finished at least one full pass by now and goes on until playing is
    // cleared, so it keeps running beside the blocks.
    const auto actual = busy.run (blocks, busyLocks);
    playing.store (false);
    renderer.join();

    // Two empty lists would also be equal, so the comparison means something just when enough
    // events were sent.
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
            bind (engine.cachedValues().baseAccent, 100);
            bind (engine.melodicSequencer.noteTranspose, 0);
        }

        /** Chord step s: "key", "hold", "mute", "slide" and its interval text. */
        void chordStep (int s, int key, int hold, int mute = 0, int slide = 0, const char* intervals = "0,4,7")
        {
            auto& record = engine.chordSequencer.steps[(size_t) s];
            const int values[] = { key, 0, 0, hold, mute, 0, slide, 0 };

            for (size_t i = 0; i < record.values.size(); ++i)
                bind (record.values[i], values[i]);

            bind (record.intervals, juce::String (intervals));
        }

        // setValueNotifyingHost takes a value from 0 to 1, so the plain value is converted by the
        // parameter's own range.
        void setParameter (const char* id, float plainValue)
        {
            auto* parameter = engine.parameters.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        }

        // Hides the inherited-style byte listing with one for chord events: a time in steps, the
        // note, and a velocity for note-ons.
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
    // The second step holds the first, so both form one block of two steps. It ends 0.05 of a step
    // before the block does, at 1.95, and no note is struck at 1.
    chordStep (1, 0, 1);

    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80", "1.95 off 60", "1.95 off 64", "1.95 off 67" }));
}

TEST_F (SelkorEngineOfflineChords, ALegatoBlockKeepsTheSharedNotesAndEndsTheOthersAtTheNext)
{
    engine.chordSequencer.stepCount.store (2);
    // The slide on step 0 makes the change to step 1 legato. The first chord is 60, 64, 67 and the
    // second 64, 67, 71, so 64 and 67 ring through, 60 ends at 1 and 71 starts there.
    chordStep (0, 0, 0, 0, 1);
    chordStep (1, 4, 0, 0, 0, "0,3,7");   // E minor: shares E and G

    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80", "1 off 60", "1 on 71 80",
                        "1.95 off 64", "1.95 off 67", "1.95 off 71" }));
}

TEST_F (SelkorEngineOfflineChords, ANewBlockWithoutLegatoStrikesItsSharedNotesAgain)
{
    engine.chordSequencer.stepCount.store (2);
    // Without the slide the first block stops at 0.95, so the shared notes 64 and 67 have a gap
    // before they are struck again at 1.
    chordStep (0, 0, 0);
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

    // Each row spoils one condition and leaves the rest playable. The count and the mute are set
    // anew for every row, so nothing carries over.
    for (const auto& c : { Case { "no steps asked", 0, 1, false }, Case { "steps below zero", -2, 1, false },
                           Case { "no chord steps", 4, 0, false }, Case { "129 chord steps", 4, 129, false },
                           Case { "CHORD:MUTE", 4, 1, true } })
    {
        SCOPED_TRACE (c.name);
        engine.chordSequencer.stepCount.store (c.stepCount);
        setParameter ("CHORD:MUTE", c.muted ? 1.0f : 0.0f);
        EXPECT_TRUE (engine.renderChordEvents (c.steps).empty());
    }

    // The control case: one chord of three notes gives three note-ons and three note-offs, which
    // shows that the empty results came from the conditions above.
    setParameter ("CHORD:MUTE", 0.0f);
    engine.chordSequencer.stepCount.store (1);
    EXPECT_EQ (engine.renderChordEvents (1).size(), 6u) << "the same part unmuted plays";
}

TEST_F (SelkorEngineOfflineChords, ARestNeitherSoundsNorStartsABlock)
{
    engine.chordSequencer.stepCount.store (3);
    chordStep (0, 0, 0);
    chordStep (1, 2, 0, 1);
    // A hold right after the muted step has no sounding block to continue, so it rests too.
    chordStep (2, 2, 1);

    SelkorEngine::ChordStepOffline chord;

    // With three chord steps, 4 and 5 are steps 1 and 2 of the second pass, so the rest is found
    // again after wrapping.
    for (auto step : { 1, 2, 4, 5 })
    {
        SCOPED_TRACE (step);
        engine.chordStepOffline (step, {}, chord);
        EXPECT_FALSE (chord.sounds);
        EXPECT_EQ (chord.blockStart, -1);
        EXPECT_EQ (chord.noteCount, 0);
    }

    engine.chordStepOffline (3, {}, chord);
    EXPECT_TRUE (chord.sounds);
    // Step 3 wraps to chord step 0, and the block start is given within the pattern, as 0 and not
    // 3.
    EXPECT_EQ (chord.blockStart, 0);
    EXPECT_EQ (chord.extraSteps, 0);
    EXPECT_EQ (chord.noteCount, 3);
    EXPECT_EQ (describe (engine.renderChordEvents (3)), (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80",
                                                                 "0.95 off 60", "0.95 off 64", "0.95 off 67" }));
}

TEST_F (SelkorEngineOfflineChords, TheRetrigLaneStrikesASharedNoteAgainAtTheBlockStart)
{
    engine.chordSequencer.stepCount.store (2);
    chordStep (0, 0, 0, 0, 1);
    chordStep (1, 4, 0, 0, 0, "0,3,7");   // E minor after a legato C major: E and G would ring on

    // Flags are cleared for all lanes on both steps, so the one set further down is the single
    // deviation in the pattern.
    for (auto& flag : engine.chordSequencer.steps[0].deviationFlags)
        bind (flag, 0);

    for (auto& flag : engine.chordSequencer.steps[1].deviationFlags)
        bind (flag, 0);

    constexpr size_t retrigLane = 5;
    auto& lane = engine.chordSequencer.lanes[retrigLane];
    const int settings[] = { 4, 1, 15, 0, 0, 0, 0 };

    for (size_t i = 0; i < lane.settings.size(); ++i)
        bind (lane.settings[i], settings[i]);

    bind (lane.hidden, 0);

    for (auto& value : lane.steps)
        bind (value, 100);

    // The lane has its value on all steps, but just step 1 is flagged to use it, which is why step
    // 0 reports no retrigger.
    bind (engine.chordSequencer.steps[1].deviationFlags[retrigLane], 1);

    SelkorEngine::ChordStepOffline chord;
    engine.chordStepOffline (1, {}, chord);
    EXPECT_TRUE (chord.retrig);
    engine.chordStepOffline (0, {}, chord);
    EXPECT_FALSE (chord.retrig);

    // The legato still holds the first chord up to 1 and not 0.95, but 64 and 67 now end there and
    // are struck again. The note-offs come before the note-ons of the same time, so the new
    // strikes are not cut.
    EXPECT_EQ (describe (engine.renderChordEvents (2)),
               (Lines { "0 on 60 80", "0 on 64 80", "0 on 67 80", "1 off 60", "1 off 64", "1 off 67",
                        "1 on 64 80", "1 on 67 80", "1 on 71 80", "1.95 off 64", "1.95 off 67", "1.95 off 71" }));
}

TEST_F (SelkorEngineOfflineChords, TheChordScalesOfALineAreWhatPlaybackLeavesAtEachStep)
{
    // Every "couple" choice once, a held step and a rest, over two passes of six steps.
    struct Block { int key, hold, mute, couple; const char* intervals; };
    const Block blocks[] = { { 0, 0, 0, 1, "0,4,7" },  { 0, 1, 0, 1, "0,4,7" }, { 9, 0, 0, 5, "0,3,7" },
                             { 5, 0, 0, 2, "0,4,7" },  { 7, 0, 0, 3, "0,4,7" }, { 2, 0, 1, 0, "0,3,7" },
                             { 4, 0, 0, 0, "0,3,7" },  { 11, 0, 0, 4, "0,3,6" }, { 2, 0, 0, 6, "0,3,7" } };
    // Taken from the table, so adding a row lengthens the pattern and both passes with it.
    constexpr int steps = (int) (sizeof (blocks) / sizeof (blocks[0]));

    engine.chordSequencer.stepCount.store (steps);
    bind (engine.chordSequencer.channel, 3);
    // The two speeds use different numbers for the same step length: 4 and 7 give one chord step
    // per melodic step, as the playback loop below assumes.
    bind (engine.cachedValues().speed, 4);
    bind (engine.chordSequencer.speed, 7);
    bind (engine.melodicSequencer.scaleSource, 1);
    bind (engine.melodicSequencer.scaleMode, 0);

    for (int s = 0; s < steps; ++s)
    {
        chordStep (s, blocks[s].key, blocks[s].hold, blocks[s].mute, 0, blocks[s].intervals);
        bind (engine.chordSequencer.steps[(size_t) s].couple, blocks[s].couple);
    }

    // Computed before playback runs, so it cannot pick up a scale that the live chord steps leave
    // in the engine.
    const auto offline = engine.chordScalesForMelodicSteps (2 * steps);
    ASSERT_EQ (offline.size(), (size_t) (2 * steps));

    // Playback of the same pattern, one chord step per melodic step.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    engine.prepareToPlay (48000.0, 512);
    engine.buildSnapshot (false);
    // Chord steps are called directly here and not through processBlock, so the test pins the
    // snapshot itself and releases it after the loop.
    engine.pinSnapshot();
    juce::MidiBuffer midi;
    std::vector<SelkorEngine::ChordScaleStep> live;

    for (int step = 0; step < 2 * steps; ++step)
    {
        midi.clear();
        engine.processChordStep (step, midi, 0, 6000, false, 0);

        // Reads the scale state after the step has been processed, which is what a melodic step at
        // the same place would meet.
        SelkorEngine::ChordScaleStep left;
        left.active = engine.chordScaleActive();
        left.rootShift = engine.chordRootShift();
        left.followsRoot = engine.chordScale().followsRoot.load();
        left.row = SelkorEngine::unpackScaleRow (engine.chordScale().row.load());
        live.push_back (left);
    }

    engine.unpinSnapshot();

    auto changes = 0;

    for (size_t j = 0; j < live.size(); ++j)
    {
        SCOPED_TRACE ("melodic step " + std::to_string (j));
        EXPECT_EQ (offline[j].active, live[j].active);
        EXPECT_EQ (offline[j].followsRoot, live[j].followsRoot);
        EXPECT_EQ (offline[j].rootShift, live[j].rootShift);
        EXPECT_EQ (offline[j].row, live[j].row);
        // The test j > 0 comes first, so live[j - 1] is not read for the first step.
        changes += j > 0 && ! (live[j] == live[j - 1]) ? 1 : 0;
    }

    EXPECT_GE (changes, 5) << "the pattern moves the scale often enough to show a difference";

    // The coupling of the same line agrees where it moves the line: the same root shift and,
    // while the chord scale holds row 37, the same map. Under the chord's own scale (couple 6)
    // the coupling snaps the notes outside that scale elsewhere; playback's row holds there.
    const auto couplings = engine.couplingsForMelodicLine (2 * steps);

    for (size_t j = 0; j < couplings.size(); ++j)
    {
        SCOPED_TRACE ("coupling at melodic step " + std::to_string (j));

        // The pattern repeats, so j is wrapped to find the table row that step j played.
        if (blocks[j % (size_t) steps].couple == 6)
            continue;

        if (offline[j].followsRoot)
        {
            EXPECT_EQ (couplings[j].rootOffset, offline[j].rootShift);
        }

        // The maps are compared while the chord scale is active; the root shift above is compared
        // while the scale follows the root.
        if (offline[j].active)
        {
            for (size_t p = 0; p < 12; ++p)
                EXPECT_EQ (couplings[j].map[p], offline[j].row[p]) << "pitch class " << p;
        }
    }
}

TEST_F (SelkorEngineOfflineChords, ALineAtTwiceTheChordSpeedMeetsEachChordScaleTwice)
{
    engine.chordSequencer.stepCount.store (2);
    bind (engine.melodicSequencer.scaleSource, 1);
    chordStep (0, 0, 0);
    chordStep (1, 5, 0, 0, 0, "0,3,7");
    bind (engine.chordSequencer.steps[0].couple, 1);
    bind (engine.chordSequencer.steps[1].couple, 5);

    bind (engine.cachedValues().speed, 4);          // melodic sixteenths
    bind (engine.chordSequencer.speed, 6);        // chord eighths
    // A chord step lasts two melodic steps, so the five steps meet chords 0, 0, 1, 1 and 0 again
    // after the wrap.
    const auto scales = engine.chordScalesForMelodicSteps (5);
    ASSERT_EQ (scales.size(), 5u);

    for (size_t j = 0; j < scales.size(); ++j)
    {
        SCOPED_TRACE (j);
        // j / 2 % 2 is evaluated left to right: step 3 gives 1 and step 4 gives 0. The local name
        // hides the method chordStep inside this loop.
        const auto chordStep = j / 2 % 2;
        EXPECT_EQ (scales[j].active, chordStep == 0);
        EXPECT_EQ (scales[j].followsRoot, chordStep == 1);
        EXPECT_EQ (scales[j].rootShift, chordStep == 1 ? 5 : 0);
    }

    // Without chord steps the result still has one entry per melodic step, with no scale active
    // and no root to follow.
    engine.chordSequencer.stepCount.store (0);
    const auto none = engine.chordScalesForMelodicSteps (2);
    ASSERT_EQ (none.size(), 2u);
    EXPECT_FALSE (none[0].active || none[1].active || none[0].followsRoot || none[1].followsRoot);
}

//==============================================================================
namespace
{
    enum MelodicLane { renderMute = 0, renderDevice = 1, renderAccent = 2, renderSlide = 3, renderRatchet = 4, renderKey = 8 };

    /** Melodic steps rendered one by one as "ticks on|off note [velocity] ch channel". */
    class SelkorEngineOfflineMelodic : public SelkorEngineOfflineRender
    {
    protected:
        void SetUp() override
        {
            // The base set-up comes first, as it assigns the channels that appear in the expected
            // lines.
            SelkorEngineOfflineRender::SetUp();
            bind (engine.cachedValues().baseAccent, 100);

            for (auto& step : engine.melodicSequencer.patternSteps)
                for (auto lane : { renderMute, renderDevice, renderAccent, renderSlide, renderRatchet, renderKey })
                    bind (step.values[(size_t) lane], 0);

            window.loopStart = 0;
            window.loopLength = 16;
            window.passes = 1;
        }

        void set (int step, MelodicLane lane, int value)
        {
            bind (engine.melodicSequencer.patternSteps[(size_t) step].values[(size_t) lane], value);
        }

        // Adds a parameter node to the state handed to the render, which takes velocity and length
        // from there. It appends and does not replace, so a test that changes a value starts with
        // a new tree.
        void setStateParameter (const char* id, double value)
        {
            juce::ValueTree node ("PARAM");
            node.setProperty (selkor::ids::id, juce::String (id), nullptr);
            node.setProperty (selkor::ids::value, value, nullptr);
            window.state.appendChild (node, nullptr);
        }

        // All steps go into one sequence, which sorts by time: a note that overlaps the next step
        // is listed as ending after the next note's start.
        Lines renderSteps (int from, int to, int pass = 0)
        {
            juce::MidiMessageSequence out;

            for (int step = from; step <= to; ++step)
                engine.renderMelodicStep (window, pass, step, out);

            Lines lines;

            for (const auto* event : out)
            {
                const auto& m = event->message;
                auto line = timeText (m.getTimeStamp()) + (m.isNoteOn() ? " on " : " off ") + juce::String (m.getNoteNumber());

                if (m.isNoteOn())
                    line << " " << (int) m.getVelocity();

                line << " ch " << m.getChannel();
                lines.push_back (line.toStdString());
            }

            return lines;
        }

        SelkorEngine::OfflineMelodicRender window { juce::ValueTree ("STATE") };
    };
}

TEST_F (SelkorEngineOfflineMelodic, ARatchetStrikesAgainAtSevenTicks)
{
    set (0, renderRatchet, 100);
    // A step is 24 ticks and a note of 50 % lasts 12. The ratchet splits it: the first strike ends
    // at 6, the second starts at 7 and keeps the end at 12.
    EXPECT_EQ (renderSteps (0, 0), (Lines { "0 on 24 32 ch 1", "6 off 24 ch 1", "7 on 24 32 ch 1", "12 off 24 ch 1" }));
}

TEST_F (SelkorEngineOfflineMelodic, VelocityAndLengthComeFromTheStateOrItsDefaults)
{
    struct Case { const char* name; double velocity, length; bool accent; Lines expected; };
    // A negative number means the parameter is left out of the state. In ticks, 75 % of a step is
    // 18 and 100 % is 24; an accent takes the base velocity of 100 in place of the 80.
    const Case cases[] = {
        { "no values: 32 and 50", -1.0, -1.0, false, { "0 on 24 32 ch 1", "12 off 24 ch 1" } },
        { "80 and 75", 80.0, 75.0, false, { "0 on 24 80 ch 1", "18 off 24 ch 1" } },
        { "accented: the base velocity", 80.0, 100.0, true, { "0 on 24 100 ch 1", "24 off 24 ch 1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new tree per case drops the nodes that the previous case appended.
        window.state = juce::ValueTree ("STATE");

        if (c.velocity >= 0.0)
            setStateParameter ("NOTE:VELOCITY", c.velocity);

        if (c.length >= 0.0)
            setStateParameter ("NOTE:LENGTH", c.length);

        set (0, renderAccent, c.accent ? 100 : 0);
        EXPECT_EQ (renderSteps (0, 0), c.expected);
    }
}

TEST_F (SelkorEngineOfflineMelodic, ASlideIntoANewNoteEndsAtTwentySixPointFour)
{
    set (3, renderSlide, 100);
    set (4, renderKey, 2);
    set (15, renderSlide, 100);
    set (15, renderKey, 5);

    // Step 3 glides into step 4; step 15, the last of the range, into the next pass's step 0.
    EXPECT_EQ (renderSteps (3, 4), (Lines { "72 on 24 32 ch 1", "96 on 26 32 ch 1", "98.4 off 24 ch 1", "108 off 26 ch 1" }));
    // With no further pass, step 15 has nothing to glide into and ends at the range's end, 16 x 24
    // = 384.
    EXPECT_EQ (renderSteps (15, 15), (Lines { "360 on 29 32 ch 1", "384 off 29 ch 1" }));

    // With a second pass to come, the last step glides on like any other.
    window.passes = 2;
    EXPECT_EQ (renderSteps (15, 15), (Lines { "360 on 29 32 ch 1", "386.4 off 29 ch 1" }));
    // The second pass is offset by 384 ticks, so step 15 starts at 744. It is the last pass, so
    // the note stops at 768 without an overlap.
    EXPECT_EQ (renderSteps (15, 15, 1), (Lines { "744 on 29 32 ch 1", "768 off 29 ch 1" }));
}

TEST_F (SelkorEngineOfflineMelodic, SlidesIntoTheSameNoteMakeOneNoteEndingAtItsLastStep)
{
    set (0, renderSlide, 100);
    set (1, renderSlide, 100);

    // Steps 0 to 2 play one note: 2 steps and the last one's 50 %.
    EXPECT_EQ (renderSteps (0, 3), (Lines { "0 on 24 32 ch 1", "60 off 24 ch 1", "72 on 24 32 ch 1", "84 off 24 ch 1" }));
}

TEST_F (SelkorEngineOfflineMelodic, MutedSilentAndUnroutedStepsRenderNothing)
{
    set (1, renderMute, 100);
    set (2, renderDevice, 100);

    juce::MidiMessageSequence out;
    EXPECT_FALSE (engine.renderMelodicStep (window, 0, 1, out)) << "the mute lane fires";
    EXPECT_EQ (out.getNumEvents(), 0);

    EXPECT_EQ (renderSteps (2, 2), (Lines { "48 on 24 32 ch 2", "60 off 24 ch 2" })) << "device B's channel";

    bind (engine.cachedValues().channelB, 0);
    // Channel 0 turns the device off. The call still returns true, because the result reports the
    // mute lane and not whether a note was written.
    EXPECT_TRUE (engine.renderMelodicStep (window, 0, 2, out)) << "device B is off: not muted, but silent";
    EXPECT_EQ (out.getNumEvents(), 0);
}
