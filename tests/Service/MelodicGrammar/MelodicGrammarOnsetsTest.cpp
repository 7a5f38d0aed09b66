/*
 * Checks which steps of a bar receive an attack, and with what velocity or pitch. Most tests hand
 * a small JSON rule to placePositions, which weighs candidate positions, scales them by
 * multipliers and respects exclusions, avoided steps and the note budget. Fields computed by
 * fieldValues from drum hits or density can feed those multipliers. Other tests cover held notes,
 * fixed patterns and writers chosen by name, and all of them read the outcome from the context's
 * line. Where a choice is random, the test repeats it over several seeds or recomputes the draw
 * with context.noise.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::MelodicGrammar;
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** The sixteen positions of a 4/4 bar, each with weight 1. */
    const char* const everySixteenth = R"({"1": 1, "1e": 1, "1&": 1, "1a": 1, "2": 1, "2e": 1, "2&": 1, "2a": 1,
                                           "3": 1, "3e": 1, "3&": 1, "3a": 1, "4": 1, "4e": 1, "4&": 1, "4a": 1})";
}

//==============================================================================
TEST (MelodicGrammarOnsets, ACountAboveTheCandidatesPlacesEveryCandidate)
{
    Fixture fixture;
    // Position "5" does not exist in a bar of four beats, so its weight of 9 is ignored and two
    // candidates remain, on steps 0 and 8.
    fixture.context.placePositions (parseValid (R"({"weights": {"1": 1, "3": 2, "5": 9}, "count": 3})"), 0);

    EXPECT_EQ (attacksOf (fixture.context.line), 2);
    EXPECT_TRUE (fixture.context.line[0].on);
    EXPECT_TRUE (fixture.context.line[8].on);

    // A hostile count is only an upper bound.
    Fixture hostile;
    hostile.context.placePositions (parseValid (R"({"weights": {"1": 1, "3": 2}, "count": 1e300})"), 0);
    EXPECT_EQ (attacksOf (hostile.context.line), 2);
}

// Four attacks are on the line before the rule offers two more. A budget of 4 is already used up,
// so nothing is placed and the bar is counted. A budget of 5 leaves room for one, and this
// trimming is not counted as a capped bar. A budget of -1 sets no limit, so both are placed.
TEST (MelodicGrammarOnsets, AFullNoteBudgetPlacesNothingAndCountsTheBar)
{
    struct Case { int budget; int attacksAfter; int capped; };

    for (const auto& c : { Case { 4, 4, 1 }, Case { 5, 5, 0 }, Case { -1, 6, 0 } })
    {
        Fixture fixture;
        auto& context = fixture.context;

        for (const auto step : { 0, 4, 8, 12 })
            context.setAttack (step, 100, false);

        context.noteBudget = c.budget;
        context.placePositions (parseValid (R"({"weights": {"1e": 1, "2e": 1}})"), 0);
        EXPECT_EQ (attacksOf (context.line), c.attacksAfter) << c.budget;
        EXPECT_EQ (context.cappedBars, c.capped) << c.budget;
    }
}

TEST (MelodicGrammarOnsets, MultiplyingByAFieldOfZerosUsesTheHighEnd)
{
    // Per-candidate placement with the raw weight shows the multiplier: 1 x 1.5 x 0.5.
    const auto style = styleWithRules (R"({"flat": {"kind": "field", "baseline": 0}})");
    Fixture fixture (style);
    auto& context = fixture.context;
    const auto rule = juce::String (R"({"mode": "bernoulli", "perCandidateP": 0.5, "multiply": [{"by": "flat"}], "weights": )") + everySixteenth + "}";
    // The 3 is also the first argument of the noise call below, so both sides see the same draws.
    context.placePositions (parseValid (rule), 3);

    // Each step has its own draw against 0.75. A draw of 0.7 places a note, though it would fail
    // against the plain 0.5, which is how the multiplier shows.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (context.line[(size_t) i].on, context.noise (3, i + 400, 0) < 0.75) << i;
}

