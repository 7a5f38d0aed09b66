/*
 * Checks three steps that shape a rhythm: choosing the roles a rule acts on, contouring velocities
 * and nudging hits off the grid. A fixture builds a run with fixed hits, applies one JSON rule and
 * leaves the outcome in the tracks and the report. Expected nudges are not stored numbers: the
 * tests call the same seeded noise with the same seed, salt, index and lane, so a change in how
 * those arguments are used breaks them. Steps count from zero in bars of sixteen.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"
#include "Support/RhythmBarsRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;

    // The style has no ride, so a test can name a role that the run does not know.
    const char* const shapingStyle = R"({"roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]},
                                                   "hat": {"instrument": ["CH"]}, "perc": {"instrument": ["CB"]}}})";

    struct ShapingRun : selkor::test::RhythmBarsRun
    {
        explicit ShapingRun (int bars = 1, std::uint64_t seed = 1)
            : RhythmBarsRun (shapingStyle, bars, seed)
        {
            // Kick is the only skeleton role, which shows whether a rule leaves skeletons out.
            run.track ("kick").skeleton = true;
        }

        /** Hits on the given steps of every bar. */
        void setHits (const juce::String& name, std::initializer_list<int> steps, int velocity = 100)
        {
            auto& track = run.track (name);

            for (int bar = 0; bar < shape.bars; ++bar)
            {
                for (const auto step : steps)
                {
                    // Tracks are flat over all bars: step 4 of the second bar sits at 1 * 16 + 4 =
                    // 20.
                    track.hit[(size_t) (bar * 16 + step)] = true;
                    track.velocity[(size_t) (bar * 16 + step)] = velocity;
                    track.probability[(size_t) (bar * 16 + step)] = 100;
                }
            }

            track.active = true;
        }

        void contour (const char* rule) { applyContour (*run, { "shape.rule", parseValid (rule) }, shape); }

        // The salt selects the noise stream, so an expectation that recomputes a draw has to use
        // the same one, 4660 unless the test passes another.
        void nudge (const char* rule, int salt = 4660) { applyNudge (*run, { "push.rule", parseValid (rule) }, shape, salt); }
    };
}

// Perc is active but excluded, so a wildcard does not return it, yet naming it does. An empty list
// acts like a missing one, and a star in the list brings in the whole set, still without skeletons
// when those are left out. Named roles skip these filters: kick comes back despite its skeleton
// flag, and so does the unknown ride. Names from roles precede the one in role, and repeats are
// dropped.
TEST (RhythmGrammarNudges, TargetRolesNameTheRulesRolesOrEveryRoleTakingPart)
{
    struct Case { const char* rule; bool leaveOutSkeletons; const char* names; };

    for (const auto& c : { Case { R"({})", true, "snare,hat" },
                           Case { R"({})", false, "kick,snare,hat" },
                           Case { R"({"roles": []})", true, "snare,hat" },
                           Case { R"({"roles": ["hat", "*"]})", true, "snare,hat" },
                           Case { R"({"role": "*"})", false, "kick,snare,hat" },
                           Case { R"({"roles": ["kick", "ride"], "role": "kick"})", true, "kick,ride" },
                           Case { R"({"roles": ["hat", "hat"], "role": "snare"})", true, "hat,snare" },
                           Case { R"({"role": "perc"})", true, "perc" } })
    {
        SCOPED_TRACE (c.rule);
        ShapingRun e;
        e.setHits ("kick", { 0 });
        e.setHits ("snare", { 4 });
        e.setHits ("hat", { 2 });
        e.setHits ("perc", { 6 });
        e.run.track ("perc").excluded = true;

        EXPECT_EQ (targetRoles (*e.run, parseValid (c.rule), c.leaveOutSkeletons).joinIntoString (","), c.names);
    }
}

