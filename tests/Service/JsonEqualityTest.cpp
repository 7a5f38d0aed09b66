/*
 * Compares two ways of testing JSON values for equality. Both deepEquals and strictDeepEquals go
 * down through objects and arrays, and they differ only where two scalars of different types meet.
 * The first test holds cases on which both must agree, the second gives each its own expected
 * answer.
 */
#include "Service/JsonEquality.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;
}

TEST (JsonEquality, BothCompareObjectsAsSetsAndArraysInOrder)
{
    struct Case { juce::var a, b; bool equal; };

    // The extra property appears once on each side, because a check that only looks up the left
    // side's names on the right would miss one of the two. An empty object is not an empty array,
    // nor is an array equal to a string that spells it. An int and a double of the same value
    // match even under the strict rule.
    for (const auto& c : { Case { parse (R"({"a": 1, "b": [1, {"c": "x"}]})"), parse (R"({"b": [1, {"c": "x"}], "a": 1})"), true },
                           Case { parse (R"({"a": 1})"), parse (R"({"a": 1, "b": 2})"), false },
                           Case { parse (R"({"a": 1, "b": 2})"), parse (R"({"a": 1})"), false },
                           Case { parse (R"({"a": 1})"), parse (R"({"b": 1})"), false },
                           Case { parse ("[1, 2]"), parse ("[2, 1]"), false },
                           Case { parse ("[1, 2]"), parse ("[1, 2, 3]"), false },
                           Case { parse ("{}"), parse ("[]"), false },
                           Case { parse ("[]"), juce::var ("[]"), false },
                           Case { parse (R"({"a": {}})"), parse (R"({"a": "x"})"), false },
                           Case { juce::var (1), juce::var (1.0), true } })
    {
        SCOPED_TRACE (juce::JSON::toString (c.a, true) + " vs " + juce::JSON::toString (c.b, true));
        EXPECT_EQ (Service::deepEquals (c.a, c.b), c.equal);
        EXPECT_EQ (Service::strictDeepEquals (c.a, c.b), c.equal);
    }
}

TEST (JsonEquality, OnlyTheLooseOneLetsScalarsOfOtherTypesMatch)
{
    struct Case { juce::var a, b; bool loose, strict; };

    // The loose rule converts, so the text "1" and true both equal the number 1; the strict one
    // keeps text, booleans and numbers apart. Letter case counts in both, and void equals
    // undefined in both. The last case shows that the difference also applies inside an object.
    for (const auto& c : { Case { juce::var ("1"), juce::var (1), true, false },
                           Case { juce::var (true), juce::var (1), true, false },
                           Case { juce::var ((juce::int64) 5), juce::var (5.0), true, true },
                           Case { juce::var ("a"), juce::var ("a"), true, true },
                           Case { juce::var ("a"), juce::var ("A"), false, false },
                           Case { juce::var (false), juce::var (false), true, true },
                           Case { juce::var(), juce::var::undefined(), true, true },
                           Case { parse (R"({"w": 1})"), parse (R"({"w": "1"})"), true, false } })
    {
        SCOPED_TRACE (juce::JSON::toString (c.a, true) + " vs " + juce::JSON::toString (c.b, true));
        EXPECT_EQ (Service::deepEquals (c.a, c.b), c.loose);
        EXPECT_EQ (Service::strictDeepEquals (c.a, c.b), c.strict);
    }
}
