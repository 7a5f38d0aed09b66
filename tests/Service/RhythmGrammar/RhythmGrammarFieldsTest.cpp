/*
 * Checks how field rules turn a role's hits into one weight per step of a 16-step bar, and how
 * names resolve to onset sets. Each test builds a run from the same JSON style or a small one of
 * its own, places hits on its tracks, then asks fieldWeights or onsetsOf for a name. A field
 * follows its "from" to a role, a pattern or another field, so hits have to be in place before the
 * first request: the run caches fields by name and does not notice later changes.
 */
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Service::RhythmGrammar::fieldWeights;
    using Service::RhythmGrammar::onsetsOf;
    using selkor::test::RhythmStageRun;
    using selkor::test::stepsOf;

    // The odd entries matter as much as the valid ones: loopA and loopB point at each other,
    // "bogus" and "nowhere" name no step, and notAnObject is a bare number. Position labels count
    // beats of four steps from 1, so "2&" is step 6.
    const char* const fieldsStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}, "hat": {"instrument": ["CH"]}},
        "rules": {
            "plain": {"kind": "field", "from": "kick"},
            "shifted": {"kind": "field", "from": "kick", "at": {"2": 0.6, "-4": 0.3, "0": 5}},
            "gaps": {"kind": "field", "from": "kick", "inverse": {}},
            "floored": {"kind": "field", "from": "snare", "floor": {"1": 0.8, "9": 0.1, "nowhere": 3}},
            "density": {"kind": "field", "from": "drumDensity", "baseline": 0},
            "loopA": {"kind": "field", "from": "loopB"},
            "loopB": {"kind": "field", "from": "loopA"},
            "fromPattern": {"kind": "field", "from": "groove"},
            "groove": {"kind": "pattern", "onsets": ["1", "2&", "bogus"]},
            "notAnObject": 3
        }})";

    // Expected weights of a 16-step field: a default everywhere, with exceptions.
    std::vector<double> fieldOf (double everywhere, std::initializer_list<std::pair<int, double>> exceptions)
    {
        std::vector<double> field (16, everywhere);

        for (const auto& [step, weight] : exceptions)
            field[(size_t) step] = weight;

        return field;
    }

    void expectField (const std::vector<double>& actual, const std::vector<double>& expected)
    {
        // The length check comes first because a failed ASSERT leaves this helper, which keeps the
        // loop from indexing past a shorter expected vector.
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_NEAR (actual[i], expected[i], 1e-12) << "step " << i;
    }
}

TEST (RhythmGrammarFields, FieldsShapeWeightsAroundTheOnsets)
{
    // An inverse weight is 1 / (w + 0.35), so the 0.2 baseline becomes 1 / 0.55, about 1.82, and
    // an onset becomes 1 / 1.35.
    const auto g = 1.0 / (0.2 + 0.35);

    struct Case { const char* field; std::vector<double> expected; };

    // The default shape is 1 on an onset, 0.45 on the step after, 0.35 on the step before and 0.2
    // elsewhere. Offsets wrap round the bar: -4 from onset 0 lands on step 12. An "at" entry for
    // offset 0 leaves the onset at 1, and the floor for beat 1 lifts step 0 from 0.2 to 0.8.
    for (const auto& c : { Case { "plain", fieldOf (0.2, { { 0, 1 }, { 8, 1 }, { 1, 0.45 }, { 9, 0.45 }, { 7, 0.35 }, { 15, 0.35 } }) },
                           Case { "shifted", fieldOf (0.2, { { 0, 1 }, { 8, 1 }, { 1, 0.45 }, { 9, 0.45 }, { 7, 0.35 }, { 15, 0.35 },
                                                             { 2, 0.6 }, { 10, 0.6 }, { 4, 0.3 }, { 12, 0.3 } }) },
                           Case { "gaps", fieldOf (g, { { 0, 1 / 1.35 }, { 8, 1 / 1.35 }, { 1, 1 / 0.8 }, { 9, 1 / 0.8 },
                                                        { 7, 1 / 0.7 }, { 15, 1 / 0.7 } }) },
                           Case { "floored", fieldOf (0.2, { { 4, 1 }, { 12, 1 }, { 5, 0.45 }, { 13, 0.45 }, { 3, 0.35 }, { 11, 0.35 },
                                                             { 0, 0.8 } }) } })
    {
        SCOPED_TRACE (c.field);
        RhythmStageRun run (fieldsStyle);
        run.setHits ("kick", { 0, 8 });
        run.setHits ("snare", { 4, 12 });

        expectField (fieldWeights (*run, c.field), c.expected);
    }
}

