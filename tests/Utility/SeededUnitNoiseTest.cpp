/*
 * Compares selkor::seededUnitNoise and selkor::chordRandom with tables of expected draws stored as
 * integers. Each draw is a whole numerator divided by 2^53, so it lies from 0 up to but not
 * including 1 and fits a double without rounding. That is why the comparisons are exact.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/ReferenceTable.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
    // One line of the table: the four keys passed to the function, then the expected draw as its
    // numerator. Keeping an integer avoids any loss from printing and reading decimals; 2^52, for
    // example, stands for 0.5.
    struct ReferenceRow
    {
        std::uint64_t seed;
        std::int32_t a, b, c;
        std::uint64_t numerator;
    };

    // The table that tests/Fixtures/SeededUnitNoise/splitmix_reference.py printed: the draw
    // is numerator / 2^53.
    std::vector<ReferenceRow> readReferenceTable()
    {
        using namespace selkor::test;
        std::vector<ReferenceRow> rows;

        for (const auto& fields : referenceTableRows ("SeededUnitNoise/table.txt", 5))
            rows.push_back ({ unsigned64Field (fields[0]), signed32Field (fields[1]), signed32Field (fields[2]),
                              signed32Field (fields[3]), unsigned64Field (fields[4]) });

        return rows;
    }
}

TEST (SeededUnitNoise, MatchesTheIndependentReferenceTable)
{
    const auto rows = readReferenceTable();
    // Stops a missing or shortened table from passing, as the loop below would then check little
    // or nothing.
    ASSERT_GE (rows.size(), 18u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.seed) + " " + juce::String (row.a) + " " + juce::String (row.b) + " "
                      + juce::String (row.c));
        const auto value = selkor::seededUnitNoise (row.seed, row.a, row.b, row.c);

        // ldexp only changes the exponent, so the expected value is exact and plain equality is
        // right.
        EXPECT_EQ (value, std::ldexp ((double) row.numerator, -53));
        EXPECT_LT (value, 1.0);
        EXPECT_GE (value, 0.0);

        // A multiple of 2^-53: scaling back gives a whole number below 2^53.
        const auto scaled = std::ldexp (value, 53);
        EXPECT_EQ (scaled, std::floor (scaled));
    }
}

TEST (SeededUnitNoise, EachKeyChangesTheDrawAndTheSameKeysRepeatIt)
{
    // The reference for the lines below, which change one key at a time and then swap the first
    // and last of the three integers.
    const auto base = selkor::seededUnitNoise (7, 1, 2, 3);

    EXPECT_EQ (selkor::seededUnitNoise (7, 1, 2, 3), base);
    EXPECT_NE (selkor::seededUnitNoise (8, 1, 2, 3), base);
    EXPECT_NE (selkor::seededUnitNoise (7, 2, 2, 3), base);
    EXPECT_NE (selkor::seededUnitNoise (7, 1, 3, 3), base);
    EXPECT_NE (selkor::seededUnitNoise (7, 1, 2, 4), base);

    // The keys are not interchangeable.
    EXPECT_NE (selkor::seededUnitNoise (7, 3, 2, 1), base);
}

TEST (ChordRandom, MatchesTheIndependentReferenceTable)
{
    using namespace selkor::test;
    const auto rows = referenceTableRows ("SeededUnitNoise/chord_random_table.txt", 4);
    ASSERT_GE (rows.size(), 11u);

    for (const auto& fields : rows)
    {
        SCOPED_TRACE (fields.joinIntoString (" "));
        // The first three fields are the keys, and the fourth is the numerator over 2^53.
        EXPECT_EQ (selkor::chordRandom (unsigned64Field (fields[0]), signed32Field (fields[1]), signed32Field (fields[2])),
                   std::ldexp ((double) unsigned64Field (fields[3]), -53));
    }
}
