#include "SeededUnitNoise.h"

namespace selkor
{
namespace
{
    constexpr std::uint64_t goldenGamma = 0x9E3779B97F4A7C15ull;

    constexpr std::uint64_t mix (std::uint64_t x) noexcept
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 31;
        return x;
    }

    // key + offset as a 32-bit signed sum, widened with its sign. The sum is taken on unsigned
    // values because a signed overflow (key 2147483647) would be undefined; the wrapped
    // pattern read back as int32_t is the two's complement result.
    constexpr std::uint64_t keyStep (std::int32_t key, std::uint32_t offset) noexcept
    {
        const auto sum = static_cast<std::int32_t> (static_cast<std::uint32_t> (key) + offset);
        return static_cast<std::uint64_t> (static_cast<std::int64_t> (sum)) * goldenGamma;
    }
}

double seededUnitNoise (std::uint64_t seed, std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    auto x = mix (seed + keyStep (a, 1));
    x = mix (x + keyStep (b, 7));
    x = mix (x + keyStep (c, 13));

    // The top 53 bits fill a double's mantissa exactly, so the result never rounds up to 1.
    return static_cast<double> (x >> 11) * (1.0 / 9007199254740992.0);
}
}
