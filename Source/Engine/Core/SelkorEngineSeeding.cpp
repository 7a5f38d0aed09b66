#include "SelkorEngine.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Presets/PresetManager.h"

#include <unordered_map>

namespace
{
    namespace ids = selkor::ids;

    constexpr int maxLaneValues = percentTableSize;

    bool isParameterKind (ParameterSpecKind kind)
    {
        return kind == ParameterSpecKind::integer || kind == ParameterSpecKind::continuous
            || kind == ParameterSpecKind::choice;
    }

    bool isNodeKind (ParameterSpecKind kind)
    {
        return kind == ParameterSpecKind::deviationLaneNode || kind == ParameterSpecKind::automationLaneNode
            || kind == ParameterSpecKind::rootChildNode;
    }

    /** True when the lane has fewer than needed children or one of its first needed holds a value
        outside 1..100 (a missing value reads 0). */
    bool laneNeedsValues (const juce::ValueTree& lane, int needed)
    {
        if (! lane.isValid() || lane.getNumChildren() < needed)
            return true;

        int checked = 0;

        for (const auto& child : lane)
        {
            if (checked++ >= needed)
                break;

            const auto* stored = child.getPropertyPointer (ids::value);
            const auto value = stored != nullptr ? (int) *stored : 0;

            if (value < 1 || value > 100)
                return true;
        }

        return false;
    }

    using NodesById = std::unordered_map<juce::String, juce::ValueTree>;

    /** Fills nodes with the root's children that carry an "id", by it, the last of an id kept;
        false when some id is carried twice. */
    bool collectNodesById (const juce::ValueTree& root, NodesById& nodes)
    {
        nodes.reserve ((size_t) root.getNumChildren());
        auto unique = true;

        for (const auto& child : root)
        {
            if (const auto* id = child.getPropertyPointer (ids::id))
            {
                auto [entry, isNew] = nodes.try_emplace (id->toString(), child);

                if (! isNew)
                {
                    entry->second = child;
                    unique = false;
                }
            }
        }

        return unique;
    }
}

/** A deviation lane as seeding finds it: the lane, its ":ITERATIONS" node, the melodic steps,
    the count of values those give and whether the lane lacks one of them. */
struct SelkorEngine::DeviationLaneReading
{
    juce::ValueTree lane, iterationsNode;
    int steps = 0, needed = 0;
    bool needsValues = true;

    /** byId, when given, holds every child of state that carries an id, each id once. */
    static DeviationLaneReading of (const juce::ValueTree& state, const juce::String& laneName,
                                    const NodesById* byId = nullptr)
    {
        DeviationLaneReading reading;
        const auto iterationsId = laneName.toUpperCase() + ":ITERATIONS";

        if (byId == nullptr)
            reading.iterationsNode = state.getChildWithProperty (ids::id, iterationsId);
        else if (const auto found = byId->find (iterationsId); found != byId->end())
            reading.iterationsNode = found->second;

        reading.lane = getDeviationLane (state, laneName);
        reading.steps = getMelodicPattern (state).getNumChildren();
        reading.needed = reading.neededValues();
        reading.needsValues = laneNeedsValues (reading.lane, reading.needed);
        return reading;
    }

    int neededValues() const
    {
        const auto iterations = iterationsNode.isValid() ? juce::jlimit (1, 16, (int) iterationsNode[ids::value]) : 1;
        return steps < 1 ? maxLaneValues : juce::jlimit (1, maxLaneValues, iterations * steps);
    }
};

//==============================================================================
void SelkorEngine::ensureParameters (juce::ValueTree& state, bool seed, bool routing, bool saveMacros,
                                     bool melodicDefaults)
{
    const juce::ScopedLock lanesLocked (crossThread.laneLock);

    applyRoutingSettings (state, routing, false);

    if (state.hasProperty (ids::channelA))
        configuration.routingDefaults.channelA = juce::jlimit (0, 16, (int) state[ids::channelA]);

    if (state.hasProperty (ids::channelB))
        configuration.routingDefaults.channelB = juce::jlimit (0, 16, (int) state[ids::channelB]);

    const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);

    seedParameterNodes (state, seed);
    completeMacros (state);

    // An adopted bond snapshot brings the bond's macros: they become this instance's settings too.
    const auto save = saveMacros || ! configuration.globalMacros || messageThread.adoptingSnapshot;
    syncMacrosWithSettings (state, save ? MacroSync::saveToSettings : MacroSync::loadFromSettings, 0, 0.0f);

    ensureMelodicSides (state, seed, melodicDefaults);

    juce::String savedName;
    const auto bothNamesEmpty = nameCurrentPattern (state, savedName);

    removeUndeclaredRootChildren (state);
    settleCurrentSlot (state);
    connectValues();
    copyUserScaleToPitchTables();

    if ((configuration.patternTarget != 2 || bothNamesEmpty) && patternManager != nullptr
        && patternManager->currentPresetName().isEmpty() && savedName.isNotEmpty())
        patternManager->setCurrentPresetName (savedName, nullptr);

    Gui::refreshPhraseListOf (activeEditor());

    seedRemoteMacroValues();
    updateCurrentPass (true, 0);
}

