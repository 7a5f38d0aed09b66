#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "Service/Chords/ChordGenreTable.h"
#include "Service/Styles/JsonSchemaValidator.h"

namespace Service
{
    /** A style id as a lookup found it: the canonical id, the flavour an alias carries, and
        whether an alias was used. All empty when nothing matched. */
    struct ResolvedStyleId
    {
        juce::String id;
        juce::String flavour;
        bool viaAlias = false;

        /** Something matched: the id is never empty then. */
        bool found() const noexcept { return id.isNotEmpty(); }
    };

    /** How far a user's changes to a style go. */
    enum UserChangeKind
    {
        userChangeNone = 0,
        /** Only knobs and descriptive data differ. */
        userChangePatch = 1,
        /** The grammar itself differs. */
        userChangeStyle = 2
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

        /** Raised by every loadStyleLibrary, so that readers can tell a reload happened. Any thread. */
        std::uint32_t reloadGeneration() const noexcept { return reloads.load (std::memory_order_acquire); }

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

        /** Runs fn (const Loaded* record, const juce::String& aliasFlavour) under the shared
            lock with the record of an id or alias (null when nothing matches) and returns what
            fn returns. The record is valid only during the call: clone what must outlive it. */
        template <typename Function>
        auto withStyle (const juce::String& idOrAlias, Function&& fn) const
        {
            const juce::ScopedReadLock readLock (lock);
            juce::String aliasFlavour;
            const auto* record = find (idOrAlias, &aliasFlavour);
            return fn (record, static_cast<const juce::String&> (aliasFlavour));
        }

        /** As withStyle for an exact id, without aliases: fn (const Loaded* record). */
        template <typename Function>
        auto withStyleById (const juce::String& id, Function&& fn) const
        {
            const juce::ScopedReadLock readLock (lock);
            return fn (findById (id));
        }

        /** The canonical id of an id or alias with the alias's flavour; the empty value (not
            found()) for an empty or unknown text. */
        ResolvedStyleId resolve (const juce::String& idOrAlias) const;

        /** The flavour an alias carries, else the flavour selected for the style, else empty. */
        juce::String defaultFlavour (const juce::String& idOrAlias) const;

        /** The ids of the style's flavours (inherited ones included), in document order. */
        juce::StringArray flavourIds (const juce::String& idOrAlias) const;

        /** The flavour's "name", trimmed, when that is non-empty text; else the display words of
            the flavour id (also for an unknown style); empty for an empty flavour id. */
        juce::String flavourName (const juce::String& idOrAlias, const juce::String& flavourId) const;

        /** The resolved document's "name"; empty when absent or unknown. */
        juce::String styleName (const juce::String& idOrAlias) const;

        /** The resolved document's meta.description; empty when absent or unknown. */
        juce::String styleDescription (const juce::String& idOrAlias) const;

        /** A copy of the document as written in its file; void when unknown. */
        juce::var writtenDocument (const juce::String& idOrAlias) const;

        /** A copy of the style's user patch; void when it has none or is unknown. */
        juce::var userPatch (const juce::String& idOrAlias) const;

        /** Usable styles with a rhythm part (no abstract bases, no errors), in load order. */
        juce::StringArray rhythmStyleIds() const;

        /** Usable styles with a melodic part, in load order. */
        juce::StringArray melodicStyleIds() const;

        /** The style of exactly that id came from the user folder. */
        bool isUserStyle (const juce::String& id) const;

        /** meta.basedOn of the written document of exactly that id; empty otherwise. */
        juce::String basedOn (const juce::String& id) const;

        /** How far the user changed the style of exactly that id (UserChangeKind): for a user
            style, against the style it is based on; for a factory style, through the user
            patches on it and up its extends chain. Remembered per id until the next load. */
        int userChangeKind (const juce::String& id) const;

        /** One object per record, in load order, describing it for the style tools: "id",
            "name", "kind", then as they apply "userChange", "rhythm", "melodic", "extends",
            the chord table keys, "userPatched" and "problem". */
        juce::var listStyles() const;

