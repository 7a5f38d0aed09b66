#pragma once

#include <juce_core/juce_core.h>

/** Regular-expression search for texts that come from outside (documents, tool requests).
    Any thread. */
namespace selkor
{
    /** Searches the whole text with an ECMAScript pattern, match after match, and lists for
        every match the text of every group, group 0 first (an unmatched group gives an empty
        text). A bad pattern, a pattern longer than maxRegexPatternLength or a text longer than
        maxRegexTextLength gives an empty list: the standard library throws on bad patterns and
        recurses once per character while matching. */
    juce::StringArray regexMatches (const juce::String& text, const juce::String& pattern);

    // Matching a simple starred group takes roughly half a kilobyte of stack per character of
    // text; 2000 characters stay far inside a default 8 MB thread stack.
    inline constexpr int maxRegexPatternLength = 256;
    inline constexpr int maxRegexTextLength = 2000;
}
