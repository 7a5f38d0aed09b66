/*
 * Turns notes, drum hits and chord events into fixed records in a bounded per-block list, and
 * empties that list when the block is rendered. The push functions check and translate their
 * arguments, then hand the event to append, the one place that tests the list's capacity and
 * corrects the offset. They take the list as an argument and touch no member, so they work on any
 * EventList. prepare and renderBlock act on the synth's own queue instead.
 */
#include "DemoSynth.h"

namespace
{
    struct DrumName
    {
        const char* name;
        int kind;
    };

    // Names may share a kind: BD and EK both give 0, CP and CL both give 3.
    constexpr DrumName drumNames[] {
        { "BD", 0 }, { "EK", 0 }, { "SD", 1 }, { "RS", 2 }, { "CP", 3 }, { "CL", 3 }, { "LT", 4 }, { "MT", 5 },
        { "HT", 6 }, { "LC", 7 }, { "MC", 8 }, { "HC", 9 }, { "MA", 10 }, { "CB", 11 }, { "CH", 12 }, { "OH", 13 },
        { "CY", 14 }
    };

    constexpr int kickKind = 0, midCongaKind = 8, closedHatKind = 12;

    /** Appends the event unless the list is full; a negative offset plays at the block's start. */
    void append (DemoSynth::EventList& list, DemoSynth::Event event) noexcept
    {
        if (list.isFull())
            return;

        event.offset = juce::jmax (0, event.offset);
        list.events[(size_t) list.count++] = event;
    }

    // Leaves drum, line, slot and both flags at 0, so kind alone (1 start, 2 tie, 3 stop) tells a
    // chord event from a melodic one, whose kind stays 0.
    DemoSynth::Event chordEvent (int kind, int offset, int note, int velocity, int length) noexcept
    {
        DemoSynth::Event event;
        event.offset = offset;
        event.kind = kind;
        event.note = note;
        event.velocity = velocity;
        event.length = length;
        return event;
    }
}

int demoDrumKindForInstrument (const juce::String& instrument, int note)
{
    for (const auto& entry : drumNames)
        if (instrument.equalsIgnoreCase (entry.name))
            return entry.kind;

    // The bounds are exclusive: note 39 is a kick, 40 and 59 are congas, 60 is a closed hat.
    return note < 40 ? kickKind : (note < 60 ? midCongaKind : closedHatKind);
}

//==============================================================================
void DemoSynth::prepare (double newSampleRate) noexcept
{
    prepared = false;
    sampleRate = newSampleRate;
    resetRequested.store (false);
    queue.clear();
    prepared = true;
}

void DemoSynth::renderBlock (float*, float*, int, double) noexcept
{
    // A reset is taken here (nothing sounds yet to silence). Every block takes its own events,
    // played or not, so none is left for a later block.
    resetRequested.store (false);
    queue.clear();
}

//==============================================================================
void DemoSynth::pushMelodicNote (EventList& list, int line, int channel, int offset, int note, int velocity,
                                 bool flagA, bool flagB, int length) noexcept
{
    if (line != 0 && line != 1)
        return;

    Event event;
    event.offset = offset;
    event.line = line;
    // A channel out of range is pulled to the nearest end, not dropped: 0 gives slot 0, 17 gives
    // slot 15.
    event.slot = juce::jlimit (1, 16, channel) - 1;
    event.note = note;
    event.velocity = velocity;
    event.flagA = flagA ? 1 : 0;
    event.flagB = flagB ? 1 : 0;
    event.length = length;
    append (list, event);
}

void DemoSynth::pushDrumHit (EventList& list, int slot, int kind, int offset, int velocity) noexcept
{
    // The slot picks one of the drum voices, so one outside them must never be queued.
    if (slot < 0 || slot >= numDrumSlots)
        return;

    Event event;
    event.offset = offset;
    event.drum = 1;
    event.slot = slot;
    event.note = kind;
    event.velocity = velocity;
    append (list, event);
}

void DemoSynth::pushChordNote (EventList& list, int offset, int note, int velocity, int length) noexcept
{
    append (list, chordEvent (1, offset, note, velocity, length));
}

void DemoSynth::pushChordTie (EventList& list, int offset, int note, int velocity, int length) noexcept
{
    append (list, chordEvent (2, offset, note, velocity, length));
}

void DemoSynth::pushChordNoteOff (EventList& list, int offset, int note) noexcept
{
    append (list, chordEvent (3, offset, note, 0, 0));
}
