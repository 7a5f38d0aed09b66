#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "SelkorProcessor.h"

#include <cmath>

// One audio block of the engine. The order of the steps matters: the input is taken from the
// host's buffer and that buffer cleared; the block's events are scheduled into the engine's own
// reserved buffer and handed to the host's at the end; the chord sequencer runs before the
// melodic one, which counts the block, and the rhythm after both; the due note-offs come last,
// so that notes started in this block with a length inside it end in it too.

namespace
{
    bool isKnownSyncType (int syncType) noexcept
    {
        return syncType >= 0 && syncType <= 2;
    }
}

void SelkorEngine::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) noexcept
{
    // A host's offline render may run many blocks between two ticks: a change of its automation
    // is brought in before the pin, so that this block plays it. A failure there (memory) leaves
    // the change to the tick, as in real time.
    if (processor.isNonRealtime())
    {
        try
        {
            if (selkor::isMessageThread())
                applyParameterChangesOfOfflineBlock();
            else if (crossThread.anyParameterChanged.load())
                awaitParameterChangesOnMessageThread();
        }
        catch (...)
        {
        }
    }

    // The block's pin; whatever the thread had pinned of this engine comes back at the end.
    const ScopedSnapshotPin pin (*this);

    const auto numSamples = audio.getNumSamples();
    const auto standalone = isStandalone();

    if (! standalone || isKnownSyncType (currentSyncType()))
        scheduleBlock (audio, midi, numSamples, standalone);

    renderDemoSound (audio);

    // The block wrote into its own reserved buffer; the host's may be small and must not grow
    // in steady state.
    audioThread.blockOutput.deliverTo (midi);

    // A bond follower sounds through the Lead: what it would send is dropped and counted.
    if (bondState.followsBond.load() && ! midi.isEmpty())
    {
        audioThread.suppressedEvents.fetch_add (midi.getNumEvents());
        midi.clear();
    }
}

void SelkorEngine::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) noexcept
{
    // Everything is released here, so a request still waiting has nothing left to do.
    crossThread.releaseAllRequested.store (false);
    auto& noteOffs = audioThread.blockOutput.events();
    releaseAllNotesOfOutput (nullptr, audioThread.blockNoteStates, noteOffs);

    if (noteOffs.isEmpty())
        return;

    // The note-offs, all at sample 0, go ahead of the input the bypass passes on: after it they
    // would end a note the input starts at sample 0 on the same key, and a host that takes only
    // a block's first events (JUCE's VST3 client passes on 2048) would drop them for a busy input.
    // The host's buffer grows here only on the first block it is short, as in deliverTo.
    midi.ensureSize ((size_t) (midi.data.size() + noteOffs.data.size()));
    midi.data.insertArray (0, noteOffs.data.begin(), noteOffs.data.size());
    noteOffs.clear();
}

void SelkorEngine::reportDroppedOutputEvents()
{
    const auto total = audioThread.blockOutput.droppedEvents();

    if (total == messageThread.reportedDroppedOutputEvents)
        return;

    logMessage ("MIDI output: %lld events found a block's buffer full and were dropped (%lld in all)",
                (long long) (total - messageThread.reportedDroppedOutputEvents), (long long) total);
    messageThread.reportedDroppedOutputEvents = total;
}

void SelkorEngine::takeMidiTransportRequest() noexcept
{
    masterClock.takeTransportRequest();
}

