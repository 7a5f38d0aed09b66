/*
 * Collects the groups of successive matches into one flat list, working on wide copies of both
 * texts.
 */
#include "Utility/RegexMatches.h"

#include <regex>

namespace selkor
{
juce::StringArray regexMatches (const juce::String& text, const juce::String& pattern)
{
    if (pattern.length() > maxRegexPatternLength || text.length() > maxRegexTextLength)
        return {};

    // Wide strings hold one code point per character here, so "." never splits a character.
    const std::wstring wideText (text.toWideCharPointer());
    const std::wstring widePattern (pattern.toWideCharPointer());
    juce::StringArray groups;

    try
    {
        const std::wregex expression (widePattern, std::regex_constants::ECMAScript);

        // A pattern with n groups adds n + 1 entries per match: (a)(b)? on "ab a" lists ab, a, b,
        // a, a and an empty text.
        for (std::wsregex_iterator match (wideText.begin(), wideText.end(), expression), end; match != end; ++match)
            for (size_t group = 0; group < match->size(); ++group)
                groups.add (juce::String ((*match)[group].str().c_str()));
    }
    catch (const std::exception&)
    {
        return {};
    }

    return groups;
}
}
