/*
 * Pins down the plain functions that change and read style documents, without a loader or files.
 * applyStylePatch() follows merge-patch rules but also takes dotted paths as keys, valueAtPath()
 * reads with similar paths, mergeStyle() lays a child over its base, and flavourPatchOf() picks
 * out a stored patch. Documents are compared as JSON text, which makes key order part of the
 * expected result. The functions must hand back independent copies, since juce::var values share
 * their objects and arrays when copied.
 */
#include "Service/Styles/StylePatch.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parseValid;
    using selkor::test::json;

    // All fields are JSON text except name and errors. Cases that leave errors out expect an empty
    // list, so an unexpected complaint fails them too; several messages would be joined with "|".
    struct PatchCase
    {
        const char* name;
        const char* target;
        const char* patch;
        const char* result;
        const char* errors = "";
    };

    void expectPatch (const PatchCase& c)
    {
        SCOPED_TRACE (c.name);
        const auto target = parseValid (c.target);
        const auto patch = parseValid (c.patch);
        // Both inputs are printed before the call, because a later comparison of the vars
        // themselves would miss a change made inside a shared object.
        const auto targetText = json (target);
        const auto patchText = json (patch);

        juce::StringArray errors;
        const auto result = Service::applyStylePatch (target, patch, &errors);

        EXPECT_EQ (json (result), c.result);
        EXPECT_EQ (errors.joinIntoString ("|"), c.errors);
        EXPECT_EQ (json (target), targetText);
        EXPECT_EQ (json (patch), patchText);
    }
}

// Rule ids contain dots themselves, so "rules.chord.density.w" can be split in more than one way.
// The existing document decides, and for a new rule the value does.
TEST (StylePatch, AddressesRulesByTheirDottedIds)
{
    // With both "chord" and "chord.density" present, the longer key is taken and w changes from 1
    // to 2 there, leaving the nested one at 1. For a path that does not exist yet, a value with a
    // "kind" is taken as a whole rule and stored under "fam.name"; without "kind" the same path
    // becomes nested objects.
    for (const auto& c : {
             PatchCase { "a whole rule lands at its dotted id",
                         "{\"rules\": {\"chord.density\": {\"kind\": \"choice\"}}}",
                         "{\"rules.fam.name\": {\"kind\": \"bias\", \"x\": 1}}",
                         "{\"rules\": {\"chord.density\": {\"kind\": \"choice\"}, \"fam.name\": {\"kind\": \"bias\", \"x\": 1}}}" },
             PatchCase { "anything else nests",
                         "{\"rules\": {}}",
                         "{\"rules.fam.name\": {\"x\": 1}}",
                         "{\"rules\": {\"fam\": {\"name\": {\"x\": 1}}}}" },
             PatchCase { "a field of an existing dotted rule",
                         "{\"rules\": {\"chord.density\": {\"kind\": \"choice\", \"w\": 1, \"p\": 2}}}",
                         "{\"rules.chord.density.w\": 3}",
                         "{\"rules\": {\"chord.density\": {\"kind\": \"choice\", \"w\": 3, \"p\": 2}}}" },
             PatchCase { "the longest existing dotted key wins",
                         "{\"rules\": {\"chord\": {\"density\": {\"w\": 1}}, \"chord.density\": {\"w\": 1}}}",
                         "{\"rules.chord.density.w\": 2}",
                         "{\"rules\": {\"chord\": {\"density\": {\"w\": 1}}, \"chord.density\": {\"w\": 2}}}" },
             PatchCase { "an existing dotted key is a plain key",
                         "{\"macros.chord\": 1}",
                         "{\"macros.chord\": 2}",
                         "{\"macros.chord\": 2}" },
             PatchCase { "a scalar in the way is replaced",
                         "{\"macros\": 5}",
                         "{\"macros.chord.richness\": 40}",
                         "{\"macros\": {\"chord\": {\"richness\": 40}}}" },
             PatchCase { "objects inside merge key by key",
                         "{\"macros\": {\"chord\": {\"richness\": 1, \"flow\": 2}}}",
                         "{\"macros\": {\"chord\": {\"flow\": null, \"natural\": 3}}}",
                         "{\"macros\": {\"chord\": {\"richness\": 1, \"natural\": 3}}}" } })
        expectPatch (c);
}

