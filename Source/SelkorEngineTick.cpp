#include "SelkorEngine.h"
#include "MessageThreadId.h"
#include "Service/PatternSlotSync.h"

#include <cmath>

void SelkorEngine::onSnapshotTick()
{
    // A host may have moved the message thread (JUCE's VST3 wrapper does when an editor opens or
    // closes); the tick runs on the new one and records it.
    selkor::recordMessageThread();

    commandQueue.drain ([this] (const EngineCommand& command) { runCommand (command); });

    if (transportRefreshRequested.exchange (false))
        refreshEditorTransportControls();

    if (passDisplayRequested.exchange (false))
        showCurrentPass (passBubbleRequested.exchange (false));

    runHalfSecondStep();
    pushHostTempoAndTimeSignature();
    drainKeyDisplayQueues();
    reportDroppedOutputEvents();
    replayParameterChanges();

    if (! enginePlaying.load())
        takePendingSnapshot();

    if (snapshotSwapped.exchange (false))
        answerSnapshotSwap();

    // However many changes arrived since the last tick, one build covers them all.
    if (snapshotRebuildRequested.exchange (false))
    {
        buildSnapshot (hasPendingSnapshot());
        updateUsedChannelMask (-1);
    }
}

void SelkorEngine::runHalfSecondStep()
{
    if (++tickCount <= 29)
        return;

    tickCount = 0;

    if (outputsChanged.exchange (false))
    {
        syncRhythmVoices();
        resetInputNoteSlots();
    }
}

void SelkorEngine::pushHostTempoAndTimeSignature()
{
    // A host reports tempo with more digits than the state keeps; a difference below 1e-6 bpm
    // is the same tempo and must not dirty the project.
    const auto tempo = pendingTempo.load();

    if (tempo > 0.0 && std::abs (tempo - (double) cachedValues.bpm.get().get()) > 1e-6)
        cachedValues.bpm.setValue ((float) tempo, nullptr);

    // The pending signature stays: while the host reports it, it wins over any other write.
    const auto numerator = pendingNumerator.load();

    if (numerator > 0 && numerator != cachedValues.timeSigNumerator.get().get())
        cachedValues.timeSigNumerator.setValue (numerator, nullptr);

    const auto denominator = pendingDenominator.load();

    if (denominator > 0 && denominator != cachedValues.timeSigDenominator.get().get())
        cachedValues.timeSigDenominator.setValue (denominator, nullptr);
}

void SelkorEngine::replayParameterChanges()
{
    if (! anyParameterChanged.exchange (false) || parameterChangedFlags == nullptr)
        return;

    const auto count = juce::jmin ((std::int32_t) declarations.size(), parameterChangedFlagCount);

    for (std::int32_t i = 0; i < count; ++i)
    {
        if (! parameterChangedFlags[(size_t) i].exchange (false))
            continue;

        const auto& id = declarations[(size_t) i].id;

        if (auto* raw = parameters.getRawParameterValue (id))
            parameterChanged (id, raw->load());
    }
}

void SelkorEngine::answerSnapshotSwap()
{
    syncRhythmVoices();

    // The variant that was queued is playing now.
    auto variantsNode = parameters.state.getChildWithName (selkor::ids::variants);

    if (variantsNode.isValid())
        variantsNode.removeProperty (selkor::ids::future, nullptr);

    showHeldInputNotes();
    broadcastChangeReason ("lanes-changed");
}

void SelkorEngine::showHeldInputNotes()
{
    auto& display = sentKeys.state;
    display.reset();

    for (size_t channel = 0; channel < heldInputNotes.size(); ++channel)
        for (int note = 0; note < 128; ++note)
            if (heldInputNotes[channel][(size_t) note].load() >= 0)
                display.noteOn (16, note, 0.8f);
}

//==============================================================================
void SelkorEngine::parameterChanged (const juce::String& parameterId, float newValue)
{
    if (! selkor::isMessageThread())
    {
        // Only a flag here (this may be the audio thread); the tick replays the change.
        const auto position = declarationIndex.find (parameterId);

        if (position == declarationIndex.end() || position->second >= parameterChangedFlagCount)
            return;

        parameterChangedFlags[(size_t) position->second].store (true);
        anyParameterChanged.store (true);
        return;
    }

    saveMacroToSettings (parameterId, newValue);

    if (parameterId == "PATTERN")
    {
        // The parameter node may still hold the old value: the tree follows on a timer.
        auto state = parameters.state;

        if (Service::syncVariantsWithPatternSlot (state, juce::roundToInt (newValue)))
            postCall ([] (SelkorEngine& engine) { engine.runCommand ({ EngineCommand::Kind::lanesChanged }); });
    }

    if (isRhythmVoiceParameterId (parameterId) && rhythmTree().isValid())
        rhythmConnectCoalescer.triggerAsyncUpdate();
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
