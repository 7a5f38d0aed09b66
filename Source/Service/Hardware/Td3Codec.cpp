/*
 * Converts patterns to and from a fixed-size SysEx message, builds the requests sent to the device
 * and recognises its replies. Encoding checks every range before it writes a byte, and decoding
 * checks length, frame and masks before it reads the steps, so a refused input gives no partial
 * result. Pitches, flags and the step count travel as nibble pairs, high nibble first, while ties
 * and rests are gathered into 16-bit masks with one bit a step. Moving a message to another slot
 * runs through both directions and so obeys the same checks. No state is shared between calls.
 */
#include "Service/Hardware/Td3Codec.h"

#include <algorithm>
#include <cstdio>

namespace Service::Td3
{
    namespace
    {
        // Byte offsets of the pattern message.
        constexpr std::size_t td3GroupAt = 8, td3PatternAt = 9, td3Unknown1At = 10, td3PitchesAt = 12,
                              td3AccentsAt = 44, td3SlidesAt = 76, td3TripletAt = 108, td3StepCountAt = 110,
                              td3Unknown2At = 112, td3TieMaskAt = 114, td3RestMaskAt = 118, td3EndAt = 122;

        // Starts with the SysEx start byte. The command follows at index 7, which is why the
        // parsers look there for the kind of message.
        constexpr std::uint8_t td3Frame[] = { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A };
        constexpr std::uint8_t td3PatternCommand = 0x78;

        std::string td3Hex (std::uint32_t value)
        {
            // The longest result, "0x" with eight digits and the terminator, takes 11 characters.
            char text[16];
            std::snprintf (text, sizeof (text), "0x%x", (unsigned int) value);
            return text;
        }

        // Returning std::nullopt_t lets a caller fill in the reason and return an empty optional
        // of whatever type in one statement. A null error just drops the reason.
        std::nullopt_t td3Refuse (std::string* error, const std::string& reason)
        {
            if (error != nullptr)
                *error = "td3: " + reason;

            return std::nullopt;
        }

        // Payload bytes go in unchanged, so callers must keep each one below 0x80, as SysEx data
        // requires.
        Bytes td3Message (std::initializer_list<std::uint8_t> payload)
        {
            Bytes bytes (std::begin (td3Frame), std::end (td3Frame));
            bytes.insert (bytes.end(), payload.begin(), payload.end());
            bytes.push_back (0xF7);
            return bytes;
        }

        // The low byte comes first, each byte with its high nibble ahead: 03 04 01 02 reads as
        // 0x1234. The bytes are joined without masking, so the caller must first make sure that
        // none is above 0x0F.
        std::uint16_t td3ReadMask (const std::uint8_t* at) noexcept
        {
            return (std::uint16_t) ((at[0] << 4) | at[1] | (at[2] << 12) | (at[3] << 8));
        }

        /** Reads the pair at offset into value, or gives the reason it is no nibble pair. */
        std::optional<std::string> td3ReadPair (const std::uint8_t* bytes, std::size_t offset,
                                                const std::string& label, std::uint32_t& value)
        {
            if (bytes[offset] > 0x0F || bytes[offset + 1] > 0x0F)
                return label + " at " + td3Hex ((std::uint32_t) offset) + " is not a nibble pair";

            value = ((std::uint32_t) bytes[offset] << 4) | bytes[offset + 1];
            return std::nullopt;
        }

        // As in td3ReadPair, an empty result means success and text means failure, the reverse of
        // the decoder's own result. The flag is left alone on failure. The pair 00 01 is true,
        // while 01 00 is 16 and is refused.
        std::optional<std::string> td3ReadFlag (const std::uint8_t* bytes, std::size_t offset,
                                                const std::string& label, bool& flag)
        {
            std::uint32_t value = 0;

            if (auto reason = td3ReadPair (bytes, offset, label, value))
                return reason;

            if (value > 1)
                return label + " at " + td3Hex ((std::uint32_t) offset) + " is " + std::to_string (value) + ", not 0 or 1";

            flag = value == 1;
            return std::nullopt;
        }
    }

