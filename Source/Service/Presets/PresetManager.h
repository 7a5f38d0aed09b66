#pragma once

#include "Service/UserSettings.h"

#include <juce_data_structures/juce_data_structures.h>

class SelkorEngine;

namespace selkor::ids
{
    // Preset, pattern and favourites files: their root's authorship and the favourites list.
    inline const juce::Identifier date { "date" };                // the file's root: local time of writing, ISO 8601
    inline const juce::Identifier user { "user" };                // the file's root: the author's name, "Anonymous" when none
    inline const juce::Identifier email { "email" };              // the file's root: the author's e-mail address, absent when none
    inline const juce::Identifier favorites { "favorites" };      // the favourites file's list
    inline const juce::Identifier favorite { "favorite" };        // one favourite pattern, its name in "pattern"
}

/** The engine's access to one library of files: the presets (kind 0; whole states) or the
    patterns (kind 1; one melodic line each), both XML text with the extension ".slk" (".xml" is
    read too). It knows where the files lie, turns names into files, lists, steps through,
    loads, saves and deletes them, keeps the current name in the engine's state and, for
    patterns, the favourites.

    A name is a path relative to a library folder without extension, "\" (or "/") between its
    folders; a preset name may begin with "Factory\", "Tandrel\" or "User\", which chooses the
    folder. Names come from outside (a loaded file, a paste, a menu), so every lookup checks
    them: a name with an empty, "." or ".." segment, a leading separator or a drive prefix, or
    whose file would lie outside its folder, is refused with one log line and nothing is
    read, written or deleted. Message thread. */
class PresetManager
{
public:
    static constexpr int presets = 0;
    static constexpr int patterns = 1;

    /** The library's folders: own (saved to: the user preset folder or the pattern folder);
        for presets also the read-only factory folder and the companion (Tandrel) folder. */
    struct Folders
    {
        juce::File own, factory, companion;
    };

    /** The user's files folder: ~/.config/Ulmora/Selkor on Linux. */
    static juce::File userFilesFolder();

    /** The folders of a library: the user folder userBase/Presets/User, the companion folder
        userBase/Presets/Tandrel and the pattern folder userBase/Patterns, or root/User,
        root/Tandrel and root/Patterns when presetsRoot is an absolute path (a relative one is
        ignored); the factory folder resources/Presets/Factory when it is a folder, else
        resources/Presets, whatever the root. */
    static Folders defaultFolders (int kind, const juce::String& presetsRoot, const juce::File& resources,
                                   const juce::File& userBase);

    /** A library in the default folders for the engine's launch options. */
    PresetManager (SelkorEngine& owner, int kind);
    PresetManager (SelkorEngine& owner, int kind, const Folders& folders);

    /** Takes other folders (tests use temporary ones) and creates the own folder when missing
        (a failure is not reported). */
    void setFolders (const Folders& folders);
    const Folders& getFolders() const noexcept { return folders; }

    int getKind() const noexcept { return kind; }

    //==============================================================================
    /** The name of the current preset ("presetName") or pattern ("patternName") in the engine's
        state; setting it with an undo manager records it in the open transaction. */
    juce::String currentPresetName() const;
    void setCurrentPresetName (const juce::String& name, juce::UndoManager* undoManager);
    void clearCurrentPresetName() { setCurrentPresetName ({}, nullptr); }
    bool hasCurrentPreset() const { return currentPresetName().isNotEmpty(); }

    /** The file resolvePresetFile finds for the current name or, when none, the own folder's
        file of that name with ".slk"; the empty file when the name is refused. */
    juce::File currentPresetFile() const;

    /** The existing file of a name, or the empty file: presets in the folder the prefix chooses
        (the user folder without one), then in the factory folder (the whole name, then the name
        without its prefix); ".slk" before ".xml". */
    juce::File resolvePresetFile (const juce::String& name) const;

    /** Every name of the library, sorted without regard to case: presets as "Factory\..." and
        "User\...", patterns without prefix. */
    juce::StringArray listPresetFiles() const;

    /** The names under one folder, each with prefix and "\" in front when prefix is not empty. */
    juce::StringArray findPresetNames (const juce::File& folder, const juce::String& prefix) const;

    /** Loads the entry after (before) the current name, wrapping around; returns its index, or
        -1 for an empty list. */
    int loadNextPreset();
    int loadPreviousPreset();

    //==============================================================================
    /** Saves the whole state under the name (presets) or the A side as a pattern file
        (patterns, the name ignored). Returns the written file's full path (for a pattern its
        name), or an empty text when nothing was written; a refusal or a failed write is logged
        and shown as a toast. */
    juce::String savePreset (const juce::String& name);

    /** Loads a named file (or the given file under that name): a preset as the whole state, a
        pattern into the melodic line; then the name becomes current. A missing file writes one
        log line; a file that is not this program's XML is ignored. */
    void loadPresetFile (const juce::String& name, const juce::File& file = {});

    /** Loads a file from anywhere (dropped or named on the command line) under its file name
        without extension. */
    void loadPresetFromFile (const juce::File& file);

