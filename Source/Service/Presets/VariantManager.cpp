#include "Service/Presets/VariantManager.h"

#include "Engine/Core/Labels.h"
#include "Engine/Undo/ScopedStateChangeReason.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Utility/TreeMerge.h"
#include "Utility/TreeRelease.h"

#include <vector>

namespace
{
    namespace variantIds
    {
        const juce::Identifier sounds { "sounds" };
    }

    /** Children a stored variant never holds: the slots themselves, the generation ledger, the
        sounds and what this instance keeps for itself. */
    bool isVariantStoredChild (const juce::ValueTree& child)
    {
        const auto type = child.getType();
        return type != selkor::ids::variants && type != selkor::ids::ledger && type != variantIds::sounds
            && type != selkor::ids::unifiedLocal;
    }

    /** Children a pasted state tree never brings into a slot. */
    bool isVariantPastedChild (const juce::ValueTree& child)
    {
        const auto type = child.getType();
        return type != selkor::ids::variants && type != selkor::ids::rigs && type != selkor::ids::pluginStates
            && type != variantIds::sounds;
    }

    /** A slot without properties and children reads as empty; its node stays. Without undo
        nothing keeps the old content, which goes the fast way: a stored full pattern is tens of
        thousands of nodes, slow for the framework to free. */
    void emptyVariantSlot (juce::ValueTree& slot, juce::UndoManager* undo)
    {
        if (undo != nullptr)
        {
            slot.removeAllChildren (undo);
            slot.removeAllProperties (undo);
            return;
        }

        Utility::releaseChildren (slot);
        slot.removeAllProperties (nullptr);
    }
}

