/*
 * Checks the loader from the folder scan to the finished lookup. A load scans the factory and user
 * folders, registers aliases, then resolves "extends" chains and patches; the tests follow those
 * stages through statusText, the records and the resolved documents. Fixture trees are loaded from
 * named sets or written file by file, and the expected status strings also pin the order in which
 * problems are found. The rest covers refused input, patch lookup outside the user folder, locking
 * and reloads.
 */
#include "Service/Styles/StyleLoader.h"
#include "Support/JsonText.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

namespace
{
    using Service::StyleLoader;

    using selkor::test::LoadedLibrary;
    using selkor::test::StyleTree;

    using selkor::test::json;

    // Keeps the loader's own order, which lets the tests check the scan order.
    juce::StringArray idsOf (const StyleLoader& loader)
    {
        juce::StringArray ids;

        for (const auto& record : loader.loadedStyles())
            ids.add (record.id);

        return ids;
    }

    // Copies the record out of the callback, so that a test does not hold a pointer into the
    // loader. An unknown id gives a default record with an empty id. The copy is shallow where
    // documents are concerned: a juce::var holding an object still shares that object with the
    // loader.
    StyleLoader::Loaded recordOf (const StyleLoader& loader, const juce::String& id)
    {
        return loader.withStyleById (id, [] (const StyleLoader::Loaded* record)
        {
            return record != nullptr ? *record : StyleLoader::Loaded {};
        });
    }

    juce::String idsText (const juce::StringArray& ids)
    {
        return ids.joinIntoString (",");
    }
}

TEST (StyleLoader, ScansFoldersInOrderAndNamesEveryRefusedFile)
{
    const StyleTree tree ("scan");
    StyleLoader loader (tree.factory, tree.user);

    // The generation counts loads, from 0 before the first. The load itself returns 0 although
    // eleven styles come in, so the result is not the number of styles; it agrees with the 0 in
    // "0/12 chord genres".
    EXPECT_EQ (loader.reloadGeneration(), 0u);
    EXPECT_EQ (loader.loadStyleLibrary(), 0);
    EXPECT_EQ (loader.reloadGeneration(), 1u);

    // Chord, rhythm, its subfolders, melodic, its direct subfolders, user; inside a folder by
    // path with upper-case folding, so "_base" follows "Zed"; hidden files count, and so do
    // names that end in ".style.json" only ignoring case.
    EXPECT_EQ (idsText (idsOf (loader)), "hidden,chord-abc,upper-case,zed,chord-base,r1,r3,r2,m1,m2,u1");

    // A style's patch is read along with the style, which is why u1.user.json is named after the
    // factory files but before u2.style.json.
    EXPECT_EQ (loader.statusText(),
               "0/12 chord genres from " + tree.chordPath() + "; skipped: "
               "array.style.json: no id; "
               "bad.style.json: no id; "
               "dup.style.json: duplicate id 'chord-abc'; "
               "emptyid.style.json: no id; "
               "emptykey.style.json: no id; "
               "noid.style.json: no id; "
               "u1.user.json: not a JSON object, ignored; "
               "u2.style.json: id 'chord-abc' collides with a factory style; "
               "u3.style.json: id 'u1' collides with a factory style; "
               "1 user style in all");

    // The first file scanned keeps its id; a bad patch leaves its style loaded without it.
    EXPECT_EQ (recordOf (loader, "chord-abc").file.getFileName(), "abc.style.json");
    EXPECT_TRUE (recordOf (loader, "u1").isUser);
    EXPECT_TRUE (recordOf (loader, "u1").userPatch.isVoid());

    // A factory style's patch in the user folder applies.
    EXPECT_EQ (loader.resolvedDocument ("zed").getProperty ("name", {}).toString(), "Zed patched");
    // The patch shows only in the resolved document; "document" keeps what the style's own file
    // says.
    EXPECT_EQ (recordOf (loader, "zed").document.getProperty ("name", {}).toString(), "Zed");
    EXPECT_EQ (recordOf (loader, "r2").folderKind, "rhythm");
    EXPECT_EQ (recordOf (loader, "m2").folderKind, "melodic");
}

