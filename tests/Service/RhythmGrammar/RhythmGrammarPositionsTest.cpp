/*
 * Checks how short texts in a style become numbers. A position such as "2&" turns into a fraction
 * of the bar through parseBarPosition and then into a step through barPositionToStep; the
 * context's positionToStep joins the two, and positionsToSteps does it for a list. Condition
 * words, ratios and plain numbers have readers of their own. The tables mix good texts with
 * malformed and oversized ones, because bad input has to end in a fixed result such as -1, 0 or a
 * limit.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::RhythmGrammar;

    /** A context over an empty style whose bar has the given beats and steps. */
    struct PositionsFixture
    {
        explicit PositionsFixture (int beatsPerBar = 4, int barSteps = 16)
        {
            context.beatsPerBar = beatsPerBar;
            // The run is given exactly one bar of steps, so the bar length under test is also the
            // length of the whole run.
            context.params.steps = barSteps;
        }

        // Members are built in the order they are declared, and the context takes the tracks and
        // the report in its constructor. Both must stay above it.
        std::vector<RoleTrack> tracks;
        Report report;
        Context context { juce::var(), Params(), tracks, report };
    };
}

TEST (RhythmGrammarPositions, TextsBecomeBarFractions)
{
    struct Case { const char* text; int beats; double fraction; };

    // Beats count from 1 and a suffix adds part of a beat: "2&" in 4 beats is (1 + 0.5) / 4 =
    // 0.375, "4a" is (3 + 0.75) / 4 = 0.9375, and each + adds a third. A ratio or decimal is taken
    // as the fraction itself and must lie below 1. Beats past the bar, capitals and doubled
    // suffixes give -1, and an oversized denominator is held at 1000000.
    for (auto c : { Case { "1", 4, 0.0 }, Case { "2&", 4, 0.375 }, Case { "4a", 4, 0.9375 },
                    Case { "3+", 3, (2.0 + 1.0 / 3.0) / 3.0 }, Case { "3++", 3, (2.0 + 2.0 / 3.0) / 3.0 },
                    Case { " 2e ", 4, 0.3125 }, Case { "4", 4, 0.75 }, Case { "1", 0, 0.0 },
                    Case { "5", 4, -1.0 }, Case { "2", 0, -1.0 }, Case { "0", 4, 0.0 },
                    Case { "8/8", 4, -1.0 }, Case { "1/0", 4, -1.0 }, Case { "-1/4", 4, -1.0 },
                    Case { "3/8", 4, 0.375 }, Case { "0/4", 4, 0.0 }, Case { "7/8", 7, 0.875 },
                    Case { "0.5", 4, 0.5 }, Case { "0.97", 4, 0.97 }, Case { "01", 4, -1.0 }, Case { "0.", 4, 0.0 },
                    Case { "1.5", 4, -1.0 }, Case { "2x", 4, -1.0 }, Case { "2E", 4, -1.0 }, Case { "2&&", 4, -1.0 },
                    Case { "", 4, -1.0 }, Case { "  ", 4, -1.0 }, Case { "&", 4, -1.0 }, Case { "-1", 4, -1.0 },
                    Case { "99999999999", 16, -1.0 }, Case { "99999999999999999999999&", 16, -1.0 },
                    Case { "1/99999999999999999999", 4, 1.0 / 1000000.0 } })
    {
        SCOPED_TRACE (juce::String (c.text) + " in " + juce::String (c.beats));
        // Thirds have no exact binary form, so the comparison allows the few last bits of rounding
        // error that EXPECT_DOUBLE_EQ accepts.
        EXPECT_DOUBLE_EQ (parseBarPosition (c.text, c.beats), c.fraction);
    }
}

TEST (RhythmGrammarPositions, FractionsBecomeTheNearestStep)
{
    struct Case { double fraction; int steps; int step; };

    // Halves round up: 1/32 of 16 is 0.5 and gives 1. The result is held inside the bar, so 0.97 *
    // 16 = 15.52 gives 15 and not 16. A bar without steps gives -1, but a fraction of -1 gives
    // step 0, so a caller has to test for a failed parse before converting.
    for (auto c : { Case { 0.375, 16, 6 }, Case { 0.97, 16, 15 }, Case { 0.0, 16, 0 },
                    Case { 1.0 / 32.0, 16, 1 }, Case { 3.0 / 32.0, 16, 2 }, Case { 0.5, 28, 14 },
                    Case { 0.875, 7, 6 }, Case { 0.5, 0, -1 }, Case { 0.5, -3, -1 }, Case { -1.0, 16, 0 } })
    {
        SCOPED_TRACE (juce::String (c.fraction) + " of " + juce::String (c.steps));
        EXPECT_EQ (barPositionToStep (c.fraction, c.steps), c.step);
    }
}

TEST (RhythmGrammarPositions, PositionsNameStepsOfTheRunsBar)
{
    struct Case { int beats; int barSteps; const char* position; int step; };

    // On 8 steps "2e" is 0.3125 * 8 = 2.5, which rounds to 3. Text that can't be read stays at -1
    // here and does not fall to step 0.
    for (auto c : { Case { 4, 16, "2&", 6 }, Case { 4, 16, "4a", 15 }, Case { 4, 16, "0.97", 15 },
                    Case { 4, 16, "5", -1 }, Case { 4, 16, "x", -1 }, Case { 3, 12, "3+", 9 },
                    Case { 7, 28, "7", 24 }, Case { 4, 0, "1", -1 }, Case { 4, 8, "2e", 3 } })
    {
        SCOPED_TRACE (c.position);
        PositionsFixture fixture (c.beats, c.barSteps);
        EXPECT_EQ (fixture.context.positionToStep (c.position), c.step);
    }
}

