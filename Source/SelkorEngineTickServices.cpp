#include "SelkorEngine.h"

// The least each of these can do while the part of the program it belongs to is not here yet:
// there is no bond and no transport controls in the editor, so there is nothing to refresh or
// report.

void SelkorEngine::refreshEditorTransportControls() {}

BondTransport SelkorEngine::readBondTransport() const { return {}; }
bool SelkorEngine::bondPublishPending() const { return false; }
