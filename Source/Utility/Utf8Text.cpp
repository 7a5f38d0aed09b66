/*
 * Checks bytes for whole UTF-8 and repairs those that are not. Both public functions step through
 * the text with the same decoder, so they agree on what a whole character is. The check stops at
 * the first failure and skips plain ASCII in blocks, while the repair puts in a replacement and
 * goes on.
 */
#include "Utility/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace Utility
{
namespace
{
    /** The length of the whole character that starts at bytes[i] (1 for ASCII); 0 when the
        bytes there are no character in UTF-8's shortest form. */
    std::size_t wholeCharacterLength (const unsigned char* bytes, std::size_t i, std::size_t numBytes) noexcept
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
            return 1;

        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if (lead >= 0xc0 && lead <= 0xdf)       { length = 2; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; codePoint = lead & 0x07u; }
        else                                    return 0;

        // Must come before the loop, which would otherwise read past the end on a sequence cut
        // short.
        if (i + length > numBytes)
            return 0;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto continuation = bytes[i + k];

            if ((continuation & 0xc0) != 0x80)
                return 0;

            codePoint = (codePoint << 6) | (continuation & 0x3fu);
        }

        // Indexed by length. The bytes c0 80 decode to 0, below 0x80, and are refused here
        // although the lead byte was let in.
        static constexpr std::uint32_t smallestOfLength[] { 0, 0, 0x80, 0x800, 0x10000 };

        if (codePoint < smallestOfLength[length] || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return 0;

        return length;
    }

    /** Whether the eight bytes at bytes[i] are all ASCII. */
    bool eightAsciiBytesAt (const unsigned char* bytes, std::size_t i, std::size_t numBytes) noexcept
    {
        constexpr std::uint64_t highBits = 0x8080808080808080ull;

        if (i + 8 > numBytes)
            return false;

        // Copied because bytes + i need not be aligned for a 64-bit read. The mask is the same for
        // each byte, so byte order doesn't matter.
        std::uint64_t word;
        std::memcpy (&word, bytes + i, 8);
        return (word & highBits) == 0;
    }
}

bool isWholeUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::size_t i = 0;

    while (i < numBytes)
    {
        if (eightAsciiBytesAt (bytes, i, numBytes))
        {
            i += 8;
            continue;
        }

        const auto length = wholeCharacterLength (bytes, i, numBytes);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

std::string withBrokenUtf8Replaced (const char* text, std::size_t numBytes)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";   // U+FFFD
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    std::string result;
    result.reserve (numBytes + 16);
    std::size_t i = 0;

    while (i < numBytes)
    {
        const auto length = wholeCharacterLength (bytes, i, numBytes);

        if (length == 0)
        {
            result.append (replacement, 3);
            // Only one byte is stepped over, so a good character right after a broken lead
            // survives. A text ending in e2 82 gets two replacements, one for each byte.
            ++i;
            continue;
        }

        result.append (text + i, length);
        i += length;
    }

    return result;
}
}
