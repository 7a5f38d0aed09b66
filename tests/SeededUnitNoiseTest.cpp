/*
 * Compares the draws of seededUnitNoise and chordRandom with tables read from the fixtures folder,
 * and checks that each key has an effect of its own. The tables store a draw as a whole numerator
 * over 2^53, so the expected double is rebuilt without rounding and can be compared for exact
 * equality. Each table test also demands a minimum number of rows, since a loop over an empty
 * table would otherwise pass without checking anything.
 */
#include "SeededUnitNoise.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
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
        // A file that can't be read gives an empty string and so no rows, which the caller's row
        // count then reports.
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/SeededUnitNoise/table.txt");
        std::vector<ReferenceRow> rows;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", {});

            // Lines without exactly five fields, such as the empty one after a final newline, are
            // passed over. A line with five fields that are not numbers makes the conversions
            // below throw, which fails the test.
            if (fields.size() != 5)
                continue;

            // The seed may use all 64 bits, so it is read as unsigned; the other three keys may be
            // negative.
            auto unsigned64 = [] (const juce::String& text) { return std::stoull (text.toStdString()); };
            auto signed32 = [] (const juce::String& text) { return (std::int32_t) std::stol (text.toStdString()); };

            rows.push_back ({ unsigned64 (fields[0]), signed32 (fields[1]), signed32 (fields[2]),
                              signed32 (fields[3]), unsigned64 (fields[4]) });
        }

        return rows;
    }
}

TEST (SeededUnitNoise, MatchesTheIndependentReferenceTable)
{
    const auto rows = readReferenceTable();
    ASSERT_GE (rows.size(), 18u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.seed) + " " + juce::String (row.a) + " " + juce::String (row.b) + " "
                      + juce::String (row.c));
        const auto value = selkor::seededUnitNoise (row.seed, row.a, row.b, row.c);

        // Every whole number below 2^53 fits a double exactly and ldexp only moves the exponent,
        // so no tolerance is needed: a numerator of 2^52 gives exactly 0.5.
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
    // Each unequal check below changes one key of (7, 1, 2, 3) by one, so a draw that ignored that
    // key would equal base and fail.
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
    const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/SeededUnitNoise/chord_random_table.txt");
    int rows = 0;

    for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", {});

        // A row here has four fields, as chordRandom takes two keys after the seed instead of
        // three.
        if (fields.size() != 4)
            continue;

        SCOPED_TRACE (line);
        const auto seed = (std::uint64_t) std::stoull (fields[0].toStdString());
        const auto a = (std::int32_t) std::stol (fields[1].toStdString());
        const auto b = (std::int32_t) std::stol (fields[2].toStdString());
        const auto numerator = (std::uint64_t) std::stoull (fields[3].toStdString());

        EXPECT_EQ (selkor::chordRandom (seed, a, b), std::ldexp ((double) numerator, -53));
        ++rows;
    }

    EXPECT_GE (rows, 11);
}
