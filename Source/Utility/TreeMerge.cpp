#include "Utility/TreeMerge.h"

#include <algorithm>

namespace
{
    /** Equal values of the same kind: var's own comparison calls 1, 1.0, true and "1" equal. */
    bool isSameMergeValue (const juce::var& first, const juce::var& second)
    {
        if (! first.hasSameTypeAs (second))
            return false;

        if (first.isDouble())
            return (double) first == (double) second;

        if (const auto* firstItems = first.getArray())
        {
            const auto* secondItems = second.getArray();

            if (firstItems->size() != secondItems->size())
                return false;

            for (int i = 0; i < firstItems->size(); ++i)
                if (! isSameMergeValue (firstItems->getReference (i), secondItems->getReference (i)))
                    return false;

            return true;
        }

        return first == second;
    }

    /** The node to put into the merged tree: the wanted one out of its parent, or a copy. */
    juce::ValueTree takeMergeNode (const juce::ValueTree& wanted, bool adopt)
    {
        if (! adopt)
            return wanted.createCopy();

        if (auto parent = wanted.getParent(); parent.isValid())
            parent.removeChild (wanted, nullptr);

        return wanted;
    }

    /** Brings the children of a kept node to those of its wanted twin, which lies in another
        tree. In their order, which is the order they lie in memory; a wanted child taken out of
        the twin moves the ones after it down by one, which taken counts. */
    void mergeTwinChildren (juce::ValueTree& node, const juce::ValueTree& twin, juce::UndoManager* undo, bool adopt)
    {
        const auto count = twin.getNumChildren();

        if (node.getNumChildren() != count)
        {
            std::vector<juce::ValueTree> wanted;
            wanted.reserve ((size_t) count);

            for (const auto& child : twin)
                wanted.push_back (child);

            Utility::mergeChildren (node, wanted, undo, adopt);
            return;
        }

        auto taken = 0;

        for (int i = 0; i < count; ++i)
        {
            auto child = node.getChild (i);
            const auto wanted = twin.getChild (i - taken);

            if (Utility::hasSameTypeAndProperties (child, wanted))
            {
                mergeTwinChildren (child, wanted, undo, adopt);
                continue;
            }

            node.removeChild (i, undo);
            node.addChild (takeMergeNode (wanted, adopt), i, undo);
            taken += adopt ? 1 : 0;
        }
    }

    /** A wanted node that is parent's child already must stand at its own index. */
    bool keepsMergePlaces (const juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted)
    {
        if (parent.getNumChildren() != (int) wanted.size())
            return false;

        for (size_t i = 0; i < wanted.size(); ++i)
            if (wanted[i].getParent() == parent && parent.getChild ((int) i) != wanted[i])
                return false;

        return true;
    }
}

namespace Utility
{
bool hasSameTypeAndProperties (const juce::ValueTree& first, const juce::ValueTree& second)
{
    const auto count = first.getNumProperties();

    if (count != second.getNumProperties() || ! first.hasType (second.getType()))
        return false;

    for (int i = 0; i < count; ++i)
    {
        const auto name = first.getPropertyName (i);

        if (name != second.getPropertyName (i))
            return false;

        const auto* firstValue = first.getPropertyPointer (name);
        const auto* secondValue = second.getPropertyPointer (name);

        if (! isSameMergeValue (*firstValue, *secondValue))
            return false;
    }

    return true;
}

void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo, bool adopt,
                    const std::vector<bool>& knownSame)
{
    if (keepsMergePlaces (parent, wanted))
    {
        const auto skips = knownSame.size() == wanted.size();

        for (size_t i = 0; i < wanted.size(); ++i)
        {
            if (skips && knownSame[i])
                continue;

            auto child = parent.getChild ((int) i);

            if (child == wanted[i])
                continue;

            if (hasSameTypeAndProperties (child, wanted[i]))
            {
                mergeTwinChildren (child, wanted[i], undo, adopt);
                continue;
            }

            parent.removeChild ((int) i, undo);
            parent.addChild (takeMergeNode (wanted[i], adopt), (int) i, undo);
        }

        return;
    }

    for (int i = parent.getNumChildren(); --i >= 0;)
    {
        const auto child = parent.getChild (i);

        if (std::find (wanted.begin(), wanted.end(), child) == wanted.end())
            parent.removeChild (i, undo);
    }

    for (size_t i = 0; i < wanted.size(); ++i)
        if (parent.getChild ((int) i) != wanted[i])
            parent.addChild (takeMergeNode (wanted[i], adopt), (int) i, undo);
}
}
