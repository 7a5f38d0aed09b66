/*
 * Condenses the live rhythm voices into plain values: notes, step counts, a playable flag and one
 * bit per step for trigger, accent and ratchet. A rebuild empties the cache, then loads each
 * voice's atomics one at a time, so it is no single snapshot if they are written meanwhile.
 */
#include "Sequencer/RhythmStepCache.h"

#include "Sequencer/RhythmSequencer.h"

#include <algorithm>
#include <utility>

namespace
{
    // Notes are MIDI notes; any negative value means "none", and playback limits notes to 127.
    std::int8_t storedNote (std::int32_t note) noexcept
    {
        // Limiting comes before narrowing: 200 stores 127, where the bare cast would give -56.
        return (std::int8_t) (note < 0 ? -1 : std::min (note, 127));
    }
}

void RhythmStepCache::clear() noexcept
{
    for (auto& voice : voices)
    {
        for (auto& row : voice.rows)
            row.fill (0);

        voice.stepNotes.fill (-1);
        voice.note = -1;
        voice.stepCount = 0;
        voice.playable = false;
    }
}

void RhythmStepCache::rebuild (const std::array<RhythmVoiceRecord, numVoices>& live, int patternLength) noexcept
{
    using R = RhythmVoiceRecord;
    static_assert (maxSteps == Sequencer::maxSteps);

    // Bits are only ORed in below, so those of the previous pattern would otherwise survive.
    clear();

    for (size_t v = 0; v < live.size(); ++v)
    {
        const auto& record = live[v];
        auto& voice = voices[v];

        voice.note = storedNote (record.settings[R::note].load());
        voice.playable = playableVoice (record.settings[R::hidden].load(), record.settings[R::muted].load(),
                                        record.deviceOwned.load());

        const auto steps = voiceStepCount (record.voiceSteps.load(), patternLength);
        voice.stepCount = (std::uint8_t) steps;

        for (int s = 0; s < maxSteps; ++s)
        {
            const auto& values = record.steps[(size_t) s];
            voice.stepNotes[(size_t) s] = storedNote (values[R::stepNote].load());

            // Step notes are kept for every step, but bits stop at the voice's own length.
            if (s >= steps)
                continue;

            // Steps pack 64 to a word; the one must be 64 bits wide, as shifting a 32-bit int that
            // far is undefined.
            const auto bit = std::uint64_t { 1 } << (s % 64);
            const auto word = (size_t) (s / 64);

            for (auto [row, value] : { std::pair { trigger, R::trig }, std::pair { accent, R::accent },
                                       std::pair { ratchet, R::ratchet } })
                if (values[(size_t) value].load() != 0)
                    voice.rows[(size_t) row][word] |= bit;
        }
    }
}

int RhythmStepCache::voiceStepCount (int voiceSteps, int patternLength) noexcept
{
    const auto length = std::clamp (patternLength, 0, maxSteps);
    // In a 16-step pattern a voice set to 12 gets 12, while 0 or 20 gets 16.
    return voiceSteps >= 1 && voiceSteps <= length ? voiceSteps : length;
}
