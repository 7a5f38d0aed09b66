/*
 * Checks how rules written as JSON are read and sorted into the settings, plans and notes of a
 * run. Tests build a style with styleWithRules, then enter at the depth they need: applyRule for
 * one rule, runStage for one stage, runPipeline for the loop over the bars, or generate for the
 * full path. The outcome appears in the context, in the PitchPlan passed in, or in the report,
 * whose draws list the choices made and whose skipped list names rules that were not played.
 * Context state outlives a call, so where several rules are applied in a row their order matters.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/JsonText.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using namespace Service::MelodicGrammar;
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    // Counts report lines by their beginning, since a line may carry more text after the part a
    // test is interested in.
    int linesStartingWith (const juce::StringArray& lines, const juce::String& start)
    {
        int count = 0;

        for (const auto& line : lines)
            count += line.startsWith (start) ? 1 : 0;

        return count;
    }

    // Lists the steps from 0 to steps - 1, for a kick that sounds on every one of them.
    std::vector<int> everyStep (int steps)
    {
        std::vector<int> all;

        for (int i = 0; i < steps; ++i)
            all.push_back (i);

        return all;
    }
}

//==============================================================================
TEST (MelodicGrammarRules, AMissingRuleIsListedOnceHoweverManyBarsUseIt)
{
    // The rule is named twice in a stage that runs for four bars, which would give eight entries
    // if the list did not drop repeats.
    const auto style = styleWithRules (R"({"other": {"kind": "pattern"}})", R"({"rules": ["nowhere", "nowhere"]})");
    Fixture fixture (style, bassParams (64));
    fixture.context.runPipeline (style["rules"]["line"]["stages"]);

    EXPECT_EQ (fixture.report.skipped.size(), 1) << fixture.report.skipped.joinIntoString ("|");
    EXPECT_TRUE (fixture.report.skipped.contains ("nowhere (missing)"));
}

TEST (MelodicGrammarRules, LowVelocityPositionsAreGhostNotesAndPlaceNothing)
{
    // The upper velocity decides: 50 still makes a ghost rule and 51 does not. A "hi" that is
    // text, or that is absent, does not count as low, so {"lo": 10} alone places its note as
    // usual.
    struct Case { const char* velocity; bool ghost; };

    for (const auto& c : { Case { R"({"hi": 40})", true }, Case { R"({"hi": 50})", true }, Case { R"({"hi": 51})", false },
                           Case { R"({"hi": "quiet"})", false }, Case { R"({"lo": 10})", false } })
    {
        const auto rules = juce::String (R"({"r": {"kind": "positions", "weights": {"1": 1}, "velocity": )") + c.velocity + "}}";
        const auto style = styleWithRules (rules.toRawUTF8());
        Fixture fixture (style);
        PitchPlan plan;
        // Applying a ghost rule leaves the line empty and puts an entry in the skipped list, so
        // the test looks at both sides of the same decision.
        fixture.context.applyRule ("r", plan, 0, false, false);

        EXPECT_EQ (fixture.report.skipped.contains ("r (ghost notes: the VELOCITY lane)"), c.ghost) << c.velocity;
        EXPECT_EQ (attacksOf (fixture.context.line), c.ghost ? 0 : 1) << c.velocity;
    }
}

TEST (MelodicGrammarRules, PositionsWithATrigConditionOrRatioSayWhatTheyPlace)
{
    // Beat names map to steps of a sixteenth: "1" is step 0 and "2" is step 4. The "!" before a
    // ratio is stored apart from its numbers, so "!1:4" gives ratioNot with a ratioB of 4.
    const auto style = styleWithRules (R"({"r": {"kind": "positions", "weights": {"1": 1}, "cnd": "fill", "ratio": "!1:4"},
                                           "q": {"kind": "positions", "weights": {"2": 1}, "ratio": "1:2"}})");
    Fixture fixture (style);
    PitchPlan plan;
    fixture.context.applyRule ("r", plan, 0, false, false);
    fixture.context.applyRule ("q", plan, 0, false, false);

    // Each rule adds one line, with the condition before the ratio, and a rule without a condition
    // lists the ratio alone.
    EXPECT_EQ (fixture.report.draws, juce::StringArray ({ "r -> cnd fill, ratio !1:4", "q -> ratio 1:2" }));
    EXPECT_EQ (fixture.context.line[0].condition, 1);
    EXPECT_TRUE (fixture.context.line[0].ratioNot);
    EXPECT_EQ (fixture.context.line[0].ratioB, 4);
    EXPECT_EQ (fixture.context.line[4].ratioB, 2);
}

TEST (MelodicGrammarRules, ADrawnChoiceKeepsItsFirstBarsOptionInLaterBars)
{
    // Repetition 0 gives every bar fresh draws; the choice still keeps bar 1's option.
    const auto style = styleWithRules (R"({"r": {"kind": "choice", "options": {"a": 1, "b": 1, "c": 1, "d": 1}}})");

    // With four equally likely options, four separate draws could agree by luck for one seed, so
    // the check is repeated over six.
    for (const auto seed : { 1, 2, 3, 4, 5, 6 })
    {
        auto params = bassParams (64);
        params.seed = (std::uint64_t) seed;
        params.macros["repetition"] = 0;
        Fixture fixture (style, params);
        fixture.context.runPipeline (style["rules"]["line"]["stages"]);

        // A single line for four bars means the later ones neither drew again nor reported again.
        // The run stops here if the count is wrong, because the next check reads the first line.
        ASSERT_EQ (fixture.report.draws.size(), 1) << fixture.report.draws.joinIntoString ("|");
        EXPECT_EQ (fixture.report.draws[0], "r -> " + fixture.context.drawn["r"]);
        // Bars 2 to 4 are counted as rerolled, the first bar being the original. It proves that
        // the option was held although the bars themselves were drawn afresh.
        EXPECT_EQ (fixture.context.rerolledBars, 3);
    }
}

TEST (MelodicGrammarRules, AnUnknownNamedWriterIsListedAndTheTablePlays)
{
    // The option carries a writer, a gate and notes. An unknown writer must cost only itself: the
    // gate and the notes still apply, and the positions rule that follows in the stage still runs.
    const auto style = styleWithRules (R"({"r": {"kind": "choice", "options": {"x": {"value": {"rule": "stomp", "gate": "long", "notes": ["0", "7"]}}}},
                                           "p": {"kind": "positions", "weights": {"1": 1}}})",
                                       R"({"draw": "r", "rules": ["p"]})");
    Fixture fixture (style);
    // Running the whole stage is needed here, because it makes the draw first and then applies the
    // listed rules with the drawn option in force.
    fixture.context.runStage (style["rules"]["line"]["stages"][0], 0);

    EXPECT_TRUE (fixture.report.skipped.contains ("r stomp (named writer; the table plays)"));
    EXPECT_EQ (fixture.context.optionGate, "long");
    EXPECT_EQ (fixture.context.optionNotes, juce::StringArray ({ "0", "7" }));
    EXPECT_EQ (fixture.context.drawnOptionKey, "x");
    // The positions rule placed its note: a writer the grammar does not know plays nothing.
    EXPECT_TRUE (fixture.context.line[0].on);
}

TEST (MelodicGrammarRules, ADrawnOptionClearsTheFieldsOfTheOptionBefore)
{
    Fixture fixture;
    auto& context = fixture.context;
    // "roller" is a writer the grammar knows, so the skipped list stays empty, unlike with "stomp"
    // above.
    context.applyDrawnOption ("r", "a", parseValid (R"({"follow": "next", "value": {"gate": "long", "rule": "roller", "notes": ["1"], "ownsTheOne": true}})"));
    EXPECT_EQ (context.optionFollow, "next");
    EXPECT_EQ (context.optionWriter, "roller");
    EXPECT_EQ (context.ownsTheOne, 1);
    EXPECT_TRUE (fixture.report.skipped.isEmpty());

    // An option can be a bare weight without any fields. Drawing it has to reset what the previous
    // option left, or its gate, notes and writer would carry on under the new key.
    context.applyDrawnOption ("r", "b", juce::var (2.0));
    EXPECT_EQ (context.drawnOptionKey, "b");
    EXPECT_TRUE (context.optionFollow.isEmpty());
    EXPECT_TRUE (context.optionWriter.isEmpty());
    EXPECT_TRUE (context.optionGate.isEmpty());
    EXPECT_TRUE (context.optionNotes.isEmpty());
}

// A choice has no field that says what it is for, so applyRule decides from its reference, its
// mode and the shape of its options. Every case here is applied under the name "c" to a fresh
// context, and its check looks at the slot the rule should have landed in.
TEST (MelodicGrammarRules, ChoicesAreClassifiedByTheirOptions)
{
    using Check = std::function<bool (const PitchPlan&, const Context&, const Report&)>;
    // The flag marks a choice reached through a stage's "draw". It then counts as an ordinary
    // draw, so {"3": 1} is reported as "c -> 3", while the same rule in a stage's list silently
    // sets a note budget of 3.
    struct Case { const char* rule; bool isDraw; Check check; };

    // Where a rule fits several shapes the order of the tests decides: a scoop option makes it a
    // leap rule even if another option is a passing note, and chordToneOnStrongStep leaves jumpP
    // unset although "jump" is present. Probabilities are held to 0 to 1, so a weight of 2 becomes
    // 1.0 and -1 becomes 0.0. A probability left at -1.0 was not given, which differs from a given
    // 0.0.
    const Case cases[] {
        { R"({"relativeTo": "previousNote", "options": {"2": 1}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return ! p.previousNote.isVoid() && p.relative.isVoid(); } },
        { R"({"relativeTo": "key", "options": {"0": 1}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return ! p.relative.isVoid() && p.relativeName == "c"; } },
        { R"({"options": {"a": {"value": {"semitones": [-1]}}, "below": 1}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.approachName == "c"; } },
        { R"({"options": {"below": 1, "above": 2}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.aboveBelowName == "c"; } },
        { R"({"options": {"a": {"value": {"minLeapSemitones": 5}}}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.leapName == "c"; } },
        { R"({"options": {"a": {"value": {"fromSemitonesBelow": [3, 5]}}, "b": {"value": {"passingOnly": true}}}, "mode": "independent"})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.leapName == "c" && p.passing.isVoid(); } },
        { R"({"mode": "independent", "options": {"a": {"value": {"passingOnly": true}}}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.passingName == "c"; } },
        // A passing choice that is not independent is drawn like any other.
        { R"({"options": {"a": {"value": {"overChordQuality": "dominant"}}}})", false,
          [] (const PitchPlan& p, const Context&, const Report& r) { return p.passing.isVoid() && r.draws.contains ("c -> a"); } },
        { R"({"mode": "independent", "options": {"chordToneOnStrongStep": 0.6, "jump": 1}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.chordToneOnStrongP == 0.6 && p.jumpP < 0.0; } },
        { R"({"mode": "independent", "options": {"anticipateHarmonyBySixteenth": 0.25}})", false,
          [] (const PitchPlan&, const Context& c, const Report&) { return c.anticipate == 0.25; } },
        { R"({"mode": "independent", "options": {"jump": 2}})", false,
          [] (const PitchPlan& p, const Context&, const Report&) { return p.jumpP == 1.0; } },
        { R"({"mode": "independent", "options": {"rerollBar": 0.3, "transform": {"w": 0.4}, "returnToOriginal": -1}})", false,
          [] (const PitchPlan&, const Context& c, const Report&) { return c.rerollP == 0.3 && c.transformP == 0.4 && c.returnP == 0.0; } },
        { R"({"mode": "independent", "options": {"rerollBar": 0.3}})", false,
          [] (const PitchPlan&, const Context& c, const Report&) { return c.rerollP == 0.3 && c.transformP == -1.0 && c.returnP == -1.0; } },
        { R"({"options": {"3": 1}})", false,
          [] (const PitchPlan&, const Context& c, const Report& r) { return c.noteBudget == 3 && c.drawn.at ("c") == "3" && r.draws.isEmpty(); } },
        { R"({"options": {"3": 1}})", true,
          [] (const PitchPlan&, const Context& c, const Report& r) { return c.noteBudget == -1 && r.draws.contains ("c -> 3"); } },
        // One option that is an object makes the choice no numeric budget.
        { R"({"options": {"3": 1, "4": {"w": 0}}})", false,
          [] (const PitchPlan&, const Context& c, const Report& r) { return c.noteBudget == -1 && r.draws.contains ("c -> 3"); } },
        { R"({"options": {"x": 1}})", false,
          [] (const PitchPlan&, const Context& c, const Report& r) { return c.drawn.at ("c") == "x" && r.draws.contains ("c -> x"); } },
        { R"({"mode": "independent", "options": {"x": 1}})", false,
          [] (const PitchPlan&, const Context&, const Report& r) { return r.draws.contains ("c -> x"); } },
    };

    for (const auto& c : cases)
    {
        // Dropping the opening brace of the case's rule lets its fields follow "kind" in the same
        // object: {"options": {"x": 1}} becomes {"c": {"kind": "choice", "options": {"x": 1}}}.
        // The rule's own last brace closes the inner object and the added one the outer.
        const auto rules = juce::String (R"({"c": {"kind": "choice", )") + juce::String (c.rule).substring (1) + "}";
        const auto style = styleWithRules (rules.toRawUTF8());
        Fixture fixture (style);
        PitchPlan plan;
        fixture.context.applyRule ("c", plan, 0, false, c.isDraw);
        EXPECT_TRUE (c.check (plan, fixture.context, fixture.report)) << c.rule;
    }
}

TEST (MelodicGrammarRules, AnAnswerChoiceActsInTheFirstBarOnly)
{
    // A kick on every step makes every step a candidate, and keeping half of them leaves the
    // outcome to one draw per step. The pattern of a bar therefore shows which draws it used.
    const auto stages = R"({"anchor": {"mode": "subset", "role": "kick", "keep": 0.5}, "rules": ["answer"]})";
    const auto style = styleWithRules (R"({"answer": {"kind": "choice", "mode": "independent", "options": {"answeringBarB": 1}}})", stages);

    // Eight bars hold two groups of four, whose last bars answer: indices 3 and 7. Three bars hold
    // no full group, so the choice is noted but no bar answers.
    for (const auto bars : { 8, 3 })
    {
        auto params = bassParams (bars * 16);
        params.macros["repetition"] = 100;
        Fixture fixture (style, params, cMajor(), kickOn (everyStep (bars * 16), bars * 16));
        auto& context = fixture.context;
        context.runPipeline (style["rules"]["line"]["stages"]);

        EXPECT_TRUE (context.answerBars);
        EXPECT_EQ (context.answerBarCount, bars == 8 ? 2 : 0);

        for (int bar = 1; bar < bars; ++bar)
        {
            // Bars count from 0, so a remainder of 3 is the fourth bar of its group. At repetition
            // 100 the others repeat the draws of variant 0, while bar 3 uses variant 1003 and bar
            // 7 uses 1007.
            const auto answers = bars == 8 && bar % 4 == 3;
            Fixture probe (style, params);
            probe.context.barVariant = answers ? bar + 1000 : 0;

            // The probe has the same seed and the expected variant, so its noise must agree with
            // what the line used. The step is counted within the bar, which is what makes repeated
            // bars come out alike.
            for (int j = 0; j < 16; ++j)
                EXPECT_EQ (context.line[(size_t) (bar * 16 + j)].on, 0.5 > probe.context.noise (0, j + 900, 0)) << bars << " " << bar << " " << j;
        }
    }

    // The bar is moved to 1 by hand, and the same rule applied there no longer turns the answers
    // on.
    Fixture later (style);
    later.context.bar = 1;
    PitchPlan plan;
    later.context.applyRule ("answer", plan, 0, false, false);
    EXPECT_FALSE (later.context.answerBars);
}

TEST (MelodicGrammarRules, RangeRulesSetLegatoMotifLengthsMovesAndBudgets)
{
    // One style holds all the range rules; the unit tells them apart. A range with a fraction sets
    // the legato, "bars" the motif length, "notes" the motif's note count, and one without a unit
    // the number of moves.
    const auto style = styleWithRules (R"({"legato": {"kind": "range", "unit": "fraction", "hi": 0.8, "lo": 0.2},
                                           "low": {"kind": "range", "unit": "fraction", "lo": 0.3},
                                           "none": {"kind": "range", "unit": "fraction"},
                                           "bars": {"kind": "range", "unit": "bars", "lo": 2},
                                           "long": {"kind": "range", "unit": "bars", "lo": 9},
                                           "zero": {"kind": "range", "unit": "bars", "lo": 0},
                                           "jumps": {"kind": "range", "lo": 3},
                                           "notes": {"kind": "range", "unit": "notes", "int": true, "lo": 7},
                                           "huge": {"kind": "range", "lo": 1e300}})");

    Fixture fixture (style, bassParams (64));
    auto& context = fixture.context;
    PitchPlan plan;

    // All calls share one context and one plan, so later checks build on earlier ones: the two-bar
    // motif set by "bars" is what the seven notes are later divided over.
    const auto apply = [&] (const char* name) { context.applyRule (name, plan, 0, false, false); };

    // "hi" is preferred when both ends are given, "lo" serves when it stands alone, and with
    // neither the legato returns to 0.5 instead of keeping the 0.3 from the rule before.
    apply ("legato");
    EXPECT_DOUBLE_EQ (context.legato, 0.8);
    apply ("low");
    EXPECT_DOUBLE_EQ (context.legato, 0.3);
    apply ("none");
    EXPECT_DOUBLE_EQ (context.legato, 0.5);

    apply ("bars");
    EXPECT_EQ (context.motifBars, 2);
    EXPECT_EQ (context.drawn["bars"], "2");
    // A motif length that has been set stays for the run, so the 9 from this rule does not replace
    // the 2.
    apply ("long");
    EXPECT_EQ (context.motifBars, 2);

    // A fresh context is needed for each rule, as the first length wins. In this four-bar run 9 is
    // held to 4, and 0 is raised to 1 so that a motif has at least one bar.
    for (const auto& c : { std::pair<const char*, int> { "long", 4 }, { "zero", 1 } })
    {
        Fixture fresh (style, bassParams (64));
        PitchPlan unused;
        fresh.context.applyRule (c.first, unused, 0, false, false);
        EXPECT_EQ (fresh.context.motifBars, c.second) << c.first;
    }

    apply ("jumps");
    EXPECT_EQ (plan.moveCount, 3);

    // The motif's 7 notes spread over its 2 bars: 4, then 3.
    apply ("notes");
    EXPECT_EQ (context.motifNoteCount, 7);
    EXPECT_EQ (context.noteBudget, 4);
    // Only the bar index changes between the two calls. Rounding up gives the first bar 4 of the 7
    // notes, and the second gets the remaining 3, so the motif as a whole keeps its count.
    context.bar = 1;
    apply ("notes");
    EXPECT_EQ (context.noteBudget, 3);

    // A count from the document is held before it bounds the moves.
    plan.previousNote = parseValid (R"({"options": {"2": 1}})");
    apply ("huge");
    EXPECT_GE (plan.moveCount, 0);
    EXPECT_LE (plan.moveCount, 128);
}

TEST (MelodicGrammarRules, OtherKindsConfigureTheRunOrAreListed)
{
    const auto style = styleWithRules (R"({"ops": {"kind": "ops", "options": {"shiftMotif": 1}},
                                           "art": {"kind": "articulation", "states": {"plain": 1}},
                                           "fld": {"kind": "field", "from": "kick"},
                                           "mk": {"kind": "markov", "table": {}},
                                           "odd": {"kind": "weights"},
                                           "quiet": {"kind": "choice", "when": {"flavour": "loud"}, "options": {"x": 1}},
                                           "bare": {"kind": "choice"}})");
    // The kick supplies the lane that the field rule names in "from"; the field is then stored in
    // the cache under the rule's own name.
    Fixture fixture (style, bassParams(), cMajor(), kickOn ({ 0 }));
    auto& context = fixture.context;
    PitchPlan plan;

    // The names cover three outcomes: kinds that fill a slot for later, a kind the grammar does
    // not know, and choices that have nothing to do. "odd" is applied twice to show that it is
    // listed once.
    for (const auto* name : { "ops", "art", "fld", "mk", "odd", "odd", "quiet", "bare" })
        context.applyRule (name, plan, 0, false, false);

    EXPECT_EQ (context.motifOpsName, "ops");
    EXPECT_EQ (context.articulationName, "art");
    EXPECT_EQ (context.fieldCache.count ("fld"), 1u);
    EXPECT_EQ (plan.markovName, "mk");
    // A choice whose "when" does not match and one without options pass silently: they are not
    // listed as skipped, because nothing about them is unsupported, and they leave no draw behind.
    EXPECT_EQ (fixture.report.skipped, juce::StringArray ({ "odd (weights)" }));
    EXPECT_TRUE (fixture.report.draws.isEmpty());
    EXPECT_TRUE (context.drawn.empty());
}

TEST (MelodicGrammarRules, ListedRulesDrawWithTheStageSaltPlusTenPerPlace)
{
    // A per-candidate positions rule shows its salt: step i is placed when its draw is below 0.5.
    const auto style = styleWithRules (R"({"pos": {"kind": "positions", "mode": "bernoulli", "perCandidateP": 0.5,
                                                   "weights": {"1": 1, "1e": 1, "1&": 1, "1a": 1, "2": 1, "2e": 1, "2&": 1, "2a": 1,
                                                               "3": 1, "3e": 1, "3&": 1, "3a": 1, "4": 1, "4e": 1, "4&": 1, "4a": 1}}})",
                                       R"({"rules": ["first", "pos"]})");

    // "pos" has place 1 in the list, and the name before it takes up place 0 although the style
    // does not define it. The salt is 10 + 10 * 1 + the stage index, so 20 for stage 0 and 22 for
    // stage 2. A repair pass adds 100, but only for the stage under repair: stage 1 gets 121 while
    // stage 0 stays at 20.
    struct Case { int index, repairPass, repairStage, salt; };

    for (const auto& c : { Case { 0, 0, 0, 20 }, Case { 2, 0, 0, 22 }, Case { 1, 1, 1, 121 }, Case { 0, 1, 1, 20 } })
    {
        Fixture fixture (style);
        // Both repair fields are set before the stage runs, since the salt is worked out from them
        // while its rules are applied.
        fixture.context.repairPass = c.repairPass;
        fixture.context.repairStage = c.repairStage;
        fixture.context.runStage (style["rules"]["line"]["stages"][0], c.index);

        // Recomputes the draw of every step with the expected salt. A wrong salt would agree on
        // some steps by chance, but hardly on all 16.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (fixture.context.line[(size_t) i].on, fixture.context.noise (c.salt, i + 400, 0) < 0.5) << c.index << " " << i;
    }
}

TEST (MelodicGrammarRules, ALegatoRangeHoldsNotesToTheNextAttack)
{
    // 0.8 and 0.5 lie on either side of the point from which notes are held up to the next attack.
    for (const auto legato : { 0.8, 0.5 })
    {
        const auto rules = juce::String (R"({"on": {"kind": "pattern", "onsets": ["1", "3"], "pitches": [0, 7]}, "len": {"kind": "range", "unit": "fraction", "hi": )")
                           + juce::String (legato) + "}}";
        const auto style = styleWithRules (rules.toRawUTF8(), R"({"rules": ["on", "len"]})");
        Fixture fixture (style, bassParams (32));
        auto& context = fixture.context;
        context.runPipeline (style["rules"]["line"]["stages"]);

        // Beats 1 and 3 are steps 0 and 8, so attacks fall on every eighth step. With long notes
        // the seven steps after each one are ties; with short ones no step is tied, and whether a
        // step sounds is left open.
        for (int s = 0; s < 32; ++s)
        {
            const auto attack = s % 8 == 0;
            EXPECT_TRUE (context.line[(size_t) s].on || legato < 0.75) << s;
            EXPECT_EQ (context.line[(size_t) s].tie, legato >= 0.75 && ! attack) << legato << " " << s;

            if (context.line[(size_t) s].tie)
            {
                // s - s % 8 is the attack a tied step belongs to: step 13 goes back to 8. The two
                // attacks of a bar have different pitches, so a tie that took the wrong one would
                // show.
                EXPECT_EQ (context.line[(size_t) s].pitch, context.line[(size_t) (s - s % 8)].pitch);
            }
        }
    }
}

TEST (MelodicGrammarRules, ASelfFollowingPipelineRunsThreeLevelsDeepAndStops)
{
    // The drawn option follows a pipeline whose stage draws the same choice again, which would go
    // on without end if the depth were not limited.
    const auto style = styleWithRules (R"({"again": {"kind": "pipeline", "stages": [{"draw": "pick"}]},
                                           "pick": {"kind": "choice", "options": {"go": {"follow": "again"}}}})",
                                       R"({"draw": "pick"})");
    Fixture fixture (style);
    fixture.context.runStage (style["rules"]["line"]["stages"][0], 0);

    // The stage's own draw and one per level: 1, 2 and 3 deep.
    EXPECT_EQ (linesStartingWith (fixture.report.draws, "pick -> go"), 4) << fixture.report.draws.joinIntoString ("|");
    // The depth is back at 0 after the nested runs, so a later stage can follow a pipeline to the
    // full depth again.
    EXPECT_EQ (fixture.context.followDepth, 0);
    EXPECT_EQ (fixture.context.optionFollow, "again");
}

//==============================================================================
TEST (MelodicGrammarRobustness, HostileRuleValuesKeepLoopsBoundedAndPitchesInTheRegister)
{
    // Puts numbers far beyond the range of an int, negative weights and text into nearly every
    // kind of rule at once. They serve as counts, weights, pitches, offsets, states and lengths,
    // so each has to be held to a range before it is turned into an integer or bounds a loop. The
    // copied kick makes sure that there are notes for the pitch rules to work on.
    const auto style = styleWithRules (R"({
        "pos": {"kind": "positions", "weights": {"1": 1e300, "2": 1, "3": -1e300, "4": 1}, "count": 1e300, "velocity": {"lo": -1e300, "hi": 1e300},
                "multiply": [{"by": "kick", "map": [-1e300, 1e300]}, {"at": ["1"], "factor": 1e300}], "force": {"2": 1e300}},
        "pat": {"kind": "pattern", "onsets": ["1", "3"], "pitches": [1e300, -1e300]},
        "held": {"kind": "positions", "weights": {"1": 1}, "count": 1e300},
        "budget": {"kind": "choice", "options": {"99999999999999999999": 1}},
        "rel": {"kind": "choice", "relativeTo": "chordRoot", "options": {"99999999999": 1, "-99999999999": 1}, "passingAllowed": ["-99999999999"]},
        "mk": {"kind": "markov", "table": {"0": [1e300, 1e300, -1e300, 1]}, "states": [-1e300, 1e300]},
        "prev": {"kind": "choice", "relativeTo": "previousNote", "options": {"99999999999": 1}},
        "moves": {"kind": "range", "lo": 1e300},
        "ap": {"kind": "choice", "options": {"a": {"value": {"semitones": [1e300, -1e300, "x"]}}}},
        "leap": {"kind": "choice", "options": {"g": {"w": 1e300, "value": {"adjacentOnly": true, "maxSemitones": 1e300}},
                                                "h": {"value": {"minLeapSemitones": -1e300}},
                                                "s": {"value": {"fromSemitonesBelow": [1e300, -1e300]}}}},
        "pass": {"kind": "choice", "mode": "independent", "options": {"b": {"value": {"passingOnly": true, "semitone": 1e300}}}},
        "bars": {"kind": "range", "unit": "bars", "lo": 1e300},
        "notes": {"kind": "range", "unit": "notes", "int": true, "lo": 1e300}
    })", R"({"anchor": {"mode": "copy", "role": "kick"},
             "rules": ["budget", "pos", "pat", "held", "rel", "mk", "prev", "moves", "ap", "leap", "pass", "bars", "notes"]})");

    // One bar exercises the wrap from the end of the line to its start, and three bars add the
    // rules that look at a next bar. The kick gets the same length as the line.
    for (const auto steps : { 16, 48 })
    {
        Out out;
        Report report;
        auto params = bassParams (steps);
        // Repetition 0 has the later bars drawn afresh, so the extreme values are used again there
        // and not merely copied from the first bar.
        params.macros["repetition"] = 0;
        // The full entry point is used, so steps that run after the rules are covered too. On
        // failure the test stops with the reported error, as the line would not be worth checking.
        ASSERT_TRUE (generate (style, params, cMajor(), kickOn ({ 0, 3, 8, 15 }, steps), out, report)) << report.error;

        // Steps that do not sound are passed over, since their pitch may still be the unset
        // placeholder, far below any register.
        for (const auto& step : out.line)
            if (step.on)
            {
                // The bounds come from the report because they are those the run really used.
                // Velocities must lie between 1 and 127, as in MIDI a note-on with velocity 0
                // means note-off.
                EXPECT_GE (step.pitch, report.registerLo);
                EXPECT_LE (step.pitch, report.registerHi);
                EXPECT_GE (step.velocity, 1);
                EXPECT_LE (step.velocity, 127);
            }
    }
}
