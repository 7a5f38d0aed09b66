#pragma once

#include <juce_core/juce_core.h>

/** What a style document's interpreters can reach: the entry names rules, rules name other
    rules and roles. The style checks and the rule listing are built on it. A pure function of
    its argument; any thread.

    It recurses over the document: library documents are depth-capped when they are read, and
    any other value must pass jsonDepthWithin first. */
namespace Service
{
    /** The reachability graph of a document, its keys in this order: "entry" (the document's
        entry value, when it has one), "engine" (chord documents only), "reachable" (rule ids
        in the order a breadth-first walk reached them), "unreachable" (document order),
        "biased" (rule ids that reached bias rules name), "biasedButUnreached", "roles" (role
        names that reached rules name) and "rules" (per reached rule its "kind", "tier",
        "scope", the first sentence of its "note", its number of "options" and its "refs").
        A bias rule is reached like any other but passes nothing on: it moves numbers in its
        targets, it does not make them play. Without a "rules" object the graph is
        {"error": "the document has no rules"}. */
    juce::var ruleGraph (const juce::var& document);
}
