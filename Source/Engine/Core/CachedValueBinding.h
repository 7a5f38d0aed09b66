#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <type_traits>

namespace selkor
{
    /** True when a cached value refers to that very property of that node already, with the
        same undo manager and default. */
    template <typename Type>
    bool refersAlreadyTo (juce::CachedValue<Type>& cached, const juce::ValueTree& node, const juce::Identifier& property,
                          juce::UndoManager* undoManager, const Type& defaultValue)
    {
        return cached.getValueTree() == node && cached.getPropertyID() == property && cached.getUndoManager() == undoManager
            && cached.getDefault() == defaultValue;
    }

    /** Points a cached value at a node's property, unless it already refers to that very
        property of that node with the same undo manager and default. Pointing it again takes its
        listener off the node, puts it back and reads the value once more; over the thousands of
        step values a rebinding of the whole state passes, that costs more than all the rest,
        while a binding that stands is kept current by its listener anyway. Message thread. */
    template <typename Type, typename Default>
    void referToUnlessBound (juce::CachedValue<Type>& cached, juce::ValueTree& node, const juce::Identifier& property,
                             juce::UndoManager* undoManager, const Default& defaultValue)
    {
        const Type wanted (defaultValue);

        if (! refersAlreadyTo (cached, node, property, undoManager, wanted))
            cached.referTo (node, property, undoManager, wanted);
    }

    /** Points a cached value at a node's property and reads it afresh, as referTo does. One
        that already refers to that very property with the same undo manager and default only
        reads it again: pointing it at a missing node once more would take its listener off and
        put it back, freeing and allocating the list that holds it. Message thread. */
    template <typename Type, typename Default>
    void referToAndRead (juce::CachedValue<Type>& cached, juce::ValueTree& node, const juce::Identifier& property,
                         juce::UndoManager* undoManager, const Default& defaultValue)
    {
        const Type wanted (defaultValue);

        if (refersAlreadyTo (cached, node, property, undoManager, wanted))
            cached.forceUpdateOfCachedValue();
        else
            cached.referTo (node, property, undoManager, wanted);
    }

    /** True when pointing each of the first size entries in turn at the property of the lane's
        children, each through referToUnlessBound, would change nothing: the lane holds exactly
        size children, each of stepType, each entry referring to its child so already. Reads
        only (the framework's getters are not const), so that lanes are checked side by side. */
    template <typename Entries, typename Default>
    bool stepValuesStandBound (Entries& entries, const juce::ValueTree& lane, const juce::Identifier& stepType,
                               const juce::Identifier& property, juce::UndoManager* undoManager,
                               const Default& defaultValue, int size)
    {
        if (size < 0 || (size_t) size > entries.size() || lane.getNumChildren() != size)
            return false;

        size_t index = 0;

        for (const auto& child : lane)
        {
            auto& cached = entries[index++];
            using Type = std::decay_t<decltype (cached.get())>;

            if (! child.hasType (stepType) || ! refersAlreadyTo (cached, child, property, undoManager, Type (defaultValue)))
                return false;
        }

        return true;
    }
}
