/*
 * Checks how fills alter chosen bars of a multi-bar run. A style's "fills" list names rules: those
 * with placement options mark bars, the last one without them supplies the content, and a
 * muteInterrupt option silences a role by itself. Tests build a run from JSON text, set hits, call
 * applyFills once and compare the hits, marks and report lines. Random choices are keyed by seed,
 * a channel number, bar and step, so expectations are recomputed with the same seededUnitNoise
 * calls; changing a key or the drawing formula in the generator breaks them.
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

    /** kick (skeleton), hat and snare roles; "fills" lists the given rule ids, "rules" holds the
        given rules. */
    juce::String fillStyle (const juce::String& fills, const juce::String& rules)
    {
        // Both arguments are pasted in as raw JSON, so fills has to be an array and rules an
        // object, braces included.
        return R"({"entry": {"fills": )" + fills + R"(},
                   "roles": {"kick": {"instrument": ["BD"]}, "hat": {"instrument": ["CH"]}, "snare": {"instrument": ["SD"]}},
                   "rules": )" + rules + "}";
    }

    /** A content rule "content" whose one option removes the whole bar of the hat: a fill bar
        shows as a hat bar without hits. */
    const char* const hatOutContent = R"("content": {"options": {"out": {"value": {"removeRole": "hat", "beats": 4}}}})";

    // A run with the kick marked as skeleton, which keeps it out of the targets that added onsets
    // and mute interrupts pick from. That leaves the hat as the natural target in most tests.
    struct FillRun : RhythmBarsRun
    {
        FillRun (const juce::String& fills, const juce::String& rules, int bars, std::uint64_t seed = 1, int barSteps = 16)
            : RhythmBarsRun (fillStyle (fills, rules), bars, seed, barSteps)
        {
            run.track ("kick").skeleton = true;
        }

        /** The bars (0-based) in which the hat has no hit left. */
        std::vector<int> silentHatBars()
        {
            // A bar that never had a hat hit counts too, so a test has to fill the hat in each bar
            // before applying fills.
            std::vector<int> bars;

            for (int b = 0; b < shape.bars; ++b)
                if (hitsInBar ("hat", b).empty())
                    bars.push_back (b);

            return bars;
        }
    };
}

namespace
{
    struct PlacementCase { const char* option; int bars; std::vector<int> marked; };

    // Runs one placement option together with the content that empties the hat, so the silent bars
    // are exactly the marked ones. The content is reported once even when two bars are marked, and
    // not at all when none is.
    void checkPlacement (const PlacementCase& c)
    {
        SCOPED_TRACE (juce::String (c.option) + " in " + juce::String (c.bars));
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {")") + c.option + R"(": 1}}, )" + hatOutContent + "}", c.bars);
        f.setBarHits ("hat", { 0, 4, 8, 12 });

        f.run->applyFills (f.shape);

        EXPECT_EQ (f.silentHatBars(), c.marked);
        EXPECT_EQ (f.run.report.draws, c.marked.empty() ? juce::StringArray() : juce::StringArray ({ "content -> out" }));
    }
}

TEST (RhythmGrammarFills, PlacementsMarkTheBarsTheirNamesSay)
{
    // Bars in the expected lists count from 0, those in the names from 1, so bar3Of4 marks index
    // 2. An 8-bar period still marks the end of a 4-bar run but nothing in a 2-bar one.
    // lastTwoBarsOf2 in three bars gives 1 and 2, leaving the opening bar alone. Zero, negative
    // and non-numeric values mark nothing.
    for (const auto& c : { PlacementCase { "lastBarOf8", 4, { 3 } },
                           PlacementCase { "lastBarOf8", 2, {} },
                           PlacementCase { "lastBarOf2", 2, { 1 } },
                           PlacementCase { "lastBarOf0", 4, {} },
                           PlacementCase { "lastTwoBarsOf8", 4, {} },
                           PlacementCase { "lastTwoBarsOf4", 4, { 2, 3 } },
                           PlacementCase { "lastTwoBarsOf2", 3, { 1, 2 } },
                           PlacementCase { "bar3Of4", 3, { 2 } },
                           PlacementCase { "bar3Of4", 2, {} },
                           PlacementCase { "bar3Of99", 5, { 2 } },
                           PlacementCase { "bar0Of4", 4, {} },
                           PlacementCase { "bar-2Of4", 4, {} },
                           PlacementCase { "barxOf4", 4, {} } })
        checkPlacement (c);
}

