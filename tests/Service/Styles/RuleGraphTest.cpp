/*
 * Checks the graph computed from a style document: which rules can be reached from its entry,
 * which are only touched by a bias, which roles are used, and a short summary of each reached
 * rule. Most tests pass a small inline document to ruleGraph and compare parts of the result as
 * JSON text, so order is checked along with content. Plain documents are walked from the entry by
 * the names their rules mention, while chord documents also start from certain rules by name. A
 * document without an object of rules gives an error object instead.
 */
#include "Service/Styles/RuleGraph.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::parse;
    using selkor::test::json;
}

TEST (RuleGraph, WalksBreadthFirstAndSummarisesEachReachedRule)
{
    const auto graph = Service::ruleGraph (parse (R"({
        "entry": {"rhythm": "p.main", "form": "roles.kick"},
        "roles": {"kick": {}, "hat": {}},
        "rules": {
            "p.main": {"kind": "pipeline", "tier": "E2", "scope": "bar", "note": "Kick on the one. Then more.",
                       "stages": [{"role": "kick", "rules": ["c.deep", "c.near"]}, {"role": "roles.hat"}]},
            "c.near": {"kind": "choice", "options": {"a": 1, "b": 2}, "note": "No. full stop"},
            "c.deep": {"kind": "choice", "next": "c.deeper", "note": "Just one sentence."},
            "c.deeper": {"kind": "choice", "again": "c.deeper"},
            "alias.near": "c.near",
            "c.unused": {"kind": "choice"}
        }})"));

    EXPECT_EQ (json (graph["entry"]), R"({"rhythm": "p.main", "form": "roles.kick"})");
    EXPECT_FALSE (graph.hasProperty ("engine"));
    // p.main is visited first, then both rules it names, and only then c.deeper, which c.deep
    // names. A depth-first walk would put c.deeper before c.near.
    EXPECT_EQ (json (graph["reachable"]), R"(["p.main", "c.deep", "c.near", "c.deeper"])");
    // alias.near refers to a reached rule, but nothing refers to it, so it stays unreachable:
    // references count in one direction only.
    EXPECT_EQ (json (graph["unreachable"]), R"(["alias.near", "c.unused"])");
    EXPECT_EQ (json (graph["biased"]), "[]");
    EXPECT_EQ (json (graph["biasedButUnreached"]), "[]");
    // One stage says "kick" and the other "roles.hat"; both forms are accepted and the prefix is
    // removed.
    EXPECT_EQ (json (graph["roles"]), R"(["kick", "hat"])");

    const auto rules = graph["rules"];
    // The note is cut before the first full stop followed by a space, so "Kick on the one. Then
    // more." loses its second sentence, while a lone sentence keeps its final stop. Role names are
    // left out of "refs".
    EXPECT_EQ (json (rules["p.main"]), R"({"kind": "pipeline", "tier": "E2", "scope": "bar", "note": "Kick on the one", "refs": ["c.deep", "c.near"]})");
    // "options" is summarised as its number of entries, here 2 for a and b.
    EXPECT_EQ (json (rules["c.near"]), R"({"kind": "choice", "note": "No", "options": 2})");
    EXPECT_EQ (json (rules["c.deep"]), R"({"kind": "choice", "note": "Just one sentence.", "refs": ["c.deeper"]})");
    // A rule naming itself is reached once and does not list itself.
    EXPECT_EQ (json (rules["c.deeper"]), R"({"kind": "choice"})");

    // The order of the properties is part of the check, since a juce::DynamicObject keeps them as
    // they were added. "engine" is missing because this is no chord document.
    const juce::StringArray keys { "entry", "reachable", "unreachable", "biased", "biasedButUnreached", "roles", "rules" };
    auto* object = graph.getDynamicObject();
    // Asserted so that the loop below does not ask for names beyond the end.
    ASSERT_EQ (object->getProperties().size(), keys.size());

    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ (object->getProperties().getName (i).toString(), keys[i]);
}

TEST (RuleGraph, APlainStringRuleRefersToTheRuleItNames)
{
    const auto graph = Service::ruleGraph (parse (R"({
        "entry": {"x": "alias.near"},
        "rules": {"alias.near": "c.near", "c.near": {"kind": "choice"}}})"));

    EXPECT_EQ (json (graph["reachable"]), R"(["alias.near", "c.near"])");
    // The rule is a bare string, so there is no kind or note to summarise, just the reference.
    EXPECT_EQ (json (graph["rules"]["alias.near"]), R"({"refs": ["c.near"]})");
}

