/*
 * Loads chord styles from a factory folder and a user folder through StyleLoader and checks the
 * table of chord genre rows that results. Each test prepares its folders first, calls
 * loadStyleLibrary, and then reads the rows, the id lookups, the listing or the status line. The
 * first test reads the shipped styles in place, and the others lay out their own folders through
 * StyleTree. Custom styles start from the shipped Pop text, so they land on Pop's genre, row 2,
 * unless their patch names another genre.
 */
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StylePatch.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using Service::StyleLoader;
    using selkor::test::StyleTree;

    const juce::File resourcesStyles { juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles") };

    // The position of an id is its row index and must match the order of the baked names and
    // settings. Later tests use these positions as plain numbers: 2 for Pop, 7 for Jazz, 11 for
    // Cinematic.
    constexpr const char* factoryIds[] { "psy-chords", "psybient-chords", "pop-chords", "classical-chords",
                                         "house-chords", "trance-chords", "ambient-chords", "jazz-chords",
                                         "lofi-chords", "funk-chords", "folk-chords", "cinematic-chords" };

    // The factory Pop style with a merge patch applied, as file text.
    juce::String popStyleWith (const char* patch)
    {
        // Values the patch leaves out stay as Pop has them. Patch keys may be nested objects or
        // dotted paths such as "macros.chord.flow".
        const auto pop = juce::JSON::parse (resourcesStyles.getChildFile ("chord/pop-chords.style.json"));
        return juce::JSON::toString (Service::applyStylePatch (pop, juce::JSON::parse (patch)));
    }

    void copyFactoryChordStyles (const StyleTree& tree, std::initializer_list<const char*> ids)
    {
        // A fatal assertion needs a function that returns void, and it leaves just this helper:
        // after a failed copy the calling test carries on.
        ASSERT_TRUE (tree.factory.getChildFile ("chord").createDirectory());

        for (const auto* id : ids)
            ASSERT_TRUE (resourcesStyles.getChildFile ("chord").getChildFile (juce::String (id) + ".style.json")
                             .copyFileTo (tree.factory.getChildFile ("chord").getChildFile (juce::String (id) + ".style.json")));
    }

    // Every row's settings name points at that row's own text.
    void expectNamesPointIntoTheirRows (const StyleLoader& loader)
    {
        for (int i = 0; i < loader.chordGenreCount(); ++i)
        {
            SCOPED_TRACE (i);
            const auto* row = loader.chordGenreRow (i);
            ASSERT_NE (row, nullptr);
            // Both sides are const char pointers, so this compares addresses and not text. A row
            // that was moved or copied without setting the pointer again could still show the
            // right letters elsewhere, and would fail here.
            EXPECT_EQ (row->settings.name, row->name.c_str());
        }
    }
}

