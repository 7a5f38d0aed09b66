/*
 * Drives playback in steps: each block a transport source fills the host transport record, the
 * boundaries inside the block are found from it, and advanceStep moves the melodic step record
 * onto each one before deriving the rhythm and chord clocks. The MIDI clock functions write
 * atomics that the block functions read later, and start or stop requests wait in one atomic until
 * a block takes them. A current step of -1 means the clock is stopped, and resetMarkers brings
 * everything back to that state. Changes the engine must react to leave through the owner's
 * callbacks.
 */
#include "Sequencer/MasterClock.h"

#include "Sequencer/Sequencer.h"

#include <cmath>
#include <cstdlib>

// Binds the references and calls nothing through them, so the owner may still be under
// construction here.
MasterClock::MasterClock (Owner& clockOwner, HostTransport& transport, Sequencer& melodicPart, Sequencer& rhythmPart,
                          Sequencer& chordPart, std::atomic<bool>& viewDirty) noexcept
    : owner (clockOwner),
      hostTransport (transport),
      melodic (melodicPart),
      rhythm (rhythmPart),
      chord (chordPart),
      stepsViewDirty (viewDirty)
{
}

//==============================================================================
void MasterClock::requestTransportChange (bool start) noexcept
{
    // One word for every source: the clocks and guards it resets belong to the audio thread, and
    // a stop that comes before the block that would start simply replaces the start.
    midiClockInput.transportRequest.store (start ? MidiClockInput::startRequest : MidiClockInput::stopRequest);
}

void MasterClock::takeTransportRequest() noexcept
{
    // The exchange empties the slot as it reads it, so one request is carried out by one block
    // only.
    switch (midiClockInput.transportRequest.exchange (MidiClockInput::noRequest))
    {
        case MidiClockInput::startRequest: owner.startPlayback(); break;
        case MidiClockInput::stopRequest:  owner.stopPlayback(); break;
        default: break;
    }
}

void MasterClock::prepare (double sampleRate) noexcept
{
    ownClock.sampleRate = sampleRate;
    ownClock.secondsPerSample = 1.0 / sampleRate;
    // Has to come before the store below, since the reset writes -1 to the same pass marker.
    resetMarkers();

    // Marks a freshly prepared audio side, which no reset of the clocks ever produces.
    clockMarkers.passMarker.store (-99);
}

//==============================================================================
void MasterClock::updatePluginTransport (juce::AudioPlayHead* playHead, const StateTransport& state,
                                         bool enginePlaying) noexcept
{
    // Runs first so that the playing flag read next is this block's. Without a play head or a
    // position the record keeps its last flag, and that one decides.
    takePlayHead (playHead, state);

    const auto playing = hostTransport.isPlaying();

    // The stop handler runs in every stopped block, so nothing of a stopped clock lingers.
    if (enginePlaying != playing || ! playing)
    {
        if (playing)
            owner.startPlayback();
        else
            owner.stopPlayback();
    }
}

void MasterClock::takePlayHead (juce::AudioPlayHead* playHead, const StateTransport& state) noexcept
{
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();

    if (! position.hasValue())
        return;

    // Compared in its sanitised form, so an unusable host tempo isn't reported as a change again
    // in every block once the state holds the sanitised one.
    const auto tempo = StepClock::sanitisedTempo (position->getBpm().orFallback (StepClock::defaultTempo));

    if (std::abs (tempo - state.tempoBpm) > 1e-9)
        owner.takeHostTempo (tempo);

    hostTransport.update (position);

    // A host's 0/0 reaches the state as the metre the audio side counts with, 1/4.
    const auto signature = hostTransport.timeSignature();
    const auto numerator = StepClock::sanitisedNumerator (signature.numerator);
    const auto denominator = StepClock::sanitisedDenominator (signature.denominator);

    if (numerator != state.numerator || denominator != state.denominator)
        owner.takeHostTimeSignature (numerator, denominator);
}

void MasterClock::updateStandaloneTransport (int numSamples, int syncType, double sampleRate,
                                             const StateTransport& state) noexcept
{
    if (syncType == 0)
        runOwnClock (numSamples, state.tempoBpm);
    else if (syncType == 2)
        followMidiClock (sampleRate);
    else
        return;   // no clock of its own: the position record stays as it is

    // The bar start stays at its default of 0, so beats are counted from the start of the song:
    // position 9 in 4/4 is beat 9 % 4 + 1 = 2.
    HostTransport::Record record;
    record.isPlaying = ownClock.playing != 0;
    record.ppqPosition = ownClock.positionQuarterNotes;
    record.bpm = ownClock.tempoBpm;
    record.timeSigNumerator = StepClock::sanitisedNumerator (state.numerator);
    record.timeSigDenominator = StepClock::sanitisedDenominator (state.denominator);
    record.timeInSamples = ownClock.samplePosition;
    hostTransport.update (record);
}

