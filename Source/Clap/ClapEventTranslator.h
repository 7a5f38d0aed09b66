#pragma once

#include "Clap/ClapAbi.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace selkor::clap
{
    /** Translates between CLAP's event lists and the framework's MidiBuffer.

        Audio thread: never allocates. The MidiBuffer's storage is reserved in advance; an
        event that would need more is refused rather than growing the buffer. */
    class ClapEventTranslator
    {
    public:
        /** Adds a note, MIDI or SysEx event to the buffer at its sample offset, clamped into
            the block. Events of other kinds, other event spaces or invalid notes are not MIDI
            and are skipped (true). False when the event would take the buffer beyond the
            bytes reserved for it (ensureSize), which would mean allocating. */
        static bool appendToMidiBuffer (const EventHeader&, int numFrames, juce::MidiBuffer&, int reservedBytes) noexcept;

        /** How note ons and offs go to the host: as CLAP note events, or as MIDI events for
            hosts that take only MIDI. Everything else always goes as MIDI or SysEx. */
        enum class NoteOutput { clapNotes, midi };

        /** Pushes every message of the buffer to the host's list in time order, with offsets
            clamped into the block. Returns how many messages were not sent: the list refused
            them, or they are not MIDI that an event can carry. */
        static int pushMidiBuffer (const juce::MidiBuffer&, const OutputEvents&, NoteOutput, int numFrames) noexcept;

        /** Bytes a message of this size takes in a MidiBuffer. */
        static constexpr int bytesPerBufferedMessage (int messageSize) noexcept { return messageSize + 6; }
    };
}
