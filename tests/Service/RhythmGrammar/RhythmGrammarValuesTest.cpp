/*
 * Checks how a rhythm grammar run turns style JSON and user settings into plain values: macro
 * levels, macro ratios, conditions, numbers, counts and the list of macro names. The evaluation
 * tests build a ValuesFixture, which joins a parsed style, parameters with a fixed seed, role
 * tracks and a report into a Context, and then call the context or a free function on it. Wrongly
 * typed, missing or huge input is mixed in with the normal cases, since it has to end in a
 * fallback or a bound. Where a count is drawn, the test recomputes the draw with seededUnitNoise
 * from the same seed and keys, so expectations are exact and not statistical.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parse;
    using selkor::test::parseValid;
    using selkor::test::parseValidValue;

    /** A context over a style, with the user's macro values and flavour. */
    struct ValuesFixture
    {
        // The defaults give an empty style, no user macros and no flavour, so a test names only
        // what it depends on. paramsOf is static, so it can run in the initialiser list without
        // touching members that are not built yet.
        explicit ValuesFixture (const juce::String& styleText = "{}", std::map<juce::String, int> macros = {},
                                const juce::String& flavour = {})
            : style (parseValid (styleText)),
              context (style, paramsOf (std::move (macros), flavour), tracks, report)
        {
        }

        static Params paramsOf (std::map<juce::String, int> macros, const juce::String& flavour)
        {
            Params params;
            // The draw tests below pass the same 12345 to seededUnitNoise. Changing it here alone
            // makes their recomputed values disagree with the context.
            params.seed = 12345;
            params.macros = std::move (macros);
            params.flavour = flavour;
            return params;
        }

        // Members are built in the order of declaration, and the context is constructed from the
        // three above it. It therefore has to stay last.
        juce::var style;
        std::vector<RoleTrack> tracks;
        Report report;
        Context context;
    };

    // The value is pasted in as raw JSON, so the caller picks its type: 35.7 is a number, "\"70\""
    // a string, and null and true are themselves.
    juce::String styleWithDensityDefault (const char* value)
    {
        return juce::String (R"({"macros": {"rhythm": {"density": )") + value + "}}}";
    }
}

TEST (RhythmGrammarValues, MacroValuesComeFromTheUserThenTheStyle)
{
    struct Case { std::optional<int> user; const char* styleDefault; const char* id; int value; };

    // A user value wins over the style and is held to 0..100, so 130 becomes 100 and -5 becomes 0.
    // A style default loses its fraction, 35.7 giving 35 and not 36, and is held to the same
    // range. A default that is not a number, or a macro the style lacks, gives 50. Only the last
    // part of the id picks the macro, which is why "density" and "x.y.density" both find it.
    for (auto c : { Case { 130, "35.7", "rhythm.density", 100 }, Case { -5, "35.7", "rhythm.density", 0 },
                    Case { 64, "35.7", "density", 64 }, Case {  {}, "35.7", "rhythm.density", 35 },
                    Case { {}, "-3.5", "rhythm.density", 0 }, Case { {}, "1e300", "rhythm.density", 100 },
                    Case { {}, "\"70\"", "rhythm.density", 50 }, Case { {}, "true", "rhythm.density", 50 },
                    Case { {}, "null", "rhythm.density", 50 }, Case { {}, "35.7", "rhythm.fill", 50 },
                    Case { {}, "35.7", "x.y.density", 35 } })
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.styleDefault);
        std::map<juce::String, int> macros;

        // Without a user value the map stays empty, so the style default is reached. Storing 0
        // instead would count as a choice by the user.
        if (c.user)
            macros["density"] = *c.user;

        ValuesFixture fixture (styleWithDensityDefault (c.styleDefault), macros);
        EXPECT_EQ (fixture.context.macroValue (c.id), c.value);
        EXPECT_EQ (fixture.context.macroLookup (c.id), c.value);
    }

    ValuesFixture noMacros;
    EXPECT_EQ (noMacros.context.macroValue ("rhythm.density"), 50);
}