void MasterClock::runOwnClock (int numSamples, double tempoBpm) noexcept
{
    auto& clock = ownClock;

    // Taken even while the clock stands, and before the advance below, so a block that rewinds and
    // runs counts its samples from 0.
    if (clock.rewindRequested.exchange (false))
    {
        clock.positionQuarterNotes = 0.0;
        clock.samplePosition = 0;
        clock.timeSeconds = 0.0;
    }

    clock.playing = clock.runRequested.load() ? 1 : 0;
    clock.tempoBpm = StepClock::sanitisedTempo (tempoBpm);

    if (clock.playing != 0 && numSamples > 0)
    {
        clock.samplePosition += numSamples;
        // Computed from the whole sample count rather than added up, so rounding doesn't build up
        // over the blocks.
        clock.timeSeconds = (double) clock.samplePosition * clock.secondsPerSample;
        // Added block by block, so a tempo change affects only the samples from here on. At 48000
        // Hz and 120 bpm, 480 samples are 0.01 s, which is 0.02 quarter notes.
        clock.positionQuarterNotes += numSamples * clock.secondsPerSample * clock.tempoBpm * 0.016666666666666666;
    }
}

void MasterClock::followMidiClock (double sampleRate) noexcept
{
    auto& clock = ownClock;
    const auto& input = midiClockInput;

    clock.tempoBpm = input.tempoBpm.load();
    clock.playing = input.running.load() ? 1 : 0;

    // A stopped clock keeps its last position, time and sample count.
    if (clock.playing == 0)
        return;

    const auto ticks = input.tickCount.load();

    // After a start and before its first tick the position is held at 0, which
    // scheduleStepBoundaries treats as the song's start.
    if (ticks < 0)
    {
        clock.positionQuarterNotes = 0.0;
    }
    else
    {
        // Between two ticks the position moves on by the part of a tick's interval gone since the last.
        const auto interval = input.tickIntervalMs.load();
        // Held below 1 so that a late tick can't carry the position past the tick still to come.
        // With 36 ticks counted and 10 ms gone of a 20 ms interval, the position is 36.5 / 24,
        // about 1.52 quarter notes.
        const auto fraction = interval > 0.0 ? juce::jlimit (0.0, 0.999, (owner.nowMs() - input.lastTickMs.load()) / interval)
                                             : 0.0;
        clock.positionQuarterNotes = ((double) ticks + fraction) / midiClockTicksPerQuarter;
    }

    // Time is worked back from the position at the current tempo, so it shifts when the measured
    // tempo does. Position 4 at 120 bpm is 2 s, or 96000 samples at 48000 Hz.
    clock.timeSeconds = clock.tempoBpm > 0.0 ? clock.positionQuarterNotes * 60.0 / clock.tempoBpm : 0.0;
    const auto samples = clock.timeSeconds * (sampleRate > 0.0 ? sampleRate : 0.0);
    // Converting a double outside the 64-bit range is undefined, so values near the limit of about
    // 9.22e18 and non-finite ones become 0.
    clock.samplePosition = std::isfinite (samples) && std::abs (samples) < 9.0e18 ? (std::int64_t) samples : 0;
}

//==============================================================================
void MasterClock::startMidiClock() noexcept
{
    auto& clock = midiClockInput;
    clock.sampleCounter = 0;
    clock.transportRequest.store (MidiClockInput::startRequest);
    // The next tick turns -1 into 0, the downbeat. The smoothed interval and the tempo are kept,
    // so the earlier values serve until new ones are measured.
    clock.tickCount = -1;
    clock.measureStartTick = -1;
    clock.running = true;
}

void MasterClock::continueMidiClock() noexcept
{
    // The tick count is left alone: after tick 47 the next one is 48, exactly quarter note 2.
    midiClockInput.sampleCounter = 0;
    midiClockInput.running = true;
}

bool MasterClock::stopMidiClock (bool enginePlaying) noexcept
{
    auto& clock = midiClockInput;
    clock.sampleCounter = 0;
    clock.running = false;

    // A start still waiting counts as playing, because the next block would carry it out; the stop
    // stored below replaces it.
    if (! enginePlaying && clock.transportRequest.load() != MidiClockInput::startRequest)
        return false;

    clock.transportRequest.store (MidiClockInput::stopRequest);
    return true;
}

