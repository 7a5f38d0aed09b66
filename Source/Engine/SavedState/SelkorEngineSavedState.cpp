#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Utility/CallingThread.h"
#include "Utility/MessageThreadId.h"
#include "Utility/MessageThreadLockAttempt.h"
#include "Engine/Undo/ScopedStateChangeReason.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/StateUpgrade.h"
#include "Engine/SavedState/StateBlock.h"
#include "Engine/SavedState/StateXmlWriter.h"
#include "Engine/SavedState/StateXmlReader.h"
#include "Utility/TreeRelease.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

namespace
{
    namespace ids = selkor::ids;

    /** A copy of a block that may be empty: the framework's own copy passes a null pointer to
        memcpy for an empty block (undefined even for 0 bytes). */
    void copySavedBlock (juce::MemoryBlock& destination, const juce::MemoryBlock& source)
    {
        if (source.isEmpty())
            destination.reset();
        else
            destination = source;
    }

    //==============================================================================
    // The framework's copyState writes the parameter values into their PARAM nodes under the
    // parameter state's lock and then copies the whole tree. Saving on the message thread needs
    // the write and the lock but not the copy, a block of an offline render on the message thread
    // needs the write (flushParameterValuesToState), and the framework keeps both private; an
    // explicit template instantiation may name a private member, which is how they are reached.
    template <typename Tag, typename Tag::Type member>
    struct PrivateMemberOf
    {
        friend typename Tag::Type privateMember (Tag) { return member; }
    };

    struct ParameterFlush
    {
        using Type = bool (juce::AudioProcessorValueTreeState::*)();
        friend Type privateMember (ParameterFlush);
    };

    struct ParameterStateLock
    {
        using Type = juce::CriticalSection juce::AudioProcessorValueTreeState::*;
        friend Type privateMember (ParameterStateLock);
    };

    template struct PrivateMemberOf<ParameterFlush, &juce::AudioProcessorValueTreeState::flushParameterValuesToValueTree>;
    template struct PrivateMemberOf<ParameterStateLock, &juce::AudioProcessorValueTreeState::valueTreeChanging>;

    //==============================================================================
    void setPropertyWhereAbsent (juce::ValueTree& root, const juce::Identifier& name, const juce::var& value)
    {
        if (! root.hasProperty (name))
            root.setProperty (name, value, nullptr);
    }

    /** Fills a slot with a copy of the live pattern by the variant manager's rule, so the saved
        variants hold what is playing. */
    void storeLivePatternInSlot (juce::ValueTree& slotNode, const juce::ValueTree& root)
    {
        Service::VariantManager::storeStateInSlot (slotNode, root, nullptr);
    }

    /** Sets the root properties again in ascending byte order of their names, so a save does
        not depend on the order in which properties happened to be written. */
    void sortRootProperties (juce::ValueTree& root)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> properties;

        for (int i = 0; i < root.getNumProperties(); ++i)
        {
            const auto name = root.getPropertyName (i);
            properties.emplace_back (name, root[name]);
        }

        std::sort (properties.begin(), properties.end(), [] (const auto& a, const auto& b)
        {
            return std::strcmp (a.first.toString().toRawUTF8(), b.first.toString().toRawUTF8()) < 0;
        });

        root.removeAllProperties (nullptr);

