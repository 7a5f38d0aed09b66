#include "SelkorEngine.h"

// The editor shows no transport controls and this instance is bonded to no other, so there is
// nothing to refresh, the bond's transport reads as stopped and nothing waits to be published.

void SelkorEngine::refreshEditorTransportControls() {}

BondTransport SelkorEngine::readBondTransport() const { return {}; }
bool SelkorEngine::bondPublishPending() const { return false; }
