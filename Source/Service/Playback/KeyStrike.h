#pragma once

#include "Service/Playback/NoteState.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Service
{
    /** What a scheduler's new onset of a key does, given the note the key already holds in its
        note-state table, so that the key's note-ons and note-offs keep alternating in the block's
        buffer. Schedulers reach one sample of a block from several steps: swing, nudges and
        humanise move hits onto their neighbours, and a clock, pattern or snapshot published
        between blocks renumbers the steps their duplicate guards remember. */
    enum class KeyStrike
    {
        strike,   // write the note-on; a sounding note ends first, one sample before (at 0 for 0 or 1)
        join,     // the key's note-on already lies at this sample of the buffer: the new onset takes it over
        skip      // the key was already struck later in this block: the new onset is dropped
    };

    /** Audio thread; reads the buffer, allocates nothing. An entry's onset lies in the block being
        scheduled while it is 0 or more: the block's walk counts it down with the block. */
    KeyStrike meetOnset (const NoteState& entry, const juce::MidiBuffer& midi, int channel, int note,
                         int position) noexcept;

    /** A joining onset takes over the key's note-on at the entry's onset: the later onset's
        velocity goes into that event in place, and the entry takes its length, velocity and
        source, so the one note-on is followed by the note-off that belongs to the later onset. */
    void joinOnset (NoteState& entry, juce::MidiBuffer& midi, int channel, int note, int due, int velocity,
                    int source, int sourceChannel) noexcept;

    /** The chord part's held flag of a key goes with its note, by whichever path the note ends;
        a flag left behind would end a silent key at the chord's next strike. */
    void dropHeldChordNote (std::array<std::array<std::uint8_t, 128>, 16>& held, std::int32_t& heldCount,
                            const NoteState& entry, int channel, int note) noexcept;
}