// The shape's factor lies between 1 - depth and 1. For the saw at depth 0.5, step 12 of a one-bar
// period gives 0.5 + 0.5 * 12 / 16 = 0.875, so 100 becomes 87.5 and rounds to 88. A depth of 3
// acts as 1, and a hit scaled to 0 still ends at velocity 1.
TEST (RhythmGrammarNudges, ContourShapesScaleVelocitiesOverThePeriod)
{
    struct Case { const char* rule; std::vector<std::pair<int, int>> velocities; };

    // The five-entry list wraps: step 12 reads entry 12 % 5 = 2, whose factor 3 is capped at 127,
    // and step 16 reads entry 1 for 50. Step 8 meets the entry that is no number and keeps its
    // 100. In the last case the empty list gives way to the shape.
    for (const auto& c : { Case { R"({"shape": "triangle", "depth": 0.4, "periodBars": 1})", { { 0, 60 }, { 4, 80 }, { 8, 100 }, { 12, 80 }, { 16, 60 }, { 24, 100 } } },
                           Case { R"({"shape": "saw", "depth": 0.5})", { { 0, 50 }, { 8, 75 }, { 12, 88 }, { 16, 50 } } },
                           Case { R"({"shape": "swell", "depth": 1})", { { 0, 1 }, { 4, 50 }, { 8, 100 } } },
                           Case { R"({"shape": "saw", "depth": 0.5, "periodBars": 2})", { { 0, 50 }, { 16, 75 }, { 24, 88 } } },
                           Case { R"({"shape": "saw", "depth": 3})", { { 0, 1 }, { 8, 50 } } },
                           Case { R"({"shape": "saw", "depth": 0.5, "periodBars": 1e300})", { { 0, 50 }, { 8, 50 } } },
                           Case { R"({"shape": "saw", "depth": 0.5, "periodBars": -2})", { { 0, 50 }, { 8, 50 } } },
                           // The list runs over the steps, not the hits.
                           Case { R"({"contour": [1.2, 0.5, 3, "x", 1]})", { { 0, 120 }, { 4, 100 }, { 8, 100 }, { 12, 127 }, { 16, 50 } } },
                           Case { R"({"contour": [], "shape": "saw", "depth": 0})", { { 0, 100 }, { 8, 100 } } } })
    {
        SCOPED_TRACE (c.rule);
        ShapingRun e (2);
        e.setHits ("hat", { 0, 4, 8, 12 });
        e.contour (c.rule);

        for (const auto& [step, velocity] : c.velocities)
            EXPECT_EQ (e.run.track ("hat").velocity[(size_t) step], velocity) << "step " << step;

        // Four hits in two bars make 8, counted even when depth 0 leaves their velocity as it was.
        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "shape.rule: velocity contoured on 8 hits" }));
    }
}

TEST (RhythmGrammarNudges, ContoursAccentFromTheirThreshold)
{
    struct Case { const char* rule; int velocity; bool accented; };

    for (const auto& c : { Case { R"({"contour": [1.2], "accentAt": 1.2})", 96, true },
                           Case { R"({"contour": [1.2]})", 96, false },
                           Case { R"({"contour": [1.2], "accentAt": 1.3})", 96, false },
                           Case { R"({"contour": [5], "accentAt": 2})", 127, true } })
    {
        SCOPED_TRACE (c.rule);
        ShapingRun e;
        e.setHits ("snare", { 4, 12 }, 80);
        e.contour (c.rule);

        for (const auto step : { 4, 12 })
        {
            EXPECT_EQ (e.run.track ("snare").velocity[(size_t) step], c.velocity);
            EXPECT_EQ (e.run.track ("snare").accent[(size_t) step], c.accented);
        }
    }
}

// A star overrides the name beside it: with both the star and kick listed, the set is expanded
// without skeletons and the kick keeps its 100. Named without a star, it is shaped.
TEST (RhythmGrammarNudges, ContoursLeaveSkeletonRolesAloneUnlessNamed)
{
    struct Case { const char* rule; bool kickShaped; bool snareShaped; int hits; };

    for (const auto& c : { Case { R"({"contour": [0.5]})", false, true, 2 },
                           Case { R"({"contour": [0.5], "roles": ["*", "kick"]})", false, true, 2 },
                           Case { R"({"contour": [0.5], "role": "kick"})", true, false, 1 },
                           Case { R"({"contour": [0.5], "roles": ["kick", "snare"]})", true, true, 3 } })
    {
        SCOPED_TRACE (c.rule);
        ShapingRun e;
        e.setHits ("kick", { 0 });
        e.setHits ("snare", { 4, 12 });
        e.contour (c.rule);

        EXPECT_EQ (e.run.track ("kick").velocity[0], c.kickShaped ? 50 : 100);
        EXPECT_EQ (e.run.track ("snare").velocity[4], c.snareShaped ? 50 : 100);
        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "shape.rule: velocity contoured on " + juce::String (c.hits)
                                                            + (c.hits == 1 ? " hit" : " hits") }));
    }
}

