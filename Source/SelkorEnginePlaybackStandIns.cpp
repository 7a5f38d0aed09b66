#include "SelkorEngine.h"

// Block processing is not here yet: no keyboard drives the user interface state, the
// transport counts no steps, and every note release waits for the next block.

void SelkorEngine::handleMidiUIstate() noexcept {}

std::int64_t SelkorEngine::globalStepCounter() const noexcept
{
    return -1;
}

void SelkorEngine::releaseAllNotesSoon (int) noexcept
{
    releaseAllRequested.store (true);
}
