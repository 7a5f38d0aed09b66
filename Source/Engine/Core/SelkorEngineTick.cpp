#include "SelkorEngine.h"
#include "Utility/CallingThread.h"
#include "Utility/MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Engine/Core/EngineUtilities.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"

#include <cmath>
#include <cstring>

void SelkorEngine::onSnapshotTick()
{
    // A host may have moved the message thread (JUCE's VST3 wrapper does when an editor opens or
    // closes); the tick runs on the new one and records it.
    selkor::recordMessageThread();

    crossThread.commandQueue.drain ([this] (const EngineCommand& command) { runCommand (command); });

    if (crossThread.transportRefreshRequested.exchange (false))
        refreshEditorTransportControls();

    if (crossThread.passDisplayRequested.exchange (false))
        showCurrentPass (crossThread.passBubbleRequested.exchange (false));

    runHalfSecondStep();
    pushHostTempoAndTimeSignature();
    drainKeyboardQueues();
    reportDroppedOutputEvents();
    deliverHostParameterValues();
    deliverPendingParameterChanges();
    refreshPlaybackLaneCaches();

    carryOutQueuedVariantSwitch();

    if (! crossThread.enginePlaying.load())
        takePendingSnapshot();

    if (crossThread.snapshotSwapped.exchange (false))
        answerSnapshotSwap();

    // However many changes arrived since the last tick, one build covers them all.
    rebuildSnapshotIfRequested();
}

void SelkorEngine::rebuildSnapshotIfRequested()
{
    if (crossThread.snapshotRebuildRequested.exchange (false))
    {
        buildSnapshot (hasPendingSnapshot());
        updateUsedChannelMask (-1);
    }
}

void SelkorEngine::runHalfSecondStep()
{
    if (++messageThread.tickCount <= 29)
        return;

    messageThread.tickCount = 0;

    if (crossThread.outputsChanged.exchange (false))
    {
        syncRhythmVoices();
        resetInputNoteSlots();
    }
}

void SelkorEngine::pushHostTempoAndTimeSignature()
{
    // A host reports tempo with more digits than the state keeps; a difference below 1e-6 bpm
    // is the same tempo and must not dirty the project.
    const auto tempo = audioThread.pendingTempo.load();

    if (tempo > 0.0 && std::abs (tempo - (double) crossThread.cachedValues.bpm.get().get()) > 1e-6)
        crossThread.cachedValues.bpm.setValue ((float) tempo, nullptr);

    // The pending signature stays: while the host reports it, it wins over any other write.
    const auto numerator = audioThread.pendingNumerator.load();

    if (numerator > 0 && numerator != crossThread.cachedValues.timeSigNumerator.get().get())
        crossThread.cachedValues.timeSigNumerator.setValue (numerator, nullptr);

    const auto denominator = audioThread.pendingDenominator.load();

    if (denominator > 0 && denominator != crossThread.cachedValues.timeSigDenominator.get().get())
        crossThread.cachedValues.timeSigDenominator.setValue (denominator, nullptr);
}

void SelkorEngine::deliverPendingParameterChanges()
{
    deliverRecordedParameterChanges();

    if (messageThread.deliveringParameterChanges || messageThread.quietDepth > 0
        || ! crossThread.anyParameterChanged.exchange (false) || crossThread.parameterChangedFlags == nullptr)
        return;

    const juce::ScopedValueSetter<bool> delivering (messageThread.deliveringParameterChanges, true);
    const auto count = juce::jmin ((std::int32_t) configuration.declarations.size(), crossThread.parameterChangedFlagCount);

    for (std::int32_t i = 0; i < count; ++i)
    {
        if (! crossThread.parameterChangedFlags[(size_t) i].exchange (false))
            continue;

        const auto& id = configuration.declarations[(size_t) i].id;

        if (auto* raw = parameters.getRawParameterValue (id))
            runParameterReaction (id, raw->load(), false);
    }
}

