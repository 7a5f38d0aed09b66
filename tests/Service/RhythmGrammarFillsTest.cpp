/*
 * Runs the fill stage of the rhythm grammar on small hand-made styles and compares the tracks with
 * exact expectations. A test writes a style as JSON text, lays hits into the first bar, tiles them
 * over the run, calls applyFills and reads back hits, velocities, marks and the draw report. Where
 * the outcome depends on chance, the test computes the same seeded noise itself, so the numeric
 * keys given to seededUnitNoise have to match those of the stage. The last tests cover the fill
 * condition flag, under which hits are kept and marked, and a complete generate run.
 */
#include "SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;
    using Steps = std::vector<int>;

    /** kick (skeleton), hat and snare roles; "fills" lists the given rule ids, "rules" holds the
        given rules. */
    juce::String fillStyle (const juce::String& fills, const juce::String& rules)
    {
        return R"({"entry": {"fills": )" + fills + R"(},
                   "roles": {"kick": {"instrument": ["BD"]}, "hat": {"instrument": ["CH"]}, "snare": {"instrument": ["SD"]}},
                   "rules": )" + rules + "}";
    }

    /** A content rule "content" whose one option removes the whole bar of the hat: a fill bar
        shows as a hat bar without hits. */
    const char* const hatOutContent = R"("content": {"options": {"out": {"value": {"removeRole": "hat", "beats": 4}}}})";

    struct FillRun
    {
        FillRun (const juce::String& fills, const juce::String& rules, int bars, std::uint64_t seed = 1, int barSteps = 16)
            : text (fillStyle (fills, rules)), run (text.toRawUTF8(), barSteps, seed), shape { barSteps, bars, barSteps * bars }
        {
            run.track ("kick").skeleton = true;
        }

        /** Hits on the given steps of the first bar, tiled over the run. */
        void setBarHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100)
        {
            // Hits add up over several calls, which the permutation test uses to give two steps of
            // one bar different velocities.
            run.setHits (name, steps, velocity);
            copyFirstBar (run.tracks, shape);
        }

        Steps hitsInBar (const juce::String& name, int bar)
        {
            Steps steps;
            const auto& track = run.track (name);

            for (int i = bar * shape.barSteps; i < (bar + 1) * shape.barSteps; ++i)
                if (track.hit[(size_t) i])
                    steps.push_back (i - bar * shape.barSteps);

            return steps;
        }

        /** The bars (0-based) in which the hat has no hit left. */
        std::vector<int> silentHatBars()
        {
            // Tells something only if the hat had hits in each bar beforehand, since a bar that
            // started empty counts as silent too.
            std::vector<int> bars;

            for (int b = 0; b < shape.bars; ++b)
                if (hitsInBar ("hat", b).empty())
                    bars.push_back (b);

            return bars;
        }

        // Must stay declared before run, whose constructor reads it; members are built in the
        // order of their declaration.
        juce::String text;
        RhythmStageRun run;
        BarShape shape;
    };
}

// Expected bars count from 0 while the names count from 1, so bar3Of4 marks bar 2. lastBarOf8
// falls on the last of four bars, but in two bars it marks nothing. lastTwoBarsOf2 would cover bar
// 0 by its name, yet bar 0 stays unfilled. A zero, negative or unreadable number marks no bar, and
// the twenty-digit numbers, too large for 64 bits, must not wrap into a small one.
TEST (RhythmGrammarFills, PlacementsMarkTheBarsTheirNamesSay)
{
    struct Case { const char* option; int bars; std::vector<int> marked; };

    for (const auto& c : { Case { "lastBarOf8", 4, { 3 } }, Case { "lastBarOf8", 2, {} }, Case { "lastBarOf2", 2, { 1 } },
                           Case { "lastBarOf0", 4, {} }, Case { "lastBarOf99999999999999999999", 4, { 3 } },
                           Case { "lastTwoBarsOf8", 4, {} }, Case { "lastTwoBarsOf4", 4, { 2, 3 } },
                           Case { "lastTwoBarsOf2", 3, { 1, 2 } },
                           Case { "bar3Of4", 3, { 2 } }, Case { "bar3Of4", 2, {} }, Case { "bar3Of99", 5, { 2 } },
                           Case { "bar0Of4", 4, {} }, Case { "bar-2Of4", 4, {} }, Case { "barxOf4", 4, {} },
                           Case { "bar99999999999999999999Of4", 4, {} } })
    {
        SCOPED_TRACE (juce::String (c.option) + " in " + juce::String (c.bars));
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {")") + c.option + R"(": 1}}, )" + hatOutContent + "}", c.bars);
        f.setBarHits ("hat", { 0, 4, 8, 12 });

        f.run->applyFills (f.shape);

        EXPECT_EQ (f.silentHatBars(), c.marked);
        // One entry is expected even where two bars are marked; without a marked bar the content
        // is not drawn.
        EXPECT_EQ (f.run.report.draws, c.marked.empty() ? juce::StringArray() : juce::StringArray ({ "content -> out" }));
    }
}