        for (const auto& [name, value] : properties)
            root.setProperty (name, value, nullptr);
    }

    /** The copy of the state that saving changes and writes, made without copying what it only
        reads: the stored variants, which hold nearly all of a full state. The root, its
        properties and every root child but "variants" are copied; "variants" is copied without
        its children. Each stored slot is written from the live tree, with copies of the few
        lanes that saving changes written in place of the live ones (or from the text the last
        save wrote for it, when the slot has not changed since). A state of an older layout
        upgrades every stored variant as a whole, so it is copied whole, as before. */
    class SavedCopy
    {
    public:
        explicit SavedCopy (const juce::ValueTree& live)
            : liveVariants (live.getChildWithName (ids::variants)),
              copiesStoredVariants (needsLayoutSteps (live))
        {
            if (copiesStoredVariants || ! liveVariants.isValid())
            {
                root = live.createCopy();
                variantsNode = root.getChildWithName (ids::variants);
                return;
            }

            root = juce::ValueTree (live.getType());
            root.copyPropertiesFrom (live, nullptr);

            for (const auto& child : live)
            {
                if (child == liveVariants)
                {
                    variantsNode = juce::ValueTree (child.getType());
                    variantsNode.copyPropertiesFrom (child, nullptr);
                    root.appendChild (variantsNode, nullptr);
                }
                else
                {
                    root.appendChild (child.createCopy(), nullptr);
                }
            }
        }

        /** Stores the live pattern into the current slot ("variants" "current", slot A01 when
            absent): the slot's node, created when missing, loses its properties and children and
            takes the copies a stored variant holds. An unknown slot name stores nothing. */
        void storeLivePatternInCurrentSlot()
        {
            if (! variantsNode.isValid())
                return;

            const auto key = selkor::variantKeyForName (variantsNode.getProperty (ids::current, "A01").toString());

            if (key.isEmpty())
                return;

            if (! writesLiveSlots())
            {
                auto slotNode = variantsNode.getOrCreateChildWithName (key, nullptr);
                storeLivePatternInSlot (slotNode, root);
                return;
            }

            // Held as a child of the copy's "variants", so the upgrade of the copy reaches it.
            currentSlotIndex = liveVariants.indexOf (liveVariants.getChildWithName (key));
            currentSlot = juce::ValueTree (key);
            storeLivePatternInSlot (currentSlot, root);
            variantsNode.appendChild (currentSlot, nullptr);
        }

        /** Writes the copy's root element, its children, then the side trees the engine holds.
            Stored slots come from the texts kept from earlier saves where there are any, and
            are kept for later ones, when texts are given. */
        void write (selkor::StateXmlWriter& writer, std::initializer_list<juce::ValueTree> sideTrees,
                    SavedVariantTexts* texts) const
        {
            auto numChildren = root.getNumChildren();

            for (const auto& sideTree : sideTrees)
                numChildren += sideTree.isValid() ? 1 : 0;

            writer.writeStartTag (root, numChildren > 0);

            for (const auto& child : root)
            {
                if (child == variantsNode && writesLiveSlots())
                    writeVariants (writer, texts);
                else
                    writer.writeElement (child);
            }

            for (const auto& sideTree : sideTrees)
                if (sideTree.isValid())
                    writer.writeElement (sideTree);

            if (numChildren > 0)
                writer.writeEndTag (root);
        }

        juce::ValueTree root;

    private:
        bool writesLiveSlots() const
        {
            return ! copiesStoredVariants && liveVariants.isValid();
        }

        void writeVariants (selkor::StateXmlWriter& writer, SavedVariantTexts* texts) const
        {
            if (texts != nullptr)
                texts->follow (liveVariants);

            const auto appendsCurrentSlot = currentSlot.isValid() && currentSlotIndex < 0;
            const auto numSlots = liveVariants.getNumChildren() + (appendsCurrentSlot ? 1 : 0);

            writer.writeStartTag (variantsNode, numSlots > 0);

            for (int i = 0; i < liveVariants.getNumChildren(); ++i)
            {
                if (i == currentSlotIndex)
                {
                    writer.writeElement (currentSlot);
                    continue;
                }

                const auto slot = liveVariants.getChild (i);

                if (const auto* kept = texts != nullptr ? texts->find (slot) : nullptr)
                {
                    writer.writeWritten (*kept);
                    continue;
                }

                const auto before = writer.getNumBytesWritten();
                writeStoredSlot (writer, slot);

                if (texts != nullptr)
                    texts->keep (slot, writer.getWrittenSince (before), writer.getNumBytesWritten() - before);
            }

            if (texts != nullptr)
                texts->releaseSpareMemory();

            if (appendsCurrentSlot)
                writer.writeElement (currentSlot);

            if (numSlots > 0)
                writer.writeEndTag (variantsNode);
        }

        /** Writes a stored slot as saving leaves it: the steps of its unassigned automation
            lanes dropped (slots named "variant:" only), then the upgrade of a stored variant.
            Only the lanes that this changes are copied, and written in place of the live ones;
            a slot that still holds a legacy instrument code is copied whole. */
        static void writeStoredSlot (selkor::StateXmlWriter& writer, const juce::ValueTree& live)
        {
            const auto prunes = live.getType().toString().startsWith (selkor::variantPrefix);
            const auto before = writer.getNumBytesWritten();

            if (writeLiveSlot (writer, live, prunes))
                return;

            // A legacy code met on the way: the slot is written again, from an upgraded copy.
            writer.rewind (before);
            auto copy = live.createCopy();

            if (prunes)
                pruneUnassignedLaneSteps (copy);

            upgradeStoredVariant (copy);
            writer.writeElement (copy);
        }

        /** Writes the live slot with its changed lanes in place of the live ones, unless it holds
            a legacy instrument code; false (with a part of the slot written) when it does. The
            nodes written are checked on the writer's walk, the lanes whose length it checks
            among them; the few left out or replaced outright by copies, which that walk does
            not reach, are checked beforehand. */
        static bool writeLiveSlot (selkor::StateXmlWriter& writer, const juce::ValueTree& live, bool prunes)
        {
            std::vector<selkor::StateXmlWriter::Substitution> substitutions;

            if (prunes)
            {
                for (const auto& lane : unassignedLanesWithSteps (live))
                {
                    auto pruned = lane.createCopy();
                    removeStepChildren (pruned);
                    substitutions.push_back ({ lane, pruned });
                }
            }

            // Pruning touches only automation lanes, which the lane lengths do not read. A lane
            // is nearly always as long as it should be: its steps are counted as it is written,
            // and only one of another length is written again, resized.
            const auto targets = laneLengthTargets (live);

            for (const auto& child : targets.removedChildren)
                substitutions.push_back ({ child, {} });

            for (const auto& [lane, count] : targets.resizedLanes)
            {
                substitutions.push_back (selkor::StateXmlWriter::Substitution::unlessHolding (lane, ids::step, count,
                    [count = count] (const juce::ValueTree& original)
                    {
                        auto resized = original.createCopy();
                        resizeDeviationSteps (resized, count, nullptr);
                        return resized;
                    }));
            }

            for (const auto& substitution : substitutions)
                if (! substitution.isConditional() && hasLegacyInstrumentCodes (substitution.original))
                    return false;

            writer.setNodeCheck (hasLegacyInstrument);
            writer.writeElement (live, substitutions);
            const auto legacy = writer.hasNodeCheckPassed();
            writer.setNodeCheck (nullptr);
            return ! legacy;
        }

        const juce::ValueTree liveVariants;
        const bool copiesStoredVariants;
        juce::ValueTree variantsNode, currentSlot;
        int currentSlotIndex = -1;
    };

    /** True for a stored slot just read, whose lanes its reading thread brings to their
        lengths: a child of the root's "variants", in a tree at the current layout (an older
        one runs its layout steps first). Reads the slot's parent and the root only. */
    bool bringsLanesToLengthWhenRead (const juce::ValueTree& node)
    {
        const auto variantsNode = node.getParent();

        if (! variantsNode.hasType (ids::variants))
            return false;

        const auto root = variantsNode.getParent();
        return root.isValid() && ! root.getParent().isValid() && root.getChildWithName (ids::variants) == variantsNode
            && ! needsLayoutSteps (root);
    }
}

