/*
 * Checks the constraints that work on the drawn bar, such as a cap on the number of roles or a ban
 * on swing, and the biases that scale rule values by macros. Most tests draw a fixed bar by hand,
 * write constraint rules into the context's table and their ids into the style's entry, then call
 * applyConstraints and look at which roles still play. One test goes through generate instead, to
 * pin the order of grid feel and constraints. The last one calls applyBiases and makes sure that
 * the style itself stays as it was.
 */
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;

    /** Six drum roles in track order (kick and tom skeleton roles, clap idle) and a melodic
        bass; the constraints under test are added by each test. */
    const char* const constraintsStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}, "hat": {"instrument": ["CH"]},
                  "clap": {"instrument": ["CP"]}, "perc": {"instrument": ["CB"]}, "tom": {"instrument": ["LT"]},
                  "bass": {"sequencer": "melodic"}},
        "rules": {}})";

    /** Every drum role but the clap plays; kick and tom are skeleton roles. */
    void drawConstraintBar (RhythmStageRun& run)
    {
        for (const auto* name : { "kick", "snare", "hat", "perc", "tom" })
            run.setHits (name, { 0, 8 });

        run.track ("kick").skeleton = true;
        run.track ("tom").skeleton = true;
    }

    // Rule i is stored under id i, while the entry lists the ids as given, repeats included. The
    // rules go into the context's table and the list into the style, because applyConstraints
    // needs both. Call it before applyConstraints.
    void useConstraints (RhythmStageRun& run, const juce::StringArray& ids, const juce::StringArray& rules)
    {
        // The pointer leads to the table the context itself holds, so the properties set here are
        // seen by the run.
        auto* table = run->rules.getDynamicObject();

        for (int i = 0; i < rules.size(); ++i)
            table->setProperty (ids[i], parseValid (rules[i]));

        juce::Array<juce::var> list;

        for (const auto& id : ids)
            list.add (id);

        auto entry = parseValid ("{}");
        entry.getDynamicObject()->setProperty ("constraints", list);
        run.style.getDynamicObject()->setProperty ("entry", entry);
    }

    // Gives the names in track order, which the expected lists have to follow.
    juce::StringArray playingRoles (RhythmStageRun& run)
    {
        juce::StringArray names;

        for (const auto& track : run.tracks)
            if (track.active && ! track.excluded)
                names.add (track.name);

        return names;
    }
}

TEST (RhythmGrammarConstraints, MaxRolesClearsTheNamedRolesThenTheLastNonSkeletonOnes)
{
    struct Case { const char* rule; juce::StringArray playing; };

    // Five roles play at the start. With a cap of 3 and "snare" named, the snare goes first, which
    // leaves four, then perc as the last non-skeleton role. Named roles go even when they are
    // skeleton roles, but unnamed skeleton roles stay, so a cap of 1 still leaves kick and tom.
    // Fractions are cut off: 2.9 acts as 2 and 4.9 as 4. A value that is text or absent sets no
    // cap, and huge values must survive the conversion to a whole number.
    for (const auto& c : { Case { R"({"type": "maxRoles", "value": 3, "roles": ["snare"]})", { "kick", "hat", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 3, "roles": ["clap", "nobody", "snare"]})", { "kick", "hat", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 3, "roles": ["kick", "tom"]})", { "snare", "hat", "perc" } },
                           Case { R"({"type": "maxRoles", "value": 3})", { "kick", "snare", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 1})", { "kick", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 2.9})", { "kick", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 4.9, "roles": ["tom"]})", { "kick", "snare", "hat", "perc" } },
                           Case { R"({"type": "maxRoles", "value": 5, "roles": ["snare"]})", { "kick", "snare", "hat", "perc", "tom" } },
                           Case { R"({"type": "maxRoles", "value": "1", "roles": ["snare"]})", { "kick", "snare", "hat", "perc", "tom" } },
                           Case { R"({"type": "maxRoles", "roles": ["snare"]})", { "kick", "snare", "hat", "perc", "tom" } },
                           Case { R"({"type": "maxRoles", "value": 1e300})", { "kick", "snare", "hat", "perc", "tom" } },
                           Case { R"({"type": "maxRoles", "value": -1e300})", { "kick", "tom" } } })
    {
        SCOPED_TRACE (c.rule);
        RhythmStageRun run (constraintsStyle);
        drawConstraintBar (run);
        // An unusual swing on a role that several caps clear, to show that clearing takes the hits
        // and not the settings.
        run.track ("perc").swing = 62;
        useConstraints (run, { "cap" }, { c.rule });

        run->applyConstraints();

        EXPECT_EQ (playingRoles (run), c.playing);
        EXPECT_TRUE (run.report.skipped.isEmpty());

        // A cleared role keeps what the role says and loses its hits.
        if (! c.playing.contains ("perc"))
        {
            EXPECT_TRUE (run.hitSteps ("perc").empty());
            EXPECT_EQ (run.track ("perc").swing, 62);
        }
    }
}