TEST (MelodicGrammarOnsets, MultipliersScaleTheirCandidates)
{
    // Weights 0 after a multiplier never place; the other candidate always does.
    struct Case { const char* multiply; int placedStep; };

    // The first two cases zero step 0, by position and by the kick that hits there, so step 8
    // wins. The third maps field values 0 to 1 onto factors 0 to 1: the hit on step 0 keeps its
    // weight, and step 8, at the baseline of 0, loses it.
    for (const auto& c : { Case { R"({"at": ["1"], "factor": 0})", 8 }, Case { R"({"whereRole": "kick", "factor": 0})", 8 },
                           Case { R"({"by": "onKick", "map": [0, 1]})", 0 } })
    {
        // Setting before and after to 0 keeps the hit from raising its neighbours by default, so
        // the field is 1 on the kick and 0 elsewhere.
        const auto style = styleWithRules (R"({"onKick": {"kind": "field", "from": "kick", "baseline": 0, "after": 0, "before": 0}})");
        Fixture fixture (style, bassParams(), cMajor(), kickOn ({ 0 }));
        const auto rule = juce::String (R"({"weights": {"1": 1, "3": 1}, "count": 1, "multiply": [)") + c.multiply + "]}";

        // With several seeds, a candidate whose weight failed to reach 0 is unlikely to go
        // unnoticed through a lucky draw. The line is cleared each time so that attacks do not add
        // up.
        for (const auto seed : { 1, 2, 3, 4 })
        {
            fixture.context.params.seed = (std::uint64_t) seed;
            fixture.context.line.assign (16, NoteStep {});
            fixture.context.placePositions (parseValid (rule), 0);
            EXPECT_EQ (attacksOf (fixture.context.line), 1) << c.multiply;
            EXPECT_TRUE (fixture.context.line[(size_t) c.placedStep].on) << c.multiply << " " << seed;
        }
    }
}

TEST (MelodicGrammarOnsets, TheAnchorsStepWeightsScaleTheCandidates)
{
    Fixture fixture;
    auto& context = fixture.context;
    context.stepWeights.assign (16, 1.0);
    // A step weight of 0 removes step 0 even though the rule prefers it 5 to 1.
    context.stepWeights[0] = 0.0;

    for (const auto seed : { 1, 2, 3, 4 })
    {
        context.params.seed = (std::uint64_t) seed;
        context.line.assign (16, NoteStep {});
        context.placePositions (parseValid (R"({"weights": {"1": 5, "3": 1}, "count": 1})"), 0);
        EXPECT_EQ (attacksOf (context.line), 1);
        EXPECT_TRUE (context.line[8].on) << seed;
    }
}

TEST (MelodicGrammarOnsets, VelocityAtSetsAHeldAccentWeightThatScalesVelocities)
{
    Fixture fixture;
    auto& context = fixture.context;
    // Equal lo and hi take the randomness out of the velocity, which leaves the accent weight as
    // the one thing that changes it.
    context.placePositions (parseValid (R"({"weights": {"1": 1, "2": 1}, "velocityAt": {"1": 9, "2": -3}, "velocity": {"lo": 100, "hi": 100}})"), 0);

    // The weight is held between 0 and 1.5, so 9 becomes 1.5 and -3 becomes 0. The velocity is
    // limited as well: 100 x 1.5 = 150 ends at 127, and 100 x 0 at 1, so the note does not fall
    // silent.
    EXPECT_DOUBLE_EQ (context.accentWeight[0], 1.5);
    EXPECT_DOUBLE_EQ (context.accentWeight[4], 0.0);
    EXPECT_EQ (context.line[0].velocity, 127);
    EXPECT_EQ (context.line[4].velocity, 1);
}

