#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace selkor
{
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

        if (cached.getValueTree() == node && cached.getPropertyID() == property && cached.getUndoManager() == undoManager
            && cached.getDefault() == wanted)
            return;

        cached.referTo (node, property, undoManager, wanted);
    }
}
