/*
 * Checks which MIDI messages the engine sends for its automation lanes, with mido as an outside
 * decoder. A test sets up lanes, lets emitSteps run some steps into one buffer, and compares the
 * decoded lines as text. The engine remembers the controller values it has sent, so a second call
 * within a test carries on from the first unless automationSent is reset. mido counts channels
 * from 0, so channel 1 prints as channel=0. The last test checks how percents are scaled and needs
 * no decoder.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Sequencer/StepArithmetic.h"
#include "Support/EngineFixture.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    // Positions of the lane record's numbers.
    enum Number { type = 10, number = 11, channel = 12, minimum = 13, maximum = 14, rangeMin = 16, rangeMax = 17,
                  clock = 18 };

    /** The messages of a buffer as python3-mido decodes them, one line each ("control_change
        channel=0 control=7 value=63 time=0"); the raw bytes go to mido, not through the framework's
        own decoding. Empty when no python3 with mido is found. */
    juce::StringArray decodedWithMido (const juce::MidiBuffer& midi)
    {
        const auto python = juce::File ("/usr/bin/python3").existsAsFile() ? juce::String ("/usr/bin/python3")
                                                                              : juce::String ("python3");
        juce::String hex;

        for (const auto metadata : midi)
        {
            juce::String line;

            for (int i = 0; i < metadata.numBytes; ++i)
                line << juce::String::toHexString ((int) metadata.data[i]).paddedLeft ('0', 2) << " ";

            hex << line.trim() << "\n";
        }

        const auto input = juce::File::createTempFile (".hex");
        input.replaceWithText (hex);

        juce::ChildProcess process;
        const juce::StringArray command { python, "-c",
            "import sys, mido\n"
            "for line in open(sys.argv[1]):\n"
            "    line = line.strip()\n"
            "    if line: print(mido.Message.from_bytes(bytes.fromhex(line)))\n",
            input.getFullPathName() };

        juce::StringArray lines;

        if (process.start (command))
        {
            // Reading to the end waits for the process, so the exit code below is final. After a
            // failure, such as a missing mido, the output can hold an error text, so it is dropped
            // and the caller sees no lines.
            lines.addLines (process.readAllProcessOutput());
            lines.removeEmptyStrings();

            if (process.getExitCode() != 0)
                lines.clear();
        }

        input.deleteFile();
        return lines;
    }

    std::string lines (const juce::StringArray& expected)
    {
        return expected.joinIntoString ("\n").toStdString();
    }

    std::string lines (const char* expected)
    {
        return expected;
    }

    bool midoAvailable()
    {
        juce::MidiBuffer probe;
        probe.addEvent (juce::MidiMessage::controllerEvent (1, 1, 1), 0);
        return decodedWithMido (probe).size() == 1;
    }

    class SelkorEngineAutomationOutput : public selkor::test::EngineFixture
    {
    protected:
        void SetUp() override
        {
            // Skipping returns before the channels are set and keeps the test body from running.
            // The plain TEST at the end does not use this fixture, so it runs without mido.
            if (! midoAvailable())
                GTEST_SKIP() << "python3 with mido is not available";

            bind (engine.chordSequencer.channel, 3);
            engine.rhythmSequencer.rhythmChannel.store (10);
        }

        /** Lane 0..31 with an output type, on channel, taking value everywhere. */
        void lane (int index, int laneType, int laneNumber, int laneChannel, int value, int laneMaximum = 127,
                   int laneClock = 127)
        {
            // The tests use type 1 for a controller, 2 for a high-resolution pair, 3 for an NRPN
            // and 4 for a program change. A laneChannel of 0 leaves the channel to the part that
            // the lane's clock follows.
            auto& record = engine.automationLanes.lanes[(size_t) index];
            bind (record.numbers[type], laneType);
            bind (record.numbers[number], laneNumber);
            bind (record.numbers[channel], laneChannel);
            bind (record.numbers[minimum], 0);
            bind (record.numbers[maximum], laneMaximum);
            bind (record.numbers[rangeMin], 0);
            bind (record.numbers[rangeMax], 100);
            bind (record.numbers[clock], laneClock);

            for (auto& step : record.stepNumbers)
                bind (step, value);

            // A lane on the melodic clock fires where the melodic steps set it.
            for (auto& step : engine.melodicSequencer.patternSteps)
                bind (step.values[(size_t) (11 + index)], 100);
        }

        std::string emitSteps (int count, bool followersOnly = false)
        {
            juce::MidiBuffer midi;

            for (int step = 0; step < count; ++step)
            {
                ControllerEmitter output (midi, step);
                engine.emitAutomationStep (context, output, step, step, 1, followersOnly);
            }

            return decodedWithMido (midi).joinIntoString ("\n").toStdString();
        }

        void setParameter (const char* id, float value)
        {
            engine.parameters.getParameter (id)->setValueNotifyingHost (value);
        }

        MelodicStepContext context { 0, 0, 16, 0, -1 };
    };
}

