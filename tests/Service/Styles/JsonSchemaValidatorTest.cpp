/*
 * Checks the JSON Schema validator through its one result, a string that is empty for a valid
 * value and otherwise holds a path, a colon and the first problem found. Small inline schemas pin
 * the exact wording and the choice of message, and a JSON table of verdicts checks only valid
 * against invalid. The later tests use the validator object, which keeps a schema between calls,
 * so setSchema has to come before the validate calls that depend on it. The last three load the
 * shipped style schema and run it over the factory chord styles, over deliberately wrong
 * documents, and through the function that adds hints to messages.
 */
#include "Service/Styles/JsonSchemaValidator.h"
#include "Service/Styles/StyleWriting.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using Service::validateAgainstSchema;

    // Tells JUCE that the bytes are UTF-8. A plain const char* is taken as ASCII by juce::String,
    // so the two bytes \xc3\xa9 would not arrive as the single character they encode, and the
    // character counts in the table would be wrong.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    using selkor::test::parse;

    // A missing file reads as an empty string and broken JSON parses to a void var, so neither
    // throws. Callers have to check the shape of what they get where it matters.
    juce::var readJson (const juce::File& file)
    {
        return juce::JSON::parse (file.loadFileAsString());
    }

    // The folder comes from a macro set by the build, so the tests read the resources from disk.
    // juce::File expects an absolute path here.
    juce::File resources()
    {
        return juce::File (SELKOR_RESOURCES_FOLDER);
    }

    juce::var shippedSchema()
    {
        return readJson (resources().getChildFile ("styles/style.schema.json"));
    }

    // The depth counts the innermost empty array too, which is why the loop starts at 1:
    // nestedArrays (1) is [] and nestedArrays (3) is [[[]]]. The 128 and 129 rows of the message
    // table rely on this count to sit exactly on either side of the nesting limit.
    juce::var nestedArrays (int depth)
    {
        juce::var value = juce::Array<juce::var>();

        for (int i = 1; i < depth; ++i)
            value = juce::Array<juce::var> { value };

        return value;
    }
}

