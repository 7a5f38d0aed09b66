#pragma once

#include "Selkor.h"

#include <utility>
#include <vector>

/** Brings a state, preset or pattern tree of any older layout (0 to 18, its root "schemaVersion")
    to layout 19, the one every reader assumes, and gives every deviation lane exactly as many
    step values as its pattern needs.

    Every tree that enters or leaves the program passes through upgradeStateTree. Nothing here
    goes through an undo manager, and nothing is reported: a missing node or property makes the
    step that needs it do nothing. Message thread, on a tree no other thread reads meanwhile;
    normaliseLaneLengths also on a thread that owns the subtree it is given (a restore's reading
    threads size each stored slot they read). */

/** The whole upgrade: the layout steps for a tree below 19 (the root and every stored variant,
    each with the root's version), then the lane lengths, then the last renames. Nothing for an
    invalid tree. Running it twice gives what running it once gives. */
void upgradeStateTree (juce::ValueTree& tree);

/** The same upgrade, passing by the lane lengths of the stored variants listed, which
    normaliseLaneLengths has brought to their lengths since they were read (a restore does so
    on the thread that read each) and nothing has changed since. The list counts only for a tree
    at the current layout: the layout steps of an older one come before the lane lengths. */
void upgradeStateTree (juce::ValueTree& tree, const std::vector<juce::ValueTree>& variantsWithLanesInShape);

/** Runs the layout steps from the first one the stored version needs to the last, in order. */
void upgradeLayout (juce::ValueTree& tree, int storedVersion);

/** The first layout step a stored version needs: 1 for 0 or below, ..., 14 for 18; 15 (none)
    for 19 and above. */
int firstUpgradeStep (int storedVersion) noexcept;

/** Brings every deviation lane of the tree (melodic, automation and rhythm voice lanes) to its
    pattern's step count times its iterations, at most 2048, drawing new values from the lane's
    seed; existing values stay. Drops the rhythm anti-pattern nodes older layouts kept. */
void normaliseLaneLengths (juce::ValueTree& tree);

/** What normaliseLaneLengths changes in a tree, found without changing it: the rhythm
    anti-pattern children it drops, and the lanes whose step count it changes, each with the
    count resizeDeviationSteps is given for it. */
struct LaneLengthChanges
{
    std::vector<juce::ValueTree> removedChildren;
    std::vector<std::pair<juce::ValueTree, int>> resizedLanes;

    bool isEmpty() const noexcept   { return removedChildren.empty() && resizedLanes.empty(); }
};

LaneLengthChanges laneLengthChanges (const juce::ValueTree& tree);

/** What laneLengthChanges finds, without counting the steps the lanes hold: the children it
    drops, and every lane normaliseLaneLengths brings to a length, each with that length (the
    count resizeDeviationSteps is given for it), whether or not the lane holds it already. For
    a caller that counts a lane's steps on a walk of its own. */
LaneLengthChanges laneLengthTargets (const juce::ValueTree& tree);

/** True when upgradeStateTree runs the layout steps on the tree and each of its stored
    variants: its root "schemaVersion" (0 when absent or not a number) is below 19. */
bool needsLayoutSteps (const juce::ValueTree& tree);

/** What upgradeStateTree does to each stored variant of a tree already at the current layout
    (its lane lengths, then the legacy instrument renames), for a caller that upgrades the
    variants one by one. */
void upgradeStoredVariant (juce::ValueTree& variant);

/** True when the tree holds a "voice" whose "instrument" is still the legacy "LG", which the
    upgrade renames: anywhere but below a voice, a step or a lane ("deviation:", "automation:"),
    which hold no voices in the states this program writes and are passed by. */
bool hasLegacyInstrumentCodes (const juce::ValueTree& tree);

/** True when the node itself is a "voice" whose "instrument" is "LG" (its children are not
    looked at, nor where it stands). */
bool hasLegacyInstrument (const juce::ValueTree& node);

/** A lane's iteration count as an ":ITERATIONS" parameter value gives it: the value read as a
    number (an integer, a floating-point or a boolean value, or a text that is nothing but a
    decimal number) and rounded, when that lies in 1..16; 4 otherwise. */
int iterationsFromParameterValue (const juce::var& value);

/** True for a text that after trimming is an optional sign, digits with at most one ".", and an
    optional exponent ("e" or "E", an optional sign, at least one digit), and nothing else. */
bool isDecimalNumberText (const juce::String& text);
