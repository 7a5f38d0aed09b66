/*
 * Covers the two ways a caller changes styles on disk: writeStyle() stores a whole document in the
 * user folder, and patchStyle() adds changes to a separate patch file beside it. Both check the
 * outcome against the library before they accept it, because a change to one style can break
 * another that extends it. The tests look at the exact message, at the loader's view and at the
 * folder, so a refused change must leave all three consistent. Hand-written files are again
 * followed by loadStyleLibrary(), and patches tried with the dry-run flag let many cases share one
 * library.
 */
#include "Service/Styles/StyleLoader.h"
#include "Service/Styles/StylePatch.h"
#include "Support/JsonText.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::WritingLibrary;

    using selkor::test::parse;
    using selkor::test::json;

    juce::String failure (const juce::Result& result)
    {
        return result.failed() ? result.getErrorMessage() : juce::String ("(success)");
    }

    // Raw bytes instead of text, so that a changed line ending or a lost trailing newline is
    // noticed. A file that cannot be read gives an empty block.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // Builds exactly depth objects, one inside the other. The innermost is the empty object made
    // before the loop, so the loop adds depth - 1 wrappers: nestedObjects (129) is one level above
    // the accepted 128.
    juce::var nestedObjects (int depth)
    {
        juce::var value = new juce::DynamicObject();

        for (int i = 1; i < depth; ++i)
        {
            juce::var outer = new juce::DynamicObject();
            outer.getDynamicObject()->setProperty ("x", value);
            value = outer;
        }

        return value;
    }

    // The document is passed by value, but a juce::var only shares its DynamicObject, so the id is
    // set in the caller's object as well. The argument must be an object, because the pointer is
    // used unchecked.
    juce::var withId (juce::var document, const char* id)
    {
        document.getDynamicObject()->setProperty ("id", id);
        return document;
    }

    // The written document of a chord style, with one change made by a patch.
    juce::var chordDocument (const WritingLibrary& library, const char* id, const char* patch)
    {
        // Starting from a shipped chord style gives a document that is complete enough to convert,
        // so a test can spoil one value and know which check answers.
        auto document = withId (library.loader.writtenDocument ("pop-chords"), id);
        document.getDynamicObject()->removeProperty ("flavours");
        return Service::applyStylePatch (document, parse (patch));
    }
}

// The cases run from coarse to fine: shape of the document, its id, its base, then its contents.
// The content checks come back with the prefix "rejected:", the earlier ones speak for themselves.
TEST (StyleLoaderWriting, WritingRefusesWhatCannotBeAStyle)
{
    WritingLibrary library;

    struct Case { juce::var document; juce::String message; };

    // An id is not silently corrected: "My-Style" is refused with the slug to use instead. A
    // misplaced knob gets a hint as well, since "swing" directly under macros is known to belong
    // to macros.rhythm. The richness of 50.5 is a number but not a whole one, so it fails on the
    // integer rule.
    for (const auto& c : {
             Case { parse ("[1]"), "the style must be a JSON object (a selkor-style/1 document)" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "  "})"),
                    "the document needs an id (a slug: lower-case letters, digits and hyphens)" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "My-Style"})"), "'My-Style' is not a style id; use my-style" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "pop-chords"})"),
                    "'pop-chords' is a factory style and cannot be overwritten: patch it (style action=patch), or give the document another id" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "kid", "extends": "nothing"})"), "extends 'nothing' but no style has that id" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "mine", "rule": {"kind": "choice"}})"),
                    "rejected: /rule: unknown property 'rule'" },
             Case { parse (R"({"spec": "selkor-style/1", "id": "mine", "macros": {"swing": 5, "rhythm": {"swing": 5}}})"),
                    "rejected: /macros/swing: unknown property 'swing' (the knob lives at macros.rhythm.swing)" },
             // The inherited document is what is checked.
             Case { parse (R"({"spec": "selkor-style/1", "id": "kid", "extends": "beat", "macros": {"rhythm": {"swing": "a"}}})"),
                    "rejected: /macros/rhythm/swing: expected number, got string" },
             Case { chordDocument (library, "my-chords", R"({"macros.chord.richness": 50.5})"),
                    "rejected: macros.chord.richness must be an integer 0..100" },
             Case { nestedObjects (129), "rejected: the document is nested deeper than 128 levels" } })
    {
        SCOPED_TRACE (c.message);
        // As with createUserStyle(), the id is an output that a refusal must not touch.
        juce::String id = "unchanged";
        EXPECT_EQ (failure (library.loader.writeStyle (c.document, id)), c.message);
        EXPECT_EQ (id, "unchanged");
    }

    // One check after the loop is enough, because a file left by an earlier case would still be
    // there.
    EXPECT_TRUE (library.tree.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());
}

