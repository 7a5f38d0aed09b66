#pragma once

#include <cstdint>

class ClipRenderStatus;

/** Ends a job of a ClipRenderStatus when it is finished, overwritten or dropped, so a job can
    never outlive the code that started it. Movable, not copyable. Any thread; one handle is used
    by one thread at a time. */
class ClipJobHandle
{
public:
    ClipJobHandle() = default;
    ClipJobHandle (ClipRenderStatus& list, std::int32_t jobId) noexcept;
    ~ClipJobHandle();

    ClipJobHandle (ClipJobHandle&& other) noexcept;

    /** Finishes the job this handle still names before it takes over the other's job. */
    ClipJobHandle& operator= (ClipJobHandle&& other) noexcept;

    /** Finishes the job once; later calls, and calls on an empty handle, do nothing. */
    void finish();

    bool isActive() const noexcept { return list != nullptr; }
    std::int32_t getId() const noexcept { return id; }

private:
    ClipRenderStatus* list = nullptr;
    std::int32_t id = 0;

    ClipJobHandle (const ClipJobHandle&) = delete;
    ClipJobHandle& operator= (const ClipJobHandle&) = delete;
};
