#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace Utility
{
    class ParallelJobs;

    /** True when two nodes have the same type and the same properties in the same order, each
        value of the same kind (an integer is no text, nor a double) and equal; children are not
        looked at. */
    bool hasSameTypeAndProperties (const juce::ValueTree& first, const juce::ValueTree& second);

    /** True when two subtrees read alike all the way down: hasSameTypeAndProperties at every
        node, the same number of children, in the same order. A merge of one into the other
        leaves it as it was. */
    bool readAlike (const juce::ValueTree& first, const juce::ValueTree& second);

    /** Nodes of a wanted tree that a merge reads with other properties: each pair is an original
        child of one of parents and a node of the type and properties the merge reads in its place;
        the children read are still the original's (the replacement's own are not looked at), and
        a copy that comes in holds copies of them. A caller that wants a stored tree with a few
        values changed names the changed nodes here instead of copying the whole tree, or even
        the changed nodes' subtrees, to change them. */
    struct MergeReplacements
    {
        std::vector<juce::ValueTree> parents;
        std::vector<std::pair<juce::ValueTree, juce::ValueTree>> nodes;

        /** True when some original is a child of node. */
        bool coversChildrenOf (const juce::ValueTree& node) const;

        /** The node read in place of wanted: its replacement, or wanted itself. */
        juce::ValueTree resolve (const juce::ValueTree& wanted) const;

        /** The original a replacement stands for, whose children are read; node itself when it
            is none. */
        juce::ValueTree originalOf (const juce::ValueTree& node) const;
    };

    /** How the wanted nodes of a merge come in. */
    struct MergeSources
    {
        /** Wanted nodes that come in are taken out of their own parents (which keep the ones not
            needed); otherwise copies of them come in. */
        bool adopt = false;

        /** One entry per wanted node when given: true where the caller knows the child at that
            place to read exactly as its wanted one already. */
        std::vector<bool> knownSame;

        /** One entry per wanted node when given: true where the wanted node belongs to a tree
            that stays as it is, so that it comes in as a copy even when adopting. */
        std::vector<bool> copied;

        /** Read below the copied wanted nodes; none when null. */
        const MergeReplacements* replacements = nullptr;

        /** Filled when given, one entry per wanted node: true where the child at that place was
            kept with nothing written at or below it (so it reads as it did before the merge). */
        std::vector<bool>* leftAsItWas = nullptr;

        /** Where given, and every child keeps its place, the children not known to read as
            their wanted ones are first compared with them side by side on these threads (a
            child's own children go to several), and those that read alike are passed by as
            known ones. Nothing else may write either tree meanwhile. */
        ParallelJobs* parallel = nullptr;
    };

    /** Makes the children of parent the wanted ones, in their order, writing only what differs
        (each write through undo when given), so the result reads exactly as if every child had
        been replaced: a child whose type and properties equal its wanted one's is kept and its
        own children merged the same way; so is one that writes bring to its wanted one in the
        wanted order (other plain values of the same kinds, properties the wanted one lacks taken
        out, the ones it lacks put last), those writes made; any other is replaced by the wanted
        one. Children as many as the wanted ones but in another order (by type, and
        "id" where a node has one) are first moved into the wanted order, with the fewest moves,
        so that they are merged instead of replaced. A wanted node that is a child of parent
        already is kept at its place. Where such a node stands elsewhere, every other child goes
        (from the end, so that undo puts each back at its place) and the wanted ones come in.
        Where only the counts differ, the places both have are merged as above, and the children
        beyond the wanted ones go from the end or the wanted ones beyond come in. Nodes kept hear
        only the values written to them and their moves, so what is bound to them stays bound.
        Where every child keeps its place, the children sources knows to read as their wanted
        ones are passed by without a look. Message thread, or the thread that owns the tree. */
    void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo,
                        const MergeSources& sources);

    /** The same with adopt and knownSame alone (see MergeSources). */
    void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo, bool adopt,
                        const std::vector<bool>& knownSame = {});
}