        /** Copies of all records, in load order. Their documents are shared with the
            library: read them, never change them in place. */
        juce::Array<Loaded> loadedStyles() const;

        /** The library lock, for callers of find and findById; prefer withStyle. */
        const juce::ReadWriteLock& getLock() const noexcept { return lock; }

        //==============================================================================
        // Changes. Each holds the lock exclusive for its whole run, reload included, checks its
        // input, changes at most the style file and the patch file of one style in the user
        // folder, and reloads the library when it succeeds. A failure leaves the files as they
        // were and carries one user-facing message.

        /** Selects a flavour for the style of an id or alias (an alias's own flavour is
            ignored); an empty flavour clears the selection. Kept across reloads. */
        juce::Result setFlavour (const juce::String& idOrAlias, const juce::String& flavour);

        /** The name the generation front end uses for setFlavour. */
        juce::Result checkFlavour (const juce::String& idOrAlias, const juce::String& flavour)
        {
            return setFlavour (idOrAlias, flavour);
        }

        /** Saves a new user style from the resolved document of a style with the given knob
            values (an object of whole numbers 0 to 100 by knob name, or void) under
            macros.<part> ("chord" when the part is empty); newId receives its id, the slug of
            the name made unique. */
        juce::Result createUserStyle (const juce::String& name, const juce::String& baseId, const juce::var& knobs,
                                      juce::String& newId, const juce::String& part = {});

        /** Deletes a user style's file and its user patch, and forgets its flavour. */
        juce::Result deleteUserStyle (const juce::String& id);

        /** Deletes the user patch of a style, factory or user; succeeds when there is none. */
        juce::Result resetUserPatch (const juce::String& id);

        /** Writes a whole style document into the user folder as "<id>.style.json" (replacing
            a user style of that id, never a factory style) after checking it, its inheritance
            merged in, against the schema and, for a chord style, the chord conversion. A
            document that then fails to load is taken back: the previous file returns. id
            receives the document's id. */
        juce::Result writeStyle (const juce::var& document, juce::String& id);

        /** Adds a patch to the user patch of a style after trying it on copies of the whole
            library: the style and every style that extends it must still pass the schema and
            the chord conversion where they passed before. report (when given) receives
            {"changes": the style's own changes, "alsoChanged": ids of the other styles that
            change}. A dry run writes nothing. */
        juce::Result patchStyle (const juce::String& id, const juce::var& patch, bool dryRun,
                                 juce::var* report = nullptr);

        //==============================================================================
        // Provenance, for the style of exactly that id.

        /** The origin record: the user patch's, else the written document's, else the one the
            resolved document inherits, with "inheritedFrom" (the parent id, or "a patched
            base"); void when there is none. */
        juce::var origin (const juce::String& id) const;

        /** One line on where the style comes from, such as "Written by hand (Ana, 2024-05-01)";
            empty when its origin is unknown. */
        juce::String provenanceText (const juce::String& id) const;

        /** Its origin's kind is "ai" or "ai-assisted". */
        bool isAiWritten (const juce::String& id) const;

        //==============================================================================
        // Rule sources and rule checks for the style tools; no panel calls these.

        /** Which style, flavour patch or user patch wrote each rule of the resolved document:
            rule id -> the writing style's id, "flavour:<flavour>" (with " (<style id>)" when an
            ancestor's flavour wrote it), "user" for the style's own user patch or
            "user:<style id>" for an ancestor's. Later writers along the extends chain win; a
            missing parent or a loop ends the chain. Void when nothing matches. */
        juce::var ruleSources (const juce::String& idOrAlias) const;

        /** The semantic check of a style's resolved document (see lintStyleDocument), with the
            schema's verdict and the loader's error; void when nothing matches. Holds the lock
            shared for its whole run. */
        juce::var lintStyle (const juce::String& idOrAlias) const;

        //==============================================================================
        // Chord genre table: the 12 baked rows, factory chord styles in their genre's row,
        // user chord styles appended.