TEST (StyleLoaderChordTable, TheFactoryStylesReproduceTheBakedRows)
{
    // A user folder without files keeps patches and user styles out, so a difference from the
    // baked table can come only from the shipped files.
    const StyleTree emptyUser;
    StyleLoader loader (resourcesStyles, emptyUser.user);

    EXPECT_EQ (loader.loadStyleLibrary(), 12);
    EXPECT_EQ (loader.statusText(), "12/12 chord genres from " + resourcesStyles.getChildFile ("chord").getFullPathName());
    ASSERT_EQ (loader.chordGenreCount(), 12);

    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE (factoryIds[i]);
        const auto* row = loader.chordGenreRow (i);
        ASSERT_NE (row, nullptr);

        // Settings and name are checked separately, because settingsEqual does not depend on the
        // name pointers being the same.
        EXPECT_TRUE (Service::settingsEqual (row->settings, Service::bakedChordGenreSettings (i)));
        EXPECT_EQ (row->name, Service::bakedChordGenreNames[(size_t) i]);
        EXPECT_EQ (row->info.styleId, factoryIds[i]);
        EXPECT_EQ (row->info.displayName, Service::bakedChordGenreNames[(size_t) i]);
        EXPECT_TRUE (row->info.description.isNotEmpty());
        EXPECT_TRUE (row->info.hasStyle);
        EXPECT_TRUE (row->info.matchesBaked);
        EXPECT_FALSE (row->info.isUser);
        EXPECT_FALSE (row->info.userPatched);
        EXPECT_EQ (row->info.trainedIndex, i);
        EXPECT_EQ (row->info.defaultFlavour, "");
        // The way back from id to row has to agree with the order the rows were read in.
        EXPECT_EQ (loader.chordGenreIndex (factoryIds[i]), i);
    }

    // The checkout also ships rhythm and melodic styles; every chord style is listed as its row.
    const auto list = loader.listStyles();
    int chordEntries = 0;

    // getArray returns a pointer into the var, so the list is kept in a local for as long as the
    // loop runs.
    for (const auto& entry : *list.getArray())
    {
        // An entry counts as a chord style when the chord folder has a file named after its id, so
        // this relies on shipped file names matching the ids inside. Other entries must be
        // rhythmic or melodic and must not claim the chord kind.
        if (! resourcesStyles.getChildFile ("chord/" + entry["id"].toString() + ".style.json").existsAsFile())
        {
            EXPECT_TRUE ((bool) entry["rhythm"] || (bool) entry["melodic"]) << entry["id"].toString();
            EXPECT_NE (entry["kind"].toString(), "chord genre") << entry["id"].toString();
            continue;
        }

        ++chordEntries;
        SCOPED_TRACE (entry["id"].toString());
        const auto index = loader.chordGenreIndex (entry["id"].toString());
        EXPECT_GE (index, 0);
        EXPECT_EQ (entry["kind"].toString(), "chord genre");
        EXPECT_EQ ((int) entry["genreIndex"], index);
        // For the factory styles both indices are the same number. They part for an appended user
        // style, which sits in row 12 but can have trained index 2.
        EXPECT_EQ ((int) entry["trainedIndex"], index);
        EXPECT_TRUE (entry.hasProperty ("equalsBaked") && (bool) entry["equalsBaked"]);
    }

    // Without this count the loop would also pass on a listing that had lost its chord styles.
    EXPECT_EQ (chordEntries, 12);
}

TEST (StyleLoaderChordTable, UserStylesAndPatchesShowInTheStatusLine)
{
    // Paths start at the tree's root. A name ending in .style.json holds a whole style, and one
    // ending in .user.json holds a patch for the id in front of that ending.
    struct UserFile { const char* path; juce::String text; };
    struct Case { const char* name; std::vector<UserFile> files; const char* tail; };

    // Each tail is the text expected after the chord folder's path. In the patch case richness
    // goes from Pop's 25 to 40, so the same style counts once as patched and once as differing
    // from the baked table.
    for (const auto& c : {
             Case { "user style", { { "user/my-pop.style.json", popStyleWith (R"({"id": "my-pop", "name": "My Pop"})") } },
                    ", 1 user chord style; 1 user style in all" },
             Case { "user patch", { { "user/pop-chords.user.json", R"({"macros.chord.richness": 40})" } },
                    ", 1 chord style user-patched, 1 differ from the baked table" },
             // Counted as a user style before its conversion fails.
             Case { "bad user style", { { "user/bad-pop.style.json",
                                          popStyleWith (R"({"id": "bad-pop", "macros": {"chord": {"richness": 50.5}}})") } },
                    "; skipped: bad-pop: macros.chord.richness must be an integer 0..100; 1 user style in all" },
             Case { "unknown genre", { { "user/odd.style.json", popStyleWith (R"({"id": "odd", "meta.trained.chord": "Polka"})") } },
                    "; skipped: odd: genre 'Polka' has no trained partition row; not loaded; 1 user style in all" } })
    {
        SCOPED_TRACE (c.name);
        // A fresh tree for each case keeps one case's user files out of the next status line.
        const StyleTree tree;
        resourcesStyles.getChildFile ("chord").copyDirectoryTo (tree.factory.getChildFile ("chord"));

        for (const auto& file : c.files)
            tree.write (file.path, file.text);

        StyleLoader loader (tree.factory, tree.user);
        // The return value counts the genres filled from the factory folder: a user style does not
        // raise it to 13, and a skipped one does not lower it.
        EXPECT_EQ (loader.loadStyleLibrary(), 12);
        EXPECT_EQ (loader.statusText(), "12/12 chord genres from " + tree.chordPath() + c.tail);
    }
}

