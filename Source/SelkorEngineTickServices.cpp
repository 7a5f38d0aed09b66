#include "SelkorEngine.h"

// The least each of these can do while the part of the program it belongs to is not here yet:
// there are no input device slots, no channel mask, no style-origin record, no bond and no
// transport controls in the editor, so there is nothing to reset, refresh or report.

void SelkorEngine::resetInputNoteSlots() {}
void SelkorEngine::updateUsedChannelMask (int) {}
void SelkorEngine::refreshStyleOrigin() {}
void SelkorEngine::refreshEditorTransportControls() {}

SelkorEngine::BondTransportView SelkorEngine::readBondTransport() const { return {}; }
bool SelkorEngine::bondPublishPending() const { return false; }