bool SelkorEngine::isDeclared (const juce::String& id) const
{
    return configuration.declarationIndex.find (id) != configuration.declarationIndex.end();
}

void SelkorEngine::seedParameterNodes (juce::ValueTree& state, bool seed)
{
    // By hash: ordered, the ids' long shared beginnings cost a dozen text comparisons a lookup.
    // The live state's children by id are what its bindings look up next: where none are kept
    // (the state was just replaced) and no id is carried twice, seeding reads and keeps them.
    auto* liveNodes = state == parameters.state && messageThread.parameterNodes.empty() ? &messageThread.parameterNodes
                                                                                       : nullptr;
    NodesById ownNodes;

    if (liveNodes != nullptr)
    {
        messageThread.parameterNodesBuiltAt = crossThread.rootChildrenRevision.load();

        if (! collectNodesById (state, *liveNodes))
        {
            liveNodes->clear();
            liveNodes = nullptr;
        }
    }

    if (liveNodes == nullptr)
    {
        ownNodes.reserve ((size_t) state.getNumChildren());

        for (const auto& child : state)
            if (child.hasType (ids::PARAM))
                ownNodes[child[ids::id].toString()] = child;
    }

    auto& existing = liveNodes != nullptr ? *liveNodes : ownNodes;

    // Each deviation lane's check reads every value it needs: the lanes are read side by side
    // first. Seeding a parameter leaves the lanes' nodes where they are; once a lane has been
    // given values, the lanes after it are read again, in case two names lead to one lane.
    std::vector<juce::String> laneNames;
    std::vector<DeviationLaneReading> laneReadings;

    for (const auto& spec : configuration.declarations)
        if (spec.kind == ParameterSpecKind::deviationLaneNode)
            laneNames.push_back (spec.id.fromFirstOccurrenceOf (selkor::deviationLanePrefix, false, false));

    if (auto* parallel = treeCompareJobs(); seed && parallel != nullptr && parallel->threadCount() > 0)
    {
        laneReadings.resize (laneNames.size());
        parallel->run (laneNames.size(), [&] (size_t index)
                       { laneReadings[index] = DeviationLaneReading::of (state, laneNames[index], liveNodes); });
    }

    size_t laneIndex = 0;
    auto laneSeeded = false;

    for (const auto& spec : configuration.declarations)
    {
        if (isParameterKind (spec.kind))
        {
            auto& node = existing[spec.id];

            // Each id once: a child of another kind that carries it is no parameter, and the one
            // appended for it below is the last child to carry it.
            if (! node.hasType (ids::PARAM))
                node = {};

            const auto value = node.isValid() ? (float) node.getProperty (ids::value, spec.minimum - 1.0f)
                                              : spec.minimum - 1.0f;

            if (! node.isValid())
            {
                node = juce::ValueTree (ids::PARAM);
                state.appendChild (node, nullptr);
            }
            else if (value >= spec.minimum && value <= spec.maximum)
            {
                continue;
            }

            node.setProperty (ids::id, spec.id, nullptr);
            node.setProperty (ids::value, spec.defaultValue, nullptr);
        }
        else if (spec.kind == ParameterSpecKind::deviationLaneNode)
        {
            const auto index = laneIndex++;
            const auto* ahead = index < laneReadings.size() && ! laneSeeded ? &laneReadings[index] : nullptr;
            DeviationLaneReading readHere;

            // Without threads each lane is read here, through the children by id where kept.
            if (ahead == nullptr && ! laneSeeded && seed && liveNodes != nullptr)
            {
                readHere = DeviationLaneReading::of (state, laneNames[index], liveNodes);
                ahead = &readHere;
            }

            laneSeeded = seedDeviationLane (state, laneNames[index], seed, ahead) || laneSeeded;
        }
        else if (spec.kind == ParameterSpecKind::automationLaneNode && seed)
        {
            const auto laneName = spec.id.fromFirstOccurrenceOf (selkor::automationLanePrefix, false, false);

            if (::getAutomationLane (state, laneName).getNumChildren() == 0)
                zeroLaneSteps (state, laneName, nullptr);
        }
    }
}

