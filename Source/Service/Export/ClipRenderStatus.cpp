/*
 * Keeps the running jobs in one vector behind a lock. beginJob adds an entry under a fresh id,
 * setJobLabel and setProgress look it up by that id, and finishJob takes it out and remembers it
 * as the last finished. The getters return copies, so callers hold no reference into the list once
 * the lock is released.
 */
#include "Service/Export/ClipRenderStatus.h"

#include <algorithm>
#include <cmath>

ClipJobHandle ClipRenderStatus::beginJob (const juce::String& label, std::int32_t kind, std::int32_t extra)
{
    std::int32_t id = 0;

    {
        const juce::ScopedLock scope (lock);
        // Taking the id and appending under one lock gives concurrent starters different ids and
        // keeps the list in id order. The first id is 0, so 0 is a real job.
        id = nextId++;
        jobs.push_back ({ id, label, kind, 0.0f, extra });
    }

    noteChange();
    return { *this, id };
}

void ClipRenderStatus::setJobLabel (std::int32_t id, const juce::String& label)
{
    {
        const juce::ScopedLock scope (lock);

        for (auto& job : jobs)
        {
            if (job.id == id)
            {
                if (job.label == label)
                    return;

                job.label = label;
                break;
            }
        }
    }

    noteChange();
}

void ClipRenderStatus::setProgress (std::int32_t id, float progress)
{
    {
        const juce::ScopedLock scope (lock);

        // A progress that is not a number reads as not started rather than breaking the bar.
        const auto clamped = std::isnan (progress) ? 0.0f : juce::jlimit (0.0f, 1.0f, progress);

        for (auto& job : jobs)
            if (job.id == id)
                job.progress = clamped;
    }

    noteChange();
}

void ClipRenderStatus::finishJob (std::int32_t id)
{
    {
        const juce::ScopedLock scope (lock);
        const auto found = std::find_if (jobs.begin(), jobs.end(), [id] (const ClipJob& job) { return job.id == id; });

        if (found != jobs.end())
        {
            // The copy must come before the erase, which invalidates found. An unknown id leaves
            // the last finished job as it was.
            lastFinished = *found;
            finishedAt = juce::Time::getMillisecondCounter();
            jobs.erase (found);
        }
    }

    noteChange();
}

std::vector<ClipJob> ClipRenderStatus::getJobs() const
{
    const juce::ScopedLock scope (lock);
    return jobs;
}

ClipJob ClipRenderStatus::getLastFinished() const
{
    const juce::ScopedLock scope (lock);
    return lastFinished;
}

juce::uint32 ClipRenderStatus::getFinishedAt() const
{
    const juce::ScopedLock scope (lock);
    return finishedAt;
}

ClipActivitySnapshot copyActivitySnapshot (const ClipRenderStatus& status)
{
    ClipActivitySnapshot copy;
    const juce::ScopedLock scope (status.lock);
    copy.jobs = status.jobs;
    // Writers raise the counter after releasing the lock, so this copy may hold a change its count
    // does not include yet. That costs a poller one extra refresh, whereas a count whose change is
    // absent cannot occur.
    copy.changeCount = status.changes.load();
    copy.lastFinished = status.lastFinished;
    copy.finishedAt = status.finishedAt;
    return copy;
}
