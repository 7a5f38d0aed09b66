/*
 * Exercises saving a style under a new name, deleting it, dropping its user patch and selecting a
 * flavour, on real files. Each test builds its own library or style tree, so no state passes from
 * one test to the next. A test calls the loader and then compares the returned message, what the
 * loader now says about the style and, where it matters, what lies in the user folder. A file put
 * there by hand needs loadStyleLibrary() before the loader knows it as a style, while changes made
 * through the loader show at once.
 */
#include "Service/Styles/StyleLoader.h"
#include "Support/JsonText.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::WritingLibrary;

    using selkor::test::parse;
    using selkor::test::json;

    // Success gets a text of its own, so one EXPECT_EQ covers both outcomes: an unexpected failure
    // prints its message in the test log instead of a bare "false".
    juce::String failure (const juce::Result& result)
    {
        return result.failed() ? result.getErrorMessage() : juce::String ("(success)");
    }

    // Folders are listed along with files, so a stray folder fails the isEmpty() checks too.
    // Subfolders are not searched.
    juce::StringArray userFileNames (const WritingLibrary& library)
    {
        juce::StringArray names;

        for (const auto& file : library.tree.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (file.getFileName());

        // The file system gives no fixed order, so the names are sorted (case-sensitively) before
        // a test compares them.
        names.sort (false);
        return names;
    }
}

// The cases share one library and depend on their order: "  My Groove " is trimmed to the name of
// the first case, finds "my-groove" taken and becomes "my-groove-2".
TEST (StyleLoaderUserStyles, NewIdsAreSlugsOfTheNameMadeUnique)
{
    WritingLibrary library;

    struct Case { juce::String name; const char* id; };

    // Characters outside a-z, 0-9 and the hyphen drop out, so the accented letter leaves
    // "caf-style". A slug that starts with a digit gets "user-" in front, and so does an empty
    // one, which is why "!!!" ends as the bare prefix "user-".
    for (const auto& c : { Case { "My Groove", "my-groove" },
                           Case { "  My Groove ", "my-groove-2" },
                           Case { juce::CharPointer_UTF8 ("Caf\xc3\xa9 Style"), "caf-style" },
                           Case { "5th Avenue", "user-5th-avenue" },
                           Case { "!!!", "user-" } })
    {
        SCOPED_TRACE (c.name);
        juce::String id;
        EXPECT_EQ (failure (library.loader.createUserStyle (c.name, "pop-chords", {}, id)), "(success)");
        EXPECT_EQ (id, c.id);
        EXPECT_TRUE (library.loader.isUserStyle (c.id));
    }

    // A file in the way counts as taken even when it never loaded.
    ASSERT_TRUE (library.userFile ("taken.style.json").replaceWithText ("not json"));
    // The loader holds no style called "taken" here, so the number in "taken-2" can come only from
    // looking at the file names in the folder.
    juce::String id;
    EXPECT_TRUE (library.loader.createUserStyle ("Taken", "pop-chords", {}, id).wasOk());
    EXPECT_EQ (id, "taken-2");
}

// A base has to exist and be a chord, rhythm or melodic style. "beat-base" is reported as unknown
// here, although patchStyle() accepts the same id.
TEST (StyleLoaderUserStyles, CreatingRefusesBadBasesAndNames)
{
    WritingLibrary library;

    struct Case { const char* name, * base, * message; };

    for (const auto& c : { Case { "x", "nothing", "unknown style 'nothing'" },
                           Case { "x", "beat-base", "unknown style 'beat-base'" },
                           Case { "x", "words", "'words' is neither a chord, a rhythm nor a melodic style" },
                           Case { "   ", "pop-chords", "a user style needs a name" } })
    {
        SCOPED_TRACE (c.message);
        // The preset value shows that a refused call leaves the caller's id alone, so callers must
        // look at the result before they use it.
        juce::String id = "unchanged";
        EXPECT_EQ (failure (library.loader.createUserStyle (c.name, c.base, {}, id)), c.message);
        EXPECT_EQ (id, "unchanged");
    }

    EXPECT_TRUE (userFileNames (library).isEmpty());
}

