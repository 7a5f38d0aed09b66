/*
 * Finds, creates, edits and removes the pattern and lane subtrees of a state tree. Melodic sides
 * and their deviation lanes sit under one container, automation lanes and theirs under another,
 * and the lane name decides which is used. Plain getters return an invalid tree when a level is
 * missing, while the getOrCreate functions add the missing levels. A ValueTree is a handle to
 * shared data, so editing a returned node changes the state itself. The prune functions work
 * without undo; the other edits pass on the caller's undo manager.
 */
#include "Service/Patterns/LaneSubtrees.h"

#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    constexpr int unassignedSequencer = 127;
    constexpr int maxMelodicSteps = 128;

    // Lower-casing the name makes "AUTOMAT3" and "automat3" address the same node.
    juce::Identifier automationLaneId (const juce::String& lane)
    {
        return juce::String (selkor::automationLanePrefix) + lane.toLowerCase();
    }

    juce::Identifier sideId (bool anti)
    {
        return anti ? ids::antiPattern : ids::pattern;
    }

    juce::ValueTree getOrCreateAutomationChild (juce::ValueTree& state, const juce::Identifier& type,
                                                juce::UndoManager* undoManager)
    {
        // An invalid state has nothing to attach children to, so the caller gets an invalid tree
        // back.
        if (! state.isValid())
            return {};

        return state.getOrCreateChildWithName (ids::automations, undoManager).getOrCreateChildWithName (type, undoManager);
    }

    void removeAutomationChild (juce::ValueTree& state, const juce::Identifier& type, juce::UndoManager* undoManager)
    {
        auto automations = state.getChildWithName (ids::automations);
        // If the container is missing, this lookup on an invalid tree gives an invalid child and
        // nothing is removed.
        const auto child = automations.getChildWithName (type);

        if (child.isValid())
            automations.removeChild (child, undoManager);
    }

    bool isUnassignedAutomationLane (const juce::ValueTree& lane)
    {
        // A lane with no sequencer property takes the default and therefore counts as unassigned.
        // The prefix test leaves out other children of the container, whose types start
        // differently.
        return lane.getType().toString().startsWith (selkor::automationLanePrefix)
            && (int) lane.getProperty (ids::sequencer, unassignedSequencer) == unassignedSequencer;
    }
}

juce::ValueTree getMelodicPattern (const juce::ValueTree& state)
{
    return getMelodicPatternSide (state, false);
}

juce::ValueTree getMelodicAntiPattern (const juce::ValueTree& state)
{
    return getMelodicPatternSide (state, true);
}

juce::ValueTree getMelodicPatternSide (const juce::ValueTree& state, bool anti)
{
    return state.getChildWithName (ids::melodic).getChildWithName (sideId (anti));
}

juce::ValueTree getOrCreateMelodicPattern (juce::ValueTree& state, bool anti, juce::UndoManager* undoManager)
{
    if (! state.isValid())
        return {};

    return state.getOrCreateChildWithName (ids::melodic, undoManager).getOrCreateChildWithName (sideId (anti), undoManager);
}

int melodicStepCount (const juce::ValueTree& state)
{
    auto pattern = getMelodicPattern (state);

    // Falls back to a pattern stored directly under the state when there is no melodic container
    // holding one.
    if (! pattern.isValid())
        pattern = state.getChildWithName (ids::pattern);

    return countStepChildren (pattern);
}

// Accepts several kinds of node: a pattern is returned as it is, otherwise the melodic pattern is
// preferred and a direct pattern child comes last. The result is invalid if none of them is there.
juce::ValueTree findMelodicPattern (const juce::ValueTree& node)
{
    if (! node.isValid())
        return {};

    if (node.hasType (ids::pattern))
        return node;

    const auto melodicPattern = getMelodicPattern (node);
    return melodicPattern.isValid() ? melodicPattern : node.getChildWithName (ids::pattern);
}

int getMelodicStepMicro (const juce::ValueTree& state, int n, bool anti)
{
    const auto side = getMelodicPatternSide (state, anti);

    // An invalid side has no children, so a missing pattern also ends here with 0.
    if (n < 0 || n >= side.getNumChildren())
        return 0;

    return readStepMicro (side.getChild (n));
}

void setMelodicStepMicro (juce::ValueTree& state, int n, int micro, bool anti, juce::UndoManager* undoManager)
{
    const auto side = getMelodicPatternSide (state, anti);

    // Steps are not created on demand; a position beyond the existing children leaves the state
    // unchanged.
    if (n < 0 || n >= side.getNumChildren())
        return;

    auto step = side.getChild (n);
    writeStepMicro (step, micro, undoManager);
}

void clearMelodicMicro (juce::ValueTree& state, bool anti, juce::UndoManager* undoManager)
{
    // Each loop variable is a handle to the real step, so the property is removed from the state
    // and not from a copy. Removing properties leaves the child list being iterated as it is.
    for (auto step : getMelodicPatternSide (state, anti))
        step.removeProperty (ids::micro, undoManager);
}

juce::ValueTree getMelodicDeviationLane (const juce::ValueTree& state, const juce::String& lane)
{
    return state.getChildWithName (ids::melodic).getChildWithName (deviationLaneType (lane));
}

juce::ValueTree getOrCreateMelodicDeviationLane (juce::ValueTree& state, const juce::String& lane,
                                                 juce::UndoManager* undoManager)
{
    if (! state.isValid())
        return {};

    return state.getOrCreateChildWithName (ids::melodic, undoManager)
                .getOrCreateChildWithName (deviationLaneType (lane), undoManager);
}

