#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Service/Presets/PresetManager.h"

namespace
{
    namespace ids = selkor::ids;

    /** Empties a melodic side and gives it the properties of a side nobody has written yet and
        count steps; a non-empty "aiNotes" survives. */
    void writeFreshSide (juce::ValueTree side, int count, bool muted, juce::UndoManager* undo)
    {
        const auto notes = side[ids::aiNotes].toString();
        side.removeAllChildren (undo);
        side.removeAllProperties (undo);

        if (notes.isNotEmpty())
            side.setProperty (ids::aiNotes, notes, undo);

        side.setProperty (ids::init, "1", undo);
        side.setProperty (ids::training, juce::String(), undo);
        side.setProperty (ids::generated, juce::String(), undo);
        side.setProperty (ids::source, "local", undo);

        for (int i = 0; i < count; ++i)
            side.appendChild (juce::ValueTree (ids::step, { { ids::key, 0 }, { ids::octave, 0 }, { ids::accent, 0 },
                                                            { ids::slide, 0 }, { ids::mute, muted ? 1 : 0 } }), undo);
    }

    /** A step as writeFreshSide makes it: nothing but key, octave, accent and slide 0 and the
        side's mute. */
    bool isFreshMelodicStep (const juce::ValueTree& step, int mute)
    {
        if (! step.hasType (ids::step))
            return false;

        for (int i = 0; i < step.getNumProperties(); ++i)
        {
            const auto property = step.getPropertyName (i);
            const auto known = property == ids::key || property == ids::octave || property == ids::accent
                            || property == ids::slide || property == ids::mute;

            if (! known || (int) step[property] != (property == ids::mute ? mute : 0))
                return false;
        }

        return true;
    }

    /** Unassigned lanes lose their steps whenever the state is written out, so what they hold
        was never the user's to keep. */
    bool automationLaneHoldsKeptSteps (const juce::ValueTree& state, const juce::String& laneName)
    {
        const auto lane = getAutomationLane (state, laneName);
        return lane.getNumChildren() > 0 && (int) lane.getProperty (ids::sequencer, AutomationLaneClock::none)
                                                != AutomationLaneClock::none;
    }
}

bool SelkorEngine::isUnwrittenMelodicSide (const juce::ValueTree& side, int mute)
{
    if (! side.isValid())
        return true;

    for (const auto& step : side)
        if (! isFreshMelodicStep (step, mute))
            return false;

    return true;
}

//==============================================================================
void SelkorEngine::newPreset()
{
    const juce::ScopedLock stateScope (messageThread.stateLock);

    // The texts kept for the stored slots would hold them once the history does too.
    messageThread.savedVariantTexts.clear();
    messageThread.restoredVariantTexts.clear();

    auto live = parameters.state;
    undoManager.beginAction ("preset-new", {});
    addWholeTreeMark (false);

    // The bond membership is this instance's, not the preset's: a load keeps it too.
    for (int i = live.getNumChildren(); --i >= 0;)
        if (! live.getChild (i).hasType (ids::unifiedLocal))
            live.removeChild (i, &undoManager);

    messageThread.parameterNodes.clear();
    markNewPreset();
    seedStateWithUndo ([] (const juce::ValueTree& child) { return child.hasType (ids::unifiedLocal); });
    messageThread.userEditSinceSave = false;
    setPresetModified (false);

    if (! isStandalone())
        syncRhythmVoices();

    addWholeTreeMark (true);
}

void SelkorEngine::markNewPreset()
{
    if (presetManager != nullptr)
        presetManager->clearCurrentPresetName();

    if (patternManager != nullptr)
        patternManager->clearCurrentPresetName();

    broadcastChangeReason ("new-preset");
}

void SelkorEngine::seedStateWithUndo (const std::function<bool (const juce::ValueTree&)>& keptChild)
{
    // Seeding writes without undo; it runs on a copy first so that what it adds goes into the
    // open step, and one undo brings the old state back without the seeded children.
    const juce::ScopedLock laneScope (crossThread.laneLock);
    auto live = parameters.state;
    auto seeded = live.createCopy();
    ensureParameters (seeded, true, false, false, false);

    for (int i = 0; i < seeded.getNumProperties(); ++i)
    {
        const auto property = seeded.getPropertyName (i);
        live.setProperty (property, seeded[property], &undoManager);
    }

    for (const auto& child : seeded)
        if (! keptChild (child))
            live.appendChild (child.createCopy(), &undoManager);

    ensureParameters (live, true, false, false, false);
}

//==============================================================================
void SelkorEngine::initMelodicPatterns (juce::ValueTree& state, int stepCount, bool undoable)
{
    const juce::ScopedLock lock (crossThread.laneLock);

    if (undoable)
        undoManager.beginAction ("melodic-empty", {});

    writeEmptyMelodicSides (state, stepCount, &undoManager, false);
    markNewPreset();
    connectValues();
}

void SelkorEngine::writeEmptyMelodicSides (juce::ValueTree& state, int stepCount, juce::UndoManager* undo,
                                           bool keepLaneValues)
{
    const juce::ScopedLock lock (crossThread.laneLock);

    for (auto anti : { false, true })
        writeFreshSide (getOrCreateMelodicPattern (state, anti, undo), stepCount, false, undo);

    estimateMelodicRootKey (state, undo, 0);
    estimateMelodicRootKey (state, undo, 1);

    // Every lane gets its values from its own seed (from its name when it has none), and the
    // automation lanes get steps from their names: an instance that begins with empty patterns
    // is then the same state that seeding a restored copy of it finds complete, so saving it,
    // restoring it elsewhere and saving again gives the same block.
    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
    {
        const juce::String name (LaneDefinitions::names()[(size_t) lane]);

        if (keepLaneValues)
        {
            seedDeviationLane (state, name, true);
            continue;
        }

        auto seed = (juce::int64) getDeviationLane (state, name).getProperty (ids::seed, 0);

        if (seed == 0)
            seed = seedFromString (name);

        seedAutomationLane (lanes, state, name, seed, undo, false);
    }

    for (int number = 1; number <= LaneDefinitions::numLanes - LaneDefinitions::numFixedLanes; ++number)
    {
        const auto name = "automat" + juce::String (number);

        if (! (keepLaneValues && automationLaneHoldsKeptSteps (state, name)))
            randomiseLaneSteps (state, name, undo, false, seedFromString (name));
    }
}

void SelkorEngine::initAntiPattern (juce::ValueTree& state, juce::UndoManager* undo)
{
    const juce::ScopedLock lock (crossThread.laneLock);
    const auto count = getMelodicPattern (state).getNumChildren();

    if (count <= 0)
        return;

    auto anti = getOrCreateMelodicPattern (state, true, undo);
    writeFreshSide (anti, count, true, undo);
    anti.setProperty (ids::rootKey, 0, undo);
}
