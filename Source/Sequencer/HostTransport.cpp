/*
 * Holds the current transport position as a set of atomics, fills them from a host position or a
 * complete record, and derives beat and bar lengths from the signature. Both update overloads end
 * in apply, the one place that writes the whole position and keeps the update count. Positions are
 * sanitised as they are stored, but tempo and signature are kept as given, so the functions that
 * divide by a signature sanitise it when they read it.
 */
#include "Sequencer/HostTransport.h"

#include "Sequencer/StepClock.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

std::int32_t HostTransport::beatInBar (double position, double barStart, TimeSignature signature) noexcept
{
    // In 6/8 a beat is 4 / 8 = 0.5 quarter notes, so position 1.25 in a bar starting at 0 gives
    // floor (2.5) = 2, which is beat 3.
    const auto quarterNotesPerBeat = 4.0 / (double) StepClock::sanitisedDenominator (signature.denominator);
    const auto beats = std::floor ((position - barStart) / quarterNotesPerBeat);

    if (! std::isfinite (beats))
        return 1;

    // The remainder is taken on the truncated value, so a position before the bar gives 0 or less.
    const auto whole = Utility::clampedInteger<std::int64_t> (beats);
    return (std::int32_t) (whole % StepClock::sanitisedNumerator (signature.numerator)) + 1;
}

std::int32_t HostTransport::beatInBar() const noexcept
{
    return beatInBar (position.load(), barStart.load(), signature.load());
}

void HostTransport::apply (const Record& record) noexcept
{
    // Read before the stores below, because beatInBar computes from the same atomics they
    // overwrite.
    const auto beatBefore = beatInBar();
    updates.fetch_add (1);

    // Every reader computes with these, so a host's NaN, infinity or 1e308 stops here.
    position.store (StepClock::sanitisedPosition (record.ppqPosition));
    barStart.store (StepClock::sanitisedPosition (record.ppqPositionOfLastBarStart));
    playing.store (record.isPlaying);
    tempo.store (record.bpm);
    // Stored as one value, so a reader can't pair a new numerator with an old denominator.
    signature.store ({ record.timeSigNumerator, record.timeSigDenominator });

    // Only the move from another beat onto beat 1 restarts the count; further updates within beat
    // 1 keep adding to it.
    if (beatInBar() == 1 && beatBefore != 1)
        updates.store (0);

    samples.store (record.timeInSamples);
}

void HostTransport::update (const Record& record) noexcept
{
    apply (record);
}

void HostTransport::update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& host) noexcept
{
    // The record's defaults stand when the host gives no position at all: stopped, at 0, in 4/4.
    Record record;

    if (host.hasValue())
    {
        record.ppqPosition = host->getPpqPosition().orFallback (0.0);
        record.ppqPositionOfLastBarStart = host->getPpqPositionOfLastBarStart().orFallback (0.0);
        record.isPlaying = host->getIsPlaying();
        record.bpm = host->getBpm().orFallback (StepClock::defaultTempo);

        if (const auto hostSignature = host->getTimeSignature())
        {
            record.timeSigNumerator = hostSignature->numerator;
            record.timeSigDenominator = hostSignature->denominator;
        }

        record.timeInSamples = host->getTimeInSamples().orFallback (-1);
    }

    apply (record);
}

double HostTransport::quarterNotesPerBeat() const noexcept
{
    return 4.0 / (double) StepClock::sanitisedDenominator (signature.load().denominator);
}

double HostTransport::sixteenthsIn (double beats) const noexcept
{
    return 16.0 / (double) StepClock::sanitisedDenominator (signature.load().denominator) * beats;
}

void HostTransport::setTimeSignature (std::int32_t numerator, std::int32_t denominator) noexcept
{
    // Lasts until the next update, which stores its own record's signature over it.
    signature.store ({ numerator, denominator });
}

double HostTransport::quarterNotesPerBar() const noexcept
{
    // Loaded once so that both factors come from the same pair: 6/8 gives 4 / 8 x 6 = 3 quarter
    // notes.
    const auto current = signature.load();
    return 4.0 / (double) StepClock::sanitisedDenominator (current.denominator)
         * (double) StepClock::sanitisedNumerator (current.numerator);
}