// An unusable rule leaves velocity and timing alone and gives its reason under skipped. A nudge
// needs a list with two ends, so 5 and [5] are both turned down.
TEST (RhythmGrammarNudges, RulesWithoutTheirValuesAreNotCarried)
{
    struct Case { const char* rule; bool contour; const char* skipped; };

    for (const auto& c : { Case { R"({})", true, "shape.rule (a contour needs `contour` or `shape`)" },
                           Case { R"({"contour": [], "shape": 3})", true, "shape.rule (a contour needs `contour` or `shape`)" },
                           Case { R"({"contour": 1.2})", true, "shape.rule (a contour needs `contour` or `shape`)" },
                           Case { R"({})", false, "push.rule (a nudge needs `ms`)" },
                           Case { R"({"ms": [5]})", false, "push.rule (a nudge needs `ms`)" },
                           Case { R"({"ms": 5})", false, "push.rule (a nudge needs `ms`)" } })
    {
        SCOPED_TRACE (c.rule);
        ShapingRun e;
        e.setHits ("snare", { 4 });

        // The rule runs twice because its reason may appear in the report only once.
        for (int repeat = 0; repeat < 2; ++repeat)
            c.contour ? e.contour (c.rule) : e.nudge (c.rule);

        EXPECT_EQ (e.run.report.skipped, juce::StringArray ({ c.skipped }));
        EXPECT_TRUE (e.run.report.draws.isEmpty());
        EXPECT_EQ (e.run.track ("snare").velocity[4], 100);
        EXPECT_EQ (e.run.track ("snare").timingMs[4], 0.0);
    }
}

// With positions selected, the slot within the bar indexes the noise, so steps 3 and 19 share one
// draw. A draw of 0.25 would give 0.25 * 20 - 10 = -5 ms.
TEST (RhythmGrammarNudges, PositionNudgesGiveEverySlotItsOwnOffset)
{
    {
        ShapingRun e (2, 5);
        e.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
        e.nudge (R"({"ms": [-10, 10], "select": "positions"})", 4661);

        const auto& hat = e.run.track ("hat");
        std::set<double> distinct;

        for (int j = 0; j < 32; ++j)
        {
            const auto expected = selkor::seededUnitNoise (5, 4661, j % 16, 0) * 20.0 - 10.0;
            EXPECT_DOUBLE_EQ (hat.timingMs[(size_t) j], expected) << "step " << j;
            EXPECT_DOUBLE_EQ (hat.timingDrawnMs[(size_t) j], expected) << "step " << j;
            EXPECT_GE (expected, -10.0);
            EXPECT_LE (expected, 10.0);
            distinct.insert (expected);
        }

        EXPECT_EQ (distinct.size(), 16u);
        EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "push.rule: 32 hits placed off the grid" }));
    }
}

