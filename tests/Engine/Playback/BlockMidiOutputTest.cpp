/*
 * Holds a BlockMidiOutput to its rules for carrying one block's MIDI to a host. The tests reserve
 * room and hand messages with block positions to add; deliverTo then moves them into the host's
 * MidiBuffer by position and leaves the output empty. Past the reserve, add returns false and
 * counts a drop, except for note-offs of sounding notes. The helper written turns a delivered
 * buffer into plain values to compare.
 */
#include "Engine/Playback/BlockMidiOutput.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Written
    {
        // The status byte holds the message type in its high half and the channel less one in its
        // low half, so a note-on of channel 1 reads 0x90 and its note-off 0x80.
        int position, status, note;
        bool operator== (const Written& other) const
        {
            return position == other.position && status == other.status && note == other.note;
        }
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // Written. Values print in decimal: a note-on of key 60 at 5 shows as 144/60 @5.
    void PrintTo (const Written& written, std::ostream* out)
    {
        *out << written.status << "/" << written.note << " @" << written.position;
    }

    std::vector<Written> written (const juce::MidiBuffer& midi)
    {
        std::vector<Written> events;

        for (const auto metadata : midi)
            events.push_back ({ metadata.samplePosition, metadata.data[0], metadata.data[1] });

        return events;
    }

    juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
    juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note, (juce::uint8) 0); }
}

TEST (BlockMidiOutput, EventsReachTheHostByPositionThenInTheOrderWritten)
{
    BlockMidiOutput output;
    output.reserve (16);
    auto& events = output.events();

    // Two pairs share a position: 61 and 63 at 0, and the on and off of 60 at 5. Were their order
    // not kept, the off of 60 could come first and leave the note hanging.
    for (auto [message, position] : { std::pair { noteOn (60), 5 }, { noteOff (61), 0 }, { noteOff (60), 5 },
                                       { noteOn (62), 3 }, { noteOn (63), 0 } })
        EXPECT_TRUE (output.add (events, message, position));

    juce::MidiBuffer host;
    output.deliverTo (host);

    const std::vector<Written> expected { { 0, 0x80, 61 }, { 0, 0x90, 63 }, { 3, 0x90, 62 }, { 5, 0x90, 60 }, { 5, 0x80, 60 } };
    EXPECT_EQ (written (host), expected);
    EXPECT_TRUE (output.events().isEmpty());
}

TEST (BlockMidiOutput, EventsGoAfterThoseTheHostsBufferAlreadyHoldsAtTheSamePosition)
{
    BlockMidiOutput output;
    output.reserve (16);
    output.add (output.events(), noteOn (60), 2);
    output.add (output.events(), noteOff (61), 0);

    juce::MidiBuffer host;
    host.addEvent (noteOn (70), 2);

    output.deliverTo (host);

    const std::vector<Written> expected { { 0, 0x80, 61 }, { 2, 0x90, 70 }, { 2, 0x90, 60 } };
    EXPECT_EQ (written (host), expected);
}

TEST (BlockMidiOutput, AHostsBufferGrowsOnItsFirstBlockOnlyAndAFullReserveDropsAndCounts)
{
    BlockMidiOutput output;
    output.reserve (400);

    // As JUCE's VST3 wrapper reserves it; JUCE rounds it up to 3080 bytes, 342 of these events.
    juce::MidiBuffer host;
    host.ensureSize (2048);
    // 400 events of 9 bytes need 3600 bytes, more than the 3080 held here. The buffer has to grow
    // in this empty delivery, because the counting starts after it.
    output.deliverTo (host);

    int allocations = -1, refused = 0;

    {
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        // Full blocks, then one past the reserve by one event, then by two.
        for (int block = 0; block < 3; ++block)
        {
            host.clear();

            // Blocks of 400, 401 and 402 events against a room of 400 refuse 0 + 1 + 2 = 3. They
            // are tallied by hand, as a failing assertion could itself allocate.
            for (int i = 0; i < 400 + block; ++i)
                if (! output.add (output.events(), noteOn (i % 128), i % 64))
                    ++refused;

            output.deliverTo (host);
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (host.getNumEvents(), 400);
    EXPECT_EQ (refused, 3);
    EXPECT_EQ (output.droppedEvents(), 3);
}

TEST (BlockMidiOutput, AnotherBuffersEventsAreAddedAsTheFrameworkAddsThem)
{
    BlockMidiOutput output;
    // Room for one event, yet ten go in below: the limit and the drop count apply to the output's
    // own buffer, not to another one passed to add.
    output.reserve (1);
    juce::MidiBuffer offline;

    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (output.add (offline, noteOn (60 + i), i));

    EXPECT_EQ (offline.getNumEvents(), 10);
    EXPECT_EQ (output.droppedEvents(), 0);
}

TEST (BlockMidiOutput, TheNoteOffsOfSoundingNotesAlwaysFitAndOnlyOtherEventsAreDropped)
{
    BlockMidiOutput output;
    output.reserve (200);
    juce::MidiBuffer host;

    // 128 notes struck over eight channels; a key struck again keeps one note-off owed.
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE (output.add (output.events(), juce::MidiMessage::noteOn (1 + i / 16, 40 + i % 16, (juce::uint8) 100), 0));

    EXPECT_TRUE (output.add (output.events(), juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90), 1));
    output.deliverTo (host);
    EXPECT_EQ (output.soundingNotes(), 128);

    // The next block's room fills with controllers; then every note ends.
    host.clear();
    int refusedControllers = 0;

    for (int i = 0; i < 300; ++i)
        if (! output.add (output.events(), juce::MidiMessage::controllerEvent (1 + i % 16, 7, i % 128), i % 64))
            ++refusedControllers;

    // The 200 places are taken by now, and 128 note-offs still get in, so this block delivers 328
    // events.
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE (output.add (output.events(), juce::MidiMessage::noteOff (1 + i / 16, 40 + i % 16, (juce::uint8) 0), 63)) << i;

    output.deliverTo (host);

    int noteOffs = 0, controllers = 0;

    for (const auto metadata : host)
    {
        noteOffs += metadata.getMessage().isNoteOff() ? 1 : 0;
        controllers += metadata.getMessage().isController() ? 1 : 0;
    }

    EXPECT_EQ (noteOffs, 128);
    EXPECT_EQ (controllers, 200);
    EXPECT_EQ (refusedControllers, 100);
    EXPECT_EQ (output.droppedEvents(), 100) << "only the controllers with no room were dropped";
    EXPECT_EQ (output.soundingNotes(), 0);

    // A note-off of a key that does not sound is any other event: it takes room for events.
    host.clear();

    // No note sounds any more, so 201 note-offs meet 200 places. One is refused, which takes the
    // total from 100 to 101.
    for (int i = 0; i < 201; ++i)
        output.add (output.events(), juce::MidiMessage::noteOff (1, i % 128, (juce::uint8) 0), 0);

    EXPECT_EQ (output.droppedEvents(), 101);
}