TEST (RhythmGrammarConstraints, ExcludedRolesNeitherCountNorAreCleared)
{
    RhythmStageRun run (constraintsStyle);
    drawConstraintBar (run);
    run.track ("perc").excluded = true;
    // Perc is named but excluded. Four roles count against the cap of 3, so one has to go, and it
    // is the hat as the last non-skeleton role, not perc.
    useConstraints (run, { "cap" }, { R"({"type": "maxRoles", "value": 3, "roles": ["perc"]})" });

    run->applyConstraints();

    EXPECT_EQ (playingRoles (run), juce::StringArray ({ "kick", "snare", "tom" }));
    EXPECT_TRUE (run.track ("perc").active);
}

TEST (RhythmGrammarConstraints, StraighteningReachesIdleRolesButNotExcludedOnes)
{
    struct Case { const char* rule; int hatSwing, hatCycle, clapSwing, clapCycle, percSwing, percCycle; };

    // noSwing resets the swing to 50 and noPolymeter the cycle to 0, and neither touches the
    // other's value. Without a role list they change nothing, and a list that includes the melodic
    // bass makes the whole constraint pass by, hat included. barLocked is a known type, so it is
    // not reported, but it changes nothing here.
    for (const auto& c : { Case { R"({"type": "noSwing", "roles": ["hat", "clap", "perc", "nobody"]})", 50, 3, 50, 5, 70, 7 },
                           Case { R"({"type": "noPolymeter", "roles": ["hat", "clap", "perc"]})", 60, 0, 65, 0, 70, 7 },
                           Case { R"({"type": "noSwing"})", 60, 3, 65, 5, 70, 7 },
                           Case { R"({"type": "noSwing", "roles": ["hat", "bass"]})", 60, 3, 65, 5, 70, 7 },
                           Case { R"({"type": "barLocked", "roles": ["hat", "clap", "perc"]})", 60, 3, 65, 5, 70, 7 } })
    {
        SCOPED_TRACE (c.rule);
        RhythmStageRun run (constraintsStyle);
        drawConstraintBar (run);
        run.track ("hat").swing = 60;
        run.track ("hat").cycle = 3;
        // The clap has no hits, so this shows that straightening does not depend on a role being
        // active.
        run.track ("clap").swing = 65;
        run.track ("clap").cycle = 5;
        run.track ("perc").swing = 70;
        run.track ("perc").cycle = 7;
        // Excluded, so its swing of 70 and cycle of 7 have to survive all the cases.
        run.track ("perc").excluded = true;
        useConstraints (run, { "c" }, { c.rule });

        run->applyConstraints();

        EXPECT_EQ (run.track ("hat").swing, c.hatSwing);
        EXPECT_EQ (run.track ("hat").cycle, c.hatCycle);
        EXPECT_EQ (run.track ("clap").swing, c.clapSwing);
        EXPECT_EQ (run.track ("clap").cycle, c.clapCycle);
        EXPECT_EQ (run.track ("perc").swing, c.percSwing);
        EXPECT_EQ (run.track ("perc").cycle, c.percCycle);
        EXPECT_FALSE (run.track ("clap").active);
        EXPECT_TRUE (run.report.skipped.isEmpty());
    }
}

TEST (RhythmGrammarConstraints, UnknownTypesAreNamedOnceAndOtherSequencersIgnored)
{
    RhythmStageRun run (constraintsStyle);
    drawConstraintBar (run);
    // "odd" is listed three times and reported once. "blank" has no type and is reported with an
    // empty one. Both melodic entries name the bass, so they pass silently, even the cap of 0 that
    // would otherwise clear roles. "text" is an array rather than a rule object and is passed over
    // too.
    useConstraints (run, { "odd", "odd", "blank", "melodic", "melodicCap", "missing", "text", "odd" },
                    { R"({"type": "zz"})", R"({"type": "zz"})", R"({"roles": ["snare"]})", R"({"type": "zz", "roles": ["bass"]})",
                      R"({"type": "maxRoles", "value": 0, "roles": ["bass", "snare"]})", "{}", R"(["text"])", R"({"type": "zz"})" });

    // "missing" names no rule once its table entry is taken out again.
    run->rules.getDynamicObject()->removeProperty ("missing");

    run->applyConstraints();

    EXPECT_EQ (run.report.skipped, juce::StringArray ({ "odd (constraint zz)", "blank (constraint )" }));
    EXPECT_EQ (playingRoles (run), juce::StringArray ({ "kick", "snare", "hat", "perc", "tom" }));
    EXPECT_TRUE (run.report.draws.isEmpty());
}

