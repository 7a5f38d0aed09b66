#include "Sequencer/RhythmStepCache.h"
#include "Sequencer/RhythmSequencer.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

namespace
{
    using V = RhythmVoiceRecord;
    using Voices = std::array<RhythmVoiceRecord, RhythmStepCache::numVoices>;

    /** The 21 published voice records (large: on the heap) and a cache built from them. */
    struct RhythmStepCacheBuild : testing::Test
    {
        std::atomic<std::int32_t>& value (int voice, int step, int which)
        {
            return (*live)[(size_t) voice].steps[(size_t) step][(size_t) which];
        }

        RhythmStepCache& rebuilt (int patternLength)
        {
            cache.rebuild (*live, patternLength);
            return cache;
        }

        std::unique_ptr<Voices> live = std::make_unique<Voices>();
        RhythmStepCache cache {};
    };
}

TEST_F (RhythmStepCacheBuild, OnlyAVoiceNeitherHiddenMutedNorOwnedByADevicePlays)
{
    struct Case { int hidden, muted, deviceOwned; bool playable; };
    const Case cases[] { { 0, 0, 0, true }, { 1, 0, 0, false }, { 0, 1, 0, false }, { 0, 0, 1, false },
                         { 1, 1, 1, false } };

    for (size_t v = 0; v < std::size (cases); ++v)
    {
        auto& record = (*live)[v];
        record.settings[V::hidden].store (cases[v].hidden);
        record.settings[V::muted].store (cases[v].muted);
        record.deviceOwned.store (cases[v].deviceOwned);
    }

    const auto& built = rebuilt (16);

    for (size_t v = 0; v < std::size (cases); ++v)
    {
        SCOPED_TRACE (v);
        EXPECT_EQ (built.isPlayable ((int) v), cases[v].playable);
    }
}

TEST_F (RhythmStepCacheBuild, RowsEndAtTheVoicesOwnLengthOrThePatterns)
{
    struct Case { int voiceSteps, patternLength, steps; };

    for (auto c : { Case { 0, 16, 16 }, Case { 4, 16, 4 }, Case { 24, 16, 16 }, Case { 16, 16, 16 },
                    Case { 0, 0, 0 }, Case { 5, 0, 0 }, Case { 0, 300, 128 }, Case { -3, 8, 8 } })
    {
        SCOPED_TRACE (testing::Message() << c.voiceSteps << " in " << c.patternLength);
        (*live)[0].voiceSteps.store (c.voiceSteps);

        for (int s = 0; s < RhythmStepCache::maxSteps; ++s)
            for (auto row : { V::trig, V::accent, V::ratchet })
                value (0, s, row).store (1);

        const auto& built = rebuilt (c.patternLength);
        EXPECT_EQ (built.stepCount (0), c.steps);

        for (auto row : { RhythmStepCache::trigger, RhythmStepCache::accent, RhythmStepCache::ratchet })
        {
            EXPECT_EQ (built.rowSet (0, row, c.steps - 1), c.steps > 0);
            EXPECT_FALSE (built.rowSet (0, row, c.steps));
        }
    }
}

TEST_F (RhythmStepCacheBuild, StepsInTheSecondWordKeepTheirOwnBits)
{
    value (2, 63, V::trig).store (1);
    value (2, 64, V::accent).store (1);
    value (2, 127, V::ratchet).store (1);

    const auto& built = rebuilt (128);

    EXPECT_TRUE (built.rowSet (2, RhythmStepCache::trigger, 63));
    EXPECT_FALSE (built.rowSet (2, RhythmStepCache::trigger, 64));
    EXPECT_TRUE (built.rowSet (2, RhythmStepCache::accent, 64));
    EXPECT_FALSE (built.rowSet (2, RhythmStepCache::accent, 0));
    EXPECT_TRUE (built.rowSet (2, RhythmStepCache::ratchet, 127));
    EXPECT_FALSE (built.rowSet (3, RhythmStepCache::ratchet, 127)) << "another voice's row";
}

TEST_F (RhythmStepCacheBuild, TheTriggerDecidesAHitAndARatchetOutranksAnAccent)
{
    struct Case { int trig, accent, ratchet, kind; };
    const Case cases[] { { 0, 0, 0, RhythmStepCache::noHit }, { 1, 0, 0, RhythmStepCache::plainHit },
                         { 1, 1, 0, RhythmStepCache::accentHit }, { 1, 1, 1, RhythmStepCache::ratchetHit },
                         { 1, 0, 1, RhythmStepCache::ratchetHit }, { 0, 1, 1, RhythmStepCache::noHit } };

    for (int s = 0; s < (int) std::size (cases); ++s)
    {
        value (0, s, V::trig).store (cases[s].trig);
        value (0, s, V::accent).store (cases[s].accent);
        value (0, s, V::ratchet).store (cases[s].ratchet);
    }

    const auto& built = rebuilt (16);

    for (int s = 0; s < (int) std::size (cases); ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_EQ (built.hitKind (0, s), cases[s].kind);
    }
}

TEST_F (RhythmStepCacheBuild, AStepsOwnNoteComesBeforeTheVoicesNote)
{
    struct Case { int voiceNote, stepNote, played; };

    for (auto c : { Case { 36, 40, 40 }, Case { 36, -1, 36 }, Case { 36, 0, 0 }, Case { 36, 300, 127 },
                    Case { 36, -7, 36 }, Case { -1, -1, -1 }, Case { -5, -1, -1 }, Case { 200, -1, 127 } })
    {
        SCOPED_TRACE (testing::Message() << c.voiceNote << " / " << c.stepNote);
        (*live)[0].settings[V::note].store (c.voiceNote);
        value (0, 5, V::stepNote).store (c.stepNote);

        EXPECT_EQ (rebuilt (16).noteAt (0, 5), c.played);
    }
}

TEST_F (RhythmStepCacheBuild, QueriesOutsideTheVoicesAndStepsAnswerNothing)
{
    for (int s = 0; s < RhythmStepCache::maxSteps; ++s)
        value (0, s, V::trig).store (1);

    (*live)[0].settings[V::note].store (36);
    const auto& built = rebuilt (128);

    for (auto [voice, row, step] : { std::tuple { -1, 0, 0 }, std::tuple { 21, 0, 0 }, std::tuple { 0, -1, 0 },
                                     std::tuple { 0, 3, 0 }, std::tuple { 0, 0, -1 }, std::tuple { 0, 0, 128 } })
    {
        SCOPED_TRACE (testing::Message() << voice << ", " << row << ", " << step);
        EXPECT_FALSE (built.rowSet (voice, row, step));
    }

    EXPECT_EQ (built.hitKind (0, 128), RhythmStepCache::noHit);
    EXPECT_EQ (built.noteAt (0, 128), 36) << "a step outside has no note of its own";
    EXPECT_EQ (built.noteAt (21, 0), -1);
    EXPECT_FALSE (built.isPlayable (-1));
    EXPECT_EQ (built.stepCount (21), 0);

    auto cleared = built;
    cleared.clear();
    EXPECT_FALSE (cleared.rowSet (0, RhythmStepCache::trigger, 0));
    EXPECT_EQ (cleared.noteAt (0, 0), -1);
    EXPECT_FALSE (cleared.isPlayable (0));
}