// Unlike createUserStyle(), writeStyle() keeps "extends", so the style goes on following its base.
TEST (StyleLoaderWriting, AWrittenStyleLoadsAndReplacesItsEarlierVersion)
{
    WritingLibrary library;
    juce::String id;

    const auto document = parse (R"({"spec": "selkor-style/1", "id": "kid", "extends": "beat", "name": "Kid"})");
    ASSERT_EQ (failure (library.loader.writeStyle (document, id)), "(success)");
    EXPECT_EQ (id, "kid");
    // The loader stamps its own copy with meta; the caller's document must come out as it went in.
    EXPECT_EQ (json (document), R"({"spec": "selkor-style/1", "id": "kid", "extends": "beat", "name": "Kid"})");

    const auto written = library.loader.writtenDocument ("kid");
    EXPECT_EQ (written["extends"].toString(), "beat");
    EXPECT_TRUE ((bool) written["meta"]["x-userStyle"]);
    // The document names no origin, and "human" is what the loader fills in.
    EXPECT_EQ (written["meta"]["origin"]["kind"].toString(), "human");
    // "kid" names no part or rules itself, so its place among the rhythm styles and its beat.kick
    // rule both come from "beat".
    EXPECT_TRUE (library.loader.rhythmStyleIds().contains ("kid"));
    EXPECT_EQ (library.loader.resolvedDocument ("kid")["rules"]["beat.kick"]["kind"].toString(), "choice");

    // The earlier version's origin goes into the history.
    ASSERT_TRUE (library.loader.writeStyle (parse (R"({"spec": "selkor-style/1", "id": "kid", "name": "Kid 2", "entry": {"rhythm": "p"}})"), id).wasOk());
    EXPECT_EQ (library.loader.styleName ("kid"), "Kid 2");
    EXPECT_EQ (library.loader.origin ("kid")["history"].size(), 1);
    // Still one entry, so the replacement reused the file and left no backup or temporary file
    // beside it.
    EXPECT_EQ (library.tree.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);

    // A chord style that converts joins the chord table.
    ASSERT_EQ (failure (library.loader.writeStyle (chordDocument (library, "my-chords", R"({"macros.chord.richness": 51})"), id)), "(success)");
    // The factory chord styles fill rows 0 to 11, so the new one is appended at 12.
    EXPECT_EQ (library.loader.chordGenreIndex ("my-chords"), 12);
}

