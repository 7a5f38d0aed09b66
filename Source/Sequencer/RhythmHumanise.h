#pragma once

#include <cstdint>

/** The seeded randomness of a rhythm hit's humanise: the same seed, voice and step always move a
    hit the same way, in every pass and every render. Pure; any thread. */
namespace RhythmHumanise
{
    /** Spreads the voices' keys apart, so neighbouring voices on one step draw unrelated values. */
    static constexpr std::uint32_t voiceKeyStride = 0x61C8864Fu;
    static constexpr std::uint32_t velocityKeyOffset = 0x77F91EBCu;
    static constexpr std::uint32_t timingKeyOffset = 0x29915815u;

    /** Velocity moves by at most this much at full amount. */
    static constexpr double velocitySpread = 28.0;

    /** Timing moves by at most this share of a step at full amount. */
    static constexpr double timingSpread = 0.22;

    /** One SplitMix64 step of seed and key (the key as an unsigned 32-bit value), mapped to -1..1. */
    double hitUniform (std::uint64_t seed, std::uint32_t key) noexcept;

    /** The key of a voice's hit on a step: step - voice x stride, in 32 bits. */
    std::uint32_t hitKey (int step, int voice) noexcept;
}
