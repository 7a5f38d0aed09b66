/*
 * Runs tables of small JSON values through a GrammarDocumentReader and checks the number, count,
 * weight, rule or report line that comes back. The reader takes the test of a condition and the
 * source of random units as callables, and ReaderFixture supplies both, so a result depends on the
 * row alone. The fixture also logs the keys of each draw, which lets a test check whether a draw
 * was made and under which keys. The trig line and the count key check are static and need no
 * fixture.
 */
#include "Service/Grammar/GrammarDocumentReader.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using selkor::test::parseValid;
using selkor::test::parseValidValue;

namespace
{
    /** The keys of every draw a reader asked for, in order. */
    struct DrawKeys
    {
        int a, b, c;

        bool operator== (const DrawKeys& other) const { return a == other.a && b == other.b && c == other.c; }
    };

    /** A reader whose conditions hold exactly when they are objects with "holds": true, and
        whose every draw gives unit and is written down, so the expected values are exact. */
    struct ReaderFixture
    {
        explicit ReaderFixture (double unitIn = 0.5) : unit (unitIn) {}

        double unit;
        // Grows with each draw and is not cleared, so a fixture shared between rows would mix
        // their keys.
        std::vector<DrawKeys> draws;

        // The isBool check is needed because a juce::var also converts numbers to bool; without it
        // {"holds": 1} would hold. The draw callable captures this, so a copied fixture would
        // still log into the original.
        Service::GrammarDocumentReader reader {
            [] (const juce::var& condition) { return condition.getProperty ("holds", false).isBool() && (bool) condition.getProperty ("holds", false); },
            [this] (int a, int b, int c)
            {
                draws.push_back ({ a, b, c });
                return unit;
            }
        };
    };
}

// A plain number passes through as it is, while text, a boolean or an array gives the fallback 9.
// In an object a case that holds but has no value is passed over, so the next one gives 5. If no
// case yields a number the default is used, and without a numeric default the fallback.
TEST (GrammarDocumentReader, NumbersTakeTheDefaultOrTheFirstCaseThatHolds)
{
    struct Case { const char* value; double number; };

    // The first case fails and the second gives 2; the third holds as well but comes too late, so
    // the order in the array decides.
    const auto* holdsTwoThenThree = R"({"default": 0.4, "when": [{"if": {"holds": false}, "value": 1},
                                        {"if": {"holds": true}, "value": 2}, {"if": {"holds": true}, "value": 3}]})";

    for (const auto& c : { Case { "0.25", 0.25 }, Case { "-3", -3.0 }, Case { "1e300", 1e300 },
                           Case { R"("0.25")", 9.0 }, Case { "true", 9.0 }, Case { "[1]", 9.0 },
                           Case { "{}", 9.0 }, Case { R"({"default": 0.4})", 0.4 }, Case { R"({"default": "0.4"})", 9.0 },
                           Case { R"({"default": 0.4, "when": [{"if": {"holds": true}, "value": 0.9}]})", 0.9 },
                           Case { R"({"when": [{"if": {"holds": true}, "value": 0.9}]})", 0.9 },
                           Case { R"({"default": 0.4, "when": [{"if": {"holds": false}, "value": 0.9}]})", 0.4 },
                           Case { holdsTwoThenThree, 2.0 },
                           Case { R"({"default": 0.4, "when": [{"if": {"holds": true}}, {"if": {"holds": true}, "value": 5}]})", 5.0 },
                           Case { R"({"default": 0.4, "when": [{"value": 7}]})", 0.4 },
                           Case { R"({"default": 0.4, "when": [{"if": {"holds": true}, "value": "x"}]})", 0.4 },
                           Case { R"({"when": [{"if": {"holds": true}, "value": "x"}]})", 9.0 },
                           Case { R"({"default": 0.4, "when": {"if": {"holds": true}, "value": 1}})", 0.4 } })
    {
        SCOPED_TRACE (c.value);
        ReaderFixture fixture;
        EXPECT_DOUBLE_EQ (fixture.reader.number (parseValidValue (c.value), 9.0), c.number);
        // A number is settled by conditions alone, so reading one must leave the draw log empty.
        EXPECT_TRUE (fixture.draws.empty());
    }
}