// lastBarOf1 fits the single bar by its name and muteInterrupt is offered too, so the run length
// is what has to stop both.
TEST (RhythmGrammarFills, AOneBarRunIsNeverFilled)
{
    FillRun f (R"(["place", "content"])", juce::String (R"({"place": {"options": {"lastBarOf1": 1, "muteInterrupt": 1}}, )") + hatOutContent + "}", 1);
    f.setBarHits ("hat", { 0, 4 });

    f.run->applyFills (f.shape);

    EXPECT_EQ (f.hitsInBar ("hat", 0), (Steps { 0, 4 }));
    EXPECT_TRUE (f.run.report.draws.isEmpty());
}

// The expected chance equals weight times knob divided by 50, limited to 0 to 1: weight 1 at knob
// 25 gives 0.5, at knob 100 the result 2 is cut to 1, and weight -1 counts as 0. In the mode
// "always" neither number matters, so even weight 0 at knob 0 applies.
TEST (RhythmGrammarFills, IndependentPlacementsApplyWithTheFillKnob)
{
    struct Case { const char* mode; double weight; int knob; double chance; };

    for (const auto& c : { Case { "independent", 1.0, 25, 0.5 }, Case { "independent", 1.0, 50, 1.0 },
                           Case { "independent", 1.0, 100, 1.0 }, Case { "independent", 0.0, 100, 0.0 },
                           Case { "independent", 0.5, 50, 0.5 }, Case { "independent", -1.0, 100, 0.0 },
                           Case { "always", 0.0, 0, 1.0 }, Case { "always", 1.0, 0, 1.0 } })
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.weight) + " " + juce::String (c.knob));
        auto applied = 0;

        for (std::uint64_t seed = 1; seed <= 40; ++seed)
        {
            // The option x takes index 0 and so puts the placement at index 1, which the noise
            // call below relies on.
            FillRun f (R"(["place", "content"])",
                       juce::String (R"({"place": {"mode": ")") + c.mode + R"(", "options": {"x": 1, "lastBarOf1": )"
                           + juce::String (c.weight) + "}}, " + hatOutContent + "}",
                       2, seed);
            f.run->params.macros["fill"] = c.knob;
            f.setBarHits ("hat", { 0, 4 });

            f.run->applyFills (f.shape);

            // The placement is option 1 of the first counted rule.
            const auto expected = std::string (c.mode) != "independent" || selkor::seededUnitNoise (seed, 3200, 1, 0) < c.chance;
            EXPECT_EQ (f.hitsInBar ("hat", 1).empty(), expected) << seed;
            applied += expected ? 1 : 0;
        }

        if (c.chance > 0.0 && c.chance < 1.0)
            EXPECT_TRUE (applied > 0 && applied < 40);
    }
}

// The content has to come from last, not from first, and not from option b of place although b
// holds a value of its own. The unknown id and the number 3 must not disturb the search. Both
// rejected sources would clear the snare, so its hit on step 2 shows that neither was used.
TEST (RhythmGrammarFills, TheLastRuleWithoutPlacementsGivesTheContent)
{
    FillRun f (R"(["first", "place", "missing", 3, "last"])",
               R"({"first": {"options": {"a": {"value": {"removeRole": "snare", "beats": 4}}}},
                   "place": {"options": {"lastBarOf1": 1, "b": {"value": {"removeRole": "snare", "beats": 4}}}},
                   "last": {"options": {"c": {"value": {"removeRole": "hat", "beats": 4}}}}})",
               2);
    f.setBarHits ("hat", { 0, 4 });
    f.setBarHits ("snare", { 2 });

    f.run->applyFills (f.shape);

    EXPECT_EQ (f.run.report.draws, juce::StringArray ({ "last -> c" }));
    EXPECT_EQ (f.hitsInBar ("hat", 1), Steps {});
    EXPECT_EQ (f.hitsInBar ("snare", 1), (Steps { 2 }));
}