// The messages are compared in full, so any change of wording, quoting or number format in the
// validator has to be matched here.
TEST (JsonSchemaValidator, MessagesNameThePathAndWhatIsWrong)
{
    // The schema stays as text so that it can double as the trace label; an empty message means
    // the value is valid.
    struct Case { const char* schema; juce::var value; juce::String message; };

    // Exactly the longest text a pattern is still tried on. The bare 10000 bytes match "b" and
    // pass, while one more "b" makes 10001 and gives the "too long" message, for a value as well
    // as for a property name.
    const auto bs = juce::String::repeatedString ("b", 10000);

    // Rows worth knowing before changing a rule: numbers compare by value, so 2.0 is an integer
    // and [1, 1.0] holds a duplicate. A bound of the wrong type, such as a minimum of "5", is
    // ignored. Two accented letters are four bytes but fail minLength 3, because length counts
    // characters, whereas the pattern limit counts bytes. For oneOf, the value 1 is both an
    // integer and at least 0, so two shapes match and the message gives that count. A failure on a
    // property name or an unknown key is reported at that key's path, but a missing one at its
    // parent.
    for (const auto& c : {
             Case { R"({"type": "object"})", 3, "(root): expected object, got integer" },
             Case { R"({"type": ["object", "array"]})", 3, "(root): expected object or array, got integer" },
             Case { R"({"type": "integer"})", 2.0, "" },
             Case { R"({"type": "integer"})", 2.5, "(root): expected integer, got number" },
             Case { R"({"type": "string"})", parse ("null"), "(root): expected string, got null" },
             Case { R"({"const": "pipeline"})", "choice", "(root): must be \"pipeline\"" },
             Case { R"({"enum": ["a", 1]})", "b", "(root): 'b' is not one of a, 1" },
             Case { R"({"minimum": 5})", 3, "(root): 3 is below the minimum 5" },
             Case { R"({"maximum": 2.5})", 3, "(root): 3 is above the maximum 2.5" },
             Case { R"({"exclusiveMinimum": 3})", 3, "(root): 3 must be greater than 3" },
             Case { R"({"exclusiveMaximum": 3})", 3, "(root): 3 must be less than 3" },
             Case { R"({"multipleOf": 2})", 5, "(root): 5 is not a multiple of 2" },
             Case { R"({"minimum": "5"})", 3, "" },
             Case { R"({"pattern": "^a"})", "bab", "(root): 'bab' does not match ^a" },
             Case { R"({"minLength": 3})", utf8 ("\xc3\xa9\xc3\xa9"), utf8 ("(root): '\xc3\xa9\xc3\xa9' is shorter than 3 characters") },
             Case { R"({"maxLength": 1})", "ab", "(root): 'ab' is longer than 1 characters" },
             Case { R"({"prefixItems": [{}], "items": false})", parse ("[1, 2]"), "/1: no value is allowed here" },
             Case { R"({"minItems": 1})", parse ("[]"), "(root): needs at least 1 items, has 0" },
             Case { R"({"maxItems": 1})", parse ("[1, 2]"), "(root): allows at most 1 items, has 2" },
             Case { R"({"uniqueItems": true})", parse ("[1, 1.0]"), "(root): items must be unique, 1 appears twice" },
             Case { R"({"contains": {}})", parse ("[]"), "(root): no item matches the required shape" },
             Case { R"({"properties": {"a": {}}, "additionalProperties": false})", parse (R"({"x": 1})"), "/x: unknown property 'x'" },
             Case { R"({"required": ["kind"]})", parse ("{}"), "(root): missing required property 'kind'" },
             Case { R"({"propertyNames": {"maxLength": 2}})", parse (R"({"abc": 1})"),
                    "/abc: property name 'abc' is not allowed here ('abc' is longer than 2 characters)" },
             Case { R"({"minProperties": 1})", parse ("{}"), "(root): needs at least 1 properties, has 0" },
             Case { R"({"maxProperties": 1})", parse (R"({"a": 1, "b": 2})"), "(root): allows at most 1 properties, has 2" },
             Case { R"({"allOf": [{"properties": {"a": {}}}], "unevaluatedProperties": false})", parse (R"({"a": 1, "b": 2})"),
                    "/b: property 'b' does not belong to this shape" },
             Case { R"({"oneOf": [{"type": "integer"}, {"minimum": 0}]})", 1,
                    "(root): is ambiguous: it matches 2 of the allowed shapes, which must be exactly one" },
             Case { R"({"anyOf": []})", 1, "(root): matches none of the allowed shapes" },
             Case { R"({"not": {"type": "string"}})", "a", "(root): matches a shape that is not allowed here" },
             Case { R"({"allOf": [false]})", 1, "(root): no value is allowed here" },

             // Only the first message, properties in the document's order.
             Case { R"({"properties": {"a": {"type": "string"}, "b": {"type": "string"}}})", parse (R"({"b": 2, "a": 1})"),
                    "/b: expected string, got integer" },

             // References resolve only inside this schema, and a reference that comes back to
             // the same place ends.
             Case { R"({"$ref": "other.json#/a"})", 1, "(root): schema reference 'other.json#/a' does not resolve" },
             Case { R"({"$ref": "#foo"})", 1, "(root): schema reference '#foo' does not resolve" },
             Case { R"({"$ref": "#/"})", 1, "(root): schema reference '#/' does not resolve" },
             Case { R"({"$defs": {"x": {}}, "$ref": "#/$defs/y"})", 1, "(root): schema reference '#/$defs/y' does not resolve" },
             Case { R"({"items": [{"type": "string"}], "$ref": "#/items/1"})", 1, "(root): schema reference '#/items/1' does not resolve" },
             Case { R"({"items": [{"type": "string"}], "$ref": "#/items/0"})", 1, "(root): expected string, got integer" },
             Case { R"({"$ref": "#"})", 1, "(root): schema reference '#' loops back to itself" },
             Case { R"({"$defs": {"a": {"$ref": "#/$defs/b"}, "b": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})", 1,
                    "(root): schema reference '#/$defs/a' loops back to itself" },

             // A pattern that does not compile matches; a text too long to match safely is named.
             Case { R"({"pattern": "("})", "x", "" },
             Case { R"({"pattern": "b"})", bs, "" },
             Case { R"({"pattern": "b"})", bs + "b", "(root): text of 10001 bytes is too long to check against b" },
             Case { R"({"patternProperties": {"b": {}}})", parse ("{\"" + bs + "b\": 1}"),
                    "/" + bs + "b: text of 10001 bytes is too long to check against b" },

             Case { "{}", nestedArrays (128), "" },
             Case { "{}", nestedArrays (129), "(root): the value is nested deeper than 128 levels" } })
    {
        // All rows share one expectation, so the schema text is what tells which row failed.
        SCOPED_TRACE (c.schema);
        // The value goes first and the schema second. Both are a juce::var, so swapping them would
        // still compile.
        EXPECT_EQ (validateAgainstSchema (c.value, parse (c.schema)), c.message);
    }
}

TEST (JsonSchemaValidator, AFailedChoiceReportsTheDeepestShapeMissOverAConstantMiss)
{
    // Each branch is led by a "const" on "kind": the branch whose kind matches says what is
    // wrong further in, even though the other branch's miss comes first.
    const auto schema = parse (R"({"anyOf": [
        {"properties": {"kind": {"const": "markov"}, "table": {"type": "object"}}, "required": ["kind"]},
        {"properties": {"kind": {"const": "choice"}, "weights": {"type": "object"}}, "required": ["kind"]}]})");

    // The first branch misses at /kind and the second at /weights, both one level down, so depth
    // alone cannot decide. The constant miss ranks lower, which leaves the message about the
    // branch the document meant.
    EXPECT_EQ (validateAgainstSchema (parse (R"({"kind": "choice", "weights": [1]})"), schema),
               "/weights: expected object, got array");
    // Here both branches miss on their constant at the same depth, and the tie goes to the branch
    // listed first, hence "markov" and not "choice".
    EXPECT_EQ (validateAgainstSchema (parse (R"({"kind": "pattern"})"), schema), "/kind: must be \"markov\"");

    // oneOf chooses the same way; the deepest of two shape misses wins.
    const auto nested = parse (R"({"oneOf": [{"type": "string"}, {"properties": {"a": {"properties": {"b": {"type": "string"}}}}}]})");
    // The string branch misses at the root and the other one two levels down at /a/b, so the
    // deeper message wins although it belongs to the later branch.
    EXPECT_EQ (validateAgainstSchema (parse (R"({"a": {"b": 1}})"), nested), "/a/b: expected string, got integer");
}

TEST (JsonSchemaValidator, TheTableOfVerdictsHolds)
{
    // The same table is checked against an independent implementation by
    // json_schema_cross_check.py.
    const auto rows = readJson (juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/JsonSchemaValidator/verdicts.json"));
    // These are assertions because getArray gives a null pointer for anything but an array, and
    // the loop below dereferences it. The size check keeps an empty table from passing without
    // testing a single row.
    ASSERT_TRUE (rows.isArray());
    ASSERT_GT (rows.size(), 0);

    for (const auto& row : *rows.getArray())
    {
        SCOPED_TRACE (row["description"].toString());
        const auto message = validateAgainstSchema (row["data"], row["schema"]);
        // Only the verdict is compared: an empty message has to coincide with "valid" being true.
        // The wording is not part of the table, so it is printed on a mismatch to show why the
        // validator refused.
        EXPECT_EQ (message.isEmpty(), (bool) row["valid"]) << message;
    }
}

TEST (JsonSchemaValidator, ValidatesAgainstTheSchemaItHoldsUntilReplaced)
{
    // A fresh validator holds no schema and accepts any value, as the first expectation shows with
    // a bare 3.
    Service::JsonSchemaValidator validator;
    EXPECT_EQ (validator.validate (3), "");

    validator.setSchema (parse (R"({"type": "object", "properties": {"p": {"pattern": "^a"}}})"));
    // The 3 fails on its type at the root; the two documents after it pass the type check and
    // reach the pattern under "properties".
    EXPECT_EQ (validator.validate (3), "(root): expected object, got integer");
    EXPECT_EQ (validator.validate (parse (R"({"p": "b"})")), "/p: 'b' does not match ^a");
    EXPECT_EQ (validator.validate (parse (R"({"p": "a"})")), "");

    // Patterns compiled for one schema are not used for the next.
    validator.setSchema (parse (R"({"properties": {"p": {"pattern": "^b"}}})"));
    // The same document was refused under ^a a moment ago, so an empty message shows that the new
    // pattern is in force.
    EXPECT_EQ (validator.validate (parse (R"({"p": "b"})")), "");

    // A schema that is not an object lets every document pass.
    validator.setSchema (false);
    // This differs from false inside a schema: {"allOf": [false]} in the table above refuses the
    // value, while false handed to setSchema as the whole schema refuses nothing.
    EXPECT_EQ (validator.validate (3), "");
}

TEST (JsonSchemaValidator, EveryFactoryChordStylePassesTheShippedSchema)
{
    Service::JsonSchemaValidator validator;
    validator.setSchema (shippedSchema());

    // The search is not recursive and takes only names ending in .style.json, so a style placed in
    // a subfolder would not be counted or checked.
    const auto styles = resources().getChildFile ("styles/chord").findChildFiles (juce::File::findFiles, false, "*.style.json");
    // Stops the test when the folder is missing or incomplete, since the loop would otherwise pass
    // with nothing to check. The number has to change together with the set of factory chord
    // styles.
    ASSERT_EQ (styles.size(), 12);

    for (const auto& file : styles)
    {
        SCOPED_TRACE (file.getFileName());
        // Comparing with an empty string, not just testing for emptiness, makes a failure print
        // the path and the problem in that style.
        EXPECT_EQ (validator.validate (readJson (file)), "");
    }
}

// The refusals also show that the schema file really loaded, because a schema that is not an
// object would let these documents pass.
TEST (JsonSchemaValidator, TheShippedSchemaNamesMisplacedKeys)
{
    Service::JsonSchemaValidator validator;
    validator.setSchema (shippedSchema());

    struct Case { const char* document, * message; };

    // Most rows start from the smallest valid document, a "spec" and an "id", and spoil one thing.
    // The row with "x-notes" passes, so an unknown key is accepted at the top level with that
    // prefix, yet "x-userStyle" under "meta" still has to be a boolean. A dotted rule id such as
    // chord.walk stays one step of the path: /rules/chord.walk/kind. Adding a rule kind or an
    // origin kind to the schema changes the lists spelled out in these messages.
    for (const auto& c : {
             Case { R"({"spec": "selkor-style/1", "id": "a", "rule": {}})", "/rule: unknown property 'rule'" },
             Case { R"({"spec": "selkor-style/1", "id": 5})", "/id: expected string, got integer" },
             Case { R"({"spec": "selkor-style/1", "id": "My-Style"})", "/id: 'My-Style' does not match ^[a-z][a-z0-9-]*$" },
             Case { R"({"spec": "selkor-style/2", "id": "a"})", "/spec: must be \"selkor-style/1\"" },
             Case { R"({"spec": "selkor-style/1"})", "(root): missing required property 'id'" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "x-notes": [1]})", "" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "macros": {"chord": {"richness": 101}}})",
                    "/macros/chord/richness: 101 is above the maximum 100" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "macros": {"chord": {"scale": "Major"}, "richness": 5}})",
                    "/macros/richness: unknown property 'richness'" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "rules": {"chord.walk": {"table": {}}}})",
                    "/rules/chord.walk: missing required property 'kind'" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "rules": {"chord.walk": {"kind": "walk"}}})",
                    "/rules/chord.walk/kind: 'walk' is not one of markov, range, field, choice, positions, pattern, articulation, "
                    "pipeline, form, gate, constraint, bias, contour, nudge, table, onsets, fills, events, ops, weights, lanes" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "meta": {"x-userStyle": "yes", "tempoBand": [1]}})",
                    "/meta/x-userStyle: expected boolean, got string" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "meta": {"origin": {"kind": "robot"}}})",
                    "/meta/origin/kind: 'robot' is not one of factory, human, ai, ai-assisted, derived" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "flavours": {"dark": {"patch": []}}})",
                    "/flavours/dark/patch: expected object, got array" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "entry": {"rhythm": 1, "biases": []}})",
                    "/entry/rhythm: expected string, got integer" },
             Case { R"({"spec": "selkor-style/1", "id": "a", "roles": {"kick": 1}})", "/roles/kick: expected object, got integer" } })
    {
        // The document is the label here, since the schema is the same for all rows.
        SCOPED_TRACE (c.document);
        const auto document = parse (c.document);
        EXPECT_EQ (validator.validate (document), c.message);
    }
}

