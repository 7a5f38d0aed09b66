#include "Service/Patterns/RhythmDeviation.h"

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneDeviation.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Service::RhythmDeviation;

namespace
{
    /** A 16-step voice row with a hit on every third step. */
    int storedHit (int step)
    {
        return step >= 0 && step % 3 == 0 ? 1 : 0;
    }

    std::array<int, percentTableSize> tableFromSeed (juce::int64 seed)
    {
        std::array<int, percentTableSize> table {};
        fillPercentTable (seed, table.data());
        return table;
    }
}

TEST (RhythmDeviation, EmptyWindowsAndRangesGiveNothing)
{
    const Params params;
    const auto table = tableFromSeed (5);
    const auto valueAt = [&table] (int index) { return table[(size_t) index]; };

    for (auto length : { 0, -3 })
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (evaluate (params, 0, 2, 0, length, table.data(), storedHit), (Result { false, 0.0f, true }));
        EXPECT_EQ (evaluateLane (params, 0, 2, 0, length, valueAt, storedHit), (Result { false, 0.0f, true }));
        EXPECT_EQ (deviatedValue (params, 0, 2, 0, length, 128, valueAt, storedHit), 0);
        EXPECT_EQ (laneValue (params, 3, 2, 0, length), 0);
    }

    for (auto range : { 1, 0, -4 })
        EXPECT_EQ (deviatedValue (params, 0, 0, 0, 16, range, valueAt, [] (int) { return 9; }), 0) << range;
}

TEST (RhythmDeviation, BooleanLanesFlipAboveTheThreshold)
{
    const auto table = tableFromSeed (5);
    const auto valueAt = [&table] (int index) { return table[(size_t) index]; };

    Params keepAll;
    keepAll.threshold = 0;
    Params flipAll;
    flipAll.threshold = 100;

    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (evaluate (keepAll, 0, step, 0, 16, table.data(), storedHit).fires, storedHit (step) != 0);
        EXPECT_EQ (evaluate (flipAll, 0, step, 0, 16, table.data(), storedHit).fires, storedHit (step) == 0);

        // The array and the callable read the same list.
        EXPECT_EQ (evaluateLane (flipAll, 2, step, 0, 16, valueAt, storedHit),
                   evaluate (flipAll, 2, step, 0, 16, table.data(), storedHit));
    }

    // Without a list every entry counts as 1: threshold 0 keeps, threshold 1 already flips.
    Params atOne;
    atOne.threshold = 1;
    EXPECT_TRUE (evaluate (keepAll, 0, 3, 0, 16, nullptr, storedHit).fires);
    EXPECT_FALSE (evaluate (atOne, 0, 3, 0, 16, nullptr, storedHit).fires);
    EXPECT_TRUE (evaluate (atOne, 0, 4, 0, 16, nullptr, storedHit).fires);
}

TEST (RhythmDeviation, PassesRotationAndNegativePasses)
{
    // Only block 1 (entries 16..31) holds values, so a flip shows which block was read.
    std::array<int, percentTableSize> table {};
    std::fill (table.begin() + 16, table.begin() + 32, 50);

    Params params;
    params.iterations = 4;
    params.threshold = 100;

    EXPECT_FALSE (evaluate (params, 0, 1, 0, 16, table.data(), storedHit).fires);
    EXPECT_TRUE (evaluate (params, 1, 1, 0, 16, table.data(), storedHit).fires);
    EXPECT_TRUE (evaluate (params, 5, 1, 0, 16, table.data(), storedHit).fires);
    EXPECT_EQ (evaluate (params, -3, 1, 0, 16, table.data(), storedHit), evaluate (params, 0, 1, 0, 16, table.data(), storedHit));

    // Rotation 50 on an 8-step window reads step 4's hit for step 0 (the threshold keeps).
    Params rotated;
    rotated.rotation = 50;
    const auto onlyStep4 = [] (int step) { return step == 4 ? 1 : 0; };
    EXPECT_TRUE (evaluate (rotated, 0, 0, 0, 8, nullptr, onlyStep4).fires);
    EXPECT_FALSE (evaluate (rotated, 0, 4, 0, 8, nullptr, onlyStep4).fires);
}

TEST (RhythmDeviation, ValueLanesAimAtTheTopOfTheRange)
{
    // Read as the velocity lane: the target is range - 1, never the key lane's (7 x P) mod range.
    Params params;
    params.threshold = 100;
    const auto fives = [] (int) { return 5; };
    const auto sixty = [] (int) { return 60; };

    EXPECT_EQ (deviatedValue (params, 0, 3, 0, 16, 128, fives, sixty), 126);   // 60 + nearest (67 x 95 / 96)
    EXPECT_EQ (deviatedValue (params, 0, 3, 0, 16, 12, [] (int) { return 4; }, [] (int) { return 0; }), 11);

    params.threshold = 0;
    EXPECT_EQ (deviatedValue (params, 0, 3, 0, 16, 128, fives, sixty), 60);
}

TEST (RhythmDeviation, LaneValueIsTheWritersIndex)
{
    Params params;
    params.iterations = 4;
    params.repeats = 2;
    params.impact = 5;
    params.rotation = 25;

    // From a window at 0 it is the lane's value-list index over the window.
    for (int pass = 0; pass < 10; ++pass)
        for (int step = 0; step < 16; ++step)
            EXPECT_EQ (laneValue (params, pass, step, 0, 16), laneValueIndex (step, pass, 16, 4, 2, 5, 25.0f))
                << pass << " " << step;

    // A negative pass counts as 0, and steps any number of windows away fold back in.
    EXPECT_EQ (laneValue (params, -7, 5, 0, 16), laneValue (params, 0, 5, 0, 16));
    EXPECT_EQ (laneValue (params, 2, -43, 0, 16), laneValue (params, 2, 5, 0, 16));

    // A window that starts later adds its start.
    Params plain;
    EXPECT_EQ (laneValue (plain, 0, 6, 4, 8), 6);
    EXPECT_EQ (laneValue (plain, 0, 3, 4, 8), 11);
}
