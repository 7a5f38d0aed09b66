/*
 * Exercises the phrase step, which edits the later bars of a pattern whose first bar has been
 * copied along the run. Most tests build a PhraseRun, set hits in bar 0, tile them, call
 * applyPhraseBudget and then ask which later bars still equal the first. Others call
 * applyPhraseOps, isExemptFromPhraseOps or freeStepsInBar directly to pin down one edit, one
 * exemption or one filter. Where a result hangs on chance, the test works out the same seeded draw
 * with seededUnitNoise, so its keys (3100, the bar, 2200) have to match those of the phrase step.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmBarsRun;
    using selkor::test::RhythmStageRun;
    using Steps = std::vector<int>;

    /** kick, snare and hat roles; the phrase rule "ph" is the given rule text. */
    juce::String phraseStyle (const juce::String& phraseRule)
    {
        // The rule text is pasted in as raw JSON, so it must be one complete JSON value. The
        // snare's velocity range is a single number, 70, which lets the added-hit test expect an
        // exact velocity.
        return R"({"entry": {"phrase": "ph"},
                   "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"], "velocity": {"main": [70, 70]}},
                             "hat": {"instrument": ["CH"]}},
                   "rules": {"ph": )" + phraseRule + "}}";
    }

    /** A run of that many 16-step bars with the phrase rule "ph". */
    struct PhraseRun : RhythmBarsRun
    {
        PhraseRun (const juce::String& phraseRule, int bars, std::uint64_t seed = 1)
            : RhythmBarsRun (phraseStyle (phraseRule), bars, seed)
        {
        }

        // Call this after setting hits and track flags and before applyPhraseBudget. The barIsCopy
        // checks compare later bars with the first, so they mean something only once the bars
        // start out equal.
        void tile() { copyFirstBar (run.tracks, shape); }
    };

    /** The rotation that the phrase step's draw x gives: 1, 2 or 3 steps. */
    int rotationOf (double x)
    {
        // The cast and trunc both round toward zero, so for x in [0, 1) the product gives 0, -1 or
        // -2. With x = 0.5 it is -1.5, cut to -1, and 1 - (-1) = 2 steps.
        return 1 - (int) std::trunc (x * -3.0);
    }

    /** A seed whose draw with that key lies in [lo, hi). */
    std::uint64_t seedWithDraw (int a, int b, int c, double lo, double hi)
    {
        // The search runs upward from 1 and has no randomness of its own, so a given key and range
        // yield the same seed on each run.
        for (std::uint64_t seed = 1; seed < 10000; ++seed)
        {
            const auto u = selkor::seededUnitNoise (seed, a, b, c);

            if (u >= lo && u < hi)
                return seed;
        }

        // ADD_FAILURE marks the test as failed without leaving it, so a seed must still be
        // returned for the caller to go on with.
        ADD_FAILURE() << "no seed draws in [" << lo << ", " << hi << ")";
        return 1;
    }
}

TEST (RhythmGrammarPhrase, TheFirstBarAndAOneBarRunStayAsDrawn)
{
    // With one bar there is nothing after the first to edit. With four, the same rule has three
    // later bars to work on.
    for (const auto bars : { 1, 4 })
    {
        SCOPED_TRACE (bars);
        PhraseRun p (R"({"kind": "ops", "budget": 16, "options": {"rotate": 1, "removeHit": 1, "addHit": 1, "reverse": 1}})", bars);
        p.run.setHits ("hat", { 0, 2, 5, 9 });
        p.run.setHits ("kick", { 0, 8 });
        p.tile();
        // The copy is taken after tiling, so any difference found below comes from
        // applyPhraseBudget alone.
        const auto before = p.run.tracks;

        p.run->applyPhraseBudget (p.shape);

        for (size_t t = 0; t < before.size(); ++t)
        {
            for (size_t j = 0; j < 16; ++j)
            {
                EXPECT_EQ (p.run.tracks[t].hit[j], before[t].hit[j]) << t << " " << j;
                EXPECT_EQ (p.run.tracks[t].velocity[j], before[t].velocity[j]) << t << " " << j;
            }
        }

        // This guards against a pass in which nothing was edited: with four bars, at least one
        // later bar of the hat or the kick must differ. With one bar the loop never runs and the
        // flag stays false, which is what bars > 1 gives too.
        auto anyLaterBarChanged = false;

        for (int b = 1; b < bars; ++b)
            anyLaterBarChanged = anyLaterBarChanged || ! p.barIsCopy ("hat", b) || ! p.barIsCopy ("kick", b);

        EXPECT_EQ (anyLaterBarChanged, bars > 1);
    }
}

