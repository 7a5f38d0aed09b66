#include "SelkorEngine.h"

// Stand-ins until the snapshot pool lands: a waiting snapshot is one flag, a build only counts.
// The tick calls these exactly as it will call the pool.

void SelkorEngine::buildSnapshot (bool asPending)
{
    ++standInSnapshotBuilds;

    if (asPending)
        standInSnapshotWaiting.store (true);
}

bool SelkorEngine::takePendingSnapshot() noexcept
{
    if (! standInSnapshotWaiting.exchange (false))
        return false;

    snapshotSwapped.store (true);
    return true;
}

bool SelkorEngine::hasPendingSnapshot() const noexcept
{
    return standInSnapshotWaiting.load();
}
