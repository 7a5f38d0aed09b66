/*
 * Runs the ornament steps of the melodic grammar one at a time on a hand-built line and checks the
 * steps they rewrite. A test sets attacks in a Fixture's context, fills a PitchPlan with the
 * parsed rule for one ornament, and calls approachNextBar, movePrevious, shapeLeaps or
 * pitchPassing directly. Results are read back from context.line, from counters such as approaches
 * and octaveJumps, and from the draws in the report. Options with weight 1 and no positive rival
 * make the draws certain, so exact pitches can be expected without regard to the seed.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::MelodicGrammar;
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** Pitched attacks: step and pitch pairs. */
    void notesAt (Context& context, std::initializer_list<std::pair<int, int>> notes)
    {
        // The attack is set first and the pitch written afterwards, because setAttack takes a step
        // and a velocity but no pitch. Velocity 100 is the value later tests compare against.
        for (const auto& [step, pitch] : notes)
        {
            context.setAttack (step, 100, false);
            context.line[(size_t) step].pitch = pitch;
        }
    }

    // Wraps a JSON array of semitone offsets in an option called "run", the sole option, so it is
    // the one drawn. Without the second argument the aboveBelow rule stays void and the offsets
    // keep their own signs.
    PitchPlan approachPlan (const char* semitones, const char* aboveBelow = nullptr)
    {
        PitchPlan plan;
        plan.approach = parseValid (juce::String (R"({"options": {"run": {"value": {"semitones": )") + semitones + "}}}}");
        plan.approachName = "ap";

        if (aboveBelow != nullptr)
        {
            plan.aboveBelow = parseValid (aboveBelow);
            plan.aboveBelowName = "side";
        }

        return plan;
    }
}

//==============================================================================
TEST (MelodicGrammarOrnaments, AnApproachAsLongAsTheBarDoesNothing)
{
    // 32 steps make two bars of 16, so bar 0 has a following bar to lead into.
    Fixture fixture (bassStyle(), bassParams (32));
    auto& context = fixture.context;
    notesAt (context, { { 0, 36 } });
    // Sixteen offsets would need the whole bar, including the step that already holds the line's
    // note. Nothing is placed and nothing is drawn, so the report gains no line either.
    context.approachNextBar (approachPlan ("[1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1]"), 4);

    EXPECT_EQ (attacksOf (context.line), 1);
    EXPECT_EQ (context.approaches, 0);
    EXPECT_TRUE (fixture.report.draws.isEmpty());

    // Fifteen offsets are the longest run that fits: they fill steps 1 to 15, and with the attack
    // already on step 0 that makes 16 attacks.
    context.approachNextBar (approachPlan ("[-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]"), 4);
    EXPECT_EQ (context.approaches, 1);
    EXPECT_EQ (attacksOf (context.line), 16);
}

TEST (MelodicGrammarOrnaments, AnApproachLeadsIntoTheNextBarsRoot)
{
    // The next root is G, 31 in the bass register. From below, the offsets -3 and -1 give 28 and
    // 30; from above they are mirrored to 34 and 32. An option of weight 0, such as "sideways", is
    // not drawn, and a void side rule behaves like "below".
    struct Case { const char* side; int lastPitch; const char* line; };

    for (const auto& c : { Case { nullptr, 30, "bar 1: ap -> run from below" },
                           Case { R"({"options": {"above": 1}})", 32, "bar 1: ap -> run from above" },
                           Case { R"({"options": {"below": 1, "sideways": 0}})", 30, "bar 1: ap -> run from below" } })
    {
        Fixture fixture (bassStyle(), bassParams (32));
        auto& context = fixture.context;

        // The second bar moves to G while the first keeps its chord, so the expected pitches can
        // come only from the bar being approached.
        for (int s = 16; s < 32; ++s)
            context.harmony.chordRoot[(size_t) s] = 7;

        context.approachNextBar (approachPlan ("[-3, -1]", c.side), 4);

        EXPECT_EQ (context.line[15].pitch, c.lastPitch) << c.line;
        EXPECT_TRUE (context.line[15].chromatic);
        EXPECT_FALSE (context.line[15].accent);
        // The run sets its own velocities, as no attack was placed beforehand. They vary, so the
        // test holds them to a band of 84 to 96 instead of one number.
        EXPECT_GE (context.line[15].velocity, 84);
        EXPECT_LE (context.line[15].velocity, 96);
        // The run is right-aligned: its last offset sits on step 15, directly before the bar line,
        // and the one before it on step 14.
        EXPECT_EQ (context.line[14].pitch, c.side != nullptr && juce::String (c.side).contains ("above") ? 34 : 28);
        EXPECT_EQ (context.approachBar, 1);
        EXPECT_EQ (fixture.report.draws, juce::StringArray (c.line));
        EXPECT_EQ (context.drawn["ap"], "run");

        if (c.side != nullptr)
        {
            EXPECT_EQ (context.drawn["side"], juce::String (c.side).contains ("above") ? "above" : "below");
        }
    }
}

