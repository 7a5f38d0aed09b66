/*
 * Checks how constraint rules edit a melodic line. Most tests build a style from JSON, write
 * attacks by hand onto the steps of a Context, set the register, locks or writer they need, and
 * then call applyConstraints, which changes the line in place. Results are read from the notes and
 * from the report, whose draws tell what was changed and whose skipped list names rules that could
 * not be used. One test calls generate instead, so the constraints also run inside the pipeline.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** A bass style (melodic role key "bass") whose entry.constraints lists the ids, with the
        given constraint rules beside the pipeline. */
    juce::var constraintStyle (const char* constraints, const char* ids = R"(["c"])",
                               const char* stage = R"({"anchor": {"mode": "copy", "role": "kick"}})")
    {
        // The constraint rules are spliced in after the pipeline rule and a comma, so the text
        // must hold at least one "id": {...} pair, or the JSON does not parse.
        juce::String text = R"({"entry": {"bass": "line", "constraints": )";
        text << ids << R"(}, "rules": {"line": {"kind": "pipeline", "stages": [)" << stage << "]}, " << constraints
             << R"(}, "roles": {"kick": {"sequencer": "rhythm"}, "bass": {"sequencer": "melodic", "role": "bass"}}})";
        return parseValid (text);
    }

    struct ConstraintRun
    {
        explicit ConstraintRun (const char* constraints, int steps = 16, const char* ids = R"(["c"])")
            : fixture (constraintStyle (constraints, ids), bassParams (steps))
        {
            fixture.context.roleKey = "bass";
        }

        Context& operator*() { return fixture.context; }
        NoteStep& at (int step) { return fixture.context.line[(size_t) step]; }

        void attack (int step, int pitch, bool accent = false)
        {
            at (step).on = true;
            at (step).pitch = pitch;
            at (step).accent = accent;
            at (step).velocity = accent ? 120 : 90;
        }

        Fixture fixture;
    };
}

//==============================================================================
TEST (MelodicGrammarConstraints, NeverClearsTheAttacksOnItsPositions)
{
    ConstraintRun run (R"("c": {"type": "never", "role": "bass", "positions": ["1", "nowhere"]})", 64);

    for (const auto step : { 0, 16, 32, 5 })
        run.attack (step, 40);

    // The attack on 47 is held over the downbeat of the fourth bar. Step 48 is a "1" too, but a
    // tie is no attack, so it stays and the report counts three notes, not four.
    run.attack (47, 40);
    run.attack (48, 40);
    run.at (48).tie = true;
    (*run).applyConstraints();

    for (const auto step : { 0, 16, 32 })
        EXPECT_FALSE (run.at (step).on) << step;

    EXPECT_TRUE (run.at (5).on);
    EXPECT_TRUE (run.at (48).on && run.at (48).tie);
    EXPECT_EQ (run.fixture.report.draws, juce::StringArray ("c cleared 3 notes"));
}

TEST (MelodicGrammarConstraints, NeverLeavesALineThatANamedWriterOrTheOneOwns)
{
    struct Case { int ownsTheOne; const char* writer; bool cleared; };

    // The first step is spared when ownsTheOne is 1 or the writer is "roller" or "offbeat". A
    // writer such as "table" gives no such protection, nor does an empty name.
    for (const auto& c : { Case { 1, "", false }, Case { 0, "roller", false }, Case { 0, "offbeat", false },
                           Case { 0, "table", true }, Case { 0, "", true } })
    {
        SCOPED_TRACE (c.writer);
        ConstraintRun run (R"("c": {"type": "never", "sequencer": "melodic", "positions": ["1"]})");
        run.attack (0, 40);
        (*run).ownsTheOne = c.ownsTheOne;
        (*run).optionWriter = c.writer;
        (*run).applyConstraints();

        EXPECT_EQ (run.at (0).on, ! c.cleared);
        EXPECT_EQ (run.fixture.report.draws.contains ("c cleared 1 note"), c.cleared);
    }
}

