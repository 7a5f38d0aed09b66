/*
 * Works out where steps fall in a block of samples. samplesPerStep gives the step length,
 * firstBoundaryOffset takes such a length to place the first boundary, and boundaryStart takes
 * that offset to tell which step and pass the boundary carries. deriveFollowerClock then sets one
 * Sequencer's clock fields from another's, so the master must be advanced first. The running state
 * lives in the Sequencer objects handed in.
 */
#include "Sequencer/StepClock.h"

#include "Sequencer/Sequencer.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>
#include <limits>

namespace StepClock
{
    namespace
    {
        // Round half to even, as the boundary and pass arithmetic asks.
        double nearestEven (double value) noexcept
        {
            // Half to even holds under the default floating-point rounding mode: 2.5 gives 2 and
            // 3.5 gives 4.
            return std::nearbyint (value);
        }
    }

    double sanitisedTempo (double tempo) noexcept
    {
        if (! std::isfinite (tempo) || tempo <= 0.0)
            return defaultTempo;

        return tempo < minimumTempo ? minimumTempo : (tempo > maximumTempo ? maximumTempo : tempo);
    }

    int sanitisedDenominator (int denominator) noexcept
    {
        return denominator <= 0 ? 4 : denominator;
    }

    int sanitisedNumerator (int numerator) noexcept
    {
        return numerator <= 0 ? 1 : numerator;
    }

    double sanitisedPosition (double quarters) noexcept
    {
        if (! std::isfinite (quarters))
            return 0.0;

        return quarters < -maximumPositionQuarters ? -maximumPositionQuarters
                                                   : (quarters > maximumPositionQuarters ? maximumPositionQuarters : quarters);
    }

    int samplesPerStep (double sampleRate, double tempo, int denominator, double speed) noexcept
    {
        if (! std::isfinite (sampleRate) || sampleRate <= 0.0 || ! std::isfinite (speed) || speed <= 0.0)
            return 0;

        const auto den = (double) sanitisedDenominator (denominator);
        const auto beatQuarters = 4.0 / den;
        // At 48000 Hz, tempo 120 and denominator 4 a beat is 24000 samples and holds 4 steps, so a
        // step is 6000. Denominator 8 halves both and gives 6000 again.
        const auto samplesPerBeat = sampleRate / (sanitisedTempo (tempo) / 60.0) * beatQuarters;
        const auto stepsPerBeat = 16.0 / den * speed;
        const auto length = std::floor (samplesPerBeat / stepsPerBeat);

        // The negated comparison also catches NaN, which a plain length < 0.0 would let through to
        // the cast.
        if (! (length >= 0.0) || length > (double) std::numeric_limits<std::int32_t>::max())
            return 0;

        return (int) length;
    }

    int firstBoundaryOffset (double positionQuarters, int denominator, double speed, int samplesPerStep) noexcept
    {
        if (samplesPerStep <= 0 || ! std::isfinite (speed) || ! (speed > 0.0))
            return 0;

        positionQuarters = sanitisedPosition (positionQuarters);
        const auto den = (double) sanitisedDenominator (denominator);
        const auto beatQuarters = 4.0 / den;
        const auto stepsPerBeat = 16.0 / den * speed;
        const auto inSteps = positionQuarters / beatQuarters * stepsPerBeat;
        const auto frac = inSteps - std::floor (inSteps);
        // Position 0.1 at denominator 4 and speed 1 is 0.4 steps in, so 0.6 of 6000 samples, 3600,
        // remain. Exactly on a step the product is a whole step, which fmod turns into 0.
        const auto offset = nearestEven (std::fmod ((1.0 - frac) * samplesPerStep, (double) samplesPerStep));

        // Rounding may land on the step's end: that is the next block's boundary at 0.
        return offset >= samplesPerStep ? 0 : Utility::clampedInteger<int> (offset);
    }

