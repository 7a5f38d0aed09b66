#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"

void SelkorEngine::refreshEditorTransportControls()
{
    if (auto* editor = dynamic_cast<SelkorEditor*> (processor.getActiveEditor()))
        editor->refreshTransportControls();
}

