/*
 * Keeps running sums in place of the samples, so the mean and spread need no second pass.
 */
#include "Service/Styles/TrialStatistic.h"

#include <algorithm>
#include <cmath>

namespace
{
    double toNearestThousandth (double value)
    {
        // std::round takes halves away from zero.
        return std::round (value * 1000.0) / 1000.0;
    }
}

double TrialStatistic::add (double x) noexcept
{
    sum += x;
    sumOfSquares += x * x;
    ++count;
    return sum;
}

juce::var TrialStatistic::toVar() const
{
    const auto mean = count > 0 ? sum / count : 0.0;
    // The samples 1 and 3 give 5 - 4 = 1, so sd is 1 and noise 0.707. Rounding can push the
    // difference just below zero, where the root would be NaN without the clamp.
    const auto sd = count >= 2 ? std::sqrt (std::max (0.0, sumOfSquares / count - mean * mean)) : 0.0;
    const auto noise = count > 0 ? sd / std::sqrt ((double) count) : 0.0;

    auto* object = new juce::DynamicObject();
    object->setProperty ("mean", toNearestThousandth (mean));
    object->setProperty ("sd", toNearestThousandth (sd));
    object->setProperty ("noise", toNearestThousandth (noise));
    object->setProperty ("n", count);
    return juce::var (object);
}