juce::CriticalSection& SelkorEngine::parameterStateLock() noexcept
{
    return parameters.*privateMember (ParameterStateLock {});
}

bool SelkorEngine::flushParameterValuesToState()
{
    return (parameters.*privateMember (ParameterFlush {})) ();
}

void SelkorEngine::getStateInformation (juce::MemoryBlock& destination)
{
    // The message thread edits the live state outside the parameter state's lock (a parameter's
    // reaction rewrites a lane, the tick writes the host's tempo): another thread reads it only
    // while the message thread is held still. With no message manager no such edits run.
    if (selkor::isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
    {
        writeStateBlock (destination, selkor::isMessageThread());
        return;
    }

    const selkor::MessageThreadLockAttempt messageThreadWaits (hostCallWaitMs);

    if (! messageThreadWaits.holds())
    {
        handBackKeptStateBlock (destination);
        return;
    }

    writeStateBlock (destination, true);
}

void SelkorEngine::writeStateBlock (juce::MemoryBlock& destination, bool asMessageThread)
{
    {
        // A restore still waiting for the message thread is the state the host gave last.
        const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);

        if (crossThread.hostStateBlocks.restoreWaiting)
        {
            copySavedBlock (destination, crossThread.hostStateBlocks.waitingRestore);
            return;
        }
    }

    // The message thread (or a thread holding it still) reads the live state while it writes,
    // under the parameter state's own lock (the one its copyState takes; the audio thread never
    // takes it), after the parameter values have been written into it. Without a message
    // manager the framework's copy is taken, and the texts of stored slots are neither used
    // nor kept.
    std::optional<juce::ScopedLock> stateLock;
    juce::ValueTree live;

    if (asMessageThread)
    {
        // Every parameter change reaches the state with its reaction (a lane an ":ITERATIONS"
        // change draws again), as if the tick had run just before: a saved state never holds
        // a value without what it causes. The host's values taken without the listener lock
        // are written as the flush below writes the others.
        deliverHostParameterValues();
        deliverPendingParameterChanges();
        stateLock.emplace (parameterStateLock());
        flushParameterValuesToState();
        live = parameters.state;
    }
    else
    {
        live = parameters.copyState();
    }

    if (! live.isValid())
    {
        destination.reset();
        return;
    }

    // Everything below works on the saved copy: the live state never changes by being saved.
    SavedCopy saved (live);
    auto& copy = saved.root;

    // The ledger is the message thread's; a save from elsewhere carries its last mirror.
    if (asMessageThread)
        generationLedger.writeToState (copy);

    // Every save records the bond this instance is in (or drops one it left).
    writeBrainMembership (copy);

    if (canPlayDemoSound())
        copy.getOrCreateChildWithName (ids::unifiedLocal, nullptr).setProperty (ids::demoSound, configuration.demoSound.load(), nullptr);

    // A plug-in takes its tempo from the host; only the standalone program keeps its own.
    if (! isStandalone())
        copy.removeProperty (ids::bpm, nullptr);

    setPropertyWhereAbsent (copy, ids::channelA, crossThread.cachedValues.channelA.get().get());
    setPropertyWhereAbsent (copy, ids::channelB, crossThread.cachedValues.channelB.get().get());
    setPropertyWhereAbsent (copy, ids::version, selkor::versionString);
    setPropertyWhereAbsent (copy, ids::presetName, juce::String());

    Service::syncFutureWithPatternParameter (copy);
    pruneAutomationLanes (copy);
    saved.storeLivePatternInCurrentSlot();
    sortRootProperties (copy);
    upgradeStateTree (copy);

    selkor::stateblock::write (destination, [&] (selkor::StateXmlWriter& writer)
    {
        writer.writeDeclaration();
        saved.write (writer, { messageThread.rigTree, messageThread.pluginStatesTree }, asMessageThread ? &messageThread.savedVariantTexts : nullptr);
    });

    const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
    copySavedBlock (crossThread.hostStateBlocks.lastBlock, destination);
}

