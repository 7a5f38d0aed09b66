/*
 * Tests the limits that keep JSON input from exhausting the stack or overflowing the parser's
 * numbers. Depth can be measured on a finished value (jsonDepthWithin) or on raw text before
 * parsing (jsonTextDepthWithin), and jsonTextRefusal gives the reason a text is turned down.
 * readBoundedJsonFile applies such limits to a file and hands back either a value or a one-line
 * refusal. The text checks must agree with the parser's own reading, quirks included, so several
 * tests run the same text through both.
 */
#include "Service/JsonBounds.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
    // Wraps inner in that many arrays: nested (2, "1") gives "[[1]]", and zero levels gives inner
    // alone.
    juce::String nested (int levels, const juce::String& inner = {})
    {
        return juce::String::repeatedString ("[", levels) + inner + juce::String::repeatedString ("]", levels);
    }

    // Counts the levels the parser really built, independently of the code under test: a scalar is
    // 0, an empty array or object 1, and {"a": [1]} is 2.
    int depthOf (const juce::var& value)
    {
        int deepest = 0;

        if (const auto* array = value.getArray())
            for (const auto& element : *array)
                deepest = juce::jmax (deepest, depthOf (element));
        else if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                deepest = juce::jmax (deepest, depthOf (property.value));
        else
            return 0;

        return deepest + 1;
    }

    using selkor::test::TemporaryFolder;
}

TEST (JsonBounds, MeasuresTheDepthOfValues)
{
    EXPECT_TRUE (Service::jsonDepthWithin (juce::var (3), 0));
    EXPECT_FALSE (Service::jsonDepthWithin (juce::JSON::parse ("[]"), 0));
    EXPECT_TRUE (Service::jsonDepthWithin (juce::JSON::parse ("{\"a\": [1]}"), 2));
    EXPECT_FALSE (Service::jsonDepthWithin (juce::JSON::parse ("{\"a\": [1]}"), 1));

    // Without a second argument the limit is 128 levels, and exactly 128 still passes.
    EXPECT_TRUE (Service::jsonDepthWithin (juce::JSON::parse (nested (128))));
    EXPECT_FALSE (Service::jsonDepthWithin (juce::JSON::parse (nested (129))));

    // A value built in code may contain itself.
    juce::var loop (new juce::DynamicObject());
    loop.getDynamicObject()->setProperty ("self", loop);
    // Following the loop would never end, so the check has to give up once the limit is passed.
    EXPECT_FALSE (Service::jsonDepthWithin (loop));
    // The object holds a counted reference to itself and would never be freed unless its
    // properties are cleared.
    loop.getDynamicObject()->clear();
}

TEST (JsonBounds, CountsNestingOutsideStringsTheWayTheParserReadsIt)
{
    struct Case { const char* name; juce::String text; int limit; bool within; };

    // Brackets inside strings do not count. In the escaped quote case, the backslash keeps the
    // first string open across the two brackets, while the doubled backslash in the second string
    // is a complete escape and lets the next quote close it.
    for (const auto& c : { Case { "plain", "{\"a\": [[1]]}", 3, true },
                           Case { "plain, one too deep", "{\"a\": [[1]]}", 2, false },
                           Case { "brackets in a string", "{\"pattern\": \"^[a-z]{2}[[[\"}", 1, true },
                           Case { "escaped quote", "[\"\\\"[[\", \"\\\\\"]", 1, true },
                           Case { "single quotes", "['[[[', \"x\"]", 1, true } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Service::jsonTextDepthWithin (c.text, c.limit), c.within);
    }
}

TEST (JsonBounds, NeverCountsLessNestingThanTheParserBuilds)
{
    // Texts that the parser accepts although a count that looks only at double quotes and
    // brackets would miss their nesting.
    for (const auto& text : { "[-\"," + nested (200) + ", 1]",               // "-" takes the quote as a digit
                              "[" + juce::String::repeatedString ("[-],", 200) + "0" + nested (0)
                                  + juce::String::repeatedString ("]", 201), // "-" takes "]" as a digit
                              "['\"', " + nested (200) + "]",                // a quote inside single quotes
                              "[- \t\", " + nested (200, "1") + "]" })       // white space after "-"
    {
        SCOPED_TRACE (text.substring (0, 40));
        const auto parsed = juce::JSON::parse (text);
        // Makes sure the text is a real example: the parser must accept it and build more than the
        // 128 levels.
        ASSERT_GT (depthOf (parsed), 128);
        EXPECT_FALSE (Service::jsonTextDepthWithin (text));
    }
}

