/*
 * Checks a lookup table that finds modulation targets by the text of their id. Each test fills an
 * index through add and asks find for ids, comparing the returned addresses with the test's own
 * targets. The index hands back those very objects, so the vectors of strings and targets get
 * their full size before the first add and must not grow afterwards.
 */
#include "Engine/Parameters/ModulationTargetIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST (ModulationTargetIndex, FindsEveryAddedIdAndNothingElse)
{
    // Enough ids with shared prefixes that the hashes collide in the table and probing matters.
    std::vector<std::string> ids;

    // 32 lanes of 7 families give 224 ids.
    for (int lane = 1; lane <= 32; ++lane)
        for (auto* family : { "ITERATIONS", "REPEATS", "IMPACT", "THRESHOLD", "PULSES", "ROTATION", "BASELINE" })
            ids.push_back ("AUTOMAT" + std::to_string (lane) + ":" + family);

    std::vector<ModulationTarget> targets (ids.size());
    ModulationTargetIndex index;

    for (size_t i = 0; i < ids.size(); ++i)
    {
        targets[i].id = ids[i].c_str();
        targets[i].slot = (std::int64_t) i;
        index.add (targets[i]);
    }

    for (size_t i = 0; i < ids.size(); ++i)
    {
        const std::string copy = ids[i];   // another address, same text
        const auto* found = index.find (copy.c_str());
        ASSERT_NE (found, nullptr) << copy;
        EXPECT_EQ (found, &targets[i]);
    }

    // Near misses: one lane past the last, a text one letter short, an empty text and a change of
    // case. A match on the prefix alone would let some of them through.
    for (auto* missing : { "AUTOMAT33:BASELINE", "AUTOMAT1:BASELIN", "", "automat1:baseline" })
        EXPECT_EQ (index.find (missing), nullptr) << missing;

    EXPECT_EQ (index.find (nullptr), nullptr);
}

TEST (ModulationTargetIndex, TheFirstTargetOfAnIdWinsAndTargetsWithoutAnIdAreLeftOut)
{
    ModulationTarget first, second, unnamed;
    first.id = "PATTERN:ZOOM";
    second.id = "PATTERN:ZOOM";
    first.slot = 1;
    second.slot = 2;

    ModulationTargetIndex index;
    index.add (unnamed);
    index.add (first);
    index.add (second);

    EXPECT_EQ (index.find ("PATTERN:ZOOM"), &first);
}

TEST (ModulationTargetIndex, AFullTableStillAnswersForWhatItHolds)
{
    // Past half the capacity nothing more is taken, so a probe for a missing id always ends.
    std::vector<std::string> ids;
    for (int i = 0; i < ModulationTargetIndex::capacity; ++i)
        ids.push_back ("ID:" + std::to_string (i));

    std::vector<ModulationTarget> targets (ids.size());
    ModulationTargetIndex index;

    for (size_t i = 0; i < ids.size(); ++i)
    {
        targets[i].id = ids[i].c_str();
        index.add (targets[i]);
    }

    // Ids 0 to half - 1 were taken, so ids[half] is the first one refused.
    const auto half = (size_t) ModulationTargetIndex::capacity / 2;
    EXPECT_EQ (index.find (ids[half - 1].c_str()), &targets[half - 1]);
    EXPECT_EQ (index.find (ids[half].c_str()), nullptr);
    EXPECT_EQ (index.find ("NOT:THERE"), nullptr);
}