void SelkorEngine::handBackKeptStateBlock (juce::MemoryBlock& destination)
{
    const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
    const auto& blocks = crossThread.hostStateBlocks;
    copySavedBlock (destination, blocks.restoreWaiting ? blocks.waitingRestore : blocks.lastBlock);

    logMessage ("getStateInformation: the message thread did not answer within %d ms; handing back the %s (%d bytes)",
                hostCallWaitMs, blocks.restoreWaiting ? "restore still waiting for it" : "state saved or restored last",
                (int) destination.getSize());
}

bool SelkorEngine::setStateInformation (const void* data, int sizeInBytes)
{
    // A VST3 host on Linux restores on its own thread while the plug-in's message thread runs the
    // tick, whose replay of the parameters the restore changes republishes the rhythm pattern
    // from a tree that is half replaced, and the instance then plays nothing until the next load.
    // The message thread waits while the state is replaced; when it does not answer in time
    // (it may be waiting for this very call), the restore is handed to it.
    // A host with nothing stored hands over an empty block: that is no refusal.
    if (data == nullptr || sizeInBytes <= 0)
        return false;

    if (selkor::isMessageThread() || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return restoreStateBlock (data, sizeInBytes);

    const selkor::MessageThreadLockAttempt messageThreadWaits (hostCallWaitMs);

    if (! messageThreadWaits.holds())
    {
        keepRestoreForMessageThread (data, sizeInBytes);
        return true;
    }

    // This thread stands in for the message thread: the load's parameter changes are heard in
    // its quiet scope and dropped there, rather than raised as flags the tick would replay as
    // edits once the load is over.
    crossThread.restoringThread.store (selkor::callingThread());
    const auto restored = restoreStateBlock (data, sizeInBytes);
    crossThread.restoringThread.store (nullptr);
    return restored;
}

void SelkorEngine::keepRestoreForMessageThread (const void* data, int sizeInBytes)
{
    {
        const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
        auto& blocks = crossThread.hostStateBlocks;

        blocks.waitingRestore.replaceAll (data, (size_t) sizeInBytes);
        blocks.restoreWaiting = true;
        ++blocks.waitingRestoreCount;
    }

    logMessage ("setStateInformation: the message thread did not answer within %d ms; it restores the %d bytes when it runs",
                hostCallWaitMs, sizeInBytes);
    postCall ([] (SelkorEngine& engine) { engine.restoreKeptForMessageThread(); });
}

void SelkorEngine::forgetWaitingRestore()
{
    const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
    crossThread.hostStateBlocks.restoreWaiting = false;
    crossThread.hostStateBlocks.waitingRestore.reset();
}

void SelkorEngine::restoreKeptForMessageThread()
{
    juce::MemoryBlock block;
    std::uint32_t count = 0;

    {
        const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
        const auto& blocks = crossThread.hostStateBlocks;

        if (! blocks.restoreWaiting)
            return;

        copySavedBlock (block, blocks.waitingRestore);
        count = blocks.waitingRestoreCount;
    }

    restoreStateBlock (block.getData(), (int) block.getSize());

    // A block that could not be read is not waiting any more either; one that came meanwhile
    // waits on for its own call.
    const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);

    if (crossThread.hostStateBlocks.waitingRestoreCount == count)
        forgetWaitingRestore();
}