TEST (StyleLoaderChordTable, AUserStyleIsAppendedAndAPatchedFactoryRowDiffers)
{
    const StyleTree tree;
    resourcesStyles.getChildFile ("chord").copyDirectoryTo (tree.factory.getChildFile ("chord"));
    tree.write ("user/my-pop.style.json", popStyleWith (R"({"id": "my-pop", "name": "My Pop", "macros.chord.flow": 90})"));
    tree.write ("user/jazz-chords.user.json", R"({"macros.chord.richness": 40})");

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();
    // Twelve factory rows plus one appended user style make 13, so the new row has index 12. The
    // Jazz patch changes row 7 in place and adds none.
    ASSERT_EQ (loader.chordGenreCount(), 13);

    const auto* mine = loader.chordGenreRow (12);
    EXPECT_EQ (mine->name, "My Pop");
    // Files hold whole numbers from 0 to 100 and rows hold fractions, so 90 becomes 0.9. The
    // comparison has no tolerance.
    EXPECT_EQ (mine->settings.flow, 0.9);
    // The patch does not mention richness, so this is Pop's own 25 carried over.
    EXPECT_EQ (mine->settings.richness, 0.25);
    EXPECT_EQ (mine->info.styleId, "my-pop");
    EXPECT_EQ (mine->info.displayName, "My Pop");
    EXPECT_TRUE (mine->info.isUser);
    EXPECT_FALSE (mine->info.matchesBaked);
    // The style keeps Pop's trained genre, so row 12 still refers to trained row 2.
    EXPECT_EQ (mine->info.trainedIndex, 2);
    EXPECT_EQ (loader.chordGenreIndex ("my-pop"), 12);
    EXPECT_EQ (loader.trainedGenreIndex (12), 2);

    const auto* jazz = loader.chordGenreRow (7);
    EXPECT_EQ (jazz->settings.richness, 0.4);
    EXPECT_TRUE (jazz->info.userPatched);
    EXPECT_FALSE (jazz->info.matchesBaked);
    EXPECT_TRUE (loader.chordGenreRow (2)->info.matchesBaked);

    const auto list = loader.listStyles();

    for (const auto& entry : *list.getArray())
    {
        SCOPED_TRACE (entry["id"].toString());
        // The expected value is worked out per entry: false for the patched Jazz and the user
        // style, true for the rest.
        EXPECT_EQ ((bool) entry["equalsBaked"], entry["id"] != "jazz-chords" && entry["id"] != "my-pop");
    }
}

TEST (StyleLoaderChordTable, ALaterFactoryStyleOfTheSameGenreTakesTheRow)
{
    const StyleTree tree;
    tree.write ("factory/chord/a.style.json", popStyleWith (R"({"id": "pop-a"})"));
    // This file follows the first in both file name and id, so it is the later one by either
    // order. Its flow of 90 shows whose settings ended up in the row.
    tree.write ("factory/chord/b.style.json", popStyleWith (R"({"id": "pop-b", "macros.chord.flow": 90})"));

    StyleLoader loader (tree.factory, tree.user);
    // Two files were read, but both claim row 2, so one genre is counted and "pop-a" can no longer
    // be found.
    EXPECT_EQ (loader.loadStyleLibrary(), 1);
    EXPECT_EQ (loader.statusText(), "1/12 chord genres from " + tree.chordPath() + ", 1 differ from the baked table");
    EXPECT_EQ (loader.chordGenreIndex ("pop-a"), -1);
    EXPECT_EQ (loader.chordGenreIndex ("pop-b"), 2);
    EXPECT_EQ (loader.chordGenreRow (2)->settings.flow, 0.9);
}

TEST (StyleLoaderChordTable, AnExtendsLoopStillLoadsTheStyleThatDoesNotCloseIt)
{
    // A null patchOnB means that no patch file is written.
    struct Case { const char* patchOnB; const char* tail; bool userPatched; };

    for (const auto& c : { Case { nullptr, "", false },
                           // A's own values override B's, so only the mark reaches A.
                           Case { R"({"meta.description": "patched"})", ", 1 chord style user-patched", true } })
    {
        SCOPED_TRACE (c.patchOnB != nullptr ? c.patchOnB : "no patch");
        const StyleTree tree;
        tree.write ("factory/chord/a.style.json", popStyleWith (R"({"id": "A", "extends": "B"})"));
        tree.write ("factory/chord/b.style.json", popStyleWith (R"({"id": "B", "extends": "A"})"));

        // The patch is tied to its style by the id in its name, B, and not by the style's file
        // name, b.style.json.
        if (c.patchOnB != nullptr)
            tree.write ("user/B.user.json", c.patchOnB);

        StyleLoader loader (tree.factory, tree.user);
        EXPECT_EQ (loader.loadStyleLibrary(), 1);
        EXPECT_EQ (loader.statusText(), "1/12 chord genres from " + tree.chordPath() + c.tail
                                            + "; skipped: B: extends cycle through 'A'");
        EXPECT_EQ (loader.chordGenreIndex ("A"), 2);
        EXPECT_EQ (loader.chordGenreInfo (2).userPatched, c.userPatched);
    }
}