TEST (RhythmGrammarPositions, PositionListsBecomeStepSetsOfTheBar)
{
    PositionsFixture fixture;

    // The unreadable "x" and the out-of-range "5" are dropped without harm to the rest, and the
    // repeated "2&" sets the same step again. The plain number 3 is read as beat 3, step 8.
    const auto steps = positionsToSteps (fixture.context, selkor::test::parseValid (R"(["1", "2&", "x", "5", 3, "0.97", "2&"])"));
    ASSERT_EQ (steps.size(), 16u);

    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (steps[i], i == 0 || i == 6 || i == 8 || i == 15) << i;

    // Anything but a list, even a text that would be a good position by itself, gives a set of
    // full bar length with no step in it.
    for (const auto& notAList : { juce::var ("1"), juce::var(), selkor::test::parseValid (R"({"1": 1})") })
    {
        const auto none = positionsToSteps (fixture.context, notAList);
        EXPECT_EQ (none, StepSet (16, false));
    }

    PositionsFixture odd (7, 28);
    EXPECT_EQ (positionsToSteps (odd.context, juce::var (juce::Array<juce::var> { "7&" })).size(), 28u);
    // In 7 beats over 28 steps, "7&" is (6 + 0.5) / 7 * 28 = 26.
    EXPECT_TRUE (positionsToSteps (odd.context, juce::var (juce::Array<juce::var> { "7&" }))[26]);
}

TEST (RhythmGrammarPositions, ConditionWordsBecomeCodes)
{
    struct Case { const char* word; int code; };

    // Case and outer blanks are ignored, but the whole word must match. Each plain word has an odd
    // code and its negation the next even one; 0 means no condition word, which includes ratios.
    for (auto c : { Case { "fill", 1 }, Case { "NotFill ", 2 }, Case { " pre", 3 }, Case { "notpre", 4 },
                    Case { "nei", 5 }, Case { "notnei", 6 }, Case { "FIRST", 7 }, Case { "notfirst", 8 },
                    Case { "last", 9 }, Case { "notlast", 10 }, Case { "fills", 0 }, Case { "", 0 },
                    Case { "not fill", 0 }, Case { "1:4", 0 } })
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (conditionCode (c.word), c.code);
    }
}

TEST (RhythmGrammarPositions, RatiosAreReadWithTheirNegation)
{
    struct Case { const char* text; bool valid; int a; int b; bool negated; };

    // No case could read this value from its text, so finding it afterwards proves that the output
    // was not written.
    constexpr int untouched = -7;

    // In a valid ratio the second number is 2 to 8 and the first runs from 1 to the second. A
    // false result can still leave numbers behind, as "3:2" does, so callers must go by the return
    // value. Without a number before the colon, both outputs stay as they were.
    for (auto c : { Case { "!1:4", true, 1, 4, true }, Case { "1:4", true, 1, 4, false }, Case { " 2:8 ", true, 2, 8, false },
                    Case { "8:8", true, 8, 8, false }, Case { "3:2", false, 3, 2, false }, Case { "1:9", false, 1, 9, false },
                    Case { "1:1", false, 1, 1, false }, Case { "0:4", false, 0, 4, false }, Case { "!2:x", false, 2, 0, true },
                    Case { ":4", false, untouched, untouched, false }, Case { "!:4", false, untouched, untouched, true },
                    Case { "fill", false, untouched, untouched, false }, Case { "", false, untouched, untouched, false },
                    Case { "99999999999:3", false, 1000000, 3, false },
                    Case { "1:99999999999999999999999", false, 1, 1000000, false } })
    {
        SCOPED_TRACE (c.text);
        int a = untouched, b = untouched;
        // Starting from the opposite of the expected value means the test passes only if the
        // function writes the flag, even for a text it rejects.
        bool negated = ! c.negated;

        EXPECT_EQ (parseRatio (c.text, a, b, negated), c.valid);
        EXPECT_EQ (a, c.a);
        EXPECT_EQ (b, c.b);
        EXPECT_EQ (negated, c.negated);
    }
}

TEST (RhythmGrammarPositionsRobustness, NumberTextsAndNumbersAreHeldInsideTheirRange)
{
    struct TextCase { const char* text; int value; };

    // Reading skips leading blanks, takes an optional minus and stops at the first character that
    // is no digit, so "  -3x" is -3. A plus sign is not accepted. Long texts stop at a million
    // either way instead of overflowing.
    for (auto c : { TextCase { "12", 12 }, TextCase { "  -3x", -3 }, TextCase { "+4", 0 }, TextCase { "x1", 0 },
                    TextCase { "", 0 }, TextCase { "99999999999", 1000000 }, TextCase { "-99999999999999999999999999", -1000000 },
                    TextCase { "1000000", 1000000 }, TextCase { "999999", 999999 } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (integerOfText (c.text), c.value);
    }

    struct NumberCase { double value; double bounded; };

    // Every comparison with NaN is false, so an ordinary clamp would let it through; it needs its
    // own answer, 0. Infinity ends at the limit like any large number.
    for (auto c : { NumberCase { 2.5, 2.5 }, NumberCase { 1e300, 1e6 }, NumberCase { -1e300, -1e6 },
                    NumberCase { std::numeric_limits<double>::infinity(), 1e6 },
                    NumberCase { std::numeric_limits<double>::quiet_NaN(), 0.0 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (boundedDocumentNumber (c.value), c.bounded);
    }
}