TEST (RhythmGrammarPhrase, ScopeAndIntensitySetWhichBarsVaryAndHowOften)
{
    // The knob is the value of the variation macro that the rule's intensity refers to, and
    // variedBars lists the bars that must be edited at that value.
    struct Case { const char* scope; int knob; std::vector<int> variedBars; };

    // Cell scope varies bars 1 and 3 at both 10 and 50, while bar scope varies nothing at 10 and
    // all three later bars at 50. A knob of 0 turns off either scope.
    for (const auto& c : { Case { "cell", 10, { 1, 3 } }, Case { "cell", 0, {} }, Case { "cell", 50, { 1, 3 } },
                           Case { "bar", 0, {} }, Case { "bar", 50, { 1, 2, 3 } }, Case { "bar", 10, {} } })
    {
        SCOPED_TRACE (juce::String (c.scope) + " " + juce::String (c.knob));
        PhraseRun p (juce::String (R"({"kind": "ops", "budget": 1, "intensity": "rhythm.variation", "scope": ")") + c.scope
                         + R"(", "options": {"rotate": 1}})",
                     4, 7);
        p.run->params.macros["variation"] = c.knob;
        // A single hit on step 0 makes the rotation readable: after a turn of n steps the hit
        // stands on step n. An unvaried bar keeps it on 0, which is why 0 is the expected step
        // there.
        p.run.setHits ("kick", { 0 });
        p.tile();

        p.run->applyPhraseBudget (p.shape);

        for (int b = 1; b < 4; ++b)
        {
            const auto varied = std::find (c.variedBars.begin(), c.variedBars.end(), b) != c.variedBars.end();
            // One operation: a single rotation by the draw of operation 0.
            const auto expected = varied ? rotationOf (selkor::seededUnitNoise (7, 3100, b, 2200)) : 0;
            // hitsInBar counts steps from the start of the bar, so the result can be compared with
            // the rotation without adding 16 * b.
            EXPECT_EQ (p.hitsInBar ("kick", b), (Steps { expected })) << b;
        }
    }
}

TEST (RhythmGrammarPhrase, ExemptSkeletonAndPolymetricRolesAreNeverVictims)
{
    // Several seeds are tried because the choice of role is drawn; a single lucky seed could leave
    // the kick and snare alone by chance.
    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        PhraseRun p (R"({"kind": "ops", "budget": 3, "exempt": ["skeleton"], "options": {"rotate": 1}})", 4, seed);
        p.run.setHits ("kick", { 0, 4 });
        p.run.setHits ("snare", { 4, 5 });
        // These three hits have no repeat within the bar, so only a total turn by a multiple of 16
        // could restore them. Three turns add up to 3 to 9 steps.
        p.run.setHits ("hat", { 0, 1, 6 });
        // The kick is spared because it is marked as skeleton and the rule's exempt list names
        // "skeleton". The snare needs no entry in that list: its cycle of 12 spares it.
        p.run.track ("kick").skeleton = true;
        p.run.track ("snare").cycle = 12;
        p.tile();

        p.run->applyPhraseBudget (p.shape);

        // Three rotations of 1 to 3 steps never bring the hat's bar back round.
        for (int b = 1; b < 4; ++b)
        {
            EXPECT_TRUE (p.barIsCopy ("kick", b)) << seed << " " << b;
            EXPECT_TRUE (p.barIsCopy ("snare", b)) << seed << " " << b;
            EXPECT_FALSE (p.barIsCopy ("hat", b)) << seed << " " << b;
        }
    }
}

