#pragma once

#include "Service/Hardware/OxiTracks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** The OXI ONE mk2's pattern message: a fixed-layout body of 128 steps and settings blocks,
    padded to whole 32-bit words, followed by a CRC over those words, packed into 7-bit bytes
    and framed as one SysEx message. Nothing is read back from the device here. Pure functions;
    any thread but the audio thread (they allocate). */
namespace Service::Hardware
{
    /** The mono body (2182 bytes): one note per step. */
    std::vector<std::uint8_t> encodeOxiMonoBody (const OxiMonoPattern& pattern);

    /** The poly body (7864 bytes): up to seven notes per step. */
    std::vector<std::uint8_t> encodeOxiPolyBody (const OxiPolyPattern& pattern);

    /** The whole message, F0 .. F7, with the two parameter bytes after the fixed header. */
    std::vector<std::uint8_t> buildOxiMonoMessage (const OxiMonoPattern& pattern, std::uint8_t p1, std::uint8_t p2);
    std::vector<std::uint8_t> buildOxiPolyMessage (const OxiPolyPattern& pattern, std::uint8_t p1, std::uint8_t p2);

    /** Groups of seven bytes, each after a header byte whose bit i holds the top bit of the
        group's byte i, every byte with its top bit cleared. */
    std::vector<std::uint8_t> packOxi (const std::vector<std::uint8_t>& bytes);

    /** CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial value all ones, no reflection, no final
        XOR) fed little-endian 32-bit words; a tail of fewer than four bytes is left out, and
        fewer than four bytes give 0. Not zlib's CRC-32. */
    std::uint32_t crc32Words (const std::uint8_t* bytes, std::size_t size) noexcept;
}
