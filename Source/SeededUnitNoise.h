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
}
