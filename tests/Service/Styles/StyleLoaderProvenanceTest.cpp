/*
 * Checks how the loader explains where a style came from: as a structured origin, as one line of
 * text and as a yes or no on AI authorship. The tests query styles of a ready-made WritingLibrary
 * by id. Patches written straight into the user folder are followed by a new loadStyleLibrary
 * before the next question, so the order is write, reload, ask.
 */
#include "Service/Styles/StyleLoader.h"
#include "Support/JsonText.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::WritingLibrary;

    using selkor::test::json;

    juce::String today()
    {
        // With dividers the local time reads like 2024-05-01T10:00:00.000+02:00; the part before
        // the T is the date.
        return juce::Time::getCurrentTime().toISO8601 (true).upToFirstOccurrenceOf ("T", false, false);
    }
}

TEST (StyleLoaderProvenance, AStyleSavedFromAnotherRecordsWhereItCameFrom)
{
    WritingLibrary library;
    juce::String id;

    ASSERT_TRUE (library.loader.createUserStyle ("Mine", "pop-chords", {}, id).wasOk());
    auto origin = library.loader.origin (id);
    EXPECT_EQ (origin["kind"].toString(), "derived");
    EXPECT_EQ (origin["basedOn"].toString(), "pop-chords");
    // The base's own origin moves into the history, while the new style's kind becomes derived.
    EXPECT_EQ (json (origin["history"]), R"([{"kind": "factory", "by": "Selkor"}])");
    EXPECT_EQ (library.loader.provenanceText (id), "Saved from another style (Selkor, " + today() + ")");
    EXPECT_FALSE (library.loader.isAiWritten (id));

    // "beat" inherits an AI-written origin from its base.
    ASSERT_TRUE (library.loader.createUserStyle ("Mine", "beat", {}, id, "rhythm").wasOk());
    // createUserStyle has overwritten id, so these checks read the second style.
    EXPECT_EQ (library.loader.origin (id)["kind"].toString(), "ai-assisted");
    EXPECT_TRUE (library.loader.isAiWritten (id));
}

TEST (StyleLoaderProvenance, TheUserPatchThenTheFileThenTheInheritedOriginCounts)
{
    WritingLibrary library;

    EXPECT_EQ (library.loader.provenanceText ("pop-chords"), "Ships with Selkor (Selkor)");
    EXPECT_EQ (library.loader.provenanceText ("beat-base"), "AI-written (Model, 2024-03-02)");
    EXPECT_TRUE (library.loader.isAiWritten ("beat-base"));

    // A child without an origin of its own shows its parent's.
    EXPECT_EQ (library.loader.origin ("beat")["inheritedFrom"].toString(), "beat-base");
    EXPECT_EQ (library.loader.provenanceText ("beat"), "AI-written (Model, 2024-03-02, inherited from beat-base)");
    EXPECT_TRUE (library.loader.isAiWritten ("beat"));

    // An origin brought by a patch on a style without "extends".
    ASSERT_TRUE (library.userFile ("words.user.json").replaceWithText (R"({"meta.origin": {"kind": "human", "by": "Ana"}})"));
    library.loader.loadStyleLibrary();
    // This style has no parent id to name, so a fixed phrase takes its place.
    EXPECT_EQ (library.loader.origin ("words")["inheritedFrom"].toString(), "a patched base");
    EXPECT_EQ (library.loader.provenanceText ("words"), "Written by hand (Ana, inherited from a patched base)");

    // A patch's own origin comes first.
    ASSERT_TRUE (library.userFile ("beat-base.user.json").replaceWithText (
        R"({"meta": {"origin": {"kind": "human", "by": "Ana", "at": "2024-05-01T10:00:00.000+02:00"}}})"));
    library.loader.loadStyleLibrary();
    // The text keeps only the date of "at" and drops the time and the offset.
    EXPECT_EQ (library.loader.provenanceText ("beat-base"), "Written by hand (Ana, 2024-05-01)");
    EXPECT_FALSE (library.loader.isAiWritten ("beat-base"));

    // An unknown id gives a void origin, an empty text and false.
    EXPECT_EQ (library.loader.origin ("nothing"), juce::var());
    EXPECT_EQ (library.loader.provenanceText ("nothing"), "");
    EXPECT_EQ (library.loader.provenanceText ("a/b"), "");
    EXPECT_FALSE (library.loader.isAiWritten ("nothing"));
}
