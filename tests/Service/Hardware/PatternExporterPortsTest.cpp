/*
 * Tests how PatternExporter opens ports, sends a SysEx and waits for its reply, with
 * LoopbackMidiPorts in place of real MIDI ports. The test and the exporter's ports share one
 * Record: the test lists ports in it, sets the device callback that reacts to a sent message, and
 * reads back what was opened and sent. Ports have to be open before a wait can succeed, and the
 * device callback has to be set before the wait whose send triggers it. The fixture's predicate
 * logs the fourth byte of each reply it is shown, which tells a refused reply from one that was
 * never examined.
 */
#include "Service/Hardware/PatternExporter.h"
#include "Support/LoopbackMidiPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Service::Hardware::PatternExporter;
using selkor::test::LoopbackMidiPorts;

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    // MidiMessage copies the bytes, so a temporary vector may be passed.
    juce::MidiMessage exporterSysEx (const Bytes& bytes) { return juce::MidiMessage (bytes.data(), (int) bytes.size()); }

    /** A 6-byte or longer SysEx whose fourth byte tells which it is. */
    Bytes reply (std::uint8_t tag, int size = 6)
    {
        // The filler stays below 0x80, as SysEx data bytes must. reply (2, 9) gives F0 01 01 02 01
        // 01 01 01 F7; with a size of 4 the F7 would overwrite the tag.
        Bytes bytes ((size_t) size, 0x01);
        bytes.front() = 0xF0;
        bytes[3] = tag;
        bytes.back() = 0xF7;
        return bytes;
    }

    const Bytes request { 0xF0, 0x00, 0x20, 0x3C, 0x10, 0xF7 };

    // Waits that end by their deadline are kept short; waits that end by a reply get a long one.
    constexpr int exporterShortWaitMs = 40;
    constexpr int exporterLongWaitMs = 20000;

    struct PatternExporterPorts : testing::Test
    {
        // The exporter is already built when this body runs; it can still find these ports because
        // it shares the record.
        PatternExporterPorts()
        {
            record->inputs.add ({ "Elektron Digitakt II", "in-dt" });
            record->outputs.add ({ "Elektron Digitakt II", "out-dt" });
        }

        bool open() { return exporter.openPorts ("in-dt", "out-dt"); }

        /** Runs sendAndWait and notes the replies the predicate was shown. */
        bool wait (int timeoutMs, std::uint8_t acceptedTag, Bytes& got)
        {
            // The predicate reads bytes[3] unchecked, relying on the exporter to show it only
            // messages of six bytes or more.
            return exporter.sendAndWait (request, [this, acceptedTag] (const Bytes& bytes)
            {
                shown.push_back (bytes[3]);
                ++examined;
                return bytes[3] == acceptedTag;
            }, timeoutMs, got);
        }

        // Declared before exporter, since members are built in declaration order and the
        // exporter's ports take this record.
        std::shared_ptr<LoopbackMidiPorts::Record> record = std::make_shared<LoopbackMidiPorts::Record>();
        PatternExporter exporter { std::make_unique<LoopbackMidiPorts> (record) };
        std::vector<int> shown;
        // Atomic because a device thread polls it while the wait runs; shown is plain and is read
        // only after the wait.
        std::atomic<int> examined { 0 };
    };
}

TEST_F (PatternExporterPorts, ShortSysExNeverEndsAWaitAndSixBytesDo)
{
    ASSERT_TRUE (open());
    // The fourth byte is 0x3C, the very tag the wait accepts, so only the length can keep this
    // message from ending it.
    record->device = [] (const juce::MidiMessage&, auto& r) { r.deliver (exporterSysEx ({ 0xF0, 0x00, 0x20, 0x3C, 0xF7 })); };

    Bytes got { 9 };
    EXPECT_FALSE (wait (exporterShortWaitMs, 0x3C, got));
    EXPECT_TRUE (got.empty()) << "the reply is cleared first";
    EXPECT_TRUE (shown.empty()) << "a 5-byte message is not a reply";

    record->device = [] (const juce::MidiMessage&, auto& r) { r.deliver (exporterSysEx (reply (7))); };
    EXPECT_TRUE (wait (exporterLongWaitMs, 7, got));
    EXPECT_EQ (got, reply (7));
    ASSERT_EQ (record->sent.size(), 2u);
    EXPECT_EQ (Bytes (record->sent[1].getRawData(), record->sent[1].getRawData() + 6), request) << "sent as given";
}

