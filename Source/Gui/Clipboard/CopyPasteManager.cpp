#include "Gui/Clipboard/CopyPasteManager.h"

#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/StateUpgrade.h"
#include "Utility/TreeRelease.h"

#include <atomic>
#include <limits>

namespace
{
    namespace ids = selkor::ids;

    /** The copy number every manager in the process shares: only the copy that still holds the
        newest number may write the clipboard. */
    std::atomic<int> clipboardCopySequence { 0 };

    class SystemTextClipboard final : public CopyPasteManager::TextClipboard
    {
    public:
        juce::String readText() const override { return juce::SystemClipboard::getTextFromClipboard(); }
        void writeText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    };

    /** The PATTERN parameter's slot as the preset's current label, and no queued switch: a copy
        is what plays now. */
    void clipboardSettleCurrentSlot (juce::ValueTree& state)
    {
        auto variantsNode = state.getChildWithName (ids::variants);

        if (! variantsNode.isValid())
            return;

        if (const auto slot = Service::patternParameterIndex (state); slot >= 0)
            variantsNode.setProperty (ids::current, selkor::patternSlotName (slot), nullptr);

        variantsNode.removeProperty (ids::future, nullptr);
    }

    /** A slot of type key holding copies of the live pattern: every child of the state but its
        variants and the instance's own settings. */
    juce::ValueTree clipboardLivePatternSlot (const juce::ValueTree& state, const juce::Identifier& key)
    {
        juce::ValueTree slot (key);

        for (const auto& child : state)
            if (! child.hasType (ids::variants) && ! child.hasType (ids::unifiedLocal))
                slot.appendChild (child.createCopy(), nullptr);

        return slot;
    }

    /** The current slot's stored node rewritten from the live pattern, so the copy holds edits
        the slot does not hold. */
    void clipboardStoreLivePatternInCurrentSlot (juce::ValueTree& state)
    {
        auto variantsNode = state.getChildWithName (ids::variants);

        if (! variantsNode.isValid())
            return;

        auto key = selkor::variantKeyForName (CopyPasteManager::currentVariantLabel (state));

        if (key.isEmpty())
            key = selkor::variantKey (0);

        auto slot = variantsNode.getOrCreateChildWithName (key, nullptr);
        slot.removeAllProperties (nullptr);
        slot.removeAllChildren (nullptr);

        auto prepared = clipboardLivePatternSlot (state, key);

        while (prepared.getNumChildren() > 0)
        {
            const auto child = prepared.getChild (0);
            prepared.removeChild (0, nullptr);
            slot.appendChild (child, nullptr);
        }
    }

    /** A clipboard preset as its pieces are offered: without the side trees, which are the
        engine's to take in a whole paste, and upgraded when it carries a layout version. */
    void clipboardKeepOfferedPieces (juce::ValueTree& tree)
    {
        if (! tree.isValid())
            return;

        tree.removeChild (tree.getChildWithName (ids::rigs), nullptr);
        tree.removeChild (tree.getChildWithName (ids::pluginStates), nullptr);

        if (tree.hasProperty (ids::schemaVersion))
            upgradeStateTree (tree);
    }

    bool clipboardTextHoldsPreset (const juce::String& text)
    {
        return text.contains ("<?xml") && text.contains ("<Selkor");
    }
}

//==============================================================================
std::shared_ptr<CopyPasteManager::TextClipboard> CopyPasteManager::systemClipboard()
{
    static const auto shared = std::make_shared<SystemTextClipboard>();
    return shared;
}

CopyPasteManager::CopyPasteManager (SelkorEngine& engineToUse, SelkorEditor&)
    : CopyPasteManager (engineToUse, systemClipboard())
{
}

CopyPasteManager::CopyPasteManager (SelkorEngine& engineToUse, std::shared_ptr<TextClipboard> clipboardToUse)
    : engine (engineToUse), clipboard (std::move (clipboardToUse))
{
    jassert (clipboard != nullptr);
}

CopyPasteManager::~CopyPasteManager()
{
    // A copy still taking slices finishes here, so that it lands as a copy always has.
    stopTimer();

    if (auto job = std::move (copyInSlices))
    {
        copyStoredSlots (*job, std::numeric_limits<double>::infinity());
        launchCopyWorker (std::move (*job), false);
    }
}

void CopyPasteManager::useClipboard (std::shared_ptr<TextClipboard> clipboardToUse)
{
    if (clipboardToUse == nullptr)
        return;
    clipboard = std::move (clipboardToUse);
    forgetCachedTree();
}

selkor::boundedxml::Limits CopyPasteManager::defaultReadLimits()
{
    // A copy of 128 full slots is about 200 MB of text and nests about 8 levels; hosted
    // plug-ins' states add a few more.
    selkor::boundedxml::Limits limits;
    limits.maxTextBytes = (juce::int64) 512 * 1024 * 1024;
    limits.maxDepth = 64;
    return limits;
}

