#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace Utility
{
    /** True when two nodes have the same type and the same properties in the same order, each
        value of the same kind (an integer is no text, nor a double) and equal; children are not
        looked at. */
    bool hasSameTypeAndProperties (const juce::ValueTree& first, const juce::ValueTree& second);

    /** Makes the children of parent the wanted ones, in their order, writing only what differs
        (each write through undo when given), so the result reads exactly as if every child had
        been replaced: a child whose type and properties equal its wanted one's is kept and its
        own children merged the same way; any other is replaced by the wanted one. A wanted node
        that is a child of parent already is kept at its place. Where the counts differ, or a
        kept node stands elsewhere, every other child goes (from the end, so that undo puts each
        back at its place) and the wanted ones come in.
        With adopt set the wanted nodes that come in are taken out of their own parents (which
        keep the ones not needed); otherwise copies of them come in. Nodes kept hear nothing, so
        what is bound to them stays bound. knownSame, when it has one entry per wanted node,
        names the children the caller knows to read exactly as their wanted ones already: where
        every child keeps its place they are passed by without a look. Message thread, or the
        thread that owns the tree. */
    void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo, bool adopt,
                        const std::vector<bool>& knownSame = {});
}
