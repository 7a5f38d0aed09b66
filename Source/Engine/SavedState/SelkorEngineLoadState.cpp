#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "Engine/Undo/ScopedStateChangeReason.h"
#include "SelkorProcessor.h"
#include "Engine/Core/EngineUtilities.h"
#include "Service/Patterns/DrumNoteMaps.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Presets/StateUpgrade.h"
#include "Utility/TreeMerge.h"
#include "Utility/TreeRelease.h"

#include <algorithm>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    constexpr int defaultRhythmLength = 16;

    /** Brings one "rhythm" node to 21 voices of its own length, the default kit's notes for
        voices that have none; a node already in shape is left alone. */
    void normaliseRhythmNode (juce::ValueTree rhythm, int noteMap)
    {
        if (! rhythm.isValid())
            return;

        const auto stored = getPatternSteps (rhythm);
        const auto length = juce::jlimit (1, 128, stored > 0 ? stored : defaultRhythmLength);

        if (rhythmPatternHasShape (rhythm, SelkorEngine::numRhythmVoices, length))
            return;

        const auto& kit = defaultRhythmKit();
        std::array<int, SelkorEngine::numRhythmVoices> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = Service::drumNoteInMap (noteMap, kit[voice]);

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, SelkorEngine::numRhythmVoices, length, notes.data(), nullptr,
                                laneNames, (int) std::size (laneNames), kit.data());
    }

    /** The rhythm parts of a tree and of each of its stored variants. */
    void normaliseRhythmTrees (juce::ValueTree& tree, int noteMap)
    {
        normaliseRhythmNode (tree.getChildWithName (ids::rhythm), noteMap);

        for (auto variant : tree.getChildWithName (ids::variants))
            if (variant.getType().toString().startsWith ("variant:"))
                normaliseRhythmNode (variant.getChildWithName (ids::rhythm), noteMap);
    }

    /** During a variant swap the incoming tree's empty "variants" child marks the place of the
        live one, which keeps its place and its slots untouched: moving it would walk every node of
        the 128 slots twice, once out and once in. */
    bool isLiveVariantsPlaceholder (const juce::ValueTree& child, bool swapping)
    {
        return swapping && child.hasType (ids::variants) && child.getNumChildren() == 0 && child.getNumProperties() == 0;
    }

    /** Replaces the live state's children by the incoming ones, in their order, each change
        through undo when given. */
    void replaceChildrenOfLiveState (juce::ValueTree& live, const std::vector<juce::ValueTree>& incoming, juce::UndoManager* undo)
    {
        // From the end, as removeAllChildren does, so that undo puts each back at its place.
        for (int i = live.getNumChildren(); --i >= 0;)
            live.removeChild (i, undo);

        for (const auto& child : incoming)
            live.appendChild (child, undo);
    }

    /** Makes the live state's children the incoming ones of a variant swap, in their order, each
        change through undo when given, writing only what differs: most of a pattern switched to
        reads as it did, and what stays stays bound. The placeholder for the live "variants"
        node leaves that node where it is, between the incoming children before the placeholder
        and those after it. The incoming children of the slot itself come in as copies where
        they differ; the others are taken from the tree they lie in. */
    void mergeSwappedChildrenIntoLiveState (juce::ValueTree& live, const std::vector<juce::ValueTree>& incoming,
                                            const Utility::MergeSources& sources, juce::UndoManager* undo)
    {
        const auto placeholder = std::find_if (incoming.begin(), incoming.end(),
                                               [] (const juce::ValueTree& child) { return isLiveVariantsPlaceholder (child, true); });
        const auto kept = placeholder != incoming.end() ? live.getChildWithName (ids::variants) : juce::ValueTree();
        auto wanted = incoming;

        if (kept.isValid())
            wanted[(size_t) std::distance (incoming.begin(), placeholder)] = kept;

        Utility::mergeChildren (live, wanted, undo, sources);
    }

    /** Lays copy's properties out as writing them over live through undo would leave live's:
        the names both hold first, in live's order, each keeping live's value where the two
        read equal; then the names only copy holds, in its order. */
    void layOutPropertiesAsWrittenOver (juce::ValueTree& copy, const juce::ValueTree& live)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> laidOut;
        laidOut.reserve ((size_t) copy.getNumProperties());

        for (int i = 0; i < live.getNumProperties(); ++i)
        {
            const auto name = live.getPropertyName (i);

            if (const auto* wanted = copy.getPropertyPointer (name))
                laidOut.emplace_back (name, *wanted == live[name] ? live[name] : *wanted);
        }

        for (int i = 0; i < copy.getNumProperties(); ++i)
            if (const auto name = copy.getPropertyName (i); ! live.hasProperty (name))
                laidOut.emplace_back (name, copy[name]);

        copy.removeAllProperties (nullptr);

        for (const auto& [name, value] : laidOut)
            copy.setProperty (name, value, nullptr);
    }

    /** The first of the children of the slot coming in, then of tree, whose id is id. */
    juce::ValueTree incomingChildWithId (const juce::ValueTree& tree, const std::vector<juce::ValueTree>& slotChildren,
                                         const juce::var& id)
    {
        for (const auto& child : slotChildren)
            if (child[ids::id] == id)
                return child;

        return tree.getChildWithProperty (ids::id, id);
    }

    /** A state from before the chord part had its own velocity takes the melodic one (80 when
        that is missing too). A swap's incoming children are those of the slot coming in, then
        the tree's own. */
    void addChordVelocityWhereMissing (juce::ValueTree& tree, const std::vector<juce::ValueTree>& slotChildren)
    {
        if (incomingChildWithId (tree, slotChildren, "CHORD:VELOCITY").isValid())
            return;

        const auto noteVelocity = incomingChildWithId (tree, slotChildren, "NOTE:VELOCITY");
        juce::ValueTree node (ids::PARAM);
        node.setProperty (ids::id, "CHORD:VELOCITY", nullptr);
        node.setProperty (ids::value, noteVelocity.getProperty (ids::value, 80), nullptr);
        tree.appendChild (node, nullptr);
    }
}

