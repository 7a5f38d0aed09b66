#include "SelkorEngine.h"

// The note keyboard that drives the user interface state: reads nothing and changes nothing.

void SelkorEngine::handleMidiUIstate() noexcept {}

