#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** Elektron System Exclusive frames: the 8-to-7-bit packing, the request and dump frames, the
    parse of a dump that comes back and the device query with its reply.

    Every parsed byte comes from a device, so each parser checks the size before it reads a field
    and refuses (false) anything malformed, leaving its out values as it found them. Knows nothing
    of ports or profiles: the caller passes the device id and message types. Pure functions; any
    thread. */
namespace Service::Hardware
{
    using SysexBytes = std::vector<std::uint8_t>;

    /** One dump frame as it came back: the frame's device id, message type and index, and the
        unpacked payload. */
    struct ElektronReply
    {
        std::uint8_t deviceId = 0;
        std::uint8_t messageType = 0;
        std::uint8_t index = 0;
        juce::MemoryBlock payload;
    };

    /** The largest frame the parsers look at; a pattern dump of the largest layout packs to about a
        tenth of it. */
    constexpr std::size_t maxElektronFrameSize = 1u << 20;

    /** Groups of seven bytes, each as a header byte whose bit (6 - i) holds byte i's top bit,
        followed by the seven bytes with their top bits cleared. Any input, the empty one included. */
    SysexBytes packElektron (const std::uint8_t* bytes, std::size_t size);
    inline SysexBytes packElektron (const SysexBytes& bytes) { return packElektron (bytes.data(), bytes.size()); }

    /** The inverse of packElektron, group by group of eight; a header with nothing after it gives
        nothing. */
    SysexBytes unpackElektron (const std::uint8_t* bytes, std::size_t size);
    inline SysexBytes unpackElektron (const SysexBytes& bytes) { return unpackElektron (bytes.data(), bytes.size()); }

    /** F0, 00 20 3C, the device id, 00, the message type, 01 01, index AND 0x7F, the packed payload,
        the 14-bit checksum of the packed bytes and the 14-bit length (packed size + 5), each as two
        7-bit bytes, F7. The payload may be null or empty (a request). */
    SysexBytes buildElektronFrame (std::uint8_t deviceId, std::uint8_t messageType, int index,
                                   const std::uint8_t* payload, std::size_t payloadSize);

    /** Parses a dump frame into out; false, out untouched, for a frame shorter than 16 bytes or
        above maxElektronFrameSize, without F0 first and F7 last, with a byte of 0x80 or more between
        them, of another manufacturer, or whose checksum or length field does not match its packed
        bytes. */
    bool parseElektronReply (const std::uint8_t* frame, std::size_t size, ElektronReply& out);

    /** The 13-byte query that asks a device for two texts about itself. */
    SysexBytes buildDeviceQuery();

    /** The two texts of a query reply (each up to a zero byte or the end of the data); false, both
        strings untouched, for a frame that is not an Elektron query reply (a byte of 0x80 or more
        between F0 and F7 included) or whose unpacked data is
        shorter than 7 bytes or does not hold 0x82 at byte 4. */
    bool parseDeviceQueryReply (const std::uint8_t* frame, std::size_t size, juce::String& first, juce::String& second);
}
