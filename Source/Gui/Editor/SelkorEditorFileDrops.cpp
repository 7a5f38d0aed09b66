#include "SelkorEditor.h"

#include "Gui/Dock/MidiImportDialog.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Service/MidiImport/MidiFileReader.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
    // The same cap as the pattern store's counter: " #01" .. " #9999".
    constexpr int selkorFileDropsMaxCounter = 9999;

    bool selkorFileDropsBeginsWithDeclaration (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        char start[5] {};
        return stream.openedOk() && stream.read (start, 5) == 5 && std::memcmp (start, "<?xml", 5) == 0;
    }

    /** Writes the bytes to a new temporary file in the folder; the empty file on failure. */
    juce::File selkorFileDropsWriteTemporary (const juce::File& folder, const juce::MemoryBlock& bytes)
    {
        const auto temporary = folder.getNonexistentChildFile (".dropped", ".tmp", false);
        bool written = false;

        {
            juce::FileOutputStream stream (temporary);
            written = stream.openedOk() && stream.write (bytes.getData(), bytes.getSize());

            if (written)
            {
                stream.flush();
                written = stream.getStatus().wasOk();
            }
        }

        if (! written)
        {
            temporary.deleteFile();
            return {};
        }

        return temporary;
    }

    /** Gives the written file the target's name only while no file holds that name: a link
        fails instead of replacing what exists. 1 placed, 0 the name is taken, -1 failed. */
    int selkorFileDropsPlaceWithoutReplacing (const juce::File& temporary, const juce::File& target)
    {
        if (::link (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return 1;

        return errno == EEXIST ? 0 : -1;
    }
}

//==============================================================================
SelkorEditor::DroppedFileKind SelkorEditor::classifyDroppedFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return DroppedFileKind::none;

    if (Service::MidiImport::isMidiFileName (file))
        return DroppedFileKind::midi;

    // The bounded reader checks size, well-formedness and nesting before any parser reads it.
    if (! selkorFileDropsBeginsWithDeclaration (file))
        return DroppedFileKind::none;

    const auto tree = Service::presetfiles::readLibraryTree (file, Service::presetfiles::maxPresetFileBytes);

    if (! tree.isValid() || ! tree.hasType (selkor::stateType))
        return DroppedFileKind::none;

    if (tree.getNumChildren() == 1)
    {
        const auto fitsPatternCap = file.getSize() <= Service::presetfiles::maxPatternFileBytes;
        return getMelodicPattern (tree).isValid() && fitsPatternCap ? DroppedFileKind::pattern : DroppedFileKind::none;
    }

    return tree.getNumChildren() > 1 ? DroppedFileKind::preset : DroppedFileKind::none;
}

juce::File SelkorEditor::copyIntoFolderUnderFreeName (const juce::File& source, const juce::File& folder)
{
    // The dropped name is outside input: a plain file name that must stay inside the folder.
    const auto base = juce::File::createLegalFileName (source.getFileNameWithoutExtension()).trim();

    if (base.isEmpty() || Service::presetfiles::nameRefusal (base).isNotEmpty() || ! folder.isDirectory())
        return {};

    juce::MemoryBlock bytes;

    if (source.getSize() > Service::presetfiles::maxPresetFileBytes || ! source.loadFileAsData (bytes))
        return {};

    const auto temporary = selkorFileDropsWriteTemporary (folder, bytes);

    if (temporary == juce::File())
        return {};

    juce::File placed;

    for (int counter = 0; counter <= selkorFileDropsMaxCounter; ++counter)
    {
        const auto name = counter == 0 ? base : base + juce::String::formatted (" #%02d", counter);
        const auto target = Service::presetfiles::containedFile (folder, name + ".slk");

        if (target == juce::File())
            break;

        if (target.exists())
            continue;

        const auto outcome = selkorFileDropsPlaceWithoutReplacing (temporary, target);

        if (outcome == 1)
            placed = target;

        if (outcome != 0)
            break;
    }

    temporary.deleteFile();
    return placed;
}

//==============================================================================
bool SelkorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.isEmpty())
        return false;

    for (const auto& path : files)
        if (! juce::File::isAbsolutePath (path) || classifyDroppedFile (juce::File (path)) == DroppedFileKind::none)
            return false;

    return true;
}

void SelkorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
    {
        if (! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        switch (const auto kind = classifyDroppedFile (file))
        {
            case DroppedFileKind::midi:    Gui::MidiImportDialog::openFile (*this, engine, file); break;
            case DroppedFileKind::pattern:
            case DroppedFileKind::preset:  takeDroppedStateFile (file, kind); break;
            case DroppedFileKind::none:    break;
        }
    }
}

void SelkorEditor::takeDroppedStateFile (const juce::File& file, DroppedFileKind kind)
{
    auto* manager = kind == DroppedFileKind::pattern ? engine.patternManager.get() : engine.presetManager.get();

    if (manager == nullptr)
        return;

    const auto copy = copyIntoFolderUnderFreeName (file, manager->getFolders().own);

    if (copy == juce::File())
        return;

    // The library lists a user preset as "User\<name>" and a pattern by its name alone: the
    // current name must be the listed one, or the preset list and previous/next lose their place.
    const auto name = kind == DroppedFileKind::pattern ? copy.getFileNameWithoutExtension()
                                                       : "User\\" + copy.getFileNameWithoutExtension();
    manager->loadPresetFile (name, copy);
    manager->setCurrentPresetName (name, nullptr);

    if (kind == DroppedFileKind::pattern)
        Gui::refreshPhraseListOf (this);
    else
        topItems.refreshPresetList();
}
