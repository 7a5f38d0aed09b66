/*
 * Checks how a weights rule picks the steps on which a role sounds and what it writes for each
 * hit. Most tests go through hatStepsAfter, which builds a fresh one-bar run with a known kick,
 * applies one rule to the hat and returns its steps. The random decisions are predicted with draw,
 * which asks for the same noise under the same seed and keys, so the tests compare exact steps
 * over many seeds. Each kind of decision has its own last key, so the numbers 350, 400 and 600 in
 * the tests are part of what is checked.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

namespace
{
    using Service::RhythmGrammar::applyWeightsRule;
    using Service::RhythmGrammar::StepMask;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;

    // With the kick on steps 0 and 8 and no spread before or after a stroke, the field weighs 3 on
    // those two steps and 0.25 on the others. The multiplier test relies on these two levels.
    const char* const weightsStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "hat": {"instrument": ["CH"]}},
        "rules": {"field": {"kind": "field", "from": "kick", "onStroke": 3, "baseline": 0.25, "after": 0, "before": 0}}})";

    // These two are handed both to applyWeightsRule and to draw. They have to match in both
    // places, or the predicted noise is not the noise the rule uses.
    constexpr int saltA = 7;
    constexpr int hatIndex = 1;

    // Applies a weights rule to the hat of a fresh one-bar run with kicks on 0 and 8, and
    // returns the hat's hit steps.
    std::vector<int> hatStepsAfter (const char* rule, std::uint64_t seed, const StepMask* mask = nullptr)
    {
        // In a bar of 16 steps a beat spans four, so positions "1", "2", "3" and "4" are steps 0,
        // 4, 8 and 12, and "2&" is step 6.
        RhythmStageRun run (weightsStyle, 16, seed);
        run.setHits ("kick", { 0, 8 });
        applyWeightsRule (*run, run.track ("hat"), run.role ("hat"), parseValid (rule), mask, saltA, hatIndex);
        return run.hitSteps ("hat");
    }

    // The last key names the decision: 350 is the chance of the whole rule, 400 plus the
    // candidate's index its own chance, and 600 the first pick of a counted draw.
    double draw (std::uint64_t seed, int c)
    {
        return selkor::seededUnitNoise (seed, saltA, hatIndex, c);
    }

    using Steps = std::vector<int>;
}

TEST (RhythmGrammarWeights, DrawsEveryPositiveCandidateWithoutACount)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 4, "2": 0, "3": 1, "2&": -1, "9": 5, "x": 5}})", seed), (Steps { 0, 8 }));
}

TEST (RhythmGrammarWeights, OneDrawTakesACandidateInProportionToItsWeight)
{
    int firsts = 0;

    for (std::uint64_t seed = 1; seed <= 200; ++seed)
    {
        // Weights 3 and 1 add up to 4, so the first candidate owns the draws up to 3 / 4. A draw
        // of 0.8 gives 3.2, is past it and lands on step 8.
        const auto first = draw (seed, 600) <= 0.75;
        firsts += first ? 1 : 0;
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 3, "3": 1}, "count": 1})", seed), first ? Steps { 0 } : Steps { 8 });
    }

    EXPECT_GT (firsts, 100);
    EXPECT_LT (firsts, 200);
}

TEST (RhythmGrammarWeights, AForcedPositionSoundsAndCountsTowardsTheCount)
{
    struct Case { const char* rule; Steps steps; };

    // A forced hit uses up part of the count: with a count of 1 nothing else is drawn. In the
    // second case step 4 is already taken, so its weight of 100 no longer competes and the
    // remaining pick has to be step 0. A force of 0 or on an unreadable position does nothing.
    for (const auto& c : { Case { R"({"weights": {"1": 1, "3": 1}, "force": {"2": 1}, "count": 1})", { 4 } },
                           Case { R"({"weights": {"1": 1, "2": 100}, "force": {"2": 1}, "count": 2})", { 0, 4 } },
                           Case { R"({"weights": {"1": 1}, "force": {"2": 0}, "count": 1})", { 0 } },
                           Case { R"({"weights": {"1": 1}, "force": {"x": 1, "2&": 1}, "count": 1})", { 6 } } })
    {
        SCOPED_TRACE (c.rule);

        for (std::uint64_t seed = 1; seed <= 20; ++seed)
            EXPECT_EQ (hatStepsAfter (c.rule, seed), c.steps);
    }
}

TEST (RhythmGrammarWeights, PerCandidateDecisionsUseTheirOwnChances)
{
    int placed = 0;

    for (std::uint64_t seed = 1; seed <= 200; ++seed)
    {
        SCOPED_TRACE (seed);
        // In this mode a weight is a chance of its own. 2 is certain, 0.5 is decided by key 401
        // because "3" is the second candidate, and the count of 0 is ignored.
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 2, "3": 0.5}, "mode": "bernoulli", "count": 0})", seed),
                   draw (seed, 401) < 0.5 ? (Steps { 0, 8 }) : (Steps { 0 }));

        // Capped at 1 before the per-candidate chance of 0.5.
        const auto sounds = draw (seed, 400) < 0.5;
        placed += sounds ? 1 : 0;
        // Without that cap 2 x 0.5 would be 1, and the hit would sound for every seed.
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 2}, "perCandidateP": 0.5})", seed), sounds ? Steps { 0 } : Steps {});
    }

    EXPECT_GT (placed, 50);
    EXPECT_LT (placed, 150);
}

TEST (RhythmGrammarWeights, ExclusionsBlockRolesAndPositions)
{
    struct Case { const char* rule; Steps steps; };

    // Excluding the kick removes its steps 0 and 8, and "p" of 0 switches the exclusion off. In
    // the last case only position "2" is blocked: "x" is unreadable, the hat has no hits yet and
    // "ghost" is not a role of the style.
    for (const auto& c : { Case { R"({"weights": {"1": 1, "2": 1, "3": 1, "4": 1}, "exclude": {"roles": ["kick"]}})", { 4, 12 } },
                           Case { R"({"weights": {"1": 1, "2": 1, "3": 1, "4": 1}, "exclude": {"p": 0, "roles": ["kick"]}})", { 0, 4, 8, 12 } },
                           Case { R"({"weights": {"1": 1, "2": 1, "3": 1, "4": 1}, "exclude": {"positions": ["2", "x"], "roles": ["hat", "ghost"]}})", { 0, 8, 12 } } })
    {
        SCOPED_TRACE (c.rule);

        for (std::uint64_t seed = 1; seed <= 20; ++seed)
            EXPECT_EQ (hatStepsAfter (c.rule, seed), c.steps);
    }
}

TEST (RhythmGrammarWeights, MultipliersReshapeTheWeights)
{
    // Step 0 lies on a field weight of 3, counted as 1, so map [0, 2] doubles its weight 1;
    // step 4 lies on 0.25 and its weight 1 halves: the first is drawn when u x 2.5 <= 2.
    // "at" and "whereRole" then scale single steps.
    struct Case { const char* rule; double firstShare; };

    // A map that is not a list acts as [0.5, 1.5], giving weights 1.5 and 0.75. A position listed
    // twice under "at" is scaled twice, so step 4 weighs 9 and step 0 gets 1 / 10. "whereRole"
    // raises step 0 to 4 against 1, as the kick sounds there.
    for (const auto& c : { Case { R"({"weights": {"1": 1, "2": 1}, "count": 1, "multiply": [{"by": "field", "map": [0, 2]}]})", 0.8 },
                           Case { R"({"weights": {"1": 1, "2": 1}, "count": 1, "multiply": [{"by": "field", "map": "x"}]})", 1.5 / 2.25 },
                           Case { R"({"weights": {"1": 1, "2": 1}, "count": 1, "multiply": [{"at": ["2", "2"], "factor": 3}]})", 0.1 },
                           Case { R"({"weights": {"1": 1, "2": 1}, "count": 1, "multiply": [{"whereRole": "kick", "factor": 4}]})", 0.8 } })
    {
        SCOPED_TRACE (c.rule);

        for (std::uint64_t seed = 1; seed <= 100; ++seed)
            EXPECT_EQ (hatStepsAfter (c.rule, seed), draw (seed, 600) <= c.firstShare ? Steps { 0 } : Steps { 4 });
    }
}

TEST (RhythmGrammarWeights, AStepMaskBlocksWhenInUseAndWeighsAlways)
{
    // inUse is left unset here, so the block on step 4 has no effect, while the weight of 0 still
    // removes step 0.
    StepMask leaning;
    leaning.weights.assign (16, 1.0);
    leaning.weights[0] = 0.0;
    leaning.blocked[4] = true;

    StepMask blocking;
    blocking.inUse = true;
    blocking.blocked[4] = true;

    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 1, "2": 1}})", seed, &leaning), (Steps { 4 }));
        // The block also stops a forced hit, so only step 0 is left.
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 1, "2": 1}, "force": {"2": 1}})", seed, &blocking), (Steps { 0 }));
    }
}

TEST (RhythmGrammarWeights, PlacedHitsCarryChanceConditionRatioAndVelocity)
{
    struct Case { const char* rule; int condition, ratioA, ratioB; bool ratioNot; };

    // A ratio whose first number is larger than its second is refused as a whole: the hit keeps
    // 1:1, and the "!" is dropped with it. The condition name is accepted in capitals too.
    for (const auto& c : { Case { R"({"weights": {"1": 1, "3": 1}, "cnd": "notfirst"})", 8, 1, 1, false },
                           Case { R"({"weights": {"1": 1, "3": 1}, "ratio": "5:3"})", 0, 1, 1, false },
                           Case { R"({"weights": {"1": 1, "3": 1}, "ratio": "!5:3"})", 0, 1, 1, false },
                           Case { R"({"weights": {"1": 1, "3": 1}, "ratio": "!1:4", "cnd": "FILL"})", 1, 1, 4, true } })
    {
        SCOPED_TRACE (c.rule);
        RhythmStageRun run (weightsStyle);
        applyWeightsRule (*run, run.track ("hat"), run.role ("hat"), parseValid (c.rule), nullptr, saltA, hatIndex);
        const auto& hat = run.track ("hat");

        ASSERT_EQ (run.hitSteps ("hat"), (Steps { 0, 8 }));

        for (const auto step : { 0, 8 })
        {
            EXPECT_EQ (hat.condition[(size_t) step], c.condition);
            EXPECT_EQ (hat.ratioA[(size_t) step], c.ratioA);
            EXPECT_EQ (hat.ratioB[(size_t) step], c.ratioB);
            EXPECT_EQ (hat.ratioNot[(size_t) step], c.ratioNot);
        }
    }

    RhythmStageRun run (weightsStyle);
    // Equal "lo" and "hi" leave the draws no room, so the values are exact: velocity is 100, and
    // "velocityAt" halves it to 50 on position "3", step 8.
    applyWeightsRule (*run, run.track ("hat"), run.role ("hat"),
                      parseValid (R"({"weights": {"1": 1, "3": 1}, "velocity": {"lo": 100, "hi": 100},
                                      "velocityAt": {"3": 0.5}, "prob": {"lo": 40, "hi": 40}})"),
                      nullptr, saltA, hatIndex);
    EXPECT_EQ (run.track ("hat").velocity[0], 100);
    EXPECT_EQ (run.track ("hat").velocity[8], 50);
    EXPECT_EQ (run.track ("hat").probability[8], 40);
}

TEST (RhythmGrammarWeights, ARuleThatFailsItsChanceWritesNothing)
{
    for (std::uint64_t seed = 1; seed <= 100; ++seed)
    {
        // The chance of the rule is decided before anything is placed, so a "p" of 0 also holds
        // back the forced position.
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 1}, "p": 0, "force": {"2": 1}})", seed), Steps {});
        EXPECT_EQ (hatStepsAfter (R"({"weights": {"1": 1}, "p": 0.5})", seed), draw (seed, 350) < 0.5 ? Steps { 0 } : Steps {});
    }

    // Weights given as a list have no positions to read, so nothing is placed.
    EXPECT_EQ (hatStepsAfter (R"({"weights": [1, 2]})", 1), Steps {});
}

TEST (RhythmGrammarWeightsRobustness, HugeCountsEndWithTheCandidates)
{
    // A count far above the number of candidates has to stop when they run out, and weights whose
    // sum overflows a double must not keep the rule from finishing.
    for (const auto* rule : { R"({"weights": {"1": 1, "2": 1}, "count": 1e300})",
                              R"({"weights": {"1": 1, "2": 1}, "count": {"lo": -1e300, "hi": 1e300}})",
                              R"({"weights": {"1": 1e308, "2": 1e308, "3": 1e-300}})" })
    {
        SCOPED_TRACE (rule);
        const auto steps = hatStepsAfter (rule, 3);
        // Three is the number of candidates in the longest of these rules, so more hits would mean
        // a step outside them.
        EXPECT_LE (steps.size(), 3u);
    }
}