TEST (RhythmGrammarPhrase, ExemptionFollowsTheTrackAndTheRule)
{
    struct Case { bool active, excluded, skeleton; int cycle; const char* exempt; bool isExempt; };

    // An inactive track, an excluded one and one with a cycle of its own are exempt whatever the
    // list says. A skeleton track is exempt only when the list holds "skeleton", and a role only
    // when the list holds its name. The last row gives "hat" as bare text instead of a list, which
    // exempts nothing.
    for (const auto& c : { Case { true, false, false, 0, "[]", false },
                           Case { false, false, false, 0, "[]", true },
                           Case { true, true, false, 0, "[]", true },
                           Case { true, false, false, 3, "[]", true },
                           Case { true, false, true, 0, "[]", false },
                           Case { true, false, true, 0, R"(["skeleton"])", true },
                           Case { true, false, false, 0, R"(["skeleton"])", false },
                           Case { true, false, false, 0, R"(["hat"])", true },
                           Case { true, false, false, 0, R"("hat")", false } })
    {
        SCOPED_TRACE (juce::String (c.exempt) + " " + juce::String ((int) c.active) + juce::String ((int) c.excluded)
                      + juce::String ((int) c.skeleton) + " " + juce::String (c.cycle));
        RoleTrack track;
        track.name = "hat";
        track.active = c.active;
        track.excluded = c.excluded;
        track.skeleton = c.skeleton;
        track.cycle = c.cycle;

        EXPECT_EQ (isExemptFromPhraseOps (track, parseValid (juce::String (R"({"exempt": )") + c.exempt + "}")), c.isExempt);
    }
}

namespace
{
    // The option is the JSON object of operations for the rule, and both step lists are hat hits
    // counted within bar 0.
    struct PhraseOpCase { const char* option; Steps before; Steps after; };

    void checkPhraseOp (const PhraseOpCase& c)
    {
        SCOPED_TRACE (c.option);
        PhraseRun p (juce::String (R"({"kind": "ops", "options": )") + c.option + "}", 2);

        // Hits go in one at a time, which relies on setHits keeping the ones set before; the cases
        // with two hits would fail otherwise.
        for (const auto step : c.before)
            p.run.setHits ("hat", { step });

        // Calling applyPhraseOps directly lets the edit work on bar 0, which applyPhraseBudget
        // leaves as drawn. No tiling is needed, and since only the hat has hits the result is read
        // from it.
        applyPhraseOps (*p.run, p.run->rules.getProperty ("ph", {}), 0, p.shape, 1, 3100);
        EXPECT_EQ (p.hitsInBar ("hat", 0), c.after);
    }
}

TEST (RhythmGrammarPhrase, OperationsActOnTheVictimsBar)
{
    // Removing or thinning leaves a bar's sole hit in place. A move by 2 takes step 4 to 6, but -5
    // would land on -1, outside the bar, so that hit stays. Reversing sends step s to 15 - s, so 0
    // and 3 become 15 and 12. An operation with an unknown name changes nothing.
    for (const auto& c : { PhraseOpCase { R"({"removeHit": 1})", { 3 }, { 3 } },
                           PhraseOpCase { R"({"thin": 1})", { 3 }, { 3 } },
                           PhraseOpCase { R"({"moveHit": {"by": [2]}})", { 4 }, { 6 } },
                           PhraseOpCase { R"({"displace": {"by": [-5]}})", { 4 }, { 4 } },
                           PhraseOpCase { R"({"moveHit": {"by": [0]}})", { 4, 5 }, { 4, 5 } },
                           PhraseOpCase { R"({"reverse": 1})", { 0, 3 }, { 12, 15 } },
                           PhraseOpCase { R"({"wobble": 1})", { 3 }, { 3 } } })
        checkPhraseOp (c);
}

TEST (RhythmGrammarPhraseRobustness, HugeMoveOffsetsLeaveTheHit)
{
    // Casting 1e300 straight to an int is undefined in C++, so the offset has to be bounded before
    // it is added to a step. Any bounded value that lies past the bar leaves the hit on 4.
    for (const auto& c : { PhraseOpCase { R"({"moveHit": {"by": [1e300]}})", { 4 }, { 4 } } })
        checkPhraseOp (c);
}

