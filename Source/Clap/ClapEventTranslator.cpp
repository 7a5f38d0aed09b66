/*
 * Turns single CLAP events into MIDI messages, and whole MidiBuffers back into CLAP events.
 * Inbound, an event passes checks on its space, size and contents before its bytes reach
 * addMessage, the one place that writes to the buffer and enforces the byte budget; true then
 * means added or deliberately skipped, false means no room. Outbound, a message becomes a SysEx,
 * note or MIDI event, and a failure is counted without stopping the loop.
 */
#include "Clap/ClapEventTranslator.h"

#include "Utility/MidiData.h"

#include <cmath>
#include <limits>

namespace selkor::clap
{
    namespace
    {
        struct Destination
        {
            juce::MidiBuffer& buffer;
            int reservedBytes;
        };

        bool addMessage (Destination destination, const juce::uint8* bytes, int size, int time) noexcept
        {
            // Tested before adding, because addEvent would grow the storage. A three-byte message
            // costs 3 + 6 = 9 bytes, so with 90 reserved and 81 in use it still fits exactly, and
            // the next one is refused.
            if (destination.buffer.data.size() + ClapEventTranslator::bytesPerBufferedMessage (size) > destination.reservedBytes)
                return false;

            destination.buffer.addEvent (bytes, size, time);
            return true;
        }

        juce::uint8 toMidiVelocity (double velocity, int lowest) noexcept
        {
            // 0.5 becomes 64 and a non-finite velocity becomes 0. The lower limit then applies:
            // with lowest at 1, a velocity of 0.001 rounds to 0 and is raised to 1.
            const auto scaled = std::isfinite (velocity) ? juce::roundToInt (velocity * 127.0) : 0;
            return (juce::uint8) juce::jlimit (lowest, 127, scaled);
        }

        bool addNote (Destination buffer, const EventNote& note, int time) noexcept
        {
            const auto isOn = note.header.type == eventNoteOn;
            // The channel can be merged in directly because isValidNote has already limited it to
            // 0..15; a larger or negative one would spill into the status bits.
            const auto status = (juce::uint8) ((isOn ? 0x90 : 0x80) | note.channel);
            // A CLAP note on of velocity 0 is still a note on; MIDI would read it as a note off.
            const juce::uint8 bytes[] { status, (juce::uint8) note.key, toMidiVelocity (note.velocity, isOn ? 1 : 0) };
            return addMessage (buffer, bytes, 3, time);
        }

        // A choke stops voices at once; with wildcards it reaches every key or channel.
        bool addChoke (Destination buffer, const EventNote& note, int time) noexcept
        {
            // A channel of -1 widens the loop to all sixteen. Channel -1 with key 60 gives sixteen
            // note offs, 144 bytes of the budget; key -1 gives controller 123 on each channel in
            // place of a note off.
            const auto firstChannel = note.channel >= 0 ? note.channel : 0;
            const auto lastChannel = note.channel >= 0 ? note.channel : 15;
            bool allAdded = true;

            for (int channel = firstChannel; channel <= lastChannel; ++channel)
            {
                const juce::uint8 noteOff[] { (juce::uint8) (0x80 | channel), (juce::uint8) note.key, 0 };
                const juce::uint8 allNotesOff[] { (juce::uint8) (0xb0 | channel), 123, 0 };
                // The loop goes on after a refusal, and messages added earlier stay in the buffer,
                // so false means that the choke is incomplete, not that nothing was added.
                allAdded &= addMessage (buffer, note.key >= 0 ? noteOff : allNotesOff, 3, time);
            }

            return allAdded;
        }

        bool isValidNote (const EventNote& note) noexcept
        {
            // Wildcards of -1 fail here, so only chokes, which have their own check, may use them.
            return juce::isPositiveAndBelow ((int) note.channel, 16) && juce::isPositiveAndBelow ((int) note.key, 128);
        }
    }