TEST (RhythmGrammarFields, DrumDensitySumsTheVelocitiesOfTheRolesThatPlay)
{
    RhythmStageRun run (fieldsStyle);
    run.setHits ("kick", { 0, 8 }, 127);
    run.setHits ("snare", { 8 }, 64);
    run.setHits ("hat", { 8, 10 }, 32);
    // With the hat excluded its 32s do not count: step 10 stays 0 and step 8 is 127/127 + 64/127,
    // about 1.504. The sum is neither capped at 1 nor spread to neighbouring steps.
    run.track ("hat").excluded = true;

    expectField (fieldWeights (*run, "density"), fieldOf (0.0, { { 0, 1.0 }, { 8, 1.0 + 64.0 / 127.0 } }));
}

TEST (RhythmGrammarFields, NamesWithoutAFieldRule)
{
    RhythmStageRun run (fieldsStyle);
    run.setHits ("kick", { 0, 8 });

    // A role's name gives the default shape around its hits and is kept for the pass.
    expectField (fieldWeights (*run, "kick"), fieldWeights (*run, "plain"));
    EXPECT_EQ (run->fieldCache.count ("kick"), 1u);

    // A name that is nothing, a silent role and a rule that is no object give ones, uncached.
    for (const auto* name : { "nothing", "hat", "notAnObject" })
    {
        SCOPED_TRACE (name);
        expectField (fieldWeights (*run, name), fieldOf (1.0, {}));
        EXPECT_EQ (run->fieldCache.count (name), 0u);
    }
}

TEST (RhythmGrammarFields, AFromChainThatLoopsEndsOnTheBaseline)
{
    RhythmStageRun run (fieldsStyle);
    run.setHits ("kick", { 0, 8 });

    // The circular lookup finds no onsets, so no peak is placed and each step keeps the default
    // baseline of 0.2.
    expectField (fieldWeights (*run, "loopA"), fieldOf (0.2, {}));
    EXPECT_TRUE (onsetsOf (*run, "loopA").empty());
}

TEST (RhythmGrammarFields, TheCacheServesTheFieldUntilItIsDropped)
{
    RhythmStageRun run (fieldsStyle);
    run.setHits ("kick", { 0, 8 });
    // This is a copy, so it still holds the old weights after the cache is cleared. Code that
    // changes hits must drop fieldCache itself, or step 4 would keep its former 0.2.
    const auto first = fieldWeights (*run, "plain");

    run.setHits ("kick", { 4 });
    expectField (fieldWeights (*run, "plain"), first);

    run->fieldCache.clear();
    EXPECT_NEAR (fieldWeights (*run, "plain")[4], 1.0, 1e-12);
}

TEST (RhythmGrammarFields, OnsetSetsComeFromRolesStoredSetsAndRules)
{
    RhythmStageRun run (fieldsStyle);
    run.setHits ("kick", { 0, 8 });
    run.setHits ("hat", { 2 });
    run.track ("hat").excluded = true;
    run->onsetSets["stored"] = Service::RhythmGrammar::StepSet (16, false);
    run->onsetSets["stored"][3] = true;
    run->onsetSets["hat"] = Service::RhythmGrammar::StepSet (16, false);
    run->onsetSets["hat"][5] = true;

    struct Case { const char* name; std::vector<int> steps; size_t length; };

    // The length tells a known but silent source from an unresolved one: snare gives 16 steps
    // without hits, while density and nothing give an empty set. The excluded hat falls back to
    // its stored set, step 5, and fromPattern follows its source to groove.
    for (const auto& c : { Case { "kick", { 0, 8 }, 16 },
                           Case { "snare", {}, 16 },
                           Case { "hat", { 5 }, 16 },          // an excluded role is no role
                           Case { "stored", { 3 }, 16 },
                           Case { "groove", { 0, 6 }, 16 },
                           Case { "fromPattern", { 0, 6 }, 16 },
                           Case { "plain", { 0, 8 }, 16 },
                           Case { "density", {}, 0 },
                           Case { "nothing", {}, 0 } })
    {
        SCOPED_TRACE (c.name);
        const auto set = onsetsOf (*run, c.name);
        EXPECT_EQ (set.size(), c.length);
        EXPECT_EQ (stepsOf (set), c.steps);
    }
}

TEST (RhythmGrammarFieldsRobustness, OffsetsFarOutsideTheBarStayInsideIt)
{
    // The offsets exceed the range of a 32-bit int, one of them just by 1, so converting or adding
    // them unchecked could overflow before the wrap.
    RhythmStageRun run (R"({
        "roles": {"kick": {"instrument": ["BD"]}},
        "rules": {"wide": {"kind": "field", "from": "kick", "baseline": 0,
                           "at": {"99999999999": 0.5, "-99999999999": 0.4, "2147483648": 0.3, "1e300": 0.2}}}})");
    run.setHits ("kick", { 15 });

    const auto field = fieldWeights (*run, "wide");
    ASSERT_EQ (field.size(), 16u);

    for (const auto weight : field)
    {
        EXPECT_TRUE (std::isfinite (weight));
        EXPECT_GE (weight, 0.0);
        EXPECT_LE (weight, 1.0);
    }

    // The onset keeps exactly 1, whichever steps the huge offsets end up on.
    EXPECT_EQ (field[15], 1.0);
}
