/*
 * Checks pattern labels, makes slot nodes in the engine's state tree when asked to, and caches the
 * current slot and the child count of each slot for quick reading.
 */
#include "VariantManager.h"

#include "Labels.h"
#include "Selkor.h"
#include "SelkorEngine.h"

namespace Service
{
VariantManager::VariantManager (SelkorEngine& owner)
    : engine (owner)
{
}

bool VariantManager::ensureVariant (const juce::String& label, bool store, bool create)
{
    juce::ignoreUnused (store);
    // The parent node is made even when create is false or the label turns out bad; the null undo
    // manager keeps this out of the undo history.
    auto variantsNode = engine.parameters.state.getOrCreateChildWithName (selkor::ids::variants, nullptr);
    // An empty label stands for the current pattern.
    const auto name = label.isNotEmpty() ? label : variantsNode[selkor::ids::current].toString();
    const auto key = selkor::variantKeyForName (name);

    if (key.isEmpty())
    {
        SelkorEngine::logMessage ("ensureVariant: '%s' is not a pattern label", name.toRawUTF8());
        return false;
    }

    if (create)
        variantsNode.getOrCreateChildWithName (key, nullptr);

    return false;
}

bool VariantManager::switchVariant (const juce::String& label, bool create)
{
    if (selkor::parsePatternSlotName (label) < 0)
    {
        SelkorEngine::logMessage ("switchVariant: '%s' is not a pattern label", label.toRawUTF8());
        return false;
    }

    // Switches nothing: no slot holds a stored variant in this build (ensureVariant never loads
    // one), so the current pattern stays; with create set the slot's node is made, as ensureVariant does.
    juce::ignoreUnused (ensureVariant (label, false, create));
    return false;
}

void VariantManager::refresh()
{
    const auto variantsNode = engine.parameters.state.getChildWithName (selkor::ids::variants);
    const auto slot = variantsNode.isValid() ? selkor::parsePatternSlotName (variantsNode[selkor::ids::current].toString()) : -1;
    // The range check comes before the cast, as 128 or more does not fit the signed byte; -1 means
    // no current slot.
    currentIndex = (std::int8_t) (slot >= 0 && slot < 128 ? slot : -1);

    // A slot without a node gives an invalid tree, which counts 0 children.
    for (int i = 0; i < (int) slotSizes.size(); ++i)
        slotSizes[(size_t) i] = variantsNode.getChildWithName (selkor::variantKey (i)).getNumChildren();
}
}