TEST (JsonSchemaValidator, TheShippedSchemaMessagesGetTheirHints)
{
    Service::JsonSchemaValidator validator;
    validator.setSchema (shippedSchema());

    // "richness" stands both where it belongs, under "chord", and one level too high; only the
    // second place is reported.
    const auto misplacedKnob = parse (R"({"spec": "selkor-style/1", "id": "a",
                                          "macros": {"chord": {"richness": 5}, "richness": 5}})");
    // The real message from validate is fed into explainSchemaError, so a change of wording on one
    // side that stops the hint from being found shows up here. The original message stays in front
    // and the hint follows in brackets.
    EXPECT_EQ (Service::explainSchemaError (misplacedKnob, validator.validate (misplacedKnob)),
               "/macros/richness: unknown property 'richness' (the knob lives at macros.chord.richness)");

    const auto ruleWithoutKind = parse (R"({"spec": "selkor-style/1", "id": "a", "rules": {"chord.walk": {"table": {}}}})");
    // The hint for a missing "kind" is tied to a rule here: the path shown is a rule id below
    // /rules.
    EXPECT_EQ (Service::explainSchemaError (ruleWithoutKind, validator.validate (ruleWithoutKind)),
               "/rules/chord.walk: missing required property 'kind' "
               "(a rule is written whole, {kind, ...}, at its dotted id: rules.family.name)");
}
