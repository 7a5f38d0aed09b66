#include "SelkorEngine.h"

#include "Engine/Core/Labels.h"
#include "Service/Presets/PatternSlotSync.h"

namespace
{
    namespace ids = selkor::ids;

    /** The current variant's label of a "variants" node, "A01" when it names none. */
    juce::String currentSlotLabelOf (const juce::ValueTree& variantsNode)
    {
        return variantsNode.getProperty (ids::current, selkor::patternSlotName (0)).toString();
    }

    /** A slot is used when its node exists and holds at least one child. */
    bool isVariantSlotUsed (const juce::ValueTree& variantsNode, int slot)
    {
        return variantsNode.getChildWithName (selkor::variantKey (slot)).getNumChildren() > 0;
    }

    /** Root children an emptied pattern keeps: the slots, the ledger, the sounds, the side trees
        and what this instance keeps for itself. */
    bool survivesNewPattern (const juce::ValueTree& child)
    {
        static const juce::Identifier sounds { "sounds" };
        const auto type = child.getType();
        return type == ids::variants || type == ids::ledger || type == sounds || type == ids::rigs
            || type == ids::pluginStates || type == ids::unifiedLocal;
    }
}

void SelkorEngine::queueVariantSwitch (const juce::String& label)
{
    const auto slot = selkor::parsePatternSlotName (label);

    if (label.isEmpty() || slot < 0 || slot > 127)
        return;

    auto variantsNode = parameters.state.getChildWithName (ids::variants);
    const auto targetUsed = isVariantSlotUsed (variantsNode, slot);

    if (crossThread.enginePlaying.load() && targetUsed)
    {
        if (slot == selkor::parsePatternSlotName (currentSlotLabelOf (variantsNode)))
        {
            variants.futureIndex.store (Service::VariantManager::none);
            variants.switchNow.store (0);
            variantsNode.removeProperty (ids::future, nullptr);
        }
        else
        {
            variants.futureIndex.store ((std::uint8_t) slot);
            variants.switchNow.store (0);
            variantsNode.setProperty (ids::future, selkor::patternSlotName (slot), nullptr);
        }

        sendChangeMessage();
        return;
    }

    // A switch made now leaves nothing queued.
    variants.futureIndex.store (Service::VariantManager::none);
    variants.switchNow.store (0);
    variantsNode.removeProperty (ids::future, nullptr);
    variants.switchVariant (selkor::patternSlotName (slot), true);
}

void SelkorEngine::switchVariantNow (const juce::String& label)
{
    const auto slot = selkor::parsePatternSlotName (label);

    if (slot < 0 || slot > 127)
        return;

    variants.futureIndex.store (Service::VariantManager::none);
    variants.switchNow.store (0);
    auto variantsNode = parameters.state.getChildWithName (ids::variants);
    variantsNode.removeProperty (ids::future, nullptr);

    if (slot != selkor::parsePatternSlotName (currentSlotLabelOf (variantsNode)))
    {
        variants.deferred.store (false);
        variants.switchVariant (selkor::patternSlotName (slot), true);
    }

    sendChangeMessage();
}

void SelkorEngine::carryOutQueuedVariantSwitch()
{
    auto& carriedOut = messageThread.carriedOutVariantSwitch;
    const auto queued = variants.futureIndex.load();

    if (queued == Service::VariantManager::none || queued > 127)
    {
        carriedOut = Service::VariantManager::none;
        return;
    }

    // Once per queued slot, and never over a load whose application is still posted.
    if (queued == carriedOut || variants.pendingIndex.load() != Service::VariantManager::none)
        return;

    const auto label = selkor::patternSlotName (queued);

    if (! crossThread.enginePlaying.load())
    {
        carriedOut = Service::VariantManager::none;
        switchVariantNow (label);
        return;
    }

    // Done at once, so that a whole pass is left for the work: the live state becomes the target
    // while the playing snapshot stays until the boundary swaps the target's in. The queue stays
    // set until then, so the pass still plays as the last before a switch.
    carriedOut = queued;
    variants.deferred.store (true);
    const auto loaded = variants.switchVariant (label, true);
    variants.deferred.store (false);

    // An empty slot (the PATTERN parameter may name one) became a copy of the live state: nothing
    // plays differently, so nothing waits for the boundary and the queue is done.
    if (! loaded)
    {
        variants.futureIndex.store (Service::VariantManager::none);
        variants.switchNow.store (0);
        parameters.state.getChildWithName (ids::variants).removeProperty (ids::future, nullptr);
        carriedOut = Service::VariantManager::none;
    }
}

