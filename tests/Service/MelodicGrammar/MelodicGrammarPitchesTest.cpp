/*
 * Checks how attacks that have no pitch yet receive one, and how a single note is pitched again
 * later. Tests place bare attacks, set chord roots, key or register in the context, and run
 * pitchRelative, pitchMarkov, leapRecovery or repitch on them. The pitching calls leave state
 * behind that later ones read, such as lastPitch, the name of the pitch rule and the flag that a
 * Markov walk was used, so the tests check that state along with the notes. Expected pitches
 * assume C major unless a test changes the harmony.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::MelodicGrammar;
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** Unpitched attacks on the listed steps. */
    void attacksAt (Context& context, std::initializer_list<int> steps)
    {
        // These steps sound but have no pitch until a rule gives them one. The Markov test below
        // shows the placeholder, -1000, on a tie that was copied from such an attack.
        for (const auto step : steps)
            context.setAttack (step, 100, false);
    }

    // Puts the rule straight into the plan's relative slot, bypassing the classification that
    // applyRule would do. The name "rel" is what the context later reports as its pitch rule.
    PitchPlan relativePlan (const char* rule)
    {
        PitchPlan plan;
        plan.relative = parseValid (rule);
        plan.relativeName = "rel";
        return plan;
    }
}

//==============================================================================
TEST (MelodicGrammarPitches, ARootOptionGivesEveryAttackItsChordRootInTheRegister)
{
    Fixture fixture;
    auto& context = fixture.context;

    // The chord changes to G halfway through the bar, so one call has to look up the root per
    // step: 36 for C, then 31 for G.
    for (int s = 8; s < 16; ++s)
        context.harmony.chordRoot[(size_t) s] = 7;

    attacksAt (context, { 0, 4, 8, 12 });
    // A copied attack marked as a tie continues the note on step 4. It must receive that note's
    // pitch, or the held note would change halfway.
    context.line[5] = context.line[4];
    context.line[5].tie = true;
    context.pitchRelative (relativePlan (R"({"relativeTo": "chordRoot", "options": {"0": 1}, "snapTo": "none"})"), 1);

    EXPECT_EQ (context.line[0].pitch, 36);
    EXPECT_EQ (context.line[4].pitch, 36);
    EXPECT_EQ (context.line[5].pitch, 36);
    EXPECT_EQ (context.line[8].pitch, 31);
    EXPECT_EQ (context.line[12].pitch, 31);
    EXPECT_EQ (context.pitchRuleName, "rel");
    EXPECT_EQ (context.lastPitch, 31);

    // Relative to the key, the chord roots do not count.
    Fixture keyed;
    // The chord roots are set to G as a decoy: the key root D gives 36 + 2 = 38, whereas reading
    // the chords would give 31.
    keyed.context.harmony.chordRoot.fill (7);
    keyed.context.harmony.keyRoot = 2;
    attacksAt (keyed.context, { 0 });
    keyed.context.pitchRelative (relativePlan (R"({"relativeTo": "key", "options": {"0": 1}})"), 1);
    EXPECT_EQ (keyed.context.line[0].pitch, 38);
}

TEST (MelodicGrammarPitches, OptionNotesOfTheDrawnOptionNarrowTheChoice)
{
    Fixture fixture;
    auto& context = fixture.context;
    // The drawn option's notes limit which options may be chosen. "0" has the larger weight but is
    // not listed, and "99" is listed but is no option of the rule, so "7" remains: 36 + 7 = 43 on
    // every attack.
    context.optionNotes = { "7", "99" };
    attacksAt (context, { 0, 4, 8 });
    context.pitchRelative (relativePlan (R"({"relativeTo": "chordRoot", "options": {"0": 5, "7": 1}})"), 1);

    for (const auto step : { 0, 4, 8 })
        EXPECT_EQ (context.line[(size_t) step].pitch, 43) << step;
}

