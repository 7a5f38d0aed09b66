/*
 * Checks the flat list that selkor::regexMatches returns: for each match the whole text comes
 * first, then its groups in order, with an empty string for a group that took no part. Bad
 * patterns and inputs over the length limits give an empty list.
 */
#include "Utility/RegexMatches.h"

#include <gtest/gtest.h>

TEST (RegexMatches, ListsEveryGroupOfEveryMatch)
{
    const juce::String euro (juce::CharPointer_UTF8 ("\xE2\x82\xAC"));
    const auto euroBetween = "x" + euro + "y";

    struct Case { juce::String text; const char* pattern; juce::StringArray groups; };

    const Case cases[] {
        { "a1b22", "([a-z])([0-9]+)", { "a1", "a", "1", "b22", "b", "22" } },
        // An unmatched group gives an empty text.
        { "ab", "a(x)?(b)", { "ab", "", "b" } },
        { "no digits", "[0-9]+", {} },
        // One code point is one character, so "." takes the whole euro sign.
        { euroBetween, "x(.)y", juce::StringArray (euroBetween, euro) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pattern);
        EXPECT_EQ (selkor::regexMatches (c.text, c.pattern), c.groups);
    }
}

TEST (RegexMatches, EmptyMatchesAdvanceThroughTheText)
{
    // The pattern matches nothing before "a", before "b" and at the end, which gives three
    // entries. Without a step forward after an empty match the search would stay at the first
    // position.
    EXPECT_EQ (selkor::regexMatches ("ab", "x*"), juce::StringArray ({ "", "", "" }));
}

TEST (RegexMatches, RefusalsGiveAnEmptyList)
{
    struct Case { const char* name; juce::String text, pattern; };

    const Case cases[] {
        { "unbalanced group", "a1", "([a-z]" },
        { "bad repeat", "a1", "*a" },
        { "bad range", "a1", "[z-a]" },
        { "pattern too long", "a", juce::String::repeatedString ("a", selkor::maxRegexPatternLength + 1) },
        // Matching recurses per character: a long text could exhaust the stack.
        { "text too long", juce::String::repeatedString ("a", selkor::maxRegexTextLength + 1), "(a|b)*" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (selkor::regexMatches (c.text, c.pattern).isEmpty());
    }

    const auto longest = juce::String::repeatedString ("a", selkor::maxRegexTextLength);
    // A text exactly at the limit is still searched. It gives two matches of two entries: the
    // whole text with its last "a", then an empty match at the end with an unmatched group.
    EXPECT_EQ (selkor::regexMatches (longest, "(a|b)*").size(), 4);
}
