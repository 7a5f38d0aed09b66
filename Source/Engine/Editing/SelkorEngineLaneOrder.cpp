/*
 * Keeps the display order and the hidden flags of the rhythm voices and of the rhythm, melodic and
 * chord deviation lanes. The state tree holds the stored values, and each family has a cache that
 * is rebuilt from it when its dirty flag is found set. Edits take the lane lock, write to the tree
 * through the undo manager and bring the cache up to date before they use it to move a selection
 * off a hidden lane. The rhythm voices also publish their rows as atomics, which the slot and row
 * queries read without touching the cache.
 */
#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmVoice.h"

namespace
{
    namespace ids = selkor::ids;

    constexpr int numRhythmDeviationLanes = 4;
    constexpr int numMelodicDeviationLanes = LaneDefinitions::numFixedLanes;
    // Taken from the name table, so the loops and range checks below follow when a name is added.
    constexpr int numChordDeviationLanes = (int) selkor::chordDeviationLaneNames.size();

    // The "Phrase" lane leads by default, then the lanes in number order.
    constexpr std::array<int, LaneDefinitions::numFixedLanes> defaultMelodicLaneOrderKeys { 1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10 };

    // Rhythm deviation lanes have no nodes of their own here: their order and hidden flags sit on
    // the rhythm node as numbered properties, the base name followed by the lane number.
    juce::Identifier laneOrderRhythmDeviationKey (const juce::Identifier& base, int lane)
    {
        return base.toString() + juce::String (lane);
    }

    /** A stored value as the framework converts it to an integer (a text gives its leading
        number, else 0); the default when the node or the property is missing. */
    int laneOrderStoredInt (const juce::ValueTree& node, const juce::Identifier& property, int defaultValue)
    {
        return node.isValid() && node.hasProperty (property) ? (int) node.getProperty (property) : defaultValue;
    }

    // Guards the array lookups and cache queries below, which index by lane without a check of
    // their own.
    bool laneOrderInRange (int lane, int count) noexcept
    {
        return lane >= 0 && lane < count;
    }

    // Used for action labels: "accent" becomes "Accent", and an empty name stays empty.
    juce::String laneOrderCapitalised (const char* name)
    {
        const juce::String text (name);
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }
}

//==============================================================================
void SelkorEngine::rebuildRhythmVoiceOrderCache()
{
    // Cleared before the tree is read, so that a change made meanwhile marks the cache again.
    crossThread.rhythmVoiceOrderDirty.store (false);
    // With no valid rhythm tree, the loops below still give each voice a place: number order, none
    // hidden.
    const auto rhythm = rhythmTree();
    std::vector<int> order;
    std::vector<bool> hidden ((size_t) numRhythmVoices, false);
    std::array<bool, numRhythmVoices> listed {};

    // Stored orders may repeat or name voices that cannot exist; each voice still appears once.
    if (rhythm.isValid())
        for (auto voice : voicesInDisplayOrder (rhythm, -1))
            if (voice >= 0 && voice < numRhythmVoices && ! listed[(size_t) voice])
            {
                listed[(size_t) voice] = true;
                order.push_back (voice);
            }

    // Voices the stored order leaves out follow in number order. A stored 3, 3, 1 becomes 3, 1, 0,
    // 2, 4 and so on.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        if (! listed[(size_t) voice])
            order.push_back (voice);

        hidden[(size_t) voice] = rhythm.isValid() && isVoiceHidden (rhythm, voice);
    }

    auto& cache = messageThread.laneOrderCaches.rhythmVoices;
    // Both vectors are moved from here, so read the result through the cache, not through order or
    // hidden.
    cache.rebuildFromOrder (std::move (order), std::move (hidden));

    const auto shownCount = (int) cache.shownOrder.size();

    // Slots past the last shown voice are set to -1, so rows left from a longer list cannot
    // linger.
    for (int slot = 0; slot < numRhythmVoices; ++slot)
        crossThread.publishedVoiceRows.slots[(size_t) slot].store (slot < shownCount ? cache.shownOrder[(size_t) slot] : -1);

    crossThread.publishedVoiceRows.shownCount.store (shownCount);

    auto row = 0;

    // Shown voices take the first rows and hidden ones follow. For an order of 3, 1, 0, 2 with
    // voice 1 hidden, the rows are 0 for voice 3, 1 for voice 0, 2 for voice 2 and 3 for voice 1.
    for (auto voice : cache.shownOrder)
        crossThread.publishedVoiceRows.rows[(size_t) voice].store (row++);

    // Hidden voices get a row as well, so each voice has a distinct one and a lookup by voice
    // never finds a stale number.
    for (auto voice : cache.fullOrder)
        if (cache.isHidden (voice))
            crossThread.publishedVoiceRows.rows[(size_t) voice].store (row++);
}

