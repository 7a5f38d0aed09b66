/*
 * Pins down how a tool call is judged by its name and its JSON arguments: whether it has to state
 * a basis, what it is said to write, and which basis it ends up with. callNeedsNoBasis and
 * whatToolWrites are tested as tables, and resolveBasis is then run on the same kinds of call,
 * where the wording of whatToolWrites turns up inside the refusal. The session basis is shared by
 * the whole process, so the test that sets it holds a NoSessionBasis guard. Tool names and the
 * appending of lines to a text are checked apart from that, without shared state.
 */
#include "Service/Styles/ToolVocabulary.h"

#include <gtest/gtest.h>

namespace
{
    juce::var argumentsOf (const char* json)
    {
        // Text that does not parse gives a void var and no error, so a typo in a table row shows
        // up as a wrong verdict and not as a parse failure.
        return juce::JSON::parse (json);
    }

    /** Clears the process-wide session basis around a test. */
    struct NoSessionBasis
    {
        // Clearing on entry covers a basis left by an earlier test in the same process; clearing
        // on exit keeps this test's basis from reaching the next one, however the body ends.
        NoSessionBasis() { Service::clearSessionBasis(); }
        ~NoSessionBasis() { Service::clearSessionBasis(); }
    };

    // Everything that follows "<tool> writes <what>" in a refusal, starting with the comma that
    // joins the two. The comparison is exact, line breaks included, so a change of wording has to
    // be made here too.
    const juce::String missingBasisTail {
        ", so say what you were working from. Declare it once for the session with session {action: sources, basis: "
        "[\"training\"]} and every write inherits it, or put basis on this call.\n"
        "If you had no particular source, that IS the answer: basis: [\"training\"] needs nothing further and is not "
        "a lesser answer.\n"
        "The set: training, repo, style, measure, trained, supplied, works. basis is always an array. sources says "
        "what, for any basis naming something outside your training.\n"
        "Your prose fields are part of the SAME record as basis: do not write grounding into description, brief or "
        "reasoning that basis does not claim. To earn a specific claim, ask for reference material (supplied), or run "
        "probe_style or a fingerprint against installed styles (measure / style)."
    };
}

TEST (ToolVocabulary, CallsThatNeedNoBasis)
{
    struct Case { const char* tool; const char* arguments; bool needsNone; };

    // The switch that makes a call harmless differs by tool. A dry run counts when it is the
    // boolean true under the tool's own spelling: the string "true" fails, and so does dryRun
    // where import_midi_clips wants dry_run. hand_off needs a basis as soon as an argument is
    // given, even on: false, while fix_style needs one when apply is true.
    for (const auto& c : { Case { "get_state", "{}", true }, Case { "sound_sheet", "{}", true },
                           Case { "switch_pattern", "{}", true },
                           Case { "patch_style", R"({"dryRun": true})", true },
                           Case { "patch_style", R"({"dryRun": false})", false },
                           Case { "patch_style", R"({"dryRun": "true"})", false },
                           Case { "patch_style", "{}", false },
                           Case { "import_midi_clips", R"({"dry_run": true})", true },
                           Case { "import_midi_clips", R"({"dryRun": true})", false },
                           Case { "hand_off", "{}", true }, Case { "hand_off", R"({"slot": 2})", false },
                           Case { "hand_off", R"({"on": false})", false },
                           Case { "sound_hand_edits", "{}", true }, Case { "sound_hand_edits", R"({"on": true})", false },
                           Case { "rig_move", R"({"dryRun": true})", true }, Case { "rig_create", "{}", false },
                           Case { "fix_style", "{}", true }, Case { "fix_style", R"({"apply": false})", true },
                           Case { "fix_style", R"({"apply": true})", false },
                           Case { "tandrel", "{}", true }, Case { "tandrel", R"({"action": "state"})", true },
                           Case { "tandrel", R"({"action": " THROW "})", false },
                           Case { "write_style", "{}", false }, Case { "generate", "{}", false } })
    {
        SCOPED_TRACE (juce::String (c.tool) + " " + c.arguments);
        EXPECT_EQ (Service::callNeedsNoBasis (c.tool, argumentsOf (c.arguments)), c.needsNone);
    }

    // The exact size makes a change to the list a deliberate one: adding or removing a read tool
    // means changing this number as well.
    EXPECT_EQ (Service::readToolNames().size(), 57);
    EXPECT_EQ (Service::readToolNames()[0], "get_state");
}

