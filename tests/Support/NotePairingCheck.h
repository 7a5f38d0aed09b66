#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace selkor::test
{
    /** Walks a run's note output in the order it was sent and holds it to the pairing a receiver
        needs: per output, channel and key a note-on, then exactly one note-off, then the next
        note-on. A second note-on of a sounding key, a note-off of a silent key and a key still
        sounding when the run is declared stopped are faults; each is kept as one line naming the
        sample, output, channel and key. A note-on of velocity 0 is a note-off, as MIDI reads it. */
    class NotePairingCheck
    {
    public:
        static constexpr int maxOutputs = 4;

        /** One note event at its sample counted from the start of the run. */
        void noteOn (std::int64_t sample, int channel, int key, int output = 0)
        {
            if (auto* sounding = keyOf (sample, channel, key, output))
            {
                if (*sounding)
                    fault (sample, "a second note-on of a sounding key", channel, key, output);

                *sounding = true;
            }

            ++noteOns;
        }

        void noteOff (std::int64_t sample, int channel, int key, int output = 0)
        {
            if (auto* sounding = keyOf (sample, channel, key, output))
            {
                if (! *sounding)
                    fault (sample, "a note-off of a silent key", channel, key, output);

                *sounding = false;
            }

            ++noteOffs;
        }

        /** A MIDI message; anything but a note-on or note-off is passed over. */
        void message (std::int64_t sample, const juce::MidiMessage& message, int output = 0)
        {
            if (message.isNoteOn())
                noteOn (sample, message.getChannel(), message.getNoteNumber(), output);
            else if (message.isNoteOff())
                noteOff (sample, message.getChannel(), message.getNoteNumber(), output);
        }

        /** Raw bytes of one short MIDI message, as a plug-in host receives them. */
        void bytes (std::int64_t sample, std::uint8_t status, std::uint8_t data1, std::uint8_t data2, int output = 0)
        {
            message (sample, juce::MidiMessage (status, data1 & 0x7f, data2 & 0x7f), output);
        }

        /** Every event of a block whose first sample is blockStart in the run. */
        void block (std::int64_t blockStart, const juce::MidiBuffer& midi, int output = 0)
        {
            for (const auto metadata : midi)
                message (blockStart + metadata.samplePosition, metadata.getMessage(), output);
        }

        /** The run is stopped: every key still sounding is a fault. */
        void stopped (std::int64_t sample)
        {
            for (int output = 0; output < maxOutputs; ++output)
                for (int channel = 1; channel <= 16; ++channel)
                    for (int key = 0; key < 128; ++key)
                        if (keys[(size_t) output][(size_t) channel - 1][(size_t) key])
                            fault (sample, "a note still on after stop", channel, key, output);
        }

        int soundingCount() const noexcept
        {
            int count = 0;

            for (const auto& output : keys)
                for (const auto& channel : output)
                    for (auto on : channel)
                        count += on ? 1 : 0;

            return count;
        }

        bool passed() const noexcept { return faults.empty(); }

        /** The first few faults, one a line, and how many there were. */
        std::string report (size_t maxLines = 12) const
        {
            std::string text = std::to_string (faults.size()) + " pairing faults in " + std::to_string (noteOns)
                             + " note-ons and " + std::to_string (noteOffs) + " note-offs";

            for (size_t i = 0; i < faults.size() && i < maxLines; ++i)
                text += "\n  " + faults[i];

            return text;
        }

        std::vector<std::string> faults;
        std::int64_t noteOns = 0, noteOffs = 0;

    private:
        bool* keyOf (std::int64_t sample, int channel, int key, int output)
        {
            if (output < 0 || output >= maxOutputs || channel < 1 || channel > 16 || key < 0 || key > 127)
            {
                fault (sample, "an event outside the outputs, channels or keys", channel, key, output);
                return nullptr;
            }

            return &keys[(size_t) output][(size_t) channel - 1][(size_t) key];
        }

        void fault (std::int64_t sample, const char* what, int channel, int key, int output)
        {
            faults.push_back ("sample " + std::to_string (sample) + ": " + what + " (output " + std::to_string (output)
                              + ", channel " + std::to_string (channel) + ", key " + std::to_string (key) + ")");
        }

        std::array<std::array<std::array<bool, 128>, 16>, maxOutputs> keys {};
    };
}
