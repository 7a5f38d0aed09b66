/*
 * Reads a message's length off its status byte, then checks that many bytes are there and that the
 * data bytes have their top bit clear.
 */
#include "Utility/MidiData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace Utility
{
    int validShortMidiMessageLength (const std::uint8_t* bytes, int available) noexcept
    {
        if (bytes == nullptr || available < 1)
            return 0;

        const auto status = bytes[0];

        // Running status and SysEx are not short messages; the framework's length table asks for neither.
        if (status < 0x80 || status == 0xf0 || status == 0xf7)
            return 0;

        const auto length = juce::MidiMessage::getMessageLengthFromFirstByte (status);

        // Comes before the loop, which reads up to bytes[length - 1]: 0x90 needs three bytes, so
        // with two available the answer is 0.
        if (length > available)
            return 0;

        for (int i = 1; i < length; ++i)
            if (bytes[i] >= 0x80)
                return 0;

        return length;
    }

    bool isValidShortMidiMessage (const std::uint8_t* bytes, int size) noexcept
    {
        return size >= 1 && validShortMidiMessageLength (bytes, size) == size;
    }
}