int SelkorEngine::firstFreeVariant() const
{
    const auto variantsNode = parameters.state.getChildWithName (ids::variants);
    const auto current = currentSlotLabelOf (variantsNode);

    for (int slot = 0; slot < 128; ++slot)
        if (selkor::patternSlotName (slot) != current && ! isVariantSlotUsed (variantsNode, slot))
            return slot;

    return -1;
}

juce::String SelkorEngine::duplicateVariantToFreeSlot()
{
    const auto slot = firstFreeVariant();

    if (slot < 0)
        return {};

    const auto label = selkor::patternSlotName (slot);
    variants.copyVariant (currentSlotLabelOf (parameters.state.getChildWithName (ids::variants)), label);
    return label;
}

juce::StringArray SelkorEngine::listVariantLabels() const
{
    const auto state = parameters.state;
    const auto variantsNode = state.getChildWithName (ids::variants);
    const auto current = juce::jmax (0, Service::patternParameterIndex (state));
    juce::StringArray labels;

    for (int slot = 0; slot < 128; ++slot)
    {
        if (slot == current)
            labels.add (selkor::patternSlotName (slot) + " (current)");
        else if (isVariantSlotUsed (variantsNode, slot))
            labels.add (selkor::patternSlotName (slot));
    }

    return labels;
}

void SelkorEngine::newPattern()
{
    const juce::ScopedLock stateScope (messageThread.stateLock);
    const juce::ScopedLock variantScope (crossThread.variantLock);

    auto live = parameters.state;
    undoManager.beginAction ("variant-new", selkor::patternSlotName (Service::patternParameterIndex (live)));
    addWholeTreeMark (false);

    for (int i = live.getNumChildren(); --i >= 0;)
        if (! survivesNewPattern (live.getChild (i)))
            live.removeChild (i, &undoManager);

    messageThread.parameterNodes.clear();

    seedStateWithUndo ([] (const juce::ValueTree& child) { return survivesNewPattern (child); });
    syncRhythmVoices();
    addWholeTreeMark (true);
    broadcastChangeReason ("new-pattern");
}

void SelkorEngine::publishVariantSwitch (bool deferredSwitch)
{
    // A switch made now replaces whatever pattern still waited for the pass boundary.
    if (! deferredSwitch)
        dropWaitingVariant();

    messageThread.variantRoutesWaiting.store (deferredSwitch);

    // The state's application published the rhythm already; again only when something it reads
    // has changed since, as a repeat would write every table as it stands.
    if (rhythmPublishIsCurrent())
    {
        crossThread.rhythmVoiceOrderDirty.store (true);
        crossThread.rhythmDeviationOrderDirty.store (true);
        crossThread.snapshotRebuildRequested.store (true);
    }
    else
    {
        publishRhythmPattern (-1);
    }

    publishChordPattern();
    syncRhythmVoices();

    if (deferredSwitch)
        buildSnapshot (true);
    else
        crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::dropWaitingVariant()
{
    messageThread.variantRoutesWaiting.store (false);
    crossThread.pendingSnapshot.store (nullptr);
}

int SelkorEngine::pendingSwitchSlot() const noexcept
{
    const auto queued = variants.futureIndex.load();
    return queued == Service::VariantManager::none || queued > 127 ? -1 : (int) queued;
}

bool SelkorEngine::takeSwitchAtOnce() noexcept
{
    return variants.switchNow.exchange (0) != 0;
}

void SelkorEngine::clearPendingSwitch() noexcept
{
    variants.futureIndex.store (Service::VariantManager::none);
}

bool SelkorEngine::isQueuedSwitchUnderway() const noexcept
{
    const auto queued = variants.futureIndex.load();
    return queued != Service::VariantManager::none && queued == messageThread.carriedOutVariantSwitch;
}
