#pragma once

#include <juce_data_structures/juce_data_structures.h>

class SelkorEngine;

/** The engine's access to one library of files: the presets (kind 0) or the patterns (kind 1).

    It reads and writes no folder: it keeps the current name in the engine's state. Message thread. */
class PresetManager
{
public:
    static constexpr int presets = 0;
    static constexpr int patterns = 1;

    PresetManager (SelkorEngine& owner, int kind);

    int getKind() const noexcept { return kind; }

    /** The name of the current preset ("presetName") or pattern ("patternName") in the engine's
        state; setting it with an undo manager records it in the open transaction. */
    juce::String currentPresetName() const;
    void setCurrentPresetName (const juce::String& name, juce::UndoManager* undoManager);

    /** Loads the saved state in the file at an absolute path (the standalone program's
        command-line ".slk"); a file that is missing, too large or not a Selkor state changes
        nothing and writes one line. Message thread. */
    void loadPresetNamed (const juce::String& fileName);

    /** Lets go of every listener before the engine deletes the manager. */
    void releaseListeners();

private:
    SelkorEngine& engine;
    int kind;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
