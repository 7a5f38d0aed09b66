#include "Service/Presets/SlotAgreement.h"

#include "Selkor.h"
#include "Service/Presets/VariantManager.h"
#include "Utility/MessageThreadId.h"

#include <algorithm>

namespace Service
{
SlotAgreement::SlotAgreement (const juce::ValueTree& live)
    : liveState (live)
{
}

void SlotAgreement::agreeAfterStore (const juce::ValueTree& slot)
{
    forget();

    if (! slot.isValid())
        return;

    slotNode = slot;
    agreeing.assign ((size_t) slot.getNumChildren(), true);
    phase = Phase::agreed;
}

void SlotAgreement::prepare (const juce::ValueTree& slot, std::vector<juce::ValueTree> incoming)
{
    forget();

    if (! slot.isValid())
        return;

    slotNode = slot;
    preparedIncoming = std::move (incoming);
    phase = Phase::prepared;
}

void SlotAgreement::beginSwapMerge (const std::vector<juce::ValueTree>& incoming)
{
    const auto prepared = phase.load() == Phase::prepared && ! heardElsewhere.load();
    agreeing.clear();

    if (prepared)
    {
        auto place = (size_t) 0;

        for (const auto& child : incoming)
        {
            if (! VariantManager::isStoredChild (child))
                continue;

            agreeing.push_back (place < preparedIncoming.size() && preparedIncoming[place] == child);
            ++place;
        }
    }

    // Nothing prepared is held past the merge: held nodes would keep the fast release off them.
    preparedIncoming.clear();
    phase = prepared ? Phase::prepared : Phase::none;

    if (! prepared)
        forget();

    merging = true;
}

void SlotAgreement::endSwapMerge()
{
    merging = false;

    if (phase.load() == Phase::prepared)
    {
        phase = Phase::agreed;
        differingTypes.clear();
    }
}

std::vector<bool> SlotAgreement::knownSame (const juce::ValueTree& slot, const std::vector<juce::ValueTree>& stored) const
{
    if (phase.load() != Phase::agreed || heardElsewhere.load() || slot != slotNode
        || agreeing.size() != stored.size() || slot.getNumChildren() != (int) stored.size())
        return {};

    std::vector<bool> same (stored.size(), false);

    for (size_t i = 0; i < stored.size(); ++i)
        same[i] = agreeing[i]
               && std::find (differingTypes.begin(), differingTypes.end(), stored[i].getType()) == differingTypes.end();

    return same;
}

void SlotAgreement::forget()
{
    phase = Phase::none;
    heardElsewhere.store (false);
    slotNode = {};
    preparedIncoming.clear();
    agreeing.clear();
    differingTypes.clear();
}

void SlotAgreement::notePropertyChanged (const juce::ValueTree& node)
{
    if (! heardOnMessageThread())
        return;

    // The root's own properties are not stored.
    if (node != liveState)
        noteChangeInside (node);
}

void SlotAgreement::noteChildAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child)
{
    // The slot itself leaving (or coming back) may have been changed where nothing heard it.
    if (phase.load() != Phase::none && selkor::isMessageThread() && child == slotNode)
        forget();
    else
        noteChildOrderChanged (parent);
}

void SlotAgreement::noteChildOrderChanged (const juce::ValueTree& parent)
{
    if (! heardOnMessageThread())
        return;

    if (parent == liveState)
    {
        if (! merging)
            forget();

        return;
    }

    noteChangeInside (parent);
}

bool SlotAgreement::heardOnMessageThread()
{
    if (phase.load() == Phase::none)
        return false;

    if (selkor::isMessageThread())
        return true;

    // Nothing here may be touched from another thread: the next look forgets everything.
    heardElsewhere.store (true);
    return false;
}

void SlotAgreement::noteChangeInside (const juce::ValueTree& node)
{
    // The root child holding node.
    auto holder = node;

    for (auto parent = holder.getParent(); parent != liveState; parent = parent.getParent())
    {
        if (! parent.isValid())
            return;

        holder = parent;
    }

    if (holder.hasType (selkor::ids::variants))
    {
        // Other slots, and the "variants" node's own properties, are nothing to the slot.
        if (slotNode.isValid() && (node == slotNode || node.isAChildOf (slotNode)))
            forget();

        return;
    }

    // Before the merge the live state is replaced wholesale by the pending tree anyway.
    if (phase.load() == Phase::agreed && ! merging)
        markTypeDiffering (holder.getType());
}

void SlotAgreement::markTypeDiffering (const juce::Identifier& type)
{
    if (std::find (differingTypes.begin(), differingTypes.end(), type) == differingTypes.end())
        differingTypes.push_back (type);
}
}
