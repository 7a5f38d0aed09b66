#pragma once

#include "Sequencer/StepClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class SelkorEngine;

/** Where the transport stands: playing or not, the position and the current bar's start in
    quarter notes, the tempo and the time signature, filled once per audio block from the host's
    play head, the program's own clock or the bond's Director. It also carries the start and stop
    requests, the tempo and the bar length that the message thread sets.

    The audio thread writes the position fields through update and reads them back; the message
    thread reads them as whole 64-bit values. The requests, the pending tempo and the bar length
    are atomics, so neither side ever waits on the other. */
class HostTransport
{
public:
    /** A complete position, as the program's own clock or the bond's Director gives it. */
    struct Record
    {
        bool isPlaying = false;
        double ppqPosition = 0.0;
        double ppqPositionOfLastBarStart = 0.0;
        double bpm = StepClock::defaultTempo;
        std::int32_t timeSigNumerator = 4;
        std::int32_t timeSigDenominator = 4;
        std::int64_t timeInSamples = -1;
    };

    /** The numerator and denominator side by side, stored and loaded as one 64-bit value. */
    struct alignas (8) TimeSignature
    {
        std::int32_t numerator = 4;
        std::int32_t denominator = 4;
    };

    explicit HostTransport (SelkorEngine* owner = nullptr) noexcept : engine (owner) {}

    /** Audio thread: takes the host's position; a value the host leaves out takes its default
        (position 0, the default tempo, 4/4, no sample time). Positions that are not finite read
        as 0, others are held to the step clock's range (StepClock::sanitisedPosition). */
    void update (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position) noexcept;

    /** Audio thread: takes a complete record, with the same beat counting. */
    void update (const Record& record) noexcept;

    /** The beat of the bar, 1 .. numerator; 0 or less before the bar's start. A denominator of 0
        or less counts as 4 and a numerator of 0 or less as 1, so no host value divides by 0. */
    std::int32_t beatInBar() const noexcept;

    bool isPlaying() const noexcept { return playing.load(); }
    double bpm() const noexcept { return tempo.load(); }
    double ppqPosition() const noexcept { return position.load(); }
    double ppqPositionOfLastBarStart() const noexcept { return barStart.load(); }
    std::int64_t timeInSamples() const noexcept { return samples.load(); }
    std::int32_t updateCount() const noexcept { return updates.load(); }
    TimeSignature timeSignature() const noexcept { return signature.load(); }

    double beatsPerSecond() const noexcept { return bpm() / 60.0; }

    /** Quarter notes in one beat: 4 / denominator (a denominator of 0 or less counts as 4). */
    double quarterNotesPerBeat() const noexcept;

    /** Sixteenth notes in beats beats. */
    double sixteenthsIn (double beats) const noexcept;

    /** Stores the pair as given; the readers count what is not above 0 as 4/4's parts. */
    void setTimeSignature (std::int32_t numerator, std::int32_t denominator) noexcept;

    /** 4 / d x n, with d = 4 for a denominator of 0 or less and n = 1 for a numerator of 0 or
        less (so 0/0 is one quarter note). */
    double quarterNotesPerBar() const noexcept;

    /** Message thread: keeps the bar length for the audio side. */
    void refreshBarLength() noexcept { barLength.store (quarterNotesPerBar()); }
    double getBarLength() const noexcept { return barLength.load(); }

    void requestStart() noexcept { startRequested.store (true); }
    void requestStop() noexcept { stopRequested.store (true); }

    /** Asks the clock this record follows (Ableton Link) to take up the shared timeline
        afresh; a bond's console does so rather than run on a clock of its own. */
    void requestResync() noexcept { resyncRequested.store (true); }

    /** The requests, each taken once. */
    bool takeStartRequest() noexcept { return startRequested.exchange (false); }
    bool takeStopRequest() noexcept { return stopRequested.exchange (false); }
    bool takeResyncRequest() noexcept { return resyncRequested.exchange (false); }

    void setTempo (double newBpm) noexcept { pendingTempo.store (newBpm); }
    double getPendingTempo() const noexcept { return pendingTempo.load(); }

    SelkorEngine* const engine;

private:
    static std::int32_t beatInBar (double position, double barStart, TimeSignature) noexcept;
    void apply (const Record& record) noexcept;

    std::atomic<std::int32_t> updates { 0 };
    std::atomic<bool> playing { false };
    std::atomic<double> position { 0.0 };
    std::atomic<double> barStart { 0.0 };
    std::atomic<double> tempo { 0.0 };
    std::atomic<TimeSignature> signature { TimeSignature {} };
    std::atomic<std::int64_t> samples { 0 };

    std::atomic<double> pendingTempo { 0.0 };
    std::atomic<bool> startRequested { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> resyncRequested { false };
    std::atomic<double> barLength { 0.0 };

    static_assert (std::atomic<TimeSignature>::is_always_lock_free, "the signature pair must be one 64-bit access");
    static_assert (std::atomic<double>::is_always_lock_free);
};
