/*
 * Ties a job to the lifetime of a handle: the handle holding the list pointer finishes the job,
 * and a move empties its source, so the job ends once.
 */
#include "Service/Export/ClipJobHandle.h"
#include "Service/Export/ClipRenderStatus.h"

#include <utility>

ClipJobHandle::ClipJobHandle (ClipRenderStatus& listToUse, std::int32_t jobId) noexcept
    : list (&listToUse), id (jobId)
{
}

ClipJobHandle::~ClipJobHandle()
{
    finish();
}

ClipJobHandle::ClipJobHandle (ClipJobHandle&& other) noexcept
    : list (std::exchange (other.list, nullptr)), id (other.id)
{
}

ClipJobHandle& ClipJobHandle::operator= (ClipJobHandle&& other) noexcept
{
    if (this != &other)
    {
        finish();
        list = std::exchange (other.list, nullptr);
        id = other.id;
    }

    return *this;
}

void ClipJobHandle::finish()
{
    // The pointer is cleared before the call, so a repeated finish() finds null.
    if (auto* spent = std::exchange (list, nullptr))
        spent->finishJob (id);
}