// The number of picks stays between 1 and the number of candidates: a count of 3 with two
// candidates gives 2, and 0 or -1e300 gives 1. Beats become slots, so 1, 3 and 2& turn into 0, 8
// and 6, while x is dropped. Without a from list, the hits of the targeted roles supply the slots.
// A repeated beat stays in twice and is twice as likely to be picked.
TEST (RhythmGrammarNudges, StepNudgesPickSlotsFromTheirCandidates)
{
    struct Case { const char* rule; std::vector<int> candidates; int picks; };

    for (const auto& c : { Case { R"({"ms": [2, 6], "from": ["1", "3"], "count": 3, "select": "steps"})", { 0, 8 }, 2 },
                           Case { R"({"ms": [2, 6], "from": ["1", "3", "3"], "count": 0, "select": "other"})", { 0, 8, 8 }, 1 },
                           Case { R"({"ms": [2, 6], "from": ["1", "x", "2&"], "count": {"lo": 2, "hi": 2}})", { 0, 6 }, 2 },
                           Case { R"({"ms": [2, 6], "count": 1e300})", { 0, 4, 6, 8, 12 }, 5 },
                           Case { R"({"ms": [2, 6], "count": -1e300, "roles": ["snare"]})", { 4, 12 }, 1 } })
    {
        SCOPED_TRACE (c.rule);

        for (std::uint64_t seed = 1; seed <= 6; ++seed)
        {
            ShapingRun e (2, seed);
            e.setHits ("kick", { 0, 8 });
            e.setHits ("snare", { 4, 12 });
            e.setHits ("hat", { 0, 4, 6, 8, 12 });
            e.nudge (c.rule);

            std::map<int, double> offsets;

            // Lane 1 chooses the slot and lane 2 its offset. When two picks hit the same slot, the
            // later offset replaces the earlier one and is not added to it.
            for (int i = 0; i < c.picks; ++i)
            {
                const auto n = (int) c.candidates.size();
                // A draw of 0.7 with three candidates truncates 2.1 to index 2. The remainder
                // would bring a draw of 1 back to index 0.
                const auto slot = c.candidates[(size_t) ((int) std::trunc (selkor::seededUnitNoise (seed, 4660, i, 1) * n) % n)];
                offsets[slot] = selkor::seededUnitNoise (seed, 4660, i, 2) * 4.0 + 2.0;
            }

            int placed = 0;

            for (const auto* name : { "kick", "snare", "hat" })
            {
                const auto& track = e.run.track (name);
                // Only the rule with roles is limited to the snare. The others move the kick too,
                // since nudges do not leave skeletons out as contours do.
                const auto targeted = juce::String (c.rule).contains ("roles") ? juce::String (name) == "snare" : true;

                for (int j = 0; j < 32; ++j)
                {
                    const auto found = offsets.find (j % 16);
                    const auto expected = targeted && track.hit[(size_t) j] && found != offsets.end() ? found->second : 0.0;
                    EXPECT_DOUBLE_EQ (track.timingMs[(size_t) j], expected) << name << " step " << j;
                    EXPECT_DOUBLE_EQ (track.timingDrawnMs[(size_t) j], expected) << name << " step " << j;
                    placed += expected != 0.0 ? 1 : 0;
                }
            }

            EXPECT_EQ (e.run.report.draws, juce::StringArray ({ "push.rule: " + juce::String (placed)
                                                                + (placed == 1 ? " hit placed" : " hits placed") + " off the grid" }));
        }
    }
}

TEST (RhythmGrammarNudges, NudgesWithoutCandidatesDoNothing)
{
    ShapingRun e (2);
    // The snare sounds only in the second bar.
    e.run.track ("snare").hit[20] = true;
    // Candidate slots come from the first bar, so a hit at step 20 alone gives the rule nothing to
    // pick. The rule is not reported as skipped either.
    e.run.track ("snare").active = true;
    e.setHits ("hat", { 0, 4 });

    e.nudge (R"({"ms": [5, 5], "role": "snare"})");

    EXPECT_TRUE (e.run.report.draws.isEmpty());
    EXPECT_TRUE (e.run.report.skipped.isEmpty());
    EXPECT_EQ (e.run.track ("snare").timingMs[20], 0.0);
    EXPECT_EQ (e.run.track ("hat").timingMs[0], 0.0);
}