// A saved style stands by itself: inheritance is already worked in, so neither "extends" nor
// "flavours" is written, and a later change to the base does not reach it through them.
TEST (StyleLoaderUserStyles, TheSavedStyleIsTheBaseResolvedWithTheKnobs)
{
    WritingLibrary library;
    juce::String id;

    // The knobs come as a flat object without a part name. For a chord base they end up under
    // macros.chord, as the checks on richness and flow show.
    ASSERT_TRUE (library.loader.createUserStyle ("Bright Pop", "pop-chords", parse (R"({"richness": 70, "flow": 20})"), id).wasOk());

    const auto written = library.loader.writtenDocument (id);
    EXPECT_EQ (written["id"].toString(), "bright-pop");
    EXPECT_EQ (written["name"].toString(), "Bright Pop");
    EXPECT_FALSE (written.hasProperty ("extends"));
    EXPECT_FALSE (written.hasProperty ("flavours"));
    EXPECT_EQ (written["meta"]["description"].toString(), "User style based on 'pop-chords', saved from the Generator panel.");
    EXPECT_TRUE (written["meta"]["x-userStyle"].isBool() && (bool) written["meta"]["x-userStyle"]);
    EXPECT_EQ (library.loader.basedOn (id), "pop-chords");
    // The base's place in the chord table must not be copied, because the new style gets a row of
    // its own.
    EXPECT_FALSE (written["meta"].hasProperty ("x-genreIndex"));
    EXPECT_EQ ((int) written["macros"]["chord"]["richness"], 70);
    EXPECT_EQ ((int) written["macros"]["chord"]["flow"], 20);
    // Compared as JSON text against the resolved base, so inherited rules count as well as those
    // the base writes itself.
    EXPECT_EQ (json (written["rules"]), json (library.loader.resolvedDocument ("pop-chords")["rules"]));

    // It lands in the chord table as a user row.
    EXPECT_EQ (library.loader.chordGenreCount(), 13);
    EXPECT_EQ (library.loader.chordGenreIndex (id), 12);

    // The base's selected flavour is named, and a rhythm base takes the knobs under its part,
    // creating the part where the base has none.
    ASSERT_TRUE (library.loader.setFlavour ("pop-chords", "bright").wasOk());
    // No knobs are passed, so the values are those of the base as currently resolved.
    ASSERT_TRUE (library.loader.createUserStyle ("Brighter", "pop-chords", {}, id).wasOk());
    EXPECT_EQ (library.loader.styleDescription (id),
               "User style based on 'pop-chords' (flavour bright), saved from the Generator panel.");
    EXPECT_EQ ((int) library.loader.resolvedDocument (id)["macros"]["chord"]["richness"], 40);

    // The last argument names the part: {"swing": 58} is stored as macros.rhythm.swing.
    ASSERT_TRUE (library.loader.createUserStyle ("My Beat", "beat", parse (R"({"swing": 58})"), id, "rhythm").wasOk());
    EXPECT_EQ ((int) library.loader.writtenDocument (id)["macros"]["rhythm"]["swing"], 58);
    EXPECT_TRUE (library.loader.rhythmStyleIds().contains (id));

    // "a/b" fails the schema itself (its id is no slug), which does not block the styles
    // saved from it.
    ASSERT_TRUE (library.loader.createUserStyle ("My Line", "a/b", parse (R"({"drift": 5})"), id, "melodic").wasOk());
    // The whole macros object is compared, which also proves that no other part or knob was added.
    EXPECT_EQ (json (library.loader.writtenDocument (id)["macros"]), R"({"melodic": {"drift": 5}})");
}

