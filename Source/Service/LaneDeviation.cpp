/*
 * Draws a repeatable percent table; the range excludes its end, so 101 admits 100.
 */
#include "Service/LaneDeviation.h"

void fillPercentTable (juce::int64 seed, int* values) noexcept
{
    if (values == nullptr)
        return;

    juce::Random random (seed);

    for (int i = 0; i < percentTableSize; ++i)
        values[i] = random.nextInt (juce::Range<int> (1, 101));
}