bool SelkorEngine::restoreStateBlock (const void* data, int sizeInBytes)
{
    // Reactions still waiting belong to the state this restore replaces.
    deliverRecordedParameterChanges();

    // A restore that lands supersedes one waiting for the message thread from before it began;
    // until it has landed, that one is what a save which cannot have the message thread hands back.
    std::uint32_t waitingBefore = 0;

    {
        const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
        waitingBefore = crossThread.hostStateBlocks.waitingRestoreCount;
    }

    // A stored slot restored from the text it was last restored from, and unchanged since, is
    // kept rather than read and built again (each once: a text may name a slot twice).
    std::vector<juce::ValueTree> keptSlots;
    std::vector<selkor::StateXmlReader::Element> elements;
    const auto findKnown = [this, &keptSlots] (const juce::ValueTree& node, const char* text, size_t numBytes)
    {
        auto slot = findRestoredSlot (node, text, numBytes);

        if (! slot.isValid() || std::find (keptSlots.begin(), keptSlots.end(), slot) != keptSlots.end())
            return juce::ValueTree();

        keptSlots.push_back (slot);
        return slot;
    };

    // A stored slot the last restore read from another text, unchanged since, is read into
    // where it stands: a state replacing another of its shape then allocates and frees next to
    // nothing of its millions of nodes. Such a slot leaves the live state while it is read into,
    // so a save that reads the state under the parameter state's lock waits from here on, and
    // nothing else may hold it: the texts the last save kept let go of their slots, as below.
    std::vector<RecycledSlot> recycled;
    const auto findRecycled = [this, &keptSlots, &recycled] (const juce::ValueTree& node, const char*, size_t)
    {
        return recycleRestoredSlot (node, keptSlots, recycled);
    };

    const auto recycles = messageThread.restoredVariantTexts.numKept() > 0
                       && messageThread.restoredVariantTexts.follows (parameters.state.getChildWithName (ids::variants));
    std::optional<juce::ScopedLock> savesWait;

    if (recycles)
    {
        savesWait.emplace (parameterStateLock());
        messageThread.savedVariantTexts.clear();
        variants.agreement.forget();
    }

    // Each stored slot read on several threads is brought to its lane lengths by the thread
    // that read it, while its nodes are still in the cache; the load then passes it by.
    std::mutex reshapedLock;
    std::vector<juce::ValueTree> reshaped;
    const auto bringLanesToLength = [&reshapedLock, &reshaped] (juce::ValueTree& node)
    {
        if (! bringsLanesToLengthWhenRead (node) || laneLengthChanges (node).isEmpty())
            return;

        normaliseLaneLengths (node);
        const std::lock_guard<std::mutex> locked (reshapedLock);
        reshaped.push_back (node);
    };

    auto restored = selkor::stateblock::readTree (data, sizeInBytes, {}, findKnown, elements,
                                                  recycles ? selkor::StateXmlReader::RecycledElementFinder (findRecycled)
                                                           : selkor::StateXmlReader::RecycledElementFinder(),
                                                  bringLanesToLength);
    keptSlots.clear();
    const auto readRecycled = ! elements.empty();

    if (! restored.isValid() || ! selkor::stateblock::hasRootType (restored, selkor::stateType))
    {
        // The slots read into go back as they were.
        putBackRecycledSlots (recycled);

        // A host with nothing stored hands over an empty block: that is no refusal.
        if (sizeInBytes <= 0)
            return false;

        logMessage ("setStateInformation: %d bytes that do not hold a Selkor state (%s)", sizeInBytes,
                    restored.isValid() ? "another root tag" : "unreadable");
        postToast (3, "Project state not read",
                   "The saved state could not be read, so this instance starts from its defaults.");
        return false;
    }

    // The texts kept for the slots being replaced would hold the replaced slots until the next
    // save; let go of them now, so the replaced state is freed whole.
    messageThread.savedVariantTexts.clear();

    // A reading on one thread (a text the parallel one could not read) made every slot afresh:
    // the slots taken out are let go with the state they left.
    if (! readRecycled)
        for (auto& taken : recycled)
            Utility::releaseTree (std::move (taken.slot));

    recycled.clear();

    // The restored tree is this call's alone: it becomes the live state without a copy, so what
    // it says of the demo sound is read before the load changes it.
    const auto restoredDemoSound = restored.getChildWithName (ids::unifiedLocal).getProperty (ids::demoSound);

    {
        // From the moment kept slots leave the live state until the restored one replaces it,
        // a save that reads the state under this lock (one on another thread with no message
        // manager to hold) waits, rather than copy a state without them.
        const juce::ScopedLock parameterStateScope (parameterStateLock());
        noteSlotsWithLanesInShape (restored, elements, reshaped);
        adoptRestoredSlots (restored, elements);
        elements.clear();
        loadState (std::move (restored), "host", "setStateInformation", false, true, true, {}, false, true, true);
        messageThread.slotsWithLanesInShape.clear();
    }

    messageThread.restoredVariantTexts.releaseSpareMemory();
    restoreBrainMembership();

    {
        // What a save hands back when it cannot have the message thread, until the next save.
        const juce::ScopedLock blocksScope (crossThread.hostStateBlocks.lock);
        crossThread.hostStateBlocks.lastBlock.replaceAll (data, (size_t) sizeInBytes);

        if (crossThread.hostStateBlocks.waitingRestoreCount == waitingBefore)
            forgetWaitingRestore();
    }

    if (! canPlayDemoSound())
        return true;

    auto on = configuration.demoSound.load();

    if (! restoredDemoSound.isVoid())
        on = (bool) restoredDemoSound;

    configuration.demoSound.store (on);

    if (! on)
        crossThread.notesCut.store (true);

    writeDemoSoundToState (on);
    return true;
}

