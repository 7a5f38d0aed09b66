#pragma once

#include "Sequencer/HostTransport.h"
#include "Sequencer/StepClock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

class Sequencer;

/** The master step clock and the transports that drive it. Every block the transport comes from
    the host's play head, the standalone's own clock or the MIDI clock input into the host
    transport record; the step boundaries that fall inside the block then move the master clock
    (the melodic part's step record) and, from it, the rhythm and chord follower clocks at their
    own speeds. Its markers say where playback stands, for every thread.

    Audio thread, except where a function says otherwise. Nothing here allocates, locks or
    waits: what it needs of its engine comes as values per call, as references given at
    construction, or through Owner. Step arithmetic is StepClock's. */
class MasterClock
{
public:
    /** MIDI clock ticks in one quarter note. */
    static constexpr int midiClockTicksPerQuarter = 24;

    /** What the clock asks of the engine that owns it, on the audio thread. None of these may
        allocate, lock or wait. */
    class Owner
    {
    public:
        /** Steps per sixteenth note of each part. */
        struct SpeedFactors
        {
            float melodic = 1.0f;
            float rhythm = 1.0f;
            float chord = 1.0f;
        };

        virtual ~Owner() = default;

        /** Asked at every boundary: the new pass of the boundary before may have pinned another
            snapshot, which the speeds are read from. */
        virtual SpeedFactors speedFactors() const noexcept = 0;

        /** The first boundary of a new pass: a waiting snapshot and a queued pattern switch take
            effect. */
        virtual void passChanged() noexcept = 0;

        /** The markers are back at their stopped values; what the engine keeps beside them follows. */
        virtual void markersReset() noexcept = 0;

        /** A boundary that counting on did not reach: the first after a reset, or a jump of the
            position (a host's loop or relocation). Steps played before may be due again. */
        virtual void positionJumped() noexcept = 0;

        /** Playback starts or stops, as a request or the host's playing flag asks. */
        virtual void startPlayback() noexcept = 0;
        virtual void stopPlayback() noexcept = 0;

        /** A host's tempo or time signature (made safe) that differs from the state's. */
        virtual void takeHostTempo (double bpm) noexcept = 0;
        virtual void takeHostTimeSignature (int numerator, int denominator) noexcept = 0;

        /** The high-resolution millisecond counter the MIDI clock's ticks are timed by. */
        virtual double nowMs() const noexcept = 0;
    };

    /** The standalone program's own clock, laid out like the host's position. The message thread
        sets its requests and metre and prepare its rate; the audio thread runs it. */
    struct InternalTransport
    {
        double tempoBpm = StepClock::defaultTempo;
        std::int32_t timeSigNumerator = 4;
        std::int32_t timeSigDenominator = 4;
        std::int64_t samplePosition = 0;
        double timeSeconds = 0.0;
        double positionQuarterNotes = 0.0;
        std::uint8_t playing = 1;        // follows the engine's own playing state every block
        double sampleRate = 1.0;         // both set when the audio side is prepared
        double secondsPerSample = 1.0;
        std::atomic<bool> runRequested { false };      // set by play, cleared by stop
        std::atomic<bool> rewindRequested { false };   // taken by the next block
    };

    /** The MIDI clock arriving on the clock input, 24 ticks per quarter note. The MIDI thread writes
        it; the audio thread reads the atomic part, so no block ever reads a half-written value. */
    struct MidiClockInput
    {
        enum TransportRequest { noRequest = 0, startRequest, stopRequest };

        std::atomic<std::int64_t> tickCount { -1 };                    // -1: no tick received
        std::atomic<double> lastTickMs { 0.0 };

        // Smoothed; the default tempo's until measured.
        std::atomic<double> tickIntervalMs { 60000.0 / (StepClock::defaultTempo * midiClockTicksPerQuarter) };
        std::atomic<double> tempoBpm { StepClock::defaultTempo };
        std::atomic<bool> running { false };
        std::atomic<int> transportRequest { noRequest };   // every source's start or stop, carried out by the next block

        // MIDI thread only.
        double measureStartMs = 0.0;
        std::int64_t measureStartTick = -1;
        std::int64_t sampleCounter = 0;                     // samples since the last start, continue or stop
    };

    /** Where the master clock and its followers stand. The audio thread writes them (and prepare,
        while no block runs); every thread reads them. */
    struct Markers
    {
        std::atomic<std::int32_t> stepInPattern { -1 };      // master clock's step within the pattern
        std::atomic<std::int32_t> totalSteps { -1 };         // master clock's step counter
        std::atomic<std::int32_t> currentPass { -1 };        // whole pattern passes of the master clock
        std::atomic<std::int32_t> passMarker { -1 };         // -1 whenever the clocks are reset
        std::atomic<bool> rhythmClockActive { false };       // follower clocks set from the master clock
        std::atomic<bool> chordClockActive { false };
        std::atomic<std::int64_t> rhythmGlobalStep { -1 };   // follower positions for the displays
        std::atomic<std::int64_t> chordGlobalStep { -1 };
    };

    /** The tempo and time signature the state holds, as a block reads them. */
    struct StateTransport
    {
        double tempoBpm = StepClock::defaultTempo;
        std::int32_t numerator = 4;
        std::int32_t denominator = 4;
    };

