/*
 * Checks the clip render that is cut into units, so that a caller can spread it over many short
 * calls. Each step() runs units until one ends past the given time budget, and progress() moves
 * through a melodic stage up to 0.6 and then through the clip stages up to 1. A stepping clock
 * replaces real time, which makes the number of units per call exact. Other tests compare the
 * sliced result with a render in one call, and check that a job destroyed early gives back what it
 * held in the engine.
 */
#include "Service/Export/ClipPrepareJob.h"
#include "Service/Presets/PresetManager.h"
#include "Support/ClipRenderFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** A clock that moves on by a fixed step each time it is read. */
    struct SteppingClock
    {
        double now = 0.0;
        double step = 0.0;
        // Each read returns the current time and then moves it on, so with a step of 10 the reads
        // give 0, 10, 20. The lambda keeps a pointer to this object, so the clock must outlive the
        // job that uses it.
        ClipPrepareJob::Clock clock() { return [this] { const auto t = now; now += step; return t; }; }
    };

    struct ClipPrepareJobTest : selkor::test::ClipRenderFixture
    {
        ClipPrepareJobTest()
        {
            // Eight passes of the line: 128 melodic steps, eight units of 16.
            bind (engine.melodicSequencer.laneParameters[lineDevice].values[0], 8);
            // The bound value reaches the render only through a published state, so this has to
            // come after bind.
            publish();
        }

        ClipRenderOptions options;
    };

    /** Every field of every clip, as text, so two results compare event by event. */
    std::string describeClips (const ClipRenderResult& result)
    {
        juce::String text;

        for (const auto& c : result.clips)
        {
            text << c.id << "|" << c.name << "|" << c.channel << "|" << c.lengthBeats << "|" << c.stepCount << "|" << c.stepBeats << "\n";

            for (const auto& n : c.notes)
                text << " n " << n.startBeat << " " << n.lengthBeats << " " << n.note << " " << n.velocity << " "
                     << n.releaseVelocity << " " << n.channel << "\n";

            for (const auto& e : c.controllers)
                text << " c " << e.beat << " " << (int) e.kind << " " << e.channel << " " << e.number << " " << e.value << "\n";
        }

        // Tempo, meter and base name are left out; they have a test of their own at the end.
        return (text + result.notes.joinIntoString ("|") + result.shortened.joinIntoString ("|")).toStdString();
    }
}

TEST_F (ClipPrepareJobTest, ProgressRisesThroughTheMelodicRenderThenByStage)
{
    SteppingClock time { 0.0, 10.0 };   // every unit ends past an 8 ms budget
    ClipPrepareJob job (engine, options, time.clock());

    EXPECT_DOUBLE_EQ (job.progress(), 0.0);
    std::vector<double> seen;

    while (! job.step (8.0))
        seen.push_back (job.progress());

    // The loop ends on the call that returns true, so the last value has to be added here.
    seen.push_back (job.progress());

    // The plan, eight slices of 16 steps (the last also collects the line), the three clip stages.
    const std::vector<double> expected { 0.0, 0.075, 0.15, 0.225, 0.3, 0.375, 0.45, 0.525, 0.6, 0.7, 0.9, 1.0 };
    // The melodic stage is worth 0.6, and a slice of 16 out of 128 steps adds 0.6 * 16 / 128 =
    // 0.075. The plan takes a unit of its own without progress, which gives the leading 0.0.
    ASSERT_EQ (seen.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (seen[i], expected[i], 1e-12) << i;

    EXPECT_TRUE (job.step (8.0)) << "a finished job returns true at once";
    // Twelve units of 10 ms make 120 ms; the extra call on the finished job adds nothing.
    EXPECT_DOUBLE_EQ (job.getElapsedMs(), 10.0 * (double) expected.size());
}

TEST_F (ClipPrepareJobTest, WithoutAMelodicRenderTheFirstStageEndsAtOnce)
{
    setParameter ("MELODIC:MUTE", 1.0f);
    publish();
    SteppingClock time { 0.0, 10.0 };
    ClipPrepareJob job (engine, options, time.clock());

    EXPECT_DOUBLE_EQ (job.progress(), 0.0);
    // The plan is the only unit in this call, and with no melodic steps to render it closes the
    // whole stage.
    EXPECT_FALSE (job.step (8.0));
    EXPECT_DOUBLE_EQ (job.progress(), 0.6) << "nothing planned: no progress inside the melodic stage";
}

TEST_F (ClipPrepareJobTest, AStepReturnsAfterTheFirstUnitThatEndsPastTheBudget)
{
    SteppingClock time { 0.0, 3.0 };   // units end at 3, 6, 9 ms: the third passes 8
    ClipPrepareJob job (engine, options, time.clock());

    EXPECT_FALSE (job.step (8.0));
    // 32 of the 128 steps are done: 0.6 * 0.25 = 0.15. The budget is checked after a unit and
    // never cuts one short, so 9 ms are spent on a budget of 8.
    EXPECT_NEAR (job.progress(), 0.6 * 32.0 / 128.0, 1e-12) << "the plan and two slices";
    EXPECT_DOUBLE_EQ (job.getElapsedMs(), 9.0);
}

TEST_F (ClipPrepareJobTest, SlicesGiveTheSameClipsAsOneCall)
{
    SteppingClock time { 0.0, 10.0 };
    ClipPrepareJob job (engine, options, time.clock());

    while (! job.step (8.0)) {}

    const auto whole = renderClipsNow (engine, options);
    // Without this, two empty results would pass the comparison below.
    EXPECT_FALSE (whole.clips.empty());
    EXPECT_EQ (describeClips (job.result()), describeClips (whole));
}

TEST_F (ClipPrepareJobTest, AJobDestroyedHalfWayLeavesNothingBehind)
{
    SteppingClock time { 0.0, 10.0 };
    // Held by pointer so that the destructor runs at a chosen point, before the checks on the
    // engine.
    auto job = std::make_unique<ClipPrepareJob> (engine, options, time.clock());
    job->step (8.0);
    // The first call made the plan and this one renders a slice, so the job is stopped at 0.075,
    // inside the melodic stage.
    job->step (8.0);
    ASSERT_GT (job->progress(), 0.0);
    ASSERT_LT (job->progress(), 0.6);

    job.reset();
    EXPECT_EQ (engine.pinnedSnapshot(), nullptr);
    EXPECT_TRUE (copyActivitySnapshot (engine.clipRenderStatus).jobs.empty());

    // The thread's chord-scale slot is free again: an override can be installed and removed.
    SelkorEngine::ChordScaleOverride scale;
    EXPECT_TRUE (SelkorEngine::setChordScaleOverrideForThread (&engine, &scale));
    // The slot must be cleared before the test ends: it belongs to the thread and would otherwise
    // keep a pointer to the local scale.
    SelkorEngine::setChordScaleOverrideForThread (&engine, nullptr);
}

TEST_F (ClipPrepareJobTest, TheResultStartsWithTheEnginesTempoMeterAndPresetName)
{
    bind (engine.cachedValues().timeSigNumerator, 0);
    bind (engine.cachedValues().timeSigDenominator, 8);
    ClipPrepareJob job (engine, options);

    // A numerator of 0 would give bars of no length.
    EXPECT_EQ (job.result().timeSigNumerator, 1) << "raised to 1";
    EXPECT_EQ (job.result().timeSigDenominator, 8);
    EXPECT_TRUE (job.result().clips.empty()) << "nothing is rendered before the first step";
    EXPECT_EQ (job.result().baseName, engine.presetManager->currentPresetName());
}
