#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/** Trig conditions: the probability, condition kind and A:B cycle that decide whether a step of a
    rhythm voice or of the melodic line plays on a pass, and the step lists that spicing a part
    in one of five flavours gives.

    Every chance is decided by the step hash, so one seed, pass and step give one outcome on every
    machine and in every deliverable (the hardware exporter draws the same chances the program
    plays). Free functions without state. Everything but buildStepList is allocation-free and
    safe on the audio thread; buildStepList runs on the message thread. */
namespace Utility::Trig
{
    /** One step's condition while it is evaluated. A step whose properties are absent reads as the
        default record, which is inactive: it never suppresses its step. */
    struct TrigCondition
    {
        std::int32_t prob = 100;    // chance in per cent; 100 or more: always, without a hash; 0: never
        std::int32_t cnd = 0;       // condition kind, see ConditionKind; 0 none
        std::int32_t ratA = 1;      // the pass within the cycle that plays, counted from 1
        std::int32_t ratB = 1;      // cycle length in passes; 1 or less: no cycle test
        bool ratNot = false;        // plays on every pass but pass ratA

        /** A probability below 100, a condition kind, or a cycle of 2 or more. */
        bool isActive() const noexcept { return prob < 100 || cnd != 0 || ratB >= 2; }
    };

    /** The values of TrigCondition::cnd; any other value passes like none but still makes the
        record active. */
    enum ConditionKind
    {
        kindNone = 0,
        kindFill,           // "FILL"
        kindNotFill,        // "!FILL"
        kindPrevious,       // "PRE": the last active step before it that is not PRE or !PRE passed
        kindNotPrevious,    // "!PRE"
        kindNeighbour,      // "NEI": the neighbour lane's trail is true here
        kindNotNeighbour,   // "!NEI"
        kindFirst,          // "1ST": the first pass
        kindNotFirst,       // "!1ST"
        kindLast,           // "LST": another pattern is queued to follow this pass
        kindNotLast         // "!LST"
    };

    /** The step editors' short text of a condition kind; "" for none or an unknown kind. */
    const char* conditionLabel (int cnd) noexcept;

    /** The five spice flavours, in menu order. */
    enum class Flavour
    {
        breathe = 0,
        ghostHumanise,
        longForm,
        elektronClassic,
        callAndResponse
    };

    /** "Breathe", "Ghost humanise", "Long-form", "Elektron classic", "Call & response (exotic)";
        "" for a value outside the enumeration. */
    const char* flavourName (Flavour) noexcept;

    /** One step offered to the spice builder. */
    struct SpiceCandidate
    {
        std::int32_t step = 0;       // 0..127
        std::int32_t length = 0;     // the lane's length (the first candidate's counts; 0 or less: the candidate count)
        bool sounds = false;         // the step plays a note
        bool accent = false;         // accented (rhythm only)
        bool ratchet = false;        // ratchets (rhythm only)
        bool anchor = false;         // the voice plays a kick or snare note (rhythm only)
        bool conditioned = false;    // the step already has an active condition
    };

    /** One condition the builder gives a step; the caller writes ratNot as false. */
    struct SpiceAssignment
    {
        std::int32_t step = 0;
        std::int32_t prob = 100;
        std::int32_t cnd = 0;
        std::int32_t ratA = 1;
        std::int32_t ratB = 1;

        bool operator== (const SpiceAssignment& other) const noexcept
        {
            return step == other.step && prob == other.prob && cnd == other.cnd && ratA == other.ratA && ratB == other.ratB;
        }
    };

    /** Given n, an integer in 0..n - 1 (0 when n is 0 or less). */
    using RandomIndex = std::function<int (int n)>;

    /** The hash the chance tests draw from; a parameter so that a test can count the draws. */
    using StepHashFunction = std::uint64_t (*) (std::uint32_t seed, std::uint32_t a, std::uint32_t b);

    /** The SplitMix64 output function: x + 0x9e3779b97f4a7c15, then its finaliser. */
    std::uint64_t splitmix64 (std::uint64_t x) noexcept;

    /** splitmix64 of (((seed << 24) xor (a + 1)) << 8) xor (b + 1), in 64 bits, with a + 1 and b + 1
        wrapping in 32 bits before they are widened without sign. */
    std::uint64_t stepHash (std::uint32_t seed, std::uint32_t a, std::uint32_t b) noexcept;

    /** The deterministic choice of one of n options for a seed, bar and step: stepHash mod n;
        0 without hashing when n is 1 or less. */
    int hashStepIndex (std::uint32_t seed, std::int32_t bar, std::int32_t step, int n,
                       StepHashFunction hash = stepHash) noexcept;

    /** (index << 6) | (salt & 63) in 32 bits: a step counter and a lane's identity in one key. */
    std::uint32_t conditionKey (std::uint32_t index, std::int32_t salt) noexcept;

    /** True for percent 100 or more (no hash); else stepHash (seed, key, 1) mod 100 < percent. */
    bool passesChance (std::uint32_t seed, std::uint32_t key, int percent, StepHashFunction hash = stepHash) noexcept;

    /** Whether any of the first count records is active. */
    bool hasActiveConditions (const TrigCondition* conditions, int count) noexcept;

    /** Evaluates one lane's conditions for one pass: blocked[i] becomes 1 for each active step that
        does not play, else 0, and trail[i] (when given) the running previous state after step i.
        pass counts the lane's whole passes before this one; salt's low 6 bits tell lanes apart.
        Returns the running previous state after the last step; with count 0 (or no blocked
        array) the incoming previous state, and nothing is written. The caller owns every array
        (count entries; neighbourTrail and trail may be null). */
    bool evaluateTrigConditions (const TrigCondition* conditions, int count, std::uint32_t seed, std::int32_t pass,
                                 std::int32_t salt, bool fill, bool previous, std::uint8_t* blocked,
                                 const std::uint8_t* neighbourTrail, bool neighbourConditioned,
                                 std::uint8_t* trail, bool last, StepHashFunction hash = stepHash) noexcept;

    /** Picks up to picks steps that sound and carry no condition yet, weighted by the flavour, and
        gives each the flavour's condition; sorted by step. The draws come in a fixed order: all
        picks first, in pool order, then one flavour draw per taken step in the order taken.
        Empty without candidates, picks or random source. */
    std::vector<SpiceAssignment> buildStepList (const std::vector<SpiceCandidate>& candidates, Flavour flavour,
                                                int picks, const RandomIndex& random);

    /** 0 on the beat (step % 4 == 0), 2 for an odd step, 1 for an even one; % is C++'s, so a
        negative step keeps its sign (-3 is odd, -2 even, -4 on the beat). */
    int stepPositionClass (int step) noexcept;
}
