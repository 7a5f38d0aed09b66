#include "SeededUnitNoise.h"

#include "Utility/Trig.h"

namespace selkor
{
namespace
{
    constexpr std::uint64_t goldenGamma = 0x9E3779B97F4A7C15ull;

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
    using Utility::Trig::splitmix64Mix;
    auto x = splitmix64Mix (seed + keyStep (a, 1));
    x = splitmix64Mix (x + keyStep (b, 7));
    x = splitmix64Mix (x + keyStep (c, 13));

    // The top 53 bits fill a double's mantissa exactly, so the result never rounds up to 1.
    return static_cast<double> (x >> 11) * (1.0 / 9007199254740992.0);
}
}