TEST (RhythmGrammarPhrase, RotateTurnsTheBarLaterAndKeepsNotes)
{
    // A seed whose operation draw gives a shift of 2.
    const auto seed = seedWithDraw (3100, 1, 2200, 1.0 / 3.0, 2.0 / 3.0);
    // The seed lookup uses bar 1 as its second key because applyPhraseOps is called for bar 1
    // below. A draw from 1/3 up to 2/3 makes rotationOf give 2.
    PhraseRun p (R"({"kind": "ops", "options": {"rotate": 1}})", 2, seed);
    // Step 31 is the last step of bar 1. Turned 2 steps later it wraps inside its own bar: 15 + 2
    // = 17, less 16 is 1, or step 17 of the run.
    p.run.setHits ("hat", { 31 }, 99);
    auto& hat = p.run.track ("hat");
    hat.accent[31] = true;
    hat.noteName[31] = "CH";

    applyPhraseOps (*p.run, p.run->rules.getProperty ("ph", {}), 1, p.shape, 1, 3100);

    EXPECT_EQ (p.hitsInBar ("hat", 1), (Steps { 1 }));
    EXPECT_EQ (hat.velocity[17], 99);
    EXPECT_TRUE (hat.accent[17]);
    // Velocity and accent travel with the hit, but the note name stays on the step where it was
    // set.
    EXPECT_EQ (hat.noteName[31], "CH");
    EXPECT_EQ (hat.noteName[17], "");
}

TEST (RhythmGrammarPhrase, AddedHitsFollowWhereAndTheRolesRange)
{
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        // Naming the hat and kick in the exempt list leaves the snare as the one role to receive
        // hits, so the count below can be exact.
        PhraseRun p (R"({"kind": "ops", "budget": 6, "exempt": ["hat", "kick"], "options": {"addHit": {"where": "offbeat16"}}})", 2, seed);
        p.run.setHits ("snare", { 0, 4 });
        p.run.setHits ("hat", { 0 });
        p.tile();

        p.run->applyPhraseBudget (p.shape);

        const auto added = p.hitsInBar ("snare", 1);
        // The six added hits join the two tiled ones. The offbeat filter offers eight odd steps, 1
        // to 15, so a budget of six never runs out of room.
        EXPECT_EQ (added.size(), 8u) << seed;

        for (const auto step : added)
        {
            // The tiled hits on 0 and 4 sit on even steps and were not drawn by the phrase step,
            // so the checks for added hits do not apply to them.
            if (step == 0 || step == 4)
                continue;

            EXPECT_EQ (step % 2, 1) << seed;
            EXPECT_EQ (p.run.track ("snare").velocity[(size_t) (16 + step)], 70) << seed;
            EXPECT_EQ (p.run.track ("snare").probability[(size_t) (16 + step)], 100) << seed;
        }
    }

    // A role without a definition in the style draws from 60..100.
    PhraseRun p (R"({"kind": "ops", "budget": 16, "options": {"densify": 1}})", 2, 3);
    RoleTrack guest;
    guest.name = "guest";
    guest.active = true;
    // Adding a track can move the vector's storage, so a reference to a track taken earlier would
    // dangle. The checks below fetch the guest afresh through back().
    p.run.tracks.push_back (guest);
    p.run->applyPhraseBudget (p.shape);

    auto addedToGuest = 0;

    for (int i = 16; i < 32; ++i)
    {
        if (! p.run.tracks.back().hit[(size_t) i])
            continue;

        ++addedToGuest;
        EXPECT_GE (p.run.tracks.back().velocity[(size_t) i], 60);
        EXPECT_LE (p.run.tracks.back().velocity[(size_t) i], 100);
    }

    // Sixteen hits fill bar 1 completely. The count also proves that the range checks above ran,
    // since they are passed over for steps without a hit.
    EXPECT_EQ (addedToGuest, 16);
}

