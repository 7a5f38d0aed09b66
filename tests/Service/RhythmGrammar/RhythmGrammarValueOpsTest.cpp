/*
 * Runs single value operations, and the swing, cycle and keep-roles steps, on a prepared bar and
 * checks which hits, accents, velocities, swings and loops result. A test builds a run from one
 * shared style, passes in a parsed JSON value or an option key, then reads the tracks. Random
 * choices are checked against seeded noise, so the salt, depth and last noise argument must match
 * what the operations use. The final test feeds in numbers too large for an int.
 */
#include "Utility/SeededUnitNoise.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Service::RhythmGrammar::applyValueOp;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;
    using Steps = std::vector<int>;

    // The hat's accent and filler ranges do not overlap, so a velocity tells which one was used.
    // The range down holds a single value, which makes its result exact. The keep rule lists the
    // snare twice and a ghost with no track.
    const char* const valueOpsStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]},
                  "hat": {"instrument": ["CH"], "velocity": {"main": [64, 64], "accent": [120, 127], "filler": [30, 40],
                                                               "down": [127, 127]}},
                  "snare": {"instrument": ["SD"]}, "clap": {"instrument": ["CP"]}},
        "rules": {
            "cycle": {"kind": "choice", "unit": "steps", "options": {}},
            "cycleSome": {"kind": "choice", "unit": "steps", "apply": {"roles": ["kick", "hat", "snare", "clap"], "forbidRoles": ["kick"], "maxRoles": 2}},
            "cycleOne": {"kind": "choice", "unit": "steps", "apply": {"roles": ["kick", "hat", "snare", "clap"]}},
            "keep": {"kind": "choice", "apply": {"roles": ["hat", "snare", "clap", "snare", "ghost"]}}
        }})";

    constexpr int saltA = 9, depthB = 2;
}

TEST (RhythmGrammarValueOps, EchoesRepeatTheHitsThatWereThere)
{
    // Only the hits on 0 and 2 are echoed, not the echoes: offset 2 fills step 4 with 90 * 0.5 =
    // 45 but leaves 6 empty. Echoes that would land on -1 or 16 are dropped, and an unreadable
    // offset counts as 1.
    struct Case { const char* value; Steps steps; int velocityAt4; };

    for (const auto& c : { Case { R"({"offsetSteps": 2, "velocityScale": 0.5})", { 0, 2, 4 }, 45 },
                           Case { R"({"offsetSteps": -1, "velocityScale": 0.5})", { 0, 1, 2 }, 0 },
                           Case { R"({"offsetSteps": 14})", { 0, 2, 14 }, 0 },
                           Case { R"({"offsetSteps": "x"})", { 0, 1, 2, 3 }, 0 } })
    {
        SCOPED_TRACE (c.value);
        RhythmStageRun run (valueOpsStyle);
        run.setHits ("kick", { 0 }, 100);
        run.setHits ("kick", { 2 }, 90);
        // Step 2 is a target when the offset is 2, so its velocity and accent show that an echo
        // does not overwrite a hit already there.
        run.track ("kick").accent[2] = true;

        applyValueOp (*run, parseValid (juce::String (R"({"value": )") + c.value + "}"), { "kick" }, saltA, depthB);

        const auto& kick = run.track ("kick");
        EXPECT_EQ (run.hitSteps ("kick"), c.steps);
        EXPECT_EQ (kick.velocity[2], 90);
        EXPECT_TRUE (kick.accent[2]);
        EXPECT_EQ (kick.velocity[4], c.velocityAt4);
        EXPECT_FALSE (kick.accent[4]);
    }
}

TEST (RhythmGrammarValueOps, PeriodsAlternateAccentAndFillerVelocities)
{
    // period is the value after reading: 1 is raised to 2, 3.9 loses its fraction and unreadable
    // text gives 3.
    struct Case { const char* value; int period; };

    for (const auto& c : { Case { R"({"period": 1})", 2 }, Case { R"({"period": 3.9})", 3 }, Case { R"({"period": "x"})", 3 } })
    {
        SCOPED_TRACE (c.value);
        RhythmStageRun run (valueOpsStyle, 16, 21);
        run.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7 });
        applyValueOp (*run, parseValid (juce::String (R"({"value": )") + c.value + "}"), { "hat" }, saltA, depthB);

        const auto& hat = run.track ("hat");

        for (int i = 0; i < 8; ++i)
        {
            const auto accented = i % c.period == 0;
            // The draw index is the step plus 1000, so each hit gets its own draw. At u = 0.5 an
            // accent is 123.5, rounded to 124, and a filler is 35.
            const auto u = selkor::seededUnitNoise (21, saltA, depthB, i + 1000);
            const auto expected = accented ? std::lround (120 + 7 * u) : std::lround (30 + 10 * u);
            EXPECT_EQ (hat.accent[(size_t) i], accented) << i;
            EXPECT_EQ (hat.velocity[(size_t) i], expected) << i;
        }
    }
}