TEST_F (SelkorEngineAutomationOutput, AConstantControllerIsSentOnce)
{
    lane (0, 1, 7, 1, 50);

    // 50 percent of 0..127 goes out as 63 at the first step; the other seven find the value
    // unchanged and send nothing.
    EXPECT_EQ (emitSteps (8), lines ("control_change channel=0 control=7 value=63 time=0"));
}

TEST_F (SelkorEngineAutomationOutput, AProgramChangeGoesFirstAndSendsTheControllersAgain)
{
    lane (0, 1, 7, 1, 50);
    emitSteps (1);

    lane (1, 4, 0, 1, 100);
    // Lane 0 has already sent its 63 and would stay silent, but the program change makes it send
    // again. The program change goes out first although its lane comes second.
    EXPECT_EQ (emitSteps (1), lines ({ "program_change channel=0 program=127 time=0",
                                                   "control_change channel=0 control=7 value=63 time=0" }));
}

TEST_F (SelkorEngineAutomationOutput, HighResolutionControllersSendBothHalvesOnlyForA14BitRange)
{
    // The lane number packs two controllers, 7 for the high half and 39 for the low: 7 + 39 x 128
    // = 4999. At 50 percent of 16383 the halves are 64 and 0, that is 64 x 128 = 8192. With a
    // maximum of 127 only controller 7 is sent.
    lane (0, 2, 7 + 39 * 128, 2, 50, 16383);
    EXPECT_EQ (emitSteps (1), lines ({ "control_change channel=1 control=7 value=64 time=0",
                                                   "control_change channel=1 control=39 value=0 time=0" }));

    SelkorEngineTestAccess::audioThread (engine).automationSent.reset();
    lane (0, 2, 7 + 39 * 128, 2, 50, 127);
    EXPECT_EQ (emitSteps (1), lines ("control_change channel=1 control=7 value=63 time=0"));
}

TEST_F (SelkorEngineAutomationOutput, AnNrpnIsSentWholeAtEveryStep)
{
    lane (0, 3, 300, 4, 100, 127);

    // Parameter 300 is 2 x 128 + 44, so controllers 99 and 98 carry 2 and 44. Unlike a plain
    // controller, an unchanged value is sent again at each step.
    const juce::StringArray oneStep { "control_change channel=3 control=99 value=2 time=0",
                                      "control_change channel=3 control=98 value=44 time=0",
                                      "control_change channel=3 control=6 value=127 time=0",
                                      "control_change channel=3 control=38 value=0 time=0" };
    juce::StringArray twoSteps (oneStep);
    twoSteps.addArray (oneStep);

    EXPECT_EQ (emitSteps (2), twoSteps.joinIntoString ("\n").toStdString());
}