// Beats become steps through the length of a beat: 2 beats of 16 steps in 4 beats are 8 steps, so
// 0 to 7 remain, and 1 beat of 12 steps in 3 beats is 4 steps. The fraction of 1.9 is dropped,
// text in place of a number acts like 2 beats, and huge values clear the whole bar or nothing.
TEST (RhythmGrammarFills, RemoveRoleClearsTheLastBeats)
{
    struct Case { const char* beats; int barSteps, beatsPerBar; Steps kept; };

    for (const auto& c : { Case { "2", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           Case { "1.9", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
                           Case { "\"x\"", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           Case { "0", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
                           Case { "1e300", 16, 4, {} },
                           Case { "-1e300", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
                           Case { "1", 12, 3, { 0, 1, 2, 3, 4, 5, 6, 7 } } })
    {
        SCOPED_TRACE (juce::String (c.beats) + " " + juce::String (c.barSteps));
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": {"out": {"value": {"removeRole": "hat", "beats": )")
                       + c.beats + "}}}}}",
                   2, 1, c.barSteps);
        f.run->beatsPerBar = c.beatsPerBar;
        // With 12-step bars the last four of these steps fall into bar 1, where copyFirstBar then
        // writes the first bar over them.
        f.run.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        copyFirstBar (f.run.tracks, f.shape);
        // The last step of the run lies in the cleared part as soon as one beat is removed, so its
        // accent has to go with its hit.
        f.run.track ("hat").accent[(size_t) (2 * c.barSteps - 1)] = true;

        f.run->applyFills (f.shape);

        EXPECT_EQ (f.hitsInBar ("hat", 1), c.kept);
        EXPECT_EQ ((int) f.hitsInBar ("hat", 0).size(), c.barSteps);
        EXPECT_EQ (f.run.track ("hat").accent[(size_t) (2 * c.barSteps - 1)], (int) c.kept.size() == c.barSteps);
    }
}

// Covers three sources of velocity: a ramp over the bar, a given range that takes priority over
// the ramp, and a seeded draw from 20 to 45 when the range cannot be read.
TEST (RhythmGrammarFills, RatchetsRampOrDrawTheirVelocities)
{
    struct Case { const char* value; std::vector<int> velocities; };

    std::vector<int> ramp, flat (16, 50);

    // Integer division shapes the ramp: j = 12 gives 16 + 88 = 104 and j = 13 gives 16 + 96 = 112,
    // so the accent limit of 104 is first passed at j = 13.
    for (int j = 0; j < 16; ++j)
        ramp.push_back (16 + j * 111 / 15);

    for (const auto& c : { Case { R"({"ratchet": 1, "velocityRamp": true})", ramp },
                           Case { R"({"ratchet": 1, "velocity": [50, 50], "velocityRamp": true})", flat },
                           Case { R"({"ratchet": 1, "velocity": ["x", "y"]})", {} } })
    {
        SCOPED_TRACE (c.value);
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": {"r": {"value": )") + c.value + "}}}}",
                   2, 5);
        f.run.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        copyFirstBar (f.run.tracks, f.shape);

        f.run->applyFills (f.shape);

        const auto& hat = f.run.track ("hat");

        for (int j = 0; j < 16; ++j)
        {
            const auto step = (size_t) (16 + j);
            const auto velocity = c.velocities.empty() ? (int) std::lround (selkor::seededUnitNoise (5, 3610, 1, j) * 25 + 20)
                                                       : c.velocities[(size_t) j];
            EXPECT_EQ (hat.velocity[step], velocity) << j;
            EXPECT_EQ (hat.accent[step], velocity > 104) << j;
            EXPECT_EQ (hat.ratchet[step], selkor::seededUnitNoise (5, 3600, 1, j) < 0.5) << j;
            EXPECT_FALSE (hat.ratchet[(size_t) j]) << j;
        }
    }

    // The ramp's ends and its first accent.
    EXPECT_EQ (ramp.front(), 16);
    EXPECT_EQ (ramp.back(), 127);
    EXPECT_LE (ramp[12], 104);
    EXPECT_GT (ramp[13], 104);
}

TEST (RhythmGrammarFills, OnsetsAndPermutationsActOnFillTargets)
{
    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        FillRun f (R"(["place", "content"])",
                   R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": {"more": {"value": {"onsetsPlusPercent": [100, 100]}}}}})",
                   2, seed);
        f.setBarHits ("hat", { 0, 4, 8, 12 }, 90);
        f.setBarHits ("kick", { 0, 8 });
        f.run.track ("snare").cycle = 3;
        f.setBarHits ("snare", { 0 });

        f.run->applyFills (f.shape);

        const auto& hat = f.run.track ("hat");
        Steps expected { 0, 4, 8, 12 };
        // This is 100 percent of the hat's 4 hits. The odd steps are tried in ascending order,
        // each accepted when its noise is below 0.6, until 4 are added or the bar ends.
        auto toAdd = 4;

        for (int t = 1; t < 16 && toAdd > 0; t += 2)
        {
            if (selkor::seededUnitNoise (seed, 3410, 1, t) < 0.6)
            {
                expected.push_back (t);
                --toAdd;
                // Steps 1, 5, 9 and 13 directly follow a hit of velocity 90 and get 72; the other
                // odd steps follow an empty step and get 1.
                EXPECT_EQ (hat.velocity[(size_t) (16 + t)], t % 4 == 1 ? 72 : 1) << t;
                EXPECT_EQ (hat.fillMark[(size_t) (16 + t)], 1) << t;
            }
        }

        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (f.hitsInBar ("hat", 1), expected) << seed;
        EXPECT_EQ (f.hitsInBar ("kick", 1), (Steps { 0, 8 }));
        EXPECT_EQ (f.hitsInBar ("snare", 1), (Steps { 0 }));
    }

    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        FillRun f (R"(["place", "content"])",
                   R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": {"turn": {"value": {"permuteSurface": true}}}}})",
                   2, seed);
        f.setBarHits ("hat", { 0 }, 110);
        f.setBarHits ("hat", { 15 }, 60);

        f.run->applyFills (f.shape);

        // Truncation goes toward zero, so noise from 0 up to 1 gives a shift of 1, 2 or 3: 0.5
        // becomes -1.5, then -1, then 2. The hit from step 0 lands on the shift, the one from step
        // 15 wraps round to the step before it, and the accent goes with the loud hit of 110.
        const auto shift = 1 - (int) std::trunc (selkor::seededUnitNoise (seed, 3500, 1, 0) * -3.0);
        EXPECT_EQ (f.hitsInBar ("hat", 1), (Steps { shift - 1, shift })) << seed;
        EXPECT_TRUE (f.run.track ("hat").accent[(size_t) (16 + shift)]) << seed;
        EXPECT_FALSE (f.run.track ("hat").accent[(size_t) (16 + shift - 1)]) << seed;
    }
}

