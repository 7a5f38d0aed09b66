/*
 * Checks the millisecond offset that a timing curve gives for a note velocity. Each curve is
 * written as JSON text, parsed by a test helper and passed on with a velocity. A lone number acts
 * as a slope around velocity 100, and a list of pairs as points joined by straight lines. Other
 * kinds of value give no offset, and huge numbers must still give a finite one.
 */
#include "Service/Grammar/VelocityTimingOffset.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (VelocityTimingOffset, CurvesGiveMillisecondsByVelocity)
{
    struct Case { const char* curve; int velocity; double ms; };

    // A slope of 0.1 gives 0.1 * (120 - 100) = 2 ms and 0.1 * (40 - 100) = -6 ms. In the
    // three-point curve, velocity 96 lies 32 of the 63 steps from 64 to 127, hence 4 * 32 / 63.
    // Velocities outside the points take the offset of the nearest end point.
    for (const auto& c : { Case { "0.1", 120, 2.0 },
                           Case { "0.1", 40, -6.0 },
                           Case { "0.1", 100, 0.0 },
                           // The slope is held to one millisecond per velocity step.
                           Case { "5", 120, 20.0 },
                           Case { "-5", 90, 10.0 },
                           Case { "\"0.1\"", 120, 0.0 },
                           Case { "{\"x\": 1}", 120, 0.0 },
                           Case { "[]", 120, 0.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 96, 4.0 * 32.0 / 63.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 64, 0.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 32, -4.0 + 4.0 * 31.0 / 63.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 1, -4.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 0, -4.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 127, 4.0 },
                           Case { "[[127, 4], [1, -4], [64, 0]]", 200, 4.0 },
                           // Malformed points are passed over; one point is flat.
                           Case { "[[1], \"x\", [64, \"a\"], 7, [100, 5]]", 20, 5.0 },
                           Case { "[[1], \"x\", [64, \"a\"], 7, [100, 5]]", 120, 5.0 },
                           Case { "[[1], [\"a\", 3]]", 60, 0.0 },
                           // Extra elements of a point are ignored.
                           Case { "[[0, 0, 99], [100, 10, -99]]", 50, 5.0 },
                           // Points of one velocity sort by offset: the lower comes first.
                           Case { "[[64, 3], [64, -3]]", 64, -3.0 },
                           Case { "[[64, 3], [64, -3]]", 65, 3.0 },
                           Case { "[[0, 0], [64, 3], [64, -3], [127, 9]]", 64, -3.0 },
                           Case { "[[0, 0], [64, 3], [64, -3], [127, 9]]", 100, 3.0 + 6.0 * 36.0 / 63.0 } })
    {
        SCOPED_TRACE (juce::String (c.curve) + " at " + juce::String (c.velocity));
        EXPECT_NEAR (Service::velocityTimingOffset (selkor::test::parseValidValue (c.curve), c.velocity), c.ms, 1e-12);
    }

    // An argument that holds no curve gives exactly zero, so no tolerance is needed.
    EXPECT_EQ (Service::velocityTimingOffset ({}, 120), 0.0);
}

TEST (VelocityTimingOffsetRobustness, HugeCurvesGiveFiniteOffsets)
{
    // The distance from -1e308 to 1e308 is beyond the largest double, so plainly subtracting two
    // such points would reach infinity and could then end in NaN.
    for (const auto* curve : { "1e308", "-1e308", "[[1e308, 1e308], [-1e308, -1e308]]", "[[-1e308, 5], [1e308, 6]]",
                               "[[0, 1e308], [1, -1e308], [127, 1e308]]" })
    {
        for (const auto velocity : { 0, 1, 64, 127, -1000000, 1000000 })
        {
            SCOPED_TRACE (juce::String (curve) + " at " + juce::String (velocity));
            EXPECT_TRUE (std::isfinite (Service::velocityTimingOffset (selkor::test::parseValidValue (curve), velocity)));
        }
    }
}
