#include "PresetManager.h"

#include "SelkorEngine.h"
#include "StateBlock.h"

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

void PresetManager::loadPresetNamed (const juce::String& fileName)
{
    // A preset file holds a whole state; a larger file is not one this program wrote.
    constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;

    const auto file = juce::File::isAbsolutePath (fileName) ? juce::File (fileName) : juce::File();
    juce::MemoryBlock data;

    if (file == juce::File() || ! file.existsAsFile() || file.getSize() > maxPresetFileBytes
        || ! file.loadFileAsData (data))
    {
        SelkorEngine::logMessage ("loadPresetNamed: %s was not read", fileName.toRawUTF8());
        return;
    }

    // The file holds the state's XML text: it is read as a host's block of that text would be,
    // within the same bounds. A file that already is such a block is read as it is.
    constexpr int stateBlockMagic = 0x21324356;

    if (data.getSize() < 4 || (int) juce::ByteOrder::littleEndianInt (data.getData()) != stateBlockMagic)
    {
        juce::MemoryOutputStream block;
        block.writeInt (stateBlockMagic);
        block.writeInt ((int) data.getSize() + 1);
        block.write (data.getData(), data.getSize());
        block.writeByte (0);
        data = block.getMemoryBlock();
    }

    auto tree = selkor::stateblock::readTree (data.getData(), (int) data.getSize());

    if (! tree.isValid() || ! selkor::stateblock::hasRootType (tree, selkor::stateType))
    {
        SelkorEngine::logMessage ("loadPresetNamed: %s holds no Selkor state", fileName.toRawUTF8());
        return;
    }

    engine.loadState (tree, "preset", file.getFullPathName(), false, false, true,
                      file.getFileNameWithoutExtension(), false, true);
}
