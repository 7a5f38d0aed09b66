/*
 * Checks that a job handle finishes its job exactly once, whether by an explicit call, by
 * assignment of another handle, or by going out of scope, and that a moved-from or empty handle
 * finishes nothing.
 */
#include "Service/Export/ClipRenderStatus.h"

#include <gtest/gtest.h>

TEST (ClipJobHandle, FinishesItsJobOnce)
{
    ClipRenderStatus status;
    auto handle = status.beginJob ("Preparing clips", 1, 1);
    const auto id = handle.getId();

    handle.finish();
    const auto afterFirst = status.getChangeCount();
    handle.finish();

    EXPECT_TRUE (status.getJobs().empty());
    EXPECT_EQ (status.getLastFinished().id, id);
    // ClipRenderStatus raises its counter even for an unknown id, so an unchanged count shows that
    // the second finish() never reached it.
    EXPECT_EQ (status.getChangeCount(), afterFirst);
    EXPECT_FALSE (handle.isActive());
}

TEST (ClipJobHandle, ReplacingALiveHandleFinishesTheOldJobFirst)
{
    ClipRenderStatus status;
    auto handle = status.beginJob ("Preparing clips", 1, 1);
    const auto oldId = handle.getId();

    // The right side runs first, so the new job exists before the assignment ends the old one, and
    // the two ids differ.
    handle = status.beginJob ("Preparing clips", 1, 1);

    const auto jobs = status.getJobs();
    ASSERT_EQ (jobs.size(), 1u);
    EXPECT_EQ (jobs[0].id, handle.getId());
    EXPECT_NE (handle.getId(), oldId);
    EXPECT_EQ (status.getLastFinished().id, oldId);
}

TEST (ClipJobHandle, DroppingAHandleFinishesItsJobAndAMovedFromHandleFinishesNothing)
{
    ClipRenderStatus status;

    {
        auto handle = status.beginJob ("Preparing clips", 1, 1);
        // Both handles are destroyed at the end of this block, but only the new owner still has a
        // job to finish.
        ClipJobHandle taken (std::move (handle));
        EXPECT_FALSE (handle.isActive());
        EXPECT_EQ (status.getJobs().size(), 1u);
    }

    EXPECT_TRUE (status.getJobs().empty());

    ClipJobHandle empty;
    empty.finish();
    EXPECT_FALSE (empty.isActive());
}