TEST (MelodicGrammarOrnaments, TheLastBarsApproachLeadsIntoTheLinesFirstNote)
{
    // With a single bar there is no next one, so the target is the first note of the line,
    // wherever it lies in the bar. Here that is 47 on step 2, not a chord root, and 47 - 1 = 46
    // lands on step 15. The value -1 in approachBar shows that no later bar is being led into.
    Fixture fixture;
    auto& context = fixture.context;
    notesAt (context, { { 2, 47 } });
    context.approachNextBar (approachPlan ("[-1]"), 4);

    EXPECT_EQ (context.line[15].pitch, 46);
    EXPECT_EQ (context.approachBar, -1);
    EXPECT_EQ (fixture.report.draws, juce::StringArray ("bar 1: ap -> run from below"));
}

TEST (MelodicGrammarOrnaments, AnApproachNeedsTheHarmonyToChangeAndLeavesKeptStepsAlone)
{
    Fixture sameChord (bassStyle(), bassParams (32));
    // Once hasChords is set, equal roots in both bars mean there is no change to lead into. The
    // tests above leave the flag alone and get their approach even over an unchanged root.
    sameChord.context.harmony.hasChords = true;
    sameChord.context.approachNextBar (approachPlan ("[-1]"), 4);
    EXPECT_EQ (sameChord.context.approaches, 0);

    Fixture kept (bassStyle(), bassParams (32));
    // The two offsets need steps 14 and 15. One kept step among them cancels the entire run, so
    // step 15 stays empty too and no half run is left behind.
    kept.context.kept[14] = true;
    kept.context.approachNextBar (approachPlan ("[-2, -1]"), 4);
    EXPECT_EQ (kept.context.approaches, 0);
    EXPECT_EQ (attacksOf (kept.context.line), 0);

    // Below the register the run turns upwards; it never leaves the register.
    Fixture low (bassStyle(), bassParams (32));
    low.context.registerLo = 36;
    low.context.registerHi = 40;
    // The next root is 36, the bottom of this register. 36 - 2 = 34 is too low and turns into 36 +
    // 2 = 38; 36 - 30 turns into 66, which is above the top and ends on 40.
    low.context.approachNextBar (approachPlan ("[-30, -2]"), 4);
    EXPECT_EQ (low.context.line[14].pitch, 40);
    EXPECT_EQ (low.context.line[15].pitch, 38);
}

TEST (MelodicGrammarOrnaments, OctaveJumpsNeverLeaveTheRegister)
{
    Fixture fixture;
    auto& context = fixture.context;
    context.registerLo = 28;
    context.registerHi = 40;
    // One note for each outcome: 28 can only go up to 40, 40 can only go down to 28, and 34 would
    // reach 46 or 22, both outside, so it stays.
    notesAt (context, { { 0, 28 }, { 4, 40 }, { 8, 34 } });
    // Copying an attack gives a sounding step; the tie flag and pitch 34 then turn it into the
    // continuation of the note on step 8.
    context.line[9] = context.line[0];
    context.line[9].tie = true;
    context.line[9].pitch = 34;
    PitchPlan plan;
    // With a probability of 1 a note that can jump does, so the count of 2 does not depend on the
    // seed.
    plan.jumpP = 1.0;
    context.movePrevious (plan, 3);

    EXPECT_EQ (context.line[0].pitch, 40);
    EXPECT_EQ (context.line[4].pitch, 28);
    EXPECT_EQ (context.line[8].pitch, 34);
    EXPECT_EQ (context.octaveJumps, 2);
}