TEST (MelodicGrammarPitches, APassingOptionLeadsIntoTheNextAttacksRoot)
{
    // The offset is taken from the root of the following attack, 36. Thus 1 gives 37, which lies
    // outside C major and is marked chromatic, while 38 and 35 belong to the scale and are not.
    struct Case { const char* option; int pitch; bool chromatic; };

    for (const auto& c : { Case { "1", 37, true }, Case { "2", 38, false }, Case { "-1", 35, false } })
    {
        Fixture fixture;
        auto& context = fixture.context;
        attacksAt (context, { 0, 4, 8, 12 });
        // The same number is both the sole option and the sole passing option, so an attack that
        // cannot pass has nothing else to draw and must fall back to its root.
        const auto rule = juce::String (R"({"relativeTo": "chordRoot", "passingAllowed": [")") + c.option + R"("], "options": {")" + c.option + R"(": 1}})";
        context.pitchRelative (relativePlan (rule.toRawUTF8()), 1);

        // The bar's first attack cannot pass; the second leads into the third, whose root is kept.
        EXPECT_EQ (context.line[0].pitch, 36) << c.option;
        EXPECT_EQ (context.line[4].pitch, c.pitch) << c.option;
        EXPECT_EQ (context.line[4].chromatic, c.chromatic) << c.option;
        // The target is marked as kept so that it stays on the root. If it were free to pass in
        // its turn, the note on step 4 would lead to a pitch that never comes.
        EXPECT_TRUE (context.kept[8]);
        EXPECT_EQ (context.line[8].pitch, 36);
        // The last attack has no next attack in the bar: it falls back to the root.
        EXPECT_EQ (context.line[12].pitch, 36) << c.option;
    }
}

TEST (MelodicGrammarPitches, LeadLinesStayNearTheLastPitchAndRecoverFromLeaps)
{
    Fixture fixture;
    auto& context = fixture.context;
    context.isLead = true;
    context.registerLo = 36;
    context.registerHi = 72;

    // Moving to G after the first attack shows that the second pitch is placed near the first and
    // not near the middle of the register.
    for (int s = 4; s < 16; ++s)
        context.harmony.chordRoot[(size_t) s] = 7;

    attacksAt (context, { 0, 4 });
    context.pitchRelative (relativePlan (R"({"relativeTo": "chordRoot", "options": {"0": 1}})"), 1);

    // The middle of the register is 54: C lands on 48 (54 lies halfway to 60; the lower wins),
    // then G on 43, nearest to 48.
    EXPECT_EQ (context.line[0].pitch, 48);
    EXPECT_EQ (context.line[4].pitch, 43);

    struct Case { int second, third, recovered; bool keptThird; };

    // Starting from 40, a leap to 52 is followed by a step back down to 50, and a leap to 28 by a
    // step back up to 29. The rise of 9 to 49 is too small to need recovery, and a kept third note
    // stays at 55 even after an octave.
    for (const auto& c : { Case { 52, 55, 50, false }, Case { 28, 31, 29, false }, Case { 49, 55, 55, false }, Case { 52, 55, 55, true } })
    {
        Fixture leaps;
        auto& lead = leaps.context;
        lead.registerHi = 72;
        lead.line[0] = { true, 40 };
        lead.line[4] = { true, c.second };
        lead.line[8] = { true, c.third };
        // A tie on step 9 continues the third note, so it has to take the recovered pitch as well,
        // and lastPitch must follow for the notes to come.
        lead.line[9] = { true, c.third };
        lead.line[9].tie = true;
        lead.kept[8] = c.keptThird;
        lead.leapRecovery();

        EXPECT_EQ (lead.line[8].pitch, c.recovered) << c.second << " " << c.third;
        EXPECT_EQ (lead.line[9].pitch, c.recovered);
        EXPECT_EQ (lead.lastPitch, c.recovered);
    }
}

TEST (MelodicGrammarPitches, MarkovWalksOverScaleDegreesFromTheChordRoot)
{
    // A table row lists pairs of state and weight, and the walk starts in state 0. State 2 is the
    // third scale note, E, 40. State 7 is held to 6 by default, but "states" up to 9 lets it
    // through as the octave, 48. Without a usable row or state the result is the root, and a row
    // whose weights are all 0 gives its first state.
    struct Case { const char* rule; int state; int pitch; };

    for (const auto& c : { Case { R"({"table": {"5": [2, 1]}})", 0, 36 },
                           Case { R"({"table": {"0": [2, 1]}})", 2, 40 },
                           Case { R"({"table": {"0": [2, 1]}, "rootForceP": 1})", 0, 36 },
                           Case { R"({"table": {"0": [7, 1]}})", 6, 47 },
                           Case { R"({"table": {"0": [7, 1]}, "states": [0, 9]})", 7, 48 },
                           Case { R"({"table": {"0": [2, 0, 4, 0]}})", 2, 40 },
                           Case { R"({"table": {"0": ["x", 1]}})", 0, 36 } })
    {
        Fixture fixture;
        auto& context = fixture.context;
        attacksAt (context, { 0 });
        context.line[1] = context.line[0];
        context.line[1].tie = true;
        PitchPlan plan;
        plan.markov = parseValid (c.rule);
        plan.markovName = "walk";
        context.pitchMarkov (plan, 2);

        EXPECT_EQ (context.markovState, c.state) << c.rule;
        EXPECT_EQ (context.line[0].pitch, c.pitch) << c.rule;
        // The walk leaves ties alone.
        EXPECT_EQ (context.line[1].pitch, -1000);
        EXPECT_TRUE (context.markovPitched);
    }

    // Over a G chord the degrees count from G's degree: state 2 is B.
    Fixture overG;
    // G is degree 4 of C major counted from 0, and two degrees further is degree 6, B. Counting up
    // from G at 31 that gives 35.
    overG.context.harmony.chordRoot.fill (7);
    attacksAt (overG.context, { 0 });
    PitchPlan plan;
    plan.markov = parseValid (R"({"table": {"0": [2, 1]}})");
    overG.context.pitchMarkov (plan, 2);
    EXPECT_EQ (overG.context.line[0].pitch, 35);
}

TEST (MelodicGrammarPitches, RepitchWithoutAPitchRuleTakesADegreeOfTheFixedOrder)
{
    // The order the draw picks from, as indices into the scale below it. A draw of 0.3 gives 0.3 *
    // 7 = 2.1, so entry 2, which is degree 2 and pitch class 4.
    const int order[] { 0, 4, 2, 6, 1, 3, 5 };
    const int cMajorNotes[] { 0, 2, 4, 5, 7, 9, 11 };
    Fixture fixture;
    auto& context = fixture.context;

    for (int site = 0; site < 40; ++site)
    {
        // Repeats the draw repitch is expected to make, so the seed, 6007 and site must match what
        // is passed to it below. The final 9 separates this draw from others made at the same
        // place.
        const auto x = selkor::seededUnitNoise (context.params.seed, 6007, site, 9);
        const auto pitchClass = cMajorNotes[order[(int) (x * 7.0) % 7]];
        const auto pitch = context.repitch (3, 40, 6007, site);

        EXPECT_EQ (pitch % 12, pitchClass) << site;
        EXPECT_GE (pitch, context.registerLo);
        EXPECT_LE (pitch, context.registerHi);
        // The nearest octave of any pitch class is at most 6 semitones away, so a larger distance
        // would mean the wrong octave was chosen.
        EXPECT_LE (std::abs (pitch - 40), 6);
    }
}

TEST (MelodicGrammarPitches, RepitchFollowsTheRunsPitchRule)
{
    Fixture fixture;
    auto& context = fixture.context;
    // With D as chord root, the result shows which reference is used: without relativeTo, 4 counts
    // from the key and gives E. From the chord root it is 2 + 4 = 6, F#, which snaps down to F, 5.
    // The third rule names the key and lists 4 as passing, and the class becomes 7.
    context.harmony.chordRoot.fill (2);

    struct Case { const char* rule; bool markov; int pitchClass; };

    for (const auto& c : { Case { R"({"options": {"4": 1}})", false, 4 },
                           Case { R"({"relativeTo": "chordRoot", "options": {"4": 1}})", false, 5 },
                           Case { R"({"relativeTo": "key", "passingAllowed": ["4"], "options": {"4": 1}})", false, 7 } })
    {
        context.pitchRule = parseValid (c.rule);
        context.markovPitched = c.markov;
        EXPECT_EQ (context.repitch (0, 40, 6007, 3) % 12, c.pitchClass) << c.rule;
    }

    // After a Markov walk the fixed degree order plays, whatever the rule says.
    context.markovPitched = true;
    context.pitchRule = juce::var();
    // Both calls use the same step, pitch, salt and site, so the rule is the only thing that
    // differs and equal results show it was ignored.
    const auto withoutRule = context.repitch (0, 40, 6007, 3);
    context.pitchRule = parseValid (R"({"options": {"4": 1}})");
    EXPECT_EQ (context.repitch (0, 40, 6007, 3), withoutRule);
}
