#include "Utility/ThreadRandom.h"

namespace selkor
{
    juce::Random& threadRandom() noexcept
    {
        // Each thread seeds its own from the clock and its address, so two workers started in
        // the same millisecond still draw apart.
        static thread_local juce::Random random;
        return random;
    }

    void seedThreadRandom (juce::int64 seed) noexcept
    {
        threadRandom().setSeed (seed);
    }
}
