#pragma once

#include "Selkor.h"

#include <vector>

/** The melodic line and the automation lanes in the state tree (the root or a stored variant):
    "melodic" holds the "pattern" and "antiPattern" step lists (steps addressed by child
    position, any child type counting) and the melodic deviation lanes ("deviation:" + the lane
    name, its case kept); "automations" holds the automation lanes ("automation:" + the lane
    name in lower case) and their deviation lanes ("deviation:" + the lane name in lower case).

    Free functions over value trees; writes go through the undo manager passed in, which may be
    null, except pruneAutomationLanes, which works on a copy about to be written out. Message
    thread only (or a thread that owns a private copy of the tree). */

juce::ValueTree getMelodicPattern (const juce::ValueTree& state);
juce::ValueTree getMelodicAntiPattern (const juce::ValueTree& state);
juce::ValueTree getMelodicPatternSide (const juce::ValueTree& state, bool anti);
juce::ValueTree getOrCreateMelodicPattern (juce::ValueTree& state, bool anti, juce::UndoManager*);

/** The number of "step" children of the melodic pattern ("melodic"/"pattern"), else of the root's
    own "pattern" (where older layouts kept it), else 0. The one definition of the melodic step
    count: lane lengths, seeding and publishing all follow it. */
int melodicStepCount (const juce::ValueTree& state);

/** The melodic step list of a tree read from a pattern file: the node itself when it is a
    "pattern", else its "melodic"/"pattern", else its own "pattern" child. */
juce::ValueTree findMelodicPattern (const juce::ValueTree& node);

/** "micro" of melodic step n in 1/384 of a step, -192..191; 0 for a missing side or step. */
int getMelodicStepMicro (const juce::ValueTree& state, int n, bool anti);

/** Writes it with the rhythm steps' rule (0 removes it); nothing for a missing side or step. */
void setMelodicStepMicro (juce::ValueTree& state, int n, int micro, bool anti, juce::UndoManager*);
void clearMelodicMicro (juce::ValueTree& state, bool anti, juce::UndoManager*);

juce::ValueTree getMelodicDeviationLane (const juce::ValueTree& state, const juce::String& lane);
juce::ValueTree getOrCreateMelodicDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);

/** Whether a lane name is an automation lane's: it begins with "automat" in any letter case
    ("automat3", "AUTOMAT3" and "Automat3" all are). */
bool isAutomationLaneName (const juce::String& lane);

/** The "deviation:" node of any lane by its name: under "automations" (the name in lower case)
    for an automation lane name, else under "melodic" (the name's case kept). The one place
    that tells the two apart, so every caller finds the same node for the same name. */
juce::ValueTree getDeviationLane (const juce::ValueTree& state, const juce::String& lane);
juce::ValueTree getOrCreateDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);

juce::ValueTree getAutomationLane (const juce::ValueTree& state, const juce::String& lane);
juce::ValueTree getOrCreateAutomationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);
juce::ValueTree getAutomationDeviationLane (const juce::ValueTree& state, const juce::String& lane);
juce::ValueTree getOrCreateAutomationDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);
void removeAutomationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);
void removeAutomationDeviationLane (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);

/** What an automation lane step without a value reads as. */
inline constexpr float unsetAutomationStepValue = -1024.0f;

/** The "value" of step n of an automation lane node; unsetAutomationStepValue for a step that
    holds the empty text or that the lane lacks. The lane records read an empty text as 0, so
    whether a step holds a value is read from the node. */
float automationLaneStepValue (const juce::ValueTree& lane, int step);

/** Drops the steps of every automation lane assigned to nothing ("sequencer" absent or 127), in
    the tree and in each stored variant; the lane nodes and their settings stay. For the copy
    of the state that a save, a preset or the clipboard writes out; no undo. */
void pruneAutomationLanes (juce::ValueTree& state);

/** The same for one tree alone (the root or one stored variant); the lanes it changes there
    (unassigned, with steps); and the change itself on one lane. */
void pruneUnassignedLaneSteps (const juce::ValueTree& state);
std::vector<juce::ValueTree> unassignedLanesWithSteps (const juce::ValueTree& state);
void removeStepChildren (juce::ValueTree lane);

/** Moves the values that older layouts kept on the melodic steps, as a property named after
    the lane in lower case, into the lane's steps as "gate", and removes that property from the
    pattern and anti-pattern steps. */
void moveLaneValuesToAutomationSteps (juce::ValueTree& state, const juce::String& lane, juce::UndoManager*);
