/*
 * Checks how landRhythm turns the notes of a MIDI clip into step lanes. The tests build a small
 * clip with drumClip, land it on a default or adjusted grid, then read the result from two sides:
 * the returned lanes, reduced to their hit steps by triggeredSteps, and the RhythmStats that the
 * same call fills in. The expected numbers rest on steps of 0.25 beats and bars of 16 steps, which
 * the default grid gives.
 */
#include "Service/MidiImport/RhythmLander.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    using namespace Service::MidiImport;

    // The hits are stored in the order given, without sorting, so a test whose result depends on
    // note order must pass them ordered. The notes share one velocity; a test that needs different
    // ones changes them afterwards.
    MidiClip drumClip (double lengthBeats, std::vector<std::pair<double, int>> hits, int velocity = 100)
    {
        MidiClip clip;
        clip.lengthBeats = lengthBeats;

        for (auto [beat, note] : hits)
            clip.notes.push_back ({ beat, 0.1, note, velocity, 0, 10 });

        return clip;
    }

    std::vector<int> triggeredSteps (const RhythmLaneWrite& lane)
    {
        std::vector<int> steps;

        // Only a trigger of exactly 1 counts. Written rests and steps with a negative trigger are
        // both left out, so a test that cares about that difference has to look at the steps
        // itself.
        for (size_t i = 0; i < lane.steps.size(); ++i)
            if (lane.steps[i].trigger == 1)
                steps.push_back ((int) i);

        return steps;
    }
}

TEST (RhythmLander, OneLanePerNoteMostHitsFirst)
{
    std::vector<std::pair<double, int>> hits;

    // Whole beats are four steps apart, so these land on 0, 4, 8 and 12; the half beats below land
    // on the even steps.
    for (int q = 0; q < 4; ++q)
        hits.push_back ({ q * 1.0, 36 });

    for (int e = 0; e < 8; ++e)
        hits.push_back ({ e * 0.5, 42 });

    // The clip's notes come ordered by start, then note: 36 is seen first.
    std::stable_sort (hits.begin(), hits.end());
    RhythmStats stats;
    const auto lanes = landRhythm (drumClip (4.0, hits), {}, stats);

    ASSERT_EQ (lanes.size(), 2u);
    // Note 42 leads by its 8 hits against 4, although note 36 comes first in the clip.
    EXPECT_EQ (lanes[0].name, "CH");
    EXPECT_EQ (triggeredSteps (lanes[0]), (std::vector<int> { 0, 2, 4, 6, 8, 10, 12, 14 }));
    EXPECT_EQ (lanes[1].name, "BD");
    EXPECT_EQ (triggeredSteps (lanes[1]), (std::vector<int> { 0, 4, 8, 12 }));
    EXPECT_EQ (stats.steps, 16);

    for (const auto& lane : lanes)
    {
        EXPECT_EQ (lane.steps.size(), 16u);
        EXPECT_EQ (lane.velocityLow, -1);
        EXPECT_EQ (lane.voiceSteps, -1);
        EXPECT_FALSE (lane.setNudge);

        for (const auto& step : lane.steps)
        {
            EXPECT_GE (step.trigger, 0) << "every step written";
            EXPECT_EQ (step.accent, 0) << "velocity 100 against 127: no accent";
            EXPECT_EQ (step.humanize, -1);
        }
    }

    ASSERT_EQ (stats.lanes.size(), 2u);
    EXPECT_EQ (stats.lanes[0].hits, 8);
    EXPECT_EQ (stats.lanes[1].hits, 4);
    EXPECT_EQ (stats.notes, 12);
}

TEST (RhythmLander, WhereANoteLands)
{
    // A beat is divided by 0.25 and rounded to a step, and the rest becomes micro at 384 to a
    // step. Beat 0.05 is 0.2 steps: step 0, micro 76.8, rounded to 77. Beat 0.24 is 0.96 steps:
    // step 1, micro -15. An exact half stays on the earlier step, where 192 is clamped to 191 and
    // the note counts as off the grid.
    struct Case { const char* name; double beat; int step; int micro; bool offGrid, pastEnd; };

    for (const auto& c : { Case { "on a step", 0.5, 2, 0, false, false },
                           Case { "half a step late: the earlier step, micro clamped", 0.125, 0, 191, true, false },
                           Case { "a fifth of a step late", 0.05, 0, 77, false, false },
                           Case { "a little early", 0.24, 1, -15, false, false },
                           Case { "a half after the last step: the last step", 31.875, 127, 191, true, false },
                           Case { "past the end", 31.9, -1, 0, false, true },
                           Case { "before the start", -0.2, -1, 0, false, true } })
    {
        SCOPED_TRACE (c.name);
        RhythmStats stats;
        // 32 beats make 128 steps, 0 to 127. Beat 31.9 is 127.6 steps and would round to 128, so
        // it is dropped; beat -0.2 would round to -1 and is counted in pastEnd too.
        const auto lanes = landRhythm (drumClip (32.0, { { c.beat, 38 } }), {}, stats);
        EXPECT_EQ (stats.pastEnd, c.pastEnd ? 1 : 0);
        EXPECT_EQ (stats.offGrid, c.offGrid ? 1 : 0);

        if (c.pastEnd)
        {
            // A dropped note leaves no empty lane behind.
            EXPECT_TRUE (lanes.empty());
            continue;
        }

        ASSERT_EQ (lanes.size(), 1u);
        EXPECT_EQ (triggeredSteps (lanes[0]), (std::vector<int> { c.step }));
        const auto& step = lanes[0].steps[(size_t) c.step];
        // setMicro stays off when the note sits on its step, so micro 0 is not flagged as a value
        // to set.
        EXPECT_EQ (step.setMicro, c.micro != 0);
        EXPECT_EQ (step.micro, c.micro);
    }
}

