/*
 * Works out which rules of a style document can come into play and reports it as one object. A
 * work list is seeded from the entry, plus the rules a chord document uses without naming them
 * there, and is then walked breadth first, with classifyReferencedNames finding the rule and role
 * names inside each rule. What bias rules name is noted but not followed. Comparing the reached
 * ids with all rule ids gives the leftover lists at the end.
 */
#include "Service/Styles/RuleGraph.h"

#include "Service/Styles/StyleDocumentWalk.h"

namespace Service
{
namespace
{
    // The chord parser reads these rules by name, whatever the entry says.
    const char* const trainedChordFields[] = { "key.scale", "chord.roleWalk", "chord.substitution",
                                               "chord.density", "chord.voiceLeading", "chord.degreeWeights" };

    // Either sign suffices: a "chord" entry under meta.trained, or a rule with the id
    // "chord.roleWalk".
    bool isChordDocument (const juce::var& document, const juce::StringArray& ruleIds)
    {
        const auto* meta = childProperty (document, "meta");
        const auto* trained = meta != nullptr ? childProperty (*meta, "trained") : nullptr;

        return (trained != nullptr && hasNamedProperty (*trained, "chord")) || ruleIds.contains ("chord.roleWalk");
    }

    /** The first sentence: a note may go on at length, a listing wants one line. */
    juce::String firstSentence (const juce::String& note)
    {
        // Cuts at the first period followed by a blank and drops that period: "Walks roles. Keep
        // it sparse." becomes "Walks roles". A note without such a break is kept whole.
        return note.contains (". ") ? note.upToFirstOccurrenceOf (". ", false, false) : note;
    }

    juce::var ruleSummary (const juce::var& rule, const juce::StringArray& refs)
    {
        auto* summary = new juce::DynamicObject();
        // The var takes the counted reference at once, so the object is released on whichever path
        // the function ends.
        juce::var result (summary);

        if (isObject (rule))
        {
            for (const auto* key : { "kind", "tier", "scope" })
                if (const auto* value = childProperty (rule, key))
                    summary->setProperty (key, *value);

            if (hasNamedProperty (rule, "note"))
                summary->setProperty ("note", firstSentence (propertyText (rule, "note")));

            if (auto* options = rule.getProperty ("options", {}).getDynamicObject())
                summary->setProperty ("options", options->getProperties().size());
        }

        if (! refs.isEmpty())
            summary->setProperty ("refs", textArray (refs));

        return result;
    }
}

juce::var ruleGraph (const juce::var& document)
{
    const auto* rules = childProperty (document, "rules");
    auto* graph = new juce::DynamicObject();
    juce::var result (graph);

    // Without rules the error is the only key, so callers can test for it before reading the
    // lists.
    if (rules == nullptr || ! isObject (*rules))
    {
        graph->setProperty ("error", "the document has no rules");
        return result;
    }

    const auto ruleIds = propertyNames (*rules);
    const auto* rolesValue = childProperty (document, "roles");
    const auto roleNames = rolesValue != nullptr ? propertyNames (*rolesValue) : juce::StringArray();

    // Roles named by the entry itself are collected only to be dropped; the "roles" list reports
    // what reached rules name.
    juce::StringArray work, ignoredRoles;

    if (const auto* entry = childProperty (document, "entry"))
    {
        classifyReferencedNames (*entry, ruleIds, roleNames, work, ignoredRoles);
        graph->setProperty ("entry", *entry);
    }

    if (isChordDocument (document, ruleIds))
    {
        // An id is seeded only when the document has that rule, so the walk does not report rules
        // that do not exist.
        for (const auto* field : trainedChordFields)
            if (ruleIds.contains (field))
                work.addIfNotAlreadyThere (field);

        // A chord document's bias rules count as reached when their macro starts with "chord.",
        // even if neither the entry nor another rule names them.
        for (const auto& id : ruleIds)
        {
            const auto& rule = rules->getProperty (id, {});

            if (propertyText (rule, "kind") == "bias" && propertyText (rule, "macro").startsWith ("chord."))
                work.addIfNotAlreadyThere (id);
        }

        graph->setProperty ("engine", "chord: the parser reads its rules by name, no pipeline walk");
    }

    juce::StringArray reached, biased, roles;
    auto* summaries = new juce::DynamicObject();
    juce::var summariesValue (summaries);

    // Breadth first: the work list only grows at its end, and read ahead of it.
    for (int next = 0; next < work.size(); ++next)
    {
        // Taken by value on purpose: work.add below may move the array's storage, and a reference
        // into it would dangle.
        const auto id = work[next];

        // An id can be queued twice when two rules name it before its turn. Skipping the second
        // visit also ends cycles such as A naming B and B naming A.
        if (reached.contains (id))
            continue;

        reached.add (id);
        const auto rule = rules->getProperty (id, {});

        juce::StringArray refs, ruleRoles;
        classifyReferencedNames (rule, ruleIds, roleNames, refs, ruleRoles);
        // A rule that names itself must not appear among its own refs, nor count as biased by
        // itself.
        refs.removeString (id);
        const auto isBias = propertyText (rule, "kind") == "bias";

        // Say the entry names A and the bias rule X, A names B, and X names B and C. B is reached
        // through A, while C is only biased and ends up in "biasedButUnreached" and "unreachable".
        for (const auto& ref : refs)
        {
            if (isBias)
                biased.addIfNotAlreadyThere (ref);
            else if (! reached.contains (ref))
                work.add (ref);
        }

        // Roles are taken from bias rules too; only their rule references are held back.
        for (const auto& role : ruleRoles)
            roles.addIfNotAlreadyThere (role);

        summaries->setProperty (id, ruleSummary (rule, refs));
    }

    juce::StringArray unreachable, biasedButUnreached;

    // Walking ruleIds rather than the reached list keeps the document's order.
    for (const auto& id : ruleIds)
        if (! reached.contains (id))
            unreachable.add (id);

    for (const auto& id : biased)
        if (! reached.contains (id))
            biasedButUnreached.add (id);

    // Properties keep the order in which they are set, so moving these lines changes the key order
    // promised to readers.
    graph->setProperty ("reachable", textArray (reached));
    graph->setProperty ("unreachable", textArray (unreachable));
    graph->setProperty ("biased", textArray (biased));
    graph->setProperty ("biasedButUnreached", textArray (biasedButUnreached));
    graph->setProperty ("roles", textArray (roles));
    graph->setProperty ("rules", summariesValue);
    return result;
}
}