void SelkorEngine::rebuildMelodicDeviationLaneCache()
{
    crossThread.melodicDeviationOrderDirty.store (false);
    const auto root = parameters.state;
    std::vector<int> keys;
    std::vector<bool> hidden;

    for (int lane = 0; lane < numMelodicDeviationLanes; ++lane)
    {
        const auto node = getMelodicDeviationLane (root, LaneDefinitions::names()[(size_t) lane]);
        // A lane without a stored key sorts by the default table: lane 7 has key 0 and leads,
        // lanes 0 to 6 follow with keys 1 to 7, and lanes 8 to 10 keep their own numbers.
        keys.push_back (laneOrderStoredInt (node, ids::order, defaultMelodicLaneOrderKeys[(size_t) lane]));
        hidden.push_back (laneOrderStoredInt (node, ids::hidden, 0) != 0);
    }

    messageThread.laneOrderCaches.melodicDeviation.rebuildFromKeys (std::move (keys), std::move (hidden));
}

// Covers just the rhythm voices and the chord deviation lanes; the other two families wait until
// something asks for them.
void SelkorEngine::refreshPlaybackLaneCaches()
{
    if (crossThread.rhythmVoiceOrderDirty.load())
        rebuildRhythmVoiceOrderCache();

    // Called for its side effect: the query clears the flag and rebuilds the cache, and the
    // returned reference is dropped.
    if (crossThread.chordDeviationOrderDirty.load())
        laneOrderCache (LaneFamily::chordDeviation);
}

// Returns a reference to the live cache, rebuilt first if its flag is set. A later rebuild changes
// the same object, so copy what has to outlast the next edit.
LaneOrderCache& SelkorEngine::laneOrderCache (LaneFamily family)
{
    const auto root = parameters.state;

    switch (family)
    {
        case LaneFamily::rhythmVoices:
            if (crossThread.rhythmVoiceOrderDirty.load())
                rebuildRhythmVoiceOrderCache();

            return messageThread.laneOrderCaches.rhythmVoices;

        case LaneFamily::melodicDeviation:
            if (crossThread.melodicDeviationOrderDirty.load())
                rebuildMelodicDeviationLaneCache();

            return messageThread.laneOrderCaches.melodicDeviation;

        case LaneFamily::rhythmDeviation:
            // Reads and clears the flag in one step before the tree is read, so a change arriving
            // during the rebuild sets it again and is picked up by the next query.
            if (crossThread.rhythmDeviationOrderDirty.exchange (false))
            {
                const auto rhythm = rhythmTree();
                std::vector<int> keys;
                std::vector<bool> hidden;

                for (int lane = 0; lane < numRhythmDeviationLanes; ++lane)
                {
                    // The default key is the lane's own number, so a tree with no stored order
                    // gives number order.
                    keys.push_back (laneOrderStoredInt (rhythm, laneOrderRhythmDeviationKey (ids::devOrder, lane), lane));
                    hidden.push_back (laneOrderStoredInt (rhythm, laneOrderRhythmDeviationKey (ids::devHidden, lane), 0) != 0);
                }

                messageThread.laneOrderCaches.rhythmDeviation.rebuildFromKeys (std::move (keys), std::move (hidden));
            }

            return messageThread.laneOrderCaches.rhythmDeviation;

        case LaneFamily::chordDeviation:
        // An unknown family value ends up here too, so the function returns a valid cache in every
        // case.
        default:
            if (crossThread.chordDeviationOrderDirty.exchange (false))
            {
                std::vector<int> keys;
                std::vector<bool> hidden;

                for (int lane = 0; lane < numChordDeviationLanes; ++lane)
                {
                    const auto node = getChordDeviationLane (root, selkor::chordDeviationLaneNames[(size_t) lane]);
                    keys.push_back (laneOrderStoredInt (node, ids::order, lane));
                    hidden.push_back (laneOrderStoredInt (node, ids::hidden, 0) != 0);
                }

                messageThread.laneOrderCaches.chordDeviation.rebuildFromKeys (std::move (keys), std::move (hidden));
            }

            return messageThread.laneOrderCaches.chordDeviation;
    }
}