    /** What one block's step boundaries are found from. */
    struct BlockSteps
    {
        std::int64_t startSample = 0;   // the engine's running sample count at the block's start
        int numSamples = 0;
        double sampleRate = 0.0;
        int stepsPerPattern = 1;        // the melodic pattern after the phrase zoom, at least 1
        int phraseStart = 0;            // the zoom window's first step
        double speed = 1.0;             // melodic steps per sixteenth note
        int syncType = 0;               // 2: the position is the MIDI clock's
    };

    /** The melodic part's step record is the master clock; rhythm and chord follow it. All of
        them, and the transport record, belong to the engine and outlive the clock. */
    MasterClock (Owner& owner, HostTransport& transport, Sequencer& melodic, Sequencer& rhythm, Sequencer& chord,
                 std::atomic<bool>& stepsViewDirty) noexcept;

    //==============================================================================
    /** Any thread: a start or stop that the next block carries out, so that only the audio
        thread resets the clocks and guards. A stop before that block replaces the start. */
    void requestTransportChange (bool start) noexcept;

    /** Block step: carries out the start or stop asked since the last block, by the MIDI clock
        input, the own clock or the bond. */
    void takeTransportRequest() noexcept;

    /** Message thread, while no block runs: the own clock's sample rate (above 0 and finite),
        the markers stopped, and the pass marker at -99, which no reset ever produces. */
    void prepare (double sampleRate) noexcept;

    /** The host's play head (none: the record stays) into the transport record. A tempo or time
        signature that differs from the state's goes to the owner. Then playback starts when the
        host plays and the engine does not, and stops in every block in which the host is stopped. */
    void updatePluginTransport (juce::AudioPlayHead* playHead, const StateTransport& state, bool enginePlaying) noexcept;

    /** The standalone's transport record from its own clock (sync type 0, at the state's tempo)
        or from the MIDI clock input (sync type 2); any other sync type leaves the record. */
    void updateStandaloneTransport (int numSamples, int syncType, double sampleRate, const StateTransport& state) noexcept;

    //==============================================================================
    // The MIDI clock input's messages. MIDI thread.

    /** A start: the next block starts playback; the count begins again with the next tick. */
    void startMidiClock() noexcept;

    /** A continue: the count goes on from where it stood. */
    void continueMidiClock() noexcept;

    /** A stop. True when the next block stops playback; false when nothing plays nor is about
        to start, which leaves only the sounding notes to end. */
    bool stopMidiClock (bool enginePlaying) noexcept;

    /** A tick at nowMs: the smoothed tick interval and, measured over at least a quarter note,
        the tempo. */
    void countMidiClockTick (double nowMs) noexcept;

    //==============================================================================
    /** Finds the step boundaries inside the block from the transport record and moves the clock
        onto each in turn. A position at or before the song's start stops the markers first. */
    void scheduleStepBoundaries (const BlockSteps& block) noexcept;

    /** Moves the master clock onto a boundary at the absolute sample boundarySample and sets the
        follower clocks from it. While it runs, an offered step one away from counting on is
        taken as counting on; a larger difference is a jump. A new pass tells the owner. */
    void advanceStep (std::int64_t globalStep, int phraseStart, int stepsPerPattern,
                      std::int64_t boundarySample, int samplesPerStep) noexcept;

    /** The follower clocks' global steps for the displays at the absolute sample nowSample. */
    void updatePartPositions (std::int64_t nowSample) noexcept;

    /** The master step counter; -1 while stopped. Any thread. */
    std::int64_t globalStepCounter() const noexcept
    {
        return clockMarkers.stepInPattern.load() >= 0 ? (std::int64_t) clockMarkers.totalSteps.load() : -1;
    }

    /** Every marker and step record back to stopped; then the owner's markersReset. The audio
        thread, or the message thread while no block runs. */
    void resetMarkers() noexcept;

    /** Any thread. */
    const Markers& markers() const noexcept { return clockMarkers; }

    /** The pass the displays show while the clock stands; the running clock writes its own. */
    void setStoppedPass (std::int32_t pass) noexcept { clockMarkers.currentPass.store (pass); }

    /** The records themselves: the engine's play, stop and metre commands set the own clock's
        requests and metre; the rest is written by the functions above. */
    InternalTransport& internalTransport() noexcept { return ownClock; }
    const InternalTransport& internalTransport() const noexcept { return ownClock; }
    MidiClockInput& midiClock() noexcept { return midiClockInput; }
    const MidiClockInput& midiClock() const noexcept { return midiClockInput; }

private:
    void takePlayHead (juce::AudioPlayHead* playHead, const StateTransport& state) noexcept;
    void runOwnClock (int numSamples, double tempoBpm) noexcept;
    void followMidiClock (double sampleRate) noexcept;

    Owner& owner;
    HostTransport& hostTransport;
    Sequencer& melodic;
    Sequencer& rhythm;
    Sequencer& chord;
    std::atomic<bool>& stepsViewDirty;

    InternalTransport ownClock;
    MidiClockInput midiClockInput;
    Markers clockMarkers;

    friend struct SelkorEngineTestAccess;   // tests that set what no function sets

    JUCE_DECLARE_NON_COPYABLE (MasterClock)
};