TEST (RhythmGrammarValues, MacroRatiosCompareTheUserWithTheStyle)
{
    struct Case { std::optional<int> user; const char* styleDefault; double ratio; };

    // The ratio is the user's level over the style's, after both went through the limits above:
    // 180 over 60 becomes 100 / 60. It stops at 3, so 100 over 10 gives 3 and not 10. A default of
    // 0, or -8 held to 0, cannot divide and counts as 50, hence 25 / 50 = 0.5. 40.9 is cut to 40
    // first, which makes 40 exactly 1. With no user value the ratio is 1.
    for (auto c : { Case { 75, "50", 1.5 }, Case { 100, "10", 3.0 }, Case { 50, "null", 1.0 },
                    Case { {}, "10", 1.0 }, Case { 25, "0", 0.5 }, Case { 0, "50", 0.0 },
                    Case { 40, "40.9", 1.0 }, Case { 180, "60", 100.0 / 60.0 }, Case { 25, "-8", 0.5 } })
    {
        SCOPED_TRACE (c.styleDefault);
        std::map<juce::String, int> macros;

        if (c.user)
            macros["density"] = *c.user;

        ValuesFixture fixture (styleWithDensityDefault (c.styleDefault), macros);
        EXPECT_DOUBLE_EQ (macroRatio (fixture.context, "rhythm.density"), c.ratio);
        EXPECT_DOUBLE_EQ (macroRatio (fixture.context, "density"), c.ratio);
    }
}

TEST (RhythmGrammarValues, ConditionsAskWhatTheRunDrewAndHas)
{
    ValuesFixture fixture (R"({"macros": {"rhythm": {"density": 60}}})", {}, "dark");
    auto& context = fixture.context;
    context.drew["groove.kick"] = "straight";
    // An empty result is still a result. The cases below tell it apart from "groove.snare", which
    // has no entry at all.
    context.drew["groove.none"] = "";

    // The tracks are filled after the context was built, and hasRole still has to see them. Only
    // the hat can pass: the snare is not active, and the tom is active but excluded.
    fixture.tracks.resize (3);
    fixture.tracks[0].name = "hat";
    fixture.tracks[0].active = true;
    fixture.tracks[1].name = "snare";
    fixture.tracks[2].name = "tom";
    fixture.tracks[2].active = true;
    fixture.tracks[2].excluded = true;
    // Each number is the track's place in the vector above, so the two have to change together.
    // "clap" is left out on purpose to cover an unknown role.
    context.roleIndex = { { "hat", 0 }, { "snare", 1 }, { "tom", 2 } };

    struct Case { const char* condition; bool holds; };

    // All the known parts of a condition must hold together: a matching flavour does not rescue an
    // empty "in" list. Unknown keys, and conditions that are not objects, restrict nothing and
    // hold. A macro test without an id or an op fails, and one against "60" in quotes does not
    // read it as 60, or ">" would be false. The bar here is 1, so [1] holds and 1.5 is cut down to
    // match, while strings and booleans in the list do not. A barOfPhrase that is no list is
    // ignored.
    for (auto c : { Case { R"({"macro": {"id": "rhythm.density", "op": ">", "value": 60}})", false },
                    Case { R"({"macro": {"id": "rhythm.density", "op": "==", "value": 60}})", true },
                    Case { R"({"macro": {"id": "rhythm.density", "op": ">=", "value": 60}})", true },
                    Case { R"({"macro": {"id": "rhythm.density", "op": "<=", "value": 59.5}})", false },
                    Case { R"({"macro": {"id": "rhythm.density", "op": "<", "value": 61}})", true },
                    Case { R"({"macro": {"id": "rhythm.density", "op": "!=", "value": 59}})", true },
                    Case { R"({"macro": {"id": "rhythm.density", "op": "!=", "value": 60}})", false },
                    Case { R"({"macro": {"id": "rhythm.density", "op": ">", "value": "60"}})", true },
                    Case { R"({"macro": {"id": "rhythm.density", "value": 10}})", false },
                    Case { R"({"macro": {"op": ">", "value": 10}})", false },
                    Case { R"({"drew": {"rule": "groove.kick", "in": ["busy", "straight"]}})", true },
                    Case { R"({"drew": {"rule": "groove.kick", "in": ["busy"]}})", false },
                    Case { R"({"drew": {"rule": "groove.snare", "in": ["straight", ""]}})", false },
                    Case { R"({"drew": {"rule": "groove.none", "in": [""]}})", true },
                    Case { R"({"drew": {"rule": "groove.kick", "in": "straight"}})", false },
                    Case { R"({"drew": {"in": ["straight"]}})", false },
                    Case { R"({"drew": {"rule": "groove.kick", "in": []}, "flavour": "dark"})", false },
                    Case { R"({"flavour": "dark"})", true },
                    Case { R"({"flavour": "light"})", false },
                    Case { R"({"flavour": "light", "barOfPhrase": [1]})", false },
                    Case { R"({"hasRole": "hat"})", true },
                    Case { R"({"hasRole": "snare"})", false },
                    Case { R"({"hasRole": "tom"})", false },
                    Case { R"({"hasRole": "clap"})", false },
                    Case { R"({"barOfPhrase": [2, 3]})", false },
                    Case { R"({"barOfPhrase": [1]})", true },
                    Case { R"({"barOfPhrase": [4, 1.5]})", true },
                    Case { R"({"barOfPhrase": ["1", true]})", false },
                    Case { R"({"barOfPhrase": []})", false },
                    Case { R"({"barOfPhrase": 2})", true },
                    Case { R"({})", true },
                    Case { R"({"other": false})", true },
                    Case { "5", true },
                    Case { R"("flavour")", true } })
    {
        SCOPED_TRACE (c.condition);
        EXPECT_EQ (context.evalCondition (parseValidValue (c.condition)), c.holds);
    }

    // An absent condition arrives as a void var and holds, just as an empty object does.
    EXPECT_TRUE (context.evalCondition (juce::var()));
}