    bool ClapEventTranslator::appendToMidiBuffer (const EventHeader& header, int numFrames, juce::MidiBuffer& midiBuffer, int reservedBytes) noexcept
    {
        const Destination buffer { midiBuffer, reservedBytes };

        // Type numbers have their core meaning only inside the core space, so this test must
        // precede the switch.
        if (header.spaceId != coreEventSpaceId)
            return true;

        // The unsigned minimum comes before the cast, as a time above the int range could turn
        // negative and land on frame 0. In a block of 512 frames, times 600 and 3000000000 both
        // become 511; with no frames the result is 0.
        const auto time = juce::jlimit (0, juce::jmax (0, numFrames - 1), (int) juce::jmin (header.time, (std::uint32_t) std::numeric_limits<int>::max()));

        switch (header.type)
        {
            case eventNoteOn:
            case eventNoteOff:
            {
                // The header's size must cover the whole struct before the cast below, or the
                // fields read through it would lie outside the event.
                if (header.size < sizeof (EventNote))
                    return true;

                const auto& note = reinterpret_cast<const EventNote&> (header);
                return ! isValidNote (note) || addNote (buffer, note, time);
            }

            case eventNoteChoke:
            {
                if (header.size < sizeof (EventNote))
                    return true;

                const auto& note = reinterpret_cast<const EventNote&> (header);
                const auto channelOk = note.channel == -1 || juce::isPositiveAndBelow ((int) note.channel, 16);
                const auto keyOk = note.key == -1 || juce::isPositiveAndBelow ((int) note.key, 128);
                return ! (channelOk && keyOk) || addChoke (buffer, note, time);
            }

            case eventMidi:
            {
                if (header.size < sizeof (EventMidi))
                    return true;

                const auto& midi = reinterpret_cast<const EventMidi&> (header);

                // Only complete, well-formed messages: no running status, no SysEx fragments, and
                // no data byte of 0x80 or above, which would read as a note or controller beyond 127.
                const auto size = Utility::validShortMidiMessageLength (midi.data, (int) sizeof (midi.data));
                return size == 0 || addMessage (buffer, midi.data, size, time);
            }

            case eventMidiSysex:
            {
                if (header.size < sizeof (EventMidiSysex))
                    return true;

                const auto& sysex = reinterpret_cast<const EventMidiSysex&> (header);

                // The order matters: the first byte is read only once the pointer and size are
                // known to be good. Sizes above 65535 are skipped because a MidiBuffer stores each
                // message's length in 16 bits.
                if (sysex.buffer == nullptr || sysex.size == 0 || sysex.size > std::numeric_limits<juce::uint16>::max()
                    || sysex.buffer[0] != 0xf0)
                    return true;

                return addMessage (buffer, sysex.buffer, (int) sysex.size, time);
            }

            default:
                return true;
        }
    }

    int ClapEventTranslator::pushMidiBuffer (const juce::MidiBuffer& buffer, const OutputEvents& out,
                                             NoteOutput noteOutput, int numFrames) noexcept
    {
        int notSent = 0;
        const auto lastFrame = juce::jmax (0, numFrames - 1);

        for (const auto metadata : buffer)
        {
            const auto* bytes = metadata.data;
            const auto size = metadata.numBytes;
            const auto time = (std::uint32_t) juce::jlimit (0, lastFrame, metadata.samplePosition);
            bool pushed = false;

            if (size >= 1 && bytes[0] == 0xf0)
            {
                EventMidiSysex sysex {};
                sysex.header = { sizeof (EventMidiSysex), time, coreEventSpaceId, eventMidiSysex, 0 };
                sysex.portIndex = 0;
                // This is a pointer into the MidiBuffer's own storage, not a copy, so the buffer
                // must stay unchanged while the event is being read.
                sysex.buffer = bytes;
                sysex.size = (std::uint32_t) size;
                pushed = out.tryPush (&out, &sysex.header);
            }
            else if (size >= 1 && size <= 3 && bytes[0] >= 0x80)
            {
                const auto kind = bytes[0] & 0xf0;
                // A note on with velocity 0 counts as a note off: 0x93, 60, 0 goes out as a CLAP
                // note off for channel 3, key 60.
                const auto isNoteOn = kind == 0x90 && size == 3 && bytes[2] > 0;
                const auto isNoteOff = size == 3 && (kind == 0x80 || (kind == 0x90 && bytes[2] == 0));

                if (noteOutput == NoteOutput::clapNotes && (isNoteOn || isNoteOff))
                {
                    EventNote note {};
                    note.header = { sizeof (EventNote), time, coreEventSpaceId, (std::uint16_t) (isNoteOn ? eventNoteOn : eventNoteOff), 0 };
                    note.noteId = -1;
                    note.portIndex = 0;
                    note.channel = (std::int16_t) (bytes[0] & 0x0f);
                    note.key = (std::int16_t) (bytes[1] & 0x7f);
                    // The inverse of toMidiVelocity: 100 becomes 100 / 127, about 0.787, and would
                    // come back as 100.
                    note.velocity = (bytes[2] & 0x7f) / 127.0;
                    pushed = out.tryPush (&out, &note.header);
                }
                else
                {
                    EventMidi midi {};
                    midi.header = { sizeof (EventMidi), time, coreEventSpaceId, eventMidi, 0 };
                    midi.portIndex = 0;

                    // For one- and two-byte messages the rest of data keeps the zeros from the
                    // initialiser.
                    for (int i = 0; i < size; ++i)
                        midi.data[i] = bytes[i];

                    pushed = out.tryPush (&out, &midi.header);
                }
            }

            // Also reached with pushed still false when no branch fits, as for an empty message or
            // one that starts below 0x80.
            if (! pushed)
                ++notSent;
        }

        return notSent;
    }
}
