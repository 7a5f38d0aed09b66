#include "SelkorEngine.h"
#include "Service/LaneDefinitions.h"
#include "Service/LaneSubtrees.h"
#include "Service/LaneValueLists.h"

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
}

void SelkorEngine::initMelodicPatterns (juce::ValueTree& state, int stepCount, bool undoable)
{
    const juce::ScopedLock lock (laneLock);
    auto* undo = undoable ? &undoManager : nullptr;

    if (undoable)
        undoManager.beginAction ("melodic-empty", {});

    for (auto anti : { false, true })
        writeFreshSide (getOrCreateMelodicPattern (state, anti, undo), stepCount, false, undo);

    // Every lane gets its values from its own seed (from its name when it has none), and the
    // automation lanes get steps from their names: an instance that begins with empty patterns
    // is then the same state that seeding a restored copy of it finds complete, so saving it,
    // restoring it elsewhere and saving again gives the same block.
    for (int lane = 0; lane < LaneDefinitions::numLanes; ++lane)
    {
        const juce::String name (LaneDefinitions::names()[(size_t) lane]);
        auto seed = (juce::int64) getDeviationLane (state, name).getProperty (ids::seed, 0);

        if (seed == 0)
            seed = seedFromString (name);

        seedAutomationLane (lanes, state, name, seed, undo, false);
    }

    for (int number = 1; number <= LaneDefinitions::numLanes - LaneDefinitions::numFixedLanes; ++number)
    {
        const auto name = "automat" + juce::String (number);
        randomiseLaneSteps (state, name, undo, false, seedFromString (name));
    }
}

void SelkorEngine::initAntiPattern (juce::ValueTree& state, juce::UndoManager* undo)
{
    const juce::ScopedLock lock (laneLock);
    const auto count = getMelodicPattern (state).getNumChildren();

    if (count <= 0)
        return;

    auto anti = getOrCreateMelodicPattern (state, true, undo);
    writeFreshSide (anti, count, true, undo);
    anti.setProperty (ids::rootKey, 0, undo);
}