TEST (RhythmGrammarValues, NumbersFollowTheirWhenCases)
{
    const auto byFlavour = R"({"default": 0.4, "when": [{"if": {"flavour": "dark"}, "value": 0.9}]})";

    struct Case { const char* value; const char* flavour; double fallback; double result; };

    // The first case that holds and carries a number wins. One that holds with "x" or with no
    // value is passed over, so the search goes on to 0.7 or ends at the default 0.4. An entry
    // without an "if" is skipped too, although a void condition holds by itself: 0.2 loses to 0.3.
    // The caller's fallback is used only when neither a case nor the default gives a number.
    for (auto c : { Case { byFlavour, "dark", 1.0, 0.9 }, Case { byFlavour, "light", 1.0, 0.4 },
                    Case { "3", "dark", 1.0, 3.0 }, Case { "-2.5", "dark", 1.0, -2.5 },
                    Case { R"("0.5")", "dark", 1.0, 1.0 }, Case { "true", "dark", 0.25, 0.25 },
                    Case { "[0.5]", "dark", 0.25, 0.25 }, Case { "{}", "dark", 0.25, 0.25 },
                    Case { R"({"default": "0.4"})", "dark", 0.25, 0.25 },
                    Case { R"({"default": 0.4, "when": [{"if": {"flavour": "dark"}, "value": "x"}]})", "dark", 1.0, 0.4 },
                    Case { R"({"when": [{"if": {"flavour": "dark"}}, {"if": {"flavour": "dark"}, "value": 0.7}]})", "dark", 1.0, 0.7 },
                    Case { R"({"when": [{"value": 0.2}, {"if": {}, "value": 0.3}]})", "dark", 1.0, 0.3 },
                    Case { R"({"default": 0.4, "when": {"if": {}, "value": 0.3}})", "dark", 1.0, 0.4 } })
    {
        SCOPED_TRACE (juce::String (c.value) + " " + c.flavour);
        ValuesFixture fixture ("{}", {}, c.flavour);
        EXPECT_DOUBLE_EQ (fixture.context.evalNumber (parseValidValue (c.value), c.fallback), c.result);
    }
}

TEST (RhythmGrammarValues, CountsAreNumbersOrDraws)
{
    struct Case { const char* value; int fallback; int count; };

    // Plain numbers are rounded, halves upwards, and never go below 0: 2.5 gives 3 and -2.6 gives
    // 0. A range with only "lo" is that single value. Options with no positive weight give the
    // fallback 7, and a negative weight is skipped, so {"0": -4, "5": 2} can only give 5. A key
    // that is not a number counts as 0. If "options" is not an object, the range is read instead.
    for (auto c : { Case { "-2.6", 3, 0 }, Case { "2.5", 0, 3 }, Case { "4", 0, 4 }, Case { "0.49", 7, 0 },
                    Case { R"("4")", 7, 7 }, Case { "true", 7, 7 }, Case { "{}", 7, 7 },
                    Case { R"({"lo": 5})", 7, 5 }, Case { R"({"lo": -3, "hi": -1})", 7, 0 },
                    Case { R"({"options": {}})", 7, 7 },
                    Case { R"({"options": {"2": 0, "3": 0}})", 7, 7 },
                    Case { R"({"options": {"2": -1, "3": "x"}})", 7, 7 },
                    Case { R"({"options": {"3": 1}})", 7, 3 },
                    Case { R"({"options": {"-2": 1}})", 7, 0 },
                    Case { R"({"options": {"0": -4, "5": 2}})", 7, 5 },
                    Case { R"({"options": {"x": 1}})", 7, 0 },
                    Case { R"({"options": 3, "lo": 6})", 7, 6 } })
    {
        SCOPED_TRACE (c.value);
        ValuesFixture fixture;
        // 40 and 2 are the keys of the draw. They do not matter here, because each case has a
        // single possible result whatever is drawn.
        EXPECT_EQ (fixture.context.evalCount (parseValidValue (c.value), c.fallback, 40, 2), c.count);
    }
}

