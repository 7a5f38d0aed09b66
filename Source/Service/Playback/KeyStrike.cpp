/*
 * Settles what happens when a key is struck while its table entry still holds a note, by looking
 * for that note's note-on in the block's MIDI buffer. meetOnset only gives the verdict; for a
 * join, joinOnset then rewrites the event found and restarts the entry at the same onset, so
 * buffer and table describe one note. dropHeldChordNote keeps the chord's held flags and their
 * count in step; it reads the entry's source, so it has to run before that entry is cleared or
 * given to another source.
 */
#include "Service/Playback/KeyStrike.h"

namespace Service
{
    namespace
    {
        constexpr int keyStrikeChordSource = 3;

        /** The key's note-on at samplePosition in midi, or null. */
        juce::uint8* noteOnInBuffer (const juce::MidiBuffer& midi, int samplePosition, int channel, int note) noexcept
        {
            // Channels count from 1 but the low half of the status byte counts from 0, so channel
            // 10 gives 0x99.
            const auto status = (juce::uint8) (0x90 | ((channel - 1) & 0x0f));

            for (auto it = midi.findNextSamplePosition (samplePosition); it != midi.cend(); ++it)
            {
                const auto metadata = *it;

                // The buffer is ordered by sample position, so the first event at another position
                // ends the search.
                if (metadata.samplePosition != samplePosition)
                    break;

                // A note-on with velocity 0 means a note-off in MIDI, so it does not count as a
                // strike.
                if (metadata.numBytes == 3 && metadata.data[0] == status && metadata.data[1] == note && metadata.data[2] != 0)
                    return const_cast<juce::uint8*> (metadata.data);   // the buffer's own bytes
            }

            return nullptr;
        }
    }

    KeyStrike meetOnset (const NoteState& entry, const juce::MidiBuffer& midi, int channel, int note,
                         int position) noexcept
    {
        // Only a note-on that this block's buffer really holds at or after the new onset can be
        // doubled or crossed; any other sounding note simply ends before the new one.
        if (entry.isSounding() && entry.sentToBuffer != 0 && entry.onsetOffset >= position
            && noteOnInBuffer (midi, entry.onsetOffset, channel, note) != nullptr)
            return entry.onsetOffset == position ? KeyStrike::join : KeyStrike::skip;

        return KeyStrike::strike;
    }

    void joinOnset (NoteState& entry, juce::MidiBuffer& midi, int channel, int note, int due, int velocity,
                    int source, int sourceChannel) noexcept
    {
        // The lower limit is 1 because a velocity of 0 would turn the note-on into a note-off.
        if (auto* bytes = noteOnInBuffer (midi, entry.onsetOffset, channel, note))
            bytes[2] = (juce::uint8) juce::jlimit (1, 127, velocity);

        entry.beginNote (entry.onsetOffset, due, velocity, source, sourceChannel, true);
    }

    void dropHeldChordNote (std::array<std::array<std::uint8_t, 128>, 16>& held, std::int32_t& heldCount,
                            const NoteState& entry, int channel, int note) noexcept
    {
        if (entry.source != keyStrikeChordSource || channel < 1 || channel > 16 || note < 0 || note > 127)
            return;

        auto& flag = held[(size_t) channel - 1][(size_t) note];

        // The count falls only when a flag was really set, so a second call for the same key
        // changes nothing.
        if (flag != 0)
        {
            flag = 0;
            --heldCount;
        }
    }
}