TEST (RhythmGrammarValueOps, DownbeatsAndOffbeatsFollowTheBeat)
{
    // A beat is the whole number of steps in 16 / beats. For 3 beats that is 5, so step 15 counts
    // as a downbeat too; for 16 beats it is 1 and no offbeat is left.
    struct Case { const char* value; int beats; Steps loud; };

    for (const auto& c : { Case { R"({"downbeats": "down"})", 4, { 0, 4, 8, 12 } },
                           Case { R"({"downbeats": {"lo": 127, "hi": 127}})", 4, { 0, 4, 8, 12 } },
                           Case { R"({"offbeats": "down"})", 4, { 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15 } },
                           Case { R"({"downbeats": "down"})", 3, { 0, 5, 10, 15 } },
                           Case { R"({"downbeats": "down"})", 16, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } } })
    {
        SCOPED_TRACE (juce::String (c.value) + " " + juce::String (c.beats));
        RhythmStageRun run (valueOpsStyle, 16, 1, c.beats);
        // 50 lies in none of the hat's ranges, so it marks a hit the operation left alone.
        run.setHits ("hat", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, 50);
        applyValueOp (*run, parseValid (juce::String (R"({"value": )") + c.value + "}"), { "hat" }, saltA, depthB);

        Steps loud;

        for (int i = 0; i < 16; ++i)
        {
            const auto velocity = run.track ("hat").velocity[(size_t) i];
            EXPECT_TRUE (velocity == 50 || velocity == 127) << i;
            EXPECT_EQ (run.track ("hat").accent[(size_t) i], velocity == 127) << i;

            if (velocity == 127)
                loud.push_back (i);
        }

        EXPECT_EQ (loud, c.loud);
    }
}

TEST (RhythmGrammarValueOps, RatchetsMarkEveryHit)
{
    RhythmStageRun run (valueOpsStyle);
    run.setHits ("kick", { 3, 9 });
    applyValueOp (*run, parseValid (R"({"value": {"ratchet": true}})"), { "kick", "nobody" }, saltA, depthB);

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (run.track ("kick").ratchet[(size_t) i], i == 3 || i == 9) << i;
}

TEST (RhythmGrammarValueOps, SwingStaysInItsRange)
{
    for (std::uint64_t seed = 1; seed <= 50; ++seed)
    {
        RhythmStageRun run (valueOpsStyle, 16, seed);
        applyValueOp (*run, parseValid (R"({"value": {"swing": [54, 62]}})"), { "hat" }, saltA, depthB);
        // One draw serves the whole role: u = 0.25 gives 54 + 2 = 56.
        const auto expected = std::lround (54 + 8 * selkor::seededUnitNoise (seed, saltA, depthB, 800));
        EXPECT_EQ (run.track ("hat").swing, expected);
        EXPECT_EQ (run.track ("kick").swing, 50);
    }

    // Swing is held to 25 to 75, and a list needs two readable numbers.
    struct Case { const char* value; int swing; };

    for (const auto& c : { Case { "90", 75 }, Case { "10", 25 }, Case { "61.5", 62 }, Case { R"("x")", 50 },
                           Case { "[60]", 50 }, Case { R"(["a", "b"])", 50 } })
    {
        SCOPED_TRACE (c.value);
        RhythmStageRun run (valueOpsStyle);
        // Starting from 40 tells a reset apart from no change: unreadable values must give 50, not
        // leave 40.
        run.track ("hat").swing = 40;
        applyValueOp (*run, parseValid (juce::String (R"({"value": {"swing": )") + c.value + "}}"), { "hat" }, saltA, depthB);
        EXPECT_EQ (run.track ("hat").swing, c.swing);
    }
}