TEST (StyleLoaderChordTable, RowAccessorsClampOrRefuseTheIndex)
{
    const StyleTree tree;
    // With one style present, row 0 is filled from a file and rows 1 to 11 keep their baked
    // contents, so the table still has 12 rows.
    copyFactoryChordStyles (tree, { "psy-chords" });

    StyleLoader loader (tree.factory, tree.user);
    loader.loadStyleLibrary();
    ASSERT_EQ (loader.chordGenreCount(), 12);
    EXPECT_EQ (loader.getNumChordGenres(), 12);

    // Equal pointers show that an index out of range is clamped to the nearest end: -5 gives row 0
    // and 1000 gives row 11.
    EXPECT_EQ (loader.chordGenreRow (-5), loader.chordGenreRow (0));
    EXPECT_EQ (loader.chordGenreRow (1000), loader.chordGenreRow (11));
    EXPECT_EQ (loader.chordGenreRow (1000)->name, "Cinematic");
    EXPECT_EQ (loader.chordGenreInfo (-5).styleId, "psy-chords");

    // The first row that no style filled.
    EXPECT_EQ (loader.chordGenreIndex (""), 1);
    EXPECT_EQ (loader.chordGenreIndex ("unknown"), -1);

    // Unlike the row accessors, chordGenreSettings does not clamp. For -1 and 12 it returns false
    // and leaves both outputs as they were.
    struct Case { int index; bool copied; };

    for (const auto& c : { Case { -1, false }, Case { 0, true }, Case { 11, true }, Case { 12, false } })
    {
        SCOPED_TRACE (c.index);
        std::string name = "untouched";
        Service::ChordGenreSettings settings;

        EXPECT_EQ (loader.chordGenreSettings (c.index, settings, name), c.copied);

        if (c.copied)
        {
            // The copied settings point into the caller's string, so that string must outlive them
            // and stay unchanged while they are in use.
            EXPECT_EQ (settings.name, name.c_str());
            EXPECT_TRUE (Service::settingsEqual (settings, loader.chordGenreRow (c.index)->settings));
        }
        else
        {
            EXPECT_EQ (name, "untouched");
            EXPECT_EQ (settings.name, nullptr);
        }
    }

    // Twelve rows end at index 11, so 12 is refused with -1 here and not clamped.
    EXPECT_EQ (loader.trainedGenreIndex (12), -1);
}

TEST (StyleLoaderChordTable, NamesPointIntoTheirRowsAfterEveryReload)
{
    const StyleTree tree;
    resourcesStyles.getChildFile ("chord").copyDirectoryTo (tree.factory.getChildFile ("chord"));

    // Several appended rows, so the table grows past its first allocation.
    for (const auto* id : { "mine-1", "mine-2", "mine-3", "mine-4", "mine-5" })
        tree.write (juce::String ("user/") + id + ".style.json",
                    popStyleWith ((juce::String (R"({"id": ")") + id + R"(", "name": ")" + id + R"("})").toRawUTF8()));

    StyleLoader loader (tree.factory, tree.user);
    expectNamesPointIntoTheirRows (loader);

    // These two belong together: copy.name points into name, and each pass fills both again.
    std::string name;
    Service::ChordGenreSettings copy;

    for (int reload = 0; reload < 3; ++reload)
    {
        SCOPED_TRACE (reload);
        loader.loadStyleLibrary();
        // Twelve factory rows and five user rows: "mine-1" is row 12, "mine-3" row 14 and "mine-5"
        // row 16.
        ASSERT_EQ (loader.chordGenreCount(), 17);
        expectNamesPointIntoTheirRows (loader);
        EXPECT_EQ (loader.chordGenreRow (16)->settings.name, std::string ("mine-5"));

        // A copy reads its own name, whatever the loader does next.
        ASSERT_TRUE (loader.chordGenreSettings (14, copy, name));
        // This second load rebuilds the table while the copy is still held. A copy that pointed
        // into the old row could be left dangling.
        loader.loadStyleLibrary();
        EXPECT_STREQ (copy.name, "mine-3");
        EXPECT_EQ (copy.name, name.c_str());
    }
}
