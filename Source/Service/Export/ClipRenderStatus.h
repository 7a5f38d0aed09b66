#pragma once

#include "Service/Export/ClipJobHandle.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** One running job of a ClipRenderStatus. */
struct ClipJob
{
    std::int32_t id = 0;
    juce::String label;        // shown to the user; loading jobs begin with "Loading "
    std::int32_t kind = 0;     // first number given by the starter
    float progress = 0.0f;     // 0 to 1
    std::int32_t extra = 0;    // second number given by the starter
};

/** A copy of a ClipRenderStatus taken in one piece, for displays that must not hold its lock
    while they paint. Starts with the list's own defaults. */
struct ClipActivitySnapshot
{
    std::vector<ClipJob> jobs;         // running jobs, in start order
    std::int32_t changeCount = 0;      // the list's change counter when the copy was taken
    ClipJob lastFinished;
    juce::uint32 finishedAt = 0;
};

/** The engine's list of jobs running right now (clip preparation, loading), for the toolbar's
    activity display and the panels' progress.

    Readers poll the change counter instead of being notified: it is raised after every change,
    once the lock has been released, so a reader that sees a new count and then takes the lock
    sees the change. Any thread; nothing here waits for anything but the lock. */
class ClipRenderStatus
{
public:
    ClipRenderStatus() = default;

    /** Appends a job with progress 0 and returns the handle that will finish it. */
    ClipJobHandle beginJob (const juce::String& label, std::int32_t kind, std::int32_t extra);

    /** Renames a job. Renaming to the label it has already leaves the counter alone; an id that
        is not in the list still counts as a change. */
    void setJobLabel (std::int32_t id, const juce::String& label);

    /** Sets a job's progress, clamped to 0..1; the counter is raised even when the id is unknown. */
    void setProgress (std::int32_t id, float progress);

    /** Moves a job into lastFinished with the current millisecond timer and removes it, keeping
        the order of the rest; the counter is raised even when the id is unknown. */
    void finishJob (std::int32_t id);

    /** The running jobs, in start order. */
    std::vector<ClipJob> getJobs() const;

    /** The job that finished most recently (all zero before the first). */
    ClipJob getLastFinished() const;

    /** The millisecond timer when lastFinished finished. */
    juce::uint32 getFinishedAt() const;

    std::int32_t getChangeCount() const noexcept { return changes.load(); }

private:
    friend ClipActivitySnapshot copyActivitySnapshot (const ClipRenderStatus&);

    void noteChange() noexcept { changes.fetch_add (1); }

    juce::CriticalSection lock;
    std::vector<ClipJob> jobs;
    ClipJob lastFinished;
    juce::uint32 finishedAt = 0;
    std::int32_t nextId = 0;
    std::atomic<std::int32_t> changes { 0 };

    JUCE_DECLARE_NON_COPYABLE (ClipRenderStatus)
};

/** Everything the list holds but its next id, copied under its lock, the change counter
    included, so the copy and its counter belong together. Any thread. */
ClipActivitySnapshot copyActivitySnapshot (const ClipRenderStatus& status);