TEST (RhythmGrammarPhrase, FreeStepsPassTheWhereFilter)
{
    struct Case { const char* where; Steps steps; };

    // An empty or unknown word filters nothing. A comparison with an unknown field name sees a
    // weight of 1, so >= 1 keeps each free step and >= 2 keeps none. Blanks around the text or the
    // sign don't matter.
    for (const auto& c : { Case { "", { 1, 2, 3, 5, 6, 7 } },
                           Case { "offbeat16", { 1, 3, 5, 7 } },
                           Case { "elsewhere", { 1, 2, 3, 5, 6, 7 } },
                           // A name that names no field weighs 1 everywhere.
                           Case { "nothing >= 1", { 1, 2, 3, 5, 6, 7 } },
                           Case { "nothing >= 2", {} },
                           Case { " nothing>=0.5 ", { 1, 2, 3, 5, 6, 7 } } })
    {
        SCOPED_TRACE (c.where);
        RhythmStageRun run (phraseStyle ("{}").toRawUTF8(), 8);
        run.setHits ("kick", { 8, 12 });
        // The text is set as a property instead of being pasted into the JSON, so a case needs no
        // escaping.
        auto parameters = parseValid (R"({"where": ""})");
        parameters.getDynamicObject()->setProperty ("where", c.where);

        // The bar asked for covers steps 8 to 15, and the result counts from its start. The kick's
        // own hits on 8 and 12 are therefore steps 0 and 4, the two absent from each list.
        EXPECT_EQ (freeStepsInBar (*run, run.track ("kick"), parameters, 8, 8), c.steps);
    }
}

TEST (RhythmGrammarPhrase, FreeStepsCanFollowAField)
{
    struct Case { const char* where; Steps steps; };

    // The field is 1 on the kick's onsets (steps 0 and 4 of the bar) and 0 elsewhere.
    for (const auto& c : { Case { "onKick >= 0.5", { 0, 4 } }, Case { "onKick >= 0", { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           Case { "onKick >=", { 0, 1, 2, 3, 4, 5, 6, 7 } }, Case { "onKick >= 1.5", {} } })
    {
        SCOPED_TRACE (c.where);
        RhythmStageRun run (R"({"roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}},
                                "rules": {"onKick": {"kind": "field", "from": "kick", "onStroke": 1, "after": 0, "before": 0, "baseline": 0}}})",
                            8);
        // The kick's hits lie in steps 0 to 7, yet the free steps are asked for from step 8. The
        // expected 0 and 4 show that the field is matched by position within the bar.
        run.setHits ("kick", { 0, 4 });
        auto parameters = parseValid (R"({"where": ""})");
        parameters.getDynamicObject()->setProperty ("where", c.where);

        EXPECT_EQ (freeStepsInBar (*run, run.track ("snare"), parameters, 8, 8), c.steps);
    }
}

TEST (RhythmGrammarPhrase, RuleKindsOtherThanOpsAndUnknownOperationsAreNamedOnce)
{
    struct Case { const char* rule; juce::StringArray skipped; };

    // A rule of another kind is reported by name with its kind in brackets, which are empty when
    // it has none. An unknown operation is reported by its own name. A weight of 0 is no mistake
    // in the style: nothing is edited and nothing reported.
    for (const auto& c : { Case { R"({"kind": "choice", "options": {"rotate": 1}})", { "ph (choice)" } },
                           Case { R"({"options": {"rotate": 1}})", { "ph ()" } },
                           Case { R"({"kind": "ops", "budget": 5, "options": {"wobble": 1}})", { "op wobble" } },
                           Case { R"({"kind": "ops", "options": {"rotate": 0}})", {} } })
    {
        SCOPED_TRACE (c.rule);
        PhraseRun p (c.rule, 4);
        p.run.setHits ("kick", { 0, 5 });
        p.tile();

        p.run->applyPhraseBudget (p.shape);
        // The second call checks that a name is not added again; the budget of 5 over three later
        // bars already gives the unknown operation many chances to repeat.
        p.run->applyPhraseBudget (p.shape);

        EXPECT_EQ (p.run.report.skipped, c.skipped);

        for (int b = 1; b < 4; ++b)
            EXPECT_TRUE (p.barIsCopy ("kick", b));
    }
}