//==============================================================================
void CopyPasteManager::copy()
{
    // A newer copy replaces one still copying its slots; what that one copied goes on a worker,
    // since letting go of millions of nodes here would hold the window.
    if (auto superseded = std::move (copyInSlices))
    {
        stopTimer();
        auto tree = std::move (superseded->tree);

        if (! juce::Thread::launch ([tree = std::move (tree)]() mutable { Utility::releaseTree (std::move (tree)); }))
            Utility::releaseTree (std::move (tree));
    }

    auto job = beginCopy();

    if (copyStoredSlots (job, sliceBudgetMs))
    {
        launchCopyWorker (std::move (job), false);
        return;
    }

    const auto slotsLeft = (int) (job.pendingSlots.size() - job.slotsDone);
    copyInSlices = std::make_unique<CopyJob> (std::move (job));
    engine.postToast (Toast::information, "Copying the preset",
                      juce::String (slotsLeft) + " more stored patterns are being copied. The clipboard holds the "
                      "preset in a few seconds.");
    startTimer (1);
}

void CopyPasteManager::timerCallback()
{
    if (copyInSlices == nullptr)
    {
        stopTimer();
        return;
    }

    if (! copyStoredSlots (*copyInSlices, sliceBudgetMs))
        return;

    stopTimer();
    auto job = std::move (*copyInSlices);
    copyInSlices.reset();
    launchCopyWorker (std::move (job), true);
}

void CopyPasteManager::launchCopyWorker (CopyJob job, bool announce)
{
    auto target = clipboard;
    juce::WeakReference<CopyPasteManager> manager (this);

    const auto launched = juce::Thread::launch ([job = std::move (job), target, manager, announce]() mutable
    {
        std::unique_ptr<juce::XmlElement> document;
        auto ready = serialiseCopy (std::move (job), &document);

        if (! ready.has_value())
            return;

        const auto text = ready->text;

        juce::MessageManager::callAsync ([landing = std::move (*ready), target, manager, announce]
        {
            if (landCopy (landing, *target) && announce)
                if (auto* alive = manager.get())
                    alive->engine.postToast (Toast::success, "Preset copied", "The clipboard holds the whole preset.");
        });

        // The clipboard is already served; reading the document back here spares the message
        // thread a parse of the whole text when the next paste menu opens.
        auto tree = clipboardTreeOfDocument (*document);
        document.reset();
        const auto hash = text.hashCode64();

        juce::MessageManager::callAsync ([manager, text, tree = std::move (tree), hash]() mutable
        {
            if (auto* alive = manager.get())
                alive->adoptCopiedTree (text, std::move (tree), hash);
            else
                Utility::releaseTree (std::move (tree));
        });
    });

    if (! launched)
        SelkorEngine::logMessage ("%s", "copy(): no worker thread could be started; the clipboard is unchanged");
}

CopyPasteManager::CopyJob CopyPasteManager::prepareCopy()
{
    auto job = beginCopy();
    copyStoredSlots (job, std::numeric_limits<double>::infinity());
    return job;
}

CopyPasteManager::CopyJob CopyPasteManager::beginCopy()
{
    CopyJob job;
    juce::ValueTree snapshot;
    juce::ValueTree liveVariants;

    {
        // What the framework's copyState takes, but for the stored slots: the parameter values
        // written into the state, and the state read under the parameter state's lock.
        const juce::ScopedLock stateScope (engine.parameterStateLock());
        engine.flushParameterValuesToState();
        const auto live = engine.parameters.state;

        // The live state is upgraded when it is loaded; one of an older layout is upgraded whole
        // below, so it is copied whole.
        const auto currentLayout = (int) live.getProperty (ids::schemaVersion, 0) == selkor::stateSchemaVersion;
        liveVariants = currentLayout ? live.getChildWithName (ids::variants) : juce::ValueTree();
        snapshot = liveVariants.isValid() ? juce::ValueTree (live.getType()) : live.createCopy();

        if (liveVariants.isValid())
        {
            snapshot.copyPropertiesFrom (live, nullptr);

            for (const auto& child : live)
            {
                if (child == liveVariants)
                {
                    juce::ValueTree variantsNode (child.getType());
                    variantsNode.copyPropertiesFrom (child, nullptr);
                    snapshot.appendChild (variantsNode, nullptr);
                }
                else
                {
                    snapshot.appendChild (child.createCopy(), nullptr);
                }
            }
        }
    }

    engine.ensureParameters (snapshot, false, false, false, true);
    engine.generationLedger.writeToState (snapshot);
    snapshot.removeProperty (ids::virgin, nullptr);
    clipboardSettleCurrentSlot (snapshot);
    pruneAutomationLanes (snapshot);

    if (liveVariants.isValid())
        listSlotsToCopy (job, snapshot, liveVariants);
    else
    {
        clipboardStoreLivePatternInCurrentSlot (snapshot);

        if ((int) snapshot.getProperty (ids::schemaVersion, 0) != selkor::stateSchemaVersion)
            upgradeStateTree (snapshot);
    }

    job.carrier = std::make_shared<juce::XmlElement> ("carrier");
    engine.appendRigsXml (*job.carrier);
    engine.appendPluginStatesXml (*job.carrier);
    job.tree = std::move (snapshot);
    job.sequence = clipboardCopySequence.fetch_add (1) + 1;
    job.startMs = juce::Time::getMillisecondCounterHiRes();
    return job;
}