TEST (RhythmGrammarValueOps, SwingTargetsNamedOrAllRoles)
{
    // Roles in the value replace the stage's list, and an empty list means all tracks. The
    // excluded clap is skipped when named but is set along with the rest when nobody is named.
    struct Case { const char* value; juce::StringArray roles; std::vector<int> swings; };

    // Tracks in style order: kick, hat, snare, clap (the clap is excluded).
    for (const auto& c : { Case { R"({"swing": 60})", {}, { 60, 60, 60, 60 } },
                           Case { R"({"swing": 60})", { "hat", "clap" }, { 50, 60, 50, 50 } },
                           Case { R"({"swing": 60, "roles": ["snare", "clap"]})", { "hat" }, { 50, 50, 60, 50 } },
                           Case { R"({"swing": 60, "roles": []})", { "hat" }, { 60, 60, 60, 60 } } })
    {
        SCOPED_TRACE (c.value);
        RhythmStageRun run (valueOpsStyle);
        run.track ("clap").excluded = true;
        run->applySwing (parseValid (juce::String (R"({"value": )") + c.value + "}"), c.roles, saltA, depthB);

        for (size_t i = 0; i < run.tracks.size(); ++i)
            EXPECT_EQ (run.tracks[i].swing, c.swings[i]) << run.tracks[i].name;
    }
}

TEST (RhythmGrammarValueOps, CyclesGiveRolesTheirOwnLoop)
{
    // Keys of 1, 0 or text set no loop, and 200 is cut to 128. A rule without roles of its own
    // uses the stage's list, here the hat.
    struct Case { const char* rule; const char* key; bool percOrch; std::vector<int> cycles; };

    // Tracks in style order: kick, hat, snare, clap; the kick and the snare play, the clap is
    // excluded; the stage names only the hat.
    for (const auto& c : { Case { "cycle", "1", false, { 0, 0, 0, 0 } },
                           Case { "cycle", "0", false, { 0, 0, 0, 0 } },
                           Case { "cycle", "x", false, { 0, 0, 0, 0 } },
                           Case { "cycle", "200", false, { 0, 128, 0, 0 } },
                           Case { "cycle", "12", true, { 0, 12, 0, 0 } },
                           Case { "cycleSome", "7", false, { 0, 7, 7, 0 } },
                           Case { "cycleOne", "7", false, { 7, 0, 0, 0 } },
                           Case { "cycleOne", "7", true, { 7, 7, 0, 0 } } })
    {
        SCOPED_TRACE (juce::String (c.rule) + " " + c.key);
        RhythmStageRun run (valueOpsStyle);
        run.setHits ("kick", { 0 });
        run.setHits ("snare", { 4 });
        run.track ("clap").excluded = true;
        // For the rule that lists roles but no maxRoles, this flag raises the number of roles
        // given a loop from one to two.
        run->percOrch = c.percOrch;
        // cycleSome lands on hat and snare because the kick is forbidden and the clap excluded.
        run->applyCycle (run->rules.getProperty (c.rule, {}), c.key, { "hat" });

        for (size_t i = 0; i < run.tracks.size(); ++i)
            EXPECT_EQ (run.tracks[i].cycle, c.cycles[i]) << run.tracks[i].name;
    }
}

TEST (RhythmGrammarValueOps, KeepingRolesExcludesTheOthers)
{
    // Candidates hat, snare and clap (the snare listed twice, the ghost has no track).
    struct Case { const char* key; bool percOrch; int kept; };

    // The key is how many candidates stay, 0 excludes none, and with percOrch the key 1 keeps 2.
    for (const auto& c : { Case { "5", false, 3 }, Case { "3", false, 3 },
                           Case { "2", false, 2 }, Case { "1", false, 1 }, Case { "1", true, 2 }, Case { "0", false, 3 } })
    {
        // Which roles stay depends on the seed but the count must not, so it is checked over 20
        // seeds.
        for (std::uint64_t seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE (juce::String (c.key) + " seed " + juce::String ((int) seed));
            RhythmStageRun run (valueOpsStyle, 16, seed);

            for (const auto* name : { "kick", "hat", "snare", "clap" })
                run.setHits (name, { 0 });

            run->percOrch = c.percOrch;
            run->keepRoles (run->rules.getProperty ("keep", {}), c.key, saltA);

            int kept = 0;

            for (const auto* name : { "hat", "snare", "clap" })
            {
                const auto& track = run.track (name);
                EXPECT_EQ (track.active, ! track.excluded);
                kept += track.excluded ? 0 : 1;
            }

            EXPECT_EQ (kept, c.kept);
            // The kick is not a candidate in the rule, so it may not be touched.
            EXPECT_FALSE (run.track ("kick").excluded);
            EXPECT_TRUE (run.track ("kick").active);
        }
    }
}