void SelkorEngine::noteSlotsWithLanesInShape (const juce::ValueTree& restored,
                                              std::vector<selkor::StateXmlReader::Element>& elements,
                                              const std::vector<juce::ValueTree>& reshaped)
{
    auto& inShape = messageThread.slotsWithLanesInShape;
    inShape.clear();

    // The reading's hook sized the lanes of each slot it read, at the current layout only.
    if (elements.empty() || needsLayoutSteps (restored))
        return;

    const auto restoredVariants = restored.getChildWithName (ids::variants);

    for (auto& element : elements)
    {
        const auto read = ! element.known.isValid() || element.known == element.node;

        if (! read || element.node.getParent() != restoredVariants)
            continue;

        inShape.push_back (element.node);

        // A slot whose lanes were sized is not what reading its text gives: its text is not
        // kept, as a load that sized them would have it forgotten.
        if (std::find (reshaped.begin(), reshaped.end(), element.node) != reshaped.end())
        {
            element.text = nullptr;
            element.numBytes = 0;
        }
    }
}

juce::ValueTree SelkorEngine::findRestoredSlot (const juce::ValueTree& node, const char* text, size_t numBytes)
{
    if (! node.getParent().hasType (ids::variants))
        return {};

    const auto liveVariants = parameters.state.getChildWithName (ids::variants);
    const auto& texts = messageThread.restoredVariantTexts;

    if (! texts.follows (liveVariants))
        return {};

    // The kept text is what this slot was read from; it has not changed since, or the text
    // would be forgotten. The same text, wherever it stands, reads into the same slot.
    const auto* kept = texts.findOfType (node.getType());

    if (kept == nullptr || kept->first.getParent() != liveVariants || kept->second.size() != numBytes
        || std::memcmp (kept->second.data(), text, numBytes) != 0)
        return {};

    return kept->first;
}

