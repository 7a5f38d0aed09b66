/*
 * Checks the list of running background jobs that a display can poll. Beginning a job adds an
 * entry and returns a handle, finishing one moves it to the "last finished" slot, and a counter
 * rises with each change so that a reader can spot news by comparing one number. Calls with an
 * unknown id also raise the counter but leave the jobs alone. The snapshot copies this state into
 * a value that later changes do not touch.
 */
#include "Service/Export/ClipRenderStatus.h"

#include <gtest/gtest.h>

TEST (ClipRenderStatus, JobsGetConsecutiveIdsAndTheFirstFinishedBecomesLastFinished)
{
    ClipRenderStatus status;
    auto first = status.beginJob ("Preparing clips", 1, 1);
    auto second = status.beginJob ("Loading styles", 2, 0);

    EXPECT_EQ (second.getId(), first.getId() + 1);
    EXPECT_EQ (status.getChangeCount(), 2);

    // Finished by id and not through the handle, which shows that the status itself does the work.
    status.finishJob (first.getId());

    const auto jobs = status.getJobs();
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_EQ (jobs[0].id, second.getId());
    EXPECT_EQ (jobs[0].label, "Loading styles");
    EXPECT_EQ (status.getLastFinished().id, first.getId());
    EXPECT_EQ (status.getLastFinished().label, "Preparing clips");
    EXPECT_EQ (status.getLastFinished().kind, 1);
    // Two begins and one finish make three.
    EXPECT_EQ (status.getChangeCount(), 3);
}

TEST (ClipRenderStatus, RenamingCountsOnlyRealChanges)
{
    ClipRenderStatus status;
    auto job = status.beginJob ("Preparing clips", 1, 1);
    const auto before = status.getChangeCount();

    status.setJobLabel (job.getId(), "Preparing clips");
    // Setting the label a job already has is not a change, so a reader is not woken for it.
    EXPECT_EQ (status.getChangeCount(), before);

    status.setJobLabel (job.getId(), "Loading presets");
    EXPECT_EQ (status.getChangeCount(), before + 1);
    EXPECT_EQ (status.getJobs()[0].label, "Loading presets");

    status.setJobLabel (job.getId() + 100, "Nobody");
    // One count for the real rename and one for the unknown id, which alters no label.
    EXPECT_EQ (status.getChangeCount(), before + 2);
}

TEST (ClipRenderStatus, ProgressIsClampedIntoZeroToOne)
{
    ClipRenderStatus status;
    auto job = status.beginJob ("Preparing clips", 1, 1);

    struct Case { float given, kept; };

    // NaN compares false with everything, so it can slip through a clamp made of plain
    // comparisons; here it has to come out as 0. Each case also counts as one change.
    for (auto c : { Case { -1.0f, 0.0f }, Case { 2.0f, 1.0f }, Case { 0.25f, 0.25f }, Case { std::nanf (""), 0.0f } })
    {
        SCOPED_TRACE (c.given);
        const auto before = status.getChangeCount();
        status.setProgress (job.getId(), c.given);
        EXPECT_EQ (status.getJobs()[0].progress, c.kept);
        EXPECT_EQ (status.getChangeCount(), before + 1);
    }

    const auto before = status.getChangeCount();
    status.setProgress (job.getId() + 1, 0.5f);
    // An unknown id raises the counter here as well.
    EXPECT_EQ (status.getChangeCount(), before + 1);
}

TEST (ClipRenderStatus, FinishingAnUnknownIdStillCountsAndChangesNothingElse)
{
    ClipRenderStatus status;
    auto job = status.beginJob ("Preparing clips", 1, 1);
    const auto before = status.getChangeCount();

    status.finishJob (job.getId() + 5);

    EXPECT_EQ (status.getChangeCount(), before + 1);
    EXPECT_EQ (status.getJobs().size(), 1u);
    // The finish time stays 0 until a job in the list has really been finished.
    EXPECT_EQ (status.getFinishedAt(), 0u);
}

TEST (ClipRenderStatus, ActivitySnapshotCopiesEverythingButTheNextId)
{
    ClipRenderStatus status;

    // The state before any job: an id of 0 and a time of 0 stand for "nothing finished yet".
    const auto empty = copyActivitySnapshot (status);
    EXPECT_TRUE (empty.jobs.empty());
    EXPECT_EQ (empty.changeCount, 0);
    EXPECT_EQ (empty.lastFinished.id, 0);
    EXPECT_TRUE (empty.lastFinished.label.isEmpty());
    EXPECT_EQ (empty.finishedAt, 0u);

    auto first = status.beginJob ("Preparing clips", 1, 1);
    auto second = status.beginJob ("Loading styles", 2, 0);
    status.setProgress (second.getId(), 0.5f);
    first.finish();

    // By now the counter stands at 4: two begins, one progress and one finish.
    const auto copy = copyActivitySnapshot (status);
    ASSERT_EQ (copy.jobs.size(), 1u);
    EXPECT_EQ (copy.jobs[0].label, "Loading styles");
    EXPECT_EQ (copy.jobs[0].progress, 0.5f);
    EXPECT_EQ (copy.changeCount, status.getChangeCount());
    EXPECT_EQ (copy.lastFinished.label, "Preparing clips");
    EXPECT_EQ (copy.finishedAt, status.getFinishedAt());

    // A later change shows in the counter of the next copy, not in this one.
    status.setJobLabel (second.getId(), "Loading chord styles");
    EXPECT_EQ (copyActivitySnapshot (status).changeCount, copy.changeCount + 1);
    // The copy holds its own job list, so the rename in the status does not show in it.
    EXPECT_EQ (copy.jobs[0].label, "Loading styles");
}
