#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace selkor::test
{
    /** The value of a JSON text, read as UTF-8; void when the text is not JSON. */
    inline juce::var parse (const juce::String& text)
    {
        return juce::JSON::parse (text);
    }

    inline juce::var parse (const char* text)
    {
        return parse (juce::String::fromUTF8 (text));
    }

    /** The same for a text the test wrote as JSON: one that does not parse fails the test, so a
        typo in a fixture is not mistaken for the behaviour under test. */
    inline juce::var parseValid (const juce::String& text)
    {
        auto value = parse (text);
        EXPECT_FALSE (value.isVoid()) << text;
        return value;
    }

    inline juce::var parseValid (const char* text)
    {
        return parseValid (juce::String::fromUTF8 (text));
    }

    /** Any JSON value, a number or a text as well as an object or array (parse takes only the
        last two); a text that is no JSON fails the test. */
    inline juce::var parseValidValue (const char* text)
    {
        auto value = juce::JSON::fromString (juce::String::fromUTF8 (text));
        EXPECT_FALSE (value.isVoid()) << text;
        return value;
    }

    /** A value as compact JSON text on one line, the form the tests compare documents in. */
    inline juce::String json (const juce::var& value)
    {
        return juce::JSON::toString (value, true);
    }
}
