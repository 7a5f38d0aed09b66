#pragma once

class SelkorEngine;
class SelkorEditor;

/** The editor's copy and paste of presets, patterns and phrases through the system clipboard.
    Copies and pastes nothing. Message thread. */
class CopyPasteManager
{
public:
    CopyPasteManager (SelkorEngine& engineToUse, SelkorEditor& editorToUse) : engine (engineToUse), editor (editorToUse) {}

private:
    SelkorEngine& engine;
    SelkorEditor& editor;
};
