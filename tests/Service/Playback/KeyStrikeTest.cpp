/*
 * Checks how a new onset meets the note already recorded for the same channel and key. A NoteState
 * entry and a juce::MidiBuffer are set up side by side, because the decision rests on both. The
 * tests cover the decision itself, then what joining writes to the entry and the buffer, then the
 * release of a chord note's held flag. Calls take channels from 1, while the held table has its
 * rows from 0, so channel 10 is row 9.
 */
#include "Service/Playback/KeyStrike.h"

#include <gtest/gtest.h>

namespace
{
    /** Channel 10, note 36, sounding until sample 400, its note-on at onset (negative: an earlier
        block), sent or not. */
    Service::NoteState soundingEntry (int onset, bool sent = true)
    {
        Service::NoteState entry;
        entry.beginNote (onset, 400, 80, 2, 10, sent);
        return entry;
    }
}

TEST (KeyStrike, AnOnsetMeetsTheKeysNoteAsTheBlocksBufferHoldsIt)
{
    using Service::KeyStrike;
    struct Case { const char* name; bool sounding, sent; int onset; bool onsetInBuffer; int position; KeyStrike expected; };

    for (auto c : { Case { "a silent key", false, true, 0, false, 100, KeyStrike::strike },
                    Case { "a note from an earlier block", true, true, -12, false, 100, KeyStrike::strike },
                    Case { "a note-on earlier in the block", true, true, 50, true, 100, KeyStrike::strike },
                    Case { "a note-on on the same sample", true, true, 100, true, 100, KeyStrike::join },
                    Case { "a note-on later in the block", true, true, 150, true, 100, KeyStrike::skip },
                    Case { "a note-on that never reached the buffer", true, false, 100, false, 100, KeyStrike::strike },
                    Case { "an entry that claims an onset the buffer lacks", true, true, 100, false, 100, KeyStrike::strike } })
    {
        SCOPED_TRACE (c.name);
        auto entry = c.sounding ? soundingEntry (c.onset, c.sent) : Service::NoteState {};
        juce::MidiBuffer midi;
        // Two near misses sit at the entry's sample: another note on channel 10 and note 36 on
        // channel 11. Neither may count as the key's own note-on, so the last case still expects a
        // strike at 100. A negative onset puts them at 0.
        midi.addEvent (juce::MidiMessage::noteOn (10, 37, (juce::uint8) 90), c.onset > 0 ? c.onset : 0);
        midi.addEvent (juce::MidiMessage::noteOn (11, 36, (juce::uint8) 90), c.onset > 0 ? c.onset : 0);

        if (c.onsetInBuffer)
            midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 80), c.onset);

        EXPECT_EQ (Service::meetOnset (entry, midi, 10, 36, c.position), c.expected);
    }
}

TEST (KeyStrike, AJoiningOnsetGivesTheOneNoteOnItsVelocityAndTheEntryItsLength)
{
    auto entry = soundingEntry (100);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, 37, (juce::uint8) 80), 100);
    // Added second on the same sample, so it also comes second when the buffer is read back.
    midi.addEvent (juce::MidiMessage::noteOn (10, 36, (juce::uint8) 80), 100);

    Service::joinOnset (entry, midi, 10, 36, 900, 120, 3, 7);

    std::vector<int> velocities;

    for (const auto metadata : midi)
        velocities.push_back (metadata.getMessage().getVelocity());

    EXPECT_EQ (velocities, (std::vector<int> { 80, 120 })) << "only the key's own note-on changes";
    EXPECT_EQ (entry.onsetOffset, 100);
    EXPECT_EQ (entry.dueOffset, 900);
    EXPECT_EQ (entry.velocity, 120);
    EXPECT_EQ (entry.source, 3);
    EXPECT_EQ (entry.channel, 7);
    EXPECT_EQ (entry.sentToBuffer, 1);
}

TEST (KeyStrike, OnlyAChordNoteDropsItsHeldFlag)
{
    std::array<std::array<std::uint8_t, 128>, 16> held {};
    std::int32_t count = 2;
    held[9][36] = 1;
    held[9][37] = 1;

    auto rhythmNote = soundingEntry (0);
    auto chordNote = soundingEntry (0);
    chordNote.source = 3;

    Service::dropHeldChordNote (held, count, rhythmNote, 10, 36);
    EXPECT_EQ (count, 2);
    Service::dropHeldChordNote (held, count, chordNote, 10, 36);
    Service::dropHeldChordNote (held, count, chordNote, 10, 36);
    // Only the first chord call lowers the count, from 2 to 1; the repeat finds the flag already
    // 0. Channel 17 would be row 16 of a table that ends at row 15.
    Service::dropHeldChordNote (held, count, chordNote, 17, 36);
    EXPECT_EQ (count, 1) << "once, and only for its own channel and note";
    EXPECT_EQ (held[9][36], 0);
    EXPECT_EQ (held[9][37], 1);
}