bool isAutomationLaneName (const juce::String& lane)
{
    return lane.startsWithIgnoreCase ("automat");
}

// Sends automation names to the automations container and other names to the melodic one.
// getOrCreateDeviationLane splits them by the same test, so a lane created there is found here.
juce::ValueTree getDeviationLane (const juce::ValueTree& state, const juce::String& lane)
{
    return isAutomationLaneName (lane) ? getAutomationDeviationLane (state, lane) : getMelodicDeviationLane (state, lane);
}

juce::ValueTree getOrCreateDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager* undoManager)
{
    return isAutomationLaneName (lane) ? getOrCreateAutomationDeviationLane (state, lane, undoManager)
                                       : getOrCreateMelodicDeviationLane (state, lane, undoManager);
}

juce::ValueTree getAutomationLane (const juce::ValueTree& state, const juce::String& lane)
{
    return state.getChildWithName (ids::automations).getChildWithName (automationLaneId (lane));
}

juce::ValueTree getOrCreateAutomationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager* undoManager)
{
    return getOrCreateAutomationChild (state, automationLaneId (lane), undoManager);
}

float automationLaneStepValue (const juce::ValueTree& lane, int step)
{
    const auto value = lane.getChild (step).getProperty (ids::value);
    // A missing step, a missing property and blank text all read as the unset value, which keeps
    // them apart from a stored 0.
    return value.toString().trim().isEmpty() ? unsetAutomationStepValue : (float) (double) value;
}

juce::ValueTree getAutomationDeviationLane (const juce::ValueTree& state, const juce::String& lane)
{
    // The name is lower-cased before the type is made, as in the creating and removing functions,
    // so all three address the same node. The melodic counterpart passes the name on as given.
    return state.getChildWithName (ids::automations).getChildWithName (deviationLaneType (lane.toLowerCase()));
}

juce::ValueTree getOrCreateAutomationDeviationLane (juce::ValueTree& state, const juce::String& lane,
                                                    juce::UndoManager* undoManager)
{
    return getOrCreateAutomationChild (state, deviationLaneType (lane.toLowerCase()), undoManager);
}

void removeAutomationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager* undoManager)
{
    removeAutomationChild (state, automationLaneId (lane), undoManager);
}

void removeAutomationDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager* undoManager)
{
    removeAutomationChild (state, deviationLaneType (lane.toLowerCase()), undoManager);
}

// Returns handles to the lanes that have no sequencer and at least one step child. A caller that
// edits them changes the state, though the state is passed as const.
std::vector<juce::ValueTree> unassignedLanesWithSteps (const juce::ValueTree& state)
{
    std::vector<juce::ValueTree> lanes;

    for (const auto& lane : state.getChildWithName (ids::automations))
        if (isUnassignedAutomationLane (lane) && lane.getChildWithName (ids::step).isValid())
            lanes.push_back (lane);

    return lanes;
}

void removeStepChildren (juce::ValueTree lane)
{
    // Runs from the last child to the first, since removing a child shifts those after it and a
    // forward loop would skip some. Children of other types stay.
    for (int i = lane.getNumChildren(); --i >= 0;)
        if (lane.getChild (i).hasType (ids::step))
            lane.removeChild (i, nullptr);
}

void pruneUnassignedLaneSteps (const juce::ValueTree& state)
{
    for (const auto& lane : unassignedLanesWithSteps (state))
        removeStepChildren (lane);
}

// Strips the steps from unassigned lanes in the state and in its variants, each of which can hold
// an automations container of its own. The lane nodes and their properties remain.
void pruneAutomationLanes (juce::ValueTree& state)
{
    pruneUnassignedLaneSteps (state);

    for (const auto& variant : state.getChildWithName (ids::variants))
        if (variant.getType().toString().startsWith (selkor::variantPrefix))
            pruneUnassignedLaneSteps (variant);
}

// Moves a lane's values from properties on the melodic steps to gates on the automation lane's own
// steps at the same positions. The properties are cleared along the way, so a second run finds no
// values to move and leaves existing gates alone.
void moveLaneValuesToAutomationSteps (juce::ValueTree& state, const juce::String& lane, juce::UndoManager* undoManager)
{
    // The lane name is the property's name on the steps; there is none to move without one.
    if (lane.isEmpty())
        return;

    auto laneNode = getOrCreateAutomationLane (state, lane, undoManager);
    const auto pattern = getMelodicPattern (state);
    const auto antiPattern = getMelodicAntiPattern (state);

    if (! laneNode.isValid() || ! pattern.isValid())
        return;

    const juce::Identifier property (lane.toLowerCase());
    // Steps from position 128 on are neither moved nor cleared.
    const auto numSteps = std::min (pattern.getNumChildren(), maxMelodicSteps);

    for (int i = 0; i < numSteps; ++i)
    {
        auto step = pattern.getChild (i);
        const int value = step.getProperty (property, 0);

        if (value != 0)
        {
            // Fills the lane up to position i so that the indexes line up. If the first non-zero
            // value is at step 5 and the lane is empty, six steps are added and the first five
            // have no gate. Zeros after the last value add no steps.
            while (laneNode.getNumChildren() <= i)
                laneNode.appendChild (juce::ValueTree (ids::step), undoManager);

            laneNode.getChild (i).setProperty (ids::gate, value, undoManager);
        }

        // Removed for zero values too, so no handled step keeps the property.
        step.removeProperty (property, undoManager);

        // The anti-pattern's value is dropped, not moved. Where there is no such step, getChild
        // gives an invalid tree and the removal does nothing.
        auto antiStep = antiPattern.getChild (i);
        antiStep.removeProperty (property, undoManager);
    }
}
