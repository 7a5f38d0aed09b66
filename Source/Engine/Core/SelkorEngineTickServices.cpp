#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"

// This instance is bonded to no other: the bond's transport reads as stopped and nothing waits
// to be published.

void SelkorEngine::refreshEditorTransportControls()
{
    if (auto* editor = dynamic_cast<SelkorEditor*> (processor.getActiveEditor()))
        editor->refreshTransportControls();
}

BondTransport SelkorEngine::readBondTransport() const { return {}; }
bool SelkorEngine::bondPublishPending() const { return false; }