void SelkorEngine::loadState (juce::ValueTree tree, const juce::String& reason, const juce::String& source,
                              bool keepVariants, bool keepView, bool restartTimer, const juce::String& name,
                              bool noUndo, bool takeSideTrees, bool adoptsTree)
{
    if (! tree.isValid())
        return;

    if (takeSideTrees)
    {
        takeRigs (tree);
        takePluginStates (tree);
    }

    reportSchemaAndUpgrade (tree);

    // Files written elsewhere may lack rhythm voices; the playback tables need all of them.
    auto* file = settings.getUserSettings();
    normaliseRhythmTrees (tree, juce::jlimit (0, 3, file != nullptr ? file->getIntValue ("rhythm/notemap", 0) : 0));

    if (reason == "preset")
    {
        tree.removeProperty (ids::virgin, nullptr);
        parameters.state.removeProperty (ids::virgin, nullptr);
    }

    // The loaded state plays from the next block: no switched pattern waits any more.
    dropWaitingVariant();

    {
        const ScopedStateChangeReason scopedReason (*this, reason, source);
        applyStateTree (tree, keepVariants, keepView, restartTimer, name, false, noUndo, adoptsTree);
        syncRhythmVoices();
    }

    // A load is not an edit and does not wait for a pass: the next block plays the loaded state,
    // whether or not the message loop runs before it (a host that renders offline gives the tick
    // no chance). A snapshot waiting for the next pass holds the replaced state and must not
    // come back at the boundary; should the audio thread take it first, this build replaces it.
    crossThread.pendingSnapshot.store (nullptr);
    crossThread.snapshotRebuildRequested.store (false);   // the build covers every change of the load
    updateUsedChannelMask (-1);
    buildSnapshot (false);
}

void SelkorEngine::reportSchemaAndUpgrade (juce::ValueTree& tree)
{
    const auto schema = (int) tree.getProperty (ids::schemaVersion, 0);

    if (schema > selkor::stateSchemaVersion)
    {
        logMessage ("load: schema %d is newer than this build's %d", schema, selkor::stateSchemaVersion);
        postToast (2, "Saved by a newer Selkor",
                   "Settings this version does not know are dropped, and saving here writes the file without them.");
    }

    upgradeStateTree (tree, messageThread.slotsWithLanesInShape);
    ensureFreezeHues (tree);
}

void SelkorEngine::moveCopyIntoLiveState (juce::ValueTree& live, juce::ValueTree& copy,
                                          const std::vector<juce::ValueTree>& slotChildren, juce::UndoManager* undo)
{
    // The copy is this call's own: its children move into the live state instead of being
    // copied a second time.
    std::vector<juce::ValueTree> children;
    children.reserve (slotChildren.size() + (size_t) copy.getNumChildren());
    children.insert (children.end(), slotChildren.begin(), slotChildren.end());

    for (const auto& child : copy)
        children.push_back (child);

    // A swap takes only the incoming children that differ; what it leaves is this call's to
    // free. A load of a whole state moves every child: comparing millions of nodes of 128
    // slots first would cost more than it saves.
    const auto swapping = messageThread.variantSwapInProgress;

    if (! swapping)
        copy.removeAllChildren (nullptr);

    live.copyPropertiesFrom (copy, undo);

    if (swapping)
    {
        Utility::MergeSources sources;
        sources.adopt = true;
        sources.copied.assign (children.size(), false);
        std::fill_n (sources.copied.begin(), slotChildren.size(), true);
        sources.replacements = &variants.pendingReplacements;
        std::vector<bool> leftAsItWas;
        sources.leftAsItWas = &leftAsItWas;

        sources.knownSame = variants.agreement.beginSwapMerge (children);
        sources.parallel = treeCompareJobs();
        mergeSwappedChildrenIntoLiveState (live, children, sources, undo);
        variants.agreement.endSwapMerge (leftAsItWas);
    }
    else
    {
        replaceChildrenOfLiveState (live, children, undo);
    }

    children.clear();
    Utility::releaseChildren (copy);
}