TEST_F (PatternExporterPorts, OnlyTheNewestOfTwoArrivalsIsExamined)
{
    ASSERT_TRUE (open());
    // Both messages arrive within one device callback, before the wait examines anything, so tag 1
    // must never reach the predicate.
    record->device = [] (const juce::MidiMessage&, auto& r)
    {
        r.deliver (exporterSysEx (reply (1)));
        r.deliver (exporterSysEx (reply (2, 9)));
    };

    Bytes got;
    EXPECT_TRUE (wait (exporterLongWaitMs, 2, got));
    EXPECT_EQ (shown, (std::vector<int> { 2 }));
    EXPECT_EQ (got, reply (2, 9));
}

TEST_F (PatternExporterPorts, ARejectedReplyKeepsTheWaitGoing)
{
    ASSERT_TRUE (open());
    std::thread device;
    // Frees the device thread from its loop if the wait ends without examining a reply; otherwise
    // the join would hang.
    std::atomic<bool> waitOver { false };

    // The device first answers with a reply the flow rejects, then, once the flow has looked
    // at it, from its own thread with the one it accepts.
    record->device = [this, &device, &waitOver] (const juce::MidiMessage&, auto& r)
    {
        r.deliver (exporterSysEx (reply (1)));
        // The thread goes on using r and the fixture after the callback returns, so it has to be
        // joined before the test ends.
        device = std::thread ([this, &r, &waitOver]
        {
            // Without this pause the 5 could replace the 1 before it was examined, as only the
            // newest arrival counts.
            while (examined.load() < 1 && ! waitOver.load())
                std::this_thread::yield();

            r.deliver (exporterSysEx (reply (5)));
        });
    };

    Bytes got;
    EXPECT_TRUE (wait (exporterLongWaitMs, 5, got));
    waitOver = true;

    // If the callback never ran there is no thread, and joining an unstarted one throws.
    if (device.joinable())
        device.join();
    EXPECT_EQ (shown, (std::vector<int> { 1, 5 }));
    EXPECT_EQ (got, reply (5));

    // With nothing more coming, a rejected reply ends the wait only at its deadline.
    record->device = [] (const juce::MidiMessage&, auto& r) { r.deliver (exporterSysEx (reply (1))); };
    shown.clear();
    EXPECT_FALSE (wait (exporterShortWaitMs, 5, got));
    EXPECT_EQ (shown, (std::vector<int> { 1 }));
    EXPECT_TRUE (got.empty());
}

TEST_F (PatternExporterPorts, NoTimeOutSendsAndFailsAtOnce)
{
    ASSERT_TRUE (open());
    // The answer carries the accepted tag, so the failure can come only from the timeout of 0.
    record->device = [] (const juce::MidiMessage&, auto& r) { r.deliver (exporterSysEx (reply (7))); };

    Bytes got;
    EXPECT_FALSE (wait (0, 7, got));
    EXPECT_EQ (record->sent.size(), 1u);
    EXPECT_TRUE (shown.empty());
}

TEST_F (PatternExporterPorts, MessagesBeforeTheSendAndAboveTheCapDoNotCount)
{
    ASSERT_TRUE (open());
    record->deliver (exporterSysEx (reply (7)));

    Bytes got;
    EXPECT_FALSE (wait (exporterShortWaitMs, 7, got)) << "an arrival before the send is no reply";
    EXPECT_TRUE (shown.empty());

    record->device = [] (const juce::MidiMessage&, auto& r)
    {
        r.deliver (exporterSysEx (reply (7, PatternExporter::replyCapacity + 1)));
    };
    EXPECT_FALSE (wait (exporterShortWaitMs, 7, got));
    // The early message of normal size is not counted as dropped; only the oversized one is.
    EXPECT_EQ (exporter.droppedReplies(), 1);
    EXPECT_TRUE (shown.empty());

    record->device = [] (const juce::MidiMessage&, auto& r) { r.deliver (exporterSysEx (reply (7, PatternExporter::replyCapacity))); };
    EXPECT_TRUE (wait (exporterLongWaitMs, 7, got)) << "a message of the cap's size is kept";
    EXPECT_EQ ((int) got.size(), PatternExporter::replyCapacity);
}