juce::ValueTree SelkorEngine::recycleRestoredSlot (const juce::ValueTree& node, std::vector<juce::ValueTree>& taken,
                                                   std::vector<RecycledSlot>& recycled)
{
    if (! node.getParent().hasType (ids::variants))
        return {};

    auto liveVariants = parameters.state.getChildWithName (ids::variants);
    auto& texts = messageThread.restoredVariantTexts;

    if (! texts.follows (liveVariants))
        return {};

    const auto* kept = texts.findOfType (node.getType());

    if (kept == nullptr || kept->first.getParent() != liveVariants)
        return {};

    auto slot = kept->first;

    // Held by the live variants, its kept text and this handle alone: no one else sees it change.
    if (std::find (taken.begin(), taken.end(), slot) != taken.end() || slot.getReferenceCount() > 3)
        return {};

    RecycledSlot entry { slot, liveVariants.indexOf (slot), texts.take (slot) };

    {
        // The slot leaves the live state, which the load replaces next: the restore's change.
        const ScopedStateChangeReason scopedReason (*this, "host", "setStateInformation");
        const juce::ScopedValueSetter<bool> applying (messageThread.applying, true);
        const juce::ScopedLock stateScope (messageThread.stateLock);
        const juce::ScopedLock laneScope (crossThread.laneLock);
        const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);
        liveVariants.removeChild (entry.index, nullptr);
    }

    taken.push_back (slot);
    recycled.push_back (std::move (entry));
    return slot;
}