// Two bars are too short for an interrupt; in three it starts in the second, which is bar 2 in the
// report and 1 in silent. A length of 1e300 is cut to the two bars that remain, an unreadable
// length acts as one bar, and weight 0 switches the interrupt off.
TEST (RhythmGrammarFills, MuteInterruptsSilenceATargetAfterTheFirstBar)
{
    struct Case { const char* value; int bars; juce::StringArray draws; std::vector<int> silent; };

    for (const auto& c : { Case { "1", 3, { "mute interrupt: hat bar 2 x1" }, { 1 } },
                           Case { "1", 2, {}, {} },
                           Case { R"({"value": {"bars": [1e300, 1e300]}})", 3, { "mute interrupt: hat bar 2 x2" }, { 1, 2 } },
                           Case { R"({"value": {"bars": ["x", "y"]}})", 3, { "mute interrupt: hat bar 2 x1" }, { 1 } },
                           Case { R"({"w": 0})", 3, {}, {} } })
    {
        SCOPED_TRACE (c.value);

        for (std::uint64_t seed = 1; seed <= 5; ++seed)
        {
            FillRun f (R"(["cut"])", juce::String (R"({"cut": {"options": {"muteInterrupt": )") + c.value + "}}}", c.bars, seed);
            f.setBarHits ("kick", { 0 });
            f.setBarHits ("hat", { 0, 4 });

            f.run->applyFills (f.shape);

            EXPECT_EQ (f.run.report.draws, c.draws) << seed;
            EXPECT_EQ (f.silentHatBars(), c.silent) << seed;
            EXPECT_EQ (f.hitsInBar ("kick", c.bars - 1), (Steps { 0 })) << seed;
        }
    }
}