TEST (StyleLoader, CountsUserStylesWithoutErrorsInTheStatus)
{
    // The tail is what follows the fixed part of the status text.
    struct Case { int userStyles; const char* tail; };

    // None, one and two cover the missing tail, the singular and the plural.
    for (const auto& c : { Case { 0, "" }, Case { 1, "; 1 user style in all" }, Case { 2, "; 2 user styles in all" } })
    {
        SCOPED_TRACE (c.userStyles);
        const StyleTree tree;
        // Without a chord folder the load would give up and the status would speak of the baked
        // table instead.
        tree.factory.getChildFile ("chord").createDirectory();

        for (int i = 0; i < c.userStyles; ++i)
            tree.write ("user/u" + juce::String (i) + ".style.json", "{ \"id\": \"u" + juce::String (i) + "\" }");

        // A user style whose parent is missing is not counted.
        tree.write ("user/broken.style.json", "{ \"id\": \"broken\", \"extends\": \"gone\" }");

        // With two good user styles the folder holds three files, yet the count must say 2,
        // because broken is listed under the skipped ones.
        StyleLoader loader (tree.factory, tree.user);
        loader.loadStyleLibrary();

        EXPECT_EQ (loader.statusText(), "0/12 chord genres from " + tree.chordPath()
                                            + "; skipped: broken: extends 'gone' but no style has that id" + c.tail);
    }
}

TEST (StyleLoader, WithoutAChordFolderKeepsOnlyTheBakedTable)
{
    const StyleTree tree ("flags");
    // The fixture's other folders stay, so the empty library below shows that the missing chord
    // folder alone ends the load.
    tree.factory.getChildFile ("chord").deleteRecursively();
    StyleLoader loader (tree.factory, tree.user);

    // Before a load the status names the baked table without a reason; afterwards it adds the
    // folder that was not found.
    EXPECT_EQ (loader.statusText(), "baked style table (12 chord genres)");

    EXPECT_EQ (loader.loadStyleLibrary(), 0);
    EXPECT_EQ (loader.statusText(), "baked style table: " + tree.chordPath() + " not found");
    // A load that finds no chord folder still replaced the library.
    EXPECT_EQ (loader.reloadGeneration(), 1u);
    EXPECT_TRUE (loader.loadedStyles().isEmpty());
    // drums and its flavour alias resolve in the complete fixture, but here neither ids nor
    // aliases are left.
    EXPECT_TRUE (loader.resolve ("drums").id.isEmpty());
    EXPECT_TRUE (loader.resolve ("drums-dark").id.isEmpty());

    // With the baked table alone, a row from 0 to 11 maps to itself.
    for (int row = 0; row < 12; ++row)
        EXPECT_EQ (loader.trainedGenreIndex (row), row);

    // One step outside either end gives -1.
    EXPECT_EQ (loader.trainedGenreIndex (-1), -1);
    EXPECT_EQ (loader.trainedGenreIndex (12), -1);
}

TEST (StyleLoader, SetsPartFlagsFromTheResolvedDocumentAndItsFolder)
{
    const LoadedLibrary library ("flags");
    const auto& loader = library.loader;

    struct Case { const char* id; bool isChord, hasRhythm, hasMelodic; };

    // The folder limits which entries count: a rhythm entry makes "mine" a rhythm style, but gives
    // "chordy" and "misfiled" no rhythm part.
    for (const auto& c : { Case { "chordy", true, false, false },       // meta.trained.chord; rhythm entry in the chord folder
                           Case { "walker", true, false, false },       // roleWalk rule and no part
                           Case { "drums", false, true, false },
                           Case { "walk-rhythm", false, true, false },  // roleWalk rule beside a rhythm part
                           Case { "keys", false, false, true },
                           Case { "misfiled", false, false, true },     // rhythm entry in the melodic folder
                           Case { "mine", false, true, false } })       // user styles carry any part
    {
        SCOPED_TRACE (c.id);
        const auto record = recordOf (loader, c.id);
        // recordOf answers an unknown id with a default record, so the id is checked first;
        // otherwise a missing style could be mistaken for one with its flags off.
        ASSERT_EQ (record.id, c.id);
        EXPECT_EQ (record.isChord, c.isChord);
        EXPECT_EQ (record.hasRhythm, c.hasRhythm);
        EXPECT_EQ (record.hasMelodic, c.hasMelodic);
    }
}

