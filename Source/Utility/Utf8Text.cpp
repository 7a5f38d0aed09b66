#include "Utility/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace Utility
{
bool isWholeUtf8 (const char* text, std::size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    constexpr std::uint64_t highBits = 0x8080808080808080ull;
    std::size_t i = 0;

    while (i < numBytes)
    {
        if (i + 8 <= numBytes)
        {
            std::uint64_t word;
            std::memcpy (&word, bytes + i, 8);

            if ((word & highBits) == 0)
            {
                i += 8;
                continue;
            }
        }

        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t codePoint = 0;

        if (lead >= 0xc0 && lead <= 0xdf)       { length = 2; codePoint = lead & 0x1fu; }
        else if (lead >= 0xe0 && lead <= 0xef)  { length = 3; codePoint = lead & 0x0fu; }
        else if (lead >= 0xf0 && lead <= 0xf4)  { length = 4; codePoint = lead & 0x07u; }
        else                                    return false;

        if (i + length > numBytes)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto continuation = bytes[i + k];

            if ((continuation & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (continuation & 0x3fu);
        }

        static constexpr std::uint32_t smallestOfLength[] { 0, 0, 0x80, 0x800, 0x10000 };

        if (codePoint < smallestOfLength[length] || (codePoint >= 0xd800 && codePoint <= 0xdfff) || codePoint > 0x10ffff)
            return false;

        i += length;
    }

    return true;
}
}
