#pragma once

#include <juce_core/juce_core.h>

/** The number of percent values a deviation lane's table holds, and the most steps a lane has. */
inline constexpr int percentTableSize = 2048;

/** Fills values[0..2047] with percents 1..100 drawn from juce::Random seeded with the seed
    unchanged, so one seed always gives one table. Nothing without a buffer. No allocation:
    callable from any thread. */
void fillPercentTable (juce::int64 seed, int* values) noexcept;
