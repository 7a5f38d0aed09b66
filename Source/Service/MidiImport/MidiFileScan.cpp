/*
 * Walks the bytes of a MIDI file without storing any event and counts the events a parse would
 * keep. The header gives the number of chunks to look at; each track chunk is then stepped through
 * as a delay followed by a message, whose length decides where the next delay starts. One result
 * record is shared by the tracks, so its count builds up over the file. A broken event ends its
 * track, a broken chunk ends the walk.
 */
#include "Service/MidiImport/MidiFileScan.h"

#include <algorithm>

// Each step below follows juce_MidiFile.cpp and the MidiMessage constructor it calls
// (juce_MidiMessage.cpp, framework 7.0.5), so that the count is the framework's own.

namespace Service::MidiImport
{
namespace
{
    using Byte = std::uint8_t;

    // A view into the caller's buffer, which it does not own. data and remaining must move
    // together, so that remaining is the number of bytes still readable at data.
    struct MidiScanCursor
    {
        const Byte* data;
        std::size_t remaining;

        bool readBigEndian (std::size_t size, std::uint32_t& value) noexcept
        {
            // A short read fails before anything changes: neither value nor the position moves.
            // size is at most 4 here, as value holds 32 bits.
            if (remaining < size)
                return false;

            value = 0;

            for (std::size_t i = 0; i < size; ++i)
                value = (value << 8) | data[i];

            data += size;
            remaining -= size;
            return true;
        }
    };

    constexpr std::uint32_t midiScanTag (const char (&tag)[5]) noexcept
    {
        return ((std::uint32_t) (Byte) tag[0] << 24) | ((std::uint32_t) (Byte) tag[1] << 16)
             | ((std::uint32_t) (Byte) tag[2] << 8) | (std::uint32_t) (Byte) tag[3];
    }

    struct MidiScanLength
    {
        int value = 0;
        int bytesUsed = 0;       // 0: not a valid length
    };

    /** A variable-length value of at most four bytes, as the framework reads one. */
    MidiScanLength midiScanVariableLength (const Byte* data, int maxBytes) noexcept
    {
        std::uint32_t value = 0;
        const auto limit = std::min (maxBytes, 4);

        for (int used = 0; used < limit; ++used)
        {
            const auto byte = data[used];
            // Seven bits a byte, high part first: 0x81 0x48 gives 1 * 128 + 72 = 200 from two
            // bytes. Four bytes make 28 bits, which fit the int.
            value = (value << 7) + (byte & 0x7fu);

            if ((byte & 0x80) == 0)
                return { (int) value, used + 1 };
        }

        return {};
    }