//==============================================================================
std::vector<int> SelkorEngine::rhythmVoiceOrder()             { return laneOrderCache (LaneFamily::rhythmVoices).fullOrder; }
// These accessors hand out copies, so a caller can keep looping over its list while an edit
// rebuilds the cache.
std::vector<int> SelkorEngine::visibleRhythmVoices()          { return laneOrderCache (LaneFamily::rhythmVoices).shownOrder; }
std::vector<int> SelkorEngine::rhythmDeviationLaneOrder()     { return laneOrderCache (LaneFamily::rhythmDeviation).fullOrder; }
std::vector<int> SelkorEngine::shownRhythmDeviationLanes()    { return laneOrderCache (LaneFamily::rhythmDeviation).shownOrder; }
std::vector<int> SelkorEngine::melodicDeviationLaneFullOrder() { return laneOrderCache (LaneFamily::melodicDeviation).fullOrder; }
std::vector<int> SelkorEngine::shownMelodicDeviationLanes()   { return laneOrderCache (LaneFamily::melodicDeviation).shownOrder; }
std::vector<int> SelkorEngine::chordDeviationLaneFullOrder()  { return laneOrderCache (LaneFamily::chordDeviation).fullOrder; }
std::vector<int> SelkorEngine::shownChordDeviationLanes()     { return laneOrderCache (LaneFamily::chordDeviation).shownOrder; }
// The counts read the size through the cache reference, which spares the copy that the list
// accessors make.
int SelkorEngine::shownRhythmDeviationLaneCount()  { return (int) laneOrderCache (LaneFamily::rhythmDeviation).shownOrder.size(); }
int SelkorEngine::shownMelodicDeviationLaneCount() { return (int) laneOrderCache (LaneFamily::melodicDeviation).shownOrder.size(); }
int SelkorEngine::shownChordDeviationLaneCount()   { return (int) laneOrderCache (LaneFamily::chordDeviation).shownOrder.size(); }

// A voice out of range reports as not hidden, and the cache is not consulted. The three lane
// versions below do the same.
bool SelkorEngine::isRhythmVoiceHidden (int voice)
{
    return laneOrderInRange (voice, numRhythmVoices) && laneOrderCache (LaneFamily::rhythmVoices).isHidden (voice);
}

bool SelkorEngine::isRhythmDeviationLaneHidden (int lane)
{
    return laneOrderInRange (lane, numRhythmDeviationLanes) && laneOrderCache (LaneFamily::rhythmDeviation).isHidden (lane);
}

bool SelkorEngine::isMelodicDeviationLaneHidden (int lane)
{
    return laneOrderInRange (lane, numMelodicDeviationLanes) && laneOrderCache (LaneFamily::melodicDeviation).isHidden (lane);
}

bool SelkorEngine::isChordDeviationLaneHidden (int lane)
{
    return laneOrderInRange (lane, numChordDeviationLanes) && laneOrderCache (LaneFamily::chordDeviation).isHidden (lane);
}

