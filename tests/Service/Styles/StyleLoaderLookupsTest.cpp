/*
 * Asks a loaded StyleLoader about styles by id and checks the answers: aliases, names, flavours,
 * copies of documents and patches, the kind of user change, and the listing. Many tests share the
 * "lookups" library, which LoadedLibrary hands over already loaded, so their expected values have
 * to agree with each other and with its files. Tests of inheritance chains write small parent and
 * child trees instead and load them themselves. Changes on disk show only after another
 * loadStyleLibrary, and the last test checks that lookups stay right while such loads are going
 * on.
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

    // Comparing one joined string checks the order and number of the ids as well as their
    // spelling.
    juce::String joined (const juce::StringArray& texts)
    {
        return texts.joinIntoString (",");
    }

    // The listing entry of one id, as one-line JSON.
    juce::String listedEntry (const StyleLoader& loader, const juce::String& id)
    {
        // The local keeps the array alive, since getArray points into it.
        const auto list = loader.listStyles();

        for (const auto& entry : *list.getArray())
            if (entry["id"].toString() == id)
                return json (entry);

        // An id that is not listed gives an empty string, which matches no expected entry.
        return {};
    }
}

TEST (StyleLoaderLookups, ResolvesIdsAndAliases)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    struct Case { const char* text; const char* id; const char* flavour; bool viaAlias; };

    // An alias brings its own flavour along, while the same style asked for by its id has none.
    // Matching is case-sensitive, so "Groove" is not found although "groove" is.
    for (const auto& c : { Case { "grv", "groove", "dark", true },
                           Case { "groove", "groove", "", false },
                           Case { "", "", "", false },
                           Case { "unknown", "", "", false },
                           Case { "Groove", "", "", false } })
    {
        SCOPED_TRACE (c.text);
        const auto resolved = loader.resolve (c.text);
        EXPECT_EQ (resolved.id, juce::String (c.id));
        EXPECT_EQ (resolved.flavour, juce::String (c.flavour));
        EXPECT_EQ (resolved.viaAlias, c.viaAlias);
        EXPECT_EQ (resolved.found(), juce::String (c.id).isNotEmpty());
    }

    // The default flavour belongs to the alias and not to the style behind it, so "grv" has one
    // and "groove" does not.
    EXPECT_EQ (loader.defaultFlavour ("grv"), "dark");
    EXPECT_EQ (loader.defaultFlavour ("groove"), "");
    EXPECT_EQ (loader.defaultFlavour ("unknown"), "");
}

TEST (StyleLoaderLookups, NamesStylesAndFlavours)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    // Flavours are read after inheritance, so the base's flavour comes first.
    EXPECT_EQ (joined (loader.flavourIds ("grv")), "blank,dark,deep_cut");
    // A style without flavours and an id without a style give the same empty list, so a caller
    // cannot tell them apart from this answer.
    EXPECT_TRUE (loader.flavourIds ("keys").isEmpty());
    EXPECT_TRUE (loader.flavourIds ("unknown").isEmpty());

    struct Case { const char* style; const char* flavour; const char* name; };

    // A flavour gets a readable name even when the style is unknown: "x_ray" becomes "X-Ray". That
    // is more than swapping the underscore for a space, as "deep_cut" becomes "Deep Cut".
    for (const auto& c : { Case { "groove", "dark", "Dark" },
                           Case { "groove", "blank", "Blank" },
                           Case { "grv", "deep_cut", "Deep Cut" },
                           Case { "unknown", "x_ray", "X-Ray" },
                           Case { "groove", "", "" } })
    {
        SCOPED_TRACE (juce::String (c.style) + " " + c.flavour);
        EXPECT_EQ (loader.flavourName (c.style, c.flavour), juce::String (c.name));
    }

    // The resolved document names the style; an alias's flavour does not reach it.
    EXPECT_EQ (loader.styleName ("grv"), "Groove");
    // "notes" exists but has no name of its own. styleName reports that as empty, while the
    // listing falls back to the id.
    EXPECT_EQ (loader.styleName ("notes"), "");
    EXPECT_EQ (loader.styleName ("unknown"), "");
    EXPECT_EQ (loader.styleDescription ("groove"), "A steady groove");
    EXPECT_EQ (loader.styleDescription ("keys"), "");
    EXPECT_EQ (loader.styleDescription ("unknown"), "");
}

TEST (StyleLoaderLookups, ListsUsableRhythmAndMelodicStyles)
{
    const LoadedLibrary library ("lookups");

    // No abstract base (groove-base), no style with an error (broken).
    EXPECT_EQ (joined (library.loader.rhythmStyleIds()), "groove,mine-both,mine-knobs,mine-rules");
    // A style can serve both purposes: "mine-both" is in this list and in the rhythm list.
    EXPECT_EQ (joined (library.loader.melodicStyleIds()), "keys,mine-both");
}

TEST (StyleLoaderLookups, AnswersForRecordsWithCopies)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    EXPECT_TRUE (loader.isUserStyle ("mine-knobs"));
    EXPECT_FALSE (loader.isUserStyle ("groove"));
    EXPECT_FALSE (loader.isUserStyle ("unknown"));

    // basedOn is not the extends link: "groove" extends "groove-base" and still gives an empty
    // answer, while "mine-knobs" names a base although its listing entry shows no extends.
    EXPECT_EQ (loader.basedOn ("mine-knobs"), "groove");
    EXPECT_EQ (loader.basedOn ("groove"), "");
    EXPECT_EQ (loader.basedOn ("unknown"), "");

    // The patch comes back as it was written, with the dotted key still in one piece.
    EXPECT_EQ (json (loader.userPatch ("groove")), R"({"macros.chord.richness": 50})");
    EXPECT_TRUE (loader.userPatch ("keys").isObject());
    // Void covers both a style without a patch and an id without a style.
    EXPECT_TRUE (loader.userPatch ("mine-knobs").isVoid());
    EXPECT_TRUE (loader.userPatch ("unknown").isVoid());
    EXPECT_TRUE (loader.writtenDocument ("unknown").isVoid());

    // The document as written, found through an alias, still names its parent.
    auto written = loader.writtenDocument ("grv");
    EXPECT_EQ (written["extends"].toString(), "groove-base");

    // What a lookup returns shares nothing with the library.
    written.getDynamicObject()->setProperty ("name", "changed");
    // Changing a nested object matters here. A var holds its objects by reference, so a copy of
    // just the top level would pass the change of name above but let this one through to the
    // library.
    written["meta"].getDynamicObject()->setProperty ("description", "changed");
    auto patch = loader.userPatch ("groove");
    patch.getDynamicObject()->setProperty ("macros.chord.richness", 0);

    // The values are fetched again, so these checks see what the library holds and not the changed
    // copies.
    EXPECT_EQ (loader.writtenDocument ("groove")["name"].toString(), "Groove");
    EXPECT_EQ (loader.writtenDocument ("groove")["meta"]["description"].toString(), "A steady groove");
    EXPECT_EQ (json (loader.userPatch ("groove")), R"({"macros.chord.richness": 50})");
}

TEST (StyleLoaderLookups, ScopedAccessorsRunUnderTheLockWithTheRecord)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    // The callback's result is handed back as the result of withStyle. It is built as a new string
    // inside the callback, so nothing from the record is used after the lock is released.
    const auto seen = loader.withStyle ("grv", [] (const StyleLoader::Loaded* record, const juce::String& flavour)
    {
        return record != nullptr ? record->id + "/" + flavour : juce::String ("none");
    });
    EXPECT_EQ (seen, "groove/dark");

    EXPECT_FALSE (loader.withStyle ("unknown", [] (const StyleLoader::Loaded* record, const juce::String&)
                                    { return record != nullptr; }));
    // withStyle follows aliases and withStyleById does not, so "grv" has no record here.
    EXPECT_FALSE (loader.withStyleById ("grv", [] (const StyleLoader::Loaded* record) { return record != nullptr; }));
    EXPECT_TRUE (loader.withStyleById ("groove", [] (const StyleLoader::Loaded* record) { return record != nullptr; }));
}

TEST (StyleLoaderUserChange, TellsPatchesFromStylesOfTheirOwn)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    // Kind 0 means no user change, 1 a change that counts as a patch, and 2 one that counts as a
    // style of its own. The listing shows 1 and 2 as "patch" and "style" under userChange and
    // leaves the key out for 0.
    struct Case { const char* id; int kind; };

    // Aliases are not followed here: "grv" gives 0 although "groove", the style it stands for,
    // gives 1.
    for (const auto& c : { // User styles against the merged document of their base.
                           Case { "mine-knobs", 1 },
                           Case { "mine-rules", 2 },
                           Case { "mine-both", 2 },
                           // Factory styles by the keys of the user patches up their chain.
                           Case { "groove", 1 },
                           Case { "keys", 2 },
                           Case { "notes", 1 },
                           Case { "groove-base", 0 },
                           Case { "pads", 0 },
                           Case { "unknown", 0 },
                           Case { "grv", 0 } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (loader.userChangeKind (c.id), c.kind);
    }
}

TEST (StyleLoaderUserChange, ReadsThePatchKeysOfTheWholeChain)
{
    // A null patch means that no patch file is written for that style, which is different from the
    // empty patch "{}".
    struct Case { const char* parentPatch; const char* childPatch; int kind; };

    // Keys at or below "macros" and "meta" give kind 1, and another key gives 2. The name has to
    // end there or go on with a dot, so "macrosX" gives 2. An empty patch still gives 1 because it
    // exists. The stronger kind in the chain wins: a parent patch on "rules.a.w" makes the child 2
    // although the child's own patch has just "macros".
    for (const auto& c : { Case { nullptr, R"({"macros.chord.richness": 40})", 1 },
                           Case { nullptr, R"({"meta": {"x": 1}, "macros": {}, "meta.origin.tool": "t"})", 1 },
                           Case { nullptr, R"({"rules": {}})", 2 },
                           Case { nullptr, R"({"macrosX": 1})", 2 },
                           Case { nullptr, "{}", 1 },
                           Case { R"({"rules.a.w": 1})", R"({"macros": {}})", 2 },
                           Case { R"({"macros": {}})", nullptr, 1 },
                           Case { nullptr, nullptr, 0 } })
    {
        SCOPED_TRACE (juce::String (c.parentPatch != nullptr ? c.parentPatch : "-") + " "
                      + (c.childPatch != nullptr ? c.childPatch : "-"));
        const StyleTree tree;
        tree.factory.getChildFile ("chord").createDirectory();
        tree.write ("factory/rhythm/parent.style.json", R"({ "id": "parent" })");
        tree.write ("factory/rhythm/child.style.json", R"({ "id": "child", "extends": "parent" })");

        if (c.parentPatch != nullptr)
            tree.write ("user/parent.user.json", c.parentPatch);

        if (c.childPatch != nullptr)
            tree.write ("user/child.user.json", c.childPatch);

        StyleLoader loader (tree.factory, tree.user);
        loader.loadStyleLibrary();
        // The question is put to the child alone, so a result that comes from parentPatch shows
        // that the walk went up through extends.
        EXPECT_EQ (loader.userChangeKind ("child"), c.kind);
    }
}

TEST (StyleLoaderUserChange, EndsTheWalkOnAnExtendsLoop)
{
    const StyleTree tree;
    tree.factory.getChildFile ("chord").createDirectory();
    tree.write ("factory/rhythm/a.style.json", R"({ "id": "A", "extends": "B" })");
    tree.write ("factory/rhythm/b.style.json", R"({ "id": "B", "extends": "A" })");
    tree.write ("user/B.user.json", R"({ "macros.rhythm.swing": 60 })");

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();

    // The patch sits on B, so A gets its 1 by walking up to B. From B the chain leads on to A and
    // back again, and the walk has to stop at a style it has already met or this call would not
    // return.
    EXPECT_EQ (loader.userChangeKind ("A"), 1);
    EXPECT_EQ (loader.userChangeKind ("B"), 1);
}

TEST (StyleLoaderUserChange, RemembersTheKindUntilTheNextLoad)
{
    LoadedLibrary library ("lookups");
    auto& loader = library.loader;

    EXPECT_EQ (loader.userChangeKind ("keys"), 2);

    // The new patch has keys under "macros" alone, which is kind 1. Until the next load the answer
    // stays 2, because lookups do not read the disk.
    library.tree.write ("user/keys.user.json", R"({ "macros": { "lead": { "density": 10 } } })");
    EXPECT_EQ (loader.userChangeKind ("keys"), 2);

    loader.loadStyleLibrary();
    EXPECT_EQ (loader.userChangeKind ("keys"), 1);

    // The last step means something only if the file is really gone, hence the fatal assertion.
    ASSERT_TRUE (library.tree.user.getChildFile ("keys.user.json").deleteFile());
    loader.loadStyleLibrary();
    // With its patch gone and the library loaded again, the factory style counts as unchanged.
    EXPECT_EQ (loader.userChangeKind ("keys"), 0);
}

TEST (StyleLoaderListing, DescribesEveryRecordWithKeysInOrder)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    juce::StringArray ids;
    const auto list = loader.listStyles();

    for (const auto& entry : *list.getArray())
        ids.add (entry["id"].toString());

    // The order is part of the check. It is not alphabetical overall, since "pads" comes first and
    // "groove-base" follows "notes"; the user styles come last.
    EXPECT_EQ (joined (ids), "pads,broken,groove,notes,groove-base,keys,mine-both,mine-knobs,mine-rules");

    struct Case { const char* id; const char* entry; };

    // Entries are compared as text, so the order of keys counts too. Keys such as userChange,
    // extends, genreIndex and problem appear just where they apply. userPatched means that a patch
    // file exists for the style, so "mine-knobs" has false there while its userChange, measured
    // against its base, says "patch". "broken" keeps its kind and is listed with its problem,
    // although the list of usable rhythm styles leaves it out.
    for (const auto& c : {
             Case { "groove-base", R"({"id": "groove-base", "name": "Groove Base", "kind": "base", "rhythm": true, )"
                                   R"("melodic": false, "userPatched": false})" },
             Case { "groove", R"({"id": "groove", "name": "Groove", "kind": "rhythm style", "userChange": "patch", )"
                              R"("rhythm": true, "melodic": false, "extends": "groove-base", "userPatched": true})" },
             Case { "mine-knobs", R"({"id": "mine-knobs", "name": "Mine", "kind": "user rhythm style", )"
                                  R"("userChange": "patch", "rhythm": true, "melodic": false, "userPatched": false})" },
             Case { "mine-both", R"({"id": "mine-both", "name": "Both", "kind": "user rhythm + melodic style", )"
                                 R"("userChange": "style", "rhythm": true, "melodic": true, "userPatched": false})" },
             Case { "keys", R"({"id": "keys", "name": "Keys", "kind": "melodic style", "userChange": "style", )"
                            R"("rhythm": false, "melodic": true, "userPatched": true})" },
             Case { "notes", R"({"id": "notes", "name": "notes", "kind": "document", "userChange": "patch", )"
                             R"("rhythm": false, "melodic": false, "userPatched": true})" },
             Case { "broken", R"({"id": "broken", "name": "broken", "kind": "rhythm style", "rhythm": true, )"
                              R"("melodic": false, "extends": "missing", "userPatched": false, )"
                              R"("problem": "extends 'missing' but no style has that id"})" },
             // A chord style that fails its conversion has no row.
             Case { "pads", R"({"id": "pads", "name": "Pads", "kind": "chord genre", "rhythm": false, )"
                            R"("melodic": false, "genreIndex": -1, "userPatched": false, )"
                            R"("problem": "spec is not selkor-style/1"})" } })
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (listedEntry (loader, c.id), juce::String (c.entry));
    }
}

TEST (StyleLoaderListing, ChordRowsAreFoundByTheStyleThatFilledThem)
{
    const LoadedLibrary library ("lookups");
    const auto& loader = library.loader;

    // "pads" fails its conversion, so the twelve baked rows carry no style: an empty id finds
    // the first of them.
    EXPECT_EQ (loader.chordGenreIndex ("pads"), -1);
    EXPECT_EQ (loader.chordGenreIndex (""), 0);

    struct Case { int index; const char* name; int trained; };

    // Out-of-range indices are clamped, so -5 reads row 0 and 1000 reads row 11. Name and trained
    // index come from the baked rows, as hasStyle being false confirms.
    for (const auto& c : { Case { -5, "Psy", 0 }, Case { 4, "House", 4 }, Case { 1000, "Cinematic", 11 } })
    {
        SCOPED_TRACE (c.index);
        const auto info = loader.chordGenreInfo (c.index);
        EXPECT_EQ (info.displayName, juce::String (c.name));
        EXPECT_EQ (info.trainedIndex, c.trained);
        EXPECT_FALSE (info.hasStyle);
    }
}

TEST (StyleLoaderLookups, LookupsAndReloadsRunTogether)
{
    LoadedLibrary library ("lookups");
    auto& loader = library.loader;

    // Lookups fill the change-kind memo under the shared lock while loads clear it under the
    // exclusive one; neither may block the other for good or see a half-built library.
    EXPECT_EQ (selkor::test::wrongReadsWhileReloading (loader, 30, 200, [&loader]
    {
        return loader.userChangeKind ("groove") == 1 && loader.listStyles().size() == 9
            && loader.defaultFlavour ("grv") == "dark";
    }), 0);
}