// A plain count is rounded and held between 0 and 1000000: 2.5 gives 3 and -2.6 gives 0. An object
// with lo and hi maps the unit onto the whole numbers of the range, both ends included: for 2 to
// 4, a unit of 0.5 gives 2 + floor (0.5 * 3) = 3. A missing or non-numeric lo reads as the
// fallback 7 and a missing hi as lo, so {"hi": 9} at 0.5 gives 7 + floor (1.5) = 8.
TEST (GrammarDocumentReader, CountsComeFromANumberARangeOrWeightedOptionsWithTheirOwnKeys)
{
    struct Case { const char* value; double unit; int count; int drawnKey; };
    // Lies outside the third keys that the rows expect, 1 for weighted options and 2 for a range.
    constexpr int noDraw = -1;

    // Options are walked by subtracting weights from unit times total until the rest is zero or
    // less. With 2 and 3 weighing 1 each, a unit of 0.5 starts at 1, drops to 0 and stops at 2,
    // while 0.75 starts at 1.5 and goes on to 3. A negative weight counts as 0, yet a unit of 0
    // still stops at such an option if it comes first. When the total is zero the fallback comes
    // back without a draw.
    for (const auto& c : { Case { "2.5", 0.5, 3, noDraw }, Case { "-2.6", 0.5, 0, noDraw }, Case { "0.49", 0.5, 0, noDraw },
                           Case { "1e300", 0.5, 1000000, noDraw },
                           Case { R"("4")", 0.5, 7, noDraw }, Case { "true", 0.5, 7, noDraw }, Case { "[3]", 0.5, 7, noDraw },
                           Case { "{}", 0.5, 7, 2 },
                           Case { R"({"lo": 2, "hi": 4})", 0.0, 2, 2 }, Case { R"({"lo": 2, "hi": 4})", 0.5, 3, 2 },
                           Case { R"({"lo": 2, "hi": 4})", 0.99, 4, 2 }, Case { R"({"lo": 5})", 0.9, 5, 2 },
                           Case { R"({"hi": 9})", 0.5, 8, 2 }, Case { R"({"lo": -3, "hi": -1})", 0.5, 0, 2 },
                           Case { R"({"lo": "2", "hi": 4})", 0.5, 6, 2 }, Case { R"({"options": 3, "lo": 6})", 0.5, 6, 2 },
                           Case { R"({"options": {"2": 1, "3": 1}})", 0.25, 2, 1 },
                           Case { R"({"options": {"2": 1, "3": 1}})", 0.5, 2, 1 },
                           Case { R"({"options": {"2": 1, "3": 1}})", 0.75, 3, 1 },
                           Case { R"({"options": {"0": -4, "5": 2}})", 0.5, 5, 1 },
                           Case { R"({"options": {"0": -4, "5": 2}})", 0.0, 0, 1 },
                           Case { R"({"options": {"x": 1}})", 0.5, 0, 1 }, Case { R"({"options": {"-2": 1}})", 0.5, 0, 1 },
                           Case { R"({"options": {}})", 0.5, 7, noDraw },
                           Case { R"({"options": {"2": 0, "3": 0}})", 0.5, 7, noDraw },
                           Case { R"({"options": {"2": -1, "3": "x"}})", 0.5, 7, noDraw } })
    {
        SCOPED_TRACE (juce::String (c.value) + " at " + juce::String (c.unit));
        ReaderFixture fixture (c.unit);
        EXPECT_EQ (fixture.reader.count (parseValidValue (c.value), 7, 40, 3), c.count);

        if (c.drawnKey == noDraw)
            EXPECT_TRUE (fixture.draws.empty());
        else
            EXPECT_EQ (fixture.draws, std::vector<DrawKeys> ({ { 40, 3, c.drawnKey } }));
    }
}