TEST (RhythmGrammarValues, CountRangesDrawEveryValueWithTheirOwnKey)
{
    ValuesFixture fixture;
    const auto range = parseValid (R"({"lo": 2, "hi": 4})");
    const auto hiOnly = parseValid (R"({"hi": 4})");
    std::set<int> seen;

    for (int a = 0; a < 200; ++a)
    {
        const auto count = fixture.context.evalCount (range, 0, a, 9);
        // The draw u is stretched over the range and rounded. With 2 to 4, u = 0.1 gives 2.2 and
        // so 2, u = 0.25 gives 2.5 and so 3, and u = 0.8 gives 3.6 and so 4. Both ends thus own
        // half as much of the span as the middle. The last key, 2, belongs to ranges; options use
        // 1.
        const auto expected = (int) std::lround (2.0 * selkor::seededUnitNoise (12345, a, 9, 2) + 2.0);
        EXPECT_EQ (count, expected) << a;
        seen.insert (count);

        // Without "lo" the fallback starts the range.
        const auto fromFallback = (int) std::lround (3.0 * selkor::seededUnitNoise (12345, a, 9, 2) + 1.0);
        EXPECT_EQ (fixture.context.evalCount (hiOnly, 1, a, 9), fromFallback) << a;
    }

    // Comparing the whole set shows that both ends are reached and nothing outside them is.
    EXPECT_EQ (seen, (std::set<int> { 2, 3, 4 }));
}

TEST (RhythmGrammarValues, CountOptionsAreWalkedInDocumentOrder)
{
    ValuesFixture fixture;
    const auto options = parseValid (R"({"options": {"1": 1, "skip": 0, "2": 3}})");
    int ones = 0;

    for (int b = 0; b < 200; ++b)
    {
        // The weights add up to 4 and are used up from the front: u = 0.2 gives 0.8, which falls
        // within the 1 of the first option, while u = 0.5 gives 2 and passes on to "2". Walking
        // the options the other way round would give "2" for 0.2 as well. "skip" weighs 0 and is
        // not picked.
        const auto first = selkor::seededUnitNoise (12345, 8, b, 1) * 4.0 <= 1.0;
        EXPECT_EQ (fixture.context.evalCount (options, 0, 8, b), first ? 1 : 2) << b;
        ones += first ? 1 : 0;
    }

    // Both outcomes have to occur, or the loop would have tested one branch only.
    EXPECT_GT (ones, 0);
    EXPECT_LT (ones, 200);
}

TEST (RhythmGrammarValues, RuleKindsKeepTheirOrder)
{
    // The comparison includes the order, so a new kind changes this list as well as its place in
    // it.
    EXPECT_EQ (rhythmRuleKinds(), juce::StringArray ({ "positions", "pattern", "choice", "field", "pipeline", "form",
                                                       "gate", "constraint", "bias", "ops", "contour", "nudge" }));
}

TEST (RhythmGrammarValues, MacroNamesFollowTheBiasesPhraseAndFills)
{
    const auto style = parseValid (R"({
        "entry": {"biases": ["b.density", "b.surface", "b.sync"], "phrase": "phrase.main", "fills": ["fill.a"]},
        "rules": {
            "b.density": {"kind": "bias", "macro": "rhythm.density", "targets": [{"rule": "positions.hat", "field": "weights"}]},
            "b.surface": {"kind": "bias", "macro": "rhythm.surface", "targets": [{"rule": "roles.hat.timing", "field": "sigma"}]},
            "b.sync": {"kind": "bias", "macro": "rhythm.syncopation", "targets": [{"rule": "roles.hat", "field": "velocity"}]},
            "phrase.main": {"kind": "ops", "intensity": "rhythm.mutation"}}})");

    // "accent" and "looseness" come first without being named in the style. The biases follow in
    // entry order, then the phrase's intensity macro, then "fill" for a list of fills that is not
    // empty. "syncopation" is missing because its only target is a role's velocity.
    EXPECT_EQ (rhythmMacroNames (style), juce::StringArray ({ "accent", "looseness", "density", "surface", "mutation", "fill" }));
}