TEST (StyleLoader, RegistersFactoryAliasesAndTheFirstClaimantKeepsThem)
{
    const LoadedLibrary library ("flags");
    const auto& tree = library.tree;
    const auto& loader = library.loader;

    // A second claim is reported even when the same style makes it, as with keys-alias. Alias
    // problems come before those of the records, and the two styles with a wrong spec are still
    // loaded: chordy resolves below.
    EXPECT_EQ (loader.statusText(),
               "0/12 chord genres from " + tree.chordPath() + "; skipped: "
               "alias 'beats' is claimed by drums and keys; drums keeps it; "
               "alias 'keys-alias' is claimed by keys and keys; keys keeps it; "
               "chordy: spec is not selkor-style/1; "
               "walker: spec is not selkor-style/1; "
               "1 user style in all");

    // An empty id stands for "not found". The flavour is filled only for an alias that belongs to
    // a flavour, while viaAlias is true for plain aliases as well.
    struct Case { const char* text; const char* id; const char* flavour; bool viaAlias; };

    for (const auto& c : { Case { "drums", "drums", "", false },
                           Case { "beats", "drums", "", true },
                           Case { "drum-kit", "drums", "", true },      // trimmed
                           Case { "drums-dark", "drums", "dark", true },
                           Case { "keys-alias", "keys", "", true },
                           Case { "chordy", "chordy", "", false },      // an id wins over an alias
                           Case { "my-alias", "", "", false },          // user styles register none
                           Case { "", "", "", false },
                           Case { "unknown", "", "", false } })
    {
        SCOPED_TRACE (c.text);
        const auto resolved = loader.resolve (c.text);
        EXPECT_EQ (resolved.id, c.id);
        EXPECT_EQ (resolved.flavour, c.flavour);
        EXPECT_EQ (resolved.viaAlias, c.viaAlias);
    }

    // find returns a pointer into the loader's own records, which a reload replaces, so the lock
    // is held for as long as the pointer is used.
    const juce::ScopedReadLock readLock (loader.getLock());
    // Starting from a leftover value shows that find writes the flavour itself, also when there is
    // none to report.
    juce::String flavour = "stale";
    const auto* record = loader.find ("drums-dark", &flavour);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->id, "drums");
    EXPECT_EQ (flavour, "dark");

    // The id and the flavour alias lead to the same record; only the flavour tells the two lookups
    // apart.
    EXPECT_EQ (loader.find ("drums", &flavour), record);
    EXPECT_EQ (flavour, "");
    EXPECT_EQ (loader.find ("my-alias", &flavour), nullptr);
}