TEST_F (PatternExporterPorts, OpeningNeedsBothPortsAndSendingNeedsTheOutput)
{
    EXPECT_FALSE (exporter.sendSysEx (request)) << "nothing open";

    Bytes got;
    // A wait that went on after its failed send would stall here for 20 seconds.
    EXPECT_FALSE (wait (exporterLongWaitMs, 7, got));

    EXPECT_FALSE (exporter.openPorts ("in-dt", "out-missing"));
    // The input is opened first, then closed again when the output turns out to be missing.
    EXPECT_EQ (record->inputOpens, 1);
    EXPECT_FALSE (record->inputOpen);
    EXPECT_FALSE (record->outputOpen);

    EXPECT_FALSE (exporter.openPorts ("in-missing", "out-dt"));
    EXPECT_EQ (record->outputOpens, 0) << "a missing input stops before the output";

    ASSERT_TRUE (open());
    EXPECT_TRUE (record->inputStarted);
    EXPECT_TRUE (exporter.sendSysEx (request));

    exporter.closePorts();
    EXPECT_FALSE (record->inputOpen);
    EXPECT_FALSE (record->outputOpen);
    EXPECT_FALSE (exporter.sendSysEx (request));
}

TEST_F (PatternExporterPorts, PortListsAndProfileMatching)
{
    record->inputs.clear();
    record->inputs.add ({ "Selkor", "own-1" });
    record->inputs.add ({ "Selkor 3", "own-3" });
    record->inputs.add ({ "OXI ONE", "" });
    record->inputs.add ({ "Elektron Digitakt II", "in-dt" });
    record->outputs.add ({ "Selkor", "own-out" });
    record->outputs.add ({ "Nameless", "" });

    // Two inputs carry the program's own name, one of them numbered, and OXI ONE has an empty
    // identifier, which leaves one of four.
    const auto inputs = exporter.listMidiInputs();
    ASSERT_EQ (inputs.size(), 1);
    EXPECT_EQ (inputs[0].identifier, "in-dt");

    const auto outputs = exporter.listMidiOutputs();
    ASSERT_EQ (outputs.size(), 2);
    EXPECT_EQ (outputs[0].identifier, "out-dt");
    EXPECT_EQ (outputs[1].identifier, "own-out") << "the program's own outputs stay";

    const auto& digitakt = Service::Hardware::digitaktIIProfile();
    struct Case { const char* port; bool matches; };

    // Case and trailing text do not matter and the maker's name may be absent, but "Digitakt"
    // without "II" is refused.
    for (auto c : { Case { "elektron DIGITAKT ii", true }, Case { "Digitakt II MIDI 1", true }, Case { "Digitakt", false },
                    Case { "Digitone II", false } })
        EXPECT_EQ (PatternExporter::portMatchesProfile (c.port, digitakt), c.matches) << c.port;

    // auto makes a copy, so emptying a word leaves the shared profile as it was.
    auto anyDevice = digitakt;
    anyDevice.modelWords[1] = {};
    EXPECT_TRUE (PatternExporter::portMatchesProfile ("Anything", anyDevice));
}

TEST (PatternExporterOptions, ACopyOfAChosenProfileIsMarkedChosen)
{
    PatternExporter::ExportOptions options;
    PatternExporter::ExportOptions none (options);
    EXPECT_FALSE (none.profileChosen);

    options.profile = &Service::Hardware::td3Profile();
    options.trackMap["melodicA"] = 2;
    // Copying is what sets the mark: options has a profile but stays unmarked, while its copy
    // reports true.
    const auto copy = options;
    EXPECT_TRUE (copy.profileChosen);
    EXPECT_FALSE (options.profileChosen);
    EXPECT_EQ (copy.trackMap.at ("melodicA"), 2);
}
