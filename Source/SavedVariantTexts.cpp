/*
 * Keeps one text per variant slot for as long as the slot's tree stays unchanged. follow()
 * attaches the listener to a "variants" node; from then on a change inside a slot travels up to
 * the slot's own node and drops its text. find() then answers null until keep() stores a new one.
 */
#include "SavedVariantTexts.h"

#include <algorithm>

SavedVariantTexts::~SavedVariantTexts()
{
    clear();
}

void SavedVariantTexts::follow (const juce::ValueTree& variantsNode)
{
    // Tree equality means the same shared node, not equal content, so following the same node
    // again keeps the texts.
    if (variantsNode == variants)
        return;

    clear();
    variants = variantsNode;
    // JUCE ties listeners to this ValueTree object, so the member is registered, not the caller's
    // handle.
    variants.addListener (this);
}

const juce::MemoryBlock* SavedVariantTexts::find (const juce::ValueTree& slot) const
{
    // The pointer lasts only until the texts next change.
    const auto found = std::find_if (texts.begin(), texts.end(), [&slot] (const auto& kept) { return kept.first == slot; });
    return found != texts.end() ? &found->second : nullptr;
}

void SavedVariantTexts::keep (const juce::ValueTree& slot, juce::MemoryBlock text)
{
    // Removing the old entry first keeps one text per slot.
    forget (slot);
    texts.emplace_back (slot, std::move (text));
}

void SavedVariantTexts::clear()
{
    variants.removeListener (this);
    variants = {};
    texts.clear();
}

void SavedVariantTexts::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier&)
{
    forgetSlotHolding (node);
}

void SavedVariantTexts::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    forgetSlotHolding (parent);
}

void SavedVariantTexts::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // A slot that leaves may be changed where this listener cannot hear it, and come back.
    if (parent == variants)
        forget (child);
    else
        forgetSlotHolding (parent);
}

void SavedVariantTexts::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    forgetSlotHolding (parent);
}

void SavedVariantTexts::forgetSlotHolding (const juce::ValueTree& node)
{
    // Changes of the "variants" node's own properties and order leave every slot's text as it is.
    if (texts.empty() || node == variants)
        return;

    auto slot = node;

    // Climbs until the parent is the "variants" node: for variants > slot > track > note, a
    // changed note ends at slot.
    for (auto parent = slot.getParent(); parent.isValid() && parent != variants; parent = parent.getParent())
        slot = parent;

    forget (slot);
}

void SavedVariantTexts::forget (const juce::ValueTree& slot)
{
    texts.erase (std::remove_if (texts.begin(), texts.end(), [&slot] (const auto& kept) { return kept.first == slot; }),
                 texts.end());
}
