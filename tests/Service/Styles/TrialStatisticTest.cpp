/*
 * Checks a statistic that is fed one sample at a time and reports mean, sd, noise and n as an
 * object. add keeps a running sum, a sum of squares and a count, and toVar derives the figures
 * from them, rounded to three decimals.
 */
#include "Service/Styles/TrialStatistic.h"

#include <gtest/gtest.h>

namespace
{
    TrialStatistic statisticOf (std::initializer_list<double> samples)
    {
        TrialStatistic statistic;

        for (auto x : samples)
            statistic.add (x);

        return statistic;
    }
}

TEST (TrialStatistic, ReportsMeanDeviationNoiseAndCountInOrder)
{
    struct Case { std::vector<double> samples; double mean, sd, noise; int n; };

    // The deviation divides by n, not n - 1: for 1 and 3 the variance is (1 + 9) / 2 - 2 x 2 = 1.
    // Noise is sd / sqrt(n), so 2 / sqrt(8) gives 0.707. No samples give zeros, not a division by
    // zero.
    const Case cases[] {
        { {}, 0.0, 0.0, 0.0, 0 },
        { { 2.5 }, 2.5, 0.0, 0.0, 1 },
        { { 1.0, 3.0 }, 2.0, 1.0, 0.707, 2 },
        { { 2.0, 4.0, 4.0, 4.0, 5.0, 5.0, 7.0, 9.0 }, 5.0, 2.0, 0.707, 8 },
        // 0.0625 x 1000 is exactly 62.5: halves go away from zero.
        { { 0.0625, 0.0625 }, 0.063, 0.0, 0.0, 2 },
        { { -0.0625, -0.0625 }, -0.063, 0.0, 0.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        TrialStatistic statistic;

        for (auto x : c.samples)
            statistic.add (x);

        const auto object = statistic.toVar();
        EXPECT_DOUBLE_EQ ((double) object["mean"], c.mean);
        EXPECT_DOUBLE_EQ ((double) object["sd"], c.sd);
        EXPECT_DOUBLE_EQ ((double) object["noise"], c.noise);
        EXPECT_EQ ((int) object["n"], c.n);

        // The object keeps its properties in the order they were set, so the order of the keys can
        // be checked too.
        auto* properties = object.getDynamicObject();
        ASSERT_NE (properties, nullptr);
        juce::StringArray keys;

        for (const auto& property : properties->getProperties())
            keys.add (property.name.toString());

        EXPECT_EQ (keys.joinIntoString (","), "mean,sd,noise,n");
    }
}

TEST (TrialStatistic, AddReturnsTheRunningSum)
{
    TrialStatistic statistic;
    EXPECT_DOUBLE_EQ (statistic.add (1.5), 1.5);
    EXPECT_DOUBLE_EQ (statistic.add (-0.5), 1.0);
    EXPECT_EQ (statistic.count, 2);
    // 2.25 + 0.25: a negative sample lowers the sum but still raises the squares.
    EXPECT_DOUBLE_EQ (statistic.sumOfSquares, 2.5);
}

TEST (TrialStatistic, NoiseUsesTheUnroundedDeviation)
{
    // sd is 0.0024 and reads 0.002; noise is 0.0024 / sqrt(2) = 0.0017 -> 0.002, where the
    // rounded sd would give 0.0014 -> 0.001.
    const auto object = statisticOf ({ 0.0, 0.0048 }).toVar();
    EXPECT_DOUBLE_EQ ((double) object["sd"], 0.002);
    EXPECT_DOUBLE_EQ ((double) object["noise"], 0.002);
}