TEST (RuleGraph, ABiasMarksItsTargetsWithoutReachingThem)
{
    const auto graph = Service::ruleGraph (parse (R"({
        "entry": {"rhythm": "p.main", "biases": ["bias.density"]},
        "rules": {
            "p.main": {"kind": "pipeline", "stages": [{"rules": ["c.drawn"]}]},
            "c.drawn": {"kind": "choice"},
            "bias.density": {"kind": "bias", "targets": [{"rule": "c.drawn"}, {"rule": "c.spare"}]},
            "c.spare": {"kind": "choice", "then": "c.onlyViaBias"},
            "c.onlyViaBias": {"kind": "choice"}
        }})"));

    // c.drawn is here because p.main draws on it, not because the bias targets it. The bias rule
    // itself is reached through the entry's "biases".
    EXPECT_EQ (json (graph["reachable"]), R"(["p.main", "bias.density", "c.drawn"])");
    EXPECT_EQ (json (graph["biased"]), R"(["c.drawn", "c.spare"])");
    // These are the biased rules minus the reached ones: c.drawn and c.spare without c.drawn.
    EXPECT_EQ (json (graph["biasedButUnreached"]), R"(["c.spare"])");
    // c.onlyViaBias is named by c.spare alone, and the walk does not enter c.spare, so its "then"
    // is not followed.
    EXPECT_EQ (json (graph["unreachable"]), R"(["c.spare", "c.onlyViaBias"])");
    // The targets are still listed as references of the bias, although the walk does not follow
    // them.
    EXPECT_EQ (json (graph["rules"]["bias.density"]["refs"]), R"(["c.drawn", "c.spare"])");
}

TEST (RuleGraph, ChordDocumentsSeedTheTrainedFieldsAndChordBiases)
{
    const auto graph = Service::ruleGraph (parse (R"({
        "entry": {"x": "c.named"},
        "rules": {
            "c.named": {"kind": "choice"},
            "bias.rich": {"kind": "bias", "macro": "chord.richness", "targets": [{"rule": "chord.density"}]},
            "bias.other": {"kind": "bias", "macro": "rhythm.density"},
            "chord.density": {"kind": "choice"},
            "chord.roleWalk": {"kind": "markov"},
            "key.scale": {"kind": "table"}
        }})"));

    // The document has no "meta", so what marks it as a chord document must lie in the rest of it.
    EXPECT_EQ (graph["engine"].toString(), "chord: the parser reads its rules by name, no pipeline walk");
    // The entry's rule comes first, then the rules seeded by name. Their order is not the
    // document's, which lists chord.density first and key.scale last. bias.rich follows because
    // its macro starts with "chord."; bias.other belongs to rhythm and stays out.
    EXPECT_EQ (json (graph["reachable"]), R"(["c.named", "key.scale", "chord.roleWalk", "chord.density", "bias.rich"])");
    EXPECT_EQ (json (graph["unreachable"]), R"(["bias.other"])");
    // "engine" sits at index 1, directly after "entry".
    EXPECT_EQ (graph.getDynamicObject()->getProperties().getName (1).toString(), "engine");
}

TEST (RuleGraph, ATrainedChordModelAloneReachesOnlyWhatTheEntryNames)
{
    const auto graph = Service::ruleGraph (parse (R"({
        "meta": {"trained": {"chord": "Pop"}},
        "entry": {"x": "c.named"},
        "rules": {"c.named": {"kind": "choice"}, "c.other": {"kind": "choice"}}})"));

    EXPECT_EQ (graph["engine"].toString(), "chord: the parser reads its rules by name, no pipeline walk");
    // The trained model brings the engine line, but none of the seeded rule names exist here, so
    // c.other gains nothing from it.
    EXPECT_EQ (json (graph["reachable"]), R"(["c.named"])");

    // A "trained" object without a chord model is no chord document.
    EXPECT_FALSE (Service::ruleGraph (parse (R"({"meta": {"trained": {"melody": "x"}}, "rules": {}})")).hasProperty ("engine"));
}

TEST (RuleGraph, OnlyReachedRulesContributeRoles)
{
    // The entry's "kick" and "roles.hat" do not count, since the entry is not a rule, and the
    // "hat" in c.two does not count because c.two is not reached. That leaves the "roles.snare" of
    // c.one.
    const auto graph = Service::ruleGraph (parse (R"({
        "entry": {"a": "kick", "b": "roles.hat", "c": "c.one"},
        "roles": {"kick": {}, "hat": {}, "snare": {}},
        "rules": {"c.one": {"kind": "choice", "role": "roles.snare", "path": "roles.kick.timing"},
                  "c.two": {"kind": "choice", "role": "hat"}}})"));

    // roles.kick.timing names a path inside a role, not a role.
    EXPECT_EQ (json (graph["roles"]), R"(["snare"])");
}

TEST (RuleGraph, ADocumentWithoutRulesGivesTheErrorGraph)
{
    // Four ways to lack rules: no such key, an array in its place, and a document that is itself
    // an array or a number.
    for (const auto* text : { R"({"entry": {}})", R"({"rules": []})", "[]", "3" })
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (json (Service::ruleGraph (parse (text))), R"({"error": "the document has no rules"})");
    }

    // Without an entry nothing is reached and no "entry" is listed.
    const auto graph = Service::ruleGraph (parse (R"({"rules": {"c.one": {"kind": "choice"}}})"));
    EXPECT_FALSE (graph.hasProperty ("entry"));
    // A missing entry is no error as long as there are rules; they are simply all unreachable.
    EXPECT_EQ (json (graph["unreachable"]), R"(["c.one"])");
}