TEST (MelodicGrammarOnsets, ExclusionsAvoidedStepsAndForcedPositions)
{
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 0, 4 }));
    auto& context = fixture.context;
    context.avoid[8] = true;
    const auto rule = juce::String (R"({"exclude": {"roles": ["kick"], "positions": ["4"]}, "weights": )") + everySixteenth + "}";
    context.placePositions (parseValid (rule), 0);

    // Without a count every remaining candidate is placed: 16 less the kicks on 0 and 4, the
    // avoided step 8 and the excluded position "4" on step 12.
    EXPECT_EQ (attacksOf (context.line), 12);

    for (const auto step : { 0, 4, 8, 12 })
        EXPECT_FALSE (context.line[(size_t) step].on) << step;

    // A forced position needs no weight; it is placed when its draw is below the value.
    Fixture forced;
    // Room for a single note shows the order of placement: "4", listed first among the forced
    // positions, takes it before "3" and before the weighted "1".
    forced.context.noteBudget = 1;
    forced.context.placePositions (parseValid (R"({"weights": {"1": 1}, "force": {"4": 1, "3": 1}})"), 0);
    EXPECT_TRUE (forced.context.line[12].on);
    EXPECT_EQ (attacksOf (forced.context.line), 1);
}

TEST (MelodicGrammarOnsets, TheFieldOfARoleWithoutARuleMarksItsHits)
{
    Fixture fixture (bassStyle(), bassParams(), cMajor(), kickOn ({ 0, 8 }));
    const auto values = fixture.context.fieldValues ("kick");
    ASSERT_EQ (values.size(), 16u);

    for (int i = 0; i < 16; ++i)
    {
        // The default shape around a hit is 1.0 on it, 0.45 on the step after, 0.35 on the step
        // before and 0.2 elsewhere.
        const auto expected = i % 8 == 0 ? 1.0 : i % 8 == 1 ? 0.45 : i % 8 == 7 ? 0.35 : 0.2;
        EXPECT_DOUBLE_EQ (values[(size_t) i], expected) << i;
    }
}

TEST (MelodicGrammarOnsets, FieldOffsetsRaiseStepsAroundEachHit)
{
    const auto style = styleWithRules (R"({"f": {"kind": "field", "from": "kick", "at": {"0": 5, "-1": 0.9, "2": 0.6, "-3": -4}},
                                           "inv": {"kind": "field", "from": "kick", "baseline": 0.65, "inverse": {}},
                                           "dense": {"kind": "field", "from": "drumDensity"}})");
    auto drums = kickOn ({ 4 });
    drums.density = { 0.5, 1.0 };
    Fixture fixture (style, bassParams(), cMajor(), drums);
    const auto values = fixture.context.fieldValues ("f");

    // With the kick on step 4, offsets count from there. The 5 at offset 0 is limited to 1.0, step
    // 5 keeps the default 0.45 because no offset names it, and the -4 at offset -3 cannot pull
    // step 1 below the baseline of 0.2.
    EXPECT_DOUBLE_EQ (values[4], 1.0);
    EXPECT_DOUBLE_EQ (values[3], 0.9);
    EXPECT_DOUBLE_EQ (values[5], 0.45);
    EXPECT_DOUBLE_EQ (values[6], 0.6);
    EXPECT_DOUBLE_EQ (values[1], 0.2);

    const auto inverted = fixture.context.fieldValues ("inv");
    // An inverse field favours the steps away from the hits: the hit gets 1 / 1.35, about 0.74,
    // and a step at the baseline gets 1.
    EXPECT_DOUBLE_EQ (inverted[4], 1.0 / 1.35);
    EXPECT_DOUBLE_EQ (inverted[0], 1.0);

    const auto dense = fixture.context.fieldValues ("dense");
    // Density is added to the baseline of 0.2 without a limit at 1, so 1.0 becomes 1.2. Steps
    // beyond the end of the density list, such as 2, stay at the baseline.
    EXPECT_DOUBLE_EQ (dense[0], 0.7);
    EXPECT_DOUBLE_EQ (dense[1], 1.2);
    EXPECT_DOUBLE_EQ (dense[2], 0.2);

    // Cached by name: a later change of the rules is not seen in this run.
    fixture.context.rules.getDynamicObject()->setProperty ("f", juce::var());
    EXPECT_DOUBLE_EQ (fixture.context.fieldValues ("f")[3], 0.9);
}