void SelkorEngine::applyStateTree (const juce::ValueTree& tree, bool keepVariants, bool keepView, bool restartTimer,
                                   const juce::String& name, bool transactionOpen, bool noUndo, bool adoptsTree)
{
    // Reactions still waiting belong to the state this one replaces.
    deliverRecordedParameterChanges();

    const auto undoable = name.isNotEmpty() && ! keepView && ! noUndo;
    const auto mergePath = undoable || noUndo;

    const juce::ScopedValueSetter<bool> applyingState (messageThread.applying, true);
    const juce::ScopedLock stateScope (messageThread.stateLock);
    const juce::ScopedLock laneScope (crossThread.laneLock);
    ++messageThread.quietDepth;

    // The texts kept for the live stored slots hold them, which the fast release of the
    // replaced state below would pass by; a restore's own texts are those of the incoming tree.
    messageThread.savedVariantTexts.clear();

    // A load that is no switch replaces what the current slot was known to share; its held
    // slot would keep the fast release below off the replaced state.
    if (! messageThread.variantSwapInProgress)
        variants.agreement.forget();

    if (! messageThread.restoredVariantTexts.follows (tree.getChildWithName (ids::variants)))
        messageThread.restoredVariantTexts.clear();

    // A swap brings in the children of the slot switched to, read where they lie, before the
    // tree's own.
    static const std::vector<juce::ValueTree> noSlotChildren;
    const auto& slotChildren = messageThread.variantSwapInProgress ? variants.pendingSlotChildren : noSlotChildren;

    auto copy = adoptsTree ? tree : tree.createCopy();
    addChordVelocityWhereMissing (copy, slotChildren);

    if (! mergePath)
        selkor::fillMissingParameterNodes (processor, copy);

    auto live = parameters.state;
    const auto keptPattern = keepVariants ? Service::patternParameterIndex (live) : -1;
    const auto keptVariants = keepVariants ? live.getChildWithName (ids::variants).createCopy() : juce::ValueTree();

    auto* file = settings.getUserSettings();
    const auto global = ! keepView && (file == nullptr || file->getBoolValue ("settings/global/settings", true));

    for (int i = 0; i < live.getNumProperties(); ++i)
    {
        const auto property = live.getPropertyName (i);
        const auto text = property.toString();
        bool keepsLive;

        if (messageThread.rootPropertyClasses.isViewProperty (property))
            keepsLive = ! (keepView && copy.hasProperty (property));
        else
            keepsLive = global || messageThread.rootPropertyClasses.isDeviceProperty (text) || messageThread.rootPropertyClasses.isSeedProperty (text)
                     || (messageThread.adoptingSnapshot && messageThread.rootPropertyClasses.isRoutingProperty (text));

        if (keepsLive)
            copy.setProperty (property, live[property], nullptr);
    }

    if ((int) copy.getProperty (ids::syncType, 0) == 3)
        copy.setProperty (ids::syncType, 1, nullptr);

    const juce::ScopedValueSetter<bool> namedLoad (messageThread.loadingNamedState, undoable ? true : messageThread.loadingNamedState);
    juce::ValueTree replaced;

    if (mergePath)
    {
        if (undoable && ! transactionOpen)
        {
            undoManager.beginAction ("preset-load", name);
            addWholeTreeMark (false);
        }

        copy.removeChild (copy.getChildWithName (ids::unifiedLocal), nullptr);

        if (const auto liveLocal = live.getChildWithName (ids::unifiedLocal); liveLocal.isValid())
            copy.appendChild (liveLocal.createCopy(), nullptr);

        // A named load that is no switch puts the copy in as the live state, one undoable step:
        // moving each child out of the live state and into it would have the framework walk
        // every moved subtree twice more (a preset with 128 used variants is millions of nodes).
        // The parameters are seeded first, as the load does below, so that the parameter state
        // finds them in place when it follows the replacement.
        if (undoable && ! messageThread.variantSwapInProgress)
        {
            layOutPropertiesAsWrittenOver (copy, live);
            seedParameterNodes (copy, true);
            replaceLiveStateUndoably (copy);
        }
        else
        {
            moveCopyIntoLiveState (live, copy, slotChildren, undoable ? &undoManager : nullptr);
        }
    }
    else
    {
        replaced = parameters.state;
        parameters.replaceState (copy);
    }

    // The cached parameter nodes belong to the state that was replaced.
    messageThread.parameterNodes.clear();
    live = parameters.state;
    ensureParameters (live, true, false, keepView, true);

    if (keepVariants)
    {
        Service::setPatternParameterInTree (live, keptPattern);
        live.removeChild (live.getChildWithName (ids::variants), nullptr);

        if (keptVariants.isValid())
            live.appendChild (keptVariants, nullptr);
    }
    else
    {
        variants.futureIndex.store (Service::VariantManager::none);
        variants.switchNow.store (0);
    }

    variants.refresh();

    if (restartTimer && ! undoable)
        messageThread.delayedClearUndoHistory.startTimer (DelayedClearUndoHistory::delayMs);

    messageThread.userEditSinceSave = false;
    setPresetModified (false);

    const auto numerator = internalTransport.timeSigNumerator;
    const auto denominator = internalTransport.timeSigDenominator;

    if (isStandalone() && numerator > 0 && denominator > 0)
    {
        hostTransport.setTimeSignature (numerator, denominator);
        hostTransport.refreshBarLength();
    }

    syncGeneratorSettingsAsync();
    --messageThread.quietDepth;

    // The ledger is the message thread's.
    if (selkor::isMessageThread())
        loadGenerationLedger (generationLedger, live);

    if (undoable)
        addWholeTreeMark (true);

    // Texts kept for slots of a state no longer live would hold that state.
    if (! messageThread.restoredVariantTexts.follows (live.getChildWithName (ids::variants)))
        messageThread.restoredVariantTexts.clear();

    // A full state is millions of nodes, which the framework would free slowly.
    Utility::releaseTree (std::move (replaced));

    // The first switch stores the live state into the current slot, which a saved state holds
    // as its live state: knowing so now spares that switch the comparison.
    if (! messageThread.variantSwapInProgress && selkor::isMessageThread())
        variants.learnWhatTheCurrentSlotShares();
}