TEST (StyleLoader, ResolvesExtendsChainsAndListsTheirErrors)
{
    const LoadedLibrary library ("resolution");
    const auto& tree = library.tree;
    const auto& loader = library.loader;

    // Problems of the scans, then of the aliases, then of the records.
    EXPECT_EQ (loader.statusText(),
               "0/12 chord genres from " + tree.chordPath() + "; skipped: "
               "alias 'shared' is claimed by child and plain; child keeps it; "
               "B: extends cycle through 'A'; "
               "orphan: extends 'p' but no style has that id");

    // A is free of errors although it is part of the loop: the loop is charged to B, whose link
    // leads back to A.
    EXPECT_EQ (recordOf (loader, "A").error, "");
    EXPECT_EQ (recordOf (loader, "B").error, "extends cycle through 'A'");
    EXPECT_EQ (recordOf (loader, "orphan").error, "extends 'p' but no style has that id");

    // A style with an error still resolves from its own document, without "extends".
    EXPECT_EQ (json (recordOf (loader, "orphan").resolved), "{\"id\": \"orphan\"}");
    // B's link back to A is dropped, so nothing of A is merged into it.
    EXPECT_EQ (json (recordOf (loader, "B").resolved), "{\"id\": \"B\"}");

    // Abstract: an underscore file that something extends, nothing else.
    struct Case { const char* id; bool isBase; };

    for (const auto& c : { Case { "base", true }, Case { "lonely", false }, Case { "plain", false }, Case { "child", false } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (recordOf (loader, c.id).isBase, c.isBase);
    }
}

TEST (StyleLoader, MergesTheParentsResolvedDocumentUnderTheChild)
{
    const LoadedLibrary library ("resolution");
    const auto& loader = library.loader;

    // The kind rule shows in a.rule: the base gives it an "order" of 2, as the flavour test below
    // reads, but the child changes the kind to range and the inherited "order" is gone. The
    // flavour's patch, which sets "order" to 5, is inherited as plain data and not applied.
    const auto child = recordOf (loader, "child");

    // A rule whose kind changes is replaced whole; "options" with only new names replace the
    // inherited ones, options sharing a name merge; arrays replace; the parent's user patch
    // ("name") reaches the child; base keys keep their places.
    EXPECT_EQ (json (child.resolved),
               "{\"id\": \"child\", \"name\": \"Patched Base\", \"entry\": {\"rhythm\": {}}, \"list\": [9], "
               "\"rules\": {"
               "\"a.rule\": {\"kind\": \"range\", \"min\": 1}, "
               "\"b.rule\": {\"kind\": \"choice\", \"options\": {\"z\": {\"w\": 3}}}, "
               "\"c.rule\": {\"kind\": \"choice\", \"options\": {\"p\": {\"w\": 5}, \"q\": {\"w\": 1}, \"r\": {\"w\": 1}}}}, "
               "\"flavours\": {\"bright\": {\"name\": \"Bright\", \"patch\": {\"rules.a.rule.order\": 5}}}, "
               "\"meta\": {\"x-aliases\": [\"shared\"], \"x-flavours\": {\"bright\": {\"x-aliases\": [\"base-bright\"]}}}}");
    // The child has neither a patch nor a selected flavour of its own, so nothing separates the
    // merged document from the resolved one.
    EXPECT_EQ (json (child.merged), json (child.resolved));
    // Merging leaves the source document alone: "extends" stays there and is missing only from the
    // result.
    EXPECT_TRUE (child.document.hasProperty ("extends"));
    EXPECT_FALSE (child.merged.hasProperty ("extends"));
}

TEST (StyleLoader, AppliesTheFlavourOfAnAliasOnlyThroughThatAlias)
{
    const LoadedLibrary library ("resolution");
    const auto& loader = library.loader;

    // "a.rule" is a single key with a dot in it, not two levels. A missing step yields a void var,
    // which converts to 0, so a lost rule cannot pass for 2 or 5.
    auto orderOf = [] (const juce::var& document)
    {
        return document.getProperty ("rules", {}).getProperty ("a.rule", {}).getProperty ("order", {});
    };

    struct Case { const char* text; int order; const char* name; bool beforeUserPatch; };

    // The alias base-bright selects the flavour bright, whose patch raises the order from 2 to 5.
    // Leaving out the user patch turns the name back from "Patched Base" to "Base" but keeps the
    // flavour, so the last case still expects 5.
    for (const auto& c : { Case { "base", 2, "Patched Base", false },
                           Case { "base-alias", 2, "Patched Base", false },
                           Case { "base-bright", 5, "Patched Base", false },
                           Case { "base", 2, "Base", true },
                           Case { "base-bright", 5, "Base", true } })
    {
        SCOPED_TRACE (juce::String (c.text) + (c.beforeUserPatch ? " before the user patch" : ""));
        const auto document = c.beforeUserPatch ? loader.documentBeforeUserPatch (c.text) : loader.resolvedDocument (c.text);
        EXPECT_EQ ((int) orderOf (document), c.order);
        EXPECT_EQ (document.getProperty ("name", {}).toString(), c.name);
    }

    // Unknown and empty names give a void document, not an empty object.
    EXPECT_TRUE (loader.resolvedDocument ("nothing").isVoid());
    EXPECT_TRUE (loader.documentBeforeUserPatch ("nothing").isVoid());
    EXPECT_TRUE (loader.resolvedDocument ("").isVoid());

    // The flavour of an alias leaves the record itself alone.
    EXPECT_EQ ((int) orderOf (recordOf (loader, "base").resolved), 2);
    // Looking up a flavour alias is not the same as selecting the flavour: the record keeps no
    // flavour patch.
    EXPECT_TRUE (recordOf (loader, "base").flavourPatch.isVoid());
}

TEST (StyleLoader, ReloadingGivesEqualDocumentsThatShareNothing)
{
    LoadedLibrary library ("resolution");
    auto& loader = library.loader;

    // Writes the records out as text at the moment of the call, so two loads are compared by
    // content and not by object identity.
    auto documents = [&loader]
    {
        juce::StringArray texts;

        for (const auto& record : loader.loadedStyles())
            texts.add (record.id + " " + json (record.merged) + " " + json (record.resolved));

        return texts;
    };

    const auto first = documents();
    const auto firstStatus = loader.statusText();

    // The write lock is re-entrant: a load and lookups may run inside a caller's hold.
    {
        // The same thread takes the lock again inside both calls; with a lock that is not
        // re-entrant this block would hang.
        const juce::ScopedWriteLock hold (loader.getLock());
        EXPECT_EQ (loader.loadStyleLibrary(), 0);
        EXPECT_FALSE (loader.resolvedDocument ("child").isVoid());
    }

    EXPECT_EQ (documents(), first);
    EXPECT_EQ (loader.statusText(), firstStatus);

    const auto parentBefore = recordOf (loader, "base");
    // The texts must be taken now. parentBefore shares its objects with the loader, so a change to
    // them would show in that copy too and comparing records afterwards would prove nothing.
    const auto parentTexts = json (parentBefore.document) + json (parentBefore.merged) + json (parentBefore.resolved);

    {
        // Reach into the child's resolved document the way careless code would.
        const juce::ScopedReadLock readLock (loader.getLock());
        const auto* child = loader.findById ("child");
        ASSERT_NE (child, nullptr);
        // Copying a var copies only the reference to its object, so setting a property here
        // changes the loader's own document even though the record is const.
        auto options = child->resolved["rules"]["c.rule"]["options"];
        options.getDynamicObject()->setProperty ("q", 99);
        child->resolved["entry"].getDynamicObject()->setProperty ("rhythm", "changed");
    }

    const auto parentAfter = recordOf (loader, "base");
    // Had the merge reused the parent's objects instead of copying them, the two writes above
    // would show up in base.
    EXPECT_EQ (json (parentAfter.document) + json (parentAfter.merged) + json (parentAfter.resolved), parentTexts);
}

TEST (StyleLoaderResolveAll, ReportsALoopOnTheStyleThatClosesIt)
{
    // Styles are pairs of id and parent in record order. The errors are joined with "|", one place
    // per record, so a leading "|" means that the first record has none.
    struct Case { const char* name; std::vector<std::pair<const char*, const char*>> styles; const char* errors; };

    // In "three", A is resolved first and asks for B, B asks for C, and C asks for A, which is
    // still in progress. C closes the loop and gets the error, hence two empty places before it.
    // In "from the middle" B comes first, so the error falls on A and names B.
    for (const auto& c : { Case { "two", { { "A", "B" }, { "B", "A" } }, "|extends cycle through 'A'" },
                           Case { "three", { { "A", "B" }, { "B", "C" }, { "C", "A" } }, "||extends cycle through 'A'" },
                           Case { "self", { { "A", "A" } }, "extends cycle through 'A'" },
                           Case { "from the middle", { { "B", "A" }, { "A", "B" } }, "|extends cycle through 'B'" } })
    {
        SCOPED_TRACE (c.name);
        juce::Array<StyleLoader::Loaded> records;

        for (const auto& [id, parent] : c.styles)
        {
            StyleLoader::Loaded record;
            record.id = id;
            record.extends = parent;
            // A key made from the id, such as ownA, marks which document a value came from.
            record.document = juce::JSON::parse ("{\"id\": \"" + juce::String (id) + "\", \"extends\": \""
                                                 + juce::String (parent) + "\", \"own" + juce::String (id) + "\": 1}");
            records.add (record);
        }

        // resolveAll works on the records it is given, so the loader needs no folders and no load.
        const StyleLoader loader ({}, {});
        loader.resolveAll (records);

        juce::StringArray errors;

        for (const auto& record : records)
        {
            errors.add (record.error);
            // Also the style with the error keeps its own content and loses only the link.
            EXPECT_TRUE (record.resolved.hasProperty ("own" + record.id));
            EXPECT_FALSE (record.resolved.hasProperty ("extends"));
        }

        EXPECT_EQ (errors.joinIntoString ("|"), c.errors);
    }
}

TEST (StyleLoader, RefusesFilesTooLargeOrNestedTooDeep)
{
    const StyleTree tree;
    // 200 nested arrays are valid JSON but exceed the limit of 128 levels, so the depth is the one
    // reason for refusal.
    const auto deep = juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200);

    // The schema file is held to the same limits as the styles.
    tree.write ("factory/style.schema.json", "{ \"type\": " + deep + " }");
    tree.write ("factory/chord/a-ok.style.json", "{ \"id\": \"ok\", \"name\": \"Ok\" }");
    tree.write ("factory/chord/deep.style.json", "{ \"id\": \"deep\", \"x\": " + deep + " }");
    tree.write ("factory/chord/huge.style.json",
                "{ \"id\": \"huge\", \"pad\": \"" + juce::String::repeatedString ("x", 5 * 1024 * 1024) + "\" }");
    tree.write ("factory/chord/z-ok.style.json", "{ \"id\": \"z-ok\" }");
    // The letters alone take 5,242,880 bytes, above the 4 MiB limit of 4,194,304.
    tree.write ("user/ok.user.json", "{ \"name\": \"" + juce::String::repeatedString ("y", 5 * 1024 * 1024) + "\" }");
    tree.write ("user/z-ok.user.json", "{ \"a\": " + deep + " }");

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();

    // The schema is read before the styles. A patch is read with its style, so ok.user.json is
    // reported between a-ok and deep.
    EXPECT_EQ (loader.statusText(),
               "0/12 chord genres from " + tree.chordPath() + "; skipped: "
               "style.schema.json: nested deeper than 128 levels, not read; "
               "ok.user.json: larger than 4 MiB, not read; "
               "deep.style.json: nested deeper than 128 levels, not read; "
               "huge.style.json: larger than 4 MiB, not read; "
               "z-ok.user.json: nested deeper than 128 levels, not read");
    // A refused style file leaves no record, whereas a refused patch leaves its style in place
    // with its own values.
    EXPECT_EQ (idsText (idsOf (loader)), "ok,z-ok");
    EXPECT_EQ (loader.resolvedDocument ("ok").getProperty ("name", {}).toString(), "Ok");
}

