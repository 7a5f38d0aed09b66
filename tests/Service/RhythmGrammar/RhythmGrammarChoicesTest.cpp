/*
 * Runs single grammar rules through applyRule and checks where their results end up. Choices leave
 * their taken option in drew and in the report's draws, while patterns, fields and options with
 * onsets set hits on the tracks, or an onset set when no role is given. The tests share one style
 * but build a fresh RhythmStageRun, where the dot reaches the run's own tracks and report and the
 * arrow reaches the context the rules work on. Random outcomes are predicted by repeating the
 * seeded noise call, so the salts and keys here have to match those of the stage.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

namespace
{
    using Service::RhythmGrammar::fieldWeights;
    using Service::RhythmGrammar::optionWeight;
    using Service::RhythmGrammar::StepMask;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;
    using selkor::test::stepsOf;
    using Steps = std::vector<int>;

    // Positions are written as beat and subdivision: in a bar of 16 steps "3" is step 8, "1&" is
    // step 2 and "4a" is step 15.
    const char* const choicesStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"], "velocity": {"main": [60, 60]}},
                  "perc": {"instrument": ["CB"]}},
        "rules": {
            "gated": {"kind": "gate"},
            "nameless": {"w": 1},
            "pick": {"kind": "choice", "options": {"one": 1, "three": 3}},
            "never": {"kind": "choice", "p": 0, "options": {"one": 1}},
            "both": {"kind": "choice", "mode": "independent", "options": {"one": 1, "half": 0.5, "none": 0}},
            "loop": {"kind": "choice", "options": {"again": {"follow": "loop"}}},
            "cycle": {"kind": "choice", "unit": "steps", "options": {"12": 1}},
            "stored": {"kind": "choice", "options": {"x": {"onsets": ["1", "3"]}}},
            "around": {"kind": "field", "from": "stored"},
            "kickField": {"kind": "field", "from": "kick"},
            "fixed": {"kind": "pattern", "onsets": ["2", "4"]},
            "perVoice": {"kind": "pattern", "voices": {"snare": ["1"], "perc": ["4a"]}},
            "hits": {"kind": "choice", "velocity": {"lo": 33, "hi": 33},
                     "options": {"x": {"onsets": ["1&"], "pitches": {"1&": "C2"}}}},
            "voiced": {"kind": "choice", "options": {"x": {"voices": {"perc": ["2"]}}}},
            "marked": {"kind": "positions", "weights": {"1": 1}, "cnd": "notfirst", "ratio": "1:2"},
            "ratioOnly": {"kind": "positions", "weights": {"9": 1}, "ratio": "1:2"},
            "quiet": {"kind": "pattern", "onsets": ["1"], "when": {"hasRole": "nobody"}}
        }})";

    // Passed to applyRule and to the noise alike; with different values the predicted draws would
    // not belong to the rule's.
    constexpr int saltA = 5;

    double draw (std::uint64_t seed, int b, int c)
    {
        return selkor::seededUnitNoise (seed, saltA, b, c);
    }
}

TEST (RhythmGrammarChoices, RulesThatCannotActAreListedOnce)
{
    RhythmStageRun run (choicesStyle);

    // Three rounds over the same ids, so that a repeated entry in the skipped list would show.
    for (int i = 0; i < 3; ++i)
        for (const auto* id : { "absent", "gated", "nameless" })
            run->applyRule (id, { "kick" }, nullptr, saltA, 0);

    EXPECT_EQ (run.report.skipped, juce::StringArray ({ "absent (missing)", "gated (gate)", "nameless ()" }));
    EXPECT_TRUE (run.report.draws.isEmpty());
}

TEST (RhythmGrammarChoices, PicksTakeOptionsByWeightAndRecordThem)
{
    // One weighted pick of weights 1 and 3, and independent options of weights 1, 0.5 and 0
    // whose taken keys are joined.
    struct Case { const char* rule; int key; double threshold; const char* below; const char* above; };

    // For "pick" the options share the range by weight: 1 / (1 + 3) = 0.25, so a draw below 0.25
    // takes "one" and the rest "three". For "both" the weight 1 option is always in, the weight 0
    // one never, and key 721 is the draw that decides "half".
    for (const auto& c : { Case { "pick", 701, 0.25, "one", "three" },
                           Case { "both", 721, 0.5, "one+half", "one" } })
    {
        int aboves = 0;

        for (std::uint64_t seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE (juce::String (c.rule) + " seed " + juce::String ((int) seed));
            RhythmStageRun run (choicesStyle, 16, seed);
            run->applyRule (c.rule, {}, nullptr, saltA, 0);

            const auto above = draw (seed, 0, c.key) >= c.threshold;
            const juce::String expected = above ? c.above : c.below;
            aboves += above ? 1 : 0;
            EXPECT_EQ (run->drew[c.rule], expected);
            EXPECT_EQ (run.report.draws, juce::StringArray (juce::String (c.rule) + " -> " + expected));
        }

        // Guards the loop itself: about 150 of 200 draws should be above for "pick" and 100 for
        // "both", so seeds that kept giving one outcome would prove nothing.
        EXPECT_GT (aboves, 50);
        EXPECT_LT (aboves, 190);
    }
}

TEST (RhythmGrammarChoices, AFailedChanceLeavesAnEmptyDrawThatNoConditionMatches)
{
    RhythmStageRun run (choicesStyle);
    run->applyRule ("never", {}, nullptr, saltA, 0);

    // Has to come before the lookup below, because operator[] on a map inserts an empty string and
    // would then pass by itself.
    ASSERT_EQ (run->drew.count ("never"), 1u);
    EXPECT_EQ (run->drew["never"], "");
    // The rule counts as drawn, but its empty text is not in the list, so the condition fails.
    EXPECT_FALSE (run->evalCondition (parseValid (R"({"drew": {"rule": "never", "in": ["one"]}})")));
    EXPECT_TRUE (run.report.draws.isEmpty());
}

// The option "again" follows the very rule it belongs to, which would recurse without end if the
// depth were not limited.
TEST (RhythmGrammarChoices, FollowingStopsAfterSixLevels)
{
    RhythmStageRun run (choicesStyle);
    run->applyRule ("loop", { "kick" }, nullptr, saltA, 0);

    // The stage's pick at depth 0 and six followed picks.
    EXPECT_EQ (run.report.draws.size(), 7);

    for (const auto& line : run.report.draws)
        EXPECT_EQ (line, "loop -> again");
}

TEST (RhythmGrammarChoices, StepUnitsGiveTheRolesALoopLength)
{
    RhythmStageRun run (choicesStyle);
    run->applyRule ("cycle", { "kick" }, nullptr, saltA, 0);

    // With the unit "steps" the option's key is read as a number: "12" becomes a loop of 12 steps,
    // while drew keeps the text.
    EXPECT_EQ (run.track ("kick").cycle, 12);
    EXPECT_EQ (run.track ("snare").cycle, 0);
    EXPECT_EQ (run->drew["cycle"], "12");
}

TEST (RhythmGrammarChoices, OnsetsWithoutRolesAreStoredForFields)
{
    RhythmStageRun run (choicesStyle);
    // The empty role list is what sends the onsets to onsetSets instead of to a track.
    run->applyRule ("stored", {}, nullptr, saltA, 0);

    ASSERT_EQ (run->onsetSets.count ("stored"), 1u);
    EXPECT_EQ (stepsOf (run->onsetSets["stored"]), (Steps { 0, 8 }));

    const auto field = fieldWeights (*run, "around");
    // A field peaks at 1 on the source's steps, falls to 0.45 right beside them, as on step 9 next
    // to 8, and rests at 0.2 elsewhere.
    EXPECT_EQ (field[0], 1.0);
    EXPECT_EQ (field[8], 1.0);
    EXPECT_EQ (field[9], 0.45);
    EXPECT_EQ (field[4], 0.2);
    EXPECT_TRUE (run.hitSteps ("kick").empty());
}

TEST (RhythmGrammarChoices, RulesAndOptionsPlaceHitsOnTheirRoles)
{
    struct Case { const char* rule; const char* role; Steps steps; };

    // The kick starts with hits on 1 and 9. "fixed" adds to them rather than replacing them, hence
    // 1, 4, 9, 12, and "kickField" copies them to the snare. Rules with voices reach the voices
    // they name, and "quiet" places nothing because its condition asks for a role that does not
    // exist.
    for (const auto& c : { Case { "fixed", "snare", { 4, 12 } },
                           Case { "perVoice", "snare", { 0 } },
                           Case { "perVoice", "perc", { 15 } },
                           Case { "hits", "perc", { 2 } },
                           Case { "voiced", "perc", { 4 } },
                           Case { "voiced", "snare", {} },
                           Case { "kickField", "snare", { 1, 9 } },
                           Case { "kickField", "kick", { 1, 9 } },
                           Case { "fixed", "kick", { 1, 4, 9, 12 } },
                           Case { "quiet", "snare", {} } })
    {
        SCOPED_TRACE (juce::String (c.rule) + " " + c.role);
        RhythmStageRun run (choicesStyle);
        run.setHits ("kick", { 1, 9 });
        // "nobody" is no role of the style; it must not disturb the others.
        run->applyRule (c.rule, { "snare", "perc", "kick", "nobody" }, nullptr, saltA, 0);

        EXPECT_EQ (run.hitSteps (c.role), c.steps);
    }

    RhythmStageRun run (choicesStyle);
    run->applyRule ("hits", { "perc" }, nullptr, saltA, 0);
    // The velocity range runs from 33 to 33, which takes the randomness out of the result.
    EXPECT_EQ (run.track ("perc").velocity[2], 33);
    EXPECT_EQ (run.track ("perc").noteName[2], "C2");

    run->applyRule ("kickField", { "snare" }, nullptr, saltA, 0);
    // The kick has no hits in this run, so the snare gets none, yet the field is still cached
    // under the rule's id.
    EXPECT_EQ (run->fieldCache.count ("kickField"), 1u);
    EXPECT_TRUE (run.hitSteps ("snare").empty());
}

TEST (RhythmGrammarChoices, PositionsRulesWithMarksTellTheStory)
{
    RhythmStageRun run (choicesStyle);
    run->applyRule ("marked", { "kick" }, nullptr, saltA, 0);
    run->applyRule ("ratioOnly", { "kick" }, nullptr, saltA, 0);

    // "ratioOnly" asks for beat 9, which a bar of 16 steps does not have; its marks are still
    // reported.
    EXPECT_EQ (run.report.draws, juce::StringArray ({ "marked -> cnd notfirst, ratio 1:2", "ratioOnly -> ratio 1:2" }));
    EXPECT_EQ (run.track ("kick").condition[0], 8);
    EXPECT_EQ (run.track ("kick").ratioB[0], 2);
}

TEST (RhythmGrammarChoices, OptionWeightsLeanOnTheStepMask)
{
    RhythmStageRun run (choicesStyle);

    StepMask mask;
    // Weight 1 everywhere except on beats 1 to 3, and beat 4 is blocked, so that an option's
    // onsets show which steps went into its weight.
    mask.weights.assign (16, 1.0);
    mask.weights[0] = 0.5;
    mask.weights[4] = 0.1;
    mask.weights[8] = 0.02;
    mask.blocked[12] = true;

    // A copy with the blocking switched on; in the plain mask the blocked step 12 still counts
    // with its weight of 1.
    auto blocking = mask;
    blocking.inUse = true;

    struct Case { juce::var option; const StepMask* mask; double weight; };

    // The option's own weight is multiplied by the mean mask weight of its onsets, but by no less
    // than 0.15. Beats 1 and 2 give (0.5 + 0.1) / 2 = 0.3; beat 3 alone gives 0.02, raised to
    // 0.15, times 2 = 0.3. Beats 4 and 1 give (1 + 0.5) / 2 = 0.75, or (0 + 0.5) / 2 = 0.25 once
    // blocking is in use. Without onsets the mask has no say.
    for (const auto& c : { Case { 2, nullptr, 2.0 },
                           Case { -1.0, nullptr, 0.0 },
                           Case { "heavy", nullptr, 0.0 },
                           Case { parseValid (R"({"w": 3, "onsets": ["1"]})"), nullptr, 3.0 },
                           Case { parseValid (R"({"onsets": ["1", "2"]})"), &mask, 0.3 },
                           Case { parseValid (R"({"w": 2, "onsets": ["3"]})"), &mask, 0.3 },
                           Case { parseValid (R"({"onsets": ["4", "1"]})"), &mask, 0.75 },
                           Case { parseValid (R"({"onsets": ["4", "1"]})"), &blocking, 0.25 },
                           Case { parseValid (R"({"onsets": ["4"]})"), &blocking, 0.15 },
                           Case { parseValid (R"({"w": 2, "onsets": []})"), &blocking, 2.0 },
                           Case { parseValid (R"({"w": 2})"), &blocking, 2.0 } })
    {
        SCOPED_TRACE (juce::JSON::toString (c.option, true));
        EXPECT_NEAR (optionWeight (*run, c.mask, c.option), c.weight, 1e-12);
    }
}