    /** Loads an absolute path as loadPresetFromFile does, any other text as a library name. */
    void loadPresetNamed (const juce::String& fileName);

    /** Deletes the named file; factory presets are refused with a log line. Success clears the
        current name; a failure is logged and shown as a toast. */
    void deletePreset (const juce::String& name);

    /** Deletes every listed name that is not a favourite (pattern library). */
    void deleteNonFavourites();

    //==============================================================================
    // Favourites (pattern library): the file "favorites.slk" in the pattern folder.

    /** Adds the current name to the favourites (add) or takes it out, then rewrites the file. */
    void setFavourite (bool add);

    /** Whether the name (the current name when empty) is a favourite. */
    bool isFavourite (const juce::String& name) const;

    /** Reads the favourites file into the list; a missing or unreadable file gives an empty list. */
    void loadFavourites();

    /** Writes the list to the favourites file; false (with a log line) when that failed. */
    bool writeFavourites();

    const juce::StringArray& getFavourites() const noexcept { return favourites; }

    /** Frees the name lists, as the manager's destruction does. */
    void releaseNameLists();

    /** Lets go of every listener before the engine deletes the manager. */
    void releaseListeners();

    /** The file name of the favourites file in the pattern folder. */
    static constexpr const char* favouritesFileName = "favorites.slk";

private:
    /** The preset document of the live state: a copy with the ledger written, "version"
        2.0.0, "future" synced with the PATTERN parameter, unassigned automation lanes pruned,
        no "virgin" and no "unifiedLocal", upgraded to the current layout; then "rigs",
        "pluginStates" and the authorship. Null when the state cannot be copied. */
    std::unique_ptr<juce::XmlElement> createPresetXml();

    /** The factory folder holds the file and neither the user nor the companion folder does:
        the fallback factory folder "Presets" holds "Presets/User". */
    bool isFactoryFile (const juce::File& file) const;

    /** resolvePresetFile for one operation: a refused name writes one line naming the
        operation and sets refused. */
    juce::File resolveFor (const char* operation, const juce::String& name, bool& refused) const;

    juce::File favouritesFile() const { return folders.own.getChildFile (favouritesFileName); }
    int loadStep (int direction);

    SelkorEngine& engine;
    const int kind;
    Folders folders;
    juce::StringArray favourites;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

namespace Service::presetfiles
{
    /** The file a stored path text names: an absolute path (or one from "~") with its "." and
        ".." resolved by the text alone, ".." above the root staying at the root. An empty or
        relative text names no file and gives the empty file: a relative path means nothing
        without a folder, and the host's working folder is not one. */
    juce::File toFile (const juce::String& pathText);

    /** Why a library name is not a plain relative name (empty segment, ".", "..", a leading
        separator, a drive prefix "X:"), in a few words; empty when it is one. Both "\" and "/"
        separate folders. A juce::String ends at its first NUL, so it never holds one. */
    juce::String nameRefusal (const juce::String& name);

    /** The file under folder for a checked relative name, "\" turned into "/", or the empty
        file when it would not lie inside the folder once links are resolved. */
    juce::File containedFile (const juce::File& folder, const juce::String& relativePath);

    /** The pattern stamp of a "generated" text: cut before the offset's "+" (and the last digit
        of the milliseconds), "T" to " ", ":" to ".", then " A" for side 1 or " B" for side 2. */
    juce::String patternStamp (const juce::String& generated, int side);

    /** The base length of a stamp, to which a collision cuts it: 22, 24 with a side letter. */
    int patternStampBaseLength (int side);

    /** The author written into preset and pattern files: "author/name" and "author/email" of
        the user's own settings (empty unless the user set them), never the system account. The
        melodic generators take it from here too. */
    struct AuthorIdentity
    {
        juce::String name, email;
    };

    AuthorIdentity authorIdentity (UserSettings& settings);

    /** Sets "date" (local ISO 8601 with milliseconds and offset), "user" (the author's name,
        "Anonymous" when none) and "email" (left out when none) as the element's last attributes. */
    void stampAuthorship (juce::XmlElement& root, const AuthorIdentity& author);

    /** Reads a library file's XML through the bounded reader: null (with one log line naming
        the file and the problem) when it is larger than maxBytes or the reader refuses it; null
        without a line when it holds no "<?xml" or cannot be read. */
    std::unique_ptr<juce::XmlElement> readLibraryXml (const juce::File& file, juce::int64 maxBytes);

    /** As readLibraryXml, into the tree juce::ValueTree::fromXml makes of it (read straight from
        the text); an invalid tree where readLibraryXml gives null. */
    juce::ValueTree readLibraryTree (const juce::File& file, juce::int64 maxBytes);

    /** Caps on library files read: a preset holds a whole state (about 120 MB with 128 full
        variants), a pattern or the favourites far less. */
    inline constexpr juce::int64 maxPresetFileBytes = (juce::int64) 512 * 1024 * 1024;
    inline constexpr juce::int64 maxPatternFileBytes = (juce::int64) 16 * 1024 * 1024;
}