// Under the flag a removal leaves the hits and marks them with 2, while added onsets in the test
// above get 1. In the first case the flag rules out both options, so nothing is drawn. In the
// second the ratchet drops out and the other option is drawn despite its weight of 0.
TEST (RhythmGrammarFills, TheFillConditionFlagKeepsHitsAndMarksThem)
{
    struct Case { const char* options; juce::StringArray draws; Steps keptInBar2; };

    for (const auto& c : { Case { R"({"r": {"value": {"ratchet": 1}}, "p": {"value": {"permuteSurface": 1}}})", {}, { 0, 4, 8, 12 } },
                           Case { R"({"r": {"value": {"ratchet": 1}}, "out": {"w": 0, "value": {"removeRole": "hat"}}})",
                                  { "content -> out" }, { 0, 4, 8, 12 } } })
    {
        SCOPED_TRACE (c.options);
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": )") + c.options + "}}", 2);
        f.run->params.fillCondition = true;
        f.setBarHits ("hat", { 0, 4, 8, 12 });

        f.run->applyFills (f.shape);

        EXPECT_EQ (f.run.report.draws, c.draws);
        EXPECT_EQ (f.hitsInBar ("hat", 1), c.keptInBar2);

        for (int j = 0; j < 16; ++j)
        {
            // The option names no beats and 2 are expected, that is steps 8 to 15, of which 8 and
            // 12 carry hits.
            const auto marked = ! c.draws.isEmpty() && j >= 8 && j % 4 == 0;
            EXPECT_EQ (f.run.track ("hat").fillMark[(size_t) (16 + j)], marked ? 2 : 0) << j;
            EXPECT_FALSE (f.run.track ("hat").ratchet[(size_t) (16 + j)]) << j;
        }
    }
}

// Without the flag even the bare number 3 is allowed. With it an option needs a value object that
// holds removeRole or onsetsPlusPercent; the same key placed directly in the option is refused.
TEST (RhythmGrammarFills, OnlyConditionContentsAreAllowedUnderTheFlag)
{
    struct Case { const char* option; bool allowed; };

    for (const auto& c : { Case { R"({"value": {"removeRole": "hat"}})", true }, Case { R"({"value": {"onsetsPlusPercent": 1}})", true },
                           Case { R"({"value": {"ratchet": 1}})", false }, Case { R"({"value": {"permuteSurface": 1}})", false },
                           Case { R"({"removeRole": "hat"})", false }, Case { "3", false } })
    {
        SCOPED_TRACE (c.option);
        RhythmStageRun run (fillStyle ("[]", "{}").toRawUTF8());
        const auto option = selkor::test::parseValidValue (c.option);

        EXPECT_TRUE (fillOptionAllowed (*run, option));
        run->params.fillCondition = true;
        EXPECT_EQ (fillOptionAllowed (*run, option), c.allowed);
    }
}

// Goes from style to report through generate. The hat rule puts a condition on its hits through
// cnd and the fill marks the same hits; both need the same slot, so the mark wins and the report
// has to name the steps where the condition was dropped.
TEST (RhythmGrammarFills, TheRunNotesFillMarksOnConditionedHits)
{
    const auto style = parseValid (R"({
        "entry": {"rhythm": "p", "fills": ["place", "content"]},
        "roles": {"hat": {"instrument": ["CH"]}},
        "rules": {"p": {"kind": "pipeline", "stages": [{"role": "hat", "draw": "hats"}]},
                  "hats": {"kind": "positions", "weights": {"3": 1, "3&": 1, "4": 1, "4&": 1}, "cnd": "notfirst"},
                  "place": {"options": {"bar1Of2": 1}},
                  "content": {"options": {"out": {"value": {"removeRole": "hat", "beats": 2}}}}}})");
    Params params;
    params.steps = 32;
    params.fillCondition = true;
    std::vector<RoleTrack> tracks;
    Report report;

    ASSERT_TRUE (generate (style, params, tracks, report));

    EXPECT_TRUE (report.draws.contains ("content -> out"));
    // Steps are reported from 1. The 2 beats cover the 0-based steps 8 to 15 of the first bar, and
    // the positions 3, 3&, 4 and 4& fall on 8, 10, 12 and 14, hence 9, 11, 13 and 15.
    EXPECT_TRUE (report.draws.contains ("hat: the fill mark keeps the condition slot on step 9, 11, 13, 15 (the rule's cnd is dropped there)"))
        << report.draws.joinIntoString ("\n");
}
