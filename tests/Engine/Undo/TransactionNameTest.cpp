/*
 * Checks the text form that carries an undo step's details inside a transaction name: up to six
 * fields divided by bars, holding action id, time, label with arguments, context, action count and
 * units used. Joining strips the separator characters from label and arguments, parsing accepts
 * malformed text and falls back to defaults, and formatting writes back what parsing read.
 * Annotating adds argument lines to the name of an undo manager's current transaction.
 */
#include "Engine/Undo/TransactionName.h"
#include "Support/SizedUndoAction.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    const juce::String us = juce::String::charToString (0x1f);   // between label and arguments
    const juce::String rs = juce::String::charToString (0x1e);   // between arguments
}

TEST (TransactionName, JoiningCleansLabelAndArguments)
{
    struct Case { const char* name; juce::String label; juce::StringArray arguments; juce::String joined; };

    // Separators are dropped rather than escaped, so text passed in cannot start another field or
    // argument. An empty argument is kept and shows as two record separators in a row.
    const Case cases[] {
        { "plain", "120.5", {}, "120.5" },
        { "bar removed", "a|b", {}, "ab" },
        { "separators removed from the label", "a" + us + "b" + rs + "c", {}, "abc" },
        { "arguments", "Freeze", { "moved 2 notes", "dropped 1" }, "Freeze" + us + "moved 2 notes" + rs + "dropped 1" },
        { "argument separators removed", "L", { "x" + rs + "y", "p|q" + us }, "L" + us + "xy" + rs + "pq" },
        { "empty arguments stay", "L", { "a", "", "b" }, "L" + us + "a" + rs + rs + "b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (joinTransactionLabel (c.label, c.arguments), c.joined);
    }
}

TEST (TransactionName, ParsingReadsUpToSixFields)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String actionId, label;
        juce::StringArray labelArgs;
        juce::String context;
        std::int64_t epochMs;
        int actionCount, unitsUsed;
    };

    // A missing count reads as -1, while one that is present without digits reads as 0. Reading a
    // number stops at the first other character, so "42x" gives 42, and a plus sign is not
    // accepted, so "+4" gives 0. The time saturates at 64 bits, the two counts at 32.
    const Case cases[] {
        { "no bar", "x", "x", "", {}, "", 0, -1, -1 },
        { "empty", "", "", "", {}, "", 0, -1, -1 },
        { "open", "melodic-style|1700000000123|techno|A01", "melodic-style", "techno", {}, "A01", 1700000000123, -1, -1 },
        { "sealed", "melodic-style|1700000000123|techno|A01|3|48", "melodic-style", "techno", {}, "A01", 1700000000123, 3, 48 },
        { "pieces beyond the sixth ignored", "a|1|l|c|2|5|extra|more", "a", "l", {}, "c", 1, 2, 5 },
        { "empty pieces kept", "a||l||7", "a", "l", {}, "", 0, 7, -1 },
        { "label ends in the marker", "a|1|L" + us + "|c", "a", "L", {}, "c", 1, -1, -1 },
        { "three arguments", "a|1|L" + us + "a" + rs + rs + "b|c", "a", "L", { "a", "", "b" }, "c", 1, -1, -1 },
        { "record separator without marker", "a|1|L" + rs + "b|c", "a", "L" + rs + "b", {}, "c", 1, -1, -1 },
        { "numbers skip white space", "a| \t42x|l|c| -3|+4", "a", "l", {}, "c", 42, -3, 0 },
        { "no digits", "a|abc|l|c|-|", "a", "l", {}, "c", 0, 0, 0 },
        { "huge numbers saturate", "a|99999999999999999999999|l|c|99999999999|-99999999999", "a", "l", {}, "c",
          std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int32_t>::max(),
          std::numeric_limits<std::int32_t>::min() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parseTransactionName (c.text);
        EXPECT_EQ (parsed.actionId, c.actionId);
        EXPECT_EQ (parsed.label, c.label);
        EXPECT_EQ (parsed.labelArgs, c.labelArgs);
        EXPECT_EQ (parsed.context, c.context);
        EXPECT_EQ (parsed.epochMs, c.epochMs);
        EXPECT_EQ (parsed.actionCount, c.actionCount);
        EXPECT_EQ (parsed.unitsUsed, c.unitsUsed);
        // None of the six fields marks an event, so a parsed name is not one.
        EXPECT_FALSE (parsed.isEvent);
    }
}

TEST (TransactionName, FormattingRoundTrips)
{
    // The four-field name must come back with four fields, not with its missing counts written out
    // as -1. The third name has an empty argument in the middle, which must survive the trip.
    const juce::String names[] { "rhythm-mutate|1700000000000|L1|B03",
                                 "rhythm-mutate|1700000000000|L1|B03|4|64",
                                 "import-midi|5|song.mid" + us + "a" + rs + rs + "b|A01|1|16" };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (formatTransactionName (parseTransactionName (name)), name);
    }
}

TEST (TransactionName, AnnotatingAddsLinesToANamedOpenTransaction)
{
    juce::UndoManager undo;

    // Nothing open yet.
    EXPECT_FALSE (annotateCurrentTransaction (undo, { "line" }));

    // A name without bars is not in this format, so it is refused and stays as it was.
    undo.beginNewTransaction ("Move note");
    undo.perform (new selkor::test::SizedUndoAction (10));
    EXPECT_FALSE (annotateCurrentTransaction (undo, { "line" }));
    EXPECT_EQ (undo.getCurrentTransactionName(), "Move note");

    // In JUCE this only marks that a new transaction is due; the transaction itself comes into
    // being with the next performed action.
    undo.beginNewTransaction ("rhythm-freeze|100|Melodic A|A01");
    EXPECT_FALSE (annotateCurrentTransaction (undo, { "line" }));   // no action yet

    undo.perform (new selkor::test::SizedUndoAction (10));
    // The bar inside the line is stripped, and the second call appends its line after the first
    // instead of replacing it.
    EXPECT_TRUE (annotateCurrentTransaction (undo, { "moved 2|notes" }));
    EXPECT_TRUE (annotateCurrentTransaction (undo, { "dropped 1" }));
    EXPECT_EQ (undo.getCurrentTransactionName(), "rhythm-freeze|100|Melodic A" + us + "moved 2notes" + rs + "dropped 1|A01");

    // A sealed stamp survives.
    undo.setCurrentTransactionName ("rhythm-freeze|100|Melodic A|A01|2|20");
    // The name set above has no arguments, so x becomes the only one, and the counts 2 and 20 must
    // stay behind the context.
    EXPECT_TRUE (annotateCurrentTransaction (undo, { "x" }));
    EXPECT_EQ (undo.getCurrentTransactionName(), "rhythm-freeze|100|Melodic A" + us + "x|A01|2|20");
}
