#include "RhythmHumanise.h"

namespace RhythmHumanise
{
    double hitUniform (std::uint64_t seed, std::uint32_t key) noexcept
    {
        auto z = seed + (std::uint64_t) key * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);

        const auto unit = (double) (z >> 11) * (1.0 / 9007199254740992.0);
        return 2.0 * unit - 1.0;
    }

    std::uint32_t hitKey (int step, int voice) noexcept
    {
        return (std::uint32_t) step - (std::uint32_t) voice * voiceKeyStride;
    }
}