void SelkorEngine::scheduleBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& input, int numSamples,
                                  bool standalone) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const auto inputChannels = processor.getTotalNumInputChannels();
    const auto outputChannels = juce::jmin (audio.getNumChannels(), processor.getTotalNumOutputChannels());

    for (int channel = inputChannels; channel < outputChannels; ++channel)
        audio.clear (channel, 0, numSamples);

    // The host's buffer brings the input; everything the block sends goes into its own. Keys the
    // input brings are looked at again below.
    if (! input.isEmpty())
        midiInputState.inputKeys.requested.store (true);

    takeLiveInput (input);
    auto& midi = audioThread.blockOutput.events();
    takeInputKeys();
    applyPendingScaleEdit();

    if (crossThread.releaseAllRequested.exchange (false))
        releaseAllDueMidiNotesNow_ (-1, VisualKeyFrom::playback, &midi);

    takeMidiTransportRequest();
    takeDueVariantSwitch();

    if (standalone)
        updateStandaloneTransport (numSamples);
    else
        updatePluginTransport();

    if (hostTransport.isPlaying() && numSamples > 0)
        scheduleStepBoundaries (numSamples, processor.getSampleRate());

    updatePartPositions();
    runSequencers (midi, numSamples);

    processScheduledNoteStates (midi, numSamples);
    audioThread.samplePosition += juce::jmax (0, numSamples);
}

void SelkorEngine::runSequencers (juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (isChordMuted())
    {
        clearChordInputFlags();
        restoreLearnedScaleInBlock();
    }
    else
    {
        playChordInput (midi, numSamples);
        scheduleChordSteps (midi, numSamples);
    }

    playMelodicBlock (midi, numSamples, isMelodicMuted());
    ++audioThread.blockCount;

    if (! isRhythmMuted())
        playRhythmBlock (midi, numSamples);

    auditionRhythmVoice (midi, numSamples);
}

void SelkorEngine::scheduleChordSteps (juce::MidiBuffer& midi, int numSamples) noexcept
{
    const auto& clock = chordSequencer;
    const auto* snapshot = pinnedSnapshot();

    if (clock.currentStep < 0 || clock.loopSteps <= 0 || clock.samplesPerStep <= 0 || snapshot == nullptr
        || snapshot->chord.stepCount <= 0)
        return;

    const auto nearest = (std::int64_t) std::nearbyint ((double) (audioThread.samplePosition - clock.anchorTime) / clock.samplesPerStep);

    for (auto i = nearest - chordStepsEitherSide; i <= nearest + chordStepsEitherSide; ++i)
    {
        // The window offsets are 32-bit, as the chord scheduling counts them.
        const auto offset = (std::int32_t) (i * clock.samplesPerStep + clock.anchorTime - audioThread.samplePosition);

        if (offset < 0 || offset >= numSamples)
            continue;

        const auto step = (clock.currentStep - clock.stepOffset + i) + (std::int64_t) clock.loopCount * clock.loopSteps;

        // A step scheduled before plays again only after a jump of the position (a host's loop
        // of two chord steps comes back to a step just behind the last) or a jump back of more
        // than 2 steps.
        const auto last = audioThread.lastChordStepScheduled;

        if (last < step || last > step + 2 || (audioThread.chordStepsMayRepeat && step < last))
        {
            audioThread.lastChordStepScheduled = step;
            audioThread.chordStepsMayRepeat = false;
            processChordStep (step, midi, offset, clock.samplesPerStep, false, 0);
        }
    }
}

void SelkorEngine::updatePluginTransport() noexcept
{
    const MasterClock::StateTransport state { (double) loadCached (crossThread.cachedValues.bpm),
                                              loadCached (crossThread.cachedValues.timeSigNumerator),
                                              loadCached (crossThread.cachedValues.timeSigDenominator) };
    masterClock.updatePluginTransport (processor.getPlayHead(), state, crossThread.enginePlaying.load());
}

void SelkorEngine::updateStandaloneTransport (int numSamples) noexcept
{
    if (bondState.followsBond.load())
    {
        advanceBondTransport (numSamples);
        return;
    }

    // The own clock runs at the tempo of the block's snapshot; the metre is the state's.
    const auto* snapshot = pinnedSnapshot();
    const auto tempo = snapshot != nullptr ? snapshot->global.bpm : loadCached (crossThread.cachedValues.bpm);
    const MasterClock::StateTransport state { (double) tempo,
                                              loadCached (crossThread.cachedValues.timeSigNumerator),
                                              loadCached (crossThread.cachedValues.timeSigDenominator) };
    masterClock.updateStandaloneTransport (numSamples, currentSyncType(), processor.getSampleRate(), state);
}