        /** The number of rows: 12 plus the user chord styles. */
        int chordGenreCount() const;

        /** The name other parts of the program use for chordGenreCount. */
        int getNumChordGenres() const { return chordGenreCount(); }

        /** The row, the index clamped into the table. The pointer dies at the next load: use it
            at once on the message thread and never store it; other threads copy a row with
            chordGenreSettings. */
        const ChordGenreRow* chordGenreRow (int index) const;

        /** Copies a row's settings and name, the copy's name pointing at nameOut. False, with
            nothing copied, when the index is outside the table. */
        bool chordGenreSettings (int index, ChordGenreSettings& settingsOut, std::string& nameOut) const;

        /** The trained chord model genre (0 to 11) of a row, or -1 outside the table. */
        int trainedGenreIndex (int row) const;

        /** The first row whose style id equals that id (an empty id finds the first row no style
            filled), or -1. */
        int chordGenreIndex (const juce::String& styleId) const;

        /** A copy of a row's description, the index clamped into the table. */
        ChordGenreInfo chordGenreInfo (int index) const;

    private:
        /** What placing the chord styles into the table counted, for the status line. */
        struct ChordTableCounts
        {
            int factoryPlaced = 0, userAppended = 0, userPatched = 0, differFromBaked = 0;
        };

        void rebuildBakedTable();
        static void refreshChordGenreNames (std::vector<ChordGenreRow>& rows);
        ChordTableCounts placeChordStyles (juce::StringArray& problems);
        void fillChordRow (ChordGenreRow& row, const Loaded& record, const ChordGenreSettings& settings,
                           const std::string& genre, int genreIndex) const;

        void scanFolder (const juce::File& folder, bool isUser, juce::StringArray& problems,
                         const juce::String& folderKind);
        void readUserPatch (Loaded& record, juce::StringArray& problems) const;
        void registerAliases (const Loaded& record, const juce::var& aliasList,
                              const juce::String& flavour, juce::StringArray& problems);

        /** The file of that name in the user folder, or an empty File when the name is not a
            plain file name there (the one check for every user file named by an id). */
        juce::File userFileNamed (const juce::String& fileName) const;

        /** The user file of a style id with that ending; fails with "'<id>' cannot name a file
            in the user folder" when the id is no plain file name. Without a user folder it
            succeeds with an empty File: there is nothing to read or delete. */
        juce::Result userFileOfStyle (const juce::String& id, const char* ending, juce::File& file) const;

        /** Creates the user folder when it does not exist yet. */
        juce::Result prepareUserFolder() const;

        /** The validator's first message on the document, with its hint. */
        juce::String schemaProblem (const juce::var& document) const;

        static void setFlags (Loaded& record);

        /** Calls visit (const Loaded&) for the record of that id and then each record up its
            extends chain, until visit returns false, an extends is empty or unknown, or an id
            comes round again (a loop). Caller holds the lock. */
        void walkExtendsChain (const juce::String& id, const std::function<bool (const Loaded&)>& visit) const;

        int computeUserChangeKind (const Loaded& record) const;

        /** resolvedDocument with withUserPatch, documentBeforeUserPatch without. */
        juce::var documentThrough (const juce::String& idOrAlias, bool withUserPatch) const;

        juce::File factoryFolder;
        juce::File userFolder;
        JsonSchemaValidator validator;
        juce::String status;
        std::vector<ChordGenreRow> chordGenres;
        juce::Array<Loaded> styles;
        std::map<juce::String, juce::String> selectedFlavours;
        // The memo of userChangeKind is filled by readers, under the shared library lock.
        mutable std::map<juce::String, int> userChangeCache;
        juce::CriticalSection userChangeCacheLock;
        juce::ReadWriteLock lock;
        std::atomic<std::uint32_t> reloads { 0 };
        // juce::String orders by code point, which is the byte order of UTF-8.
        std::map<juce::String, AliasTarget> aliases;

        JUCE_DECLARE_NON_COPYABLE (StyleLoader)
    };
}
