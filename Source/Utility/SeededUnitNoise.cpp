/*
 * Folds the keys into the seed one at a time, mixing after each, so their order counts.
 */
#include "Utility/SeededUnitNoise.h"

namespace selkor
{
double seededUnitNoise (std::uint64_t seed, std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    // The offset shifts which key adds nothing: a = 0 adds one increment, and a = -1 adds 0.
    auto x = splitMix64Finalise (seed + splitMix64KeyStep (a, 1));
    x = splitMix64Finalise (x + splitMix64KeyStep (b, 7));
    x = splitMix64Finalise (x + splitMix64KeyStep (c, 13));
    return unitFromTopBits (x);
}

double chordRandom (std::uint64_t seed, std::int32_t a, std::int32_t b) noexcept
{
    // Fifteen hex digits as written: padding it would change every progression a seed gives.
    constexpr std::uint64_t chordSalt = 0x8D12E6B76C84D11ull;

    auto x = splitMix64Finalise (seed + splitMix64KeyStep (a, 1));
    x = splitMix64Finalise (x + splitMix64KeyStep (b, 7));
    x = splitMix64Finalise (x + chordSalt);
    return unitFromTopBits (x);
}
}