// Inside an array a path piece is an index, and the valid range includes the size itself, which
// means append.
TEST (StylePatch, AddressesArrayElementsByIndex)
{
    const auto* target = "{\"a\": [{\"x\": 1}, 2, 3]}";

    // The array has three elements, so a.3 appends and a.4 is an error that leaves it alone. An
    // error concerns its own key: "a.1.b.c" fails, yet "c" in the same patch is still set. A
    // single piece below a scalar element, or an empty piece at the end, is skipped without an
    // error. The index 99999999999 does not fit an int, so it has to be reported as too large and
    // not wrap round to a valid one.
    for (const auto& c : {
             PatchCase { "the size appends", target, "{\"a.3\": 4}", "{\"a\": [{\"x\": 1}, 2, 3, 4]}" },
             PatchCase { "null removes", target, "{\"a.1\": null}", "{\"a\": [{\"x\": 1}, 3]}" },
             PatchCase { "null at the size does nothing", target, "{\"a.3\": null}", "{\"a\": [{\"x\": 1}, 2, 3]}" },
             PatchCase { "an element is replaced", target, "{\"a.1\": [7]}", "{\"a\": [{\"x\": 1}, [7], 3]}" },
             PatchCase { "an object element merges", target, "{\"a.0\": {\"y\": 2}}", "{\"a\": [{\"x\": 1, \"y\": 2}, 2, 3]}" },
             PatchCase { "a path through an element", target, "{\"a.0.x\": 5}", "{\"a\": [{\"x\": 5}, 2, 3]}" },
             PatchCase { "past the size", target, "{\"a.4\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}",
                         "a.4: index 4 is out of range (3 elements; 3 appends)" },
             PatchCase { "a piece too long for an int", target, "{\"a.99999999999\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}",
                         "a.99999999999: index 99999999999 is out of range (3 elements; 3 appends)" },
             PatchCase { "not an index in the middle", target, "{\"a.x.b\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}",
                         "a.x.b: 'x' is not an index of that array (3 elements)" },
             PatchCase { "through a scalar element", target, "{\"a.1.b.c\": 1, \"c\": 2}", "{\"a\": [{\"x\": 1}, 2, 3], \"c\": 2}",
                         "a.1.b.c: the path resolves to nothing" },
             PatchCase { "a last piece at a scalar element is ignored", target, "{\"a.1.b\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}" },
             PatchCase { "an empty piece names nothing", target, "{\"b..c\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}",
                         "b..c: the path resolves to nothing" },
             PatchCase { "an empty last piece is ignored", target, "{\"a.0.\": 1, \"b.c.\": 1}", "{\"a\": [{\"x\": 1}, 2, 3]}" } })
        expectPatch (c);
}

// Values follow RFC 7396 with one difference: nulls inside a newly added object are kept, where
// the standard would strip them. This also holds when the new object replaces a scalar, as "a"
// shows.
TEST (StylePatch, FollowsMergePatchRulesForValues)
{
    for (const auto& c : {
             PatchCase { "null deletes", "{\"a\": 1, \"b\": 2}", "{\"a\": null}", "{\"b\": 2}" },
             PatchCase { "null at a missing key changes nothing", "{\"b\": 2}", "{\"a\": null, \"c.d\": null}", "{\"b\": 2}" },
             PatchCase { "null below a scalar changes nothing", "{\"b\": 2}", "{\"b.c\": null}", "{\"b\": 2}" },
             PatchCase { "a new object keeps its nulls", "{\"a\": 1}", "{\"a\": {\"x\": null}, \"b\": {\"y\": null}}",
                         "{\"a\": {\"x\": null}, \"b\": {\"y\": null}}" },
             PatchCase { "replacing keeps the key's place", "{\"a\": 1, \"b\": 2}", "{\"c\": 3, \"a\": 4}", "{\"a\": 4, \"b\": 2, \"c\": 3}" },
             PatchCase { "an array patch replaces the target", "{\"a\": 1}", "[1, 2]", "[1, 2]" },
             PatchCase { "a target that is no object starts empty", "[1]", "{\"a\": 1}", "{\"a\": 1}" } })
        expectPatch (c);

    // A patch that is no object replaces the target outright, whatever the target was.
    EXPECT_EQ (json (Service::applyStylePatch (parseValid ("{\"a\": 1}"), 7)), "7");

    // Without an error list the merge is silent and still applies what it can.
    EXPECT_EQ (json (Service::applyStylePatch (parseValid ("{\"a\": [1]}"), parseValid ("{\"a.5\": 1, \"b\": 2}"))),
               "{\"a\": [1], \"b\": 2}");
}