// Two different checks are hit. 50.5 lies inside 0..100 but is not whole, and 101 is whole but
// above the maximum, which the schema reports with a slash path. Both stop the save before a file
// appears.
TEST (StyleLoaderUserStyles, KnobsThatTheChordTableCannotReadAreRefused)
{
    WritingLibrary library;
    juce::String id;

    EXPECT_EQ (failure (library.loader.createUserStyle ("Half", "pop-chords", parse (R"({"richness": 50.5})"), id)),
               "cannot save: macros.chord.richness must be an integer 0..100");
    EXPECT_EQ (failure (library.loader.createUserStyle ("Loud", "pop-chords", parse (R"({"richness": 101})"), id)),
               "cannot save: /macros/chord/richness: 101 is above the maximum 100");
    EXPECT_TRUE (userFileNames (library).isEmpty());
}

// A user style can own three things: its style file, a patch file with the same stem and a
// remembered flavour. Deleting has to clear them together, or a later style with the same id would
// inherit the leftovers.
TEST (StyleLoaderUserStyles, DeletingRemovesAUserStyleWithItsPatchAndFlavour)
{
    WritingLibrary library;
    ASSERT_TRUE (library.userFile ("mine.style.json").replaceWithText (R"({"spec": "selkor-style/1", "id": "mine", "extends": "beat"})"));
    ASSERT_TRUE (library.userFile ("mine.user.json").replaceWithText (R"({"name": "Mine patched"})"));
    // Both files were written behind the loader's back, so it must read the folder before
    // setFlavour() can find "mine".
    library.loader.loadStyleLibrary();
    ASSERT_TRUE (library.loader.setFlavour ("mine", "busy").wasOk());
    EXPECT_EQ (library.loader.styleName ("mine"), "Mine patched");

    EXPECT_EQ (failure (library.loader.deleteUserStyle ("pop-chords")), "'pop-chords' is a factory style; reset its user patch instead");
    EXPECT_EQ (failure (library.loader.deleteUserStyle ("nothing")), "unknown style 'nothing'");

    EXPECT_TRUE (library.loader.deleteUserStyle ("mine").wasOk());
    EXPECT_FALSE (library.loader.isUserStyle ("mine"));
    EXPECT_TRUE (userFileNames (library).isEmpty());

    // Saved again under the same name, it starts without the old flavour.
    juce::String id;
    ASSERT_TRUE (library.loader.createUserStyle ("Mine", "beat", {}, id, "rhythm").wasOk());
    // Getting "mine" rather than "mine-2" proves that the id and its file name are free again.
    EXPECT_EQ (id, "mine");
    EXPECT_EQ (library.loader.defaultFlavour ("mine"), "");
}

// Resetting a style that has no patch counts as success, so callers need not ask first; an unknown
// id is still an error.
TEST (StyleLoaderUserStyles, ResettingRemovesOnlyTheUserPatch)
{
    WritingLibrary library;

    EXPECT_TRUE (library.loader.resetUserPatch ("pop-chords").wasOk());
    EXPECT_EQ (failure (library.loader.resetUserPatch ("nothing")), "unknown style 'nothing'");

    ASSERT_TRUE (library.userFile ("beat.user.json").replaceWithText (R"({"name": "Patched"})"));
    library.loader.loadStyleLibrary();
    EXPECT_EQ (library.loader.styleName ("beat"), "Patched");

    EXPECT_TRUE (library.loader.resetUserPatch ("beat").wasOk());
    // The factory name is back without another loadStyleLibrary(), so the reset refreshes the
    // loader itself.
    EXPECT_EQ (library.loader.styleName ("beat"), "Beat");
    EXPECT_TRUE (userFileNames (library).isEmpty());
}

