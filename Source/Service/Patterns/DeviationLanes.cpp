#include "Service/Patterns/DeviationLanes.h"

#include "Service/Patterns/DetachedNodes.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/StepListCopies.h"
#include "Utility/ThreadRandom.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    // In the order of selkor::deviationParameterIds.
    constexpr std::array<int, 7> deviationParameterDefaults { 4, 1, 15, 0, 0, 0, 0 };

    constexpr int maxLaneSeed = 1073741823;
    constexpr int maxIterations = 16;

    int newLaneSeed()
    {
        return selkor::threadRandom().nextInt (juce::Range<int> (1, maxLaneSeed + 1));
    }

    /** Gives a lane a seed when it has none (or 0), "iteration" and the deviation parameters it
        lacks, in that order; true when the seed is new. */
    bool writeMissingLaneProperties (juce::ValueTree& laneNode, juce::UndoManager* undoManager)
    {
        const auto seedIsNew = (juce::int64) laneNode.getProperty (ids::seed, 0) == 0;

        if (seedIsNew)
            laneNode.setProperty (ids::seed, newLaneSeed(), undoManager);

        if (! laneNode.hasProperty (ids::iteration))
            laneNode.setProperty (ids::iteration, 0, undoManager);

        for (size_t i = 0; i < selkor::deviationParameterIds.size(); ++i)
            if (! laneNode.hasProperty (selkor::deviationParameterIds[i]))
                laneNode.setProperty (selkor::deviationParameterIds[i], deviationParameterDefaults[i], undoManager);

        return seedIsNew;
    }

    /** steps x the lane's iterations (counted as 1..16), at most a table's length. */
    int deviationLaneStepCount (const juce::ValueTree& laneNode, int steps)
    {
        const auto iterations = std::clamp ((int) laneNode.getProperty (ids::iterations, 4), 1, maxIterations);
        return (int) std::clamp ((juce::int64) steps * iterations, (juce::int64) 0, (juce::int64) percentTableSize);
    }

    /** Writes entry k of the lane's seed's table as the value of its k-th step, for the first
        count steps, without undo. */
    void writeLaneValuesFromSeed (juce::ValueTree& laneNode, int count)
    {
        std::array<int, percentTableSize> table;
        fillPercentTable ((juce::int64) laneNode.getProperty (ids::seed), table.data(), count);
        int k = 0;

        for (auto child : laneNode)
        {
            if (k >= count)
                break;

            if (child.hasType (ids::step))
                child.setProperty (ids::value, table[(size_t) k++], nullptr);
        }
    }

    /** A new lane outside undo, built off the tree and put in with one change: what
        ensureVoiceDeviationLane writes into a lane it creates, its steps copied whole instead
        of appended one by one. */
    void appendNewDeviationLane (juce::ValueTree& voiceNode, const juce::Identifier& type, int steps)
    {
        juce::ValueTree properties (type);
        writeMissingLaneProperties (properties, nullptr);
        const auto count = deviationLaneStepCount (properties, steps);

        // The copied steps are bare: each gets its one property from the table.
        auto laneNode = copyOfStepList (type, count, juce::ValueTree (ids::step));
        laneNode.copyPropertiesFrom (properties, nullptr);
        writeLaneValuesFromSeed (laneNode, count);
        voiceNode.appendChild (laneNode, nullptr);
    }

}

juce::Identifier deviationLaneType (const juce::String& lane)
{
    return juce::String (selkor::deviationLanePrefix) + lane;
}

int deviationParameterDefault (const juce::Identifier& identifier)
{
    for (size_t i = 0; i < selkor::deviationParameterIds.size(); ++i)
        if (selkor::deviationParameterIds[i] == identifier)
            return deviationParameterDefaults[i];

    return 0;
}

juce::ValueTree getVoiceDeviationLane (const juce::ValueTree& pattern, int voice, const juce::String& lane)
{
    return getVoice (pattern, voice).getChildWithName (deviationLaneType (lane));
}

int getVoiceDeviationParameter (const juce::ValueTree& pattern, int voice, const juce::String& lane,
                                const juce::Identifier& identifier)
{
    return getVoiceDeviationLane (pattern, voice, lane).getProperty (identifier, deviationParameterDefault (identifier));
}

