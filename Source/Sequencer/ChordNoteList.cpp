/*
 * Turns the chord renderer's strikes, releases and holds into a list of note events, keeping one
 * end time per pitch.
 */
#include "Sequencer/ChordNoteList.h"

#include <algorithm>

bool ChordNoteList::isOpen (int note) const noexcept
{
    return note >= 0 && note < (int) openEndTimes.size() && openEndTimes[(size_t) note] != notOpen;
}

void ChordNoteList::closeChordNote (int note, double time)
{
    if (! isOpen (note))
        return;

    auto& endTime = openEndTimes[(size_t) note];
    // A note due to end at 3.5 but closed at 4 gets its note-off at 3.5. Events are appended in
    // call order, so their times need not ascend.
    events.push_back ({ std::min (time, endTime), false, note, 0 });
    endTime = notOpen;
}

void ChordNoteList::openChordNote (int note)
{
    if (note < 0 || note >= (int) openEndTimes.size())
        return;

    closeChordNote (note, currentTime);
    events.push_back ({ currentTime, true, note, currentVelocity });
    openEndTimes[(size_t) note] = currentEndTime;
}

void ChordNoteList::keepChordNote (int note) noexcept
{
    if (isOpen (note))
        openEndTimes[(size_t) note] = currentEndTime;
}
