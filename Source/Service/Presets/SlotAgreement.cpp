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

void SlotAgreement::beginStore()
{
    storing = true;
}

void SlotAgreement::agreeAfterStore (const juce::ValueTree& slot)
{
    storing = false;

    if (heardElsewhere.load())
        forget();

    // What is known of the slot left lives on through a store into another slot.
    foldDifferingIntoSlotLeft();
    auto keptLeft = left.slot != slot ? std::move (left) : SlotReading();
    forget();

    if (! slot.isValid())
        return;

    left = std::move (keptLeft);
    slotNode = slot;
    agreeing.assign ((size_t) slot.getNumChildren(), true);
    phase = Phase::agreed;
}

void SlotAgreement::prepare (const juce::ValueTree& slot, std::vector<juce::ValueTree> incoming)
{
    if (heardElsewhere.load())
        forget();

    // Switching back to the slot left: its reading serves the merge. The slot the live state
    // agreed with becomes the slot left; a second prepare before any merge keeps the first's.
    foldDifferingIntoSlotLeft();
    auto reading = phase.load() == Phase::agreed ? readingOfCurrentSlot() : SlotReading();

    if (! reading.slot.isValid() || reading.slot == slot)
        reading = left;

    if (reading.slot == slot)
        reading = {};

    auto targetReading = left.slot == slot ? left : SlotReading();
    forget();

    if (! slot.isValid())
        return;

    left = std::move (reading);
    target = std::move (targetReading);
    slotNode = slot;
    preparedIncoming = std::move (incoming);
    phase = Phase::prepared;
}

std::vector<bool> SlotAgreement::beginSwapMerge (const std::vector<juce::ValueTree>& incoming)
{
    const auto prepared = phase.load() == Phase::prepared && ! heardElsewhere.load();
    agreeing.clear();
    std::vector<bool> knownSame;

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

        // A child of the slot coming in as it lies, read as the live child at its place when
        // the slot was left, and of a type nothing has changed since.
        const auto liveCount = (size_t) liveState.getNumChildren();

        if (target.readsAs.size() == liveCount && liveCount == incoming.size())
        {
            knownSame.assign (incoming.size(), false);
            auto next = (size_t) 0;

            for (size_t i = 0; i < incoming.size(); ++i)
            {
                if (! incoming[i].isValid())
                    continue;

                const auto found = std::find (preparedIncoming.begin() + (std::ptrdiff_t) next, preparedIncoming.end(), incoming[i]);

                if (found == preparedIncoming.end())
                    continue;

                const auto index = (size_t) std::distance (preparedIncoming.begin(), found);
                next = index + 1;
                knownSame[i] = target.readsAs[i] == (int) index && ! isDiffering (liveState.getChild ((int) i).getType());
            }
        }

        foldDifferingIntoSlotLeft();
    }

    // Nothing prepared is held past the merge: held nodes would keep the fast release off them.
    preparedIncoming.clear();
    target = {};
    phase = prepared ? Phase::prepared : Phase::none;

    if (! prepared)
        forget();

    merging = true;
    return knownSame;
}

void SlotAgreement::endSwapMerge (const std::vector<bool>& leftAsItWas)
{
    merging = false;

    if (phase.load() != Phase::prepared)
        return;

    // The slot left still reads as the live children the merge did not write.
    if (leftAsItWas.size() != left.readsAs.size() || leftAsItWas.size() != (size_t) liveState.getNumChildren())
        forgetSlotLeft();

    for (size_t i = 0; i < left.readsAs.size(); ++i)
        if (! leftAsItWas[i])
            left.readsAs[i] = -1;

    phase = Phase::agreed;
    differingTypes.clear();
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
    storing = false;
    slotNode = {};
    preparedIncoming.clear();
    agreeing.clear();
    differingTypes.clear();
    left = {};
    target = {};
}

SlotAgreement::SlotReading SlotAgreement::readingOfCurrentSlot() const
{
    SlotReading reading;

    if (! slotNode.isValid() || agreeing.size() != (size_t) slotNode.getNumChildren())
        return reading;

    reading.slot = slotNode;
    reading.readsAs.reserve ((size_t) liveState.getNumChildren());
    auto stored = (size_t) 0;

    for (const auto& child : liveState)
    {
        if (! VariantManager::isStoredChild (child))
        {
            reading.readsAs.push_back (-1);
            continue;
        }

        const auto agrees = stored < agreeing.size() && agreeing[stored] && ! isDiffering (child.getType());
        reading.readsAs.push_back (agrees ? (int) stored : -1);
        ++stored;
    }

    if (stored != agreeing.size())
        return {};

    return reading;
}

void SlotAgreement::foldDifferingIntoSlotLeft()
{
    if (differingTypes.empty() || ! left.slot.isValid())
        return;

    if (left.readsAs.size() != (size_t) liveState.getNumChildren())
    {
        forgetSlotLeft();
        return;
    }

    for (size_t i = 0; i < left.readsAs.size(); ++i)
        if (left.readsAs[i] >= 0 && isDiffering (liveState.getChild ((int) i).getType()))
            left.readsAs[i] = -1;
}

bool SlotAgreement::isDiffering (const juce::Identifier& type) const
{
    return std::find (differingTypes.begin(), differingTypes.end(), type) != differingTypes.end();
}

void SlotAgreement::forgetSlotLeft()
{
    left = {};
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
    const auto heard = phase.load() != Phase::none && selkor::isMessageThread();

    if (heard && child == slotNode)
        forget();
    else if (heard && child == left.slot)
        forgetSlotLeft();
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
        // Other slots, and the "variants" node's own properties, are nothing to the slot. What
        // a store writes into the current slot is its own.
        const auto inside = [&node] (const juce::ValueTree& slot) { return slot.isValid() && (node == slot || node.isAChildOf (slot)); };

        if (inside (slotNode))
        {
            if (! storing)
                forget();
        }
        else if (inside (left.slot))
        {
            forgetSlotLeft();
        }

        return;
    }

    // The merge's own writes are reported by the merge.
    if (! merging)
        markTypeDiffering (holder.getType());
}

void SlotAgreement::markTypeDiffering (const juce::Identifier& type)
{
    if (std::find (differingTypes.begin(), differingTypes.end(), type) == differingTypes.end())
        differingTypes.push_back (type);
}
}