TEST (MelodicGrammarOnsets, HeldNotesPlayInEvenBarsOnly)
{
    const auto rule = parseValid (R"({"weights": {"1": 1}})");

    for (const auto bar : { 0, 1, 2 })
    {
        // 48 steps make three bars, and a new fixture for each bar keeps heldNotes at 1 for the
        // bar under test.
        Fixture fixture (bassStyle(), bassParams (48));
        auto& context = fixture.context;
        context.bar = bar;
        context.barStart = bar * 16;
        context.placeHeldNotes (rule, 0);

        const auto& note = context.line[(size_t) context.barStart];
        EXPECT_EQ (note.on, bar != 1) << bar;

        if (! note.on)
            continue;

        // The note is either the root C or the G a fifth above; the draw decides which, so both
        // are accepted.
        EXPECT_TRUE (note.pitch == 36 || note.pitch == 43) << note.pitch;
        EXPECT_EQ (context.heldNotes, 1);
        EXPECT_TRUE (context.line[(size_t) context.barStart + 1].tie);
    }
}

TEST (MelodicGrammarOnsets, PatternOnsetsOutsideTheBarAreSkippedAndShortPitchListsLeaveNotesOpen)
{
    // 20 steps: the second bar holds 4 steps, so its "2" (step 4) lies outside it.
    const auto rule = parseValid (R"({"onsets": ["1", "2", "9", "1e"], "pitches": [0, 7]})");
    Fixture fixture (bassStyle(), bassParams (20));
    auto& context = fixture.context;
    context.placePattern (rule);

    EXPECT_EQ (context.line[0].pitch, 36);
    EXPECT_EQ (context.line[4].pitch, 43);
    // The two pitches are used up by "1" and "2", so "1e" is placed without one and keeps the
    // -1000 that marks an open pitch. Position "9" lies outside the bar and places nothing.
    EXPECT_EQ (context.line[1].pitch, -1000);
    EXPECT_EQ (attacksOf (context.line), 3);

    context.bar = 1;
    context.barStart = 16;
    // 20 - 16 = 4 steps are left. Steps 16 and 17 are added to the three attacks of the first bar,
    // while "2" would fall on step 20, past the end.
    context.barLength = 4;
    context.placePattern (rule);
    EXPECT_TRUE (context.line[16].on);
    EXPECT_TRUE (context.line[17].on);
    EXPECT_EQ (attacksOf (context.line), 5);
}

TEST (MelodicGrammarOnsets, NamedWritersPlayOffbeatsAndRolls)
{
    Fixture offbeat;
    auto& context = offbeat.context;
    context.optionWriter = "offbeat";
    context.avoid[6] = true;
    EXPECT_TRUE (context.namedWriter (5));

    for (int j = 0; j < 16; ++j)
    {
        const auto& note = context.line[(size_t) j];
        // The writer fills every step except the first of each beat, and it honours avoid as the
        // weighted placement does.
        EXPECT_EQ (note.on, j % 4 != 0 && j != 6) << j;

        if (note.on)
        {
            EXPECT_EQ (note.velocity, (int) std::round (context.noise (5, j + 200, 0) * 16.0) + 96) << j;
        }
    }

    Fixture roller;
    roller.context.optionWriter = "roller";
    EXPECT_TRUE (roller.context.namedWriter (0));
    EXPECT_EQ (roller.context.optionGate, "long");
    EXPECT_EQ (roller.context.line[0].velocity, 110);
    EXPECT_EQ (attacksOf (roller.context.line), 2);
    // One draw chooses the place of the second note: 0.7 puts it on step 6, 0.3 on step 8.
    const auto second = roller.context.noise (0, 210, 0) >= 0.6 ? 6 : 8;
    EXPECT_TRUE (roller.context.line[(size_t) second].on);

    Fixture other;
    other.context.optionWriter = "stomp";
    // An unknown name returns false and leaves the line empty, so the caller can tell that nothing
    // was written.
    EXPECT_FALSE (other.context.namedWriter (0));
    EXPECT_EQ (attacksOf (other.context.line), 0);
}