void SelkorEngine::deliverRecordedParameterChanges()
{
    // A reaction that moves a parameter in turn adds to the queue this loop drains; a state
    // loading in bulk is no moment for reactions (its own changes were never recorded).
    if (messageThread.deliveringParameterChanges || messageThread.quietDepth > 0
        || messageThread.recordedParameterChanges.getNumReady() == 0)
        return;

    const juce::ScopedValueSetter<bool> delivering (messageThread.deliveringParameterChanges, true);

    while (const auto* next = messageThread.recordedParameterChanges.peek())
    {
        const auto change = *next;
        messageThread.recordedParameterChanges.pop();

        if (juce::isPositiveAndBelow (change.declaration, (std::int32_t) configuration.declarations.size()))
            runParameterReaction (configuration.declarations[(size_t) change.declaration].id, change.value, change.byUndoRedo);
    }
}

void SelkorEngine::reactToParameterNodeWrite (const juce::ValueTree& node)
{
    if (! isMessageThreadOrActingForIt() || messageThread.quietDepth > 0 || node.getParent() != parameters.state)
        return;

    const auto id = node[selkor::ids::id].toString();

    // The framework's listener of the state hands a written value to its parameter, whose
    // listeners only record it. The same hand-over made here first records the change before
    // this write ends, whichever of the two listeners the tree calls first; the framework's
    // then finds the value in place.
    if (auto* parameter = parameters.getParameter (id))
    {
        const auto value = (float) node[selkor::ids::value];

        if (const auto* raw = parameters.getRawParameterValue (id); raw != nullptr && raw->load() != value)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    deliverRecordedParameterChanges();
}

void SelkorEngine::applyParameterChangesOfOfflineBlock()
{
    if (! processor.isNonRealtime() || ! selkor::isMessageThread())
        return;

    // The framework's timer and the tick would do this between blocks; a render on this thread
    // leaves them no turn. A change of the host's automation then arrives with its block.
    const auto taken = crossThread.anyHostValueOwed.load();
    deliverHostParameterValues();
    const auto flushed = flushParameterValuesToState();

    if (! taken && ! flushed && ! crossThread.anyParameterChanged.load() && messageThread.recordedParameterChanges.getNumReady() == 0)
        return;

    deliverPendingParameterChanges();

    // Rhythm voice settings reach the audio side through one republication, posted above.
    messageThread.rhythmConnectCoalescer.handleUpdateNowIfNeeded();
    rebuildSnapshotIfRequested();
}

void SelkorEngine::awaitParameterChangesOnMessageThread()
{
    // One request at a time: a message thread that has not answered the last one is busy or
    // held (by a host waiting for this block, say), and no block waits for it again until it has.
    if (offlineCatchUp.requested.exchange (true))
        return;

    offlineCatchUp.answered.reset();
    offlineCatchUp.triggerAsyncUpdate();
    offlineCatchUp.answered.wait (OfflineCatchUp::waitMs);
}

void SelkorEngine::OfflineCatchUp::handleAsyncUpdate()
{
    engine.applyParameterChangesOfOfflineBlock();
    requested.store (false);
    answered.signal();
}

void SelkorEngine::answerSnapshotSwap()
{
    // The switched pattern plays now, with the routes its snapshot brought.
    messageThread.variantRoutesWaiting.store (false);
    syncRhythmVoices();

    // The variant that was queued is playing now, unless another was queued after it.
    auto variantsNode = parameters.state.getChildWithName (selkor::ids::variants);

    if (variantsNode.isValid() && variants.futureIndex.load() == Service::VariantManager::none)
        variantsNode.removeProperty (selkor::ids::future, nullptr);

    variants.refresh();

    showHeldInputNotes();
    broadcastChangeReason ("lanes-changed");
}

void SelkorEngine::showHeldInputNotes()
{
    auto& display = crossThread.sentKeys.state;
    display.reset();

    for (size_t channel = 0; channel < midiInputState.heldInputNotes.size(); ++channel)
        for (int note = 0; note < 128; ++note)
            if (midiInputState.heldInputNotes[channel][(size_t) note].load() >= 0)
                display.noteOn (16, note, 0.8f);
}

//==============================================================================
void SelkorEngine::parameterChanged (const juce::String& parameterId, float newValue)
{
    // The framework calls this while it holds the parameter's listener lock, which the audio
    // thread takes too for each value event of its host: nothing here but a record of the
    // change, on any thread. The reaction runs once the framework's call has returned.
    const auto position = configuration.declarationIndex.find (parameterId);
    const auto declaration = position != configuration.declarationIndex.end() && position->second < crossThread.parameterChangedFlagCount
                           ? position->second : -1;

    // A host's thread restoring while it holds the message thread still stands in for it: the
    // load's changes end in its quiet scope below, never in flags the tick would replay.
    if (! isMessageThreadOrActingForIt())
    {
        if (declaration >= 0)
        {
            flagParameterChange (declaration);
            return;
        }

        // An id outside the table travels whole in one fixed-size record; the tick hands it back.
        const auto bytes = parameterId.getNumBytesAsUTF8();

        if (bytes > (size_t) EngineCommand::maxTextBytes)
        {
            crossThread.droppedParameterIds.fetch_add (1);
            return;
        }

        EngineCommand command { EngineCommand::Kind::parameterChange };
        command.value = newValue;
        std::memcpy (command.text.data(), parameterId.toRawUTF8(), bytes);
        postCommand (command);
        return;
    }

    // A state loading in bulk sets its parameters itself; reacting would undo its work.
    if (messageThread.quietDepth > 0)
        return;

    // The framework calls only for declared ids: any other comes from the engine's own callers,
    // outside any framework call, and reacts at once.
    if (declaration < 0)
    {
        runParameterReaction (parameterId, newValue, undoManager.isPerformingUndoRedo());
        return;
    }

    // A full queue leaves the change to the flags, delivered with the value then current.
    if (! messageThread.recordedParameterChanges.push ({ declaration, newValue, undoManager.isPerformingUndoRedo() }))
        flagParameterChange (declaration);
}

void SelkorEngine::flagParameterChange (std::int32_t declaration) noexcept
{
    crossThread.parameterChangedFlags[(size_t) declaration].store (true);
    crossThread.anyParameterChanged.store (true);
}

bool SelkorEngine::isMessageThreadOrActingForIt() const noexcept
{
    return selkor::isMessageThread() || selkor::callingThread() == crossThread.restoringThread.load();
}

void SelkorEngine::runParameterReaction (const juce::String& parameterId, float newValue, bool byUndoRedo)
{
    if (hasBondBus() && ! selkor::bondSharedParameterIds().contains (parameterId))
        noteLocalBondChange();

    // A knob gesture or grouped edit already names the edit; otherwise the writes this change
    // causes are this parameter's edit.
    const juce::ScopedValueSetter<bool> editing (messageThread.parameterEditActive,
                                                 undoManager.isGestureOpen() ? messageThread.parameterEditActive : true);

    // A change an undo or redo made is undone or redone with it: its reaction writes nothing
    // into the history. Delivered while one runs, any change counts as the undo's.
    reactToParameterChange (parameterId, newValue, byUndoRedo || undoManager.isPerformingUndoRedo());
}

void SelkorEngine::reactToParameterChange (const juce::String& parameterId, float newValue, bool byUndoRedo)
{
    const auto reacted = [&]
    {
        if (messageThread.onParameterReaction)
            messageThread.onParameterReaction (parameterId, newValue);
    };

    if (parameterId == "CHORD:CHANNEL")
    {
        reacted();
        syncRhythmVoices();
        updateUsedChannelMask (juce::roundToInt (newValue));
    }
    else if (parameterId == "PATTERN")
    {
        reacted();
        reactToPatternParameter (newValue, byUndoRedo);
    }
    else if (parameterId.startsWith ("MACRO:"))
    {
        reacted();
        saveMacroToSettings (parameterId, newValue);
        const auto macroNumber = parameterId.substring (6).getIntValue();

        if (macroNumber >= 1 && macroNumber <= CachedStateValues::numMacros)
        {
            const auto target = crossThread.cachedValues.macros[(size_t) macroNumber - 1].target.get();

            if (target.endsWith (":ITERATIONS") || target.endsWith (":REPEATS"))
                updateCurrentPass();
        }
    }
    else if (isRhythmVoiceParameterId (parameterId))
    {
        // Every voice setting reaches the audio side through one republication of the voices.
        if (rhythmTree().isValid())
        {
            reacted();
            messageThread.rhythmConnectCoalescer.triggerAsyncUpdate();
        }

        if (parameterId.endsWith (":ITERATIONS") || parameterId.endsWith (":REPEATS"))
            updateCurrentPass();
    }
    else if (parameterId.endsWith (":ITERATIONS"))
    {
        reacted();
        reactToLaneIterations (parameterId, newValue, byUndoRedo);
        updateCurrentPass();
    }
    else if (parameterId.endsWith (":REPEATS"))
    {
        reacted();
        updateCurrentPass();
    }
    else if (parameterId == "SCALE:MODE" || parameterId == "SCALE:KEY")
    {
        reacted();
        crossThread.scaleChanged.store (true);
    }
}

void SelkorEngine::reactToPatternParameter (float newValue, bool byUndoRedo)
{
    auto variantsNode = parameters.state.getChildWithName (selkor::ids::variants);
    const auto slot = juce::roundToInt (newValue);

    if (variantsNode.isValid() && variantsNode.hasProperty (selkor::ids::current) && slot >= 0 && slot <= 127)
    {
        const auto label = selkor::patternSlotName (slot);
        const auto queued = variants.futureIndex == (std::uint8_t) slot
                         || variantsNode[selkor::ids::future].toString() == label;

        if (label != variantsNode[selkor::ids::current].toString() && ! queued)
        {
            variants.futureIndex.store ((std::uint8_t) slot);
            variants.switchNow.store (0);
            variantsNode.setProperty (selkor::ids::future, label, byUndoRedo ? nullptr : &undoManager);
            postCall ([] (SelkorEngine& engine) { engine.runCommand ({ EngineCommand::Kind::lanesChanged }); });
        }
    }

    variants.refresh();
}

void SelkorEngine::reactToLaneIterations (const juce::String& parameterId, float newValue, bool byUndoRedo)
{
    const auto prefix = parameterId.upToFirstOccurrenceOf (":", false, false);
    const auto lane = laneIndexOfName (LaneDefinitions::prefixes(), prefix.toRawUTF8());

    if (lane < 0 || byUndoRedo)
        return;

    auto state = parameters.state;
    const juce::String laneName (LaneDefinitions::names()[(size_t) lane]);
    auto node = getDeviationLane (state, laneName);

    if (! node.isValid())
        return;

    const auto iterations = juce::jlimit (1, 16, juce::roundToInt (newValue));
    auto length = getPatternStepsAtLeastOne();

    if (automationLanes.automationLaneFollowsSequencer (lane))
        length = juce::jmax (1, automationLanes.automationLaneLength (lane));

    {
        const juce::ScopedLock lock (crossThread.laneLock);
        rewriteLaneValues (node, juce::jmin (percentTableSize, iterations * length),
                           (juce::int64) node.getProperty (selkor::ids::seed, 0), &undoManager);
    }

    // Only this lane is bound again: a full rebinding would size every lane by the parameter
    // nodes, which the framework brings up to date later.
    if (auto* record = laneStateRecord (lane))
        loadDeviationLaneState (state, *record, laneName);
}

bool SelkorEngine::isRhythmVoiceParameterId (const juce::String& parameterId)
{
    if (! parameterId.startsWith ("RHYTHM:"))
        return false;

    const auto parts = juce::StringArray::fromTokens (parameterId, ":", {});

    if (parts.size() != 4 || ! parts[1].startsWith ("L"))
        return false;

    const auto label = parts[1].substring (1);
    const auto voice = label.getIntValue();
    return label.containsOnly ("0123456789") && juce::String (voice) == label && voice >= 1 && voice <= numRhythmVoices;
}
