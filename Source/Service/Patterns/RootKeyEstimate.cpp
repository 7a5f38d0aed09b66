#include "Service/Patterns/RootKeyEstimate.h"

#include <array>

int estimateRootKey (const int* keys, const int* mutes, int count) noexcept
{
    if (keys == nullptr || mutes == nullptr || count <= 0)
        return 0;

    auto everyStepMuted = true;

    for (int i = 0; i < count && everyStepMuted; ++i)
        everyStepMuted = mutes[i] != 0;

    std::array<int, 12> tally {};

    for (int i = 0; i < count; ++i)
        if ((everyStepMuted || mutes[i] == 0) && keys[i] >= 0 && keys[i] < 12)
            ++tally[(size_t) keys[i]];

    auto best = 0;

    for (int key = 1; key < 12; ++key)
        if (tally[(size_t) key] > tally[(size_t) best])
            best = key;

    return best;
}