// A bare number is the weight, negatives included. Text, booleans and arrays weigh 0, but an
// object weighs 1 unless its "w" resolves to a number, for which default and when work as they do
// in number().
TEST (GrammarDocumentReader, OptionWeightsReadAnObjectsWByNumber)
{
    struct Case { const char* option; double weight; };

    for (const auto& c : { Case { "2", 2.0 }, Case { "-1", -1.0 }, Case { R"("2")", 0.0 }, Case { "true", 0.0 },
                           Case { "[2]", 0.0 }, Case { "{}", 1.0 }, Case { R"({"w": 0.3})", 0.3 }, Case { R"({"w": "x"})", 1.0 },
                           Case { R"({"w": {"default": 0.2, "when": [{"if": {"holds": true}, "value": 0.7}]}})", 0.7 },
                           Case { R"({"w": {"default": 0.2, "when": [{"if": {"holds": false}, "value": 0.7}]}})", 0.2 } })
    {
        SCOPED_TRACE (c.option);
        ReaderFixture fixture;
        EXPECT_DOUBLE_EQ (fixture.reader.optionWeight (parseValidValue (c.option)), c.weight);
    }
}

// A rule that is absent or no object, such as b, gives void and adds its id to skipped. A rule
// whose "when" fails also gives void but is not listed, because it exists. The "when" of 1 in e
// fails since the fixture's condition accepts only objects.
TEST (GrammarDocumentReader, ARuleIsAppliedOnlyWhenItExistsAndItsWhenHolds)
{
    struct Case { const char* id; const char* kind; const char* skipped; };

    const auto rules = parseValid (R"({"a": {"kind": "x"}, "b": 3, "c": {"kind": "y", "when": {"holds": false}},
                                       "d": {"kind": "z", "when": {"holds": true}}, "e": {"kind": "w", "when": 1}})");

    for (const auto& c : { Case { "a", "x", "" }, Case { "b", nullptr, "b (missing)" }, Case { "zz", nullptr, "zz (missing)" },
                           Case { "", nullptr, " (missing)" }, Case { "c", nullptr, "" }, Case { "d", "z", "" },
                           Case { "e", nullptr, "" } })
    {
        SCOPED_TRACE (c.id);
        ReaderFixture fixture;
        // Starts with an entry so that each row also shows that earlier entries survive.
        juce::StringArray skipped { "earlier" };
        const auto rule = fixture.reader.ruleToApply (rules, c.id, skipped);

        EXPECT_EQ (rule.isVoid(), c.kind == nullptr);
        EXPECT_EQ (rule.getProperty ("kind", {}).toString(), c.kind != nullptr ? c.kind : "");
        EXPECT_EQ (skipped.joinIntoString ("|"), juce::String ("earlier") + (*c.skipped != 0 ? "|" : "") + c.skipped);
    }

    // A missing rule is listed once however often it is asked for, and rules that are no object
    // name no rule at all.
    ReaderFixture fixture;
    juce::StringArray skipped;
    fixture.reader.ruleToApply (rules, "zz", skipped);
    fixture.reader.ruleToApply (rules, "zz", skipped);
    fixture.reader.ruleToApply (juce::var ("a"), "a", skipped);
    EXPECT_EQ (skipped, juce::StringArray ({ "zz (missing)", "a (missing)" }));
}

// The presence of cnd or ratio decides, not their content: an empty cnd still gives a line. In the
// line cnd comes before ratio, even when the document has them the other way round.
TEST (GrammarDocumentReader, ATrigBlockIsReportedWithWhatItHolds)
{
    struct Case { const char* rule; const char* line; };

    for (const auto& c : { Case { R"({"cnd": "fill"})", "r -> cnd fill" }, Case { R"({"ratio": "1:2"})", "r -> ratio 1:2" },
                           Case { R"({"ratio": "!3:4", "cnd": "pre"})", "r -> cnd pre, ratio !3:4" },
                           Case { R"({"cnd": ""})", "r -> cnd " }, Case { R"({"cnd": 3})", "r -> cnd 3" },
                           Case { R"({"kind": "positions"})", "" }, Case { "[1]", "" }, Case { R"("cnd")", "" } })
    {
        SCOPED_TRACE (c.rule);
        EXPECT_EQ (Service::GrammarDocumentReader::trigBlockDrawLine ("r", parseValidValue (c.rule)), c.line);
    }
}

TEST (GrammarDocumentReader, CountKeysAreDigitsOnly)
{
    struct Case { const char* key; bool isCount; };

    for (const auto& c : { Case { "12", true }, Case { "007", true }, Case { "", false }, Case { "1a", false },
                           Case { "-1", false }, Case { " 1", false }, Case { "1.5", false } })
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (Service::GrammarDocumentReader::isCountKey (c.key), c.isCount);
    }
}