TEST (RhythmGrammarFillsRobustness, HugeNumbersInPlacementNamesAreHeld)
{
    // Both numbers are too large for a 64-bit integer. As a period the value still marks the run's
    // last bar; as a bar number it matches none.
    for (const auto& c : { PlacementCase { "lastBarOf99999999999999999999", 4, { 3 } },
                           PlacementCase { "bar99999999999999999999Of4", 4, {} } })
        checkPlacement (c);
}

TEST (RhythmGrammarFills, AOneBarRunIsNeverFilled)
{
    // Both options could apply to the single bar, yet the hat keeps its hits and the content is
    // not even drawn.
    FillRun f (R"(["place", "content"])", juce::String (R"({"place": {"options": {"lastBarOf1": 1, "muteInterrupt": 1}}, )") + hatOutContent + "}", 1);
    f.setBarHits ("hat", { 0, 4 });

    f.run->applyFills (f.shape);

    EXPECT_EQ (f.hitsInBar ("hat", 0), (Steps { 0, 4 }));
    EXPECT_TRUE (f.run.report.draws.isEmpty());
}

TEST (RhythmGrammarFills, IndependentPlacementsApplyWithTheFillKnob)
{
    struct Case { const char* mode; double weight; int knob; double chance; };

    // In independent mode the chance is weight * knob / 50, held to 0..1: weight 1 at knob 25
    // gives 0.5, at knob 100 it gives 2 and is held to 1, and weight -1 ends at 0. Mode "always"
    // ignores both numbers, so weight 0 with knob 0 still applies.
    for (const auto& c : { Case { "independent", 1.0, 25, 0.5 }, Case { "independent", 1.0, 50, 1.0 },
                           Case { "independent", 1.0, 100, 1.0 }, Case { "independent", 0.0, 100, 0.0 },
                           Case { "independent", 0.5, 50, 0.5 }, Case { "independent", -1.0, 100, 0.0 },
                           Case { "always", 0.0, 0, 1.0 }, Case { "always", 1.0, 0, 1.0 } })
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.weight) + " " + juce::String (c.knob));
        auto applied = 0;

        for (std::uint64_t seed = 1; seed <= 40; ++seed)
        {
            // Option "x" names no placement but still takes index 0, which is why the noise key
            // below uses index 1 for lastBarOf1.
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

        // For a chance strictly between 0 and 1 the 40 seeds must show both outcomes, otherwise
        // the comparison above would prove little.
        if (c.chance > 0.0 && c.chance < 1.0)
        {
            EXPECT_TRUE (applied > 0 && applied < 40);
        }
    }
}