// A lane out of range gets its own number back as its key, which matches the default for an
// unmoved rhythm or chord lane.
int SelkorEngine::rhythmDeviationLaneOrderKey (int lane)
{
    return laneOrderInRange (lane, numRhythmDeviationLanes) ? laneOrderCache (LaneFamily::rhythmDeviation).sortKeyOf (lane) : lane;
}

int SelkorEngine::melodicDeviationLaneOrderKey (int lane)
{
    return laneOrderInRange (lane, numMelodicDeviationLanes) ? laneOrderCache (LaneFamily::melodicDeviation).sortKeyOf (lane) : lane;
}

int SelkorEngine::chordDeviationLaneOrderKey (int lane)
{
    return laneOrderInRange (lane, numChordDeviationLanes) ? laneOrderCache (LaneFamily::chordDeviation).sortKeyOf (lane) : lane;
}

// Both conditions count: a showAspects value of 2 turns one-lane mode off even while monoLane
// still holds a lane.
bool SelkorEngine::isMonoLaneMode() const noexcept
{
    return loadCached (crossThread.cachedValues.showAspects) != 2 && loadCached (crossThread.cachedValues.monoLane) >= 0;
}

std::vector<int> SelkorEngine::visibleRhythmDeviationLanes()
{
    // One-lane mode lists the current lane even if it is hidden. The clamp keeps an out-of-range
    // selection on a lane that exists: with 4 lanes, 9 becomes 3 and -1 becomes 0.
    if (isMonoLaneMode())
        return { juce::jlimit (0, numRhythmDeviationLanes - 1, loadCached (crossThread.cachedValues.currentRhythmDeviation)) };

    return shownRhythmDeviationLanes();
}

std::vector<int> SelkorEngine::visibleMelodicDeviationLanes()
{
    // The melodic family shows monoLane itself, while the rhythm and chord families show their own
    // current lane and use monoLane only to tell whether the mode is on.
    if (isMonoLaneMode())
        return { juce::jlimit (0, numMelodicDeviationLanes - 1, loadCached (crossThread.cachedValues.monoLane)) };

    return shownMelodicDeviationLanes();
}

std::vector<int> SelkorEngine::visibleChordDeviationLanes()
{
    if (isMonoLaneMode())
        return { juce::jlimit (0, numChordDeviationLanes - 1, loadCached (crossThread.cachedValues.currentChordDeviation)) };

    return shownChordDeviationLanes();
}

int SelkorEngine::shownRhythmVoiceAt (int slot) const noexcept
{
    // Slots past the shown voices hold -1 too, so a caller gets the same answer for an empty slot
    // and for one out of range.
    return laneOrderInRange (slot, numRhythmVoices) ? crossThread.publishedVoiceRows.slots[(size_t) slot].load() : -1;
}

int SelkorEngine::shownRhythmVoiceCount() const noexcept
{
    return crossThread.publishedVoiceRows.shownCount.load();
}

int SelkorEngine::rhythmVoiceRow (int voice) const noexcept
{
    // Hidden voices have rows after the shown ones, so a row on its own does not mean the voice is
    // visible.
    return laneOrderInRange (voice, numRhythmVoices) ? crossThread.publishedVoiceRows.rows[(size_t) voice].load() : voice;
}

