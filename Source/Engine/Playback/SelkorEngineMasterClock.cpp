/*
 * Hands each block's position, pattern length and speed to the master clock, answers the clock's
 * calls through MasterClockLink, and computes how far swing and micro-timing move a step. Settings
 * come from the calling thread's pinned snapshot where there is one and from the live cached
 * values otherwise. stepTimeOffset joins swing and micro-timing into one shift measured in steps,
 * which the melodic playback turns into samples.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Sequencer/StepArithmetic.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

// The engine's side of the master clock (Sequencer/MasterClock): the values each block hands it
// and what it asks of the engine in return.

void SelkorEngine::advanceStep (std::int64_t globalStep, int phraseStart, int stepsPerPattern,
                                std::int64_t boundarySample, int samplesPerStep) noexcept
{
    masterClock.advanceStep (globalStep, phraseStart, stepsPerPattern, boundarySample, samplesPerStep);
}

void SelkorEngine::scheduleStepBoundaries (int numSamples, double sampleRate) noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto stepCount = snapshot != nullptr ? snapshot->melodic.patternStepCount
                                               : melodicSequencer.patternStepCount.load();

    MasterClock::BlockSteps block;
    block.startSample = audioThread.samplePosition;
    block.numSamples = numSamples;
    block.sampleRate = sampleRate;
    // The pattern length handed to the clock is at least one step, even where the stored count is
    // zero.
    block.stepsPerPattern = juce::jmax (1, applyPhraseZoom (stepCount, block.phraseStart));
    block.speed = (double) getMelodicSpeedFactor();
    block.syncType = currentSyncType();
    masterClock.scheduleStepBoundaries (block);
}

void SelkorEngine::updatePartPositions() noexcept
{
    masterClock.updatePartPositions (audioThread.samplePosition);
}

MasterClock::Owner::SpeedFactors SelkorEngine::MasterClockLink::speedFactors() const noexcept
{
    return { engine.getMelodicSpeedFactor(), engine.getRhythmSpeedFactor(), engine.getChordSpeedFactor() };
}

void SelkorEngine::MasterClockLink::passChanged() noexcept
{
    engine.applyPendingNow();
}

void SelkorEngine::MasterClockLink::markersReset() noexcept
{
    // A chord pass picked while stopped holds until the clocks are next reset.
    engine.crossThread.chordPinned.store (false);
    engine.crossThread.chordPinPosition.store (0);
}

void SelkorEngine::MasterClockLink::positionJumped() noexcept
{
    // These flags let a step with a lower number than the last one play again. playMelodicBlock
    // clears the melodic flag with the first step it plays afterwards.
    engine.audioThread.melodicStepsMayRepeat = true;
    engine.audioThread.chordStepsMayRepeat = true;
}

void SelkorEngine::MasterClockLink::startPlayback() noexcept
{
    engine.preparePlay();
}

void SelkorEngine::MasterClockLink::stopPlayback() noexcept
{
    engine.prepareStop();
}

void SelkorEngine::MasterClockLink::takeHostTempo (double bpm) noexcept
{
    // Without a pin the tempo would be written into the state here; the tick does that.
    if (engine.pinnedSnapshot() != nullptr)
        engine.setHostTempo (bpm);
    else
        engine.audioThread.pendingTempo.store (bpm);
}

void SelkorEngine::MasterClockLink::takeHostTimeSignature (int numerator, int denominator) noexcept
{
    engine.audioThread.pendingNumerator.store (numerator);
    engine.audioThread.pendingDenominator.store (denominator);
}

double SelkorEngine::MasterClockLink::nowMs() const noexcept
{
    return engine.clockNowMs();
}

//==============================================================================
double SelkorEngine::swingForStep (int step, int origin) const noexcept
{
    const auto swing = melodicSwing (pinnedSnapshot());
    return swingOffset (step, origin, swing.amount, swing.grid);
}

double SelkorEngine::rhythmSwingForStep (int step, int origin) const noexcept
{
    const auto swing = rhythmSwing (pinnedSnapshot());
    return swingOffset (step, origin, swing.amount, swing.grid);
}

SelkorEngine::SwingSetting SelkorEngine::melodicSwing (const EngineSnapshot* snapshot) const noexcept
{
    if (snapshot != nullptr)
        return { snapshot->global.swing, snapshot->global.swingGrid };

    // Amount and grid are read from the same place in either branch, so a snapshot's swing is
    // never paired with a live grid.
    return { loadCached (crossThread.cachedValues.swing), loadCached (crossThread.cachedValues.swingGrid) };
}

SelkorEngine::SwingSetting SelkorEngine::rhythmSwing (const EngineSnapshot* snapshot) const noexcept
{
    if (snapshot != nullptr)
        return { snapshot->rhythm.swing, snapshot->rhythm.swingGrid };

    return { loadCached (rhythmSequencer.swing), loadCached (rhythmSequencer.swingGrid) };
}

double SelkorEngine::stepTimeOffset (int step, int origin, int length, int pass, int absoluteStep) const noexcept
{
    if (length <= 0)
        return 0.0;

    // Micro-timing counts in 384ths of a step: a value of 96 adds 0.25 of a step, which is 1500
    // samples where a step lasts 6000. A pattern without length returns zero above, swing
    // included.
    return swingForStep (step, origin) + stepMicroTiming (step, origin, length, pass, absoluteStep) / 384.0;
}

int SelkorEngine::stepMicroTiming (int step, int origin, int length, int pass, int absoluteStep) const noexcept
{
    if (length <= 0)
        return 0;

    // Steps outside the loop fold back into it, on either side. With origin 16 and length 16, step
    // 33 becomes 17 and step 15 becomes 31; a plain remainder would go wrong for the step before
    // the origin.
    const auto wrapped = origin + (int) Utility::floorMod ((std::int64_t) step - origin, length);
    auto micro = 0;

    // The fold keeps a step inside the loop, not inside the step arrays, so an index the arrays do
    // not hold gives no shift.
    if (wrapped >= 0 && wrapped < MelodicSequencer::maxSteps)
    {
        // The lanes decide whether the anti-pattern's step stands in for the pattern's, and the
        // micro value must come from the one chosen.
        const auto anti = patternLaneFires (wrapped, origin, length, pass, absoluteStep);
        constexpr auto microValue = (size_t) MelodicStepRecord::micro;

        if (const auto* snapshot = pinnedSnapshot())
            micro = (anti ? snapshot->melodic.antiSteps : snapshot->melodic.patternSteps)[(size_t) wrapped][microValue];
        else
            micro = loadCached ((anti ? melodicSequencer.antiSteps : melodicSequencer.patternSteps)[(size_t) wrapped]
                                    .values[microValue]);
    }

    return micro;
}

double SelkorEngine::msUntilPatternEnd() const noexcept
{
    const auto& master = melodicSequencer;
    const auto absoluteStep = globalStepCounter();
    const auto sampleRate = processor.getSampleRate();

    // A result of -1 means there is no end to wait for. Writing the rate test as a negation also
    // rejects a rate that is not a number.
    if (! isTransportRunning() || absoluteStep < 0 || master.currentStep < 0 || master.samplesPerStep <= 0
        || ! (sampleRate > 0.0))
        return -1.0;

    const auto patternSteps = (std::int64_t) getPatternStepsAtLeastOne (true, nullptr);
    const auto stepMs = master.samplesPerStep * 1000.0 / sampleRate;
    const auto elapsedMs = (double) (audioThread.samplePosition - master.anchorTime) * 1000.0 / sampleRate;

    // The current step counts whole and the time already spent in it is taken off. With 16 steps
    // of 125 ms, absolute step 18 and 50 ms elapsed, 14 steps remain: 1750 - 50 = 1700 ms.
    // Limiting the elapsed time to one step keeps a position outside the current step from
    // counting for more than that step.
    return (double) (patternSteps - absoluteStep % patternSteps) * stepMs - juce::jlimit (0.0, stepMs, elapsedMs);
}