    BoundaryStart boundaryStart (double positionQuarters, int stepsPerPattern, double speed, int firstOffset,
                                 bool clockStopped) noexcept
    {
        BoundaryStart start;

        if (stepsPerPattern < 1 || ! std::isfinite (speed) || ! (speed > 0.0))
            return start;

        positionQuarters = sanitisedPosition (positionQuarters);
        const auto stepsPerQuarter = speed * 4.0;
        const auto patternQuarters = stepsPerPattern / stepsPerQuarter;
        // With 16 steps at speed 1 a pattern lasts 4 quarters. Position 9.5 leaves 1.5, which is
        // step 6 of pass 2 and global step 38.
        const auto inPattern = std::fmod (positionQuarters, patternQuarters);
        const auto stepIndex = Utility::clampedInteger<std::int64_t> (inPattern * stepsPerQuarter);

        start.startStep = clockStopped && firstOffset == 0 ? 0 : (std::int32_t) Utility::floorMod (stepIndex, stepsPerPattern);

        // Far before or after zero the pass count does not fit 32 bits; it stays at the end it passed.
        start.pass = Utility::clampedInteger<std::int32_t> (nearestEven ((positionQuarters - inPattern) / patternQuarters));
        start.globalStep = (std::int64_t) stepsPerPattern * start.pass + start.startStep;
        return start;
    }

    bool deriveFollowerClock (Sequencer& follower, float followerFactor, const Sequencer& master, float masterFactor,
                              std::int64_t masterGlobalStep, std::int64_t previousMasterCounter,
                              std::int64_t& followerGlobalStep) noexcept
    {
        // A factor that is zero, negative or NaN cannot form a ratio, so the follower then copies
        // the master as it does at equal speed.
        if (followerFactor == masterFactor || ! (followerFactor > 0.0f) || ! (masterFactor > 0.0f))
        {
            follower.anchorTime = master.anchorTime;
            follower.currentStep = master.currentStep;
            follower.stepOffset = master.stepOffset;
            follower.loopSteps = master.loopSteps;
            follower.samplesPerStep = master.samplesPerStep;
            follower.loopCount = master.loopCount;
            followerGlobalStep = masterGlobalStep;
            return true;
        }

        const auto ratio = (double) followerFactor / (double) masterFactor;
        const auto scaled = (double) masterGlobalStep * ratio;
        auto step = (std::int64_t) std::floor (scaled);
        // Held to at least 1 sample, since a step length of 0 would make the follower count as not
        // running.
        const auto samples = (std::int32_t) juce::jmax (1.0, nearestEven ((double) master.samplesPerStep / ratio));
        // At ratio 0.5 master step 5 scales to 2.5: the follower is on step 2, and with 12000
        // samples per step it is 6000 samples into it.
        const auto subStepOffset = (std::int64_t) nearestEven ((scaled - (double) step) * samples);

        const auto running = follower.currentStep >= 0 && follower.loopSteps >= 1 && follower.samplesPerStep >= 1;

        if (running)
        {
            // Undoes the split into loop count and step made at the end of this function, so the
            // two must change together.
            const auto ownStep = (std::int64_t) follower.loopCount * follower.loopSteps + follower.currentStep
                               - follower.stepOffset;
            const auto masterMovedByOne = master.currentStep >= 0 && masterGlobalStep == previousMasterCounter + 1;

            // At ratio 0.5 the master's move from 4 to 5 stays on follower step 2. Keeping the
            // anchor avoids rounding it anew on each master step.
            if (ownStep == step && follower.samplesPerStep == samples && masterMovedByOne)
            {
                followerGlobalStep = ownStep;
                return true;
            }
        }

        // The division and remainder below need a loop of at least one step.
        if (master.loopSteps < 1)
            return running;

        // A step before zero is held at 0, so the loop count and the step within the loop cannot
        // turn negative.
        step = juce::jmax<std::int64_t> (step, 0);
        follower.stepOffset = master.stepOffset;
        follower.loopSteps = master.loopSteps;
        follower.loopCount = (std::int32_t) (step / master.loopSteps);
        follower.anchorTime = master.anchorTime - subStepOffset;
        follower.samplesPerStep = samples;
        follower.currentStep = (std::int32_t) (step % master.loopSteps) + master.stepOffset;
        followerGlobalStep = step;
        return true;
    }
}
