#pragma once

#include "Selkor.h"

#include <array>
#include <vector>

/** The rhythm part in the state tree: the "rhythm" node (the pattern) holds "steps", "name" and
    the "voice" children; each voice holds one "pattern" of "step" nodes, its deviation lanes and
    its "routing". The same form lives under every stored variant.

    A voice is found by its "index" property, never by its position: lookups take the first
    child, of any type, that carries the wanted index. A step is found by its position among the
    "step" children of the voice's "pattern"; other child types there are skipped.

    Free functions over value trees; every write goes through the undo manager passed in, which
    may be null. Message thread only (or a thread that owns a private copy of the tree). */

/** The instrument names of the 21 voices in their default kit: the list of
    Service::defaultRhythmInstruments, under the name the rhythm normalisation reads. */
const std::array<const char*, Sequencer::numRhythmVoices>& defaultRhythmKit();

juce::ValueTree getVoice (const juce::ValueTree& pattern, int voice);
int countVoices (const juce::ValueTree& pattern);

/** "steps", 0 when absent. */
int getPatternSteps (const juce::ValueTree& pattern);

juce::ValueTree getVoicePattern (const juce::ValueTree& voiceNode);
juce::ValueTree getOrCreateVoicePattern (juce::ValueTree& voiceNode, juce::UndoManager*);
int countVoiceSteps (const juce::ValueTree& voiceNode);

/** The number of "step" children of a node; children of other types are not counted. */
int countStepChildren (const juce::ValueTree& node);

/** Removes "step" children from the end (other types stay) until at most steps are left; returns
    how many are left. */
int removeStepsAbove (juce::ValueTree& node, int steps, juce::UndoManager*);

/** The n-th "step" child of the voice's "pattern"; invalid when there is none. */
juce::ValueTree getVoiceStep (const juce::ValueTree& voiceNode, int n);

/** Every "step" child of the voice's "pattern", in order, found in one walk: entry n is
    getVoiceStep (voiceNode, n). For loops over a voice's steps, where finding each step by its
    position would walk the list again for every step. Empty for a missing voice or pattern. */
std::vector<juce::ValueTree> voiceStepNodes (const juce::ValueTree& voiceNode);

/** The same for the "step" children of any node. */
std::vector<juce::ValueTree> stepChildren (const juce::ValueTree& node);

/** The property read as an integer (absent = 0), true when not 0; false for an invalid node. */
bool readFlagProperty (const juce::ValueTree& node, const juce::Identifier& identifier);

/** True when "steps" equals steps, every "voice" child holds steps steps and there are exactly
    voices "voice" children. */
bool rhythmPatternHasShape (const juce::ValueTree& pattern, int voices, int steps);

/** Brings the pattern to voices voices of steps steps (the count held within 1..128) and
    upgrades older forms on the way: loose steps directly under a voice move into its "pattern",
    a legacy "hit" becomes "trig", "accent" and "ratchet", missing voice properties get their
    defaults, and each voice gets the deviation lanes laneNames[0..laneCount - 1]. Existing
    "note", "instrument", "hidden", "label" and "order" are never overwritten.
    notes holds one MIDI note per voice; instrumentNames, when given, one name per voice (a null
    entry counts as empty). Nothing happens when voices or steps is 0 or less or notes is null. */
void normaliseRhythmPattern (juce::ValueTree& pattern, int voices, int steps, const int* notes, juce::UndoManager*,
                             const char* const* laneNames, int laneCount, const char* const* instrumentNames);

/** Cuts or pads the voice's "pattern" to steps (held within 1..128) steps; new steps are
    default steps. */
void resizeVoiceSteps (juce::ValueTree& voiceNode, int steps, juce::UndoManager*);

/** Writes "steps" and resizes every voice; nothing for steps of 0 or less, above 128 counts
    as 128. */
void setPatternStepCount (juce::ValueTree& pattern, int steps, juce::UndoManager*);

/** Like setPatternStepCount, but a lengthened voice repeats the steps of the source voice at
    the same child position cyclically (default steps when that voice has none). */
void resizePatternStepsFrom (juce::ValueTree& pattern, int steps, const juce::ValueTree& source, juce::UndoManager*);
void resizeVoiceStepsFrom (juce::ValueTree& voiceNode, int steps, const juce::ValueTree& sourceVoice, juce::UndoManager*);

/** The display position "order" (default: the voice number); the voice number itself when the
    voice does not exist. */
int getVoiceOrder (const juce::ValueTree& pattern, int voice);
void setVoiceOrder (juce::ValueTree& pattern, int voice, int order, juce::UndoManager*);

/** The voice numbers (voices without an index or with a negative one left out, and excluded
    unless it is -1) stably sorted by display position. */
std::vector<int> voicesInDisplayOrder (const juce::ValueTree& pattern, int excluded);

/** Moves the voice to the display position (clamped into the list) and renumbers every listed
    voice 0..n - 1; the excluded voice, when 0 or more, is numbered n so that it sorts last.
    Writes nothing when the voice is not listed or already sits there. */
void moveVoiceInDisplayOrder (juce::ValueTree& pattern, int voice, int position, int excluded, juce::UndoManager*);
