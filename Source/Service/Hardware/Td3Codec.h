#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/** The TD-3's System Exclusive messages: one pattern (123 bytes, every value split into 4-bit
    nibbles), the pattern and firmware requests, the firmware reply and the write acknowledgement.

    Every byte read comes from a device, so decoding checks the size before it reads anything and
    refuses every value out of its range. Operations that can fail take an optional error text:
    when it is given and the operation fails, it is replaced by "td3: " and the reason; otherwise
    it is left alone. Pure functions; any thread. */
namespace Service::Td3
{
    /** One step of a pattern. pitch, accent and slide of step k belong to the k-th note in time
        order; rest and tie of step k belong to time step k (tie clear: the step continues the
        note before it). */
    struct Td3Step
    {
        std::int32_t pitch = 24;            // device note 0..255: the MIDI note minus 12
        bool accent = false;
        bool slide = false;
        bool rest = false;
        bool tie = false;

        bool operator== (const Td3Step& other) const noexcept;
        bool operator!= (const Td3Step& other) const noexcept { return ! operator== (other); }
    };

    /** One TD-3 pattern slot's contents. */
    struct Pattern
    {
        std::int32_t group = 0;             // 0..3
        std::int32_t pattern = 0;           // 0..15
        std::int32_t stepCount = 16;        // 1..16
        bool triplet = false;
        std::int32_t unknown1 = 0;          // 14 bits the device sends, carried through unchanged
        std::array<Td3Step, 16> steps {};

        bool operator== (const Pattern& other) const noexcept;
        bool operator!= (const Pattern& other) const noexcept { return ! operator== (other); }
    };

    using Bytes = std::vector<std::uint8_t>;

    constexpr std::size_t td3PatternMessageSize = 123;

    /** The 123-byte pattern message; none when a field is out of its range. */
    std::optional<Bytes> encodeTd3Pattern (const Pattern& pattern, std::string* error);

    /** The pattern in a 123-byte message; none for any other size or any byte out of its place's range. */
    std::optional<Pattern> decodeTd3Pattern (const std::uint8_t* bytes, std::size_t size, std::string* error);

    /** The message asking for one stored pattern; empty for a group above 3 or a pattern above 15. */
    Bytes td3PatternRequest (std::int32_t group, std::int32_t pattern);

    /** The message asking for the firmware version. */
    Bytes td3FirmwareRequest();

    /** "a.b.c" from a firmware reply of exactly 13 bytes; none for anything else. */
    std::optional<std::string> parseTd3FirmwareReply (const std::uint8_t* bytes, std::size_t size);

    /** Whether the bytes are exactly the 11-byte acknowledgement of a pattern write. */
    bool isTd3WriteAck (const std::uint8_t* bytes, std::size_t size) noexcept;

    /** Whether the bytes are framed as a TD-3 message: at least 9 bytes, the TD-3 header, F7 last. */
    bool isTd3Frame (const std::uint8_t* bytes, std::size_t size) noexcept;

    /** The pattern message moved to another slot: decoded, given the group and pattern, encoded
        again; none when either step fails. */
    std::optional<Bytes> reslotTd3Message (const Bytes& message, std::int32_t group, std::int32_t pattern);

    /** Writes value 0..255 at offset as its high and low nibble; false (nothing written) when the
        two bytes do not fit. */
    bool writeTd3NibblePair (Bytes& bytes, std::size_t offset, std::uint32_t value);

    /** Writes a 16-bit step mask at offset as four nibbles, bits 4-7, 0-3, 12-15, 8-11; false
        (nothing written) when the four bytes do not fit. */
    bool writeTd3MaskNibbles (Bytes& bytes, std::size_t offset, std::uint16_t mask);
}