void SelkorEngine::putBackRecycledSlots (std::vector<RecycledSlot>& recycled)
{
    auto liveVariants = parameters.state.getChildWithName (ids::variants);

    // The last taken first, so each goes back to the place it left.
    for (auto entry = recycled.rbegin(); entry != recycled.rend(); ++entry)
    {
        const auto read = selkor::StateXmlReader::read (entry->text.data(), entry->text.size());
        Utility::releaseTree (std::move (entry->slot));

        if (read.outcome != selkor::StateXmlReader::Outcome::read || ! liveVariants.isValid())
        {
            // Cannot happen: the text was read into this very slot before.
            logMessage ("setStateInformation: a stored slot could not be read again from its text (%d bytes)",
                        (int) entry->text.size());
            continue;
        }

        auto slot = read.tree;

        {
            const ScopedStateChangeReason scopedReason (*this, "host", "setStateInformation");
            const juce::ScopedValueSetter<bool> applying (messageThread.applying, true);
            const juce::ScopedLock stateScope (messageThread.stateLock);
            const juce::ScopedLock laneScope (crossThread.laneLock);
            const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);
            liveVariants.addChild (slot, juce::jlimit (0, liveVariants.getNumChildren(), entry->index), nullptr);
        }

        messageThread.restoredVariantTexts.keep (slot, entry->text.data(), entry->text.size());
    }

    recycled.clear();
}

void SelkorEngine::adoptRestoredSlots (const juce::ValueTree& restored, std::vector<selkor::StateXmlReader::Element>& elements)
{
    {
        // The kept slots leave the live state, which the load replaces next: the restore's
        // changes, not the user's.
        const ScopedStateChangeReason scopedReason (*this, "host", "setStateInformation");
        const juce::ScopedValueSetter<bool> applying (messageThread.applying, true);
        const juce::ScopedLock stateScope (messageThread.stateLock);
        const juce::ScopedLock laneScope (crossThread.laneLock);
        const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);

        for (auto& element : elements)
        {
            // A slot read into stands in its place already.
            if (! element.known.isValid() || element.known == element.node)
                continue;

            auto parent = element.node.getParent();
            const auto index = parent.indexOf (element.node);
            element.known.getParent().removeChild (element.known, nullptr);
            parent.removeChild (index, nullptr);
            parent.addChild (element.known, index, nullptr);
            element.node = element.known;
        }
    }

    // Every slot now in the restored tree is what reading its text gives; the load that
    // follows changes some, which then forget their texts. The replaced slots' texts make
    // room for these. Without the texts a restore reads every slot, which is all they save.
    // A state of an older layout is upgraded throughout, every change heard here: its texts
    // are not kept.
    const auto restoredVariants = restored.getChildWithName (ids::variants);
    auto& texts = messageThread.restoredVariantTexts;

    if (needsLayoutSteps (restored))
    {
        texts.clear();
        return;
    }

    try
    {
        texts.follow (restoredVariants);

        if (restoredVariants.isValid())
            for (const auto& element : elements)
                if (element.node.getParent() == restoredVariants && element.text != nullptr)
                    texts.keep (element.node, element.text, element.numBytes);
    }
    catch (const std::bad_alloc&)
    {
        texts.clear();
    }
}
