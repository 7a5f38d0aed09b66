#include "Service/Grammar/VelocityTimingOffset.h"

#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Service
{
namespace
{
    /** A document number that can be computed with: infinities and NaN, which a parser may
        give for out-of-range literals, count as malformed, and finite ones are held to a
        million so that differences of two points stay finite. */
    bool readCurveNumber (const juce::var& value, double& number)
    {
        if (! selkor::isJsonNumber (value))
            return false;

        number = selkor::getJsonNumber (value, 0.0);

        if (! std::isfinite (number))
            return false;

        number = juce::jlimit (-1.0e6, 1.0e6, number);
        return true;
    }
}

double velocityTimingOffset (const juce::var& curve, int velocity)
{
    const auto v = (double) velocity;

    if (selkor::isJsonNumber (curve))
    {
        double slope = 0.0;
        return readCurveNumber (curve, slope) ? (v - 100.0) * juce::jlimit (-1.0, 1.0, slope) : 0.0;
    }

    const auto* elements = curve.getArray();

    if (elements == nullptr)
        return 0.0;

    std::vector<std::pair<double, double>> points;

    for (const auto& element : *elements)
    {
        const auto* pair = element.getArray();
        double x = 0.0, y = 0.0;

        if (pair != nullptr && pair->size() >= 2 && readCurveNumber (pair->getReference (0), x)
            && readCurveNumber (pair->getReference (1), y))
            points.emplace_back (x, y);
    }

    if (points.empty())
        return 0.0;

    std::sort (points.begin(), points.end());

    if (v <= points.front().first)
        return points.front().second;

    if (v >= points.back().first)
        return points.back().second;

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto [x1, y1] = points[i];

        if (v <= x1)
        {
            const auto [x0, y0] = points[i - 1];
            const auto f = x1 > x0 ? (v - x0) / (x1 - x0) : 1.0;
            return y0 + (y1 - y0) * f;
        }
    }

    return points.back().second;
}
}