// Some faults show only once the document stands among the others. Here "b" is fine by itself, but
// a needs b and b needs a. The loader must then undo the write, both on disk and in its own
// tables.
TEST (StyleLoaderWriting, ADocumentThatDoesNotLoadIsTakenBack)
{
    WritingLibrary library;
    juce::String id;

    // "a" extends "b", which does not exist yet; writing "b" over "a" closes a loop.
    ASSERT_TRUE (library.userFile ("a.style.json").replaceWithText (R"({"spec": "selkor-style/1", "id": "a", "extends": "b"})"));
    library.loader.loadStyleLibrary();

    const auto closesTheLoop = parse (R"({"spec": "selkor-style/1", "id": "b", "extends": "a"})");
    // The loop is reported through "a", the style that was already there, and not through the one
    // being written.
    EXPECT_EQ (failure (library.loader.writeStyle (closesTheLoop, id)), "rejected: extends cycle through 'a'");
    EXPECT_FALSE (library.userFile ("b.style.json").exists());
    EXPECT_EQ (library.loader.writtenDocument ("b"), juce::var());

    // An earlier "b" comes back byte for byte.
    const juce::String earlier ("{ \"spec\": \"selkor-style/1\",\n\t\"id\": \"b\" }\n\n");
    // The uneven spacing, the tab and the two final newlines would not survive parsing and
    // printing again. The explicit "\n" keeps JUCE from writing its default line ends, so the file
    // holds this text as it stands.
    ASSERT_TRUE (library.userFile ("b.style.json").replaceWithText (earlier, false, false, "\n"));
    library.loader.loadStyleLibrary();
    const auto before = bytesOf (library.userFile ("b.style.json"));

    EXPECT_EQ (failure (library.loader.writeStyle (closesTheLoop, id)), "rejected: extends cycle through 'a'");
    EXPECT_EQ (bytesOf (library.userFile ("b.style.json")), before);
    // The loader must be back at the earlier document too, and that one has no "extends".
    EXPECT_EQ (library.loader.writtenDocument ("b")["extends"], juce::var());
    // Just the two hand-made files remain, so the copy used for going back is not left in the
    // folder.
    EXPECT_EQ (library.tree.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
}

TEST (StyleLoaderWriting, AFailedWriteSaysSoAndKeepsWhatWasThere)
{
    WritingLibrary library;
    // Permissions do not stop root, which the tests may run as; a folder that is not empty
    // in the file's place stops everyone.
    const auto blocked = library.userFile ("mine.style.json");
    ASSERT_TRUE (blocked.createDirectory());
    ASSERT_TRUE (blocked.getChildFile ("inside").replaceWithText ("kept"));

    juce::String id;
    // The document itself is acceptable, so the failure comes from the disk, and the message gives
    // the full path for the user to look at.
    EXPECT_EQ (failure (library.loader.writeStyle (parse (R"({"spec": "selkor-style/1", "id": "mine"})"), id)),
               "cannot write " + blocked.getFullPathName());
    EXPECT_EQ (blocked.getChildFile ("inside").loadFileAsString(), "kept");

    // A file that holds another style is not overwritten by a document of another id.
    ASSERT_TRUE (library.userFile ("theirs.style.json").replaceWithText (R"({"spec": "selkor-style/1", "id": "other"})"));
    library.loader.loadStyleLibrary();
    // The file name is the id plus ".style.json", but a file may hold a style with a different id.
    // Writing "theirs" would destroy "other", so it is refused.
    EXPECT_EQ (failure (library.loader.writeStyle (parse (R"({"spec": "selkor-style/1", "id": "theirs"})"), id)),
               "'theirs.style.json' holds the style 'other'; give the document another id");
    EXPECT_EQ (library.loader.writtenDocument ("other")["id"].toString(), "other");
}

TEST (StyleLoaderWriting, APatchIsTriedOnTheWholeLibraryFirst)
{
    WritingLibrary library;
    // The old value must be replaced by the dry run, so a report that is simply left alone fails
    // the comparison.
    juce::var report = "stale";

    // A dry run on a base: its children change with it and nothing is written.
    ASSERT_EQ (failure (library.loader.patchStyle ("beat-base", parse (R"({"macros": {"rhythm": {"swing": 55}}, "name": "Base 2"})"), true, &report)),
               "(success)");
    // Changes are listed in the order of the document, not of the patch, which puts macros first.
    // Styles that change through inheritance are listed apart by their ids.
    EXPECT_EQ (json (report), R"({"changes": [{"path": "name", "op": "change", "from": "Beat Base", "to": "Base 2"}, )"
                              R"({"path": "macros.rhythm.swing", "op": "change", "from": 50, "to": 55}], "alsoChanged": ["beat"]})");
    EXPECT_EQ (library.loader.userPatch ("beat-base"), juce::var());
    EXPECT_TRUE (library.tree.user.findChildFiles (juce::File::findFilesAndDirectories, false, "*").isEmpty());

    // "shuffle" sets its own swing, so only the name reaches it; the patch has no effect on
    // the base's own document when it only repeats it.
    ASSERT_TRUE (library.loader.patchStyle ("beat-base", parse (R"({"entry": {"rhythm": "beat.pipe"}})"), true, &report).wasOk());
    EXPECT_EQ (json (report), R"({"changes": [], "alsoChanged": []})");

    struct Case { const char* id; juce::var patch; juce::String message; };

    // A fault in the patched style is reported directly, while one in another style carries that
    // style's id in front, as in "beat: /macros/rhythm/swing". The two pop-chords cases are well
    // formed and fail on meaning: weights that add up to nothing, and a trained genre that does
    // not exist.
    for (const auto& c : {
             Case { "nothing", parse ("{}"), "unknown style 'nothing'" },
             Case { "beat", parse ("[1]"), "patch must be a JSON object (RFC 7396 merge patch)" },
             Case { "beat", nestedObjects (129), "patch rejected: the patch is nested deeper than 128 levels" },
             Case { "beat", parse (R"({"rules.beat.pipe.stages.5": {}})"),
                    "patch rejected: rules.beat.pipe.stages.5: index 5 is out of range (0 elements; 0 appends)" },
             Case { "beat", parse (R"({"rule": 1})"), "patch rejected: /rule: unknown property 'rule'" },
             Case { "beat-base", parse (R"({"rules": {"beat.kick": {"kind": "kick"}}})"),
                    "patch rejected: shuffle: /rules/beat.kick/kind: 'kick' is not one of markov, range, field, choice, positions, pattern, "
                    "articulation, pipeline, form, gate, constraint, bias, contour, nudge, table, onsets, fills, events, ops, weights, lanes" },
             // Styles are checked in load order, children here first; another style is named.
             Case { "beat-base", parse (R"({"macros.rhythm.swing": "x"})"),
                    "patch rejected: beat: /macros/rhythm/swing: expected number, got string" },
             Case { "pop-chords", parse (R"({"rules.chord.substitution.options": {"secondaryDominant": {"w": 0}, "modalInterchange": {"w": 0}, "borrowParallel": {"w": 0}}})"),
                    "patch rejected: rules.chord.substitution weights are all zero" },
             Case { "pop-chords", parse (R"({"meta.trained.chord": "Polka"})"),
                    "patch rejected: genre 'Polka' has no trained partition row; not loaded" } })
    {
        SCOPED_TRACE (c.message);
        // Dry runs keep the cases independent; a patch accepted by mistake would not spill into
        // the next one.
        EXPECT_EQ (failure (library.loader.patchStyle (c.id, c.patch, true, &report)), c.message);
    }

    // Removing a rule from a base leaves a child that only adjusted it without a "kind": the
    // base passes, the child does not. A child that failed before does not count.
    ASSERT_TRUE (library.userFile ("kid.style.json").replaceWithText (
        R"({"spec": "selkor-style/1", "id": "kid", "extends": "beat-base", "rules": {"beat.pipe": {"stages": [{"id": "kick"}]}}})"));
    ASSERT_TRUE (library.userFile ("broken.style.json").replaceWithText (
        R"({"spec": "selkor-style/1", "id": "broken", "extends": "beat-base", "rule": 1})"));
    library.loader.loadStyleLibrary();

    // Setting a rule to null deletes it from the base. What is left in "kid" is a list of stages
    // without a "kind", so the error names the child.
    EXPECT_EQ (failure (library.loader.patchStyle ("beat-base", parse (R"({"rules": {"beat.pipe": null}})"), true)),
               "patch rejected: kid: /rules/beat.pipe: missing required property 'kind' "
               "(a rule is written whole, {kind, ...}, at its dotted id: rules.family.name)");

    ASSERT_TRUE (library.loader.patchStyle ("beat-base", parse (R"({"name": "Base 3"})"), true, &report).wasOk());
    // Neither style sets a name of its own, so both take "Base 3" from the base. "broken" is still
    // listed as changed, though its own fault does not block the patch.
    EXPECT_EQ (json (report["alsoChanged"]), R"(["broken", "kid"])");
}

TEST (StyleLoaderWriting, APatchIsAddedToTheUserPatchAndStamped)
{
    WritingLibrary library;

    // The second patch sets only swing, so the name "Beat 2" can survive only if patches are
    // merged into the stored one and do not replace it: 52 becomes 54 and the name stays.
    ASSERT_TRUE (library.loader.patchStyle ("beat", parse (R"({"name": "Beat 2", "macros": {"rhythm": {"swing": 52}}})"), false).wasOk());
    ASSERT_TRUE (library.loader.patchStyle ("beat", parse (R"({"macros": {"rhythm": {"swing": 54}}})"), false).wasOk());

    const auto patch = library.loader.userPatch ("beat");
    EXPECT_EQ (patch["name"].toString(), "Beat 2");
    EXPECT_EQ ((int) patch["macros"]["rhythm"]["swing"], 54);
    EXPECT_EQ (patch["meta"]["origin"]["kind"].toString(), "ai-assisted");
    EXPECT_EQ (patch["meta"]["origin"]["basedOn"].toString(), "beat");
    EXPECT_EQ (library.loader.styleName ("beat"), "Beat 2");

    // A null stays in the user patch and removes the key from the style.
    ASSERT_TRUE (library.loader.patchStyle ("beat", parse (R"({"name": null})"), false).wasOk());
    // The null has to be kept in the file. Were it dropped on saving, the factory name would
    // return at the next load.
    EXPECT_TRUE (library.loader.userPatch ("beat").hasProperty ("name"));
    EXPECT_EQ (library.loader.styleName ("beat"), "");

    const auto text = library.userFile ("beat.user.json").loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\n"));
    // Read back from disk, so the file and the loader's copy cannot drift apart unnoticed.
    EXPECT_EQ (json (juce::JSON::parse (text)), json (library.loader.userPatch ("beat")));

    // A patch file that cannot be written is reported and nothing changes.
    ASSERT_TRUE (library.loader.resetUserPatch ("beat").wasOk());
    ASSERT_TRUE (library.userFile ("beat.user.json").createDirectory());
    ASSERT_TRUE (library.userFile ("beat.user.json").getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_EQ (failure (library.loader.patchStyle ("beat", parse (R"({"name": "x"})"), false)),
               "cannot write " + library.userFile ("beat.user.json").getFullPathName());
    EXPECT_EQ (library.loader.styleName ("beat"), "Beat");
}