bool SelkorEngine::adoptBrainSnapshot (const juce::ValueTree& snapshot)
{
    auto live = parameters.state;

    if (! snapshot.isValid() || snapshot.getType() != live.getType())
        return false;

    const auto liveLocal = live.getChildWithName (ids::unifiedLocal).createCopy();
    const auto snapshotSeed = snapshot.getProperty (ids::trigSeed);
    std::vector<std::pair<juce::String, juce::var>> keptValues;

    // A parameter's node may lag behind its last move: the parameter itself holds it.
    for (const auto& id : selkor::instanceOnlyParameterIds())
    {
        if (const auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (id)))
            keptValues.emplace_back (id, parameter->convertFrom0to1 (parameter->getValue()));
        else if (const auto node = live.getChildWithProperty (ids::id, id); node.hasProperty (ids::value))
            keptValues.emplace_back (id, node[ids::value]);
    }

    // The adopted state plays from the next block, as a load does: no switched pattern waits.
    dropWaitingVariant();

    {
        // A bond snapshot leaves out this member's routing: it stays live, as the devices do.
        const juce::ScopedValueSetter<bool> adopting (messageThread.adoptingSnapshot, true);
        auto copy = snapshot.createCopy();
        reportSchemaAndUpgrade (copy);

        const ScopedStateChangeReason reason (*this, "brain", "adoptBrainSnapshot");
        applyStateTree (copy, false, false, false, {}, false, true);
        syncRhythmVoices();
    }

    live = parameters.state;

    if (! snapshotSeed.isVoid())
        live.setProperty (ids::trigSeed, snapshotSeed, nullptr);

    {
        const juce::ScopedValueSetter<std::int32_t> nesting (messageThread.quietDepth, messageThread.quietDepth + 1);

        for (const auto& [id, value] : keptValues)
            if (auto node = live.getChildWithProperty (ids::id, id); node.isValid())
                node.setProperty (ids::value, value, nullptr);
    }

    live.removeChild (live.getChildWithName (ids::unifiedLocal), nullptr);

    if (liveLocal.isValid())
        live.appendChild (liveLocal, nullptr);

    // Whether or not the message loop runs first, the next block plays the adopted state.
    crossThread.pendingSnapshot.store (nullptr);
    crossThread.snapshotRebuildRequested.store (false);
    updateUsedChannelMask (-1);
    buildSnapshot (false);
    return true;
}

juce::ValueTree SelkorEngine::getUnifiedLocalTree (bool create)
{
    return create ? parameters.state.getOrCreateChildWithName (ids::unifiedLocal, nullptr)
                  : parameters.state.getChildWithName (ids::unifiedLocal);
}
