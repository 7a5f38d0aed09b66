#pragma once

#include "Sequencer/Sequencer.h"

#include <array>
#include <cstdint>
#include <type_traits>

struct RhythmVoiceRecord;

/** The rhythm voices' stored rows in the form the step reader asks them: per voice the trigger,
    accent and ratchet rows as 128-step bit masks, each step's own note, the voice's note, how
    many steps the voice has, and whether it plays at all.

    Rebuilt on the message thread when the pattern is published; every snapshot carries a copy, so
    the audio thread reads rows that belong to the steps it plays. Plain values without pointers:
    copying it is a run of plain stores. The queries take any index and answer "nothing" outside. */
struct RhythmStepCache
{
    static constexpr int numVoices = Sequencer::numRhythmVoices;
    static constexpr int maxSteps = 128;

    enum Row
    {
        trigger = 0,
        accent,
        ratchet,
        numRows
    };

    /** Hit kinds, as the rhythm scheduling counts them. */
    static constexpr int noHit = 0;
    static constexpr int plainHit = 1;
    static constexpr int accentHit = 2;
    static constexpr int ratchetHit = 5;

    /** Step s is bit s % 64 of word s / 64. */
    using StepMask = std::array<std::uint64_t, maxSteps / 64>;

    struct Voice
    {
        std::array<StepMask, numRows> rows;
        std::array<std::int8_t, maxSteps> stepNotes;   // -1: the step has no note of its own
        std::int8_t note;                              // -1: the voice has no note
        std::uint8_t stepCount;                        // 0..128; no row is set from here on
        bool playable;                                 // neither hidden, muted nor owned by a device
    };

    std::array<Voice, numVoices> voices;

    /** Nothing fires and nothing has a note. */
    void clear() noexcept;

    /** Reads the published voice records. Rows past the voice's own length (or the pattern's)
        stay clear, since a voice never plays them. Message thread. */
    void rebuild (const std::array<RhythmVoiceRecord, numVoices>& live, int patternLength) noexcept;

    bool rowSet (int voice, int row, int step) const noexcept
    {
        if (! isVoice (voice) || row < 0 || row >= numRows || step < 0 || step >= maxSteps)
            return false;

        return ((voices[(size_t) voice].rows[(size_t) row][(size_t) (step / 64)] >> (step % 64)) & 1u) != 0;
    }

    /** The hit kind the rows give a step: none without a trigger, else ratchet before accent. */
    int hitKind (int voice, int step) const noexcept
    {
        return hitKindOf (rowSet (voice, trigger, step), rowSet (voice, accent, step), rowSet (voice, ratchet, step));
    }

    bool isPlayable (int voice) const noexcept { return isVoice (voice) && voices[(size_t) voice].playable; }
    int stepCount (int voice) const noexcept { return isVoice (voice) ? voices[(size_t) voice].stepCount : 0; }
    int voiceNote (int voice) const noexcept { return isVoice (voice) ? voices[(size_t) voice].note : -1; }

    int stepNote (int voice, int step) const noexcept
    {
        return isVoice (voice) && step >= 0 && step < maxSteps ? voices[(size_t) voice].stepNotes[(size_t) step] : -1;
    }

    /** The note a voice plays on a step: the step's own when it has one, else the voice's. */
    int noteAt (int voice, int step) const noexcept
    {
        const auto own = stepNote (voice, step);
        return own >= 0 ? own : voiceNote (voice);
    }

    //==============================================================================
    // The rules, shared with the readers that answer from the live tables.

    static bool isVoice (int voice) noexcept { return voice >= 0 && voice < numVoices; }

    static bool playableVoice (int hidden, int muted, int deviceOwned) noexcept
    {
        return hidden == 0 && muted == 0 && deviceOwned == 0;
    }

    /** The voice's own length when it lies within the pattern, else the pattern's; 0 for none. */
    static int voiceStepCount (int voiceSteps, int patternLength) noexcept;

    static int hitKindOf (bool triggerSet, bool accentSet, bool ratchetSet) noexcept
    {
        if (! triggerSet)
            return noHit;

        return ratchetSet ? ratchetHit : (accentSet ? accentHit : plainHit);
    }
};

static_assert (std::is_trivially_copyable_v<RhythmStepCache>, "a snapshot copies the cache by plain stores");