TEST (MelodicGrammarOrnaments, PreviousNoteMovesTakeOddStepsAfterTheFirstAttack)
{
    struct Case { const char* options; int moved; };

    // C + 7 is G; C + 6 (F#) snaps down to F; C + 12 is an octave.
    for (const auto& c : { Case { R"({"7": 1})", 43 }, Case { R"({"6": 1})", 41 }, Case { R"({"12": 1})", 48 } })
    {
        Fixture fixture;
        auto& context = fixture.context;
        // Step 1 is odd but is the first attack and has no previous note; step 4 is even. That
        // leaves step 3 as the single candidate, although moveCount would allow five moves.
        notesAt (context, { { 1, 36 }, { 3, 36 }, { 4, 36 } });
        PitchPlan plan;
        plan.previousNote = parseValid (juce::String (R"({"relativeTo": "previousNote", "options": )") + c.options + "}");
        plan.moveCount = 5;
        context.movePrevious (plan, 3);

        EXPECT_EQ (context.line[1].pitch, 36) << c.options;
        EXPECT_EQ (context.line[3].pitch, c.moved) << c.options;
        EXPECT_EQ (context.line[4].pitch, 36);
        // The counter goes up for a move by any of these intervals, not just for the octave.
        EXPECT_EQ (context.octaveJumps, 1);
    }

    // Above the register the move goes down instead: 48 - 7 = 41.
    Fixture high;
    notesAt (high.context, { { 0, 36 }, { 3, 48 } });
    PitchPlan plan;
    plan.previousNote = parseValid (R"({"options": {"7": 1}})");
    high.context.movePrevious (plan, 3);
    EXPECT_EQ (high.context.line[3].pitch, 41);
}

TEST (MelodicGrammarOrnaments, AScoopNeedsARestBeforeTheBarsFirstAttack)
{
    // Both ends of the range are 3, so the distance below the target is fixed.
    const auto leap = R"({"options": {"scoop": {"w": 1, "value": {"fromSemitonesBelow": [3, 3]}}}})";

    for (const auto lastStepSounds : { false, true })
    {
        Fixture fixture (bassStyle(), bassParams (32));
        auto& context = fixture.context;
        // Step 0 opens the line, so the step before it is the last one, 31, reached by wrapping
        // round. Placing a note there in the second round takes away the rest the scoop needs.
        notesAt (context, { { 0, 40 }, { 4, 43 } });

        if (lastStepSounds)
            notesAt (context, { { 31, 36 } });

        PitchPlan plan;
        plan.leap = parseValid (leap);
        context.shapeLeaps (plan, 5);

        // 40 - 3 is C#, outside the scale: the scoop slides up from C.
        EXPECT_EQ (context.scoops, lastStepSounds ? 0 : 1);
        // The pitch is 36 in both rounds, once from the scoop and once from the note set above.
        // What tells them apart is the slide flag and the scoop count.
        EXPECT_EQ (context.line[31].pitch, 36);
        EXPECT_EQ (context.line[31].slide, ! lastStepSounds);

        if (! lastStepSounds)
        {
            EXPECT_EQ (context.line[31].velocity, 80);
        }
    }
}

