#include "SelkorEngine.h"

// Block processing is not here yet: no keyboard drives the user interface state and the
// transport counts no steps.

void SelkorEngine::handleMidiUIstate() noexcept {}

std::int64_t SelkorEngine::globalStepCounter() const noexcept
{
    return -1;
}
