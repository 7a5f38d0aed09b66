/*
 * Covers the helpers that read a parsed style document: collecting the names in it, matching
 * dotted paths to rule ids, and reading numbers, weights and texts out of loosely typed values.
 * Several of them answer a bad input with an empty text, an empty list, false or a null pointer,
 * so the tests feed them arrays and missing keys as well as proper objects. Name collecting and
 * role sorting append to lists the caller passes in, and the tests start with a filled list to
 * show it.
 */
#include "Service/Styles/StyleDocumentWalk.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;

    juce::String joined (const juce::StringArray& texts)
    {
        return texts.joinIntoString (",");
    }
}

TEST (StyleDocumentWalk, CollectsNamesDepthFirstInDocumentOrder)
{
    juce::StringArray names { "before" };
    // Keys and string values both count as names, and a key comes before what it holds. The list
    // already has one entry, which must stay in front.
    Service::collectNames (parse (R"({"entry": {"rhythm": ["a.b", {"x": "c"}]}})"), names);
    EXPECT_EQ (joined (names), "before,entry,rhythm,a.b,x,c");

    // Numbers, booleans and nulls name nothing.
    juce::StringArray none;
    Service::collectNames (parse (R"([1, true, null, 2.5])"), none);
    EXPECT_TRUE (none.isEmpty());
}

TEST (StyleDocumentWalk, FindsTheLongestRuleIdATextContinues)
{
    const juce::StringArray ids { "chord", "chord.density", "chord.density.extra", "other.density.extra" };

    struct Case { const char* text; const char* id; };

    // An id matches when the text equals it or goes on with a dot right after it. chord.densityX
    // therefore skips chord.density, whose next character is X, and falls back to chord; chordX
    // has no shorter id left and gives an empty text.
    for (const auto& c : { Case { "chord.density.extra.options", "chord.density.extra" },
                           Case { "chord.density.extra", "chord.density.extra" },
                           Case { "chord.density.w", "chord.density" },
                           Case { "chord.densityX", "chord" },
                           Case { "chordX", "" },
                           Case { "", "" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Service::longestRuleIdPrefix (ids, c.text), juce::String (c.id));
    }

    EXPECT_EQ (Service::longestRuleIdPrefix ({ "chord.density" }, "chord.densityX"), "");
}

TEST (StyleDocumentWalk, ListsTheRulesAPatchWritesTo)
{
    const juce::StringArray ids { "chord.density", "chord.density.extra", "bass.walk" };

    EXPECT_EQ (joined (Service::touchedRuleIds (parse (R"({"rules.chord.density.options.addSeventh.w": 0.4})"), ids)),
               "chord.density");
    // A dotted key is cut to the longest known id, and where none fits, as with newFamily.rule,
    // what follows the rules prefix is taken whole. An object under the plain key rules adds its
    // own keys, known or not. The second chord.density is dropped, and macros and rulesX name no
    // rule.
    EXPECT_EQ (joined (Service::touchedRuleIds (
                   parse (R"({"macros.chord.richness": 50,
                              "rules.chord.density.options.addSeventh.w": 0.4,
                              "rules.newFamily.rule": {"kind": "choice"},
                              "rules": {"bass.walk": {}, "chord.density": {}, "fresh": {}},
                              "rulesX.bass.walk": 1})"), ids)),
               "chord.density,newFamily.rule,bass.walk,fresh");

    // Repeats are dropped case-sensitively.
    EXPECT_EQ (joined (Service::touchedRuleIds (parse (R"({"rules.a": 1, "rules.A": 1, "rules": {"a": 1}})"), {})),
               "a,A");
    EXPECT_TRUE (Service::touchedRuleIds (parse ("[1]"), ids).isEmpty());
}

TEST (StyleDocumentWalk, SortsReferencedNamesIntoRulesAndRoles)
{
    juce::StringArray rules, roles { "kick" };
    // Keys are sorted like values, which is how draw becomes a rule. roles.hat and
    // roles.hat.velocity both come down to hat, listed once; kick is already in the seeded list
    // and is not added again; unknown is in neither set and is left out.
    Service::classifyReferencedNames (parse (R"({"draw": "bass.walk", "targets": ["roles.hat", "snare",
                                                  "roles.hat.velocity", "bass.walk", "unknown"],
                                                  "kick": 1})"),
                                      { "bass.walk", "draw" }, { "kick", "hat", "snare" }, rules, roles);

    EXPECT_EQ (joined (rules), "draw,bass.walk");
    EXPECT_EQ (joined (roles), "kick,hat,snare");
}

