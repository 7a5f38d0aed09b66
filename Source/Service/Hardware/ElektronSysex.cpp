/*
 * Turns payload bytes into System Exclusive frames, and checks and unpacks the frames that come
 * back. Both builders send their bytes through packElektron, and both parsers undo that with
 * unpackElektron once the frame has passed its checks. In a dump frame the checksum and length are
 * taken over the packed bytes, not the payload, so packing has to come first; the device query is
 * built without them. The parsers test the size before calling the helpers, which read fixed
 * positions unchecked, and write their out values last.
 */
#include "Service/Hardware/ElektronSysex.h"

#include <algorithm>

namespace Service::Hardware
{
    namespace
    {
        // The leading zero marks a three-byte manufacturer id in the MIDI standard, so one byte is
        // not enough to compare.
        constexpr std::uint8_t elektronManufacturer[] = { 0x00, 0x20, 0x3C };
        // Stands at frame byte 4, where a dump frame has its device id; a query reply must carry
        // it there too.
        constexpr std::uint8_t elektronQueryDevice = 0x10;
        constexpr std::uint8_t elektronQueryAnswer = 0x82;

        // Header, three manufacturer bytes, device id, 00, type, 01 01, index; then checksum,
        // length and F7 after the packed bytes.
        constexpr std::size_t elektronFrameHead = 10, elektronFrameTail = 5;

        bool elektronHasManufacturer (const std::uint8_t* frame) noexcept
        {
            return frame[1] == elektronManufacturer[0] && frame[2] == elektronManufacturer[1]
                && frame[3] == elektronManufacturer[2];
        }

        // Between F0 and F7 a System Exclusive message holds only 7-bit bytes; anything else is
        // two messages run together or a corrupted one.
        bool elektronBodyIsSevenBit (const std::uint8_t* frame, std::size_t size) noexcept
        {
            // The range leaves out the first and last bytes, F0 and F7, whose top bits are set.
            // Callers have checked the size by now.
            return std::none_of (frame + 1, frame + size - 1, [] (std::uint8_t b) { return b >= 0x80; });
        }

        void elektronPushFourteenBits (SysexBytes& out, std::uint32_t value)
        {
            // Larger values wrap at 16384 so that no byte reaches 0x80. 300 goes out as 2, 44,
            // since 2 * 128 + 44 = 300.
            value &= 0x3FFFu;
            out.push_back ((std::uint8_t) (value >> 7));
            out.push_back ((std::uint8_t) (value & 0x7Fu));
        }

        std::uint32_t elektronChecksum (const std::uint8_t* packed, std::size_t size) noexcept
        {
            std::uint32_t sum = 0;

            for (std::size_t i = 0; i < size; ++i)
                sum += packed[i];

            return sum & 0x3FFFu;
        }

        std::uint32_t elektronReadFourteenBits (const std::uint8_t* at) noexcept
        {
            return ((std::uint32_t) (at[0] & 0x7Fu) << 7) | (at[1] & 0x7Fu);
        }

        // Text up to a zero byte or the end; at moves past the zero byte.
        juce::String elektronReadText (const SysexBytes& data, std::size_t& at)
        {
            juce::String text;

            // Bytes become characters by their value, one each, with no UTF-8 decoding.
            while (at < data.size() && data[at] != 0)
                text += juce::String::charToString ((juce::juce_wchar) data[at++]);

            // Without a zero byte, at stays at the end of the data, and a following read gives an
            // empty text.
            if (at < data.size())
                ++at;

            return text;
        }
    }

    SysexBytes packElektron (const std::uint8_t* bytes, std::size_t size)
    {
        SysexBytes out;

        if (bytes == nullptr || size == 0)
            return out;

        // One header for each started group of seven: 8 bytes need 8 + 14 / 7 = 10.
        out.reserve (size + (size + 6) / 7);

        for (std::size_t group = 0; group < size; group += 7)
        {
            const auto count = std::min<std::size_t> (7, size - group);
            std::uint8_t header = 0;

            // 90 3C 81 gives the header 0x50 (bit 6 for the first byte, bit 4 for the third), then
            // 10 3C 01. A short last group still counts from bit 6, so it needs no padding.
            for (std::size_t i = 0; i < count; ++i)
                if ((bytes[group + i] & 0x80u) != 0)
                    header = (std::uint8_t) (header | (1u << (6 - i)));

            out.push_back (header);

            for (std::size_t i = 0; i < count; ++i)
                out.push_back ((std::uint8_t) (bytes[group + i] & 0x7Fu));
        }

        return out;
    }

