#include "Clap/ClapEventTranslator.h"
#include "Support/ClapTestHost.h"

#include <gtest/gtest.h>

using selkor::clap::ClapEventTranslator;
using selkor::test::makeMidiEvent;
using selkor::test::makeNoteEvent;
namespace clap = selkor::clap;

namespace
{
    // Passed both to ensureSize and as the limit, so a single short event can't be refused for
    // lack of room.
    constexpr int reserved = 4096;

    // Copies the bytes out, because the iterator's metadata only points into the buffer, and
    // callers pass a temporary buffer that is gone after the statement.
    std::vector<std::pair<int, std::vector<juce::uint8>>> contentsOf (const juce::MidiBuffer& buffer)
    {
        std::vector<std::pair<int, std::vector<juce::uint8>>> contents;

        for (const auto metadata : buffer)
            contents.emplace_back (metadata.samplePosition, std::vector<juce::uint8> (metadata.data, metadata.data + metadata.numBytes));

        return contents;
    }

    // Takes only the header, as a host hands events over, so the whole event behind it has to stay
    // alive during the call. The expectation of true holds for ignored events too.
    juce::MidiBuffer translate (const clap::EventHeader& header, int numFrames = 256)
    {
        juce::MidiBuffer buffer;
        buffer.ensureSize (reserved);
        EXPECT_TRUE (ClapEventTranslator::appendToMidiBuffer (header, numFrames, buffer, reserved));
        return buffer;
    }
}

TEST (ClapEventTranslator, InputEventsBecomeMidiAtTheirSample)
{
    using Bytes = std::vector<juce::uint8>;
    struct Case { const char* name; std::vector<std::pair<int, Bytes>> expected; };

    // An empty expected list means that the event is accepted but yields no message.
    const auto expect = [] (const char* name, const clap::EventHeader& header, std::vector<std::pair<int, Bytes>> expected)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (contentsOf (translate (header)), expected);
    };

    // The status byte joins the kind and the zero-based channel: 0x90 with channel 2 gives 0x92.
    // Velocity 90 / 127 scales back to 90.
    expect ("note on", makeNoteEvent (clap::eventNoteOn, 100, 2, 64, 90 / 127.0).header, { { 100, { 0x92, 64, 90 } } });
    // In MIDI a note on of velocity 0 means note off, so the velocity is raised to 1 to keep the
    // note sounding.
    expect ("note on of velocity 0 stays a note on", makeNoteEvent (clap::eventNoteOn, 0, 0, 60, 0.0).header, { { 0, { 0x90, 60, 1 } } });
    // 0.5 * 127 is 63.5, which rounds up to 64.
    expect ("note off", makeNoteEvent (clap::eventNoteOff, 5, 15, 127, 0.5).header, { { 5, { 0x8f, 127, 64 } } });
    expect ("choke of one key", makeNoteEvent (clap::eventNoteChoke, 7, 3, 40, 0.0).header, { { 7, { 0x83, 40, 0 } } });
    // Key -1 stands for all keys, which becomes controller 123, all notes off, on that channel
    // instead of 128 note offs.
    expect ("choke of a channel", makeNoteEvent (clap::eventNoteChoke, 7, 3, -1, 0.0).header, { { 7, { 0xb3, 123, 0 } } });
    expect ("note on with a wildcard key is invalid", makeNoteEvent (clap::eventNoteOn, 1, 0, -1, 1.0).header, {});
    // Channels run from 0 to 15, so 16 is the first one out of range.
    expect ("note on beyond channel 16", makeNoteEvent (clap::eventNoteOn, 1, 16, 60, 1.0).header, {});
    expect ("controller", makeMidiEvent (30, 0xb1, 7, 100).header, { { 30, { 0xb1, 7, 100 } } });
    // The event has room for three bytes whatever the message; the third must not reach the
    // buffer.
    expect ("program change takes two bytes", makeMidiEvent (30, 0xc0, 5, 0).header, { { 30, { 0xc0, 5 } } });
    expect ("running status is not a message", makeMidiEvent (30, 0x40, 7, 100).header, {});
    // translate uses a block of 256 frames, so time 900 is clamped to 255.
    expect ("time beyond the block lands on its last sample", makeMidiEvent (900, 0x90, 60, 1).header, { { 255, { 0x90, 60, 1 } } });

    auto param = selkor::test::makeParamValueEvent (3, 1, 0.5);
    expect ("a parameter event is not MIDI", param.header, {});

    // These bytes are a valid note on; only the changed space id makes the event foreign, as type
    // numbers have a meaning only within their space.
    auto foreign = makeMidiEvent (3, 0x90, 60, 100);
    foreign.header.spaceId = 7;
    expect ("another event space is ignored", foreign.header, {});

    const juce::uint8 sysexBytes[] { 0xf0, 0x43, 0x10, 0x4c, 0xf7 };
    // The event refers to sysexBytes without owning it, so the array must outlive the translation.
    // The 12 in the header is the time that comes back as the sample position.
    clap::EventMidiSysex sysex {};
    sysex.header = { sizeof (sysex), 12, clap::coreEventSpaceId, clap::eventMidiSysex, 0 };
    sysex.buffer = sysexBytes;
    sysex.size = sizeof (sysexBytes);
    expect ("sysex", sysex.header, { { 12, { 0xf0, 0x43, 0x10, 0x4c, 0xf7 } } });
}