void MasterClock::countMidiClockTick (double nowMs) noexcept
{
    auto& clock = midiClockInput;

    // The first tick after a start has no predecessor in this run, so the time since the last tick
    // would measure the pause instead of the tempo.
    if (clock.tickCount >= 0)
    {
        const auto elapsed = nowMs - clock.lastTickMs.load();
        // With an interval of 20 ms, a tick after 24 ms gives 0.85 x 20 + 0.15 x 24 = 20.6 ms,
        // while one after 100 ms lies beyond 4 x 20 and replaces the interval.
        const auto interval = clock.tickIntervalMs.load();

        // A tick far off the smoothed interval is a tempo change, not jitter: take it whole.
        if (elapsed > 0.0)
            clock.tickIntervalMs = elapsed >= 0.25 * interval && elapsed <= 4.0 * interval
                                     ? 0.85 * interval + 0.15 * elapsed
                                     : elapsed;
    }

    clock.tickCount = clock.tickCount < 0 ? 0 : clock.tickCount + 1;

    // The first tick only opens the measuring window; a tempo needs a later one to compare with.
    if (clock.measureStartTick < 0)
    {
        clock.measureStartMs = nowMs;
        clock.measureStartTick = clock.tickCount;
    }
    else
    {
        const auto ticksPassed = clock.tickCount - clock.measureStartTick;
        const auto measuredMs = nowMs - clock.measureStartMs;

        // Measured over at least a quarter note, so single late ticks average out.
        if (ticksPassed >= midiClockTicksPerQuarter && measuredMs > 0.0)
        {
            // 24 ticks in 500 ms give 24 x 60000 / (500 x 24) = 120 bpm. The next window opens at
            // this same tick, so windows follow each other without a gap.
            clock.tempoBpm = (double) ticksPassed * 60000.0 / (measuredMs * midiClockTicksPerQuarter);
            clock.measureStartMs = nowMs;
            clock.measureStartTick = clock.tickCount;
        }
    }

    // Written last, since the interval above is measured from the previous tick's time.
    clock.lastTickMs = nowMs;
}

//==============================================================================
void MasterClock::scheduleStepBoundaries (const BlockSteps& block) noexcept
{
    const auto signature = hostTransport.timeSignature();
    const auto tempo = StepClock::sanitisedTempo (hostTransport.bpm());
    const auto samplesPerStep = StepClock::samplesPerStep (block.sampleRate, tempo, signature.denominator, block.speed);
    const auto hostPosition = hostTransport.ppqPosition();
    const auto firstOffset = StepClock::firstBoundaryOffset (hostPosition, signature.denominator, block.speed, samplesPerStep);

    // Under MIDI clock the step number comes from whole ticks, while the offset of the first
    // boundary above comes from the record's position, which includes the part of a tick gone by.
    const auto ticks = midiClockInput.tickCount.load();
    const auto position = block.syncType == 2 ? (ticks >= 0 ? (double) ticks / midiClockTicksPerQuarter : 0.0)
                                              : hostPosition;

    // Written as a negation so that NaN also counts as the song's start. The block then goes on,
    // so a boundary at position 0 is still played, as the first after a reset.
    if (! (position > 0.0))
    {
        resetMarkers();
        stepsViewDirty.store (true);
    }

    // A step length of 0 would keep the loop below from ever moving on.
    if (samplesPerStep <= 0 || ! std::isfinite (position))
        return;

    // The last argument says whether the clock is stopped. It is read after the reset above, so a
    // block at the song's start passes true.
    const auto start = StepClock::boundaryStart (position, block.stepsPerPattern, block.speed, firstOffset,
                                                 clockMarkers.stepInPattern.load() < 0);
    auto globalStep = start.globalStep;

    // A first offset of 100 with 200 samples per step in a block of 512 gives boundaries at 100,
    // 300 and 500. A negative first offset gives none.
    for (std::int64_t offset = firstOffset; offset >= 0 && offset < block.numSamples; offset += samplesPerStep)
        advanceStep (globalStep++, block.phraseStart, block.stepsPerPattern, block.startSample + offset, samplesPerStep);
}