    bool Td3Step::operator== (const Td3Step& other) const noexcept
    {
        return pitch == other.pitch && accent == other.accent && slide == other.slide
            && rest == other.rest && tie == other.tie;
    }

    // All steps are compared, including those after stepCount, so two patterns that differ only
    // there are not equal.
    bool Pattern::operator== (const Pattern& other) const noexcept
    {
        return group == other.group && pattern == other.pattern && stepCount == other.stepCount
            && triplet == other.triplet && unknown1 == other.unknown1 && steps == other.steps;
    }

    bool writeTd3NibblePair (Bytes& bytes, std::size_t offset, std::uint32_t value)
    {
        // The first test keeps the unsigned subtraction in the second from wrapping. On failure
        // the bytes stay as they were.
        if (offset > bytes.size() || bytes.size() - offset < 2)
            return false;

        // 0x2F is written as 02 0F. Bits above the low eight are dropped, so the caller has to
        // check the range.
        bytes[offset] = (std::uint8_t) ((value >> 4) & 0x0F);
        bytes[offset + 1] = (std::uint8_t) (value & 0x0F);
        return true;
    }

    bool writeTd3MaskNibbles (Bytes& bytes, std::size_t offset, std::uint16_t mask)
    {
        if (offset > bytes.size() || bytes.size() - offset < 4)
            return false;

        // The counterpart of td3ReadMask, with the same nibble order: 0x1234 is written as 03 04
        // 01 02.
        bytes[offset] = (std::uint8_t) ((mask >> 4) & 0x0F);
        bytes[offset + 1] = (std::uint8_t) (mask & 0x0F);
        bytes[offset + 2] = (std::uint8_t) ((mask >> 12) & 0x0F);
        bytes[offset + 3] = (std::uint8_t) ((mask >> 8) & 0x0F);
        return true;
    }

    std::optional<Bytes> encodeTd3Pattern (const Pattern& pattern, std::string* error)
    {
        // The unsigned cast turns a negative number into a very large one, so a single comparison
        // covers both ends of the range.
        if ((std::uint32_t) pattern.group > 3u)
            return td3Refuse (error, "group " + std::to_string (pattern.group) + " out of 0-3");

        if ((std::uint32_t) pattern.pattern > 15u)
            return td3Refuse (error, "pattern " + std::to_string (pattern.pattern) + " out of 0-15");

        // Subtracting 1 first makes a count of 0 wrap to the largest unsigned value and fail,
        // while 16 becomes 15 and passes.
        if ((std::uint32_t) pattern.stepCount - 1u > 15u)
            return td3Refuse (error, "stepCount " + std::to_string (pattern.stepCount) + " out of 1-16");

        if ((std::uint32_t) pattern.unknown1 > 0x3FFFu)
            return td3Refuse (error, "unknown1 " + std::to_string (pattern.unknown1) + " out of 0-0x3FFF");

        // Steps after stepCount are checked too, because the loop below writes all of them into
        // the message.
        for (std::size_t k = 0; k < pattern.steps.size(); ++k)
            if ((std::uint32_t) pattern.steps[k].pitch > 255u)
                return td3Refuse (error, "step " + std::to_string (k + 1) + " pitch "
                                             + std::to_string (pattern.steps[k].pitch) + " out of 0-255");

        // The zero fill also supplies the two bytes at td3Unknown2At, which are not written again
        // and which the decoder requires to be 00 00.
        Bytes bytes (td3PatternMessageSize, 0);
        std::copy (std::begin (td3Frame), std::end (td3Frame), bytes.begin());
        bytes[7] = td3PatternCommand;
        bytes[td3GroupAt] = (std::uint8_t) pattern.group;
        bytes[td3PatternAt] = (std::uint8_t) pattern.pattern;
        // This value is split into two 7-bit halves, not nibbles: 300 becomes 02 2C.
        bytes[td3Unknown1At] = (std::uint8_t) ((pattern.unknown1 >> 7) & 0x7F);
        bytes[td3Unknown1At + 1] = (std::uint8_t) (pattern.unknown1 & 0x7F);

        std::uint16_t ties = 0, rests = 0;

        for (std::size_t k = 0; k < pattern.steps.size(); ++k)
        {
            const auto& step = pattern.steps[k];
            // Each step takes two bytes in each block, so the pitch at k = 3 starts at 12 + 6 =
            // 18. Sixteen steps fill the 32 bytes up to the next block exactly.
            writeTd3NibblePair (bytes, td3PitchesAt + 2 * k, (std::uint32_t) step.pitch);
            writeTd3NibblePair (bytes, td3AccentsAt + 2 * k, step.accent ? 1u : 0u);
            writeTd3NibblePair (bytes, td3SlidesAt + 2 * k, step.slide ? 1u : 0u);

            // Bit k stands for step k, counted from 0. Ties at k = 0 and k = 4 give 0x0011,
            // written as 01 01 00 00.
            if (step.tie)
                ties = (std::uint16_t) (ties | (1u << k));

            if (step.rest)
                rests = (std::uint16_t) (rests | (1u << k));
        }

        writeTd3NibblePair (bytes, td3TripletAt, pattern.triplet ? 1u : 0u);
        writeTd3NibblePair (bytes, td3StepCountAt, (std::uint32_t) pattern.stepCount);
        writeTd3MaskNibbles (bytes, td3TieMaskAt, ties);
        writeTd3MaskNibbles (bytes, td3RestMaskAt, rests);
        bytes[td3EndAt] = 0xF7;
        return bytes;
    }

