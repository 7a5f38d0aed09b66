#pragma once

#include "Selkor.h"

/** The deviation lanes of the rhythm voices: a voice's child "deviation:" + lane name (the lanes
    are "trigger", "accent", "ratchet" and "humanize") holding the seven deviation parameters, a
    "seed" and one "step" per value, each "value" a percent 1..100 drawn from the seed. A lane
    holds at most 2048 steps.

    Free functions over value trees; writes go through the undo manager passed in, which may be
    null. Message thread only. */

/** The node type of a deviation lane: "deviation:" + the lane name as given. */
juce::Identifier deviationLaneType (const juce::String& lane);

/** The default of a deviation parameter ("iterations" 4, "repeats" 1, "impact" 15, the others
    0); 0 for any other identifier. */
int deviationParameterDefault (const juce::Identifier& identifier);

/** The voice's lane "deviation:" + lane; invalid when the voice or the lane is missing. */
juce::ValueTree getVoiceDeviationLane (const juce::ValueTree& pattern, int voice, const juce::String& lane);

/** The lane's parameter, or its default when the parameter or the lane is missing. */
int getVoiceDeviationParameter (const juce::ValueTree& pattern, int voice, const juce::String& lane,
                                const juce::Identifier& identifier);

/** Writes the value unchanged when the lane exists. */
void setVoiceDeviationParameter (juce::ValueTree& pattern, int voice, const juce::String& lane,
                                 const juce::Identifier& identifier, int value, juce::UndoManager*);

/** The lane's n-th "step" child; invalid when n is outside 0..2047 or there is no such step. */
juce::ValueTree getVoiceDeviationStep (const juce::ValueTree& pattern, int voice, const juce::String& lane, int n);

/** The same for a lane node of any family (rhythm, melodic, automation or chord). */
juce::ValueTree getDeviationLaneStep (const juce::ValueTree& laneNode, int n);

/** Writes entry i of the seed's percent table (fillPercentTable) as "value" of the lane's i-th
    "step" child, for the steps the lane has: a roll changes the values, never the length. */
void writeDeviationTable (juce::ValueTree& laneNode, juce::int64 seed, juce::UndoManager*);

/** What a step that resizeLaneSteps appends holds as its "value": for the step at position i,
    entry i of the seed's percent table (fillPercentTable), so a lane cut and lengthened again
    gets its values back; or one fixed value. */
struct LaneStepFill
{
    static LaneStepFill drawnFrom (juce::int64 seed) noexcept { return { true, seed, 0 }; }
    static LaneStepFill fixed (int value) noexcept { return { false, 0, value }; }

    bool drawn = false;
    juce::int64 seed = 0;
    int value = 0;
};

/** Cuts or pads a lane's "step" children to count (held within 0..2048): surplus steps go from
    the end, children of other types stay, missing steps are appended with the fill. The one
    resizing of the lanes' value lists; nothing for an invalid node. */
void resizeLaneSteps (juce::ValueTree& lane, int count, LaneStepFill fill, juce::UndoManager*);

/** resizeLaneSteps with values drawn from the lane's own "seed". */
void resizeDeviationSteps (juce::ValueTree& laneNode, int count, juce::UndoManager*);

/** True when resizeDeviationSteps with this count would change the lane. */
bool deviationStepsNeedResize (const juce::ValueTree& laneNode, int count);

/** Creates the lane when missing, gives it a seed when it has none (or 0) and its missing
    parameters, and sizes it to steps x iterations (iterations counted as 1..16) steps. A new
    seed rewrites every value from its table; an existing one keeps the values. The node and its
    properties are written through the undo manager; the steps and values without it, as
    bookkeeping that follows from the seed. */
void ensureVoiceDeviationLane (juce::ValueTree& voiceNode, const juce::String& lane, int steps, juce::UndoManager*);
