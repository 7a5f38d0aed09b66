#include "SelkorEngine.h"
#include "Labels.h"
#include "MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Service/LaneSubtrees.h"
#include "Service/PatternSlotSync.h"
#include "Service/StateUpgrade.h"
#include "StateBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
    namespace ids = selkor::ids;

    void setPropertyWhereAbsent (juce::ValueTree& root, const juce::Identifier& name, const juce::var& value)
    {
        if (! root.hasProperty (name))
            root.setProperty (name, value, nullptr);
    }

    /** Copies the live pattern (every root child but "variants" and the instance-local one)
        into the node of the current slot, so the saved variants hold what is playing. */
    void storeLivePatternInCurrentSlot (juce::ValueTree& root)
    {
        auto variantsNode = root.getChildWithName (ids::variants);

        if (! variantsNode.isValid())
            return;

        const auto current = variantsNode.getProperty (ids::current, "A01").toString();
        const auto key = selkor::variantKeyForName (current);

        if (key.isEmpty())
            return;

        auto slotNode = variantsNode.getOrCreateChildWithName (key, nullptr);
        slotNode.removeAllProperties (nullptr);
        slotNode.removeAllChildren (nullptr);

        for (const auto& child : root)
            if (child.getType() != ids::variants && child.getType() != ids::unifiedLocal)
                slotNode.appendChild (child.createCopy(), nullptr);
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
}

void SelkorEngine::getStateInformation (juce::MemoryBlock& destination)
{
    // Everything below works on a private copy, taken under the state's lock: the live state
    // never changes by being saved.
    auto copy = parameters.copyState();

    // The ledger is the message thread's; a save from elsewhere carries its last mirror.
    if (selkor::isMessageThread())
        generationLedger.writeToState (copy);

    if (auto local = copy.getChildWithName (ids::unifiedLocal); local.isValid())
        writeBrainMembership (copy);

    if (canPlayDemoSound())
        copy.getOrCreateChildWithName (ids::unifiedLocal, nullptr).setProperty (ids::demoSound, demoSound.load(), nullptr);

    // A plug-in takes its tempo from the host; only the standalone program keeps its own.
    if (! isStandalone())
        copy.removeProperty (ids::bpm, nullptr);

    setPropertyWhereAbsent (copy, ids::channelA, cachedValues.channelA.get().get());
    setPropertyWhereAbsent (copy, ids::channelB, cachedValues.channelB.get().get());
    setPropertyWhereAbsent (copy, ids::version, selkor::versionString);
    setPropertyWhereAbsent (copy, ids::presetName, juce::String());

    Service::syncVariantsWithPatternParameter (copy);
    pruneAutomationLanes (copy);
    storeLivePatternInCurrentSlot (copy);
    sortRootProperties (copy);
    upgradeStateTree (copy);

    auto xml = copy.createXml();

    if (xml == nullptr)
    {
        destination.reset();
        return;
    }

    appendRigsXml (*xml);
    appendPluginStatesXml (*xml);
    selkor::stateblock::write (*xml, destination);
}

bool SelkorEngine::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = selkor::stateblock::parse (data, sizeInBytes);

    if (xml == nullptr || ! selkor::stateblock::hasRootType (*xml, selkor::stateType))
    {
        // A host with nothing stored hands over an empty block: that is no refusal.
        if (sizeInBytes <= 0)
            return false;

        logMessage ("setStateInformation: %d bytes that do not hold a Selkor state (%s)", sizeInBytes,
                    xml != nullptr ? "another root tag" : "unreadable");
        postToast (3, "Project state not read",
                   "The saved state could not be read, so this instance starts from its defaults.");
        return false;
    }

    auto restored = juce::ValueTree::fromXml (*xml);
    loadState (restored, "host", "setStateInformation", false, true, true, {}, false, true);
    restoreBrainMembership();

    if (! canPlayDemoSound())
        return true;

    auto on = demoSound.load();
    const auto restoredLocal = restored.getChildWithName (ids::unifiedLocal);

    if (restoredLocal.hasProperty (ids::demoSound))
        on = (bool) restoredLocal[ids::demoSound];

    demoSound.store (on);

    if (! on)
        notesCut.store (true);

    writeDemoSoundToState (on);
    return true;
}
