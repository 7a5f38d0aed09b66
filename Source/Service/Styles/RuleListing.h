#pragma once

#include <juce_core/juce_core.h>

/** Shorter views of a style document for a reader, and the differences between two
    documents. Every function works on copies and changes neither argument. Pure; any thread.

    They recurse over their arguments: library documents are depth-capped when they are read,
    and any other value must pass jsonDepthWithin first. */
namespace Service
{
    /** A copy without the rules the reader did not ask for: with reachOnly, those the entry
        does not reach; with tiers, those whose "tier" is not one of them (a rule without a
        tier too). When anything was left out, "x-pruned" is appended saying how many and why.
        A document that is no object, or a call with neither filter, comes back unchanged. */
    juce::var pruneRules (const juce::var& document, bool reachOnly, const juce::StringArray& tiers);

    /** A copy in which every rule with more options than the threshold, and every corpus
        bank, is replaced by a summary: its "kind", "tier", "source", "scope" and "note" where
        it has them, and "elided" counting the options left out. */
    juce::var elideRuleOptions (const juce::var& document, int threshold);

    /** The changes from document a to document b as {"path", "op", "from", "to"} records. */
    juce::var styleDiff (const juce::var& a, const juce::var& b);
}