TEST (MelodicGrammarOrnaments, GlidesAndHeldLeaps)
{
    Fixture fixture;
    auto& context = fixture.context;
    // Steps 0 and 1 are neighbours two semitones apart, so they glide. Steps 10 and 11 are
    // neighbours as well, but 14 semitones exceed the limit of 3.
    notesAt (context, { { 0, 36 }, { 1, 38 }, { 4, 36 }, { 6, 45 }, { 10, 36 }, { 11, 50 } });
    PitchPlan plan;
    plan.leap = parseValid (R"({"options": {"glide": {"w": 1, "value": {"adjacentOnly": true, "maxSemitones": 3}},
                                            "hold": {"w": 1, "value": {"minLeapSemitones": 9}}}})");
    context.shapeLeaps (plan, 5);

    EXPECT_TRUE (context.line[0].slide);
    EXPECT_FALSE (context.line[10].slide);
    // 36 to 45 two steps later: the first note is held into the second.
    EXPECT_TRUE (context.line[5].tie);
    EXPECT_EQ (context.line[5].pitch, 36);
    // The counter takes in held leaps too: just one pair here, 0 to 1, meets the glide rule.
    EXPECT_EQ (context.glides, 3);
}

TEST (MelodicGrammarOrnaments, TheDominantPassingNoteNeedsTheSeventhChordAndAFreeStep)
{
    // The offsets count from the chord root, which is not listed itself. The 10 is the minor
    // seventh that makes the chord dominant; {4, 7} is a plain triad.
    struct Case { std::vector<std::int8_t> chord; bool nextTaken; bool passes; };

    for (const auto& c : { Case { { 4, 7, 10 }, false, true }, Case { { 4, 7 }, false, false }, Case { { 4, 7, 10 }, true, false } })
    {
        Fixture fixture;
        auto& context = fixture.context;
        context.harmony.hasChords = true;

        for (auto& chord : context.harmony.chordTones)
        {
            chord.count = (std::int32_t) c.chord.size();

            for (size_t i = 0; i < c.chord.size(); ++i)
                chord.offsets[i] = c.chord[i];
        }

        notesAt (context, { { 4, 36 } });

        // A taken next step; chromatic, so it is no passing candidate itself.
        if (c.nextTaken)
        {
            notesAt (context, { { 5, 43 } });
            context.line[5].chromatic = true;
        }

        PitchPlan plan;
        plan.passing = parseValid (R"({"mode": "independent", "options": {"dom": {"w": 1, "value": {"overChordQuality": "dominant"}}}})");
        context.pitchPassing (plan, 6);

        EXPECT_EQ (context.blueNotes, c.passes ? 1 : 0);

        if (c.passes)
        {
            // The attack moves to the minor third, 36 + 3 = 39, and slides into the major third,
            // 36 + 4 = 40, on the next step. That added note takes the attack's velocity of 100,
            // which is why the step after the attack has to be free.
            EXPECT_EQ (context.line[4].pitch, 39);
            EXPECT_TRUE (context.line[4].chromatic);
            EXPECT_TRUE (context.line[4].slide);
            EXPECT_EQ (context.line[5].pitch, 40);
            EXPECT_FALSE (context.line[5].chromatic);
            EXPECT_EQ (context.line[5].velocity, 100);
            // The resolution does not pass on in turn.
            EXPECT_FALSE (context.line[6].on);
        }
        else
        {
            EXPECT_EQ (context.line[4].pitch, 36);
        }
    }
}

TEST (MelodicGrammarOrnaments, ABlueNoteLeadsIntoTheNextAttackFromTheKeysFlatThird)
{
    Fixture fixture;
    auto& context = fixture.context;
    notesAt (context, { { 0, 36 }, { 4, 36 }, { 8, 40 }, { 12, 36 } });
    context.kept[12] = true;
    PitchPlan plan;
    plan.passing = parseValid (R"({"mode": "independent", "options": {"blue": {"w": 1, "value": {"passingOnly": true, "semitone": 3}}}})");
    context.pitchPassing (plan, 6);

    // Not on the bar's first step; Eb (39) one below E; nothing for the last attack.
    EXPECT_EQ (context.line[0].pitch, 36);
    EXPECT_EQ (context.line[4].pitch, 39);
    EXPECT_TRUE (context.line[4].chromatic);
    // Step 8 keeps its pitch: one semitone below the 36 that follows is 35, pitch class 11 and not
    // the 3 the rule names.
    EXPECT_EQ (context.line[8].pitch, 40);
    EXPECT_EQ (context.blueNotes, 1);
}