TEST (MelodicGrammarConstraints, AConstraintAppliesToItsRoleOrToEveryMelodicRole)
{
    struct Case { const char* rule; bool applies; };

    // The role filter comes before the type: "wobble" for the lead is passed over without an entry
    // in skipped, though the same type on the bass would be named there. An entry that is no
    // object is dropped in silence.
    for (const auto& c : { Case { R"("c": {"type": "never", "positions": ["1"], "role": "lead"})", false },
                           Case { R"("c": {"type": "never", "positions": ["1"], "sequencer": "rhythm"})", false },
                           Case { R"("c": {"type": "never", "positions": ["1"], "sequencer": "melodic"})", true },
                           Case { R"("c": {"type": "never", "positions": ["1"], "any": [{"roles": ["bass"]}]})", true },
                           Case { R"("c": {"type": "wobble", "role": "lead"})", false },
                           Case { R"("c": [1])", false } })
    {
        SCOPED_TRACE (c.rule);
        ConstraintRun run (c.rule);
        run.attack (0, 40);
        (*run).applyConstraints();

        EXPECT_EQ (run.at (0).on, ! c.applies);
        EXPECT_TRUE (run.fixture.report.skipped.isEmpty());
    }
}

TEST (MelodicGrammarConstraints, MaxLeapFoldsByOctavesInsideTheRegister)
{
    struct Case { int lo, hi, second; const char* line; };

    // The leap from 36 to 48 is 12, above the limit of 7. One octave down gives 36, which fits a
    // register from 28 but not one from 40, so the second case leaves the leap as it is and
    // reports nothing.
    for (const auto& c : { Case { 28, 52, 36, "c folded 1 leap" }, Case { 40, 60, 48, nullptr } })
    {
        SCOPED_TRACE (c.lo);
        ConstraintRun run (R"("c": {"type": "maxLeap", "value": 7, "role": "bass"})");
        (*run).registerLo = c.lo;
        (*run).registerHi = c.hi;
        run.attack (0, 36);
        run.attack (4, 48);
        (*run).applyConstraints();

        EXPECT_EQ (run.at (0).pitch, 36);
        EXPECT_EQ (run.at (4).pitch, c.second);
        EXPECT_EQ (run.fixture.report.draws, c.line != nullptr ? juce::StringArray (c.line) : juce::StringArray());
    }
}

TEST (MelodicGrammarConstraints, MaxLeapSearchesAtMostFourOctaves)
{
    ConstraintRun run (R"("c": {"type": "maxLeap", "value": 2, "role": "bass"})");
    (*run).registerLo = 0;
    (*run).registerHi = 127;
    run.attack (0, 30);
    run.attack (2, 100);
    run.attack (4, 31);
    (*run).applyConstraints();

    // 100 moves down four octaves to 52, still 22 away from 30; the next note measures from 52.
    EXPECT_EQ (run.at (2).pitch, 52);
    // From 52 the note 31 is 21 away. Two octaves up give 55, 3 away, the nearest it can get; that
    // is still above the limit of 2, yet it counts as a fold.
    EXPECT_EQ (run.at (4).pitch, 55);
    EXPECT_EQ (run.fixture.report.draws, juce::StringArray ("c folded 2 leaps"));
}

TEST (MelodicGrammarConstraints, LeapsOntoAndFromAChromaticNoteStay)
{
    ConstraintRun run (R"("c": {"type": "maxLeap", "value": 7, "role": "bass"})");
    (*run).registerLo = 28;
    (*run).registerHi = 52;
    run.attack (0, 36);
    run.attack (2, 49);
    run.at (2).chromatic = true;
    run.attack (4, 37);
    run.attack (6, 49);
    (*run).applyConstraints();

    EXPECT_EQ (run.at (2).pitch, 49);
    EXPECT_EQ (run.at (4).pitch, 37);
    // Only this leap is between two plain notes: 37 to 49 is 12, so 49 drops an octave to 37. The
    // two before it, 13 and 12 wide, touch the chromatic 49 and are left.
    EXPECT_EQ (run.at (6).pitch, 37);
    EXPECT_EQ (run.fixture.report.draws, juce::StringArray ("c folded 1 leap"));
}