TEST (StyleLoaderRobustness, AStyleHoldingAThirtyDigitNumberIsSkippedWithOneLine)
{
    // The framework's JSON parser would overflow a 64-bit integer adding up its digits.
    const StyleTree tree;
    tree.write ("factory/style.schema.json", "{ \"type\": \"object\" }");
    tree.write ("factory/chord/a-ok.style.json", "{ \"id\": \"ok\", \"name\": \"Ok\" }");
    // The limit of 18 digits keeps clear of the largest signed 64-bit value, which has 19. This
    // number has 30.
    tree.write ("factory/chord/long.style.json", "{ \"id\": \"long\", \"seed\": 123456789012345678901234567890 }");

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();

    // With nothing between "skipped:" and this message, and nothing after it, it is the only
    // problem reported.
    EXPECT_TRUE (loader.statusText().endsWith ("skipped: long.style.json: holds a number of more than 18 digits, not read"))
        << loader.statusText();
    EXPECT_EQ (idsText (idsOf (loader)), "ok");
}

TEST (StyleLoader, LooksUpUserPatchesOnlyDirectlyInTheUserFolder)
{
    const StyleTree tree;
    tree.factory.getChildFile ("chord").createDirectory();
    // Joined to the user folder, the first id would lead to evil.user.json beside that folder and
    // the second to a file in a subfolder. On Unix-like systems JUCE takes a path with a leading
    // tilde as starting at a home folder.
    tree.write ("user/evil.style.json", "{ \"id\": \"../evil\" }");
    tree.write ("user/nested.style.json", "{ \"id\": \"sub/inner\" }");
    tree.write ("user/tilde.style.json", "{ \"id\": \"~root\" }");
    // Patches really exist at the places the first two ids point to; without them a lookup there
    // would find nothing and go unnoticed.
    tree.write ("evil.user.json", "{ \"name\": \"planted\" }");
    tree.write ("user/sub/inner.user.json", "{ \"name\": \"planted\" }");

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();

    // Only the patch is ignored: the three styles stay loaded and are counted without errors.
    EXPECT_EQ (loader.statusText(),
               "0/12 chord genres from " + tree.chordPath() + "; skipped: "
               "evil.style.json: id '../evil' cannot name a patch file; its user patch is ignored; "
               "nested.style.json: id 'sub/inner' cannot name a patch file; its user patch is ignored; "
               "tilde.style.json: id '~root' cannot name a patch file; its user patch is ignored; "
               "3 user styles in all");

    for (const auto* id : { "../evil", "sub/inner" })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (recordOf (loader, id).userPatch.isVoid());
        // The styles have no name of their own, so a name could come only from a planted patch.
        EXPECT_FALSE (loader.resolvedDocument (id).hasProperty ("name"));
    }
}

