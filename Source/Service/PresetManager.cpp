#include "PresetManager.h"

#include "SelkorEngine.h"

PresetManager::PresetManager (SelkorEngine& owner, int libraryKind)
    : engine (owner), kind (libraryKind)
{
}

void PresetManager::releaseListeners()
{
}

juce::String PresetManager::currentPresetName() const
{
    return engine.parameters.state[kind == presets ? selkor::ids::presetName : selkor::ids::patternName].toString();
}

void PresetManager::setCurrentPresetName (const juce::String& name, juce::UndoManager* undoManager)
{
    engine.parameters.state.setProperty (kind == presets ? selkor::ids::presetName : selkor::ids::patternName,
                                         name, undoManager);
}
