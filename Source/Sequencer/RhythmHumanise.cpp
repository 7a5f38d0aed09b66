/*
 * Derives a repeatable value from seed, step and voice, with no stored state.
 */
#include "Sequencer/RhythmHumanise.h"

#include "Utility/SeededUnitNoise.h"

namespace RhythmHumanise
{
    double hitUniform (std::uint64_t seed, std::uint32_t key) noexcept
    {
        return 2.0 * selkor::splitMix64KeyedUnit (seed, key) - 1.0;
    }

    std::uint32_t hitKey (int step, int voice) noexcept
    {
        // Unsigned arithmetic wraps: step 0 of voice 1 gives 0x9E3779B1.
        return (std::uint32_t) step - (std::uint32_t) voice * voiceKeyStride;
    }
}
