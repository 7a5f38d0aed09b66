#pragma once

#include <map>
#include <vector>

#include <juce_core/juce_core.h>

#include "ChordGenreTable.h"
#include "JsonSchemaValidator.h"

namespace Service
{
    /** A style id as a lookup found it: the canonical id, the flavour an alias carries, and
        whether an alias was used. All empty when nothing matched. */
    struct ResolvedStyleId
    {
        juce::String id;
        juce::String flavour;
        bool viaAlias = false;
    };

    /** The library of music styles: finds the style documents of the factory folder and the
        user folder, parses them, resolves inheritance, flavours and user patches, keeps the
        chord genre table, and answers lookups by style id or alias.

        Nothing is thrown out of it: problems with files end up in the status line. Lookups may
        run on any thread and hold the library lock shared; loading holds it exclusive. The
        lock is re-entrant, so lookups may call each other. */
    class StyleLoader
    {
    public:
        /** One accepted style file and its resolved forms. Copied by value. */
        struct Loaded
        {
            juce::String id;
            juce::File file;
            juce::String extends;
            /** Some other style extends it and its file name begins with "_". */
            bool isBase = false;
            bool isUser = false;
            /** "chord", "rhythm" or "melodic": the factory folder it came from; empty for a user
                style. */
            juce::String folderKind;
            bool isChord = false;
            bool hasRhythm = false;
            bool hasMelodic = false;
            /** As written in the file. */
            juce::var document;
            /** With its "extends" chain merged in; flavours are read from here. */
            juce::var merged;
            /** The patch of the flavour selected for this style, void when none. */
            juce::var flavourPatch;
            /** The object read from "<id>.user.json", void when none. */
            juce::var userPatch;
            /** merged, patched by flavourPatch and then userPatch: what every consumer uses. */
            juce::var resolved;
            /** Why the style is unusable; empty when it loaded cleanly. */
            juce::String error;
        };

        struct AliasTarget
        {
            juce::String styleId;
            juce::String flavour;
        };

        /** Keeps both folders and builds the built-in chord genre table; reads nothing yet. An
            empty user folder means there are no user styles and no user patches. */
        StyleLoader (const juce::File& factoryFolder, const juce::File& userFolder);

        /** (Re)loads the schema, the factory styles ("chord", "rhythm" and its direct
            subfolders, "melodic" and its direct subfolders), the user styles and every user
            patch, then resolves them. Returns the number of factory chord styles placed in the
            chord genre table. */
        int loadStyleLibrary();

        /** One line on the last load: what was loaded and every file or style left out. */
        juce::String statusText() const;

        //==============================================================================
        // Resolution

        /** Resolves every record in place: abstract bases, merged, flavourPatch, resolved, and
            the extends errors. */
        void resolveAll (juce::Array<Loaded>& records) const;

        /** The resolved document of a style; through an alias that carries a flavour, the
            merged document with that flavour's patch and then the user patch. Void when
            nothing matches. */
        juce::var resolvedDocument (const juce::String& idOrAlias) const;

        /** The merged document with the flavour an alias carries, without any user patch. Void
            when nothing matches. */
        juce::var documentBeforeUserPatch (const juce::String& idOrAlias) const;

        //==============================================================================
        // Lookups

        /** The record with exactly that id, or null. Takes no lock: the caller holds
            getLock() shared or exclusive while it uses the pointer. */
        const Loaded* findById (const juce::String& id) const;

        /** The record of that id, else of the alias of that text, or null; flavourOut (when
            given) is cleared and then receives the alias's flavour. Takes no lock, like
            findById. */
        const Loaded* find (const juce::String& idOrAlias, juce::String* flavourOut = nullptr) const;

        /** The canonical id of an id or alias with the alias's flavour. */
        ResolvedStyleId resolve (const juce::String& idOrAlias) const;

        /** Copies of all records, in load order. Their documents are shared with the
            library: read them, never change them in place. */
        juce::Array<Loaded> loadedStyles() const;

        /** The library lock, for callers of find and findById. */
        const juce::ReadWriteLock& getLock() const noexcept { return lock; }

        //==============================================================================
        // Chord genre table

        /** The trained chord model genre (0 to 11) of a row, or -1 outside the table. */
        int trainedGenreIndex (int row) const;

    private:
        /** What placing the chord styles into the table counted, for the status line. */
        struct ChordTableCounts
        {
            int factoryPlaced = 0, userAppended = 0, userPatched = 0, differFromBaked = 0;
        };

        void rebuildBakedTable();
        void refreshChordGenreNames();
        ChordTableCounts placeChordStyles (juce::StringArray& problems);

        void scanFolder (const juce::File& folder, bool isUser, juce::StringArray& problems,
                         const juce::String& folderKind);
        void readUserPatch (Loaded& record, juce::StringArray& problems) const;
        void registerAliases (const Loaded& record, const juce::var& aliasList,
                              const juce::String& flavour, juce::StringArray& problems);

        /** The file of that name in the user folder, or an empty File when the name is not a
            plain file name there (the one check for every user file named by an id). */
        juce::File userFileNamed (const juce::String& fileName) const;

        static void setFlags (Loaded& record);

        /** resolvedDocument with withUserPatch, documentBeforeUserPatch without. */
        juce::var documentThrough (const juce::String& idOrAlias, bool withUserPatch) const;

        juce::File factoryFolder;
        juce::File userFolder;
        JsonSchemaValidator validator;
        juce::String status;
        std::vector<ChordGenreRow> chordGenres;
        juce::Array<Loaded> styles;
        std::map<juce::String, juce::String> selectedFlavours;
        std::map<juce::String, int> userChangeCache;
        juce::CriticalSection userChangeCacheLock;
        juce::ReadWriteLock lock;
        // juce::String orders by code point, which is the byte order of UTF-8.
        std::map<juce::String, AliasTarget> aliases;

        JUCE_DECLARE_NON_COPYABLE (StyleLoader)
    };
}