void setVoiceDeviationParameter (juce::ValueTree& pattern, int voice, const juce::String& lane,
                                 const juce::Identifier& identifier, int value, juce::UndoManager* undoManager)
{
    auto laneNode = getVoiceDeviationLane (pattern, voice, lane);

    if (laneNode.isValid())
        laneNode.setProperty (identifier, value, undoManager);
}

juce::ValueTree getVoiceDeviationStep (const juce::ValueTree& pattern, int voice, const juce::String& lane, int n)
{
    return getDeviationLaneStep (getVoiceDeviationLane (pattern, voice, lane), n);
}

void writeDeviationTable (juce::ValueTree& laneNode, juce::int64 seed, juce::UndoManager* undoManager)
{
    std::vector<int> table ((size_t) percentTableSize);
    fillPercentTable (seed, table.data());
    int index = 0;

    for (auto child : laneNode)
    {
        if (! child.hasType (ids::step))
            continue;

        if (index >= percentTableSize)
            break;

        child.setProperty (ids::value, table[(size_t) index++], undoManager);
    }
}

juce::ValueTree getDeviationLaneStep (const juce::ValueTree& laneNode, int n)
{
    if (n < 0 || n >= percentTableSize)
        return {};

    for (const auto& child : laneNode)
        if (child.hasType (ids::step) && n-- == 0)
            return child;

    return {};
}

bool deviationStepsNeedResize (const juce::ValueTree& laneNode, int count)
{
    return laneNode.isValid() && countStepChildren (laneNode) != std::clamp (count, 0, percentTableSize);
}

void resizeLaneSteps (juce::ValueTree& lane, int count, LaneStepFill fill, juce::UndoManager* undoManager)
{
    if (! lane.isValid())
        return;

    const auto wanted = std::clamp (count, 0, percentTableSize);

    // Outside undo a resize that changes anything is made out of the tree, so that the state's
    // listeners hear the lane leave and come back instead of each step that goes or comes. A
    // lane holds steps only, so its child count tells without a second walk over them.
    DetachedNodes quietLane;

    if (undoManager == nullptr && lane.getNumChildren() != wanted)
        quietLane.detach (lane);

    const auto present = removeStepsAbove (lane, wanted, undoManager);

    if (present >= wanted)
        return;

    std::array<int, percentTableSize> table;

    // Only the entries the new steps take: a lane is mostly far shorter than the table.
    if (fill.drawn)
        fillPercentTable (fill.seed, table.data(), wanted);

    for (auto i = present; i < wanted; ++i)
        lane.appendChild (juce::ValueTree (ids::step, { { ids::value, fill.drawn ? table[(size_t) i] : fill.value } }),
                          undoManager);
}

void resizeDeviationSteps (juce::ValueTree& laneNode, int count, juce::UndoManager* undoManager)
{
    resizeLaneSteps (laneNode, count, LaneStepFill::drawnFrom ((juce::int64) laneNode.getProperty (ids::seed, 0)),
                     undoManager);
}

void ensureVoiceDeviationLane (juce::ValueTree& voiceNode, const juce::String& lane, int steps,
                               juce::UndoManager* undoManager)
{
    if (! voiceNode.isValid())
        return;

    const auto type = deviationLaneType (lane);

    if (undoManager == nullptr && ! voiceNode.getChildWithName (type).isValid())
    {
        appendNewDeviationLane (voiceNode, type, steps);
        return;
    }

    auto laneNode = voiceNode.getOrCreateChildWithName (type, undoManager);
    const auto seedIsNew = writeMissingLaneProperties (laneNode, undoManager);
    const auto count = deviationLaneStepCount (laneNode, steps);

    if (! seedIsNew && ! deviationStepsNeedResize (laneNode, count))
        return;

    // Up to 2048 steps change here: the lane is out of the tree meanwhile, so that the state's
    // listeners hear one change instead of one per step.
    DetachedNodes quiet;
    quiet.detach (laneNode);
    const auto present = countStepChildren (laneNode);
    resizeDeviationSteps (laneNode, count, nullptr);

    if (! seedIsNew)
        return;

    // The steps just appended were drawn from the new seed already; those from before take
    // their entries of its table.
    writeLaneValuesFromSeed (laneNode, std::min (present, count));
}