//==============================================================================
void SelkorEngine::setRhythmVoiceHidden (int voice, bool hidden)
{
    if (! laneOrderInRange (voice, numRhythmVoices))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();
    undoManager.beginAction (hidden ? "rhythm-lane-hide" : "rhythm-lane-show", getVoiceDisplayName (voice));
    setVoiceHidden (rhythm, voice, hidden, &undoManager);

    // The voice's rows reach playback before the lock is released.
    rebuildRhythmVoiceOrderCache();
    // Taken after the rebuild, so the voice just hidden is already gone from it and cannot be
    // picked as the new selection.
    const auto& shown = messageThread.laneOrderCaches.rhythmVoices.shownOrder;

    // Only hiding the selected voice moves the selection, to the first shown voice. If none is
    // left, the selection stays as it was.
    if (hidden && voice == loadCached (crossThread.cachedValues.currentRhythmVoice) && ! shown.empty())
        crossThread.cachedValues.currentRhythmVoice.setValue (shown.front(), &undoManager);

    // The sequencer keeps its own hidden setting per voice, so it is updated along with the tree.
    rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::hidden].exchange (hidden ? 1 : 0);
    crossThread.rhythmStepCacheDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::setRhythmDeviationLaneHidden (int lane, bool hidden)
{
    if (! laneOrderInRange (lane, numRhythmDeviationLanes))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();
    undoManager.beginAction (hidden ? "rhythm-dev-hide" : "rhythm-dev-show", laneOrderCapitalised (rhythmLaneRows[(size_t) lane]));
    rhythm.setProperty (laneOrderRhythmDeviationKey (ids::devHidden, lane), hidden ? 1 : 0, &undoManager);
    // Must be set before the query below; otherwise that would return the old list, with the
    // hidden lane still in it.
    crossThread.rhythmDeviationOrderDirty.store (true);

    const auto shown = shownRhythmDeviationLanes();

    if (hidden && lane == loadCached (crossThread.cachedValues.currentRhythmDeviation) && ! shown.empty())
        crossThread.cachedValues.currentRhythmDeviation.setValue (shown.front(), &undoManager);

    // Unlike the other hide functions, this one asks for no snapshot rebuild, only for a view
    // update.
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::setMelodicDeviationLaneHidden (int lane, bool hidden)
{
    if (! laneOrderInRange (lane, numMelodicDeviationLanes))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction (hidden ? "melodic-dev-hide" : "melodic-dev-show", laneDisplayName (lane));
    auto root = parameters.state;
    // A lane may have no node yet. It is created through the undo manager, inside the action begun
    // above.
    auto node = getOrCreateMelodicDeviationLane (root, LaneDefinitions::names()[(size_t) lane], &undoManager);
    node.setProperty (ids::hidden, hidden ? 1 : 0, &undoManager);
    crossThread.melodicDeviationOrderDirty.store (true);

    const auto shown = shownMelodicDeviationLanes();

    // With no lane left to show, one-lane mode keeps its lane so that showing one brings it back.
    if (hidden && lane == loadCached (crossThread.cachedValues.focusLane))
    {
        if (shown.empty())
        {
            // Focus goes to -1, for no lane, while monoLane is left alone.
            crossThread.cachedValues.focusLane.setValue (-1, &undoManager);
        }
        else
        {
            crossThread.cachedValues.focusLane.setValue (shown.front(), &undoManager);

            // monoLane follows only when it already names a lane. Writing it while it is negative
            // would switch one-lane mode on as a side effect of hiding.
            if (loadCached (crossThread.cachedValues.monoLane) >= 0)
                crossThread.cachedValues.monoLane.setValue (shown.front(), &undoManager);
        }
    }

    // The melodic sequencer also holds its own hidden flags, indexed by lane number rather than by
    // display position.
    melodicSequencer.laneHidden[(size_t) lane].exchange (hidden ? 1 : 0);
    crossThread.stepsViewDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::setChordDeviationLaneHidden (int lane, bool hidden)
{
    if (! laneOrderInRange (lane, numChordDeviationLanes))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction (hidden ? "chord-dev-hide" : "chord-dev-show", selkor::chordDeviationLaneName (lane));
    auto root = parameters.state;
    auto node = getOrCreateChordDeviationLane (root, selkor::chordDeviationLaneNames[(size_t) lane], &undoManager);
    node.setProperty (ids::hidden, hidden ? 1 : 0, &undoManager);
    crossThread.chordDeviationOrderDirty.store (true);

    // Rebuilt here, on the message thread: playback takes the hidden flags from the lane records
    // the snapshot copies, never from this cache.
    const auto shown = shownChordDeviationLanes();

    // The new selection is the first lane still shown; with all lanes hidden, the old selection is
    // kept.
    if (hidden && lane == loadCached (crossThread.cachedValues.currentChordDeviation) && ! shown.empty())
        crossThread.cachedValues.currentChordDeviation.setValue (shown.front(), &undoManager);

    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
}

//==============================================================================
void SelkorEngine::reorderRhythmVoice (int voice, int position)
{
    if (! laneOrderInRange (voice, numRhythmVoices))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();
    undoManager.beginAction ("rhythm-lane-reorder", {});

    // The position counts shown rows only, while the stored order includes hidden voices. In an
    // order of 3, 1, 0, 2 with voice 1 hidden, voice 0 is at shown position 1 but at full position
    // 2.
    const auto fullPosition = laneOrderCache (LaneFamily::rhythmVoices).fullPositionOfShown (position);
    moveVoiceInDisplayOrder (rhythm, voice, fullPosition, -1, &undoManager);

    crossThread.rhythmVoiceOrderDirty.store (true);
    // Rebuilt at once rather than on the next query, because the published rows change only in the
    // rebuild and their readers never look at the dirty flag.
    rebuildRhythmVoiceOrderCache();
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::reorderDeviationLane (LaneFamily family, int lane, int position, const char* actionId)
{
    // Serves the three deviation families only: any family other than rhythmDeviation and
    // melodicDeviation is written as a chord lane. The lane number is not checked here, so callers
    // must do that first.
    const juce::ScopedLock lock (crossThread.laneLock);

    // The rhythm node is fetched (and shaped) before the transaction opens.
    auto rhythm = family == LaneFamily::rhythmDeviation ? editableRhythmTree() : juce::ValueTree();
    undoManager.beginAction (actionId, {});

    const auto& cache = laneOrderCache (family);
    // Works on a copy, so the cache keeps matching the tree until the new keys are stored and the
    // flag is set.
    auto order = cache.fullOrder;

    // When moveLane reports false, no keys are written and no flags are raised.
    if (! LaneOrderCache::moveLane (order, lane, cache.fullPositionOfShown (position)))
        return;

    auto root = parameters.state;

    // Writes a fresh key to each lane, not just to the moved one, since lanes without a stored key
    // sort by defaults that could tie with a single new value. Moving lane 3 to the front of 0, 1,
    // 2, 3 stores key 0 for lane 3, 1 for lane 0, 2 for lane 1 and 3 for lane 2.
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto moved = order[i];

        if (family == LaneFamily::rhythmDeviation)
            rhythm.setProperty (laneOrderRhythmDeviationKey (ids::devOrder, moved), (int) i, &undoManager);
        else if (family == LaneFamily::melodicDeviation)
            getOrCreateMelodicDeviationLane (root, LaneDefinitions::names()[(size_t) moved], &undoManager)
                .setProperty (ids::order, (int) i, &undoManager);
        else
            getOrCreateChordDeviationLane (root, selkor::chordDeviationLaneNames[(size_t) moved], &undoManager)
                .setProperty (ids::order, (int) i, &undoManager);
    }

    (family == LaneFamily::rhythmDeviation ? crossThread.rhythmDeviationOrderDirty
     : family == LaneFamily::melodicDeviation ? crossThread.melodicDeviationOrderDirty
                                              : crossThread.chordDeviationOrderDirty).store (true);
    // The cache is left dirty and is rebuilt by the next query of that family.
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::reorderRhythmDeviationLane (int lane, int position)
{
    // Checks the lane before the shared function uses it to build a property name or index a name
    // table. The position is passed on as a row among the shown lanes.
    if (laneOrderInRange (lane, numRhythmDeviationLanes))
        reorderDeviationLane (LaneFamily::rhythmDeviation, lane, position, "rhythm-dev-reorder");
}

void SelkorEngine::reorderMelodicDeviationLane (int lane, int position)
{
    if (laneOrderInRange (lane, numMelodicDeviationLanes))
        reorderDeviationLane (LaneFamily::melodicDeviation, lane, position, "melodic-lane-reorder");
}

void SelkorEngine::reorderChordDeviationLane (int lane, int position)
{
    if (laneOrderInRange (lane, numChordDeviationLanes))
        reorderDeviationLane (LaneFamily::chordDeviation, lane, position, "chord-dev-reorder");
}