bool SelkorEngine::seedDeviationLane (juce::ValueTree& state, const juce::String& laneName, bool seed,
                                      const DeviationLaneReading* ahead)
{
    if (! seed)
        return false;

    // A reading taken ahead stands where its nodes were found: seeding writes no melodic step, a
    // seeded parameter keeps its node (its value may have been put right since), and only a
    // node missing then may exist now.
    const auto reading = [&]
    {
        if (ahead == nullptr || ! ahead->lane.isValid() || ! ahead->iterationsNode.isValid())
            return DeviationLaneReading::of (state, laneName);

        auto stands = *ahead;

        if (const auto needed = stands.neededValues(); needed != stands.needed)
        {
            stands.needed = needed;
            stands.needsValues = laneNeedsValues (stands.lane, needed);
        }

        return stands;
    }();

    if (! reading.needsValues)
        return false;

    auto laneSeed = (juce::int64) reading.lane.getProperty (ids::seed, 0);

    if (laneSeed == 0)
        laneSeed = seedFromString (laneName);

    seedAutomationLane (lanes, state, laneName, laneSeed, nullptr, false);
    return true;
}

void SelkorEngine::completeMacros (juce::ValueTree& state)
{
    for (int number = 1; number <= CachedStateValues::numMacros; ++number)
    {
        auto macro = state.getChildWithProperty (ids::id, macroParameterId (number));

        if (! macro.isValid())
            continue;

        if (! macro.hasProperty (ids::value))  macro.setProperty (ids::value, 0.0f, nullptr);
        if (! macro.hasProperty (ids::min))    macro.setProperty (ids::min, MacroValues::defaultMinimum, nullptr);
        if (! macro.hasProperty (ids::max))    macro.setProperty (ids::max, MacroValues::defaultMaximum, nullptr);

        const auto target = macro[ids::target].toString();

        // An empty target is a macro the user cleared on purpose.
        if (! macro.hasProperty (ids::target) || (target.isNotEmpty() && ! isDeclared (target)))
            macro.setProperty (ids::target, configuration.thresholdIds[number - 1], nullptr);

        const auto kept = macro[ids::target].toString();
        macro.setProperty (ids::label, declarationName (kept), nullptr);
    }
}

void SelkorEngine::ensureMelodicSides (juce::ValueTree& state, bool seed, bool melodicDefaults)
{
    // A side still marked "init" counts as missing only while every step is as it was made:
    // no step edit removes the mark, and a load must not lose steps written by hand.
    const auto patternIsPresent = [&state]
    {
        const auto pattern = getMelodicPattern (state);
        return pattern.getNumChildren() > 0
            && ((int) pattern.getProperty (ids::init, 0) == 0 || ! isUnwrittenMelodicSide (pattern, 0));
    };

    const auto patternPresent = patternIsPresent();
    const auto antiPresent = getMelodicAntiPattern (state).getNumChildren() > 0;

    if (patternPresent && antiPresent)
        return;

    if (patternPresent)
    {
        getOrCreateMelodicPattern (state, true, nullptr);
        initAntiPattern (state, nullptr);

        if (getMelodicAntiPattern (state).getNumChildren() > 0)
            return;
    }

    // Only a line the state lacks altogether is rolled from the trained models: an unwritten
    // "init" line was saved as it is, and a restored state must play what was saved, the same
    // on every load.
    const auto patternAbsent = getMelodicPattern (state).getNumChildren() == 0;

    if (seed && melodicDefaults && patternAbsent && (int) state.getProperty (ids::virgin, 0) != 1)
    {
        const auto side = antiPresent ? juce::String ("pattern") : juce::String();
        // Seeding writes outside the undo history, as the rest of it does, and takes its seeds
        // from the state, so that loading one state twice gives one line.
        const auto seedBase = (std::uint64_t) state.toXmlString().hashCode64() | 1u;
        rollTrainedMelodicLine (state, configuration.training, configuration.steps, configuration.temperature, side, false, nullptr, seedBase);

        if (patternIsPresent() && getMelodicAntiPattern (state).getNumChildren() > 0)
            return;
    }

    // Both sides start empty, at the length the unwritten line had, but an anti-pattern with
    // steps of its own stays; lanes that hold values keep them, as they may be drawn by hand.
    const auto pattern = getMelodicPattern (state);
    const auto anti = getMelodicAntiPattern (state);
    const auto keptAnti = anti.getNumChildren() > 0 && ! isUnwrittenMelodicSide (anti, 0)
                                  && ! isUnwrittenMelodicSide (anti, 1)
                              ? anti.createCopy() : juce::ValueTree();
    const auto count = pattern.getNumChildren() > 0 ? pattern.getNumChildren()
                     : keptAnti.isValid() ? keptAnti.getNumChildren() : 16;
    writeEmptyMelodicSides (state, count, nullptr, true);

    if (keptAnti.isValid())
        getOrCreateMelodicPattern (state, true, nullptr).copyPropertiesAndChildrenFrom (keptAnti, nullptr);
}

