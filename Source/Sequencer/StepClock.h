#pragma once

#include <cstdint>

class Sequencer;

/** Where the steps of a block fall: the step length from tempo, metre and speed, the first step
    boundary inside the block, the step it carries, and the follower clocks that run at their own
    speed beside the master clock. Pure arithmetic on the values handed in: any thread, no
    allocation, no lock. */
namespace StepClock
{
    /** The program's tempo wherever none is given: a new state, a host that reports none, a
        tempo that cannot be used, the MIDI clock before its first measurement. */
    static constexpr double defaultTempo = 110.0;
    static constexpr double minimumTempo = 1.0;
    static constexpr double maximumTempo = 1000.0;

    /** Far beyond any song (millions of years at any tempo), and small enough that a position
        times any step count stays finite. */
    static constexpr double maximumPositionQuarters = 1.0e15;

    /** Outside values made safe before any arithmetic: a tempo that is not finite or not above 0
        reads as the default tempo, any other is held to 1..1000; a denominator of 0 or less
        counts as 4 and a numerator of 0 or less as 1. */
    double sanitisedTempo (double tempo) noexcept;
    int sanitisedDenominator (int denominator) noexcept;
    int sanitisedNumerator (int numerator) noexcept;

    /** A host's position in quarter notes (the play position or a bar's start) made safe: a value
        that is not finite reads as 0, any other is held to +-maximumPositionQuarters. */
    double sanitisedPosition (double quarters) noexcept;

    /** Samples per step: floor (sampleRate / (tempo / 60) x (4 / den) / ((16 / den) x speed)),
        computed in that order so that every metre gives the same length. 0 (nothing scheduled)
        for a sample rate or speed that is not above 0, or a length beyond 32 bits. */
    int samplesPerStep (double sampleRate, double tempo, int denominator, double speed) noexcept;

    /** The offset in the block of the first step boundary: the part of a step still to go from
        the position (in quarter notes, made safe as sanitisedPosition does), rounded half to
        even; 0 when the block starts on one. */
    int firstBoundaryOffset (double positionQuarters, int denominator, double speed, int samplesPerStep) noexcept;

    /** The step the first boundary of a block carries. */
    struct BoundaryStart
    {
        std::int32_t startStep = 0;
        std::int32_t pass = 0;
        std::int64_t globalStep = 0;
    };

    /** A stopped clock whose block starts on a boundary starts at step 0, wherever the pattern
        stands; otherwise the step in progress at the position (made safe as sanitisedPosition
        does). The pass is rounded half to even and held inside 32 bits at both ends. */
    BoundaryStart boundaryStart (double positionQuarters, int stepsPerPattern, double speed, int firstOffset,
                                 bool clockStopped) noexcept;

    /** Sets a follower clock (rhythm or chord) from the master clock, which already stands on its
        new boundary. At the master's speed it is a copy. At another speed its step is the master's
        global step scaled by the speed ratio; a running follower that is still on that step is
        left alone while the master only moved on by one, so its own boundaries keep their place,
        and is set afresh after a jump (its anchor moved back by the part of its step already
        played). Returns whether the follower now runs; followerGlobalStep receives its step. */
    bool deriveFollowerClock (Sequencer& follower, float followerFactor, const Sequencer& master, float masterFactor,
                              std::int64_t masterGlobalStep, std::int64_t previousMasterCounter,
                              std::int64_t& followerGlobalStep) noexcept;
}