namespace Service
{
VariantManager::VariantManager (SelkorEngine& owner)
    : agreement (owner.parameters.state), engine (owner)
{
}

bool VariantManager::isStoredChild (const juce::ValueTree& child)
{
    return isVariantStoredChild (child);
}

void VariantManager::storeStateInSlot (juce::ValueTree& slot, const juce::ValueTree& state, juce::UndoManager* undo,
                                       const SlotAgreement* agreement, Utility::ParallelJobs* parallel)
{
    // Through undo only what differs is written: the old content is kept by undo anyway, and
    // storing a pattern back where it came from changes little of it.
    if (undo != nullptr && slot.getNumProperties() == 0)
    {
        std::vector<juce::ValueTree> stored;
        stored.reserve ((size_t) state.getNumChildren());

        for (const auto& child : state)
            if (isVariantStoredChild (child))
                stored.push_back (child);

        Utility::MergeSources sources;

        if (agreement != nullptr)
            sources.knownSame = agreement->knownSame (slot, stored);

        sources.parallel = parallel;
        Utility::mergeChildren (slot, stored, undo, sources);
        return;
    }

    emptyVariantSlot (slot, undo);

    for (const auto& child : state)
        if (isVariantStoredChild (child))
            slot.appendChild (child.createCopy(), undo);
}

void VariantManager::ensureSlotNode (juce::ValueTree& state, const juce::String& label)
{
    const auto key = selkor::variantKeyForName (label);

    if (key.isNotEmpty())
        state.getOrCreateChildWithName (selkor::ids::variants, nullptr).getOrCreateChildWithName (key, nullptr);
}

juce::ValueTree VariantManager::liveVariantsNode (juce::UndoManager* undo)
{
    return engine.parameters.state.getOrCreateChildWithName (selkor::ids::variants, undo);
}

int VariantManager::slotOfLabel (const juce::String& label, const char* caller)
{
    const auto name = label.isNotEmpty()
                          ? label
                          : engine.parameters.state.getChildWithName (selkor::ids::variants)
                                .getProperty (selkor::ids::current, selkor::patternSlotName (0)).toString();
    const auto slot = selkor::parsePatternSlotName (name);

    if (slot < 0 || slot > 127)
    {
        SelkorEngine::logMessage ("%s: '%s' is not a pattern label", caller, name.toRawUTF8());
        return -1;
    }

    return slot;
}

bool VariantManager::ensureVariant (const juce::String& label, bool store, bool create, juce::UndoManager* undo)
{
    const juce::ScopedLock variantScope (engine.variantLock());
    auto live = engine.parameters.state;
    auto variantsNode = liveVariantsNode (nullptr);
    const auto slot = slotOfLabel (label, "ensureVariant");

    if (slot < 0)
        return false;

    const auto key = selkor::variantKey (slot);

    if (store)
    {
        auto slotNode = variantsNode.getOrCreateChildWithName (key, undo);
        storeLiveStateInSlot (slotNode, undo);
        return false;
    }

    // The pass counters of the deviation lanes belong to what plays, not to the stored pattern.
    const auto& laneNames = LaneDefinitions::names();
    std::array<juce::var, LaneDefinitions::numLanes> iterations;

    for (size_t lane = 0; lane < laneNames.size(); ++lane)
        iterations[lane] = getDeviationLane (live, laneNames[lane]).getProperty (selkor::ids::iteration, 0);

    dropPendingVariant();

    auto slotNode = variantsNode.getChildWithName (key);

    if (! slotNode.isValid() || slotNode.getNumChildren() == 0)
    {
        pendingIndex.store (none);

        if (create)
        {
            slotNode = variantsNode.getOrCreateChildWithName (key, undo);
            storeLiveStateInSlot (slotNode, undo);
        }
        else
        {
            // A prepared switch whose tree was just dropped would hold its slot's children.
            agreement.forget();
        }

        return false;
    }

    prepareSlotChildren (slotNode, live, iterations);
    pendingIndex.store ((std::uint8_t) slot);
    applyPendingAsync();
    return true;
}

void VariantManager::storeLiveStateInSlot (juce::ValueTree& slotNode, juce::UndoManager* undo)
{
    agreement.beginStore();
    storeStateInSlot (slotNode, engine.parameters.state, undo, &agreement, engine.treeCompareJobs());
    agreement.agreeAfterStore (slotNode);
}

void VariantManager::learnWhatTheCurrentSlotShares()
{
    // No variant lock: the load calls this under the state lock, which a switch takes while it
    // holds the variant lock.
    const auto live = engine.parameters.state;
    const auto slot = slotOfLabel ({}, "learnWhatTheCurrentSlotShares");
    const auto slotNode = slot >= 0 ? live.getChildWithName (selkor::ids::variants).getChildWithName (selkor::variantKey (slot))
                                    : juce::ValueTree();

    if (! slotNode.isValid() || slotNode.getNumChildren() == 0 || slotNode.getNumProperties() != 0)
    {
        agreement.forget();
        return;
    }

    std::vector<juce::ValueTree> stored;
    stored.reserve ((size_t) live.getNumChildren());

    for (const auto& child : live)
        if (isVariantStoredChild (child))
            stored.push_back (child);

    agreement.agreeWhereAlike (slotNode, stored);
}

void VariantManager::prepareSlotChildren (const juce::ValueTree& slotNode, const juce::ValueTree& live,
                                          const std::array<juce::var, LaneDefinitions::numLanes>& iterations)
{
    // What the live state keeps of its own takes the place of the slot's: the sounds, the
    // "variants" node (its empty placeholder here: the application keeps the live one, since a
    // copy of all 128 slots would be millions of nodes) and the PATTERN parameter, in that order
    // after the slot's children.
    const auto liveSounds = live.getChildWithName (variantIds::sounds);
    const auto livePattern = live.getChildWithProperty (selkor::ids::id, "PATTERN");
    const auto slotSounds = liveSounds.isValid() ? slotNode.getChildWithName (variantIds::sounds) : juce::ValueTree();
    const auto slotVariants = slotNode.getChildWithName (selkor::ids::variants);
    const auto slotPattern = livePattern.isValid() ? slotNode.getChildWithProperty (selkor::ids::id, "PATTERN") : juce::ValueTree();

    // The slot's children are read where they lie and copied by the application only where they
    // differ from the live state: most of a pattern switched to reads as it did.
    std::vector<juce::ValueTree> preparedPlaces;
    preparedPlaces.reserve ((size_t) slotNode.getNumChildren());
    pendingSlotChildren.reserve ((size_t) slotNode.getNumChildren());

    for (const auto& child : slotNode)
    {
        const auto comesIn = child != slotSounds && child != slotVariants && child != slotPattern;
        preparedPlaces.push_back (comesIn ? child : juce::ValueTree());

        if (comesIn)
            pendingSlotChildren.push_back (child);
    }

    pendingTree.copyPropertiesFrom (slotNode, nullptr);

    if (liveSounds.isValid())
        pendingTree.appendChild (liveSounds.createCopy(), nullptr);

    pendingTree.appendChild (juce::ValueTree (selkor::ids::variants), nullptr);

    if (livePattern.isValid())
        pendingTree.appendChild (livePattern.createCopy(), nullptr);

    // The pass counters of the deviation lanes stay the live ones: a lane whose stored counter
    // differs is read with the live one (its steps are still read where they lie).
    const auto& laneNames = LaneDefinitions::names();

    for (size_t lane = 0; lane < laneNames.size(); ++lane)
    {
        const auto deviation = getDeviationLane (slotNode, laneNames[lane]);

        if (! deviation.isValid())
            continue;

        const auto* before = deviation.getPropertyPointer (selkor::ids::iteration);

        if (before != nullptr && before->equalsWithSameType (iterations[lane]))
            continue;

        juce::ValueTree replacement (deviation.getType());
        replacement.copyPropertiesFrom (deviation, nullptr);
        replacement.setProperty (selkor::ids::iteration, iterations[lane], nullptr);
        pendingReplacements.nodes.emplace_back (deviation, replacement);

        const auto parent = deviation.getParent();

        if (! pendingReplacements.coversChildrenOf (parent))
            pendingReplacements.parents.push_back (parent);

        // The live child that holds the lane will not read as the slot's.
        auto holder = parent;

        while (holder.isValid() && holder.getParent() != slotNode)
            holder = holder.getParent();

        for (auto& place : preparedPlaces)
            if (place == holder)
                place = {};
    }

    agreement.prepare (slotNode, std::move (preparedPlaces));
}

void VariantManager::dropPendingVariant()
{
    emptyVariantSlot (pendingTree, nullptr);
    pendingSlotChildren.clear();
    pendingReplacements = {};
}

bool VariantManager::switchVariant (const juce::String& label, bool create)
{
    if (switchGuard)
        return false;

    // Reactions still waiting belong to the pattern being left. The live state stored below
    // must be the current slot's pattern, not the one a posted application is about to replace.
    engine.deliverRecordedParameterChanges();
    applyPendingNow();

    const juce::ScopedValueSetter<bool> guard (switchGuard, true);
    const juce::ScopedValueSetter<std::int32_t> nesting (engine.quietDepth(), engine.quietDepth() + 1);

    const auto slot = selkor::parsePatternSlotName (label);
    auto target = slot >= 0 && slot < 128 ? selkor::patternSlotName (slot) : label;

    engine.undoManager.beginAction ("variant-switch", target);
    engine.addWholeTreeMark (false);

    // Every write goes through undo, so that undoing the switch gives back the slots and
    // PATTERN as they were, with their value types.
    auto* undo = &engine.undoManager;
    ensureVariant ({}, true, false, undo);
    setPatternParameter (juce::jmax (0, slot), undo);
    pendingIndex.store (slot >= 0 && slot < 128 ? (std::uint8_t) slot : none);

    auto loaded = slot >= 0 && slot < 128 && ensureVariant (target, false, create, undo);

    // A label that names no slot falls back too, whatever create says: "current" names a slot.
    if (! loaded && (! create || slot < 0 || slot > 127))
    {
        target = selkor::patternSlotName (0);
        setPatternParameter (0, undo);
        pendingIndex.store (0);
        loaded = ensureVariant (target, false, false, undo);
    }

    liveVariantsNode (undo).setProperty (selkor::ids::current, target, undo);
    refresh();
    return loaded;
}

void VariantManager::applyPendingAsync()
{
    const juce::ScopedLock stateScope (engine.stateLock());

    if (! pendingTree.isValid() || pendingIndex.load() == none)
        return;

    const auto deferredSwitch = deferred.exchange (false);
    pendingDeferred = deferredSwitch;
    juce::WeakReference<VariantManager> manager (this);

    juce::MessageManager::callAsync ([manager, deferredSwitch]
    {
        if (auto* alive = manager.get())
            alive->applyPending (deferredSwitch);
    });
}

void VariantManager::applyPendingNow()
{
    if (pendingTree.getNumChildren() > 0 && pendingIndex.load() != none)
        applyPending (pendingDeferred);
}

void VariantManager::applyPending (bool deferredSwitch)
{
    const auto index = pendingIndex.load();

    if (pendingTree.getNumChildren() == 0 || index == none)
        return;

    // Reactions still waiting belong to the pattern being left.
    engine.deliverRecordedParameterChanges();
    const juce::ScopedLock variantScope (engine.variantLock());
    const auto label = selkor::patternSlotName (index);

    // The live "variants" node stays through the application, as the slot's own did in it.
    liveVariantsNode (nullptr).setProperty (selkor::ids::current, label, nullptr);

    // A state applied without its variants forgets the queue; a deferred switch is the queue
    // being carried out, which stays until the boundary lands it.
    const auto queued = futureIndex.load();
    const auto due = switchNow.load();

    {
        const juce::ScopedValueSetter<std::int32_t> nesting (engine.quietDepth(), engine.quietDepth() + 1);
        const juce::ScopedValueSetter<bool> swapping (engine.variantSwapInProgress(), true);
        const ScopedStateChangeReason reason (engine, "switch", "pattern");
        // The pending tree is this manager's alone: its children move into the live state.
        engine.applyStateTree (pendingTree, false, false, false, label, true, false, true);
    }

    if (deferredSwitch)
    {
        futureIndex.store (queued);
        switchNow.store (due);
    }

    auto live = engine.parameters.state;
    setPatternParameterInTree (live, index);

    auto variantsNode = liveVariantsNode (nullptr);
    variantsNode.setProperty (selkor::ids::current, label, nullptr);
    dropPendingVariant();

    if (! deferredSwitch)
    {
        variantsNode.removeProperty (selkor::ids::future, nullptr);
        engine.syncRhythmVoices();
    }

    {
        const juce::ScopedValueSetter<std::int32_t> nesting (engine.quietDepth(), engine.quietDepth() + 1);
        engine.publishVariantSwitch (deferredSwitch);
    }

    if (! deferredSwitch)
    {
        engine.drainKeyDisplayQueues();
        engine.sentKeys().state.allNotesOff (0);
    }

    pendingIndex.store (none);
    engine.broadcastChangeReason ("lanes-changed");
    refresh();
}

void VariantManager::copyVariant (const juce::String& sourceLabel, const juce::String& targetLabel)
{
    applyPendingNow();
    const juce::ScopedLock variantScope (engine.variantLock());
    const auto source = slotOfLabel (sourceLabel, "copyVariant");
    const auto target = slotOfLabel (targetLabel, "copyVariant");

    if (source < 0 || target < 0)
        return;

    auto* undo = &engine.undoManager;
    undo->beginAction ("variant-copy", {});
    auto variantsNode = liveVariantsNode (undo);
    const auto current = selkor::parsePatternSlotName (variantsNode.getProperty (selkor::ids::current, selkor::patternSlotName (0)).toString());

    if (source == current)
        ensureVariant ({}, true, false);

    // Copied before the target is emptied: source and target may be one slot.
    juce::Array<juce::ValueTree> copies;

    for (const auto& child : variantsNode.getChildWithName (selkor::variantKey (source)))
        copies.add (child.createCopy());

    auto targetNode = variantsNode.getOrCreateChildWithName (selkor::variantKey (target), undo);
    emptyVariantSlot (targetNode, undo);

    for (auto& copy : copies)
        targetNode.appendChild (copy, undo);

    if (target == current)
        ensureVariant (selkor::patternSlotName (target), false, true);

    refresh();
}

void VariantManager::pasteVariant (const juce::ValueTree& tree, const juce::String& label)
{
    if (! tree.isValid())
        return;

    applyPendingNow();
    const juce::ScopedLock variantScope (engine.variantLock());
    const auto slot = slotOfLabel (label, "pasteVariant");

    if (slot < 0)
        return;

    auto* undo = &engine.undoManager;
    undo->beginAction ("paste-variant", {});
    auto variantsNode = liveVariantsNode (undo);
    auto slotNode = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), undo);
    emptyVariantSlot (slotNode, undo);

    for (const auto& child : tree)
        if (isVariantPastedChild (child))
            slotNode.appendChild (child.createCopy(), undo);

    if (slot == selkor::parsePatternSlotName (variantsNode.getProperty (selkor::ids::current, selkor::patternSlotName (0)).toString()))
        ensureVariant (selkor::patternSlotName (slot), false, true);

    refresh();
}

