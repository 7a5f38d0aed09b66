#include "Utility/TreeMerge.h"

#include <algorithm>

namespace
{
    /** Equal values of the same kind: var's own comparison calls 1, 1.0, true and "1" equal. */
    bool isSameMergeValue (const juce::var& first, const juce::var& second)
    {
        if (first.isVoid() != second.isVoid() || first.isUndefined() != second.isUndefined()
            || first.isInt() != second.isInt() || first.isInt64() != second.isInt64()
            || first.isBool() != second.isBool() || first.isDouble() != second.isDouble()
            || first.isString() != second.isString() || first.isArray() != second.isArray()
            || first.isBinaryData() != second.isBinaryData() || first.isObject() != second.isObject()
            || first.isMethod() != second.isMethod())
            return false;

        if (first.isDouble())
            return (double) first == (double) second;

        if (first.isArray())
        {
            const auto* firstItems = first.getArray();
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

    std::vector<juce::ValueTree> mergeChildList (const juce::ValueTree& node)
    {
        std::vector<juce::ValueTree> children;
        children.reserve ((size_t) node.getNumChildren());

        for (const auto& child : node)
            children.push_back (child);

        return children;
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
    if (first.getType() != second.getType() || first.getNumProperties() != second.getNumProperties())
        return false;

    for (int i = 0; i < first.getNumProperties(); ++i)
    {
        const auto name = first.getPropertyName (i);

        if (name != second.getPropertyName (i) || ! isSameMergeValue (first[name], second[name]))
            return false;
    }

    return true;
}

void mergeChildren (juce::ValueTree& parent, const std::vector<juce::ValueTree>& wanted, juce::UndoManager* undo, bool adopt)
{
    if (keepsMergePlaces (parent, wanted))
    {
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            auto child = parent.getChild ((int) i);

            if (child == wanted[i])
                continue;

            if (hasSameTypeAndProperties (child, wanted[i]))
            {
                mergeChildren (child, mergeChildList (wanted[i]), undo, adopt);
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