TEST (RhythmGrammarNudges, NudgeRangesReadLoAndHi)
{
    struct Case { const char* ms; double offset; };

    // Equal ends cancel the noise, which allows exact numbers here. A low end that is no number
    // counts as 0, and for [3, null, 9] neither the null nor the third entry widens the range
    // beyond 3.
    for (const auto& c : { Case { "[7, 7]", 7.0 }, Case { "[\"x\", 0]", 0.0 }, Case { "[\"x\", \"y\"]", 0.0 },
                           Case { "[3, null, 9]", 3.0 }, Case { "[-4, -4]", -4.0 } })
    {
        SCOPED_TRACE (c.ms);
        ShapingRun e;
        e.setHits ("snare", { 4 });
        // Earlier offsets stay: nudges add to what the looseness step wrote.
        e.run.track ("snare").timingMs[4] = 1.5;
        // The two starting values differ to show that the offset is added to each array
        // separately, not copied across.
        e.run.track ("snare").timingDrawnMs[4] = -1.5;

        e.nudge ((juce::String (R"({"select": "positions", "ms": )") + c.ms + "}").toRawUTF8());

        EXPECT_DOUBLE_EQ (e.run.track ("snare").timingMs[4], 1.5 + c.offset);
        EXPECT_DOUBLE_EQ (e.run.track ("snare").timingDrawnMs[4], -1.5 + c.offset);
    }
}

// Such numbers overflow as soon as they are combined: 1e308 - (-1e308) is already infinite. Hits
// still have to keep a velocity from 1 to 127, and offsets have to stay finite and bounded.
TEST (RhythmGrammarNudgesRobustness, HugeDocumentNumbersKeepVelocitiesAndOffsetsInRange)
{
    for (const auto* rule : { R"({"shape": "saw", "periodBars": 1e308, "depth": 1e308, "accentAt": -1e308})",
                              R"({"shape": "triangle", "periodBars": -1e308, "depth": -1e308})",
                              R"({"contour": [1e308, -1e308, 2.5e-308]})" })
    {
        SCOPED_TRACE (rule);
        ShapingRun e (8);
        e.setHits ("hat", { 0, 3, 8, 13 });
        e.contour (rule);

        for (int j = 0; j < 128; ++j)
        {
            EXPECT_GE (e.run.track ("hat").velocity[(size_t) j], e.run.track ("hat").hit[(size_t) j] ? 1 : 0);
            EXPECT_LE (e.run.track ("hat").velocity[(size_t) j], 127);
        }
    }

    for (const auto* rule : { R"({"ms": [-1e308, 1e308], "count": 1e308, "from": ["1", "3"]})",
                              R"({"ms": [1e308, -1e308], "select": "positions"})",
                              R"({"ms": [0, 1], "count": {"lo": 1e308, "hi": 1e308}})",
                              R"({"ms": [0, 1], "count": {"options": {"1e308": 1, "-1e308": 1}}})" })
    {
        SCOPED_TRACE (rule);
        ShapingRun e (8);
        e.setHits ("hat", { 0, 3, 8, 13 });
        e.nudge (rule);

        for (int j = 0; j < 128; ++j)
        {
            EXPECT_TRUE (std::isfinite (e.run.track ("hat").timingMs[(size_t) j]));
            EXPECT_LE (std::abs (e.run.track ("hat").timingMs[(size_t) j]), 1.0e6);
        }
    }
}

// At looseness 0 the looseness step overwrites the timing with zero, so neither the 3 ms filled in
// beforehand nor the role's mean of 8 remains. It has to run before the nudge, because in the
// other order it would wipe the nudges out.
TEST (RhythmGrammarNudges, AtLoosenessZeroTheWrittenOffsetsAreTheNudges)
{
    ShapingRun e (2, 9);
    e.setHits ("snare", { 4, 12 });
    e.run->params.macros["looseness"] = 0;
    e.run->roles.getDynamicObject()->setProperty ("snare", parseValid (R"({"timing": {"mean": 8, "sigma": 5, "freezeSigma": true}})"));
    e.run.track ("snare").timingMs.fill (3.0);

    applyLooseness (*e.run, e.shape);
    e.nudge (R"({"ms": [-10, 10], "select": "positions"})");

    const auto& snare = e.run.track ("snare");

    for (int j = 0; j < 32; ++j)
    {
        const auto nudged = snare.hit[(size_t) j] ? selkor::seededUnitNoise (9, 4660, j % 16, 0) * 20.0 - 10.0 : 0.0;
        EXPECT_DOUBLE_EQ (snare.timingMs[(size_t) j], nudged) << "step " << j;
        EXPECT_DOUBLE_EQ (snare.timingDrawnMs[(size_t) j], nudged) << "step " << j;
    }
}
