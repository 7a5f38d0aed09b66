/*
 * Checks the strict JSON lookups: what counts as a number, how properties are found, and which
 * default tempo a style ends up with. juce::var converts freely between types, so these tests
 * insist that a boolean or a text is no number even where a conversion would give one. The tempo
 * test shows the same strictness, falling to the band or to 0 when a value has the wrong type.
 */
#include "Service/Styles/StyleJsonLookups.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;
}

TEST (StyleJsonLookups, NumbersAreIntsAndDoublesButNeverBooleansOrTexts)
{
    struct Case { juce::var value; bool isNumber; double read; };

    // The cast comes before the shift because 1 << 40 does not fit a 32-bit int. The -1.0 fallback
    // differs from what juce::var would convert to: true would read as 1 and the text 3 as 3.
    for (const auto& c : { Case { juce::var (3), true, 3.0 },
                           Case { juce::var ((juce::int64) 1 << 40), true, 1099511627776.0 },
                           Case { juce::var (2.5), true, 2.5 },
                           Case { juce::var (true), false, -1.0 },
                           Case { juce::var ("3"), false, -1.0 },
                           Case { juce::var(), false, -1.0 },
                           Case { parse ("[1]"), false, -1.0 },
                           Case { parse ("{\"a\": 1}"), false, -1.0 } })
    {
        SCOPED_TRACE (juce::JSON::toString (c.value, true));
        EXPECT_EQ (selkor::isJsonNumber (c.value), c.isNumber);
        EXPECT_EQ (selkor::getJsonNumber (c.value, -1.0), c.read);
    }
}

TEST (StyleJsonLookups, FindsPropertiesOnlyOnObjects)
{
    const auto object = parse ("{\"a\": 1, \"b\": {\"c\": [1, 2]}}");

    // Stops the test on a null result, since the next line dereferences it.
    ASSERT_NE (selkor::findJsonProperty (object, "a"), nullptr);
    EXPECT_EQ ((int) *selkor::findJsonProperty (object, "a"), 1);
    EXPECT_EQ (selkor::findJsonProperty (object, "missing"), nullptr);
    EXPECT_EQ (selkor::findJsonProperty (object, ""), nullptr);

    for (const auto& notAnObject : { parse ("[1, 2]"), juce::var ("text"), juce::var() })
        EXPECT_EQ (selkor::findJsonProperty (notAnObject, "a"), nullptr);

    // The copy shares its array with the document.
    const auto b = selkor::getJsonPropertyByName (object, "b");
    EXPECT_EQ (b.getProperty ("c", {}).getArray(), object["b"]["c"].getArray());
    // This lookup returns a value, not a pointer, so a miss is a void var.
    EXPECT_TRUE (selkor::getJsonPropertyByName (object, "").isVoid());
    EXPECT_TRUE (selkor::getJsonPropertyByName (object, "missing").isVoid());
    EXPECT_TRUE (selkor::getJsonPropertyByName (juce::var ("text"), "a").isVoid());
}

TEST (StyleJsonLookups, DefaultTempoComesFromTheNumberOrTheBand)
{
    struct Case { const char* style; double tempo; };

    // A numeric tempoDefault wins even at 0 or below. Otherwise the band gives the middle of its
    // first two values, (118 + 126) / 2 = 122, and a third is ignored. A band with a low end of 0,
    // a single value or a text in it gives 0.0.
    for (const auto& c : { Case { R"({"meta": {"tempoDefault": 128}})", 128.0 },
                           Case { R"({"meta": {"tempoDefault": 0, "tempoBand": [118, 126]}})", 0.0 },
                           Case { R"({"meta": {"tempoDefault": -5}})", -5.0 },
                           Case { R"({"meta": {"tempoDefault": "140", "tempoBand": [118, 126]}})", 122.0 },
                           Case { R"({"meta": {"tempoDefault": true, "tempoBand": [100, 110]}})", 105.0 },
                           Case { R"({"meta": {"tempoBand": [118, 126]}})", 122.0 },
                           Case { R"({"meta": {"tempoBand": [118, 126, 200]}})", 122.0 },
                           Case { R"({"meta": {"tempoBand": [0, 140]}})", 0.0 },
                           Case { R"({"meta": {"tempoBand": [120]}})", 0.0 },
                           Case { R"({"meta": {"tempoBand": ["120", 130]}})", 0.0 },
                           Case { R"({"meta": {}})", 0.0 },
                           Case { R"({"meta": 120})", 0.0 },
                           Case { R"({"name": "no meta"})", 0.0 } })
    {
        SCOPED_TRACE (c.style);
        EXPECT_EQ (selkor::styleDefaultTempo (parse (c.style)), c.tempo);
    }
}
