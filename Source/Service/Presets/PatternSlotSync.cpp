/*
 * Keeps the variant slot queued in the state in step with the slot held by the "PATTERN"
 * parameter. The parameter's value is read as a slot, turned into a label and compared with the
 * current one, and "future" is written or removed to match.
 */
#include "Service/Presets/PatternSlotSync.h"
#include "Engine/Core/Labels.h"

namespace ids = selkor::ids;

namespace Service
{
int patternParameterIndex (const juce::ValueTree& state)
{
    const auto node = state.getChildWithProperty (ids::id, "PATTERN");

    if (! node.isValid() || ! node.hasProperty (ids::value))
        return -1;

    const auto value = (double) node[ids::value];
    // The range is tested before rounding, so 126.6 becomes 127 but 127.2 gives -1; a NaN fails
    // the comparison and gives -1 too.
    return value >= 0.0 && value <= 127.0 ? juce::roundToInt (value) : -1;
}

bool syncVariantsWithPatternSlot (juce::ValueTree& state, int slot)
{
    auto variantsNode = state.getChildWithName (ids::variants);

    if (! variantsNode.isValid() || slot < 0 || slot > 127)
        return false;

    const auto label = selkor::patternSlotName (slot);

    if (label != variantsNode.getProperty (ids::current, selkor::patternSlotName (0)).toString())
    {
        variantsNode.setProperty (ids::future, label, nullptr);
        return true;
    }

    variantsNode.removeProperty (ids::future, nullptr);
    return false;
}

bool syncFutureWithPatternParameter (juce::ValueTree& state)
{
    return syncVariantsWithPatternSlot (state, patternParameterIndex (state));
}

void setPatternParameterInTree (juce::ValueTree& state, int slot, juce::UndoManager* undo)
{
    if (slot < 0 || slot > 127)
        return;

    auto node = state.getChildWithProperty (ids::id, "PATTERN");

    if (! node.isValid())
    {
        node = juce::ValueTree (ids::PARAM);
        node.setProperty (ids::id, "PATTERN", nullptr);
        state.appendChild (node, undo);
    }

    node.setProperty (ids::value, slot, undo);
}
}