TEST_F (SelkorEngineAutomationOutput, ALaneWithoutAChannelTakesTheVoiceItFollows)
{
    engine.rhythmSequencer.voices[3].settings[RhythmVoiceRecord::channel].store (5);
    // Clock 16 + 3 follows rhythm voice 3, whose channel 5 prints as 4. The voice's own channel
    // wins over the rhythm channel 10 from SetUp.
    lane (0, 1, 20, 0, 100, 127, 16 + 3);

    EXPECT_EQ (emitSteps (1), lines ("control_change channel=4 control=20 value=127 time=0"));
}

TEST_F (SelkorEngineAutomationOutput, AStepWithoutAStoredValueSendsTheLanesBaseline)
{
    // The lane rests at its baseline, 0..100 percent of the lane's output range.
    auto* baseline = engine.parameters.getParameter ("AUTOMAT1:BASELINE");
    ASSERT_NE (baseline, nullptr);
    baseline->setValueNotifyingHost (baseline->convertTo0to1 (50.0f));
    // -1024 marks a step as having no stored value, so the lane falls back to its baseline.
    lane (0, 1, 7, 1, -1024);

    const auto expected = "control_change channel=0 control=7 value=" + juce::String (percentToRange (50.0, 0, 127)) + " time=0";
    EXPECT_EQ (emitSteps (1), lines (expected.toRawUTF8()));

    // The same lane with a stored value sends that instead.
    SelkorEngineTestAccess::audioThread (engine).automationSent.reset();
    lane (0, 1, 7, 1, 100);
    EXPECT_EQ (emitSteps (1), lines ("control_change channel=0 control=7 value=127 time=0"));

    // Another lane's baseline does not move this one.
    SelkorEngineTestAccess::audioThread (engine).automationSent.reset();
    baseline->setValueNotifyingHost (0.0f);
    engine.parameters.getParameter ("AUTOMAT2:BASELINE")->setValueNotifyingHost (1.0f);
    lane (0, 1, 7, 1, -1024);
    EXPECT_EQ (emitSteps (1), lines ("control_change channel=0 control=7 value=0 time=0"));
}

TEST_F (SelkorEngineAutomationOutput, AMutedMelodicPartSilencesOnlyItsOwnClocksLanes)
{
    setParameter ("MELODIC:MUTE", 1.0f);
    lane (0, 1, 7, 1, 100, 127, 0);
    // Lane 0 runs on the melodic clock and falls silent. Lane 1 has clock 32 and channel 0, so it
    // takes the chord part's channel 3, which prints as 2.
    lane (1, 1, 8, 0, 100, 127, 32);

    EXPECT_EQ (emitSteps (1), lines ("control_change channel=2 control=8 value=127 time=0"));
}

TEST (SelkorEngineAutomationOutputRange, PercentsScaleIntoASubRangeUnlessItIsTheWholeOne)
{
    struct Case { double value; int a, b; double expected; };

    // 0..100 in either order counts as the whole range and passes values through, so 150 and -10
    // stay. In other ranges the percent is held to 0..100 first, so 150 in 0..99 gives 99. Bounds
    // may come reversed, and one outside 0..100 counts as the nearer end: -20..50 acts as 0..50,
    // so 50 gives 25 and not 15.
    for (auto c : { Case { 150.0, 0, 100, 150.0 }, Case { 150.0, 0, 99, 99.0 }, Case { 150.0, 99, 0, 99.0 },
                    Case { 50.0, -20, 50, 25.0 }, Case { 50.0, 0, 50, 25.0 }, Case { 50.0, 50, 0, 25.0 },
                    Case { -10.0, 100, 0, -10.0 }, Case { -10.0, 20, 60, 20.0 }, Case { 50.0, 120, -5, 50.0 } })
    {
        SCOPED_TRACE (juce::String (c.value) + " in " + juce::String (c.a) + ".." + juce::String (c.b));
        EXPECT_DOUBLE_EQ (SelkorEngine::scalePercentIntoRange (c.value, c.a, c.b), c.expected);
    }
}