TEST (RhythmLander, NotesOfOneStepRatchetAndTheLouderDecidesTheAccent)
{
    // Beat 0.1 is 0.4 steps, which rounds down to step 0, so both notes share it. The quieter one
    // comes first, so an accent taken from the first note alone would be missed: 60 is below 110,
    // 120 is above it.
    auto clip = drumClip (4.0, { { 0.0, 36 }, { 0.1, 36 } });
    clip.notes[0].velocity = 60;
    clip.notes[1].velocity = 120;
    RhythmGrid grid;
    grid.voices = { { "BD", 110 } };
    RhythmStats stats;
    const auto lanes = landRhythm (clip, grid, stats);

    ASSERT_EQ (lanes.size(), 1u);
    EXPECT_EQ (triggeredSteps (lanes[0]), (std::vector<int> { 0 }));
    EXPECT_EQ (lanes[0].steps[0].ratchet, 1);
    EXPECT_EQ (lanes[0].steps[0].accent, 1) << "120 of the two against 110";
    EXPECT_FALSE (lanes[0].steps[0].setMicro) << "the first note's micro, 0";
    // Hits count notes, not steps: one triggered step here stands for two hits.
    EXPECT_EQ (stats.lanes[0].hits, 2);
    EXPECT_EQ (stats.lanes[0].ratchets, 1);
    EXPECT_EQ (stats.lanes[0].accents, 1);
}

TEST (RhythmLander, VoicesNamesAndThresholds)
{
    // SD hits at 100 against the grid's SD voice (velocity high 100): accents; note 81 has no voice.
    auto clip = drumClip (4.0, { { 0.0, 38 }, { 1.0, 38 }, { 2.0, 81 } });
    RhythmGrid grid;
    grid.voices = { { "BD", 50 }, { "SD", 100 }, { "SD", 10 } };
    RhythmStats stats;
    const auto lanes = landRhythm (clip, grid, stats);

    ASSERT_EQ (lanes.size(), 2u);
    EXPECT_EQ (lanes[0].name, "SD");
    EXPECT_EQ (stats.lanes[0].accents, 2) << "the first SD voice's 100";
    // A note without a voice still gets its own lane, named N and the note number. It comes second
    // because it has one hit against two.
    EXPECT_EQ (lanes[1].name, "N81");
    EXPECT_EQ (lanes[1].note, 81);
    EXPECT_EQ (stats.lanes[1].voice, "");
    EXPECT_EQ (stats.lanes[1].laneName, "N81");
    EXPECT_EQ (stats.lanes[1].accents, 0) << "threshold 127";

    struct Case { int note; const char* voice; };

    // The match is by exact note: 40 and 43 are drum notes in General MIDI too, yet they give an
    // empty name, as does the out-of-range -1.
    for (auto c : { Case { 36, "BD" }, Case { 49, "CY" }, Case { 48, "HT" }, Case { 38, "SD" }, Case { 71, "AUX4" },
                    Case { 40, "" }, Case { 43, "" }, Case { 81, "" }, Case { -1, "" } })
        EXPECT_EQ (drumVoiceForNote (c.note), c.voice) << c.note;
}

TEST (RhythmLander, TheLanesCoverWholeBars)
{
    struct Case { const char* name; double length; std::vector<std::pair<double, int>> hits; RhythmGrid grid; int steps; };

    // Zeros stand for values nobody set; the lander has to replace them with its own before it can
    // work out a length.
    RhythmGrid unset;
    unset.stepBeats = 0.0;
    unset.stepsPerBar = 0;
    unset.maxSteps = 0;

    // Lengths are rounded up to whole bars of 4 beats, then capped. 12 beats give 48 steps, 0.5
    // beats still give 16, and 64 beats would give 256 but stop at 128. With length 0 the last
    // note decides: beat 5 lies in the second bar, so 32.
    for (const auto& c : { Case { "three bars, notes in bar two", 12.0, { { 4.5, 36 } }, {}, 48 },
                           Case { "sixteen bars: at most 128", 64.0, { { 4.0, 36 }, { 40.0, 36 } }, {}, 128 },
                           Case { "no length: the bar of the last note", 0.0, { { 5.0, 36 } }, {}, 32 },
                           Case { "a short clip is one bar", 0.5, { { 0.0, 36 } }, {}, 16 },
                           Case { "unset grid values: 16-step bars, 64 steps", 32.0, { { 0.0, 36 } }, unset, 64 } })
    {
        SCOPED_TRACE (c.name);
        RhythmStats stats;
        const auto lanes = landRhythm (drumClip (c.length, c.hits), c.grid, stats);
        EXPECT_EQ (stats.steps, c.steps);
        // Stops the case here when no lane came back, since lanes[0] of an empty vector is
        // undefined.
        ASSERT_FALSE (lanes.empty());
        EXPECT_EQ ((int) lanes[0].steps.size(), c.steps);
    }
}
