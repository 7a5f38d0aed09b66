#pragma once

#include "Engine/Core/Labels.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/StateUpgrade.h"
#include "Engine/SavedState/StateBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

/** Saving and restoring as the program did before it wrote straight from the live tree and read
    straight into one, kept as the reference: every save must match it byte for byte, and the
    benchmarks measure against it in the same run. Saving takes a deep copy of the state, runs
    the saving steps on it and writes it through the framework's createXml and copyXmlToBinary;
    restoring parses the block into XML elements and turns them into a tree. Message thread. */
namespace selkor::test
{
    inline void storeLivePatternInCurrentSlotOfCopy (juce::ValueTree& root)
    {
        auto variantsNode = root.getChildWithName (selkor::ids::variants);

        if (! variantsNode.isValid())
            return;

        const auto key = selkor::variantKeyForName (variantsNode.getProperty (selkor::ids::current, "A01").toString());

        if (key.isEmpty())
            return;

        auto slotNode = variantsNode.getOrCreateChildWithName (key, nullptr);
        slotNode.removeAllProperties (nullptr);
        slotNode.removeAllChildren (nullptr);

        // A stored variant leaves out the slots, the ledger, the sounds and the instance's own child.
        for (const auto& child : root)
            if (child.getType() != selkor::ids::variants && child.getType() != selkor::ids::ledger
                && child.getType() != juce::Identifier ("sounds") && child.getType() != selkor::ids::unifiedLocal)
                slotNode.appendChild (child.createCopy(), nullptr);
    }

    inline void sortRootPropertiesOfCopy (juce::ValueTree& root)
    {
        std::vector<std::pair<juce::Identifier, juce::var>> properties;

        for (int i = 0; i < root.getNumProperties(); ++i)
            properties.emplace_back (root.getPropertyName (i), root[root.getPropertyName (i)]);

        std::sort (properties.begin(), properties.end(), [] (const auto& a, const auto& b)
        {
            return std::strcmp (a.first.toString().toRawUTF8(), b.first.toString().toRawUTF8()) < 0;
        });

        root.removeAllProperties (nullptr);

        for (const auto& [name, value] : properties)
            root.setProperty (name, value, nullptr);
    }

    inline juce::MemoryBlock saveThroughTheFramework (SelkorEngine& engine)
    {
        namespace ids = selkor::ids;

        auto copy = engine.parameters.copyState();
        engine.generationLedger.writeToState (copy);

        if (copy.getChildWithName (ids::unifiedLocal).isValid())
            engine.writeBrainMembership (copy);

        if (engine.canPlayDemoSound())
            copy.getOrCreateChildWithName (ids::unifiedLocal, nullptr).setProperty (ids::demoSound, engine.demoSound().load(), nullptr);

        if (! engine.isStandalone())
            copy.removeProperty (ids::bpm, nullptr);

        const auto setWhereAbsent = [&copy] (const juce::Identifier& name, const juce::var& value)
        {
            if (! copy.hasProperty (name))
                copy.setProperty (name, value, nullptr);
        };

        setWhereAbsent (ids::channelA, engine.cachedValues().channelA.get().get());
        setWhereAbsent (ids::channelB, engine.cachedValues().channelB.get().get());
        setWhereAbsent (ids::version, selkor::versionString);
        setWhereAbsent (ids::presetName, juce::String());

        Service::syncFutureWithPatternParameter (copy);
        pruneAutomationLanes (copy);
        storeLivePatternInCurrentSlotOfCopy (copy);
        sortRootPropertiesOfCopy (copy);
        upgradeStateTree (copy);

        auto xml = copy.createXml();
        engine.appendRigsXml (*xml);
        engine.appendPluginStatesXml (*xml);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    /** Restores a block that holds a state the way setStateInformation did (the demo switch
        aside): the framework's parse, fromXml, then the same load. False when the block holds
        no state. */
    inline bool restoreThroughTheFramework (SelkorEngine& engine, const juce::MemoryBlock& block)
    {
        const auto xml = selkor::stateblock::parse (block.getData(), (int) block.getSize());

        if (xml == nullptr || ! selkor::stateblock::hasRootType (*xml, selkor::stateType))
            return false;

        engine.loadState (juce::ValueTree::fromXml (*xml), "host", "setStateInformation", false, true, true, {}, false, true);
        engine.restoreBrainMembership();
        return true;
    }
}
