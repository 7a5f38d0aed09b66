/*
 * Checks how one step of a rhythm pattern becomes a list of hits in a buffer the caller provides.
 * A small StepReader with fixed answers feeds both collecting functions, and hitsOf flattens their
 * results into arrays that can be compared whole. The returned count, not the buffer's size, says
 * how many entries are valid.
 */
#include "Service/Playback/RhythmPlayback.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
    /** Three voices on one step: voice 0 plain, voice 1 accented with a ratchet, voice 2 firing
        without a note. */
    struct ThreeVoices final : Service::RhythmPlayback::StepReader
    {
        bool fires (int voice, int step) const noexcept override { return step == 4 && voice < 3; }
        bool accent (int voice, int) const noexcept override { return voice == 1; }
        // Voice 0 repeats as well, although it has no accent, which shows that a second hit takes
        // the accent velocity by itself: 80, then 110.
        bool secondHit (int voice, int) const noexcept override { return voice != 2; }
        int note (int voice) const noexcept override { return voice == 2 ? -1 : 36 + voice; }
    };

    std::vector<std::array<int, 4>> hitsOf (const RhythmHit* hits, int count)
    {
        std::vector<std::array<int, 4>> out;

        for (int i = 0; i < count; ++i)
            out.push_back ({ hits[i].voice, hits[i].note, hits[i].velocity, hits[i].secondHit ? 1 : 0 });

        return out;
    }
}

TEST (RhythmPlayback, RatchetsStrikeAgainWithTheAccentVelocity)
{
    const ThreeVoices reader;
    std::array<RhythmHit, 8> hits;

    const auto count = collectRhythmHits (reader, 4, 3, { 80, 110 }, hits.data(), (int) hits.size());
    EXPECT_EQ (hitsOf (hits.data(), count), (std::vector<std::array<int, 4>> {
                  { 0, 36, 80, 0 }, { 0, 36, 110, 1 }, { 1, 37, 110, 0 }, { 1, 37, 110, 1 } }));

    const std::int32_t normals[] = { 60, 61, 62 };
    const std::int32_t accents[] = { 100, 101, 102 };
    // With velocity lists, each voice reads its own index: voice 0 gives 60 and then 100, voice 1
    // is accented and gives 101 twice. Voice 2 fires but has note -1, so it adds nothing.
    const auto perVoice = collectStepHits (reader, 4, 3, { 80, 110, normals, accents }, hits.data(), (int) hits.size());
    EXPECT_EQ (hitsOf (hits.data(), perVoice), (std::vector<std::array<int, 4>> {
                  { 0, 36, 60, 0 }, { 0, 36, 100, 1 }, { 1, 37, 101, 0 }, { 1, 37, 101, 1 } }));
}

TEST (RhythmPlayback, HitsStopAtTheCapacity)
{
    const ThreeVoices reader;
    std::array<RhythmHit, 8> hits;

    // Uncut, the step gives four hits. With room for three, the list ends between voice 1's first
    // hit and its repeat.
    EXPECT_EQ (collectRhythmHits (reader, 4, 3, {}, hits.data(), 3), 3);
    EXPECT_EQ (hits[2].voice, 1);
    EXPECT_FALSE (hits[2].secondHit);
    EXPECT_EQ (collectRhythmHits (reader, 4, 3, {}, hits.data(), 0), 0);
    EXPECT_EQ (collectRhythmHits (reader, -1, 3, {}, hits.data(), 8), 0);
    EXPECT_EQ (collectRhythmHits (reader, 4, 0, {}, hits.data(), 8), 0);
    EXPECT_EQ (collectRhythmHits (reader, 5, 3, {}, hits.data(), 8), 0);
}
