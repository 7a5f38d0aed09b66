/*
 * Edits and answers questions about the flags of rhythm voices (hidden, muted, device-owned) and
 * the device-owned flag of the two melodic sides. An edit takes the lane lock, writes the tree
 * through the undo manager, and then republishes the pattern or raises flags in crossThread for
 * others to act on. Mute and ownership live twice, in the tree and in an atomic, and both copies
 * must change together because the getters read the atomic alone. The bulk hide commands and the
 * matching queries share the same voice tests, so both agree on what counts as empty or untrained.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Playback/RigRoutes.h"

namespace
{
    bool visibilityVoiceInRange (int voice) noexcept
    {
        return voice >= 0 && voice < Sequencer::numRhythmVoices;
    }

    /** No trig among the steps that play: 0..min (pattern length, 128) - 1. */
    bool visibilityVoiceIsEmpty (const juce::ValueTree& rhythm, int voice)
    {
        // The clamp holds the loop to steps the sequencer can play, whatever length the tree
        // stores. With a length of 0 the loop never runs and every voice counts as empty, which is
        // why the callers of this test ask for needsSteps.
        const auto played = juce::jlimit (0, Sequencer::maxSteps, getPatternSteps (rhythm));

        for (int n = 0; n < played; ++n)
            if (getStepTrig (rhythm, voice, n))
                return false;

        return true;
    }

    // Judges a voice by the instrument it is mapped to, so its steps play no part in the answer.
    bool visibilityVoiceIsUntrained (SelkorEngine& engine, int voice)
    {
        return ! engine.isInstrumentTrained (engine.getVoiceInstrument (voice));
    }

    /** Whether no shown voice passes the test; false without a rhythm node, or, with needsSteps,
        for a pattern without steps. */
    template <typename Test>
    bool visibilityNoShownVoiceWhere (const juce::ValueTree& rhythm, bool needsSteps, Test&& test)
    {
        if (! rhythm.isValid() || (needsSteps && getPatternSteps (rhythm) <= 0))
            return false;

        // One shown voice that passes settles the answer as false. When all voices are hidden the
        // answer is true.
        for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
            if (! isVoiceHidden (rhythm, voice) && test (rhythm, voice))
                return false;

        return true;
    }
}

/** Hides, as one step, every voice that passes the test (the others keep their flag), then
    moves the current voice off a hidden one and republishes the pattern. needsSteps: nothing
    at all for a pattern without steps. */
template <typename Test>
void SelkorEngine::hideVoicesWhere (const char* actionId, bool needsSteps, Test&& test)
{
    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();

    // Returns before beginAction, so a refused request opens nothing in the undo history.
    if (needsSteps && (! rhythm.isValid() || ::getPatternSteps (rhythm) <= 0))
        return;

    undoManager.beginAction (actionId, {});

    for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
        if (test (rhythm, voice))
            setVoiceHidden (rhythm, voice, true, &undoManager);

    // The order must follow the new flags before shownOrder is read below; a stale order could
    // hand the selection to a voice that was just hidden.
    crossThread.rhythmVoiceOrderDirty.store (true);
    rebuildRhythmVoiceOrderCache();

    const auto current = loadCached (crossThread.cachedValues.currentRhythmVoice);
    const auto& shown = messageThread.laneOrderCaches.rhythmVoices.shownOrder;

    // The selection moves only when it sits on a hidden voice, and goes to the first shown one.
    // With every voice hidden there is nowhere to go and it stays. The move shares the undo
    // action, so one undo brings back the flags and the selection together.
    if (visibilityVoiceInRange (current) && isVoiceHidden (rhythm, current) && ! shown.empty())
        crossThread.cachedValues.currentRhythmVoice.setValue (shown.front(), &undoManager);

    publishRhythmPattern (-1);
    crossThread.viewChangedPending.exchange (true);
}

// Writes the tree for undo and the atomic that isRhythmVoiceMuted reads. Unlike the ownership
// setters it does not compare with the present state first, so repeating a value still opens an
// action.
void SelkorEngine::setRhythmVoiceMuted (int voice, bool muted)
{
    if (! visibilityVoiceInRange (voice))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction (muted ? "rhythm-lane-mute" : "rhythm-lane-unmute", getVoiceDisplayName (voice));

    auto rhythm = editableRhythmTree();
    setVoiceMuted (rhythm, voice, muted, &undoManager);
    rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::muted].exchange (muted ? 1 : 0);

    // A muted voice gives its channel back to the melodic devices' spread.
    updateUsedChannelMask (-1);
    // Raised after both copies hold the new state, so that whoever consumes these flags rebuilds
    // from it.
    crossThread.rhythmStepCacheDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
}

void SelkorEngine::setRhythmVoiceDeviceOwned (int voice, bool owned)
{
    if (! visibilityVoiceInRange (voice))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto& record = rhythmSequencer.voices[(size_t) voice];

    // Asking for the state the voice already has returns here, before an undo action opens.
    if ((record.deviceOwned.load() != 0) == owned)
        return;

    undoManager.beginAction (owned ? "rhythm-lane-device-owned" : "rhythm-lane-selkor-plays", getVoiceDisplayName (voice));

    auto rhythm = editableRhythmTree();
    setVoiceDeviceOwned (rhythm, voice, owned, &undoManager);
    record.deviceOwned.exchange (owned ? 1 : 0);

    updateUsedChannelMask (-1);
    crossThread.rhythmStepCacheDirty.exchange (true);
    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
    crossThread.panelsRefreshPending.exchange (true);
}