TEST (RhythmGrammarConstraints, ConstraintsOutsideAnArrayDoNothing)
{
    // A plain string that names a real rule, and an entry without any constraints.
    for (const auto* entry : { R"({"constraints": "cap"})", R"({})" })
    {
        SCOPED_TRACE (entry);
        RhythmStageRun run (constraintsStyle);
        drawConstraintBar (run);
        // A cap of 0 that would leave just kick and tom if it were read, so five playing roles
        // prove that it was not.
        run->rules.getDynamicObject()->setProperty ("cap", parseValid (R"({"type": "maxRoles", "value": 0})"));
        run.style.getDynamicObject()->setProperty ("entry", parseValid (entry));

        run->applyConstraints();

        EXPECT_EQ (playingRoles (run).size(), 5);
    }
}

TEST (RhythmGrammarConstraints, TheRunCapsItsRolesAfterTheGridFeel)
{
    // The three roles get the same two onsets, the "grid" enabler switches the triplet grid on,
    // "cap" allows two roles and "straight" takes the swing off the hat.
    const auto style = parseValid (R"({
        "entry": {"rhythm": "p", "constraints": ["cap", "straight"], "enablers": ["grid"]},
        "roles": {"kick": {"instrument": ["BD"]}, "hat": {"instrument": ["CH"]}, "perc": {"instrument": ["CB"]}},
        "rules": {"p": {"kind": "pipeline", "stages": [{"roles": ["kick", "hat", "perc"], "draw": "beats"}]},
                  "beats": {"kind": "pattern", "onsets": ["1", "3"]},
                  "grid": {"kind": "choice", "options": {"tripletGrid": 1}},
                  "cap": {"type": "maxRoles", "value": 2},
                  "straight": {"type": "noSwing", "roles": ["hat"]}}})");

    Params params;
    std::vector<RoleTrack> tracks;
    Report report;
    ASSERT_TRUE (generate (style, params, tracks, report));

    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_TRUE (tracks[0].active);
    EXPECT_TRUE (tracks[1].active);
    EXPECT_FALSE (tracks[2].active);
    // Both numbers pin the order. The hat is back at 50 because noSwing ran after the shuffle to
    // 67; perc was shuffled first and then cleared, so it is inactive but keeps 67.
    EXPECT_EQ (tracks[1].swing, 50);
    EXPECT_EQ (tracks[2].swing, 67);
    EXPECT_TRUE (report.draws.contains ("triplet grid: kick, hat, perc shuffled to a twelve-step feel"));
}

TEST (RhythmGrammarConstraints, BiasesMoveTheRunsTablesByItsMacroValues)
{
    // The map [1, 3] turns a macro from 0 to 100 into a factor from 1 to 3. "tune.bias" uses a
    // melodic macro of the same short name, which the rhythm run must not apply.
    const char* const biasedStyle = R"({
        "entry": {"biases": ["fill.bias", "tune.bias"]},
        "macros": {"rhythm": {"fill": 0}},
        "roles": {"kick": {"instrument": ["BD"], "n": 10}},
        "rules": {"fill.bias": {"macro": "rhythm.fill", "targets": [{"rule": "r", "field": "n", "map": [1, 3]}]},
                  "tune.bias": {"macro": "melodic.fill", "targets": [{"rule": "r", "field": "m", "map": [1, 3]}]},
                  "r": {"n": 10, "m": 10}}})";

    struct Case { std::map<juce::String, int> macros; double n; };

    // With n at 10, a fill of 100 gives 10 * 3 = 30 and 50 gives 10 * 2 = 20. With no value set n
    // stays 10, which agrees with the style's own fill of 0.
    for (const auto& c : { Case { { { "fill", 100 } }, 30.0 }, Case { { { "fill", 50 } }, 20.0 }, Case { {}, 10.0 } })
    {
        SCOPED_TRACE (c.n);
        RhythmStageRun run (biasedStyle);
        // Set before applyBiases, which reads the values from the params; the keys go without the
        // "rhythm." prefix.
        run->params.macros = c.macros;

        applyBiases (*run);

        EXPECT_DOUBLE_EQ ((double) run->rules["r"]["n"], c.n);
        EXPECT_DOUBLE_EQ ((double) run->rules["r"]["m"], 10.0);
        // The context works on its own copy of the rules, so the scaled value must not leak into
        // the style, which later runs would scale again.
        EXPECT_EQ ((int) run.style["rules"]["r"]["n"], 10);
    }
}