TEST (JsonBounds, ReadsFilesWithinTheLimits)
{
    const TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("style.style.json");
    juce::var result;

    // Exactly 4 MiB is read; one byte more is refused.
    const auto padding = (int) Service::maxJsonFileBytes - (int) juce::String ("{\"pad\": \"\"}").length();
    ASSERT_TRUE (file.replaceWithText ("{\"pad\": \"" + juce::String::repeatedString ("x", padding) + "\"}"));
    ASSERT_EQ (file.getSize(), Service::maxJsonFileBytes);
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "");
    EXPECT_EQ (result.getProperty ("pad", {}).toString().length(), padding);

    ASSERT_TRUE (file.replaceWithText ("{\"pad\": \"" + juce::String::repeatedString ("x", padding + 1) + "\"}"));
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "style.style.json: larger than 4 MiB, not read");
    // The result still held the value from the read before; a refusal has to clear it.
    EXPECT_TRUE (result.isVoid());

    // The outer object adds a level, so 127 arrays make exactly 128 and the 128 arrays further
    // down make 129.
    ASSERT_TRUE (file.replaceWithText ("{\"a\": " + nested (127) + "}"));
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "");
    EXPECT_TRUE (result.isObject());

    ASSERT_TRUE (file.replaceWithText ("{\"a\": " + nested (128) + "}"));
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "style.style.json: nested deeper than 128 levels, not read");
    EXPECT_TRUE (result.isVoid());

    // Text that is not JSON, and a missing file, read as void without a refusal.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    // An empty message alone does not mean that a value was read; a caller has to look for void
    // too.
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "");
    EXPECT_TRUE (result.isVoid());
    EXPECT_EQ (Service::readBoundedJsonFile (temporary.folder.getChildFile ("missing.json"), result), "");
    EXPECT_TRUE (result.isVoid());
}

//==============================================================================
TEST (JsonBoundsRobustness, NumbersTheParserWouldOverflowAreRefusedBeforeIt)
{
    // The parser adds up a number's whole part in a 64-bit integer (19 digits may overflow it)
    // and its exponent in an int (10 digits may).
    // Every text accepted here is parsed too, so the sanitizer step sees what the parser does.
    const juce::String thirty ("123456789012345678901234567890");
    const auto refusal = "holds a number of more than 18 digits";

    struct Case { const char* name; juce::String text; const char* refusal; };

    // Digits are counted, not values: 18 digits always fit a 64-bit integer, whose maximum has 19.
    // Nine exponent digits likewise always fit an int, and leading zeros of the exponent are left
    // out of the count. Digits after the point, in strings and in names are not limited. After a
    // minus sign the next character counts as a digit whatever it is, and "-x" with only 13 digits
    // behind it is refused too.
    const Case cases[] {
        { "18 digits", "{\"seed\": 999999999999999999}", "" },
        { "19 digits", "{\"seed\": 9999999999999999999}", refusal },
        { "30 digits in a value", "{\"seed\": " + thirty + "}", refusal },
        { "30 digits in an array, negative", "[1, - " + thirty + "]", refusal },
        { "30 digits alone", thirty, refusal },
        { "a minus sign before a letter and digits", "[-x1234567890123]", refusal },
        { "30 digits after the point", "[0." + thirty + "]", "" },
        { "9 digits of exponent after zeros", "[1.5e-000000999999999]", "" },
        { "10 digits of exponent", "[1e1000000000]", "holds a number whose exponent has more than 9 digits" },
        { "30 digits of exponent", "[0.5E+" + thirty + "]", "holds a number whose exponent has more than 9 digits" },
        { "30 digits of exponent after a minus sign", "[- 2e" + thirty + "]", "holds a number whose exponent has more than 9 digits" },
        { "30 digits in a string and a name", "{\"" + thirty + "\": \"" + thirty + "\"}", "" },
        // The parser takes the quote for the first digit and adds up the digits after it.
        { "a minus sign before a quote", "[-\"" + thirty + "\"]", refusal },
        { "a minus sign before a word", "[-\"word\"]", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (Service::jsonTextRefusal (c.text), c.refusal);

        // Refused texts are not parsed, since the signed overflow they may cause is undefined
        // behaviour. The parsed value is dropped; only running the parser matters here.
        if (juce::String (c.refusal).isEmpty())
            juce::JSON::parse (c.text);
    }

    // The largest accepted number comes back exact, which a double could not manage: it holds
    // whole numbers reliably only up to about 16 digits.
    EXPECT_EQ ((juce::int64) juce::JSON::parse ("{\"seed\": 999999999999999999}")["seed"], (juce::int64) 999999999999999999);
}

TEST (JsonBoundsRobustness, AStyleFileHoldingAThirtyDigitNumberIsRefusedWithOneLine)
{
    const TemporaryFolder temporary;
    const auto file = temporary.folder.getChildFile ("long.style.json");
    ASSERT_TRUE (file.replaceWithText ("{\"id\": \"long\", \"seed\": 123456789012345678901234567890}"));

    // Starts with a value so that the check for void shows the refusal cleared it.
    juce::var result ("stale");
    EXPECT_EQ (Service::readBoundedJsonFile (file, result), "long.style.json: holds a number of more than 18 digits, not read");
    EXPECT_TRUE (result.isVoid());
}
