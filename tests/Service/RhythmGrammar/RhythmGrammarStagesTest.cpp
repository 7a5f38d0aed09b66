/*
 * Checks how a single stage turns parsed JSON into hits, mask weights and report lines, then
 * checks whole patterns generated from a style fixture. The stage tests build a run over one
 * shared style, plant source hits where needed, run a stage under an index and read back what it
 * left in the run. Where the outcome is random, the expected value is worked out again from
 * seededUnitNoise with the same seed and slot numbers. Changing a slot number in the generator
 * therefore breaks these tests even if the odds stay the same.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

namespace
{
    using Service::RhythmGrammar::anchorField;
    using Service::RhythmGrammar::runStage;
    using Service::RhythmGrammar::stageRoleNames;
    using Service::RhythmGrammar::StepMask;
    using selkor::test::parse;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;
    using selkor::test::stepsOf;
    using Steps = std::vector<int>;

    // Several rules leave nothing to chance: the clap's main velocity is 11 to 11, "allHats"
    // weighs all sixteen steps alike without a count, and "shape" and the orientation rules have
    // one option each. The others are even two-way choices that a single noise value settles.
    // Positions count four steps to the beat, so "1&" is step 2 and "2" is step 4.
    const char* const stagesStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]},
                  "clap": {"instrument": ["CP"], "velocity": {"main": [11, 11]}},
                  "hat": {"instrument": ["CH"]}, "perc": {"instrument": ["CB"]}},
        "rules": {
            "kicks": {"kind": "pattern", "onsets": ["1", "2", "3", "4"]},
            "allHats": {"kind": "positions", "weights": {"1": 1, "1e": 1, "1&": 1, "1a": 1, "2": 1, "2e": 1, "2&": 1, "2a": 1,
                                                         "3": 1, "3e": 1, "3&": 1, "3a": 1, "4": 1, "4e": 1, "4&": 1, "4a": 1}},
            "zero": {"kind": "field", "from": "kick", "onStroke": 0, "after": 0, "before": 0, "baseline": 0},
            "pairs": {"kind": "choice", "options": {"a": 1, "b": 1}},
            "pairs2": {"kind": "choice", "options": {"a": 1, "b": 1}},
            "onOrOff": {"kind": "positions", "weights": {"1": 1, "1&": 1}, "count": 1},
            "shape": {"kind": "choice", "options": {"x": {"onsets": ["1", "2"]}}},
            "shape.orientation": {"kind": "choice", "options": {"flip": 1}},
            "keep.orientation": {"kind": "choice", "options": {"keep": 1}}
        }})";

    void setExcluded (RhythmStageRun& run, const char* name)
    {
        run.track (name).excluded = true;
    }
}

// The single "role" comes first and the entries of "roles" follow in their own order. A "roles"
// that is a string and not an array adds nothing.
TEST (RhythmGrammarStages, StagesNameTheirRoleThenTheirRoles)
{
    struct Case { const char* stage; juce::StringArray names; };

    for (const auto& c : { Case { R"({"role": "kick", "roles": ["snare", "hat"]})", { "kick", "snare", "hat" } },
                           Case { R"({"roles": ["snare"]})", { "snare" } },
                           Case { R"({"role": "kick", "roles": "snare"})", { "kick" } },
                           Case { R"({})", {} } })
    {
        SCOPED_TRACE (c.stage);
        EXPECT_EQ (stageRoleNames (parseValid (c.stage)), c.names);
    }
}

// The stage carries work that would leave a trace: hits to draw, a choice to record and an unknown
// anchor mode to list. All of it staying absent shows that the condition is tested first.
TEST (RhythmGrammarStages, AFailingWhenChangesNothing)
{
    RhythmStageRun run (stagesStyle);
    runStage (*run, parseValid (R"({"when": {"hasRole": "kick"}, "role": "kick", "draw": "kicks", "rules": ["pairs"],
                                    "anchor": {"mode": "nonsense"}})"), 0);

    EXPECT_TRUE (run.hitSteps ("kick").empty());
    EXPECT_TRUE (run->drew.empty());
    EXPECT_TRUE (run.report.draws.isEmpty());
    EXPECT_TRUE (run.report.skipped.isEmpty());
}

TEST (RhythmGrammarStages, ExcludedAndUnknownRolesAreDropped)
{
    RhythmStageRun run (stagesStyle);
    setExcluded (run, "clap");
    runStage (*run, parseValid (R"({"roles": ["clap", "nobody", "perc"], "draw": "kicks"})"), 0);
    EXPECT_EQ (run.hitSteps ("perc"), (Steps { 0, 4, 8, 12 }));
    EXPECT_TRUE (run.hitSteps ("clap").empty());

    // With no role left the stage's onsets are stored under the rule id instead.
    RhythmStageRun bare (stagesStyle);
    setExcluded (bare, "clap");
    runStage (*bare, parseValid (R"({"roles": ["clap", "nobody"], "draw": "shape"})"), 0);
    EXPECT_EQ (stepsOf (bare->onsetSets["shape"]), (Steps { 0, 4 }));
    EXPECT_TRUE (bare.hitSteps ("clap").empty());
}

TEST (RhythmGrammarStages, AnAvoidAnchorKeepsTheRulesOffTheRole)
{
    // With equal weights and no count the rule fills each step it may use, so the kick's four
    // blocked steps leave twelve, whatever the seed.
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
    {
        RhythmStageRun run (stagesStyle, 16, seed);
        run.setHits ("kick", { 0, 3, 8, 12 });
        runStage (*run, parseValid (R"({"role": "hat", "anchor": {"mode": "avoid", "role": "kick"}, "draw": "allHats"})"), 1);
        EXPECT_EQ (run.hitSteps ("hat"), (Steps { 1, 2, 4, 5, 6, 7, 9, 10, 11, 13, 14, 15 }));
    }
}

TEST (RhythmGrammarStages, CopyAndSubsetAnchorsTakeTheSourcesSteps)
{
    RhythmStageRun run (stagesStyle);
    // The snare plays at 100 and the clap's range is fixed at 11, so the 11s below show that a
    // copy takes the steps but not the velocities.
    run.setHits ("snare", { 4, 12 }, 100);
    runStage (*run, parseValid (R"({"role": "clap", "anchor": {"mode": "copy", "role": "snare"}})"), 0);
    EXPECT_EQ (run.hitSteps ("clap"), (Steps { 4, 12 }));
    EXPECT_EQ (run.track ("clap").velocity[4], 11);
    EXPECT_EQ (run.track ("clap").velocity[12], 11);

    // Three source steps over 100 seeds make 300 chances at one half, so about 150 are kept. The
    // bounds after the loop prove that steps are both kept and dropped.
    int kept = 0;

    for (std::uint64_t seed = 1; seed <= 100; ++seed)
    {
        RhythmStageRun subset (stagesStyle, 16, seed);
        subset.setHits ("snare", { 2, 4, 12 });
        runStage (*subset, parseValid (R"({"role": "clap", "anchor": {"mode": "subset", "role": "snare"}})"), 3);

        Steps expected;
        const auto clapIndex = subset->roleIndex.at ("clap");

        // Each source step has its own draw, keyed by the seed, stage index 3, the clap's track
        // index and the step plus 900, so step 4 uses slot 904. A value below 0.5 keeps the step.
        for (const auto step : { 2, 4, 12 })
            if (0.5 > selkor::seededUnitNoise (seed, 3, clapIndex, step + 900))
                expected.push_back (step);

        kept += (int) expected.size();
        EXPECT_EQ (subset.hitSteps ("clap"), expected);
    }

    EXPECT_GT (kept, 100);
    EXPECT_LT (kept, 200);

    // A field's onsets copied onto the stage's roles.
    RhythmStageRun fromField (stagesStyle);
    // All weights of "zero" are 0, yet the perc gets step 6, the hit of the kick behind the field:
    // a copy takes the onsets and not the weights.
    fromField.setHits ("kick", { 6 });
    runStage (*fromField, parseValid (R"({"role": "perc", "anchor": {"mode": "copy", "field": "zero"}})"), 0);
    EXPECT_EQ (fromField.hitSteps ("perc"), (Steps { 6 }));
}

TEST (RhythmGrammarStages, ALockCopiesAFewSourceStepsThenLeansAway)
{
    struct Case { const char* anchor; size_t locked; };

    // Without a count two steps are locked. A count of 9 stops at the four hits the kick has, and
    // 0 locks none.
    for (const auto& c : { Case { R"({"mode": "lock", "role": "kick"})", 2 },
                           Case { R"({"mode": "lock", "role": "kick", "count": 3})", 3 },
                           Case { R"({"mode": "lock", "role": "kick", "count": 9})", 4 },
                           Case { R"({"mode": "lock", "field": "kicks", "count": 0})", 0 } })
    {
        for (std::uint64_t seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE (juce::String (c.anchor) + " seed " + juce::String ((int) seed));
            RhythmStageRun run (stagesStyle, 16, seed);
            run.setHits ("kick", { 0, 4, 8, 12 });
            runStage (*run, parseValid (juce::String (R"({"role": "perc", "anchor": )") + c.anchor + "}"), 0);

            const auto perc = run.hitSteps ("perc");
            EXPECT_EQ (perc.size(), c.locked);

            for (const auto step : perc)
                EXPECT_EQ (step % 4, 0);
        }
    }

    // Against the kick's default field the downbeat weighs 0.05 and the "&" 0.8.
    for (std::uint64_t seed = 1; seed <= 60; ++seed)
    {
        RhythmStageRun run (stagesStyle, 16, seed);
        run.setHits ("kick", { 0, 4, 8, 12 });
        runStage (*run, parseValid (R"({"role": "hat", "anchor": {"mode": "lock", "role": "kick", "count": 0}, "draw": "onOrOff"})"), 0);

        // The field is 1 on the downbeat and 0.2 on the "&"; 1 minus it, with a floor of 0.05,
        // gives weights that sum to 0.85. A noise value of 0.04 scales to 0.034 and takes step 0,
        // while 0.5 scales to 0.425 and takes step 2.
        const auto first = selkor::seededUnitNoise (seed, 0, run->roleIndex.at ("hat"), 600) * 0.85 <= 0.05;
        EXPECT_EQ (run.hitSteps ("hat"), first ? Steps { 0 } : Steps { 2 });
    }
}

TEST (RhythmGrammarStages, AnchorsThatCannotActAreListed)
{
    struct Case { const char* stage; const char* line; };

    // The label uses the stage's id, or the index passed to runStage if it has none. The brackets
    // hold the mode and the source, and a field is named in preference to a role. Avoid and subset
    // work with a role in the tests above but are listed when given a field.
    for (const auto& c : { Case { R"({"id": "hats", "role": "hat", "anchor": {"mode": "wobble", "role": "kick"}})", "stage hats anchor (wobble, kick)" },
                           Case { R"({"role": "hat", "anchor": {}})", "stage 3 anchor (no mode)" },
                           Case { R"({"role": "hat", "anchor": {"mode": "avoid", "field": "zero"}})", "stage 3 anchor (avoid, zero)" },
                           Case { R"({"role": "hat", "anchor": {"mode": "subset", "field": "zero"}})", "stage 3 anchor (subset, zero)" },
                           Case { R"({"role": "hat", "anchor": {"role": "kick", "field": "zero"}})", "stage 3 anchor (no mode, zero)" } })
    {
        SCOPED_TRACE (c.stage);
        RhythmStageRun run (stagesStyle);
        const auto stage = parseValid (c.stage);
        runStage (*run, stage, 3);
        // The repeat must not add the line again, as the list is expected to hold exactly one
        // entry.
        runStage (*run, stage, 3);
        EXPECT_EQ (run.report.skipped, juce::StringArray (c.line));
    }
}

TEST (RhythmGrammarStages, FieldAnchorsScaleTheMaskWeights)
{
    struct Case { const char* field; bool against; std::vector<double> weights; };

    const std::vector<double> kickField { 1, 0.45, 0.2, 0.35, 1, 0.45, 0.2, 0.35, 1, 0.45, 0.2, 0.35, 1, 0.45, 0.2, 0.35 };
    std::vector<double> kickAgainst;

    // Leaning against a field turns 0.45 into 0.55, and 1 into 0.05 and not 0, so a step on a hit
    // stays possible.
    for (const auto w : kickField)
        kickAgainst.push_back (std::max (1.0 - w, 0.05));

    // An all-zero field and an unknown name both act like a field of ones: 1 when leaning towards
    // it, and max (1 - 1, 0.05) when leaning against it.
    for (const auto& c : { Case { "zero", false, std::vector<double> (16, 1.0) },
                           Case { "zero", true, std::vector<double> (16, 0.05) },
                           Case { "kick", false, kickField },
                           Case { "kick", true, kickAgainst },
                           Case { "nothing", false, std::vector<double> (16, 1.0) },
                           Case { "nothing", true, std::vector<double> (16, 0.05) } })
    {
        SCOPED_TRACE (juce::String (c.field) + (c.against ? " against" : " for"));
        RhythmStageRun run (stagesStyle);
        run.setHits ("kick", { 0, 4, 8, 12 });

        StepMask mask;
        // A block that is already set must survive, since anchorField is expected to touch the
        // weights alone.
        mask.blocked[3] = true;
        anchorField (*run, c.field, mask, c.against);

        EXPECT_FALSE (mask.inUse);
        EXPECT_TRUE (mask.blocked[3]);
        ASSERT_EQ (mask.weights.size(), c.weights.size());

        for (size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR (mask.weights[i], c.weights[i], 1e-12) << i;
    }
}

TEST (RhythmGrammarStages, RepairPassesSaltTheStagesRules)
{
    for (std::uint64_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        RhythmStageRun run (stagesStyle, 16, seed);
        run->repairPass = 1;
        runStage (*run, parseValid (R"({"draw": "pairs", "rules": ["pairs2"]})"), 2);

        // Two equal options split at one half: a noise value of 0.3 doubles to 0.6 and picks "a",
        // 0.7 doubles to 1.4 and picks "b".
        const auto pick = [seed] (int a) { return juce::String (selkor::seededUnitNoise (seed, a, 0, 701) * 2 <= 1 ? "a" : "b"); };
        // Stage 2 in repair pass 1 draws under 102, and the first entry of "rules" ten further on,
        // under 112. Without the pass in the key, a repeated stage would draw the same options
        // again.
        EXPECT_EQ (run->drew["pairs"], pick (102));
        EXPECT_EQ (run->drew["pairs2"], pick (112));
    }
}

TEST (RhythmGrammarStages, AFlipTurnsTheDrawnOnsetsHalfABar)
{
    RhythmStageRun run (stagesStyle);
    run.setHits ("kick", { 0 });
    run->fieldCache["kick"] = std::vector<double> (16, 3.0);
    runStage (*run, parseValid (R"({"draw": "shape", "rules": ["shape.orientation", "keep.orientation", "gone.orientation"]})"), 0);

    // Half of the sixteen-step bar is 8, so 0 and 4 move to 8 and 12. The "keep" entry and the
    // unknown rule after the flip do not turn them back.
    EXPECT_EQ (stepsOf (run->onsetSets["shape"]), (Steps { 8, 12 }));
    EXPECT_TRUE (run->fieldCache.empty());
    EXPECT_EQ (run->drew["shape.orientation"], "flip");
    EXPECT_EQ (run->drew["keep.orientation"], "keep");

    // An orientation that drew nothing still has its entry.
    ASSERT_EQ (run->drew.count ("gone.orientation"), 1u);
    // Reading through operator[] would create a missing entry, so the count has to be checked
    // before this line.
    EXPECT_EQ (run->drew["gone.orientation"], "");

    // Keeping the orientation, or flipping with no stored set, leaves the cache alone.
    RhythmStageRun kept (stagesStyle);
    kept->fieldCache["kick"] = std::vector<double> (16, 3.0);
    runStage (*kept, parseValid (R"({"draw": "shape", "rules": ["keep.orientation"]})"), 0);
    // This flip belongs to a stage that draws "kicks", so the "shape" set stored by the stage
    // before it stays where it was.
    runStage (*kept, parseValid (R"({"draw": "kicks", "rules": ["shape.orientation"]})"), 0);
    EXPECT_EQ (stepsOf (kept->onsetSets["shape"]), (Steps { 0, 4 }));
    EXPECT_EQ (kept->fieldCache.count ("kick"), 1u);
}

namespace
{
    juce::var fourOnTheFloorStyle()
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/RhythmGrammar/four-on-the-floor.style.json");
        return selkor::test::parseValid (file.loadFileAsString());
    }

    // Returns a reference into the caller's vector, which the clap check needs to work out an
    // index from the address. An unknown name records a failure and falls back to the first track,
    // so the vector must not be empty.
    const Service::RhythmGrammar::RoleTrack& trackNamed (const std::vector<Service::RhythmGrammar::RoleTrack>& tracks,
                                                         const juce::String& name)
    {
        const auto found = std::find_if (tracks.begin(), tracks.end(), [&name] (const auto& t) { return t.name == name; });
        EXPECT_NE (found, tracks.end()) << name;
        return found != tracks.end() ? *found : tracks.front();
    }

    // Positions count from the start of the bar: for bar 2, steps 32 to 47 come back as 0 to 15.
    Steps hitsInBar (const Service::RhythmGrammar::RoleTrack& track, int bar)
    {
        Steps steps;

        for (int i = 0; i < 16; ++i)
            if (track.hit[(size_t) (bar * 16 + i)])
                steps.push_back (i);

        return steps;
    }
}

TEST (RhythmGrammarStages, AFourOnTheFloorStylePlaysEndToEnd)
{
    const auto style = fourOnTheFloorStyle();
    // Counted over two lengths times 200 seeds, 400 runs in all. The bounds at the end require the
    // role pick to drop the clap in some runs and keep it in others.
    int clapsExcluded = 0;

    for (const auto steps : { 16, 64 })
    {
        for (std::uint64_t seed = 1; seed <= 200; ++seed)
        {
            SCOPED_TRACE (juce::String (steps) + " steps, seed " + juce::String ((int) seed));
            Service::RhythmGrammar::Params params;
            params.steps = steps;
            params.seed = seed;
            std::vector<Service::RhythmGrammar::RoleTrack> tracks;
            Service::RhythmGrammar::Report report;

            ASSERT_TRUE (Service::RhythmGrammar::generate (style, params, tracks, report)) << report.error;
            // An excluded role keeps its track and is only flagged, so the size is five in each
            // run.
            ASSERT_EQ (tracks.size(), 5u);

            const auto& kick = trackNamed (tracks, "kick");
            const auto& snare = trackNamed (tracks, "snare");
            const auto& hat = trackNamed (tracks, "hat");

            for (int bar = 0; bar < steps / 16; ++bar)
            {
                EXPECT_EQ (hitsInBar (kick, bar), (Steps { 0, 4, 8, 12 }));
                EXPECT_EQ (hitsInBar (snare, bar), (Steps { 4, 12 }));

                const auto hats = hitsInBar (hat, bar);
                EXPECT_GE (hats.size(), 4u);
                EXPECT_LE (hats.size(), 8u);

                for (const auto step : hats)
                    EXPECT_NE (step % 4, 0) << step;
            }

            // The clap doubles every full-chance snare hit of velocity 50 or more with its own
            // range, whether or not the role pick left the clap in the run.
            const auto& clap = trackNamed (tracks, "clap");
            const auto clapIndex = (int) (&clap - tracks.data());
            clapsExcluded += clap.excluded ? 1 : 0;

            for (int i = 0; i < 16; ++i)
            {
                const auto doubled = snare.hit[(size_t) i] && snare.probability[(size_t) i] >= 100 && snare.velocity[(size_t) i] >= 50;
                EXPECT_EQ (clap.hit[(size_t) i], doubled) << i;

                if (doubled)
                {
                    // The velocity spreads over 60 to 70: a noise value of 0.25 gives 62.5, which
                    // lround takes to 63. The track index is part of the key, so it must be the
                    // clap's real place in the vector.
                    const auto u = selkor::seededUnitNoise (seed, 7, clapIndex, i + 100);
                    EXPECT_EQ (clap.velocity[(size_t) i], std::lround (60 + 10 * u)) << i;
                }
            }

            std::vector<Service::RhythmGrammar::RoleTrack> again;
            Service::RhythmGrammar::Report againReport;
            ASSERT_TRUE (Service::RhythmGrammar::generate (style, params, again, againReport));

            for (size_t t = 0; t < tracks.size(); ++t)
            {
                EXPECT_EQ (again[t].hit, tracks[t].hit);
                EXPECT_EQ (again[t].velocity, tracks[t].velocity);
                EXPECT_EQ (again[t].excluded, tracks[t].excluded);
            }

            EXPECT_EQ (againReport.draws, report.draws);
        }
    }

    EXPECT_GT (clapsExcluded, 0);
    EXPECT_LT (clapsExcluded, 400);
}

TEST (RhythmGrammarStagesRobustness, HostileStagesStayInsideTheBar)
{
    // Covers numbers far outside an int, a keep share above one, values of the wrong type, and a
    // field that names the very role being filled.
    for (const auto* stage : { R"({"role": "perc", "anchor": {"mode": "lock", "role": "kick", "count": 1e300}})",
                               R"({"role": "perc", "anchor": {"mode": "lock", "role": "kick", "count": {"lo": -1e300, "hi": 1e300}}})",
                               R"({"role": "perc", "anchor": {"mode": "subset", "role": "kick", "keep": 1e300}})",
                               R"({"role": 5, "roles": [null, {"a": 1}, "perc"], "draw": 7, "rules": [1e300, null, "kicks"], "id": []})",
                               R"({"role": "perc", "anchor": {"mode": "for", "field": "perc"}, "draw": "allHats"})" })
    {
        SCOPED_TRACE (stage);
        RhythmStageRun run (stagesStyle, 16, 5);
        run.setHits ("kick", { 0, 4, 8, 12 });
        runStage (*run, parseValid (stage), 7);

        const auto& perc = run.track ("perc");

        // The track has room for more steps than the 16 in use, so a write past the bar would not
        // fail by itself and has to be looked for.
        for (int i = 16; i < Service::RhythmGrammar::RoleTrack::maximumSteps; ++i)
            EXPECT_FALSE (perc.hit[(size_t) i]) << i;

        // A stage may leave the perc silent and still pass, but a hit it places needs a velocity
        // from 1 to 127.
        for (const auto step : run.hitSteps ("perc"))
            EXPECT_TRUE (perc.velocity[(size_t) step] >= 1 && perc.velocity[(size_t) step] <= 127);
    }
}