TEST (ToolVocabulary, WhatToolsWrite)
{
    struct Case { const char* tool; const char* writes; };

    // Related names can write different things, so a shared prefix decides nothing: record_start
    // makes a recording, but record_scope changes the piece.
    for (const auto& c : { Case { "rig_create", "the rig" }, Case { "set_rig", "the rig" },
                           Case { "tandrel", "a device's settings" }, Case { "set_tandrel", "a device's settings" },
                           Case { "record_start", "a recording" }, Case { "record_scope", "the piece" },
                           Case { "fix_style", "the style library" }, Case { "reload_styles", "the style library" },
                           Case { "bond", "the bond" }, Case { "save_preset", "a preset file" },
                           Case { "generate", "the piece" } })
        EXPECT_EQ (Service::whatToolWrites (c.tool), juce::String (c.writes)) << c.tool;
}

TEST (ToolVocabulary, ToolNames)
{
    // A single letter is a whole name, and digits are fine after the first character.
    for (auto* name : { "get_state", "a", "rig2_move" })
        EXPECT_TRUE (Service::isToolName (name)) << name;

    // The last name shows that the letters are the ASCII ones; a test for letters in the Unicode
    // sense would let it through.
    for (auto* name : { "", "Get_state", "_get", "2get", "get-state", "get state", "gét" })
        EXPECT_FALSE (Service::isToolName (name)) << name;
}

TEST (ToolVocabulary, ResolveBasisGatesWritingCalls)
{
    // Has to come before the first call: the two refusals below depend on there being no session
    // basis to inherit.
    NoSessionBasis noSession;
    Service::ProvenanceBasis basis;
    juce::String error;

    EXPECT_FALSE (Service::resolveBasis ("rig_create", argumentsOf ("{}"), basis, error));
    EXPECT_TRUE (error.startsWith ("rig_create writes the rig, so say what you were working from."));
    EXPECT_EQ (error, "rig_create" + juce::String (" writes the rig") + missingBasisTail);

    EXPECT_FALSE (Service::resolveBasis ("tandrel", argumentsOf (R"({"action": " THROW "})"), basis, error));
    EXPECT_EQ (error, "tandrel writes a device's settings" + missingBasisTail);

    EXPECT_TRUE (Service::resolveBasis ("patch_style", argumentsOf (R"({"dryRun": true})"), basis, error));
    // The refusal above left its text in error, so this also shows that a successful call empties
    // it.
    EXPECT_TRUE (error.isEmpty());

    // A wrong basis is refused with its own message, even with a session basis to fall back on.
    Service::setSessionBasis ({ { "training" }, {}, false });
    EXPECT_FALSE (Service::resolveBasis ("write_style", argumentsOf (R"({"basis": []})"), basis, error));
    EXPECT_EQ (error, "basis: give at least one of training, repo, style, measure, trained, supplied, works");

    // A missing one takes the session's; a given one its own.
    EXPECT_TRUE (Service::resolveBasis ("write_style", argumentsOf ("{}"), basis, error));
    EXPECT_EQ (basis.kinds.joinIntoString (","), "training");
    EXPECT_TRUE (error.isEmpty());

    // A bare string is taken as a list of one, and the call's basis replaces the session's: the
    // result is "works" alone, not "training,works".
    EXPECT_TRUE (Service::resolveBasis ("write_style", argumentsOf (R"({"basis": "works", "sources": "a record"})"),
                                        basis, error));
    EXPECT_EQ (basis.kinds.joinIntoString (","), "works");
    EXPECT_EQ (basis.sources, "a record");
}

TEST (ToolVocabulary, AppendLineUnlessRepeated)
{
    struct Case { const char* text; const char* line; const char* expected; };

    // A leading time is left out of the comparison, so "12:05  saved" repeats both "12:00  saved"
    // and a plain "saved". A repeated or blank line gives the text back unchanged, trailing line
    // breaks included, and the first line of an empty text gets no line break before it.
    for (const auto& c : { Case { "", "first", "first" },
                           Case { "first", "   ", "first" },
                           Case { "first", "second", "first\nsecond" },
                           Case { "first\nsecond", "second", "first\nsecond" },
                           // The last non-empty line counts; what stands before the double blank does not.
                           Case { "12:00  saved\n\n", "12:05  saved", "12:00  saved\n\n" },
                           Case { "12:00  saved", "12:05  loaded", "12:00  saved\n12:05  loaded" },
                           Case { "saved", "12:05  saved", "saved" } })
    {
        SCOPED_TRACE (c.line);
        EXPECT_EQ (Service::appendLineUnlessRepeated (c.text, c.line), juce::String (c.expected));
    }
}
