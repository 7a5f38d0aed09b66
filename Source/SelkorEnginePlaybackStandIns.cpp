#include "SelkorEngine.h"

// The note keyboard that drives the user interface state is not here yet.

void SelkorEngine::handleMidiUIstate() noexcept {}