void CopyPasteManager::listSlotsToCopy (CopyJob& job, juce::ValueTree& snapshot, const juce::ValueTree& liveVariants)
{
    // The seeding made the slots it looked for and did not find in the copy's empty variants:
    // those the live state lacks follow its stored slots, as they would in a whole copy.
    auto variantsNode = snapshot.getChildWithName (ids::variants);
    std::vector<juce::ValueTree> made;

    while (variantsNode.getNumChildren() > 0)
    {
        const auto child = variantsNode.getChild (0);
        variantsNode.removeChild (0, nullptr);

        if (! liveVariants.getChildWithName (child.getType()).isValid())
            made.push_back (child);
    }

    // The first slot of the current label takes the live pattern, where it stands or after the
    // others; the stored ones are copied later, as they stand then.
    auto key = selkor::variantKeyForName (currentVariantLabel (snapshot));

    if (key.isEmpty())
        key = selkor::variantKey (0);

    const auto current = clipboardLivePatternSlot (snapshot, key);
    auto currentPlaced = false;

    const auto add = [&] (const juce::ValueTree& slot, bool ownsSlot)
    {
        const auto isCurrent = ! currentPlaced && slot.hasType (key);
        job.pendingSlots.push_back ({ isCurrent ? current : slot, isCurrent || ownsSlot });
        currentPlaced = currentPlaced || isCurrent;
    };

    for (const auto& slot : liveVariants)
        add (slot, false);

    for (const auto& slot : made)
        add (slot, true);

    if (! currentPlaced)
        job.pendingSlots.push_back ({ current, true });
}

bool CopyPasteManager::copyStoredSlots (CopyJob& job, double budgetMs)
{
    auto variantsNode = job.tree.getChildWithName (ids::variants);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    while (job.hasSlotsToCopy())
    {
        const auto& pending = job.pendingSlots[job.slotsDone];
        auto slot = pending.prepared ? pending.node : pending.node.createCopy();

        // As the whole copy prunes them: unassigned automation lanes of "variant:" slots lose
        // their steps.
        if (! pending.prepared && slot.getType().toString().startsWith (selkor::variantPrefix))
            pruneUnassignedLaneSteps (slot);

        variantsNode.appendChild (slot, nullptr);
        job.pendingSlots[job.slotsDone] = {};
        ++job.slotsDone;

        if (juce::Time::getMillisecondCounterHiRes() - start >= budgetMs)
            break;
    }

    if (job.hasSlotsToCopy())
        return false;

    job.pendingSlots.clear();
    job.slotsDone = 0;
    return true;
}

std::optional<CopyPasteManager::ClipboardReady> CopyPasteManager::serialiseCopy (CopyJob job, std::unique_ptr<juce::XmlElement>* documentOut)
{
    auto xml = job.tree.createXml();
    Utility::releaseTree (std::move (job.tree));

    if (xml == nullptr)
        return std::nullopt;

    if (job.carrier != nullptr)
    {
        while (auto* child = job.carrier->getFirstChildElement())
        {
            job.carrier->removeChildElement (child, false);
            xml->addChildElement (child);
        }
    }

    juce::MemoryOutputStream stream;
    xml->writeTo (stream);
    ClipboardReady ready { stream.toUTF8(), job.sequence, job.startMs };

    if (documentOut != nullptr)
        *documentOut = std::move (xml);

    return ready;
}

juce::ValueTree CopyPasteManager::clipboardTreeOfDocument (const juce::XmlElement& document)
{
    auto tree = juce::ValueTree::fromXml (document);
    clipboardKeepOfferedPieces (tree);
    return tree;
}

void CopyPasteManager::adoptCopiedTree (const juce::String& text, juce::ValueTree tree, juce::int64 hash)
{
    const auto current = clipboard->readText();
    const auto stillThere = current.getCharPointer().getAddress() == text.getCharPointer().getAddress() || current == text;

    if (! stillThere || ! tree.isValid())
    {
        Utility::releaseTree (std::move (tree));
        return;
    }

    keepCachedTree (current, std::move (tree), hash);
    ++adoptedCopies;
}

