#pragma once

#include "SelkorEngine.h"

/** Pins an engine's snapshot for one block or one MIDI message and restores whatever the thread
    had pinned of that engine before, so a nested use on the same thread leaves the outer pin
    intact (also when the scope is left early). Audio and MIDI threads. */
class ScopedSnapshotPin
{
public:
    explicit ScopedSnapshotPin (SelkorEngine& owner) noexcept
        : engine (owner), saved (owner.suspendPin())
    {
        engine.pinSnapshot();
    }

    ~ScopedSnapshotPin()
    {
        engine.unpinSnapshot();
        engine.resumePin (saved);
    }

    /** The pinned snapshot; null when the thread reads the live values this time. */
    const EngineSnapshot* snapshot() const noexcept { return engine.pinnedSnapshot(); }

private:
    SelkorEngine& engine;
    const SelkorEngine::SnapshotPin saved;

    JUCE_DECLARE_NON_COPYABLE (ScopedSnapshotPin)
};