// With open false no undo action is begun, so the write joins the one the caller already has open.
// Side 0 is stored as "A" and side 1 as "B"; other values are ignored.
void SelkorEngine::setMelodicSideDeviceOwned (int side, bool owned, bool open)
{
    if (side != 0 && side != 1)
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto& flag = crossThread.lineDeviceOwned[(size_t) side];

    if ((flag.load() != 0) == owned)
        return;

    if (open)
        undoManager.beginAction (owned ? "melodic-device-owned" : "melodic-selkor-plays", side == 1 ? "Melodic B" : "Melodic A");

    auto state = parameters.state;
    setLineDeviceOwned (state, side == 1 ? "B" : "A", owned, &undoManager);
    flag.exchange (owned ? 1 : 0);

    crossThread.snapshotRebuildRequested.exchange (true);
    crossThread.viewChangedPending.exchange (true);
    crossThread.panelsRefreshPending.exchange (true);
}

void SelkorEngine::hideAllEmptyRhythmVoices()
{
    hideVoicesWhere ("rhythm-hide-all-empty", true, visibilityVoiceIsEmpty);
}

// Training does not depend on steps, so this also works on a pattern that has none.
void SelkorEngine::hideAllUntrainedRhythmVoices()
{
    hideVoicesWhere ("rhythm-hide-all-untrained", false,
                               [this] (const juce::ValueTree&, int voice) { return visibilityVoiceIsUntrained (*this, voice); });
}

// Either reason is enough: a trained voice without trigs is hidden, and so is an untrained voice
// full of them.
void SelkorEngine::hideAllUnusedRhythmVoices()
{
    hideVoicesWhere ("rhythm-hide-all-unused", true, [this] (const juce::ValueTree& rhythm, int voice)
    {
        return visibilityVoiceIsEmpty (rhythm, voice) || visibilityVoiceIsUntrained (*this, voice);
    });
}

// The current voice needs no move here: with no voice hidden, it cannot be on a hidden one.
void SelkorEngine::showAllRhythmVoices()
{
    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();
    undoManager.beginAction ("rhythm-show-all", {});

    for (int voice = 0; voice < numRhythmVoices; ++voice)
        setVoiceHidden (rhythm, voice, false, &undoManager);

    publishRhythmPattern (-1);
    crossThread.viewChangedPending.exchange (true);
}

// Clears hidden and muted voices too, but only the steps that play; steps past the pattern length
// keep what they hold.
void SelkorEngine::clearAllRhythmTriggers()
{
    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = rhythmTree();

    if (! rhythm.isValid() || ::getPatternSteps (rhythm) <= 0)
        return;

    undoManager.beginAction ("rhythm-clear-all-triggers", {});

    const auto played = juce::jlimit (0, Sequencer::maxSteps, ::getPatternSteps (rhythm));

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        for (int n = 0; n < played; ++n)
        {
            // Accent and ratchet go with the trig, so a trig set here later does not pick up old
            // ones.
            setStepTrig (rhythm, voice, n, false, &undoManager);
            setStepAccent (rhythm, voice, n, false, &undoManager);
            setStepRatchet (rhythm, voice, n, false, &undoManager);
        }
    }

    publishRhythmPattern (-1);
}

// Reads the atomic, so no lock is taken. The range check must come first because it guards the
// array index; an out-of-range voice reads as not muted.
bool SelkorEngine::isRhythmVoiceMuted (int voice) const noexcept
{
    return visibilityVoiceInRange (voice)
        && rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::muted].load() != 0;
}

bool SelkorEngine::isRhythmVoiceDeviceOwned (int voice) const noexcept
{
    return visibilityVoiceInRange (voice) && rhythmSequencer.voices[(size_t) voice].deviceOwned.load() != 0;
}

bool SelkorEngine::isMelodicSideDeviceOwned (int side) const noexcept
{
    return (side == 0 || side == 1) && crossThread.lineDeviceOwned[(size_t) side].load() != 0;
}

// True when hideAllEmptyRhythmVoices would find nothing more to hide. A pattern without steps
// gives false, although the command does nothing there either.
bool SelkorEngine::allEmptyVoicesHidden()
{
    return visibilityNoShownVoiceWhere (rhythmTree(), true, visibilityVoiceIsEmpty);
}

bool SelkorEngine::allUntrainedVoicesHidden()
{
    return visibilityNoShownVoiceWhere (rhythmTree(), false,
                                        [this] (const juce::ValueTree&, int voice) { return visibilityVoiceIsUntrained (*this, voice); });
}

bool SelkorEngine::allUnusedVoicesHidden()
{
    return visibilityNoShownVoiceWhere (rhythmTree(), true, [this] (const juce::ValueTree& rhythm, int voice)
    {
        return visibilityVoiceIsEmpty (rhythm, voice) || visibilityVoiceIsUntrained (*this, voice);
    });
}

bool SelkorEngine::allRhythmVoicesShown()
{
    const auto rhythm = rhythmTree();

    for (int voice = 0; voice < numRhythmVoices; ++voice)
        if (isVoiceHidden (rhythm, voice))
            return false;

    return true;
}
