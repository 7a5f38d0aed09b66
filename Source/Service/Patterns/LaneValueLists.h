#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

class LaneDefinitions;

/** The writers of the lanes' value lists in the state tree: the "deviation:" node of a fixed lane
    under "melodic", or of an automation lane ("automat1".."automat32") under "automations".
    Seeding replaces a list wholesale with percents drawn from a seed; drawing changes one entry.
    Both write through the undo manager given (which may be null) while holding the engine's
    lane lock. Message thread only. */

/** Refills the lane's value list from a seed: -1 keeps the node's own "seed" (0 when the node is
    missing), 0 draws a fresh one, anything else is used as it is. The list gets one value per
    step of the lane (the melodic pattern's steps, or the followed clock's for an automation lane
    that follows a rhythm voice or the chord part) for each of the lane's iterations (its PARAM
    "<LANE>:ITERATIONS", 1..16), at most 2048, and 2048 when the pattern has no steps; the values
    are those of fillPercentTable for the seed. With reconnect the engine binds its cached values
    again afterwards. A name that is not one of the 43 lanes writes nothing; an automation lane's
    name counts in any letter case (isAutomationLaneName), a fixed lane's only as the table spells it. */
void seedAutomationLane (const LaneDefinitions& definitions, juce::ValueTree& state, const juce::String& laneName,
                         juce::int64 seed, juce::UndoManager* undoManager, bool reconnect);

/** Replaces a lane node's value list with the first count (held to 1..2048) values of the seed's
    percent table (fillPercentTable). Nothing for an invalid node. */
void rewriteLaneValues (juce::ValueTree& node, int count, juce::int64 seed, juce::UndoManager* undoManager);

/** Writes value into the entry of the lane's list that the step uses on the pass (a negative pass:
    the current one). A list too short for that entry grows with -1 entries (no value) before it.
    A lane outside 0..42 writes nothing. */
void writeAutomationLaneSteps (const LaneDefinitions& definitions, juce::ValueTree& state, int lane, int pass,
                               std::uint8_t step, int value, juce::UndoManager* undoManager);