// The result is changed at two places, one that came from the target alone and one from the patch
// alone. Those are the parts an implementation could most easily pass on by reference.
TEST (StylePatch, ResultSharesNothingWithItsArguments)
{
    const auto target = parseValid ("{\"keep\": {\"deep\": [1, {\"x\": 1}]}}");
    const auto patch = parseValid ("{\"new\": {\"deep\": [2]}}");
    const auto result = Service::applyStylePatch (target, patch);

    // The var is const, but that protects only the handle; the array and object behind it can
    // still be changed.
    result["keep"]["deep"].getArray()->getReference (1).getDynamicObject()->setProperty ("x", 9);
    result["new"]["deep"].getArray()->add (3);

    EXPECT_EQ (json (target), "{\"keep\": {\"deep\": [1, {\"x\": 1}]}}");
    EXPECT_EQ (json (patch), "{\"new\": {\"deep\": [2]}}");
}

// Reading picks the longest existing key, as patching does: "rules.chord.density" gives the dotted
// rule {"w": 2}, while "rules.chord" gives the nested object.
TEST (StylePatch, ReadsValuesAtDottedPaths)
{
    const auto document = parseValid ("{\"rules\": {\"chord\": {\"density\": 1}, \"chord.density\": {\"w\": 2}}, "
                                      "\"list\": [10, {\"x\": 11}]}");

    struct Case { const char* path; const char* value; };

    // Reading is more lenient than patching. Outer spaces are trimmed and an empty piece is
    // skipped, so "list..0" finds 10, whereas a patch reports "b..c". A path that leads nowhere
    // gives a void var, printed as null, with no error; index 2 is already past the two elements
    // of list.
    for (const auto& c : { Case { "rules.chord.density.w", "2" },
                           Case { "rules.chord.density", "{\"w\": 2}" },
                           Case { "rules.chord", "{\"density\": 1}" },
                           Case { " list.1.x ", "11" },
                           Case { "list..0", "10" },
                           Case { "list.2", "null" },
                           Case { "list.x", "null" },
                           Case { "rules.missing", "null" },
                           Case { "list.0.x", "null" } })
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (json (Service::valueAtPath (document, c.path)), c.value);
    }

    // With nothing left after trimming and skipping, the path means the whole document.
    for (const auto* blank : { "", "  ", " . " })
    {
        SCOPED_TRACE (juce::String ("'") + blank + "'");
        const auto whole = Service::valueAtPath (document, blank);
        EXPECT_EQ (json (whole), json (document));
        // The whole document is returned as a copy as well, so removing a key from it must not
        // reach the original.
        whole.getDynamicObject()->removeProperty ("list");
        EXPECT_TRUE (document.hasProperty ("list"));
    }
}