bool SelkorEngine::nameCurrentPattern (const juce::ValueTree& state, juce::String& savedName)
{
    savedName = state[ids::patternName].toString();

    const auto patternName = getMelodicPattern (state)[ids::name].toString();
    const auto antiName = getMelodicAntiPattern (state)[ids::name].toString();
    auto shown = patternName;

    if (configuration.patternTarget == 2)
        shown = patternName == antiName ? patternName : juce::String();
    else if (configuration.patternTarget == 1)
        shown = antiName;

    if (patternManager != nullptr)
        patternManager->setCurrentPresetName (shown, nullptr);

    return configuration.patternTarget == 2 && patternName.isEmpty() && antiName.isEmpty();
}

void SelkorEngine::removeUndeclaredRootChildren (juce::ValueTree& state)
{
    for (auto i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        const auto type = child.getType().toString();

        if (type.isEmpty())
            continue;

        const auto id = child.hasType (ids::PARAM) ? child[ids::id].toString() : type;
        const auto found = configuration.declarationIndex.find (id);
        const auto keep = found != configuration.declarationIndex.end()
                       && (child.hasType (ids::PARAM) ? isParameterKind (configuration.declarations[(size_t) found->second].kind)
                                                              : isNodeKind (configuration.declarations[(size_t) found->second].kind));

        if (! keep)
            state.removeChild (i, nullptr);
    }
}

void SelkorEngine::settleCurrentSlot (juce::ValueTree& state)
{
    auto variantsNode = state.getOrCreateChildWithName (ids::variants, nullptr);
    auto current = variantsNode[ids::current].toString();
    const auto slot = Service::patternParameterIndex (state);

    if (current.isNotEmpty() && selkor::parsePatternSlotName (current) < 0)
    {
        logMessage ("ensureParameters: variants current='%s' is not a pattern label, using the parameter's slot",
                    current.toRawUTF8());
        current = selkor::patternSlotName (slot >= 0 ? slot : 0);
        variantsNode.setProperty (ids::current, current, nullptr);
    }

    if (slot >= 0)
    {
        const auto label = selkor::patternSlotName (slot);

        if (current.isEmpty() || label.isEmpty() || label == current)
        {
            current = label;
            variantsNode.setProperty (ids::current, current, nullptr);
        }
        else
        {
            variantsNode.setProperty (ids::future, label, nullptr);
            variants.futureIndex.store ((std::uint8_t) slot);
            variants.switchNow.store (0);
        }
    }

    Service::VariantManager::ensureSlotNode (state, current.isNotEmpty() ? current : juce::String ("A"));
}

void SelkorEngine::copyUserScaleToPitchTables()
{
    // The audio side's pitch tables change only here and under this lock.
    const juce::ScopedLock callbackLocked (processor.getCallbackLock());

    for (size_t semitone = 0; semitone < crossThread.activePitchTable.size(); ++semitone)
    {
        auto key = (int) melodicSequencer.userScale[semitone].get();

        if (key > 11)
            key = (int) semitone;

        crossThread.activePitchTable[semitone].store (key);
    }
}