TEST (RhythmGrammarFills, TheLastRuleWithoutPlacementsGivesTheContent)
{
    // The unknown id and the number 3 are skipped. "first" loses to the later "last", and "b" is
    // not used as content because its rule holds a placement. The snare's untouched hit shows that
    // neither of those two was applied.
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

namespace
{
    struct RemoveRoleCase { const char* beats; int barSteps, beatsPerBar; Steps kept; };

    // Fills a whole hat bar, copies it to the second bar and removes the last beats there. A beat
    // is barSteps / beatsPerBar steps long, so beatsPerBar has to be set before applyFills. Bar 0
    // must stay complete.
    void checkRemoveRole (const RemoveRoleCase& c)
    {
        SCOPED_TRACE (juce::String (c.beats) + " " + juce::String (c.barSteps));
        FillRun f (R"(["place", "content"])",
                   juce::String (R"({"place": {"options": {"lastBarOf1": 1}}, "content": {"options": {"out": {"value": {"removeRole": "hat", "beats": )")
                       + c.beats + "}}}}}",
                   2, 1, c.barSteps);
        f.run->beatsPerBar = c.beatsPerBar;
        f.run.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        copyFirstBar (f.run.tracks, f.shape);
        // Clearing works back from the bar's end, so this accent on the very last step goes with
        // the first hit removed and survives only when nothing is removed.
        f.run.track ("hat").accent[(size_t) (2 * c.barSteps - 1)] = true;

        f.run->applyFills (f.shape);

        EXPECT_EQ (f.hitsInBar ("hat", 1), c.kept);
        EXPECT_EQ ((int) f.hitsInBar ("hat", 0).size(), c.barSteps);
        EXPECT_EQ (f.run.track ("hat").accent[(size_t) (2 * c.barSteps - 1)], (int) c.kept.size() == c.barSteps);
    }
}

TEST (RhythmGrammarFills, RemoveRoleClearsTheLastBeats)
{
    // Beats are cut to whole numbers: 1.9 becomes 1 and clears steps 12 to 15. A value that is no
    // number falls back to 2 beats, and 0 clears nothing. With 12 steps and 3 beats a beat is
    // again 4 steps, so 8 to 11 go.
    for (const auto& c : { RemoveRoleCase { "2", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           RemoveRoleCase { "1.9", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
                           RemoveRoleCase { "\"x\"", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7 } },
                           RemoveRoleCase { "0", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
                           RemoveRoleCase { "1", 12, 3, { 0, 1, 2, 3, 4, 5, 6, 7 } } })
        checkRemoveRole (c);
}

TEST (RhythmGrammarFillsRobustness, HugeBeatCountsAreHeldToTheBar)
{
    // A huge positive count clears the whole bar and no more; a huge negative one behaves like 0.
    for (const auto& c : { RemoveRoleCase { "1e300", 16, 4, {} },
                           RemoveRoleCase { "-1e300", 16, 4, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } } })
        checkRemoveRole (c);
}

TEST (RhythmGrammarFills, RatchetsRampOrDrawTheirVelocities)
{
    struct Case { const char* value; std::vector<int> velocities; };

    std::vector<int> ramp, flat (16, 50);

    // Integer division rounds down: step 12 gives 16 + 1332 / 15 = 104, step 13 gives 16 + 1443 /
    // 15 = 112. An accent needs more than 104, so 13 is the first accented step.
    for (int j = 0; j < 16; ++j)
        ramp.push_back (16 + j * 111 / 15);

    // A valid velocity range wins over the ramp, giving a flat 50. An unreadable range falls back
    // to a draw from 20 upwards, which the empty list stands for.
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
            // Only the second bar is filled, so its steps start at 16, and the same steps of the
            // first bar must show no ratchet.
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
        // A track with its own cycle is passed over when onsets are added, as the skeleton kick
        // is; both must keep their hits.
        f.run.track ("snare").cycle = 3;
        f.setBarHits ("snare", { 0 });

        f.run->applyFills (f.shape);

        const auto& hat = f.run.track ("hat");
        Steps expected { 0, 4, 8, 12 };
        auto toAdd = 4;

        // Repeats the generator's walk over the odd steps: 100 percent of four hits allows four
        // more, each passing with chance 0.6, so a bar may get fewer. Steps 1, 5, 9 and 13 follow
        // a hit at 90 and get 72; 3, 7, 11 and 15 follow a silent step and get 1.
        for (int t = 1; t < 16 && toAdd > 0; t += 2)
        {
            if (selkor::seededUnitNoise (seed, 3410, 1, t) < 0.6)
            {
                expected.push_back (t);
                --toAdd;
                EXPECT_EQ (hat.velocity[(size_t) (16 + t)], t % 4 == 1 ? 72 : 1) << t;
                EXPECT_EQ (hat.fillMark[(size_t) (16 + t)], 1) << t;
            }
        }

        // The added odd steps were appended behind the original hits, while hitsInBar lists steps
        // in ascending order.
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

        // The bar is rotated right by 1 plus the whole part of three times the noise: 0.5 gives 2.
        // The hit on 0 then lands on step 2 and the one on 15 wraps to step 1. The accent travels
        // with the loud hit of 110.
        const auto shift = 1 - (int) std::trunc (selkor::seededUnitNoise (seed, 3500, 1, 0) * -3.0);
        EXPECT_EQ (f.hitsInBar ("hat", 1), (Steps { shift - 1, shift })) << seed;
        EXPECT_TRUE (f.run.track ("hat").accent[(size_t) (16 + shift)]) << seed;
        EXPECT_FALSE (f.run.track ("hat").accent[(size_t) (16 + shift - 1)]) << seed;
    }
}

namespace
{
    struct MuteInterruptCase { const char* value; int bars; juce::StringArray draws; std::vector<int> silent; };

    // The hat is the one possible target, since the kick is skeleton and the snare has no hits, so
    // the expectation holds for each seed.
    void checkMuteInterrupt (const MuteInterruptCase& c)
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

TEST (RhythmGrammarFills, MuteInterruptsSilenceATargetAfterTheFirstBar)
{
    // Reports count bars from 1, so "bar 2" is index 1. Two bars are too few for an interrupt, an
    // unreadable length falls back to one bar, and weight 0 switches it off.
    for (const auto& c : { MuteInterruptCase { "1", 3, { "mute interrupt: hat bar 2 x1" }, { 1 } },
                           MuteInterruptCase { "1", 2, {}, {} },
                           MuteInterruptCase { R"({"value": {"bars": ["x", "y"]}})", 3, { "mute interrupt: hat bar 2 x1" }, { 1 } },
                           MuteInterruptCase { R"({"w": 0})", 3, {}, {} } })
        checkMuteInterrupt (c);
}

TEST (RhythmGrammarFillsRobustness, HugeInterruptLengthsAreHeldToTheRun)
{
    // Starting at index 1 of three bars, two remain, so the length is cut to x2.
    for (const auto& c : { MuteInterruptCase { R"({"value": {"bars": [1e300, 1e300]}})", 3, { "mute interrupt: hat bar 2 x2" }, { 1, 2 } } })
        checkMuteInterrupt (c);
}

TEST (RhythmGrammarFills, TheFillConditionFlagKeepsHitsAndMarksThem)
{
    struct Case { const char* options; juce::StringArray draws; Steps keptInBar2; };

    // Under the flag, ratchet and permuteSurface are dropped from the draw. In the first case
    // nothing is left and the bar stays as it was. In the second, "out" is the sole remaining
    // option and is taken despite its weight of 0.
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
            // Without "beats" the removal covers the last two beats, steps 8 to 15. The hits on 8
            // and 12 stay and get mark 2, where added onsets get mark 1; silent steps stay
            // unmarked.
            const auto marked = ! c.draws.isEmpty() && j >= 8 && j % 4 == 0;
            EXPECT_EQ (f.run.track ("hat").fillMark[(size_t) (16 + j)], marked ? 2 : 0) << j;
            EXPECT_FALSE (f.run.track ("hat").ratchet[(size_t) (16 + j)]) << j;
        }
    }
}

TEST (RhythmGrammarFills, OnlyConditionContentsAreAllowedUnderTheFlag)
{
    struct Case { const char* option; bool allowed; };

    // The deciding key has to sit inside "value": removeRole directly on the option is refused, as
    // is a bare number. Without the flag, even those pass.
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

TEST (RhythmGrammarFills, TheRunNotesFillMarksOnConditionedHits)
{
    // Runs the full generator over two 16-step bars. The hat's hits fall on steps 8, 10, 12 and 14
    // of the bar, which the report counts from 1 as 9, 11, 13 and 15. All lie in the last two
    // beats, so each gets a fill mark, and that displaces the rule's own "notfirst" condition
    // because a hit has a single condition slot.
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
    EXPECT_TRUE (report.draws.contains ("hat: the fill mark keeps the condition slot on step 9, 11, 13, 15 (the rule's cnd is dropped there)"))
        << report.draws.joinIntoString ("\n");
}
