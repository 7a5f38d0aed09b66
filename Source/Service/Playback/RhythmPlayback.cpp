/*
 * Walks the voices in ascending order and flattens one step into a list of hits, asking for a
 * voice's note only once that voice fires. Both velocities are settled per voice before anything
 * is written, so the plain strike and the ratchet's second strike choose from the same pair.
 */
#include "Service/Playback/RhythmPlayback.h"

int collectRhythmHits (const Service::RhythmPlayback::StepReader& reader, int step, int voiceCount,
                       const RhythmVelocities& velocities, RhythmHit* hits, int capacity) noexcept
{
    if (step < 0 || voiceCount <= 0 || hits == nullptr)
        return 0;

    int written = 0;

    for (int voice = 0; voice < voiceCount; ++voice)
    {
        if (! reader.fires (voice, step))
            continue;

        const auto note = reader.note (voice);

        if (note < 0)
            continue;

        const auto normal = velocities.normalPerVoice != nullptr ? velocities.normalPerVoice[voice] : velocities.normal;
        const auto accent = velocities.accentPerVoice != nullptr ? velocities.accentPerVoice[voice] : velocities.accent;

        // Room is tested before each write, so a nearly full list can keep a voice's first strike
        // without its second.
        if (written < capacity)
            hits[written++] = { voice, note, reader.accent (voice, step) ? accent : normal, false };

        // A ratchet's second strike always takes the accent velocity.
        if (reader.secondHit (voice, step) && written < capacity)
            hits[written++] = { voice, note, accent, true };
    }

    return written;
}
