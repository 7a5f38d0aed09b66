#include "SelkorEngine.h"

// Stand-ins until the transport lands: the least that keeps the playing flag, the note release
// request and the tempo consistent for their callers.

void SelkorEngine::preparePlay() noexcept
{
    enginePlaying.store (true);
}

void SelkorEngine::prepareStop() noexcept
{
    enginePlaying.store (false);
}

void SelkorEngine::setHostTempo (double bpm) noexcept
{
    if (pinnedSnapshot() != nullptr)
        pendingTempo.store (bpm);
    else
        cachedValues.bpm.setValue ((float) bpm, nullptr);

    hostTransport.setTempo (bpm);
}

void SelkorEngine::releaseAllNotesSoon (int) noexcept
{
    releaseAllRequested.store (true);
}