TEST (RhythmGrammarValues, MacroNamesCountOnlyTargetsTheKnobsMove)
{
    struct Case { const char* style; juce::StringArray names; };

    // One counting target is enough: "groove" stays for "timing.at3" although its other target is
    // velocity, and a target with a stage counts too. "skew" drops out because it only moves a
    // timing group. Names outside the rhythm prefix, empty target lists and biases without a rule
    // add nothing, and "swing" is listed once although both a bias and the phrase name it. Fills
    // add "fill" even when the rule they name does not exist.
    for (const auto& c : { Case { "{}", { "accent", "looseness" } },
                           Case { R"({"entry": {"fills": []}})", { "accent", "looseness" } },
                           Case { R"({"entry": {"fills": ["a"], "phrase": "p"}, "rules": {"p": {"intensity": "melodic.x"}}})",
                                  { "accent", "looseness", "fill" } },
                           Case { R"({"entry": {"biases": ["b", "m", "e", "x"], "phrase": "p"},
                                      "rules": {"b": {"macro": "rhythm.swing", "targets": [{"rule": "roles.kick.timing", "field": "swing"}]},
                                                "m": {"macro": "melodic.range", "targets": [{"rule": "positions.hat"}]},
                                                "e": {"macro": "rhythm.empty", "targets": []},
                                                "p": {"intensity": "rhythm.swing"}}})",
                                  { "accent", "looseness", "swing" } },
                           Case { R"({"entry": {"biases": ["p", "a", "g", "s"]},
                                      "rules": {"p": {"macro": "rhythm.accent", "targets": [{"rule": "roles.kick", "field": "presence"}]},
                                                "a": {"macro": "rhythmic.groove", "targets": [{"rule": "roles.kick", "field": "velocity"},
                                                                                             {"rule": "roles.kick", "field": "timing.at3"}]},
                                                "g": {"macro": "rhythm.skew", "targets": [{"rule": "roles.kick.timing", "field": "group"}]},
                                                "s": {"macro": "rhythm.stage", "targets": [{"stage": "hats"}]}}})",
                                  { "accent", "looseness", "groove", "stage" } },
                           Case { R"({"entry": {"biases": ["b"]}, "rules": []})", { "accent", "looseness" } } })
    {
        SCOPED_TRACE (c.style);
        EXPECT_EQ (rhythmMacroNames (parseValid (c.style)), c.names);
    }
}

TEST (RhythmGrammarValuesRobustness, HugeNumbersGiveBoundedCounts)
{
    ValuesFixture fixture (styleWithDensityDefault ("-1e300"), { { "density", 2147483647 } });

    struct Case { const char* value; int count; };

    // Counts stop at 1000000, so a number far beyond the int range, or 1e999 which overflows a
    // double, still ends as a usable count.
    for (auto c : { Case { "1e300", 1000000 }, Case { "-1e300", 0 }, Case { "1e999", 1000000 },
                    Case { R"({"lo": 1e300, "hi": 1e300})", 1000000 },
                    Case { R"({"lo": -1e300, "hi": -1e300})", 0 },
                    Case { R"({"options": {"99999999999999999999999": 1}})", 1000000 },
                    Case { R"({"options": {"4": 1e308, "5": 1e308}})", 5 } })
    {
        SCOPED_TRACE (c.value);
        const auto count = fixture.context.evalCount (parseValidValue (c.value), 7, 1, 2);

        // Two weights of 1e308 add up to more than a double can hold, so the pick is left open:
        // either option or the fallback 7 will do, and the count in the table is not compared.
        if (juce::String (c.value).contains ("1e308"))
            EXPECT_TRUE (count == 4 || count == 5 || count == 7);
        else
            EXPECT_EQ (count, c.count);
    }

    EXPECT_EQ (fixture.context.macroValue ("rhythm.density"), 100);
    // The user's level is held to 100 and the style's to 0, which counts as 50, so the ratio is
    // 100 / 50.
    EXPECT_DOUBLE_EQ (macroRatio (fixture.context, "rhythm.density"), 2.0);
    // Unlike counts, plain numbers are handed on without a bound.
    EXPECT_EQ (fixture.context.evalNumber (parseValid (R"({"default": 1e300})"), 0.0), 1e300);
    // An entry too large for a bar number must not keep the later 1 from matching.
    EXPECT_TRUE (fixture.context.evalCondition (parseValid (R"({"barOfPhrase": [1e300, 1]})")));
}