TEST (ClapEventTranslatorRobustness, MidiWithADataByteOf0x80OrAboveIsNotAMessage)
{
    // Note on, note off and controller on channels 1 and 16, the bad byte first or second.
    for (auto status : { 0x90, 0x9f, 0x80, 0x8f, 0xb0, 0xbf })
    {
        // Data bytes have seven bits, so 0x80 is the lowest bad value and 0xff the highest.
        for (auto bad : { 0x80, 0xc3, 0xff })
        {
            SCOPED_TRACE (juce::String::toHexString (status) + " with " + juce::String::toHexString (bad));
            // The other data byte is valid in both calls, so only the bad one can be the cause of
            // the empty result.
            EXPECT_TRUE (contentsOf (translate (makeMidiEvent (3, (std::uint8_t) status, (std::uint8_t) bad, 64).header)).empty());
            EXPECT_TRUE (contentsOf (translate (makeMidiEvent (3, (std::uint8_t) status, 60, (std::uint8_t) bad).header)).empty());
        }
    }
}

TEST (ClapEventTranslator, ChokeOnEveryChannelReachesAllSixteen)
{
    const auto contents = contentsOf (translate (makeNoteEvent (clap::eventNoteChoke, 0, -1, -1, 0.0).header));
    ASSERT_EQ (contents.size(), 16u);

    // Channel 15 gives 0xb0 | 15 = 0xbf; the messages are expected in channel order.
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (contents[(size_t) channel].second, (std::vector<juce::uint8> { (juce::uint8) (0xb0 | channel), 123, 0 }));
}

TEST (ClapEventTranslator, InputBeyondTheReservedRoomIsRefusedNotAllocated)
{
    juce::MidiBuffer buffer;
    // Room for exactly two three-byte messages, counted with what the buffer stores beside each of
    // them.
    const auto room = ClapEventTranslator::bytesPerBufferedMessage (3) * 2;
    buffer.ensureSize ((size_t) room);

    const auto note = makeNoteEvent (clap::eventNoteOn, 0, 0, 60, 1.0);
    EXPECT_TRUE (ClapEventTranslator::appendToMidiBuffer (note.header, 64, buffer, room));
    EXPECT_TRUE (ClapEventTranslator::appendToMidiBuffer (note.header, 64, buffer, room));
    // The third note finds no room: the call says so, and the two earlier notes stay as they were.
    EXPECT_FALSE (ClapEventTranslator::appendToMidiBuffer (note.header, 64, buffer, room));
    EXPECT_EQ (buffer.getNumEvents(), 2);
}

TEST (ClapEventTranslator, OutputGoesInTimeOrderAsNotesOrMidi)
{
    juce::MidiBuffer buffer;
    // Added out of time order on purpose; MidiBuffer sorts by sample position, and the push has to
    // keep that order.
    buffer.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
    buffer.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90), 100);
    buffer.addEvent (juce::MidiMessage::controllerEvent (1, 7, 50), 10);
    buffer.addEvent (juce::MidiMessage::createSysExMessage ("\x43\x10", 2), 150);
    buffer.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 400);   // beyond the block

    for (auto noteOutput : { ClapEventTranslator::NoteOutput::clapNotes, ClapEventTranslator::NoteOutput::midi })
    {
        const auto asNotes = noteOutput == ClapEventTranslator::NoteOutput::clapNotes;
        SCOPED_TRACE (asNotes ? "as note events" : "as MIDI");

        selkor::test::ClapOutputEventList out;
        EXPECT_EQ (ClapEventTranslator::pushMidiBuffer (buffer, *out.get(), noteOutput, 256), 0);
        ASSERT_EQ (out.size(), 5u);

        const std::uint16_t noteOn = asNotes ? clap::eventNoteOn : clap::eventMidi;
        const std::uint16_t noteOff = asNotes ? clap::eventNoteOff : clap::eventMidi;
        // Only notes change their type with the output mode; the controller and the sysex look the
        // same in both. The note at 400 is clamped to 255, the last sample of the block.
        const std::pair<std::uint32_t, std::uint16_t> expected[] { { 10, clap::eventMidi }, { 100, noteOn },
                                                                   { 150, clap::eventMidiSysex }, { 200, noteOff },
                                                                   { 255, noteOn } };

        for (size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_EQ (out[i].time, expected[i].first);
            EXPECT_EQ (out[i].type, expected[i].second);
        }

        if (asNotes)
        {
            // Index 1 is the note at sample 100. JUCE counts channels from 1, CLAP from 0, so
            // channel 2 becomes 1; the note id of -1 means that none is given.
            const auto& note = out.as<clap::EventNote> (1);
            EXPECT_EQ (note.channel, 1);
            EXPECT_EQ (note.key, 64);
            EXPECT_EQ (note.noteId, -1);
            EXPECT_NEAR (note.velocity, 90 / 127.0, 1e-9);
        }
        else
        {
            const auto& midi = out.as<clap::EventMidi> (1);
            EXPECT_EQ (std::vector<int> (midi.data, midi.data + 3), (std::vector<int> { 0x91, 64, 90 }));
        }

        // createSysExMessage wraps the two bytes in 0xf0 and 0xf7, and the event carries this
        // framing along.
        const auto& sysex = out.as<clap::EventMidiSysex> (2);
        EXPECT_EQ (std::vector<juce::uint8> (sysex.buffer, sysex.buffer + sysex.size),
                   (std::vector<juce::uint8> { 0xf0, 0x43, 0x10, 0xf7 }));
    }
}

TEST (ClapEventTranslator, EventsTheHostRefusesAreCounted)
{
    juce::MidiBuffer buffer;

    for (int i = 0; i < 10; ++i)
        buffer.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), i);

    // The list takes four events, so the other six of the ten are refused; a refusal doesn't end
    // the push, as the rest are still offered and counted.
    selkor::test::ClapOutputEventList out (4);
    EXPECT_EQ (ClapEventTranslator::pushMidiBuffer (buffer, *out.get(), ClapEventTranslator::NoteOutput::clapNotes, 64), 6);
    EXPECT_EQ (out.size(), 4u);
    EXPECT_EQ (out.refused, 6);
}
