/*
 * Checks three helpers for writing styles: one makes a user id from free text, one adds a hint to
 * a schema message and one lists the differences between two documents. The tests share no state
 * and compare exact texts, so the wording of the hints and the order of the entries are fixed here
 * too.
 */
#include "Service/Styles/StyleWriting.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;
}

TEST (StyleWriting, UserIdsAreSlugsThatBeginWithALetter)
{
    struct Case { juce::String text; const char* id; };

    // Letters are lowered, and each run of other characters becomes one hyphen, dropped at either
    // end. The accented letter counts as such a character and merges with the blank after it,
    // giving "caf-style". An id that would not begin with a letter gets "user-" in front, which is
    // all that remains of "!!!".
    for (const auto& c : { Case { "My Groove", "my-groove" },
                           Case { juce::CharPointer_UTF8 ("Caf\xc3\xa9 Style"), "caf-style" },
                           Case { "5th Avenue", "user-5th-avenue" },
                           Case { "!!!", "user-" },
                           Case { "", "user-" },
                           Case { "  --Deep__House--  ", "deep-house" },
                           Case { "TB303 acid", "tb303-acid" },
                           Case { "my-style", "my-style" } })
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Service::makeUserId (c.text), c.id);
    }
}

TEST (StyleWriting, SchemaMessagesGetAHintWhereTheThingBelongs)
{
    // "swing" stands under two parts and "richness" only under the second, which shows the order
    // of the search; "flow" is under neither and gets no hint.
    const auto document = parse (R"({"macros": {"rhythm": {"swing": 5}, "chord": {"swing": 1, "richness": 5}}})");

    struct Case { const char* message, * explained; };

    for (const auto& c : {
             // The first part holding the knob is named.
             Case { "/macros/swing: unknown property 'swing'",
                    "/macros/swing: unknown property 'swing' (the knob lives at macros.rhythm.swing)" },
             Case { "/macros/richness/deep: expected number, got string",
                    "/macros/richness/deep: expected number, got string (the knob lives at macros.chord.richness)" },
             Case { "/macros/flow: unknown property 'flow'", "/macros/flow: unknown property 'flow'" },
             Case { "/rules/a.b: missing required property 'kind'",
                    "/rules/a.b: missing required property 'kind' (a rule is written whole, {kind, ...}, at its dotted id: rules.family.name)" },
             Case { "/rules/a.b: missing required property 'table'", "/rules/a.b: missing required property 'table'" },
             Case { "/id: expected string, got integer", "/id: expected string, got integer" },
             Case { "", "" } })
    {
        SCOPED_TRACE (c.message);
        EXPECT_EQ (Service::explainSchemaError (document, c.message), c.explained);
    }
}

TEST (StyleWriting, DiffListsChangesAddsAndRemovalsInKeyOrder)
{
    juce::Array<juce::var> changes;
    // Paths join keys and array positions with dots, so "b.1" is the second element of b. Arrays
    // of equal length are compared element by element.
    Service::diffDocuments (parse (R"({"a": 1, "b": [1, 2]})"), parse (R"({"a": 2, "b": [1, 3], "c": true})"), {}, changes);

    EXPECT_EQ (juce::JSON::toString (changes, true),
               R"([{"path": "a", "op": "change", "from": 1, "to": 2}, )"
               R"({"path": "b.1", "op": "change", "from": 2, "to": 3}, )"
               R"({"path": "c", "op": "add", "to": true}])");

    // Under a prefix, with removals, arrays of another length changed whole, a null value
    // left out, and numbers equal by value unchanged.
    changes.clear();
    // The op still tells the two nulls apart: "nothing" was not there before and is an add, while
    // "y" was 1 and is a change.
    Service::diffDocuments (parse (R"({"x": {"gone": [1], "n": 1, "list": [1]}, "y": 1})"),
                            parse (R"({"x": {"n": 1.0, "list": [1, 2], "nothing": null}, "y": null})"), "rules", changes);

    EXPECT_EQ (juce::JSON::toString (changes, true),
               R"([{"path": "rules.x.gone", "op": "remove", "from": [1]}, )"
               R"({"path": "rules.x.list", "op": "change", "from": [1], "to": [1, 2]}, )"
               R"({"path": "rules.x.nothing", "op": "add"}, )"
               R"({"path": "rules.y", "op": "change", "from": 1}])");
}