void CopyPasteManager::keepCachedTree (const juce::String& text, juce::ValueTree tree, juce::int64 hash)
{
    // The old tree may be a whole preset of millions of nodes: the framework's own teardown
    // of one that size holds the message thread for seconds.
    auto old = std::exchange (cachedTree, std::move (tree));
    Utility::releaseTree (std::move (old));
    cachedText = text;
    cachedHash = hash;
    cachedLength = text.length();
}

void CopyPasteManager::forgetCachedTree()
{
    keepCachedTree ({}, {}, 0);
    cachedLength = -1;
}

bool CopyPasteManager::landCopy (const ClipboardReady& ready, TextClipboard& target)
{
    if (clipboardCopySequence.load() != ready.sequence)
        return false;

    target.writeText (ready.text);
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - ready.startMs;
    juce::Logger::writeToLog ("copy(): clipboard ready after " + juce::String (elapsedMs, 1) + " ms async");
    return true;
}

//==============================================================================
bool CopyPasteManager::clipboardHoldsPreset() const
{
    return clipboard->readText().contains ("<Selkor");
}

juce::String CopyPasteManager::clipboardProblem (const juce::String& kind) const
{
    const auto text = clipboard->readText();

    if (text.contains ("<Selkor"))
        return {};

    if (text.trim().isEmpty())
        return "The clipboard is empty.";

    return "The clipboard doesn't hold a Selkor " + kind + ".";
}

juce::ValueTree CopyPasteManager::getClipboardTree()
{
    const auto text = clipboard->readText();

    // The clipboard hands back the very string it was given while it holds it: no need to hash
    // hundreds of megabytes on every menu.
    if (cachedTree.isValid() && text.getCharPointer().getAddress() == cachedText.getCharPointer().getAddress())
        return cachedTree;

    if (! clipboardTextHoldsPreset (text))
    {
        forgetCachedTree();
        refusal.clear();
        return {};
    }

    const auto hash = text.hashCode64();
    const auto length = text.length();

    if (cachedTree.isValid() && hash == cachedHash && length == cachedLength)
    {
        cachedText = text;
        return cachedTree;
    }

    auto tree = parsePreset (text);
    clipboardKeepOfferedPieces (tree);

    if (! tree.isValid() && hash != lastLoggedRefusalHash)
    {
        // Menus read the clipboard often: one line per text.
        lastLoggedRefusalHash = hash;
        SelkorEngine::logMessage ("[clipboard] not read: %s", refusal.toRawUTF8());
    }

    keepCachedTree (text, tree, hash);
    return tree;
}

juce::ValueTree CopyPasteManager::parsePreset (const juce::String& text)
{
    ++parses;
    refusal.clear();

    if ((juce::int64) text.getNumBytesAsUTF8() > readLimits.maxTextBytes)
    {
        refusal = "the text is larger than " + juce::String (readLimits.maxTextBytes / (1024 * 1024)) + " MB";
        return {};
    }

    juce::String why;
    auto tree = selkor::boundedxml::readTree (text, readLimits, &why);

    if (! tree.isValid())
    {
        refusal = why.isNotEmpty() ? why : juce::String ("the text is not XML that can be read");
        return {};
    }

    // Compared as the framework compares tag names.
    const auto rootType = engine.parameters.state.getType().toString();

    if (! tree.getType().toString().equalsIgnoreCase (rootType))
    {
        refusal = "its root element is <" + tree.getType().toString() + ">, not <" + rootType + ">";
        return {};
    }

    return tree;
}

juce::String CopyPasteManager::currentVariantLabel (const juce::ValueTree& tree)
{
    const auto variantsNode = tree.getChildWithName (ids::variants);
    const auto label = variantsNode.getProperty (ids::current).toString();
    return label.isNotEmpty() ? label : selkor::patternSlotName (0);
}

juce::StringArray CopyPasteManager::listVariantLabels (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return {};

    const auto current = currentVariantLabel (tree);
    const auto variantsNode = tree.getChildWithName (ids::variants);
    juce::StringArray labels { current };

    for (int slot = 0; slot < 128; ++slot)
    {
        const auto name = selkor::patternSlotName (slot);

        if (name != current && variantsNode.getChildWithName (selkor::variantKey (slot)).getNumChildren() > 0)
            labels.add (name);
    }

    return labels;
}

juce::ValueTree CopyPasteManager::variantSource (const juce::ValueTree& tree, const juce::String& label)
{
    if (! tree.isValid())
        return {};

    if (label.isEmpty() || label == currentVariantLabel (tree))
        return tree;

    const auto key = selkor::variantKeyForName (label);

    if (key.isEmpty())
        return {};

    const auto slot = tree.getChildWithName (ids::variants).getChildWithName (key);
    return slot.getNumChildren() > 0 ? slot : juce::ValueTree();
}
