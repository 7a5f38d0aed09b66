#pragma once

#include <juce_core/juce_core.h>

/** A running statistic of generation trials: the samples' count, sum and sum of squares.
    A plain value; used on one thread at a time. */
struct TrialStatistic
{
    int count = 0;
    double sum = 0.0;
    double sumOfSquares = 0.0;

    /** Adds one sample and returns the new sum. */
    double add (double x) noexcept;

    /** An object with "mean", "sd" (the population deviation, 0 below two samples), "noise"
        (sd over the square root of the count) and "n", in this order; the first three to the
        nearest thousandth, halves away from zero, and 0 without samples. */
    juce::var toVar() const;
};
