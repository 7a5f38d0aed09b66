#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include <cmath>

bool SelkorEngine::isStandalone() const noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

double SelkorEngine::getBpm() const noexcept
{
    return (double) loadCached (crossThread.cachedValues.bpm);
}

double SelkorEngine::measuredClockTempo() const noexcept
{
    return masterClock.midiClock().tempoBpm.load();
}

//==============================================================================
void SelkorEngine::setTempo (double bpm)
{
    undoManager.beginCoalescedAction ("tempo-set", juce::String (bpm, 1));
    crossThread.cachedValues.bpm = (float) bpm;   // through the undo manager it was bound with
    hostTransport.setTempo (bpm);
}

void SelkorEngine::setHostTempo (double bpm)
{
    // With a snapshot pinned this is the audio or a MIDI thread: the tick writes the state.
    if (pinnedSnapshot() != nullptr)
    {
        if (std::abs (audioThread.pendingTempo.load() - bpm) <= 1e-9)
            return;

        audioThread.pendingTempo.store (bpm);
    }
    else
    {
        crossThread.cachedValues.bpm.setValue ((float) bpm, nullptr);
    }

    hostTransport.setTempo (bpm);
}

void SelkorEngine::setStandaloneTimeSignature (int numerator, int denominator)
{
    if (numerator < 1 || denominator < 1)
        return;

    const auto oldNumerator = (int) loadCached (crossThread.cachedValues.timeSigNumerator);
    const auto oldDenominator = (int) loadCached (crossThread.cachedValues.timeSigDenominator);

    if (oldNumerator == numerator && oldDenominator == denominator)
        return;

    undoManager.beginAction ("tempo-time-signature", juce::String (numerator) + "/" + juce::String (denominator));

    // The transport and the settings live outside the tree, so one action carries the whole pair.
    performCallbackAction ([this, numerator, denominator] { applyTimeSignature (numerator, denominator); },
                           [this, oldNumerator, oldDenominator] { applyTimeSignature (oldNumerator, oldDenominator); });
}

void SelkorEngine::applyTimeSignature (int numerator, int denominator)
{
    hostTransport.setTimeSignature (numerator, denominator);
    hostTransport.refreshBarLength();
    internalTransport.timeSigNumerator = numerator;
    internalTransport.timeSigDenominator = denominator;

    // Without undo: this runs inside an undoable action, and an undo manager refuses actions
    // performed while it undoes or redoes.
    const auto& root = parameters.state;

    if (loadCached (crossThread.cachedValues.timeSigNumerator) != numerator || ! root.hasProperty (selkor::ids::timeSigNumerator))
        crossThread.cachedValues.timeSigNumerator.setValue (numerator, nullptr);

    if (loadCached (crossThread.cachedValues.timeSigDenominator) != denominator || ! root.hasProperty (selkor::ids::timeSigDenominator))
        crossThread.cachedValues.timeSigDenominator.setValue (denominator, nullptr);

    if (auto* file = settings.getUserSettings())
    {
        file->setValue ("settings/timeSig/numerator", numerator);
        file->setValue ("settings/timeSig/denominator", denominator);
    }
}

//==============================================================================
void SelkorEngine::play()
{
    if (isPassiveStandaloneMember())
    {
        requestBondTransport (true);
        return;
    }

    switch (loadCached (crossThread.cachedValues.syncType))
    {
        case 0:
            internalTransport.runRequested.store (true);
            internalTransport.rewindRequested.store (true);
            requestTransportChange (true);
            break;

        case 1:
            hostTransport.requestStart();
            break;

        default:
            break;   // MIDI clock and others start and stop themselves
    }
}

void SelkorEngine::stop()
{
    if (isPassiveStandaloneMember())
    {
        requestBondTransport (false);
        return;
    }

    stopOwnClock();
}

void SelkorEngine::stopOwnClock()
{
    switch (loadCached (crossThread.cachedValues.syncType))
    {
        case 0:
            internalTransport.runRequested.store (false);
            requestTransportChange (false);
            break;

        case 1:
            hostTransport.requestStop();
            break;

        default:
            break;
    }
}

void SelkorEngine::togglePlay()
{
    if (isPassiveStandaloneMember())
    {
        if (readBondTransport().playing)
            stop();
        else
            play();

        return;
    }

    // A plug-in follows its host's play head.
    const auto syncType = loadCached (crossThread.cachedValues.syncType);

    if (! isStandalone() || syncType < 0 || syncType > 1)
        return;

    if (hostTransport.isPlaying())
        stop();
    else
        play();
}

//==============================================================================
void SelkorEngine::resetClockMarkers() noexcept
{
    masterClock.resetMarkers();
}

