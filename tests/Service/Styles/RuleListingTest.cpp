/*
 * Pins down three reduced readings of a style document: pruning its rules by reach from the entry
 * and by tier, eliding long option lists, and listing how two documents differ. The tests parse
 * JSON literals, call one function and compare serialised text or joined key names, so key order
 * counts as much as content. juce::var holds objects by reference, which is why the pruning and
 * eliding tests serialise the source first and compare it again at the end: an edit made through a
 * view would show up there.
 */
#include "Service/Styles/RuleListing.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;
    using selkor::test::json;

    // One joined string checks names and order together, so a rule listed in the wrong place fails
    // like a missing one.
    juce::String keys (const juce::var& object)
    {
        return Service::propertyNames (object).joinIntoString (",");
    }

    // Two rules the entry reaches (tiers E1 and E3), two it does not (tier E2 and none).
    const char* const tieredStyle = R"({
        "entry": {"rhythm": "p.main"},
        "rules": {
            "p.main": {"kind": "pipeline", "tier": "E1", "stages": [{"draw": "c.drawn"}]},
            "c.drawn": {"kind": "choice", "tier": "E3"},
            "c.spare": {"kind": "choice", "tier": "E2"},
            "c.untiered": {"kind": "choice"}
        },
        "meta": {}})";
}

TEST (RuleListing, PruningSaysHowManyRulesItLeftOutAndWhy)
{
    const auto document = parse (tieredStyle);
    const auto before = json (document);

    // An empty tier list means no tier filter, not a filter that rejects everything.
    struct Case { bool reachOnly; juce::StringArray tiers; const char* rules; const char* pruned; };

    // A rule has to pass both filters when both are on, and it is counted once even if it fails
    // both. In the third case c.drawn falls out by tier, c.spare by reach and c.untiered by both,
    // giving 3. A rule without a tier fails a tier filter.
    for (const auto& c : { Case { true, {}, "p.main,c.drawn", "2 rules not shown (not reached from entry)" },
                           Case { false, { "E1", "E2" }, "p.main,c.spare", "2 rules not shown (not tier E1/E2)" },
                           Case { true, { "E1", "E2" }, "p.main",
                                  "3 rules not shown (not reached from entry or not tier E1/E2)" },
                           Case { false, { "E1", "E2", "E3" }, "p.main,c.drawn,c.spare",
                                  "1 rules not shown (not tier E1/E2/E3)" } })
    {
        SCOPED_TRACE (c.pruned);
        const auto view = Service::pruneRules (document, c.reachOnly, c.tiers);
        EXPECT_EQ (keys (view["rules"]), c.rules);
        // The note is appended after the document's own keys, and entry and meta survive the
        // pruning.
        EXPECT_EQ (keys (view), juce::String ("entry,rules,meta,x-pruned"));
        EXPECT_EQ (view["x-pruned"].toString(), c.pruned);
    }

    EXPECT_EQ (json (document), before);
}

TEST (RuleListing, PruningNothingAddsNoNote)
{
    const auto reached = parse (R"({"entry": {"x": "c.one"}, "rules": {"c.one": {"kind": "choice", "tier": "E1"}}})");

    // c.one is reached and has tier E1, so nothing is dropped and the x-pruned key must be absent
    // rather than report 0 rules.
    for (const auto& view : { Service::pruneRules (reached, true, {}), Service::pruneRules (reached, true, { "E1" }),
                              Service::pruneRules (reached, false, {}) })
        EXPECT_EQ (json (view), json (reached));

    // Without filters the document itself comes back; without rules, a copy.
    EXPECT_EQ (Service::pruneRules (reached, false, {}).getDynamicObject(), reached.getDynamicObject());
    EXPECT_EQ (json (Service::pruneRules (parse (R"({"rules": 3})"), true, {})), R"({"rules": 3})");
    EXPECT_EQ (Service::pruneRules (parse ("[1]"), true, {}).size(), 1);
}

TEST (RuleListing, RulesWithManyOptionsAndCorpusBanksAreSummarised)
{
    const auto document = parse (R"({"rules": {
        "c.three": {"kind": "choice", "options": {"a": 1, "b": 1, "c": 1}},
        "c.four": {"note": "Busy.", "scope": "bar", "kind": "choice", "tier": "E2", "source": "x", "other": 1,
                   "options": {"a": 1, "b": 1, "c": 1, "d": 1}},
        "c.list": {"kind": "positions", "options": [1, 2, 3, 4]},
        "corpus.bank": {"kind": "form"},
        "corpus.plain": "text",
        "c.none": {"kind": "choice", "options": 7}
    }})");
    const auto before = json (document);
    // The limit is inclusive: three options stay as they are, four are elided.
    const auto view = Service::elideRuleOptions (document, 3);

    EXPECT_EQ (keys (view["rules"]), "c.three,c.four,c.list,corpus.bank,corpus.plain,c.none");
    EXPECT_EQ (json (view["rules"]["c.three"]), json (document["rules"]["c.three"]));
    // A summary has its own field order, whatever the order in the document, and drops keys it
    // does not know, here the one called other.
    EXPECT_EQ (json (view["rules"]["c.four"]), R"({"kind": "choice", "tier": "E2", "source": "x", "scope": "bar", "note": "Busy.", )"
                                                R"("elided": "4 options elided; expand=true reads them"})");
    EXPECT_EQ (json (view["rules"]["c.list"]), R"({"kind": "positions", "elided": "4 options elided; expand=true reads them"})");
    // A corpus object is summarised even with 0 options; a corpus entry that is plain text passes
    // through.
    EXPECT_EQ (json (view["rules"]["corpus.bank"]), R"({"kind": "form", "elided": "0 options elided; expand=true reads them"})");
    EXPECT_EQ (view["rules"]["corpus.plain"].toString(), "text");
    EXPECT_EQ (json (view["rules"]["c.none"]), json (document["rules"]["c.none"]));
    EXPECT_EQ (json (document), before);
}

TEST (RuleListing, TheDifferenceListRunsFromTheFirstDocumentToTheSecond)
{
    // a exists only in the first document and carries from, b.c differs and carries both values, d
    // exists only in the second and carries to.
    const auto changes = Service::styleDiff (parse (R"({"a": 1, "b": {"c": 2}})"), parse (R"({"b": {"c": 3}, "d": true})"));

    EXPECT_EQ (json (changes), R"([{"path": "a", "op": "remove", "from": 1}, {"path": "b.c", "op": "change", "from": 2, "to": 3}, )"
                               R"({"path": "d", "op": "add", "to": true}])");
    EXPECT_EQ (json (Service::styleDiff (parse ("[1]"), parse ("[1]"))), "[]");
}