// Inheritance differs from patching in two points: a rule whose "kind" changes is taken over
// whole, since the fields of the old kind would make no sense in the new one, and "options" may
// replace instead of merge.
TEST (StylePatch, MergesStylesForInheritance)
{
    struct Case { const char* name; const char* base; const char* overlay; bool optionsRule; const char* result; };

    // With the options rule on, sharing a name decides. {"b", "c"} over {"a", "b"} has b in
    // common, so the result keeps a, takes b as 5 and adds c. {"c"} over {"a", "b"} shares nothing
    // and replaces the lot, and so does an empty object. With the rule off, options merge like
    // other objects. Keys of the base keep their place and new ones follow.
    for (const auto& c : {
             Case { "a rule that changes kind is replaced whole",
                    "{\"r\": {\"kind\": \"markov\", \"order\": 2}}", "{\"r\": {\"kind\": \"range\", \"min\": 1}}", true,
                    "{\"r\": {\"kind\": \"range\", \"min\": 1}}" },
             Case { "the same kind merges",
                    "{\"r\": {\"kind\": \"range\", \"max\": 2}}", "{\"r\": {\"kind\": \"range\", \"min\": 1}}", true,
                    "{\"r\": {\"kind\": \"range\", \"max\": 2, \"min\": 1}}" },
             Case { "options with only new names replace",
                    "{\"options\": {\"a\": 1, \"b\": 2}}", "{\"options\": {\"c\": 3}}", true,
                    "{\"options\": {\"c\": 3}}" },
             Case { "empty options replace",
                    "{\"options\": {\"a\": 1}}", "{\"options\": {}}", true,
                    "{\"options\": {}}" },
             Case { "options sharing a name merge",
                    "{\"options\": {\"a\": 1, \"b\": 2}}", "{\"options\": {\"b\": 5, \"c\": 3}}", true,
                    "{\"options\": {\"a\": 1, \"b\": 5, \"c\": 3}}" },
             Case { "without the options rule, options merge",
                    "{\"options\": {\"a\": 1}}", "{\"options\": {\"c\": 3}}", false,
                    "{\"options\": {\"a\": 1, \"c\": 3}}" },
             Case { "arrays replace and new keys are appended",
                    "{\"a\": [1, 2], \"b\": 1}", "{\"c\": 1, \"a\": [3]}", true,
                    "{\"a\": [3], \"b\": 1, \"c\": 1}" },
             Case { "an overlay that is no object wins",
                    "{\"a\": 1}", "[1]", true, "[1]" } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (json (Service::mergeStyle (parseValid (c.base), parseValid (c.overlay), c.optionsRule)), c.result);
    }

    // The three keys cover the three origins of a value: base alone, overlay alone, and an overlay
    // value placed inside a merged object.
    const auto base = parseValid ("{\"keep\": {\"x\": [1]}, \"both\": {\"y\": 1}}");
    const auto overlay = parseValid ("{\"both\": {\"z\": {\"w\": 1}}, \"new\": {\"v\": 1}}");
    const auto merged = Service::mergeStyle (base, overlay, true);
    merged["keep"]["x"].getArray()->add (2);
    merged["both"]["z"].getDynamicObject()->setProperty ("w", 2);
    merged["new"].getDynamicObject()->setProperty ("v", 2);
    EXPECT_EQ (json (base), "{\"keep\": {\"x\": [1]}, \"both\": {\"y\": 1}}");
    EXPECT_EQ (json (overlay), "{\"both\": {\"z\": {\"w\": 1}}, \"new\": {\"v\": 1}}");
}

// A flavour's patch lies at flavours.<name>.patch and counts only if it is an object. The array
// under "odd", an unknown name and an empty name give a void var, so callers can test one
// condition.
TEST (StylePatch, ReadsTheFlavourPatchOfADocument)
{
    const auto document = parseValid ("{\"flavours\": {\"dark\": {\"patch\": {\"a\": 1}}, \"odd\": {\"patch\": [1]}}}");

    EXPECT_EQ (json (Service::flavourPatchOf (document, "dark")), "{\"a\": 1}");
    EXPECT_TRUE (Service::flavourPatchOf (document, "odd").isVoid());
    EXPECT_TRUE (Service::flavourPatchOf (document, "missing").isVoid());
    EXPECT_TRUE (Service::flavourPatchOf (document, "").isVoid());

    // A second call must still read 1, so the first returned a copy and not the object inside the
    // document.
    Service::flavourPatchOf (document, "dark").getDynamicObject()->setProperty ("a", 2);
    EXPECT_EQ (json (Service::flavourPatchOf (document, "dark")), "{\"a\": 1}");
}