TEST (StyleDocumentWalk, ReadsNumbersAndWeights)
{
    const auto options = parse (R"({"plain": 0.7, "weighted": {"w": 0.3}, "bare": {}, "flag": true,
                                    "text": "0.5", "textWeight": {"w": "0.5"}, "big": 10000000000})");

    // A weight is either a plain number or an object whose w is a number, so weighted passes as a
    // weight but not as a number.
    struct Case { const char* name; bool isNumber, isWeight; double value; };

    for (const auto& c : { Case { "plain", true, true, 0.7 },
                           Case { "weighted", false, true, 0.3 },
                           Case { "bare", false, false, 0.0 },
                           Case { "flag", false, false, 0.0 },
                           Case { "text", false, false, 0.0 },
                           Case { "textWeight", false, false, 0.0 },
                           Case { "big", true, true, 1.0e10 },
                           Case { "missing", false, false, 0.0 } })
    {
        SCOPED_TRACE (c.name);
        // Both start at 0.0 again for each case, so a value left over from the case before cannot
        // satisfy or spoil the weight check.
        double number = 0.0, weight = 0.0;
        EXPECT_EQ (Service::numberProperty (options, c.name, number), c.isNumber);
        EXPECT_EQ (Service::weightProperty (options, c.name, weight), c.isWeight);
        EXPECT_EQ (weight, c.value);
    }

    // The -1.0 would be overwritten if a failed read still wrote to its output.
    double untouched = -1.0;
    EXPECT_FALSE (Service::numberProperty (parse ("[1]"), "0", untouched));
    EXPECT_EQ (untouched, -1.0);
}

TEST (StyleDocumentWalk, SmallHelpers)
{
    EXPECT_TRUE (Service::numbersEqual (0.1, 0.1));
    EXPECT_FALSE (Service::numbersEqual (0.1, 0.2));

    EXPECT_DOUBLE_EQ (Service::toThousandths (0.12345), 0.123);
    EXPECT_DOUBLE_EQ (Service::toThousandths (2.5), 2.5);
    // Halves round away from zero: -0.0125 is -12.5 thousandths and becomes -13, as 0.0125 becomes
    // 13.
    EXPECT_DOUBLE_EQ (Service::toThousandths (-0.0125), -0.013);
    EXPECT_DOUBLE_EQ (Service::toThousandths (0.0125), 0.013);

    EXPECT_EQ (Service::clipText ("  short  "), "short");
    // 3000 characters go in and 2000 come out.
    EXPECT_EQ (Service::clipText (juce::String::repeatedString ("ab", 1500)).length(), 2000);

    const auto object = parse (R"({"a": 1, "b": 2})");
    EXPECT_TRUE (Service::hasNamedProperty (object, "a"));
    EXPECT_FALSE (Service::hasNamedProperty (object, ""));
    EXPECT_FALSE (Service::hasNamedProperty (juce::var(), "a"));
    EXPECT_EQ (Service::childProperty (parse ("[1]"), "a"), nullptr);

    // Sharing is about keys alone: b is 2 here and 3 there.
    EXPECT_TRUE (Service::sharesAnyKey (object, parse (R"({"x": 1, "b": 3})")));
    EXPECT_FALSE (Service::sharesAnyKey (object, parse (R"({"x": 1})")));
    EXPECT_FALSE (Service::sharesAnyKey (object, parse ("{}")));
    // The text a inside an array is an element, not a key.
    EXPECT_FALSE (Service::sharesAnyKey (object, parse (R"(["a"])")));

    EXPECT_EQ (Service::scalarText (juce::var (3)), "3");
    EXPECT_EQ (Service::scalarText (object), "");
    EXPECT_EQ (Service::scalarText (parse ("[1]")), "");
}

TEST (StyleDocumentWalk, ReadsPropertyTextsNamesAndElementTexts)
{
    const auto value = parse (R"({"kind": "bias", "n": 3, "list": ["a", 2, {"x": 1}, true], "o": {"k": 1}})");

    EXPECT_EQ (Service::propertyText (value, "kind"), "bias");
    EXPECT_EQ (Service::propertyText (value, "n"), "3");
    // An object reads as no text rather than as an address.
    EXPECT_EQ (Service::propertyText (value, "o"), "");
    EXPECT_EQ (Service::propertyText (value, "missing"), "");
    EXPECT_EQ (Service::propertyText (parse ("[1]"), "kind"), "");

    EXPECT_EQ (joined (Service::propertyNames (value)), "kind,n,list,o");
    EXPECT_TRUE (Service::propertyNames (parse ("[1]")).isEmpty());

    // The object in the list gives an empty text but keeps its place, so positions still line up
    // with the array; true reads as 1.
    EXPECT_EQ (joined (Service::elementTexts (value["list"])), "a,2,,1");
    EXPECT_TRUE (Service::elementTexts (value).isEmpty());
}
