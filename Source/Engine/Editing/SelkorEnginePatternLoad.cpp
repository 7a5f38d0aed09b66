/*
 * Copies a pattern into the A side, the B side or both, as one undo step. loadPattern finds the
 * pattern in the given tree and changes nothing when there is none. copyPatternIntoMelodic then
 * replaces each chosen side, and estimateMelodicRootKey reckons the root key of both sides from
 * their steps before the values are connected and the length refreshed.
 */
#include "SelkorEngine.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "SelkorEditor.h"
#include "Service/Patterns/RootKeyEstimate.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <vector>

namespace
{
    namespace ids = selkor::ids;
}

void SelkorEngine::loadPattern (const juce::ValueTree& patternTree, const juce::String& name)
{
    const auto pattern = findMelodicPattern (patternTree);

    if (! pattern.isValid())
    {
        logMessage ("loadPattern: no <pattern> in '%s' - not loaded", name.toRawUTF8());
        return;
    }

    // One undo step: the length refresh below joins the load's transaction.
    const GestureUndoManager::GroupedEdit group (undoManager, "melodic-load", name);

    // A patternTarget of 0 writes only side 0 and 1 only side 1; another value, such as 2, passes
    // both tests and fills both sides.
    if (configuration.patternTarget != 1)
        copyPatternIntoMelodic (pattern, 0, name);

    if (configuration.patternTarget != 0)
        copyPatternIntoMelodic (pattern, 1, name);

    auto root = parameters.state;
    // Runs after the copies, so a rootKey that came with the pattern gives way to one estimated
    // from the steps.
    estimateMelodicRootKey (root, &undoManager, 0);
    estimateMelodicRootKey (root, &undoManager, 1);
    connectValues();
    setMelodicLength (0);

    // The pattern library's current name, not an edit.
    root.setProperty (ids::patternName, name, nullptr);

    Gui::refreshPhraseListOf (activeEditor());
    notifyPresetModified ("pattern-load");
}

void SelkorEngine::copyPatternIntoMelodic (const juce::ValueTree& node, int side, const juce::String& name)
{
    auto root = parameters.state;
    auto target = getOrCreateMelodicPattern (root, side == 1, &undoManager);
    const auto aiNotes = target[ids::aiNotes].toString();

    target.removeAllProperties (&undoManager);
    target.removeAllChildren (&undoManager);

    // The liner notes describe the music; a pattern that brings none keeps them.
    if (aiNotes.isNotEmpty())
        target.setProperty (ids::aiNotes, aiNotes, &undoManager);

    for (int i = 0; i < node.getNumProperties(); ++i)
    {
        const auto property = node.getPropertyName (i);
        target.setProperty (property, node.getProperty (property), &undoManager);
    }

    // A ValueTree child has a single parent, so the steps are copied and the source tree keeps its
    // own.
    for (const auto& child : node)
        target.appendChild (child.createCopy(), &undoManager);

    // Set after the property loop, so the name given by the caller wins over one stored in the
    // pattern.
    target.setProperty (ids::name, name, &undoManager);
}

void SelkorEngine::estimateMelodicRootKey (juce::ValueTree& state, juce::UndoManager* undo, int side)
{
    auto pattern = getMelodicPatternSide (state, side == 1);

    if (! pattern.isValid())
        return;

    std::vector<int> keys, mutes;

    for (const auto& step : pattern)
    {
        keys.push_back ((int) step.getProperty (ids::key, 0));
        mutes.push_back ((int) step.getProperty (ids::mute, 0));
    }

    pattern.setProperty (ids::rootKey, estimateRootKey (keys.data(), mutes.data(), (int) keys.size()), undo);
}