void SelkorEngine::resetScheduledSteps() noexcept
{
    audioThread.lastMelodicStepScheduled = lowestStep;
    audioThread.lastChordStepScheduled = lowestStep;
    audioThread.lastRhythmStepScheduled = unscheduledVoiceSteps();
    audioThread.chordStepFlags.fill (false);
}

void SelkorEngine::clearChordInputFlags() noexcept
{
    crossThread.chordInputHeld.store (false);
    crossThread.chordInputChanged.store (false);
    crossThread.chordInputLevel.store (0);
}

void SelkorEngine::requestTransportChange (bool start) noexcept
{
    masterClock.requestTransportChange (start);
}

void SelkorEngine::preparePlay() noexcept
{
    resetClockMarkers();
    crossThread.enginePlaying.store (true);
    crossThread.stepsViewDirty.store (true);
    midiInputState.remoteSwitch.store (false);
    audioThread.stepGuards.fill ({});
    resetScheduledSteps();
    resetChordAndInputPlayback();
    updateCurrentPass();
    forgetTrigConditionPasses();
    crossThread.transportStarted.store (true);
    requestTransportRefresh();
}

void SelkorEngine::prepareStop() noexcept
{
    // What the running clock left sounding ends with it, not at the notes' own ends; the stop
    // handler runs again in every stopped block, which then finds nothing left to end.
    if (crossThread.enginePlaying.load())
        releaseAllDueMidiNotesNow_ (-1, VisualKeyFrom::playback, &audioThread.blockOutput.events());

    resetClockMarkers();
    crossThread.enginePlaying.store (false);
    crossThread.stepsViewDirty.store (true);
    resetScheduledSteps();
    clearChordInputFlags();
    resetChordAndInputPlayback();
    updateCurrentPass();
    requestTransportRefresh();
}

void SelkorEngine::prepareToPlay (double sampleRate, int)
{
    // A device may report no rate yet; keep the transport's arithmetic finite.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    demoSynth.prepare (sampleRate);

    // The bound holds for any block length: the sequencers schedule fixed windows of steps.
    audioThread.blockOutput.reserve (maxBlockEvents);

    masterClock.prepare (sampleRate);
    resetScheduledSteps();
    clearChordInputFlags();
    restoreLearnedScale();
    crossThread.stepsViewDirty.store (true);
    updateCurrentPass();
}

bool SelkorEngine::swapInPendingSnapshot() noexcept
{
    if (! takePendingSnapshot())
        return false;

    // Only a thread that reads through a pin is moved to the new snapshot: pinning here would
    // leave the message thread reading a frozen copy from now on.
    if (pinnedSnapshot() != nullptr)
    {
        unpinSnapshot();
        pinSnapshot();
    }

    return true;
}

void SelkorEngine::applyPendingNow()
{
    swapInPendingSnapshot();

    // Still queued: its snapshot was not ready in time, so it lands as soon as it is.
    if (variants.futureIndex != Service::VariantManager::none)
        variants.switchNow.store (1);

    updateCurrentPass();
}

void SelkorEngine::takeDueVariantSwitch() noexcept
{
    if (variants.switchNow.load() != 0 && hasPendingSnapshot() && swapInPendingSnapshot())
        updateCurrentPass();
}

//==============================================================================
SelkorEngine::HeldInput SelkorEngine::readHeldInput() const noexcept
{
    for (int attempt = 0; attempt < heldInputReadAttempts; ++attempt)
    {
        const auto before = midiInputState.heldInput.sequence.load();

        if ((before & 1u) != 0)
            continue;

        HeldInput read;
        read.count = juce::jlimit (0, maxHeldInputNotes, (int) midiInputState.heldInput.count.load());

        for (int i = 0; i < read.count; ++i)
            read.notes[(size_t) i] = midiInputState.heldInput.notes[(size_t) i].load();

        read.latched = midiInputState.heldInput.latched.load();

        if (midiInputState.heldInput.sequence.load() == before)
            return read;
    }

    return {};
}

bool SelkorEngine::publishHeldInput (const std::int32_t* notes, int count, bool latched) noexcept
{
    count = notes != nullptr ? juce::jlimit (0, maxHeldInputNotes, count) : 0;
    const auto latchedNow = latched && count > 0;

    auto unchanged = midiInputState.heldInput.count.load() == count && midiInputState.heldInput.latched.load() == latchedNow;

    for (int i = 0; unchanged && i < count; ++i)
        unchanged = midiInputState.heldInput.notes[(size_t) i].load() == notes[i];

    if (unchanged)
        return true;

    midiInputState.heldInput.sequence.fetch_add (1);

    for (int i = 0; i < count; ++i)
        midiInputState.heldInput.notes[(size_t) i].store (notes[i]);

    midiInputState.heldInput.count.store (count);
    midiInputState.heldInput.latched.store (latchedNow);
    midiInputState.heldInput.sequence.fetch_add (1);
    return latchedNow;
}
