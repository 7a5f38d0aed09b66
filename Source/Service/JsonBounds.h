#pragma once

#include <juce_core/juce_core.h>

/** Limits on JSON that comes from files the user controls: style documents, user patches and
    the schema. The framework's JSON parser recurses once per nesting level and reads a whole
    file into memory, so a hostile or broken file must be refused before it is parsed.
    Plain functions without state; any thread. */
namespace Service
{
    /** Files larger than this are not read. */
    inline constexpr juce::int64 maxJsonFileBytes = 4 * 1024 * 1024;

    /** Objects and arrays nested deeper than this are not parsed (or written). */
    inline constexpr int maxJsonDepth = 128;

    /** The longest whole part of a number that is parsed: the framework adds the digits up in a
        64-bit integer, which 19 of them can overflow. */
    inline constexpr int maxJsonIntegerDigits = 18;

    /** The longest exponent that is parsed, leading zeros aside: the framework adds its digits up
        in an int, which 10 of them can overflow. */
    inline constexpr int maxJsonExponentDigits = 9;

    /** True when no object or array in the value lies deeper than maxDepth levels (a scalar
        has depth 0, an empty object or array depth 1). Also false for a value that contains
        itself. Never recurses more than maxDepth + 1 levels. */
    bool jsonDepthWithin (const juce::var& value, int maxDepth = maxJsonDepth);

    /** True when parsing the text could not open more than maxDepth nested objects or arrays.
        Counts "{" and "[" outside strings, honouring backslash escapes, the way the framework's
        parser reads the text; where the text is not valid JSON the count may be too high,
        never too low. */
    bool jsonTextDepthWithin (const juce::String& text, int maxDepth = maxJsonDepth);

    /** Why the text must not reach the framework's parser, in a few words: "nested deeper than
        128 levels" (as jsonTextDepthWithin counts), "holds a number of more than 18 digits" (a
        whole part longer than maxJsonIntegerDigits, or a minus sign followed by anything but a
        digit and then digits, which the parser adds up too) or "holds a number whose exponent has
        more than 9 digits"; empty when it may. */
    juce::String jsonTextRefusal (const juce::String& text, int maxDepth = maxJsonDepth);

    /** Reads and parses a JSON file within the limits above. Returns an empty text with the
        parsed value in result (void when the text is not valid JSON or the file cannot be
        read), or the one-line refusal "<file name>: larger than 4 MiB, not read",
        "<file name>: nested deeper than 128 levels, not read" or "<file name>: " and the number's
        refusal (see jsonTextRefusal) and ", not read", with result void. */
    juce::String readBoundedJsonFile (const juce::File& file, juce::var& result);
}
