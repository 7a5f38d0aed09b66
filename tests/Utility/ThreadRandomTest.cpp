/*
 * Checks that seeding makes the calling thread's random draws repeat and that threads share no
 * generator. The helper reseeds before it draws, so its list does not depend on earlier draws, and
 * whole lists are compared so that a chance match is negligible.
 */
#include "SelkorEngine.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

namespace
{
    std::vector<int> drawsAfterSeed (juce::int64 seed, int count)
    {
        selkor::seedThreadRandom (seed);
        std::vector<int> draws;

        for (int i = 0; i < count; ++i)
            draws.push_back (selkor::threadRandom().nextInt (1000000));

        return draws;
    }
}

TEST (ThreadRandom, ASeedRepeatsTheDrawsThatFollow)
{
    const auto first = drawsAfterSeed (42, 16);
    EXPECT_EQ (drawsAfterSeed (42, 16), first);
    EXPECT_NE (drawsAfterSeed (43, 16), first);

    // The engine's fresh seeds and index draws come from the same generator.
    selkor::seedThreadRandom (7);
    // The seed is drawn before the index in both rounds, since each call moves the one generator
    // on.
    const auto seed = SelkorEngine::freshSeed();
    const auto index = SelkorEngine::randomIndexBelow (1000);
    selkor::seedThreadRandom (7);
    EXPECT_EQ (SelkorEngine::freshSeed(), seed);
    EXPECT_EQ (SelkorEngine::randomIndexBelow (1000), index);
    EXPECT_GE (seed, 1);
    EXPECT_LT (seed, 1 << 30);
}

TEST (ThreadRandom, EachThreadHasItsOwnGenerator)
{
    const auto* mine = &selkor::threadRandom();
    const juce::Random* theirs = nullptr;

    std::thread other ([&] { theirs = &selkor::threadRandom(); });
    other.join();

    EXPECT_NE (theirs, mine);
    EXPECT_NE (mine, &juce::Random::getSystemRandom());
}

TEST (ThreadRandomConcurrency, ThreadsDrawingAtOnceKeepTheirOwnSequences)
{
    const auto expected = drawsAfterSeed (99, 2000);
    std::array<std::vector<int>, 4> results;
    std::vector<std::thread> threads;

    // Each thread writes only its own element, and the results are read after the joins, so no
    // lock is needed.
    for (auto& result : results)
        threads.emplace_back ([&result] { result = drawsAfterSeed (99, 2000); });

    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
        EXPECT_EQ (result, expected);
}