void MasterClock::advanceStep (std::int64_t globalStep, int phraseStart, int stepsPerPattern,
                               std::int64_t boundarySample, int samplesPerStep) noexcept
{
    // A pattern without steps has no boundaries to count.
    if (stepsPerPattern <= 0)
        return;

    auto& master = melodic;
    // Kept from before this boundary, because both the counting below and the follower clocks need
    // the old counter beside the new step.
    const auto previousCounter = (std::int64_t) clockMarkers.totalSteps.load();

    if (master.currentStep >= 0)
    {
        // Integer arithmetic on the offered step length: exactly half a step rounds up, so a
        // boundary the host places half a step late still counts as the next step.
        const auto elapsed = boundarySample - master.anchorTime;
        const auto stepsOn = samplesPerStep > 0 && elapsed >= 0
                                 ? (elapsed + samplesPerStep / 2) / samplesPerStep
                                 : (std::int64_t) 1;

        // Less than half a step after the last boundary, this is the same boundary offered again,
        // and counting it would play the step twice. With 6000 samples per step, 2999 elapsed
        // gives 0 steps and 3000 gives 1.
        if (stepsOn <= 0)
            return;

        // Counting on wins over a position that disagrees by one step (rounding at the host's
        // edges); a larger difference is a jump, which the new position takes.
        const auto continued = previousCounter + stepsOn;

        // With the counter at 15 and one step gone, an offered 15, 16 or 17 becomes 16, while an
        // offered 0 is a jump. The owner hears of the jump before any marker or step record
        // changes.
        if (std::abs (globalStep - continued) <= 1)
            globalStep = continued;
        else
            owner.positionJumped();
    }
    else
    {
        owner.positionJumped();
    }

    // Keeps the pass and the remainder below from going negative.
    globalStep = juce::jmax<std::int64_t> (globalStep, 0);

    const auto previousPass = clockMarkers.currentPass.load();
    // Step 37 of a 16-step pattern is pass 2, step 5; with a phrase start of 8 the current step
    // becomes 13.
    const auto pass = (std::int32_t) (globalStep / stepsPerPattern);

    // The melodic record is complete before the followers are derived, since they are computed
    // from it.
    master.anchorTime = boundarySample;
    master.currentStep = (std::int32_t) (globalStep % stepsPerPattern) + phraseStart;
    master.stepOffset = phraseStart;
    master.loopSteps = stepsPerPattern;
    master.samplesPerStep = samplesPerStep;
    master.loopCount = pass;

    const auto speeds = owner.speedFactors();
    std::int64_t followerStep = -1;

    clockMarkers.rhythmClockActive = StepClock::deriveFollowerClock (rhythm, speeds.rhythm, master, speeds.melodic,
                                                                     globalStep, previousCounter, followerStep);
    clockMarkers.chordClockActive = StepClock::deriveFollowerClock (chord, speeds.chord, master, speeds.melodic,
                                                                    globalStep, previousCounter, followerStep);

    clockMarkers.currentPass.store (pass);
    clockMarkers.stepInPattern.store (master.currentStep);
    clockMarkers.totalSteps.store ((std::int32_t) globalStep);
    stepsViewDirty.store (true);

    // Comes last, so the owner finds markers and followers already on the new boundary. A reset
    // leaves the pass at -1, which makes the first boundary a new pass unless setStoppedPass has
    // stored that same pass.
    if (pass != previousPass)
        owner.passChanged();
}

void MasterClock::updatePartPositions (std::int64_t nowSample) noexcept
{
    const auto displayStep = [nowSample] (const Sequencer& clock) -> std::int64_t
    {
        // Also keeps the division below from a step length of 0.
        if (clock.currentStep < 0 || clock.loopSteps <= 0 || clock.samplesPerStep <= 0)
            return -1;

        const auto since = nowSample - clock.anchorTime;
        // A boundary that lies after nowSample has no steps gone yet. With 16 loop steps, loop
        // count 2, current step 13, offset 8 and 12000 samples gone at 6000 per step, the result
        // is 32 + 2 + 5 = 39.
        const auto elapsed = since > 0 ? since / clock.samplesPerStep : 0;
        return juce::jmax<std::int64_t> (0, (std::int64_t) clock.loopSteps * clock.loopCount + elapsed
                                                + (clock.currentStep - clock.stepOffset));
    };

    // An inactive follower isn't updated, so its display position stays at the last value until a
    // reset writes -1.
    if (clockMarkers.rhythmClockActive)
        if (const auto step = displayStep (rhythm); step >= 0)
            clockMarkers.rhythmGlobalStep.store (step);

    if (clockMarkers.chordClockActive)
        if (const auto step = displayStep (chord); step >= 0)
            clockMarkers.chordGlobalStep.store (step);
}

void MasterClock::resetMarkers() noexcept
{
    clockMarkers.passMarker.store (-1);
    clockMarkers.stepInPattern.store (-1);
    clockMarkers.currentPass.store (-1);
    clockMarkers.totalSteps.store (-1);

    for (auto* part : { &melodic, &rhythm, &chord })
    {
        part->anchorTime = -1;
        // This is what makes the next advanceStep take the offered step as it is, instead of
        // counting on from the old anchor.
        part->currentStep = -1;
        part->loopCount = 0;
    }

    clockMarkers.rhythmClockActive = false;
    clockMarkers.chordClockActive = false;
    clockMarkers.rhythmGlobalStep.store (-1);
    clockMarkers.chordGlobalStep.store (-1);
    // Called after every marker and record is back to stopped, so the owner can read them from its
    // callback.
    owner.markersReset();
}