    SysexBytes unpackElektron (const std::uint8_t* bytes, std::size_t size)
    {
        SysexBytes out;

        if (bytes == nullptr || size == 0)
            return out;

        out.reserve (size * 7 / 8);

        for (std::size_t group = 0; group < size; group += 8)
        {
            const auto header = bytes[group];
            // group < size keeps the subtraction from wrapping; a header in last place leaves a
            // count of 0.
            const auto count = std::min<std::size_t> (7, size - group - 1);

            for (std::size_t j = 0; j < count; ++j)
            {
                // With header 0x50 and j = 2, bit 4 is set and 01 becomes 81 again.
                const auto top = (std::uint8_t) (((header >> (6 - j)) & 1u) << 7);
                out.push_back ((std::uint8_t) ((bytes[group + 1 + j] & 0x7Fu) | top));
            }
        }

        return out;
    }

    SysexBytes buildElektronFrame (std::uint8_t deviceId, std::uint8_t messageType, int index,
                                   const std::uint8_t* payload, std::size_t payloadSize)
    {
        const auto packed = packElektron (payload, payload != nullptr ? payloadSize : 0);

        SysexBytes frame;
        frame.reserve (packed.size() + elektronFrameHead + elektronFrameTail);
        frame.push_back (0xF0);
        frame.insert (frame.end(), std::begin (elektronManufacturer), std::end (elektronManufacturer));
        frame.push_back (deviceId);
        frame.push_back (0x00);
        frame.push_back (messageType);
        frame.push_back (0x01);
        frame.push_back (0x01);
        // The index is cut to seven bits, so 128 goes out as 0. The device id and message type are
        // stored unchanged and must be below 0x80 to keep the body 7-bit.
        frame.push_back ((std::uint8_t) (index & 0x7F));
        frame.insert (frame.end(), packed.begin(), packed.end());
        elektronPushFourteenBits (frame, elektronChecksum (packed.data(), packed.size()));
        // The 5 covers what follows the packed bytes: two of checksum, two of length and F7.
        elektronPushFourteenBits (frame, (std::uint32_t) (packed.size() + 5));
        frame.push_back (0xF7);
        return frame;
    }

    bool parseElektronReply (const std::uint8_t* frame, std::size_t size, ElektronReply& out)
    {
        // The extra 1 demands a packed byte, so the 15-byte frame built for an empty payload does
        // not parse as a reply.
        if (frame == nullptr || size < elektronFrameHead + elektronFrameTail + 1 || size > maxElektronFrameSize)
            return false;

        if (frame[0] != 0xF0 || frame[size - 1] != 0xF7 || ! elektronHasManufacturer (frame)
            || ! elektronBodyIsSevenBit (frame, size))
            return false;

        const auto* packed = frame + elektronFrameHead;
        const auto packedSize = size - elektronFrameHead - elektronFrameTail;
        const auto* tail = frame + size - elektronFrameTail;

        // A reply cut short or joined with another shows in these two fields.
        if (elektronReadFourteenBits (tail) != elektronChecksum (packed, packedSize)
            || elektronReadFourteenBits (tail + 2) != ((packedSize + 5) & 0x3FFFu))
            return false;

        const auto payload = unpackElektron (packed, packedSize);

        out.deviceId = frame[4];
        out.messageType = frame[6];
        out.index = frame[9];
        out.payload.replaceAll (payload.data(), payload.size());
        return true;
    }

    SysexBytes buildDeviceQuery()
    {
        const std::uint8_t request[] = { 0x00, 0x02, 0x00, 0x00, 0x02 };
        const auto packed = packElektron (request, sizeof (request));

        SysexBytes frame { 0xF0 };
        frame.insert (frame.end(), std::begin (elektronManufacturer), std::end (elektronManufacturer));
        frame.push_back (elektronQueryDevice);
        frame.push_back (0x00);
        frame.insert (frame.end(), packed.begin(), packed.end());
        frame.push_back (0xF7);
        return frame;
    }

    bool parseDeviceQueryReply (const std::uint8_t* frame, std::size_t size, juce::String& first, juce::String& second)
    {
        if (frame == nullptr || size < 8 || size > maxElektronFrameSize)
            return false;

        if (frame[0] != 0xF0 || frame[size - 1] != 0xF7 || ! elektronHasManufacturer (frame)
            || frame[4] != elektronQueryDevice || ! elektronBodyIsSevenBit (frame, size))
            return false;

        // Six bytes precede the packed data (F0, manufacturer, device, 00) and F7 follows it,
        // hence size - 7.
        const auto data = unpackElektron (frame + 6, size - 7);

        if (data.size() < 7 || data[4] != elektronQueryAnswer)
            return false;

        std::size_t at = 5;
        auto firstText = elektronReadText (data, at);
        auto secondText = elektronReadText (data, at);
        first = std::move (firstText);
        second = std::move (secondText);
        return true;
    }
}