    std::optional<Pattern> decodeTd3Pattern (const std::uint8_t* bytes, std::size_t size, std::string* error)
    {
        // This test must stay first, since the code after it reads at fixed offsets without
        // looking at the size again.
        if (bytes == nullptr || size != td3PatternMessageSize)
            return td3Refuse (error, "length " + std::to_string (bytes == nullptr ? 0 : size) + ", expected "
                                         + std::to_string (td3PatternMessageSize));

        for (std::size_t i = 0; i < 8; ++i)
        {
            const auto expected = i < 7 ? td3Frame[i] : td3PatternCommand;

            if (bytes[i] != expected)
                return td3Refuse (error, "header byte " + std::to_string (i) + " is " + td3Hex (bytes[i]));
        }

        if (bytes[td3EndAt] != 0xF7)
            return td3Refuse (error, "no F7 at the end");

        // These bytes are not stored in the pattern and the encoder writes zeros there, so any
        // other value would be lost on the way back.
        if (bytes[td3Unknown2At] != 0 || bytes[td3Unknown2At + 1] != 0)
            return td3Refuse (error, "unknown2 is not 00 00");

        if ((bytes[td3Unknown1At] & 0x80) != 0 || (bytes[td3Unknown1At + 1] & 0x80) != 0)
            return td3Refuse (error, "unknown1 is not 7-bit");

        if (bytes[td3GroupAt] > 3 || bytes[td3PatternAt] > 15)
            return td3Refuse (error, "slot " + std::to_string (bytes[td3GroupAt]) + "/"
                                         + std::to_string (bytes[td3PatternAt]) + " out of range");

        // The masks are checked here because td3ReadMask would let a larger byte spill into its
        // neighbour's bits.
        for (const auto& [label, at] : { std::pair<const char*, std::size_t> { "tie", td3TieMaskAt },
                                         std::pair<const char*, std::size_t> { "rest", td3RestMaskAt } })
            for (std::size_t i = at; i < at + 4; ++i)
                if (bytes[i] > 0x0F)
                    return td3Refuse (error, std::string (label) + " mask byte at " + td3Hex ((std::uint32_t) i) + " > 0x0F");

        Pattern pattern;
        pattern.group = bytes[td3GroupAt];
        pattern.pattern = bytes[td3PatternAt];

        const auto ties = td3ReadMask (bytes + td3TieMaskAt);
        const auto rests = td3ReadMask (bytes + td3RestMaskAt);

        for (std::size_t k = 0; k < pattern.steps.size(); ++k)
        {
            auto& step = pattern.steps[k];
            const auto label = "step " + std::to_string (k + 1);
            std::uint32_t pitch = 0;

            // A failure part way through the steps returns an empty result, so the half-filled
            // pattern never reaches the caller.
            if (auto reason = td3ReadPair (bytes, td3PitchesAt + 2 * k, label + " pitch", pitch))
                return td3Refuse (error, *reason);

            if (auto reason = td3ReadFlag (bytes, td3AccentsAt + 2 * k, label + " accent", step.accent))
                return td3Refuse (error, *reason);

            if (auto reason = td3ReadFlag (bytes, td3SlidesAt + 2 * k, label + " slide", step.slide))
                return td3Refuse (error, *reason);

            step.pitch = (std::int32_t) pitch;
            step.tie = (ties >> k) & 1u;
            step.rest = (rests >> k) & 1u;
        }

        std::uint32_t stepCount = 0;

        if (auto reason = td3ReadPair (bytes, td3StepCountAt, "step count", stepCount))
            return td3Refuse (error, *reason);

        if (stepCount < 1 || stepCount > 16)
            return td3Refuse (error, "step count " + std::to_string (stepCount) + " out of 1-16");

        if (auto reason = td3ReadFlag (bytes, td3TripletAt, "triplet", pattern.triplet))
            return td3Refuse (error, *reason);

        pattern.stepCount = (std::int32_t) stepCount;
        // Joins the two 7-bit halves again: 02 2C gives 2 * 128 + 44 = 300.
        pattern.unknown1 = (bytes[td3Unknown1At] << 7) | bytes[td3Unknown1At + 1];
        return pattern;
    }

