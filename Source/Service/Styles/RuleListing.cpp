/*
 * Makes shorter copies of a style document and lists the changes between two. pruneRules removes
 * whole rules, using ruleGraph to learn what the entry reaches, while elideRuleOptions keeps each
 * rule but replaces bulky ones with a summary. Both clone before editing, because a juce::var
 * shares its object and an edit would otherwise show in the caller's document. styleDiff leaves
 * the comparison to diffDocuments.
 */
#include "Service/Styles/RuleListing.h"

#include "Service/Styles/RuleGraph.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleWriting.h"

namespace Service
{
namespace
{
    // Both filters with tiers 1 and 2 give "not reached from entry or not tier 1/2".
    juce::String pruneReasons (bool reachOnly, const juce::StringArray& tiers)
    {
        juce::StringArray reasons;

        if (reachOnly)
            reasons.add ("not reached from entry");

        if (! tiers.isEmpty())
            reasons.add ("not tier " + tiers.joinIntoString ("/"));

        return reasons.joinIntoString (" or ");
    }

    // Options may be an object or an array; anything else counts as none.
    int optionCount (const juce::var& rule)
    {
        const auto options = rule.getProperty ("options", {});

        if (auto* object = options.getDynamicObject())
            return object->getProperties().size();

        if (auto* array = options.getArray())
            return array->size();

        return 0;
    }

    juce::var ruleSummary (const juce::var& rule, int count)
    {
        auto* summary = new juce::DynamicObject();
        juce::var result (summary);

        for (const auto* key : { "kind", "tier", "source", "scope", "note" })
            if (const auto* value = childProperty (rule, key))
                summary->setProperty (key, *value);

        summary->setProperty ("elided", juce::String (count) + " options elided; expand=true reads them");
        return result;
    }
}

juce::var pruneRules (const juce::var& document, bool reachOnly, const juce::StringArray& tiers)
{
    // With nothing to filter, the result shares the caller's object instead of being a clone.
    if (! isObject (document) || (! reachOnly && tiers.isEmpty()))
        return document;

    auto copy = document.clone();
    auto* rules = copy.getProperty ("rules", {}).getDynamicObject();

    if (rules == nullptr)
        return copy;

    // The graph is built only when asked for, and from the full document, before any rule is
    // removed.
    const auto reachable = reachOnly ? elementTexts (ruleGraph (document).getProperty ("reachable", {}))
                                     : juce::StringArray();

    // Ids are gathered first and removed afterwards, since removing a property during the loop
    // would disturb the set being iterated.
    juce::StringArray pruned;

    for (const auto& rule : rules->getProperties())
    {
        const auto id = rule.name.toString();
        const auto* tier = childProperty (rule.value, "tier");

        // A rule must pass each filter given: one that is reached but has another tier is still
        // left out.
        if ((reachOnly && ! reachable.contains (id))
            || (! tiers.isEmpty() && ! tiers.contains (tier != nullptr ? scalarText (*tier) : juce::String())))
            pruned.add (id);
    }

    if (pruned.isEmpty())
        return copy;

    for (const auto& id : pruned)
        rules->removeProperty (id);

    copy.getDynamicObject()->setProperty ("x-pruned", juce::String (pruned.size()) + " rules not shown ("
                                                          + pruneReasons (reachOnly, tiers) + ")");
    return copy;
}

juce::var elideRuleOptions (const juce::var& document, int threshold)
{
    if (! isObject (document))
        return document;

    auto copy = document.clone();
    auto* rules = copy.getProperty ("rules", {}).getDynamicObject();

    if (rules == nullptr)
        return copy;

    // Replacing a property's value keeps its place among the rules.
    for (const auto& id : propertyNames (copy.getProperty ("rules", {})))
    {
        const auto rule = rules->getProperty (id);

        if (! isObject (rule))
            continue;

        const auto count = optionCount (rule);

        // The limit is exclusive: with a threshold of 8, a rule with 8 options stays whole and one
        // with 9 is summarised. Ids starting with "corpus." are summarised whatever their count.
        if (id.startsWith ("corpus.") || count > threshold)
            rules->setProperty (id, ruleSummary (rule, count));
    }

    return copy;
}

juce::var styleDiff (const juce::var& a, const juce::var& b)
{
    juce::Array<juce::var> changes;
    // The comparison starts with an empty path, the top of both documents.
    diffDocuments (a, b, {}, changes);
    return changes;
}
}
