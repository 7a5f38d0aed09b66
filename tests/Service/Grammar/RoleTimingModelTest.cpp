/*
 * Checks that readRoleTiming turns timing JSON into bounded model fields with one offset per step,
 * and that limited and skewedNormal shape offsets by the clamp and the skew.
 */
#include "Service/Grammar/RoleTimingModel.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

using selkor::test::parseValid;

TEST (RoleTimingModel, ReadsItsKeysWithinBounds)
{
    const auto model = Service::readRoleTiming (parseValid (R"({"mean": -4, "sigma": -2, "skew": 3, "clamp": -1,
        "velocity": 0.5, "freezeSigma": 1, "at": {"2": 6, "4&": 2, "9": 1, "q": 3}})"), 16, 4);

    EXPECT_DOUBLE_EQ (model.meanMs, -4.0);
    EXPECT_DOUBLE_EQ (model.sigmaMs, 0.0);
    EXPECT_DOUBLE_EQ (model.skew, 1.0);
    EXPECT_DOUBLE_EQ (model.clampMs, 0.0);
    EXPECT_DOUBLE_EQ ((double) model.velocityCurve, 0.5);
    // Only a true boolean freezes the jitter.
    EXPECT_FALSE (model.freezeSigma);
    ASSERT_EQ (model.positionMs.size(), 16u);

    // With 4 steps per beat, "2" lands on (2 - 1) * 4 = 4 and "4&" on 12 + 2 = 14. "9" would be
    // step 32 of 16 and "q" names no position, so neither leaves a trace.
    for (int s = 0; s < 16; ++s)
        EXPECT_DOUBLE_EQ (model.positionMs[(size_t) s], s == 4 ? 6.0 : (s == 14 ? 2.0 : 0.0)) << s;

    const auto empty = Service::readRoleTiming (parseValid (R"({"mean": 1e300, "freezeSigma": true})"), 0, 4);
    EXPECT_DOUBLE_EQ (empty.meanMs, 1e6);
    EXPECT_TRUE (empty.freezeSigma);
    // Zero steps still give one slot.
    EXPECT_EQ (empty.positionMs.size(), 1u);
}

TEST (RoleTimingModel, TheClampAndTheSkewShapeOffsets)
{
    Service::RoleTimingModel model;
    EXPECT_DOUBLE_EQ (model.limited (-40.0), -40.0);
    model.clampMs = 3.0;
    EXPECT_DOUBLE_EQ (model.limited (-40.0), -3.0);
    EXPECT_DOUBLE_EQ (model.limited (2.5), 2.5);

    // cos (0) = 1 and sqrt (-2 ln e^-0.5) = 1: z is exactly 1; cos (pi) makes it -1.
    const auto half = std::exp (-0.5);

    struct Case { double skew, cosine, late; };

    // Each expected value is z plus the skew, with a skew of 1 acting as 0.95: -1 + 0.95 = -0.05,
    // and -1 - 0.5 = -1.5.
    for (const auto& c : { Case { 0.0, 0.0, 1.0 }, Case { 1.0, 0.0, 1.95 }, Case { 1.0, 0.5, -0.05 },
                           Case { -0.5, 0.0, 0.5 }, Case { -0.5, 0.5, -1.5 } })
    {
        model.skew = c.skew;
        EXPECT_NEAR (model.skewedNormal (c.cosine, half), c.late, 1e-12) << c.skew << " " << c.cosine;
    }

    // A zero draw for the logarithm stays finite.
    EXPECT_TRUE (std::isfinite (model.skewedNormal (0.0, 0.0)));
}
