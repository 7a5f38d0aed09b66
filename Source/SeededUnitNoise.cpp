#include "SeededUnitNoise.h"

namespace selkor
{
namespace
{
    // key + offset as a 32-bit signed sum, widened with its sign. The sum is taken on unsigned
    // values because a signed overflow (key 2147483647) would be undefined; the wrapped
    // pattern read back as int32_t is the two's complement result.
    constexpr std::uint64_t keyStep (std::int32_t key, std::uint32_t offset) noexcept
    {
        const auto sum = static_cast<std::int32_t> (static_cast<std::uint32_t> (key) + offset);
        return static_cast<std::uint64_t> (static_cast<std::int64_t> (sum)) * splitMix64Increment;
    }
}

double seededUnitNoise (std::uint64_t seed, std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    auto x = splitMix64Finalise (seed + keyStep (a, 1));
    x = splitMix64Finalise (x + keyStep (b, 7));
    x = splitMix64Finalise (x + keyStep (c, 13));
    return unitFromTopBits (x);
}
}