TEST (StyleLoader, WithoutAUserFolderReadsNoUserFiles)
{
    // The id names a real file once an empty folder is taken for the root folder.
    const StyleTree tree;
    const auto planted = tree.root.getChildFile ("planted.user.json");
    // If this file could not be written, the checks below would pass for want of anything to find.
    ASSERT_TRUE (planted.replaceWithText ("{ \"name\": \"planted\" }"));
    // /tmp/x/planted.user.json becomes the id tmp/x/planted. Put behind a root folder and given
    // the patch suffix again, it names the planted file exactly.
    const auto id = planted.getFullPathName().fromFirstOccurrenceOf ("/", false, false)
                        .upToLastOccurrenceOf (".user.json", false, false);

    tree.write ("factory/chord/a.style.json", "{ \"id\": \"" + id + "\" }");
    tree.write ("factory/chord/b.style.json", "{ \"id\": \"plain\" }");

    StyleLoader loader (tree.factory, juce::File());
    loader.loadStyleLibrary();

    // Nothing is listed as skipped, although the id holds slashes: with no user folder there is no
    // patch lookup for it to fail.
    EXPECT_EQ (loader.statusText(), "0/12 chord genres from " + tree.chordPath());
    EXPECT_EQ (idsText (idsOf (loader)), id + ",plain");
    EXPECT_TRUE (recordOf (loader, id).userPatch.isVoid());
}

TEST (StyleLoader, ReadersNeverSeeAHalfLoadedLibrary)
{
    LoadedLibrary library ("resolution");
    auto& loader = library.loader;

    // A load empties the records before it scans again; under the library lock no reader
    // may notice.
    EXPECT_EQ (selkor::test::wrongReadsWhileReloading (loader, 50, 500, [&loader]
    {
        // The first lookup needs the records to be resolved, the second needs the aliases to be
        // registered, so together they cover both stages of a load. They are separate calls and a
        // reload may fall between them, so each has to find a whole library by itself.
        return ! loader.resolvedDocument ("child").isVoid() && loader.resolve ("base-bright").id == "base";
    }), 0);
}
