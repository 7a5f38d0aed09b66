#pragma once

#include <cstdint>

/** What the rhythm playback reads of the voices' step rows, and the hits of one step. */
namespace Service::RhythmPlayback
{
    /** The rhythm rows of the voices as the playback sees them; the engine answers from its
        audio-side tables, tests from arrays. Called on the audio thread: implementations neither
        allocate nor lock. */
    class StepReader
    {
    public:
        virtual ~StepReader() = default;

        virtual bool fires (int voice, int step) const noexcept = 0;
        virtual bool accent (int voice, int step) const noexcept = 0;

        /** The ratchet row: the step strikes a second time. */
        virtual bool secondHit (int voice, int step) const noexcept = 0;

        /** The voice's MIDI note, below 0 when it has none. */
        virtual int note (int voice) const noexcept = 0;
    };
}

/** The velocities of plain and accented hits; a present per-voice array overrides the single
    value for every voice. */
struct RhythmVelocities
{
    std::int32_t normal = 80;
    std::int32_t accent = 110;
    const std::int32_t* normalPerVoice = nullptr;
    const std::int32_t* accentPerVoice = nullptr;
};

struct RhythmHit
{
    std::int32_t voice = 0;
    std::int32_t note = 0;
    std::int32_t velocity = 0;
    bool secondHit = false;
};

/** Writes the hits of step for voices 0..voiceCount - 1 in order: each firing voice with a note
    strikes once (the accent velocity on an accented step) and, on a ratchet step, a second time
    with the accent velocity. Stops at capacity; returns the number written, 0 for a negative
    step or no voices. Audio thread: no allocation. */
int collectRhythmHits (const Service::RhythmPlayback::StepReader& reader, int step, int voiceCount,
                       const RhythmVelocities& velocities, RhythmHit* hits, int capacity) noexcept;

/** The same hits under the name the scheduling calls them by. */
inline int collectStepHits (const Service::RhythmPlayback::StepReader& reader, int step, int voiceCount,
                            const RhythmVelocities& velocities, RhythmHit* hits, int capacity) noexcept
{
    return collectRhythmHits (reader, step, voiceCount, velocities, hits, capacity);
}