// File names are built from ids, so an id with a path separator could point outside the user
// folder. Deleting, resetting and patching refuse such ids before they touch a file.
TEST (StyleLoaderUserStyles, IdsThatCannotNameAUserFileTouchNothing)
{
    WritingLibrary library;

    // A user style whose id has a separator, in a file of another name.
    ASSERT_TRUE (library.userFile ("odd-user.style.json").replaceWithText (
        R"({"spec": "selkor-style/1", "id": "x/../../escape", "entry": {"rhythm": "p"}})"));
    library.loader.loadStyleLibrary();
    // Loading does accept the id, since it is read from inside the file; the refusals below
    // therefore concern a style that the loader knows.
    ASSERT_TRUE (library.loader.isUserStyle ("x/../../escape"));

    EXPECT_EQ (failure (library.loader.deleteUserStyle ("x/../../escape")),
               "'x/../../escape' cannot name a file in the user folder");
    EXPECT_TRUE (library.userFile ("odd-user.style.json").existsAsFile());
    EXPECT_EQ (failure (library.loader.resetUserPatch ("a/b")), "'a/b' cannot name a file in the user folder");
    EXPECT_EQ (failure (library.loader.patchStyle ("a/b", parse (R"({"name": "x"})"), false)),
               "'a/b' cannot name a file in the user folder");
    EXPECT_EQ (userFileNames (library), juce::StringArray ("odd-user.style.json"));
}

TEST (StyleLoaderUserStyles, WithoutAUserFolderNothingIsWritten)
{
    selkor::test::StyleTree tree ("writing");
    tree.copyShipped ("chord/pop-chords.style.json");
    // An empty juce::File tells the loader that there is no user folder.
    Service::StyleLoader loader (tree.factory, juce::File());
    loader.loadStyleLibrary();

    juce::String id;
    EXPECT_EQ (failure (loader.createUserStyle ("Mine", "beat", {}, id)), "there is no user folder to write to");
    EXPECT_EQ (failure (loader.patchStyle ("beat", parse (R"({"name": "x"})"), false)), "there is no user folder to write to");
    // A dry run writes nothing, so it works without a folder, and so does a reset, which has
    // nothing to remove.
    EXPECT_TRUE (loader.patchStyle ("beat", parse (R"({"name": "x"})"), true).wasOk());
    EXPECT_TRUE (loader.resetUserPatch ("beat").wasOk());
    // The count runs through the whole tree, so a file written to a wrong place, such as the
    // factory folder, would show up too.
    EXPECT_EQ (tree.root.findChildFiles (juce::File::findFiles, true, "*.json").size(), 6);
}

TEST (StyleLoaderUserStyles, ASelectedFlavourShapesTheStyleAndSurvivesReloads)
{
    WritingLibrary library;

    EXPECT_EQ (failure (library.loader.setFlavour ("nothing", "busy")), "unknown style 'nothing'");
    // The message names "beat", so the alias is followed before the flavour is looked up.
    EXPECT_EQ (failure (library.loader.setFlavour ("beat-alias", "calm")), "style 'beat' has no flavour 'calm'");
    EXPECT_EQ (library.loader.defaultFlavour ("beat"), "");

    // Through an alias the style's own id is recorded.
    EXPECT_TRUE (library.loader.checkFlavour ("beat-alias", "busy").wasOk());
    EXPECT_EQ (library.loader.defaultFlavour ("beat"), "busy");
    EXPECT_EQ ((int) library.loader.resolvedDocument ("beat")["macros"]["rhythm"]["swing"], 60);

    library.loader.loadStyleLibrary();
    EXPECT_EQ (library.loader.defaultFlavour ("beat"), "busy");
    EXPECT_EQ ((int) library.loader.resolvedDocument ("beat")["macros"]["rhythm"]["swing"], 60);

    // An empty flavour clears the selection, and swing goes back to the 50 that the style has
    // without one.
    EXPECT_TRUE (library.loader.setFlavour ("beat", {}).wasOk());
    EXPECT_EQ (library.loader.defaultFlavour ("beat"), "");
    EXPECT_EQ ((int) library.loader.resolvedDocument ("beat")["macros"]["rhythm"]["swing"], 50);
}
