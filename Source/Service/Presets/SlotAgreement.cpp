#include "Service/Presets/SlotAgreement.h"

#include "Selkor.h"
#include "Service/Presets/VariantManager.h"
#include "Utility/MessageThreadId.h"
#include "Utility/TreeMerge.h"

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

    // What is known of the slots left lives on through a store into another slot; the slot
    // stored into is the agreement's own from now on.
    foldDifferingIntoSlotsLeft();
    auto kept = std::move (slotsLeft);
    forget();

    if (! slot.isValid())
        return;

    slotsLeft = std::move (kept);
    forgetSlotLeft (slot);
    slotNode = slot;
    agreeing.assign ((size_t) slot.getNumChildren(), true);
    phase = Phase::agreed;
}

void SlotAgreement::agreeWhereAlike (const juce::ValueTree& slot, const std::vector<juce::ValueTree>& stored)
{
    forget();

    if (! slot.isValid() || slot.getNumChildren() != (int) stored.size())
        return;

    std::vector<bool> alike (stored.size(), false);

    for (size_t i = 0; i < stored.size(); ++i)
        alike[i] = Utility::readAlike (stored[i], slot.getChild ((int) i));

    if (std::find (alike.begin(), alike.end(), true) == alike.end())
        return;

    slotNode = slot;
    agreeing = std::move (alike);
    phase = Phase::agreed;
}

void SlotAgreement::prepare (const juce::ValueTree& slot, std::vector<juce::ValueTree> incoming)
{
    if (heardElsewhere.load())
        forget();

    // Switching back to a slot left: its reading serves the merge, and the slot leaves the
    // slots left. The slot the live state agreed with joins them, the most recent first.
    foldDifferingIntoSlotsLeft();
    auto reading = phase.load() == Phase::agreed ? readingOfCurrentSlot() : SlotReading();
    const auto* known = findSlotLeft (slot);
    auto targetReading = known != nullptr ? *known : SlotReading();
    auto kept = std::move (slotsLeft);
    forget();

    if (! slot.isValid())
        return;

    slotsLeft = std::move (kept);
    forgetSlotLeft (slot);

    if (reading.slot.isValid() && reading.slot != slot)
    {
        forgetSlotLeft (reading.slot);
        slotsLeft.insert (slotsLeft.begin(), std::move (reading));

        if (slotsLeft.size() > maxSlotsLeft)
            slotsLeft.pop_back();
    }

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

        // A child of the slot coming in as it lies, read as the live child at its place since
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

        foldDifferingIntoSlotsLeft();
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

    // The slots left still read as the live children the merge did not write.
    const auto placesKept = leftAsItWas.size() == (size_t) liveState.getNumChildren();

    for (auto& reading : slotsLeft)
    {
        if (! placesKept || reading.readsAs.size() != leftAsItWas.size())
        {
            reading = {};
            continue;
        }

        for (size_t i = 0; i < leftAsItWas.size(); ++i)
            if (! leftAsItWas[i])
                reading.readsAs[i] = -1;
    }

    forgetSlotLeft ({});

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
    slotsLeft.clear();
    target = {};
}

bool SlotAgreement::knowsSlotLeft (const juce::ValueTree& slot) const
{
    return slot.isValid() && findSlotLeft (slot) != nullptr;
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

void SlotAgreement::foldDifferingIntoSlotsLeft()
{
    if (differingTypes.empty() || slotsLeft.empty())
        return;

    std::vector<bool> differing;
    differing.reserve ((size_t) liveState.getNumChildren());

    for (const auto& child : liveState)
        differing.push_back (isDiffering (child.getType()));

    for (auto& reading : slotsLeft)
    {
        if (reading.readsAs.size() != differing.size())
        {
            reading = {};
            continue;
        }

        for (size_t i = 0; i < differing.size(); ++i)
            if (differing[i])
                reading.readsAs[i] = -1;
    }

    forgetSlotLeft ({});
}

bool SlotAgreement::isDiffering (const juce::Identifier& type) const
{
    return std::find (differingTypes.begin(), differingTypes.end(), type) != differingTypes.end();
}

const SlotAgreement::SlotReading* SlotAgreement::findSlotLeft (const juce::ValueTree& slot) const
{
    for (const auto& reading : slotsLeft)
        if (reading.slot == slot)
            return &reading;

    return nullptr;
}

void SlotAgreement::forgetSlotLeft (const juce::ValueTree& slot)
{
    // An invalid slot names the readings emptied on the way.
    slotsLeft.erase (std::remove_if (slotsLeft.begin(), slotsLeft.end(),
                                     [&slot] (const SlotReading& reading) { return reading.slot == slot; }),
                     slotsLeft.end());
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
    else if (heard && knowsSlotLeft (child))
        forgetSlotLeft (child);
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
        if (node == holder)
            return;

        auto slot = node;

        while (slot.getParent() != holder)
            slot = slot.getParent();

        if (slot == slotNode)
        {
            if (! storing)
                forget();
        }
        else
        {
            forgetSlotLeft (slot);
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
