/*
 * Passes a transport refresh to the active editor, if there is one.
 */
#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"

void SelkorEngine::refreshEditorTransportControls()
{
    if (auto* editor = activeEditor())
        editor->refreshTransportControls();
}

