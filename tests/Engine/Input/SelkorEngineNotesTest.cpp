/*
 * Checks two sides of note handling: releasing the notes recorded in a table, and passing single
 * note events on to the key displays. A release writes note-offs to a MIDI buffer, queues events
 * for the displays and resets the slots; scheduled events go through the same queues. The tests
 * compare the buffer, the drained queues, the slots and the display state.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <vector>

using selkor::test::makeProcessor;

namespace
{
    // Draining empties the queues, so a call returns only what was added since the one before it.
    std::vector<KeyEvent> drainedEvents (KeyDisplayQueues& queues)
    {
        std::vector<KeyEvent> events;
        queues.drain ([&events] (const KeyEvent& event) { events.push_back (event); });
        return events;
    }

    // The entry counts as sounding because dueOffset isn't -1. Channel 5 matches none of the table
    // rows used here, so a note-off that took its channel from the entry would show.
    Service::NoteState soundingNote (int source, bool sentToBuffer)
    {
        Service::NoteState entry;
        entry.onsetOffset = 12;
        entry.dueOffset = 480;
        entry.velocity = 100;
        entry.source = source;
        entry.retriggerOffset = 120;
        entry.channel = 5;
        entry.sentToBuffer = sentToBuffer ? 1 : 0;
        return entry;
    }

    // A release sets these fields to -1 but leaves the channel as it was.
    void expectReleased (const Service::NoteState& entry, int channel)
    {
        EXPECT_EQ (entry.onsetOffset, -1);
        EXPECT_EQ (entry.dueOffset, -1);
        EXPECT_EQ (entry.velocity, -1);
        EXPECT_EQ (entry.source, -1);
        EXPECT_EQ (entry.retriggerOffset, -1);
        EXPECT_EQ (entry.channel, channel);
    }

    class SelkorEngineNotes : public ::testing::Test
    {
    protected:
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        // Bound from processor, so it must be declared after it: members are initialised in order
        // of declaration.
        SelkorEngine& engine = processor->getEngine();
        Service::NoteStateTable table;
        juce::MidiBuffer midi;
    };
}

TEST_F (SelkorEngineNotes, ReleasingAnEmptyTableSendsNothing)
{
    engine.releaseAllNotesOfOutput (nullptr, table, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (drainedEvents (engine.keyDisplayQueues).empty());
}

TEST_F (SelkorEngineNotes, ANoteNeverWrittenToTheBufferIsOnlyShownAsReleased)
{
    table[3][60] = soundingNote (0, false);

    engine.releaseAllNotesOfOutput (nullptr, table, midi);

    // With sentToBuffer at 0 there is no written note-on to end, so only the display hears of the
    // release.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (drainedEvents (engine.keyDisplayQueues).size(), 1u);
    expectReleased (table[3][60], 5);
}

TEST_F (SelkorEngineNotes, ReleasedNotesAreShownByPartOrByMelodicDevice)
{
    struct Case { int source, kind, value; };

    // Sources 0 and 1 are shown as kind 1 with the part as value, while 2 and 3 become kinds 2 and
    // 3 with value 0.
    for (auto c : { Case { 0, 1, 0 }, Case { 1, 1, 1 }, Case { 2, 2, 0 }, Case { 3, 3, 0 } })
    {
        SCOPED_TRACE (c.source);
        // Without the clear, the second round would find two events in the buffer.
        midi.clear();
        table[15][127] = soundingNote (c.source, true);

        engine.releaseAllNotesOfOutput (nullptr, table, midi);

        ASSERT_EQ (midi.getNumEvents(), 1);
        const auto written = *midi.begin();
        EXPECT_EQ (written.samplePosition, 0);
        EXPECT_TRUE (written.getMessage().isNoteOff());
        // The channel is the table's row plus one: 15 gives 16.
        EXPECT_EQ (written.getMessage().getChannel(), 16);
        EXPECT_EQ (written.getMessage().getNoteNumber(), 127);

        const auto events = drainedEvents (engine.keyDisplayQueues);
        ASSERT_EQ (events.size(), 1u);
        // 0x80 is a note-off and the low four bits hold the channel less one, so 0x8F is channel
        // 16.
        EXPECT_EQ (events[0].status, 0x8F);
        EXPECT_EQ (events[0].data1, 127);
        EXPECT_EQ (events[0].source, c.kind);
        EXPECT_EQ (events[0].value, c.value);
        EXPECT_EQ (events[0].stamp, 0);
        expectReleased (table[15][127], 5);
    }
}

TEST_F (SelkorEngineNotes, APendingSecondStrikeWithoutASoundingNoteIsDroppedSilently)
{
    auto entry = soundingNote (1, true);
    // retriggerOffset still holds 120, so a second strike is planned, but nothing sounds that a
    // note-off could end, even with sentToBuffer set. The slot is reset all the same.
    entry.dueOffset = -1;
    table[0][0] = entry;

    engine.releaseAllNotesOfOutput (nullptr, table, midi);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (drainedEvents (engine.keyDisplayQueues).empty());
    expectReleased (table[0][0], 5);
}

TEST_F (SelkorEngineNotes, OnlyThreeByteNoteMessagesReachTheKeyDisplays)
{
    using From = SelkorEngine::VisualKeyFrom;

    // An all-notes-off would leave the display unable to tell which keys are still held.
    engine.scheduleNoteEvent (1, 0, juce::MidiMessage::controllerEvent (1, 7, 100), From::playback, 0);
    engine.scheduleNoteEvent (1, 0, juce::MidiMessage::programChange (1, 3), From::input, 0);
    engine.scheduleNoteEvent (2, 0, juce::MidiMessage::allNotesOff (2), From::input, 12);
    // The stamps tell the events apart: 11 and 13 belong to the two that get through, 0 and 12 to
    // those dropped.
    engine.scheduleNoteEvent (1, 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), From::playback, 11);
    engine.scheduleNoteEvent (3, 0, juce::MidiMessage::noteOff (4, 61, (juce::uint8) 5), From::input, 13);

    const auto events = drainedEvents (engine.keyDisplayQueues);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].stamp, 11);
    EXPECT_EQ (events[0].status, 0x90);
    EXPECT_EQ (events[1].stamp, 13);
    EXPECT_EQ (events[1].status, 0x83);
    EXPECT_EQ (events[1].data1, 61);
    EXPECT_EQ (events[1].data2, 5);
    EXPECT_EQ (events[1].source, 3);
}

TEST_F (SelkorEngineNotes, ImmediateEventsOnTheMessageThreadAreShownAfterTheQueuedOnes)
{
    using From = SelkorEngine::VisualKeyFrom;
    auto& display = engine.sentKeys().state;

    // Output side 0 shows on channel 1.
    engine.scheduleNoteEvent (1, 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), From::playback, 0);
    EXPECT_FALSE (display.isNoteOn (1, 60));

    // The queued note-on is shown first, then this note-off. In the reverse order the late note-on
    // would light the key again.
    engine.scheduleNoteEvent (1, 0, juce::MidiMessage::noteOff (1, 60), From::immediate, 0);

    EXPECT_FALSE (display.isNoteOn (1, 60));
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (0), 0);
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (1), 0);

    // Side 1 shows on channel 2, whatever channel the message itself has.
    engine.scheduleNoteEvent (1, 1, juce::MidiMessage::noteOn (5, 62, (juce::uint8) 90), From::immediate, 0);
    EXPECT_TRUE (display.isNoteOn (2, 62));
}
