/*
 * Moves the melodic step clock on at sample-exact boundaries and derives the rhythm and chord
 * clocks from it. For a block, scheduleStepBoundaries turns tempo and position into boundary
 * samples and hands them to advanceStep, which settles the step count, writes the master clock and
 * publishes the result in atomics. The position and time-to-end methods work from that anchor,
 * while the swing and micro-timing methods compute a step's shift, preferring the pinned
 * snapshot's values over the cached ones.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Sequencer/StepArithmetic.h"
#include "Sequencer/StepClock.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

void SelkorEngine::advanceStep (std::int64_t globalStep, int phraseStart, int stepsPerPattern,
                                      std::int64_t boundarySample, int samplesPerStep) noexcept
{
    // A pattern without steps has no boundaries to count.
    if (stepsPerPattern <= 0)
        return;

    auto& master = melodicSequencer;
    // Read before the store below, since the follower clocks are derived from the count before
    // this boundary as well as the new one.
    const auto previousCounter = (std::int64_t) audioThread.totalSteps.load();

    if (master.currentStep >= 0)
    {
        // Integer arithmetic on the offered step length: exactly half a step rounds up, so a
        // boundary the host places half a step late still counts as the next step.
        const auto elapsed = boundarySample - master.anchorTime;
        // With 1000 samples per step, 1499 elapsed samples give 1 step and 1500 give 2. An anchor
        // that lies ahead of the boundary, or a missing step length, counts as one step.
        const auto stepsOn = samplesPerStep > 0 && elapsed >= 0
                                 ? (elapsed + samplesPerStep / 2) / samplesPerStep
                                 : (std::int64_t) 1;

        // Less than half a step since the last boundary means the same one is offered again;
        // counting it would move the clock on twice.
        if (stepsOn <= 0)
            return;

        // Counting on wins over a position that disagrees by one step (rounding at the host's
        // edges); a larger difference is a jump, which the new position takes.
        const auto continued = previousCounter + stepsOn;

        // After step 15 and one step on, an offered 17 becomes 16, while an offered 0 stays 0 as a
        // jump.
        if (std::abs (globalStep - continued) <= 1)
            globalStep = continued;
    }

    // A negative count would give a negative remainder, and so a step before the phrase start.
    globalStep = juce::jmax<std::int64_t> (globalStep, 0);

    const auto previousPass = audioThread.currentPass.load();
    const auto pass = (std::int32_t) (globalStep / stepsPerPattern);

    master.anchorTime = boundarySample;
    // Global step 37 of a 16-step pattern with phraseStart 4 lies in pass 2, at step 5 + 4 = 9.
    master.currentStep = (std::int32_t) (globalStep % stepsPerPattern) + phraseStart;
    master.stepOffset = phraseStart;
    master.loopSteps = stepsPerPattern;
    master.samplesPerStep = samplesPerStep;
    master.loopCount = pass;

    const auto masterFactor = getMelodicSpeedFactor();
    std::int64_t followerStep = -1;

    // Both followers are derived from the master, so its fields have to be written first.
    audioThread.rhythmClockActive = StepClock::deriveFollowerClock (rhythmSequencer, getRhythmSpeedFactor(), master, masterFactor,
                                                        globalStep, previousCounter, followerStep);
    audioThread.chordClockActive = StepClock::deriveFollowerClock (chordSequencer, getChordSpeedFactor(), master, masterFactor,
                                                       globalStep, previousCounter, followerStep);

    audioThread.currentPass.store (pass);
    audioThread.stepInPattern.store (master.currentStep);
    audioThread.totalSteps.store ((std::int32_t) globalStep);
    crossThread.stepsViewDirty.store (true);

    // Comes after the stores, so the counters already show the new pass; a boundary inside a pass
    // does not trigger it.
    if (pass != previousPass)
        applyPendingNow();
}

void SelkorEngine::scheduleStepBoundaries (int numSamples, double sampleRate) noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto stepCount = snapshot != nullptr ? snapshot->melodic.patternStepCount
                                               : melodicSequencer.patternStepCount.load();
    int phraseStart = 0;
    // An empty pattern counts as one step, because advanceStep ignores a length of 0 and the clock
    // would stand still.
    const auto stepsPerPattern = juce::jmax (1, applyPhraseZoom (stepCount, phraseStart));

    const auto signature = hostTransport.timeSignature();
    const auto tempo = StepClock::sanitisedTempo (hostTransport.bpm());
    const auto speed = (double) getMelodicSpeedFactor();
    const auto samplesPerStep = StepClock::samplesPerStep (sampleRate, tempo, signature.denominator, speed);
    const auto hostPosition = hostTransport.ppqPosition();
    const auto firstOffset = StepClock::firstBoundaryOffset (hostPosition, signature.denominator, speed, samplesPerStep);

    const auto syncType = currentSyncType();
    const auto ticks = midiClock.tickCount.load();
    // MIDI clock runs at 24 ticks per quarter note, so 36 ticks are position 1.5; a negative tick
    // count reads as the start.
    const auto position = syncType == 2 ? (ticks >= 0 ? (double) ticks / 24.0 : 0.0)
                                        : hostPosition;

    // Written as a negation so that NaN resets the markers too, as zero and negative positions do.
    if (! (position > 0.0))
    {
        resetClockMarkers();
        crossThread.stepsViewDirty.store (true);
    }

    // A step length of 0 would keep the loop below from ending.
    if (samplesPerStep <= 0 || ! std::isfinite (position))
        return;

    const auto start = StepClock::boundaryStart (position, stepsPerPattern, speed, firstOffset, audioThread.stepInPattern.load() < 0);
    auto globalStep = start.globalStep;

    // With a first offset of 100, 200 samples per step and a block of 512, boundaries fall at 100,
    // 300 and 500. A negative first offset, or one past the block, gives none.
    for (std::int64_t offset = firstOffset; offset >= 0 && offset < numSamples; offset += samplesPerStep)
        advanceStep (globalStep++, phraseStart, stepsPerPattern, audioThread.samplePosition + offset, samplesPerStep);
}

void SelkorEngine::updatePartPositions() noexcept
{
    const auto displayStep = [this] (const Sequencer& clock) -> std::int64_t
    {
        if (clock.currentStep < 0 || clock.loopSteps <= 0 || clock.samplesPerStep <= 0)
            return -1;

        // An anchor still ahead of the block start counts as no time elapsed.
        const auto since = audioThread.samplePosition - clock.anchorTime;
        const auto elapsed = since > 0 ? since / clock.samplesPerStep : 0;
        // Whole passes, plus steps since the anchor, plus the place in the loop: 16 steps, pass 2,
        // step 9 with offset 4 and one step elapsed give 32 + 1 + 5 = 38.
        return juce::jmax<std::int64_t> (0, (std::int64_t) clock.loopSteps * clock.loopCount + elapsed
                                                + (clock.currentStep - clock.stepOffset));
    };

    // A stopped clock, or one without a position, leaves the last stored step in place.
    if (audioThread.rhythmClockActive)
        if (const auto step = displayStep (rhythmSequencer); step >= 0)
            audioThread.rhythmGlobalStep.store (step);

    if (audioThread.chordClockActive)
        if (const auto step = displayStep (chordSequencer); step >= 0)
            audioThread.chordGlobalStep.store (step);
}

std::int64_t SelkorEngine::globalStepCounter() const noexcept
{
    // A step in the pattern below 0 means no boundary has been counted, so the total is not
    // reported.
    return audioThread.stepInPattern.load() >= 0 ? (std::int64_t) audioThread.totalSteps.load() : -1;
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

    // Wraps into the loop in both directions: with origin 4 and length 16, step 3 becomes 4 + 15 =
    // 19.
    const auto wrapped = origin + (int) Utility::floorMod ((std::int64_t) step - origin, length);
    auto micro = 0;

    if (wrapped >= 0 && wrapped < MelodicSequencer::maxSteps)
    {
        // When the pattern lane fires, the micro value is taken from the anti side's steps instead
        // of the pattern's.
        const auto anti = patternLaneFires (wrapped, origin, length, pass, absoluteStep);
        constexpr auto microValue = (size_t) MelodicStepRecord::micro;

        if (const auto* snapshot = pinnedSnapshot())
            micro = (anti ? snapshot->melodic.antiSteps : snapshot->melodic.patternSteps)[(size_t) wrapped][microValue];
        else
            micro = loadCached ((anti ? melodicSequencer.antiSteps : melodicSequencer.patternSteps)[(size_t) wrapped]
                                    .values[microValue]);
    }

    // Swing takes the unwrapped step, micro the wrapped one; a micro of 96 adds 0.25.
    return swingForStep (step, origin) + micro / 384.0;
}

double SelkorEngine::msUntilPatternEnd() const noexcept
{
    const auto& master = melodicSequencer;
    const auto absoluteStep = globalStepCounter();
    const auto sampleRate = processor.getSampleRate();

    if (! isTransportRunning() || absoluteStep < 0 || master.currentStep < 0 || master.samplesPerStep <= 0
        || ! (sampleRate > 0.0))
        return -1.0;

    const auto patternSteps = (std::int64_t) getPatternStepsAtLeastOne (true, nullptr);
    const auto stepMs = master.samplesPerStep * 1000.0 / sampleRate;
    const auto elapsedMs = (double) (audioThread.samplePosition - master.anchorTime) * 1000.0 / sampleRate;

    // At global step 37 of 16 steps, 11 steps remain, the current one included: at 125 ms each
    // with 25 ms elapsed that is 1350 ms. The clamp keeps a late or early anchor within one step.
    return (double) (patternSteps - absoluteStep % patternSteps) * stepMs - juce::jlimit (0.0, stepMs, elapsedMs);
}
