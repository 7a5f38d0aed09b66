/*
 * Checks a list that turns chord notes being opened and closed into note-on and note-off events.
 * Opening takes its time, end time and velocity from the list's current fields, and a close ends
 * the note no later than the end time it was opened with. Events are appended in call order and
 * not sorted by time.
 */
#include "Sequencer/ChordNoteList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Beside the record's own (global) namespace, where gtest's lookup finds them.
static bool operator== (const ChordNoteEvent& a, const ChordNoteEvent& b)
{
    // Times are compared exactly, which works because the list passes on the times it was given
    // and doesn't compute new ones.
    return a.time == b.time && a.noteOn == b.noteOn && a.note == b.note && a.velocity == b.velocity;
}

static void PrintTo (const ChordNoteEvent& e, std::ostream* out)
{
    *out << (e.noteOn ? "on " : "off ") << e.note << " v" << e.velocity << " @" << e.time;
}

namespace
{
    /** Opens note at time, sounding until endTime. */
    void openAt (ChordNoteList& list, int note, double time, double endTime, int velocity = 90)
    {
        // openChordNote reads these fields, so they have to be set before the call.
        list.currentTime = time;
        list.currentEndTime = endTime;
        list.currentVelocity = velocity;
        list.openChordNote (note);
    }

    using Events = std::vector<ChordNoteEvent>;
}

TEST (ChordNoteList, AClosedNoteEndsAtTheEarlierOfTheGivenAndItsOwnEndTime)
{
    struct Case { double closeAt, expected; };

    for (auto c : { Case { 1.5, 1.5 }, Case { 3.0, 2.0 }, Case { 2.0, 2.0 } })
    {
        SCOPED_TRACE (c.closeAt);
        ChordNoteList list;
        openAt (list, 60, 0.0, 2.0);
        list.closeChordNote (60, c.closeAt);

        EXPECT_EQ (list.events, (Events { { 0.0, true, 60, 90 }, { c.expected, false, 60, 0 } }));
        EXPECT_FALSE (list.isOpen (60));
    }
}

TEST (ChordNoteList, ReopeningAnOpenNoteEndsItFirst)
{
    struct Case { double ownEnd, reopenAt, expectedEnd; };

    // Ended at the new start, or at its own end when that came earlier.
    for (auto c : { Case { 4.0, 1.0, 1.0 }, Case { 0.5, 1.0, 0.5 } })
    {
        SCOPED_TRACE (c.ownEnd);
        ChordNoteList list;
        openAt (list, 64, 0.0, c.ownEnd, 80);
        openAt (list, 64, c.reopenAt, 3.0, 100);

        // Note 64 opened at 0 with its own end at 4 and opened again at 1 gives an off at 1, then
        // an on at 1. The off comes first so that it can't cut the new note.
        EXPECT_EQ (list.events, (Events { { 0.0, true, 64, 80 }, { c.expectedEnd, false, 64, 0 },
                                          { c.reopenAt, true, 64, 100 } }));

        // The note now carries the second opening's end of 3.0, which wins over the later 10.0.
        list.closeChordNote (64, 10.0);
        EXPECT_EQ (list.events.back(), (ChordNoteEvent { 3.0, false, 64, 0 }));
    }
}

TEST (ChordNoteList, NotesNotOpenOrOutsideTheRangeLeaveTheListAlone)
{
    ChordNoteList list;
    openAt (list, 60, 0.0, 2.0);
    const auto before = list.events;

    list.closeChordNote (61, 1.0);
    list.closeChordNote (-1, 1.0);
    list.closeChordNote (128, 1.0);

    for (auto note : { -1, 128, 1000 })
    {
        openAt (list, note, 1.0, 2.0);
        EXPECT_FALSE (list.isOpen (note));
    }

    EXPECT_EQ (list.events, before);
    EXPECT_TRUE (list.isOpen (60));

    // Once closed, a second close adds nothing.
    list.closeChordNote (60, 1.0);
    list.closeChordNote (60, 1.5);
    EXPECT_EQ (list.events.size(), 2u);
}

TEST (ChordNoteList, TheLowestAndHighestNotesOpenAndClose)
{
    ChordNoteList list;
    openAt (list, 0, 0.0, 1.0);
    openAt (list, 127, 0.0, 1.0);
    list.closeChordNote (0, 5.0);
    list.closeChordNote (127, 0.25);

    EXPECT_EQ (list.events, (Events { { 0.0, true, 0, 90 }, { 0.0, true, 127, 90 }, { 1.0, false, 0, 0 },
                                      { 0.25, false, 127, 0 } }));
}
