#pragma once

#include <cstdint>

/** Checks on MIDI bytes that come from outside (a host's events, a MIDI device) before they
    become messages or index a table. The framework's MidiMessage hands its data bytes out
    unmasked, so a note or controller number read from a malformed message can be anything up to
    255. Pure; any thread, no allocation. */
namespace Utility
{
    /** The length (1 to 3) of the short message that starts bytes, when it is complete within the
        available bytes and each of its data bytes is below 0x80; 0 for anything else: no status
        byte first, SysEx or its end, too few bytes, a data byte of 0x80 or above. */
    int validShortMidiMessageLength (const std::uint8_t* bytes, int available) noexcept;

    /** Whether the bytes are exactly one such message, nothing more or less. */
    bool isValidShortMidiMessage (const std::uint8_t* bytes, int size) noexcept;

    /** The ranges that index the 16 x 128 tables: channels 1..16; notes, controllers and their
        values 0..127. */
    constexpr bool isMidiChannel (int channel) noexcept { return channel >= 1 && channel <= 16; }
    constexpr bool isMidiDataValue (int value) noexcept { return value >= 0 && value <= 127; }
}