void VariantManager::clearVariant (const juce::String& label)
{
    applyPendingNow();
    const juce::ScopedLock variantScope (engine.variantLock());
    const auto slot = slotOfLabel (label, "clearVariant");

    if (slot < 0)
        return;

    auto* undo = &engine.undoManager;
    undo->beginAction ("variant-clear", {});

    if (auto slotNode = liveVariantsNode (undo).getChildWithName (selkor::variantKey (slot)); slotNode.isValid())
        emptyVariantSlot (slotNode, undo);

    refresh();
}

void VariantManager::refresh()
{
    const auto variantsNode = engine.parameters.state.getChildWithName (selkor::ids::variants);

    if (variantsNode.isValid())
    {
        const auto slot = selkor::parsePatternSlotName (variantsNode.getProperty (selkor::ids::current, selkor::patternSlotName (0)).toString());

        if (slot >= 0 && slot < 128)
        {
            currentIndex.store ((std::int8_t) slot);

            // Only a queue of the bank now current is dropped; one the user chose since stays.
            auto bank = (std::uint8_t) (slot / 16);
            queuedBank.compare_exchange_strong (bank, none);
        }
    }

    for (int i = 0; i < (int) slotSizes.size(); ++i)
        slotSizes[(size_t) i].store (variantsNode.getChildWithName (selkor::variantKey (i)).getNumChildren());
}

void VariantManager::queueBank (int bank)
{
    if (bank < 0 || bank > 7)
        return;

    const auto current = currentIndex.load();
    const auto currentBank = current < 0 ? -1 : current / 16;
    const auto value = bank == currentBank ? none : (std::uint8_t) bank;

    if (queuedBank.exchange (value) != value)
        engine.panelsRefreshPending().store (true);
}

int VariantManager::shownBank() const noexcept
{
    const auto queued = queuedBank.load();

    if (queued <= 7)
        return queued;

    const auto current = currentIndex.load();
    return current >= 0 ? current / 16 : 0;
}

void VariantManager::setPatternParameter (int index, juce::UndoManager* undo)
{
    if (index < 0 || index >= 128)
        return;

    // The parameter tree hands a changed "PARAM" value on to the parameter, which tells the host.
    auto live = engine.parameters.state;
    setPatternParameterInTree (live, index, undo);
}
}
