#pragma once

#include <cstdint>

namespace selkor
{
    /** The keyed draw of the style grammars: a value in [0, 1), a multiple of 2^-53, made by
        SplitMix64 mixing from a 64-bit seed and three integer keys.

        Every random decision of a grammar run is one draw with a key triple of its own, so a
        run depends only on its inputs and seed, never on the order in which it decides.
        Pure; any thread, the audio thread included. */
    double seededUnitNoise (std::uint64_t seed, std::int32_t a, std::int32_t b, std::int32_t c) noexcept;

    /** The chord generator's draw: a value in [0, 1), a multiple of 2^-53, from a 64-bit seed
        and two integer keys, mixed like seededUnitNoise's first two keys and then with a
        fixed constant of its own. Pure; any thread. */
    double chordRandom (std::uint64_t seed, std::int32_t a, std::int32_t b) noexcept;

    /** SplitMix64's increment, the 64-bit golden ratio; keys are multiplied by it. */
    inline constexpr std::uint64_t splitMix64Increment = 0x9E3779B97F4A7C15ull;

    /** (key + offset) x the increment, the key step of the keyed draws: the sum is a 32-bit
        signed one, widened with its sign. It is taken on unsigned values because a signed
        overflow (key 2147483647) would be undefined; the wrapped pattern read back as int32_t
        is the two's complement result. */
    constexpr std::uint64_t splitMix64KeyStep (std::int32_t key, std::uint32_t offset) noexcept
    {
        const auto sum = static_cast<std::int32_t> (static_cast<std::uint32_t> (key) + offset);
        return static_cast<std::uint64_t> (static_cast<std::int64_t> (sum)) * splitMix64Increment;
    }

    /** SplitMix64's finaliser, modulo 2^64. */
    constexpr std::uint64_t splitMix64Finalise (std::uint64_t x) noexcept
    {
        x ^= x >> 30;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 27;
        x *= 0x94D049BB133111EBull;
        x ^= x >> 31;
        return x;
    }

    /** The top 53 bits as a value in [0, 1): they fill a double's mantissa exactly, so the
        result never rounds up to 1. */
    constexpr double unitFromTopBits (std::uint64_t x) noexcept
    {
        return static_cast<double> (x >> 11) * (1.0 / 9007199254740992.0);
    }

    /** One SplitMix64 step of a seed and an unsigned 32-bit key as a value in [0, 1): the
        finaliser of seed + key x the increment, modulo 2^64, then its top 53 bits. The draw of
        the tables keyed by one number (chord progressions, entropy, rhythm humanise). */
    constexpr double splitMix64KeyedUnit (std::uint64_t seed, std::uint32_t key) noexcept
    {
        return unitFromTopBits (splitMix64Finalise (seed + static_cast<std::uint64_t> (key) * splitMix64Increment));
    }
}