    int midiScanShortLength (Byte status) noexcept
    {
        if (status < 0xc0 || (status >= 0xe0 && status < 0xf0))
            return 3;

        if (status < 0xe0)
            return 2;

        static constexpr int systemLengths[16] { 1, 2, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
        return systemLengths[status & 0x0f];
    }

    /** The bytes the framework takes for the message at data (size bytes left in the track),
        its status in status; 0 or less where the framework stops reading the track. */
    int midiScanMessageBytes (const Byte* data, int size, Byte lastStatus, Byte& status, bool& dataAbove127) noexcept
    {
        // source and left describe the bytes after the status. Under running status there is no
        // status byte to skip, so used becomes -1 to take back the one that the length counts:
        // 0x3c 0x40 after a 0x90 gives 3 - 1 = 2.
        const auto* source = data;
        auto left = size;
        int used = 0;
        auto byte = *source;

        if (byte < 0x80)
        {
            byte = lastStatus;   // running status: this byte is data
            used = -1;
        }
        else
        {
            --left;
            ++source;
        }

        // No earlier channel message in this track, so a data byte here has no status to borrow.
        if (byte < 0x80)
            return -1;

        status = byte;

        if (byte == 0xf0)
        {
            // The length bytes the file puts before a sysex's data are not part of the message.
            const auto* at = source;
            bool lengthRead = false;
            int lengthBytes = 0;

            while (at < source + left)
            {
                if (*at >= 0x80)
                {
                    // 0xf7 ends the sysex and is part of it; after the length, any other byte from
                    // 0x80 up ends it and is left for the next event.
                    if (*at == 0xf7)
                    {
                        ++at;
                        break;
                    }

                    if (lengthRead)
                        break;

                    ++lengthBytes;
                }
                else if (! lengthRead)
                {
                    lengthRead = true;
                    ++lengthBytes;
                }

                ++at;
            }

            return used + lengthBytes + 1 + (int) (at - (source + lengthBytes));
        }

        if (byte == 0xff)
        {
            // source is at the meta type, so the length starts one byte on. FF 51 03 and three
            // data bytes make 1 + 2 + 3 = 6; the chunk's end cuts a longer claim.
            const auto length = midiScanVariableLength (source + 1, left - 1);
            return used + std::min (left + 1, length.bytesUsed + 2 + length.value);
        }

        const auto length = midiScanShortLength (byte);

        if (byte < 0xf0)
            dataAbove127 = dataAbove127 || (length > 1 && left > 0 && source[0] >= 0x80)
                                        || (length > 2 && left > 1 && source[1] >= 0x80);

        return used + std::min (length, left + 1);
    }

    void midiScanTrack (const Byte* data, int size, int trackIndex, std::int64_t stopAbove, MidiFileScan& scan) noexcept
    {
        Byte lastStatus = 0;

        while (size > 0 && scan.events <= stopAbove)
        {
            const auto delay = midiScanVariableLength (data, size);

            if (delay.bytesUsed == 0)
                break;

            data += delay.bytesUsed;
            size -= delay.bytesUsed;

            if (size <= 0)
                break;

            Byte status = 0;
            bool dataAbove127 = false;
            const auto messageBytes = midiScanMessageBytes (data, size, lastStatus, status, dataAbove127);

            if (messageBytes <= 0)
                break;

            if (dataAbove127 && scan.trackWithDataAbove127 < 0)
                scan.trackWithDataAbove127 = trackIndex;

            size -= messageBytes;
            data += messageBytes;
            ++scan.events;

            // Meta and system messages leave the running status alone, so a channel message after
            // them may still omit its status byte.
            if ((status & 0xf0) != 0xf0)
                lastStatus = status;
        }
    }

    /** Reads the header as the framework does (it takes 14 bytes and trusts none of the
        header's length); false where the framework refuses the file. */
    bool midiScanHeader (MidiScanCursor& cursor, int& numTracks) noexcept
    {
        std::uint32_t value = 0;

        if (! cursor.readBigEndian (4, value))
            return false;

        if (value != midiScanTag ("MThd"))
        {
            if (value != midiScanTag ("RIFF"))
                return false;

            auto found = false;

            // In a RIFF file MThd must be among the next eight four-byte words.
            for (int i = 0; i < 8 && ! found; ++i)
            {
                if (! cursor.readBigEndian (4, value))
                    return false;

                found = value == midiScanTag ("MThd");
            }

            if (! found)
                return false;
        }

        std::uint32_t headerBytes = 0, fileType = 0, tracks = 0, timeFormat = 0;

        if (! cursor.readBigEndian (4, headerBytes) || headerBytes > cursor.remaining)
            return false;

        if (! cursor.readBigEndian (2, fileType) || fileType > 2)
            return false;

        if (! cursor.readBigEndian (2, tracks) || (fileType == 0 && tracks != 1))
            return false;

        if (! cursor.readBigEndian (2, timeFormat))
            return false;

        // A count above 32767 turns negative here, and the chunk loop then makes no pass.
        numTracks = (short) tracks;   // the framework keeps the count in a short
        return true;
    }
}

MidiFileScan scanMidiFile (const void* data, std::size_t numBytes, std::int64_t stopAbove)
{
    MidiFileScan scan;

    if (data == nullptr)
        return scan;

    MidiScanCursor cursor { static_cast<const Byte*> (data), numBytes };
    int numTracks = 0;

    if (! midiScanHeader (cursor, numTracks))
        return scan;

    scan.headerFound = true;
    int trackIndex = 0;

    for (int chunk = 0; chunk < numTracks && scan.events <= stopAbove; ++chunk)
    {
        std::uint32_t type = 0, size = 0;

        if (! cursor.readBigEndian (4, type) || ! cursor.readBigEndian (4, size) || cursor.remaining < size)
            break;

        // Every chunk uses up one of numTracks, but only an MTrk takes a track index: with a count
        // of 2, a foreign chunk and two MTrk chunks, the second MTrk is not walked.
        if (type == midiScanTag ("MTrk"))
            midiScanTrack (cursor.data, (int) size, trackIndex++, stopAbove, scan);

        // Moves on by the declared size, however far the track walk got.
        cursor.data += size;
        cursor.remaining -= size;
    }

    return scan;
}
}