TEST (MelodicGrammarConstraints, MaxAccentRunClearsTheNewestUnlockedAccent)
{
    struct Case { int locked; std::vector<int> cleared; };

    // Without a value two accents in a row are allowed. With step 6 locked, 4 goes as the third in
    // the run 0, 2, 4; then 0, 2, 6 loses 2, the newest that may go; then 0, 6, 8 loses 8. A
    // cleared accent thus neither counts nor ends the run.
    for (const auto& c : { Case { -1, { 4, 6, 8 } }, Case { 6, { 2, 4, 8 } }, Case { 8, { 2, 4, 6 } } })
    {
        SCOPED_TRACE (c.locked);
        ConstraintRun run (R"("c": {"type": "maxAccentRun", "role": "bass"})");

        // Five accents; a rest and a tie between them do not end the run.
        for (const auto step : { 0, 2, 4, 6, 8 })
            run.attack (step, 40, true);

        run.attack (3, 40);
        run.at (3).tie = true;

        if (c.locked >= 0)
            (*run).accentLock[(size_t) c.locked] = true;

        (*run).applyConstraints();

        for (const auto step : { 0, 2, 4, 6, 8 })
        {
            const auto cleared = std::find (c.cleared.begin(), c.cleared.end(), step) != c.cleared.end();
            EXPECT_EQ (run.at (step).accent, ! cleared) << step;
            EXPECT_EQ (run.at (step).velocity, cleared ? 100 : 120) << step;
        }

        EXPECT_EQ (run.fixture.report.draws, juce::StringArray ("c cleared 3 accents"));
    }
}

TEST (MelodicGrammarConstraints, AnUnaccentedAttackEndsTheRun)
{
    // 1.9 is cut to 1, not rounded to 2: with a limit of 2 neither pair, 0 and 2 or 6 and 8, would
    // lose an accent.
    ConstraintRun run (R"("c": {"type": "maxAccentRun", "value": 1.9, "role": "bass"})");

    for (const auto step : { 0, 2, 6, 8 })
        run.attack (step, 40, true);

    run.attack (4, 40);
    // Clearing an accent lowers a velocity of 120 to 100 but does not raise a softer one, so 90
    // stays 90.
    run.at (8).velocity = 90;
    (*run).applyConstraints();

    EXPECT_TRUE (run.at (0).accent);
    EXPECT_FALSE (run.at (2).accent);
    EXPECT_TRUE (run.at (6).accent);
    EXPECT_FALSE (run.at (8).accent);
    EXPECT_EQ (run.at (8).velocity, 90);
    EXPECT_EQ (run.fixture.report.draws, juce::StringArray ("c cleared 2 accents"));
}

TEST (MelodicGrammarConstraints, AnUnknownTypeIsNamedOnceAndBarLockedSaysNothing)
{
    ConstraintRun run (R"("c": {"type": "wobble", "role": "bass"}, "d": {"role": "bass"}, "e": {"type": "barLocked", "role": "bass"})",
                       16, R"(["c", "d", "e", "missing", "c"])");
    run.attack (0, 40);
    (*run).applyConstraints();
    (*run).applyConstraints();

    // Two passes and a doubled id still give one entry for "c". The rule without a type is named
    // with an empty one, and the id without a rule leaves no trace.
    EXPECT_EQ (run.fixture.report.skipped, juce::StringArray ("c (constraint wobble)", "d (constraint )"));
    EXPECT_TRUE (run.fixture.report.draws.isEmpty());
    EXPECT_TRUE (run.at (0).on);
}

TEST (MelodicGrammarConstraints, TheRunAppliesTheConstraintsBeforeTidying)
{
    const auto style = constraintStyle (R"("c": {"type": "never", "role": "bass", "positions": ["1"]})");
    Out out;
    Report report;
    ASSERT_TRUE (generate (style, bassParams (32), cMajor(), kickOn ({ 0, 8, 16, 24 }, 32), out, report));

    EXPECT_FALSE (out.line[0].on);
    EXPECT_FALSE (out.line[16].on);
    EXPECT_TRUE (out.line[8].on);
    EXPECT_TRUE (report.draws.contains ("c cleared 2 notes"));
}

TEST (MelodicGrammarConstraintsRobustness, HostileLimitsStayInBounds)
{
    struct Case { const char* value; int second; };

    // A huge limit allows every leap; a limit below 1 counts as 1; a text is no limit (12).
    for (const auto& c : { Case { "1e300", 48 }, Case { "-1e300", 36 }, Case { "\"7\"", 48 } })
    {
        SCOPED_TRACE (c.value);
        // The value is pasted in as raw JSON, so "7" in quotes arrives as a text. The limit is
        // then 12, which the leap from 36 to 48 just meets, while a limit of 1 folds it to 36.
        const auto rule = juce::String (R"("c": {"type": "maxLeap", "role": "bass", "value": )") + c.value + "}";
        ConstraintRun run (rule.toRawUTF8());
        (*run).registerLo = 28;
        (*run).registerHi = 52;
        run.attack (0, 36);
        run.attack (4, 48);
        (*run).applyConstraints();
        EXPECT_EQ (run.at (4).pitch, c.second);
    }
}