TEST (RhythmGrammarValueOps, TheFirstPickFollowsItsDraw)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        RhythmStageRun run (valueOpsStyle, 16, seed);
        run->keepRoles (run->rules.getProperty ("keep", {}), "1", saltA);

        // The order has to match the rule's list with the second snare and the ghost removed,
        // because the index counts in that list.
        const juce::StringArray candidates { "hat", "snare", "clap" };
        // Three equal parts: a draw of 0.4 gives 1.2, cut to 1, the snare.
        const auto index = (int) (selkor::seededUnitNoise (seed, saltA, 0, 950) * 3);

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (run.track (candidates[i]).excluded, i != index) << candidates[i];
    }
}

TEST (RhythmGrammarValueOpsRobustness, HugeDocumentNumbersAreBoundedBeforeTheyBecomeSteps)
{
    // Each value op on a kick with hits on 0 (velocity 100) and 2; the bar must come out with
    // the expected hits, accents and swing and nothing written outside it.
    struct Case { const char* value; std::vector<int> steps; std::vector<int> accents; int swing; };

    // Huge offsets put echoes outside the bar, so none appear. A huge negative period becomes the
    // smallest one, 2, and accents 0 and 2; a huge positive one leaves only step 0. An expected
    // swing of -1 means that just the 25 to 75 range is checked, as the result depends on a draw.
    for (const auto& c : { Case { R"({"offsetSteps": 99999999999})", { 0, 2 }, {}, 50 },
                           Case { R"({"offsetSteps": -1e300})", { 0, 2 }, {}, 50 },
                           Case { R"({"offsetSteps": 1e300, "velocityScale": 1e300})", { 0, 2 }, {}, 50 },
                           Case { R"({"period": -1e300})", { 0, 2 }, { 0, 2 }, 50 },
                           Case { R"({"period": 99999999999})", { 0, 2 }, { 0 }, 50 },
                           Case { R"({"swing": 1e300})", { 0, 2 }, {}, 75 },
                           Case { R"({"swing": [-1e300, 1e300]})", { 0, 2 }, {}, -1 } })
    {
        SCOPED_TRACE (c.value);
        RhythmStageRun run (valueOpsStyle);
        run.setHits ("kick", { 0, 2 });
        applyValueOp (*run, parseValid (juce::String (R"({"value": )") + c.value + "}"), { "kick" }, saltA, depthB);

        const auto& kick = run.track ("kick");
        std::vector<int> accents;

        for (int i = 0; i < Service::RhythmGrammar::RoleTrack::maximumSteps; ++i)
        {
            EXPECT_EQ (kick.hit[(size_t) i], i == 0 || i == 2) << i;

            if (kick.accent[(size_t) i])
                accents.push_back (i);
        }

        EXPECT_EQ (run.hitSteps ("kick"), c.steps);
        EXPECT_EQ (accents, c.accents);

        if (c.swing >= 0)
            EXPECT_EQ (kick.swing, c.swing);
        else
            EXPECT_TRUE (kick.swing >= 25 && kick.swing <= 75);
    }

    // Keys are text turned into numbers, and these do not fit a 32-bit int, so a wrapped value
    // could look like a valid count.
    struct KeyCase { const char* rule; const char* key; };

    for (const auto& c : { KeyCase { "cycle", "99999999999" }, KeyCase { "cycle", "-99999999999" },
                           KeyCase { "keep", "99999999999" }, KeyCase { "keep", "-99999999999" } })
    {
        SCOPED_TRACE (juce::String (c.rule) + " " + c.key);
        RhythmStageRun run (valueOpsStyle);
        const auto rule = run->rules.getProperty (c.rule, {});
        run->applyCycle (rule, c.key, { "hat" });
        run->keepRoles (rule, c.key, saltA);

        // A key too small gives no loop and a key too large the maximum of 128; nothing between
        // may appear.
        EXPECT_TRUE (run.track ("hat").cycle == 0 || run.track ("hat").cycle == 128);

        // Too large a count keeps all candidates and a negative one acts like 0, so neither
        // excludes a role.
        for (const auto& track : run.tracks)
            EXPECT_FALSE (track.excluded) << track.name;
    }
}