TEST (RhythmGrammarPhrase, AMissingOrEmptyRuleChangesNothing)
{
    // The styles have no phrase entry, an entry that names no rule, and a rule that is a number
    // instead of an object. Unlike a rule of the wrong kind, none of these is reported.
    for (const auto* style : { R"({"roles": {"kick": {"instrument": ["BD"]}}, "rules": {}})",
                               R"({"entry": {"phrase": "none"}, "roles": {"kick": {"instrument": ["BD"]}}, "rules": {}})",
                               R"({"entry": {"phrase": "ph"}, "roles": {"kick": {"instrument": ["BD"]}}, "rules": {"ph": 3}})" })
    {
        SCOPED_TRACE (style);
        RhythmStageRun run (style);
        run.setHits ("kick", { 0, 4 });
        // Two bars of 16 steps make 32 in all, so the copies of steps 0 and 4 stand on 16 and 20.
        const BarShape shape { 16, 2, 32 };
        copyFirstBar (run.tracks, shape);

        run->applyPhraseBudget (shape);

        EXPECT_TRUE (run.report.skipped.isEmpty());
        EXPECT_TRUE (run.track ("kick").hit[16] && run.track ("kick").hit[20]);
    }
}

TEST (RhythmGrammarPhrase, TheSameInputsGiveTheSameBars)
{
    const auto rule = R"({"kind": "ops", "budget": {"lo": 1, "hi": 4},
                          "options": {"moveHit": 1, "addHit": 1, "removeHit": 1, "swapVelocity": 1, "retrigger": 1, "reverse": 1, "rotate": 1}})";

    for (std::uint64_t seed = 1; seed <= 5; ++seed)
    {
        std::vector<std::vector<RoleTrack>> results;

        for (int pass = 0; pass < 2; ++pass)
        {
            // Each pass builds a new run from the same rule and seed, so no state from the first
            // pass can reach the second. The tracks are copied out before the run is destroyed.
            PhraseRun p (rule, 8, seed);
            p.run.setHits ("kick", { 0, 4, 8, 12 }, 100);
            p.run.setHits ("hat", { 2, 6, 10, 14 }, 60);
            p.tile();
            p.run->applyPhraseBudget (p.shape);
            results.push_back (p.run.tracks);
        }

        for (size_t t = 0; t < results[0].size(); ++t)
        {
            EXPECT_EQ (results[0][t].hit, results[1][t].hit);
            EXPECT_EQ (results[0][t].velocity, results[1][t].velocity);
            EXPECT_EQ (results[0][t].accent, results[1][t].accent);
            EXPECT_EQ (results[0][t].ratchet, results[1][t].ratchet);
        }
    }
}

TEST (RhythmGrammarPhraseRobustness, HugeBudgetsAndOffsetsStayBounded)
{
    // These numbers overflow an int as a budget, an offset, an option's key and a weight, and one
    // budget is hugely negative. The test needs the calls to return at all, then checks the
    // velocities.
    for (const auto* rule : { R"({"kind": "ops", "budget": 1e300, "options": {"addHit": 1, "wobble": 1}})",
                              R"({"kind": "ops", "budget": {"lo": 1e300, "hi": 1e300}, "options": {"moveHit": {"by": [-1e300, 1e300, "x"]}}})",
                              R"({"kind": "ops", "budget": {"options": {"99999999999999999999": 1}}, "options": {"rotate": 1e300}})",
                              R"({"kind": "ops", "budget": -1e300, "options": {"rotate": 1}})" })
    {
        SCOPED_TRACE (rule);
        PhraseRun p (rule, 8);
        p.run.setHits ("kick", { 0, 4 });
        p.tile();

        p.run->applyPhraseBudget (p.shape);

        // Eight bars of 16 steps make 128, and 0 to 127 is the range of a MIDI velocity.
        for (int i = 0; i < 128; ++i)
            EXPECT_TRUE (p.run.track ("kick").velocity[(size_t) i] >= 0 && p.run.track ("kick").velocity[(size_t) i] <= 127);
    }
}