    Bytes td3PatternRequest (std::int32_t group, std::int32_t pattern)
    {
        // A slot out of range gives an empty message without a reason, so callers need to test for
        // that before sending.
        if ((std::uint32_t) group > 3u || (std::uint32_t) pattern > 15u)
            return {};

        return td3Message ({ 0x77, (std::uint8_t) group, (std::uint8_t) pattern });
    }

    Bytes td3FirmwareRequest()
    {
        return td3Message ({ 0x08, 0x00 });
    }

    std::optional<std::string> parseTd3FirmwareReply (const std::uint8_t* bytes, std::size_t size)
    {
        // The 13 bytes are the seven of the frame, 09 00, three version numbers and the closing
        // F7. The size is tested before any byte is indexed.
        if (bytes == nullptr || size != 13 || ! isTd3Frame (bytes, size) || bytes[7] != 0x09 || bytes[8] != 0x00)
            return std::nullopt;

        // The version numbers are SysEx data bytes; one with its top bit set is no reply.
        if (bytes[9] > 0x7F || bytes[10] > 0x7F || bytes[11] > 0x7F)
            return std::nullopt;

        return std::to_string (bytes[9]) + "." + std::to_string (bytes[10]) + "." + std::to_string (bytes[11]);
    }

    // Only an exact match of all 11 bytes counts; a message with the same frame but other bytes
    // after it gives false.
    bool isTd3WriteAck (const std::uint8_t* bytes, std::size_t size) noexcept
    {
        static constexpr std::uint8_t ack[] = { 0xF0, 0x00, 0x20, 0x32, 0x00, 0x01, 0x0A, 0x01, 0x00, 0x00, 0xF7 };
        return bytes != nullptr && size == sizeof (ack) && std::equal (std::begin (ack), std::end (ack), bytes);
    }

    bool isTd3Frame (const std::uint8_t* bytes, std::size_t size) noexcept
    {
        // Nine bytes are the frame, one command byte and F7, so a caller may read index 7 after a
        // true result.
        return bytes != nullptr && size >= 9 && std::equal (std::begin (td3Frame), std::end (td3Frame), bytes)
            && bytes[size - 1] == 0xF7;
    }

    // The new slot is not checked here but by the encoder, which refuses one out of range. The
    // decoder keeps each other field or insists on its fixed value, so the result differs from the
    // message only in the group and pattern bytes. Both calls get a null error, so the caller
    // learns of a failure but not its reason.
    std::optional<Bytes> reslotTd3Message (const Bytes& message, std::int32_t group, std::int32_t pattern)
    {
        auto decoded = decodeTd3Pattern (message.data(), message.size(), nullptr);

        if (! decoded)
            return std::nullopt;

        decoded->group = group;
        decoded->pattern = pattern;
        return encodeTd3Pattern (*decoded, nullptr);
    }
}
