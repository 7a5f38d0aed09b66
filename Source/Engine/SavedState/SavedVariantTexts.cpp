#include "Engine/SavedState/SavedVariantTexts.h"

#include "Utility/TreeRelease.h"

#include <algorithm>
#include <new>

SavedVariantTexts::~SavedVariantTexts()
{
    clear();
}

void SavedVariantTexts::follow (const juce::ValueTree& variantsNode)
{
    if (variantsNode == variants)
        return;

    variants.removeListener (this);

    for (auto& kept : texts)
        spares.push_back (std::move (kept.second));

    texts.clear();   // first: they hold slots, which the release below would otherwise have to skip
    Utility::releaseTree (std::move (variants));
    variants = variantsNode;
    variants.addListener (this);
}

const SavedVariantTexts::Text* SavedVariantTexts::find (const juce::ValueTree& slot) const
{
    const auto found = std::find_if (texts.begin(), texts.end(), [&slot] (const auto& kept) { return kept.first == slot; });
    return found != texts.end() ? &found->second : nullptr;
}

const SavedVariantTexts::Kept* SavedVariantTexts::findOfType (const juce::Identifier& type) const
{
    const auto found = std::find_if (texts.begin(), texts.end(), [&type] (const auto& kept) { return kept.first.hasType (type); });
    return found != texts.end() ? &*found : nullptr;
}

void SavedVariantTexts::keep (const juce::ValueTree& slot, const char* text, size_t numBytes)
{
    forget (slot);

    if (texts.size() >= mostKept)
        return;

    Text kept;

    if (! spares.empty())
    {
        kept = std::move (spares.back());
        spares.pop_back();
    }

    // A little room to spare: a slot's text often grows by a digit or two from one save to
    // the next, and a text that no longer fits would go to fresh memory after all.
    if (kept.capacity() < numBytes)
        kept.reserve (numBytes + numBytes / 32);

    kept.assign (text, text + numBytes);
    texts.emplace_back (slot, std::move (kept));
}

void SavedVariantTexts::keep (const juce::ValueTree& slot, const juce::MemoryBlock& text)
{
    keep (slot, static_cast<const char*> (text.getData()), text.getSize());
}

SavedVariantTexts::Text SavedVariantTexts::take (const juce::ValueTree& slot)
{
    const auto found = std::find_if (texts.begin(), texts.end(), [&slot] (const auto& kept) { return kept.first == slot; });

    if (found == texts.end())
        return {};

    auto text = std::move (found->second);
    texts.erase (found);
    return text;
}

void SavedVariantTexts::releaseSpareMemory()
{
    spares.clear();
    spares.shrink_to_fit();
}

void SavedVariantTexts::clear()
{
    variants.removeListener (this);
    texts.clear();   // first: they hold slots, which the release below would otherwise have to skip
    Utility::releaseTree (std::move (variants));
    variants = {};
    releaseSpareMemory();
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

void SavedVariantTexts::valueTreeParentChanged (juce::ValueTree& node)
{
    // The node left the state (a new preset, a load keeping the variants of before): its slots
    // are no longer the state's, and their texts would hold them.
    if (node == variants && ! node.getParent().isValid())
        clear();
}

void SavedVariantTexts::forgetSlotHolding (const juce::ValueTree& node)
{
    // Changes of the "variants" node's own properties and order leave every slot's text as it is.
    if (texts.empty() || node == variants)
        return;

    auto slot = node;

    for (auto parent = slot.getParent(); parent.isValid() && parent != variants; parent = parent.getParent())
        slot = parent;

    forget (slot);
}

void SavedVariantTexts::forget (const juce::ValueTree& slot) noexcept
{
    // Called for every change inside a slot, mostly of slots whose text is gone already.
    if (find (slot) == nullptr)
        return;

    const auto forgotten = std::stable_partition (texts.begin(), texts.end(), [&slot] (const auto& kept) { return kept.first != slot; });

    // From a listener's call: nothing may leave it. A text whose memory finds no place among
    // the spares is freed instead.
    for (auto it = forgotten; it != texts.end(); ++it)
    {
        try
        {
            spares.push_back (std::move (it->second));
        }
        catch (const std::bad_alloc&) {}
    }

    texts.erase (forgotten, texts.end());
}
