/*
 * Checks the frame around the stages: which styles are refused and why, how meter and step count
 * give the bar, which roles get a track, and how biases and the groove feel act on a run. Small
 * styles are put together as JSON text and passed to generate, and the tracks and report it fills
 * are compared. Role presence is predicted from seededUnitNoise, so those tests depend on the
 * exact noise key. Other tests call copyFirstBar, clearSteps and Context directly. Several guard
 * the rule that a run keeps no state and does not write to its style.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Utility/SeededUnitNoise.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parse;
    using selkor::test::parseValid;
    using selkor::test::parseValidValue;

    /** A style with one empty pipeline "p" and the given roles (and top-level extras). */
    juce::var styleWithRoles (const juce::String& roles, const juce::String& extra = {})
    {
        // The extra text is pasted in right after the roles, so it must start with a comma or the
        // document will not parse. An empty list of stages is valid: the run succeeds and its
        // tracks stay inactive.
        return parseValid (R"({"entry": {"rhythm": "p"}, "rules": {"p": {"kind": "pipeline", "stages": []}}, "roles": )"
                           + roles + extra + "}");
    }

    // The role gives no presence, so it plays for any seed.
    const char* const kickOnly = R"({"kick": {"instrument": ["BD"]}})";

    Params paramsWith (int steps, std::uint64_t seed = 1)
    {
        Params params;
        params.steps = steps;
        params.seed = seed;
        return params;
    }

    juce::StringArray trackNames (const std::vector<RoleTrack>& tracks)
    {
        // The names keep the track order, so comparing the list checks the order of the roles too.
        juce::StringArray names;

        for (const auto& track : tracks)
            names.add (track.name);

        return names;
    }

    /** Every field of two tracks, step by step. */
    void expectSameTracks (const RoleTrack& a, const RoleTrack& b)
    {
        // EXPECT is used throughout so that one difference does not hide the others. The timing
        // values are compared exactly, as repeated runs must agree and not merely come close. A
        // field added to RoleTrack has to be added here, or a difference in it goes unnoticed.
        EXPECT_EQ (a.name, b.name);
        EXPECT_EQ (a.instruments, b.instruments);
        EXPECT_EQ (a.skeleton, b.skeleton);
        EXPECT_EQ (a.active, b.active);
        EXPECT_EQ (a.cycle, b.cycle);
        EXPECT_EQ (a.swing, b.swing);
        EXPECT_EQ (a.timingMean, b.timingMean);
        EXPECT_EQ (a.timingSigma, b.timingSigma);
        EXPECT_EQ (a.hit, b.hit);
        EXPECT_EQ (a.velocity, b.velocity);
        EXPECT_EQ (a.probability, b.probability);
        EXPECT_EQ (a.condition, b.condition);
        EXPECT_EQ (a.ratioA, b.ratioA);
        EXPECT_EQ (a.ratioB, b.ratioB);
        EXPECT_EQ (a.ratioNot, b.ratioNot);
        EXPECT_EQ (a.accent, b.accent);
        EXPECT_EQ (a.ratchet, b.ratchet);
        EXPECT_EQ (a.fillMark, b.fillMark);
        EXPECT_EQ (a.noteName, b.noteName);
        EXPECT_EQ (a.noteOffset, b.noteOffset);
        EXPECT_EQ (a.excluded, b.excluded);
        EXPECT_EQ (a.timingGroup, b.timingGroup);
        EXPECT_EQ (a.timingDrawnMs, b.timingDrawnMs);
        EXPECT_EQ (a.timingMs, b.timingMs);
    }

    /** A report full of a previous run's values. */
    Report usedReport()
    {
        // Each value differs from what a reset leaves, such as 7 bar steps against 16, so anything
        // not cleared shows up in the tests.
        Report report;
        report.barSteps = 7;
        report.bars = 3;
        report.skipped.add ("old (missing)");
        report.draws.add ("old -> a");
        report.repairs = 4;
        report.gates.push_back ({});
        report.section = "intro";
        report.error = "old error";
        return report;
    }
}

TEST (RhythmGrammar, EntryErrorsFailWithAResetReport)
{
    struct Case { juce::var style; const char* error; };

    const auto noPipeline = "the style has no rhythm pipeline (entry.rhythm)";

    // The cases run from values that are not objects, through styles lacking an entry, rules or
    // roles, to a pipeline without an array of stages and styles with no drum role to play.
    // Missing roles and empty roles are different errors: the first counts as no pipeline, the
    // second as no roles present. A melodic role, or one without an instrument, is not a drum
    // role.
    const Case cases[] = {
        { juce::var(), "not a style document" },
        { parse ("[1, 2]"), "not a style document" },
        { juce::var ("text"), "not a style document" },
        { parseValidValue ("3"), "not a style document" },
        { parse (R"({"rules": {}, "roles": {}})"), noPipeline },
        { parse (R"({"entry": {}, "rules": {"p": {"stages": []}}, "roles": {}})"), noPipeline },
        { parse (R"({"entry": {"rhythm": "p"}, "rules": [], "roles": {}})"), noPipeline },
        { parse (R"({"entry": {"rhythm": "p"}, "rules": {"p": {"stages": []}}})"), noPipeline },
        { parse (R"({"entry": {"rhythm": "p"}, "rules": {"p": {"stages": []}}, "roles": ["kick"]})"), noPipeline },
        { parse (R"({"entry": {"rhythm": "q"}, "rules": {"p": {"stages": []}}, "roles": {}})"), "rhythm pipeline 'q' has no stages" },
        { parse (R"({"entry": {"rhythm": "p"}, "rules": {"p": {"stages": {}}}, "roles": {}})"), "rhythm pipeline 'p' has no stages" },
        { parse (R"({"entry": {"rhythm": "p"}, "rules": {"p": {"kind": "pipeline"}}, "roles": {}})"), "rhythm pipeline 'p' has no stages" },
        { styleWithRoles (R"({"kick": {"instrument": ["BD"], "presence": 0}, "snare": {"instrument": ["SD"], "presence": 0}})"),
          "no rhythm roles present" },
        { styleWithRoles ("{}"), "no rhythm roles present" },
        { styleWithRoles (R"({"bass": {"sequencer": "melodic", "instrument": ["MONO"]}, "pad": {"presence": 1}})"),
          "no rhythm roles present" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (selkor::test::json (c.style));

        // Old tracks and a filled report go in, so the checks show that a failed run empties both.
        std::vector<RoleTrack> tracks (2);
        auto report = usedReport();

        // 32 steps make two bars of 16 while a reset report says one, which lets the last check
        // tell a failure before the meter from one after it.
        EXPECT_FALSE (generate (c.style, paramsWith (32), tracks, report));
        EXPECT_EQ (report.error, c.error);
        EXPECT_TRUE (tracks.empty());
        EXPECT_EQ (report.barSteps, 16);
        EXPECT_TRUE (report.skipped.isEmpty());
        EXPECT_TRUE (report.draws.isEmpty());
        EXPECT_EQ (report.repairs, 0);
        EXPECT_TRUE (report.gates.empty());
        EXPECT_TRUE (report.section.isEmpty());

        // The roles are read after the meter, which has set the bars by then.
        EXPECT_EQ (report.bars, report.error == "no rhythm roles present" ? 2 : 1);
    }
}

TEST (RhythmGrammar, AReusedReportStartsAgainOnSuccess)
{
    // The three old tracks must give way to the single kick and not be added to.
    std::vector<RoleTrack> tracks (3);
    auto report = usedReport();

    ASSERT_TRUE (generate (styleWithRoles (kickOnly), paramsWith (16), tracks, report));
    EXPECT_TRUE (report.error.isEmpty());
    EXPECT_EQ (report.barSteps, 16);
    EXPECT_EQ (report.bars, 1);
    EXPECT_TRUE (report.skipped.isEmpty());
    EXPECT_TRUE (report.draws.isEmpty());
    EXPECT_EQ (report.repairs, 0);
    EXPECT_TRUE (report.gates.empty());
    EXPECT_EQ (trackNames (tracks), juce::StringArray ("kick"));
}

TEST (RhythmGrammar, MeterAndStepsGiveTheBar)
{
    // A bar is the first meter number times the grid, cut to the step count; the second meter
    // number plays no part, so [7, 8] with grid 4 gives 28. Only whole bars are counted: 64 steps
    // hold two bars of 28.
    struct Case { const char* meta; int steps; int barSteps; int bars; };

    // Missing or wrongly typed values count as 4, so a grid of "8" still gives 16. Numbers lose
    // their fraction and are limited: 3.9 counts as 3, a grid of 9 as 8, and 0 as 1 for both.
    // Steps are held to 1 to 128, so 500 make eight bars of 16.
    for (auto c : { Case { R"("meta": {"meter": [4, 4], "grid": 4})", 16, 16, 1 },
                    Case { R"("meta": {"meter": [4, 4], "grid": 4})", 32, 16, 2 },
                    Case { R"("meta": {"meter": [7, 8], "grid": 4})", 16, 16, 1 },
                    Case { R"("meta": {"meter": [7, 8], "grid": 4})", 64, 28, 2 },
                    Case { R"("meta": {"meter": [4, 4], "grid": 4})", 20, 16, 1 },
                    Case { R"("meta": {"meter": [3, 4], "grid": 4})", 48, 12, 4 },
                    Case { R"("other": 1)", 64, 16, 4 },
                    Case { R"("meta": {})", 64, 16, 4 },
                    Case { R"("meta": {"meter": 3})", 64, 16, 4 },
                    Case { R"("meta": {"meter": []})", 64, 16, 4 },
                    Case { R"("meta": {"meter": ["3"]})", 64, 16, 4 },
                    Case { R"("meta": {"meter": [3.9]})", 48, 12, 4 },
                    Case { R"("meta": {"meter": [4], "grid": 9})", 64, 32, 2 },
                    Case { R"("meta": {"meter": [4], "grid": 0})", 64, 4, 16 },
                    Case { R"("meta": {"meter": [4], "grid": "8"})", 64, 16, 4 },
                    Case { R"("meta": {"meter": [40], "grid": 8})", 128, 128, 1 },
                    Case { R"("meta": {"meter": [0], "grid": 4})", 16, 4, 4 },
                    Case { R"("meta": {"meter": [4, 4], "grid": 4})", 0, 1, 1 },
                    Case { R"("meta": {"meter": [4, 4], "grid": 4})", 500, 16, 8 } })
    {
        SCOPED_TRACE (juce::String (c.meta) + " steps " + juce::String (c.steps));

        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (styleWithRoles (kickOnly, juce::String (", ") + c.meta), paramsWith (c.steps), tracks, report));
        EXPECT_EQ (report.barSteps, c.barSteps);
        EXPECT_EQ (report.bars, c.bars);
    }
}

TEST (RhythmGrammar, CopyFirstBarTilesHitsAndNotesButNoConditions)
{
    RoleTrack played;
    played.active = true;

    // The steps include the first and last of a 28-step bar, and each has its own velocity and
    // probability, so a copy shifted by one step would be caught.
    for (int i : { 0, 3, 7, 27 })
    {
        const auto s = (size_t) i;
        played.hit[s] = true;
        played.velocity[s] = 100 + i;
        played.probability[s] = 60 + i;
        played.accent[s] = i == 3;
        played.ratchet[s] = i == 7;
        played.condition[s] = 5;
        played.ratioA[s] = 1;
        played.ratioB[s] = 4;
        played.ratioNot[s] = true;
        played.fillMark[s] = 2;
        played.timingDrawnMs[s] = 3.5;
        played.timingMs[s] = 2.5;
    }

    // These notes sit on steps without a hit, which shows that notes are copied from silent steps
    // as well.
    played.noteName[1] = "C2";
    played.noteOffset[2] = -3;

    RoleTrack silent;
    silent.hit[5] = true;
    silent.velocity[5] = 40;

    std::vector<RoleTrack> tracks { played, silent };
    // Two bars of 28 end at step 56, which leaves eight steps of the 64 that still have to be
    // filled.
    copyFirstBar (tracks, { 28, 2, 64 });

    const auto& tiled = tracks[0];

    // Each step reads its own position in the first bar, so 30 reads 2 and 56 reads 0. The fill
    // mark, the condition with its ratio and the timing offsets are the exception and must be zero
    // in the copies.
    for (int i = 28; i < 64; ++i)
    {
        SCOPED_TRACE (i);
        const auto to = (size_t) i;
        const auto from = (size_t) (i % 28);
        EXPECT_EQ (tiled.hit[to], played.hit[from]);
        EXPECT_EQ (tiled.velocity[to], played.velocity[from]);
        EXPECT_EQ (tiled.probability[to], played.probability[from]);
        EXPECT_EQ (tiled.accent[to], played.accent[from]);
        EXPECT_EQ (tiled.ratchet[to], played.ratchet[from]);
        EXPECT_EQ (tiled.noteName[to], played.noteName[from]);
        EXPECT_EQ (tiled.noteOffset[to], played.noteOffset[from]);
        EXPECT_EQ (tiled.fillMark[to], 0);
        EXPECT_EQ (tiled.condition[to], 0);
        EXPECT_EQ (tiled.ratioA[to], 0);
        EXPECT_EQ (tiled.ratioB[to], 0);
        EXPECT_FALSE (tiled.ratioNot[to]);
        EXPECT_EQ (tiled.timingDrawnMs[to], 0.0);
        EXPECT_EQ (tiled.timingMs[to], 0.0);
    }

    // Steps 56..63 take steps 0..7 of the first bar, the first bar keeps its own marks, and the
    // steps past the pattern stay empty.
    EXPECT_TRUE (tiled.hit[56]);
    // 59 is 56 plus 3, and step 3 was given 100 + 3.
    EXPECT_EQ (tiled.velocity[59], 103);
    EXPECT_TRUE (tiled.ratchet[63]);
    EXPECT_EQ (tiled.noteName[57], "C2");
    EXPECT_EQ (tiled.noteOffset[58], -3);
    EXPECT_EQ (tiled.fillMark[0], 2);
    EXPECT_EQ (tiled.condition[0], 5);
    // 84 is three times 28, where the next copy of step 0 would land if the tiling did not stop at
    // 64.
    EXPECT_FALSE (tiled.hit[84]);

    // An inactive track is tiled too.
    EXPECT_TRUE (tracks[1].hit[33]);
    EXPECT_EQ (tracks[1].velocity[61], 40);
}

TEST (RhythmGrammar, CopyFirstBarFillsAnUnfinishedLastBar)
{
    RoleTrack track;
    track.hit[1] = true;
    track.hit[3] = true;

    std::vector<RoleTrack> tracks { track };
    // Steps 16 to 19 take steps 0 to 3, so the hits at 1 and 3 turn up at 17 and 19. The step
    // count sets the end of the copying, not the number of whole bars.
    copyFirstBar (tracks, { 16, 1, 20 });

    EXPECT_TRUE (tracks[0].hit[17]);
    EXPECT_TRUE (tracks[0].hit[19]);
    EXPECT_FALSE (tracks[0].hit[18]);
    EXPECT_FALSE (tracks[0].hit[21]);
}

TEST (RhythmGrammar, ClearStepsKeepsWhatTheRoleSays)
{
    // Holds just the settings that come from the role, and serves as both the starting point and
    // the expected result.
    RoleTrack roleOnly;
    roleOnly.name = "hat";
    roleOnly.instruments = { "CH", "OH" };
    roleOnly.skeleton = true;
    roleOnly.excluded = true;
    roleOnly.swing = 62;
    roleOnly.timingMean = 3.0;
    roleOnly.timingSigma = 1.5;
    roleOnly.timingGroup = "hands";

    auto track = roleOnly;
    // The active flag and the cycle belong to the drawn steps and not to the role, so they are
    // cleared along with the hits.
    track.active = true;
    track.cycle = 12;
    track.hit[4] = true;
    track.velocity[4] = 99;
    track.probability[4] = 50;
    track.fillMark[4] = 1;
    track.noteName[4] = "C1";
    track.timingMs[4] = 2.0;

    track.clearSteps();
    expectSameTracks (track, roleOnly);
}

TEST (RhythmGrammar, ANewTrackIsStraightAndEmpty)
{
    // Tests that write a few steps of a new track and compare the others depend on these defaults.
    const RoleTrack track;
    EXPECT_EQ (track.swing, 50);
    EXPECT_FALSE (track.active);
    EXPECT_EQ (track.cycle, 0);

    for (size_t i = 0; i < (size_t) RoleTrack::maximumSteps; ++i)
    {
        EXPECT_FALSE (track.hit[i]);
        EXPECT_EQ (track.velocity[i] + track.probability[i] + track.condition[i] + track.fillMark[i] + track.noteOffset[i], 0);
        EXPECT_TRUE (track.noteName[i].isEmpty());
    }
}

TEST (RhythmGrammar, PresenceZeroNeverPlaysAndOneOrNoneAlways)
{
    // Presence is a chance: 0 never plays, while 1, a missing value and one above 1 always do. A
    // role that is not present gets no track, so the kick, second in the style, becomes the first
    // track.
    const auto style = styleWithRoles (R"({"ghost": {"instrument": ["RS"], "presence": 0},
                                          "kick": {"instrument": ["BD"], "presence": 1},
                                          "hat": {"instrument": ["CH"]},
                                          "loud": {"instrument": ["CY"], "presence": 7}})");

    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (style, paramsWith (16, seed), tracks, report));
        EXPECT_EQ (trackNames (tracks), juce::StringArray ("kick", "hat", "loud")) << seed;
    }
}

TEST (RhythmGrammar, OnlyDrumRolesTakeAPresenceDraw)
{
    // The hat is the first drum role in the first two styles and the second in the last one.
    struct Case { const char* roles; int hatDraw; };

    // The melodic bass, the pad without an instrument, the plain number and the perc whose
    // instrument is a string and not a list use up no draw number. The kick in the last style
    // does, which moves the hat to 1.
    for (auto c : { Case { R"({"bass": {"sequencer": "melodic", "instrument": ["MONO"], "presence": 0.5},
                               "pad": {"presence": 0.5}, "odd": 3,
                               "hat": {"instrument": ["CH"], "presence": 0.5}})", 0 },
                    Case { R"({"perc": {"sequencer": "rhythm", "instrument": "CB", "presence": 0.5},
                               "hat": {"instrument": ["CH"], "presence": 0.5, "sequencer": "rhythm"}})", 0 },
                    Case { R"({"kick": {"instrument": ["BD"], "presence": 0.5},
                               "hat": {"instrument": ["CH"], "presence": 0.5}})", 1 } })
    {
        SCOPED_TRACE (c.roles);
        int kept = 0;

        for (std::uint64_t seed = 1; seed <= 64; ++seed)
        {
            std::vector<RoleTrack> tracks;
            Report report;
            // The result is not checked because generate fails when the draws leave no role. The
            // tracks are empty then, which agrees with a hat that is not expected.
            generate (styleWithRoles (c.roles), paramsWith (16, seed), tracks, report);

            // A role stays when its noise value is below its presence, so 0.3 keeps the hat and
            // 0.5 drops it.
            const auto expected = selkor::seededUnitNoise (seed, 1, c.hatDraw, 0) < 0.5;
            EXPECT_EQ (trackNames (tracks).contains ("hat"), expected) << seed;
            kept += expected ? 1 : 0;
        }

        // Both outcomes occur, so the draw decides.
        EXPECT_GT (kept, 0);
        EXPECT_LT (kept, 64);
    }
}

TEST (RhythmGrammar, PresenceMayDependOnTheRun)
{
    const auto style = styleWithRoles (R"({"kick": {"instrument": ["BD"]},
                                          "hat": {"instrument": ["CH"],
                                                  "presence": {"default": 0.5, "when": [{"if": {"flavour": "dark"}, "value": 0}]}}})");

    for (std::uint64_t seed = 1; seed <= 32; ++seed)
    {
        for (const juce::String flavour : { "dark", "light" })
        {
            auto params = paramsWith (16, seed);
            params.flavour = flavour;

            std::vector<RoleTrack> tracks;
            Report report;
            ASSERT_TRUE (generate (style, params, tracks, report));

            // The dark flavour swaps the chance for 0, and the light one uses the default of 0.5.
            // The hat draws as number 1 although the kick has no presence of its own, since a role
            // that is certain to play still counts.
            const auto expected = flavour == "light" && selkor::seededUnitNoise (seed, 1, 1, 0) < 0.5;
            EXPECT_EQ (trackNames (tracks).contains ("hat"), expected) << flavour << " " << (int) seed;
        }
    }
}

TEST (RhythmGrammar, TracksTakeTheRolesNamesInstrumentsAndTiming)
{
    // Swing is rounded with halves going up and held to 25 to 75, so 57.5 gives 58 and 80 gives
    // 75. A value that is not a number, true included, falls back to 50 for swing and 0 for mean
    // and sigma, and so does a timing that is not an object.
    const auto style = styleWithRoles (R"({
        "kick": {"instrument": ["BD", 7], "skeleton": true, "timing": {"swing": 57.5, "mean": -2.5, "sigma": 4, "group": "feet"}},
        "snare": {"instrument": [], "timing": {"swing": 80, "mean": "late", "sigma": true}},
        "hat": {"instrument": ["CH"], "timing": {"swing": "lots"}},
        "clap": {"instrument": ["CP"], "timing": {"swing": 10}},
        "tom": {"instrument": ["LT"], "timing": {"swing": 52.5}},
        "rim": {"instrument": ["RS"], "timing": 3, "skeleton": false}})");

    struct Case { const char* name; int swing; double mean; double sigma; const char* group; bool skeleton; };

    std::vector<RoleTrack> tracks;
    Report report;
    ASSERT_TRUE (generate (style, paramsWith (16), tracks, report));
    ASSERT_EQ (tracks.size(), 6u);

    // The order must be that of the roles in the style, since the loop pairs tracks and cases by
    // position.
    const Case cases[] = { { "kick", 58, -2.5, 4.0, "feet", true }, { "snare", 75, 0.0, 0.0, "", false },
                           { "hat", 50, 0.0, 0.0, "", false }, { "clap", 25, 0.0, 0.0, "", false },
                           { "tom", 53, 0.0, 0.0, "", false }, { "rim", 50, 0.0, 0.0, "", false } };

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        EXPECT_EQ (tracks[i].name, c.name);
        EXPECT_EQ (tracks[i].swing, c.swing);
        EXPECT_EQ (tracks[i].timingMean, c.mean);
        EXPECT_EQ (tracks[i].timingSigma, c.sigma);
        EXPECT_EQ (tracks[i].timingGroup, c.group);
        EXPECT_EQ (tracks[i].skeleton, c.skeleton);
        EXPECT_FALSE (tracks[i].active);
        EXPECT_FALSE (tracks[i].excluded);
        EXPECT_EQ (tracks[i].cycle, 0);
    }

    // A number in the list is taken as text, and an empty list still makes a drum role.
    EXPECT_EQ (tracks[0].instruments, juce::StringArray ("BD", "7"));
    EXPECT_TRUE (tracks[1].instruments.isEmpty());
}

TEST (RhythmGrammar, TheSameInputsGiveTheSameRun)
{
    const auto style = styleWithRoles (R"({"kick": {"instrument": ["BD"], "presence": 0.5},
                                          "snare": {"instrument": ["SD"], "presence": 0.5, "timing": {"swing": 56}},
                                          "hat": {"instrument": ["CH"], "presence": 0.5}})",
                                       R"(, "meta": {"meter": [7, 8], "grid": 4})");

    for (std::uint64_t seed : { 1ull, 2ull, 99ull, 0xFFFFFFFFFFFFull })
    {
        auto params = paramsWith (64, seed);
        params.macros["density"] = 70;

        std::vector<RoleTrack> first, second;
        Report firstReport, secondReport;
        // The results are compared and not required to be true: all three roles may be dropped,
        // and then both runs must fail alike.
        const auto firstResult = generate (style, params, first, firstReport);
        const auto secondResult = generate (style, params, second, secondReport);

        EXPECT_EQ (firstResult, secondResult);
        ASSERT_EQ (first.size(), second.size());

        for (size_t i = 0; i < first.size(); ++i)
            expectSameTracks (first[i], second[i]);

        EXPECT_EQ (firstReport.error, secondReport.error);
        EXPECT_EQ (firstReport.barSteps, secondReport.barSteps);
        EXPECT_EQ (firstReport.bars, secondReport.bars);
        EXPECT_EQ (firstReport.draws, secondReport.draws);
        EXPECT_EQ (firstReport.skipped, secondReport.skipped);
    }
}

TEST (RhythmGrammar, TheStyleDocumentNeverChanges)
{
    const auto style = styleWithRoles (R"({"kick": {"instrument": ["BD"], "timing": {"swing": 60}}})");
    // Copies of a juce::var share the object it holds, so a write deep inside a run could reach
    // this style. The JSON text shows a change at any depth.
    const auto before = selkor::test::json (style);

    std::vector<RoleTrack> tracks;
    Report report;
    ASSERT_TRUE (generate (style, paramsWith (32), tracks, report));

    EXPECT_EQ (selkor::test::json (style), before);
}

namespace
{
    /** A kick on the beats and a hat drawn from 4..8 of the sixteen steps, with a
        "rhythm.density" bias on the hat's count and the given groove feel options. */
    juce::var biasedGrooveStyle (const juce::String& feelOptions = "{}")
    {
        // The map runs from 0.5 at density 0 to 1.5 at density 100, which puts the neutral factor
        // 1 at 50. The hat has its own swing of 52, so a feel that sets the swing can be told from
        // one that was not applied.
        return parseValid (R"({"entry": {"rhythm": "groove", "biases": ["density.bias"]},
            "roles": {"kick": {"instrument": ["BD"]}, "hat": {"instrument": ["CH"], "timing": {"swing": 52}}},
            "rules": {
                "groove": {"kind": "pipeline", "stages": [{"id": "kick", "role": "kick", "draw": "kick.onsets"},
                                                          {"id": "hat", "role": "hat", "draw": "hat.weights"}]},
                "kick.onsets": {"kind": "pattern", "onsets": ["1", "2", "3", "4"]},
                "hat.weights": {"kind": "positions", "count": {"lo": 4, "hi": 8},
                                "weights": {"1": 1, "1e": 1, "1&": 1, "1a": 1, "2": 1, "2e": 1, "2&": 1, "2a": 1,
                                            "3": 1, "3e": 1, "3&": 1, "3a": 1, "4": 1, "4e": 1, "4&": 1, "4a": 1}},
                "density.bias": {"macro": "rhythm.density", "targets": [{"rule": "hat.weights", "field": "count", "map": [0.5, 1.5]}]},
                "groove.feel": {"kind": "choice", "options": )" + feelOptions + R"(}}})");
    }

    /** The hat's hits in one run at a density, in step order. */
    std::vector<int> hatHitsAtDensity (const juce::var& style, std::uint64_t seed, int density)
    {
        auto params = paramsWith (16, seed);
        params.macros["density"] = density;
        std::vector<RoleTrack> tracks;
        Report report;
        std::vector<int> hits;

        // Both tracks have to be there before tracks[1] is read. ADD_FAILURE with a return is used
        // because the ASSERT macros only work in functions that return void.
        if (! generate (style, params, tracks, report) || trackNames (tracks) != juce::StringArray ("kick", "hat"))
        {
            ADD_FAILURE() << report.error;
            return hits;
        }

        for (int i = 0; i < 16; ++i)
            if (tracks[1].hit[(size_t) i])
                hits.push_back (i);

        return hits;
    }
}

TEST (RhythmGrammar, TheDensityBiasScalesTheDrawnCount)
{
    const auto style = biasedGrooveStyle();
    const auto before = selkor::test::json (style);
    int halved = 0;

    for (std::uint64_t seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        // The seed is the same for the three runs, so a difference in size comes from the density
        // alone.
        const auto sparse = hatHitsAtDensity (style, seed, 0).size();
        const auto plain = hatHitsAtDensity (style, seed, 50).size();
        const auto dense = hatHitsAtDensity (style, seed, 100).size();

        // 4..8 halved to 2..4, or times 1.5 to 6..12; one draw decides all three.
        EXPECT_GE (sparse, 2u);
        EXPECT_LE (sparse, 4u);
        EXPECT_GE (plain, 4u);
        EXPECT_LE (plain, 8u);
        EXPECT_GE (dense, 6u);
        EXPECT_LE (dense, 12u);
        EXPECT_LE (sparse, plain);
        EXPECT_LE (plain, dense);
        halved += sparse < plain ? 1 : 0;
    }

    // Equal counts would pass the ordering checks too, so at least one seed must show a real drop.
    EXPECT_GT (halved, 0);
    EXPECT_EQ (selkor::test::json (style), before);
}

TEST (RhythmGrammar, EveryRunStartsFromTheUnbiasedTables)
{
    // The one option is a known feel template, so a bias and a feel are both applied in each run.
    const auto style = biasedGrooveStyle (R"({"swung16": 1})");
    const auto before = selkor::test::json (style);

    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        // Halving twice would take 4 to 8 hits down to 1 to 2, and the repeats at density 0 would
        // no longer match this first result.
        const auto first = hatHitsAtDensity (style, seed, 0);

        // Biases that compounded over runs would shrink the count further each time.
        hatHitsAtDensity (style, seed, 100);
        EXPECT_EQ (hatHitsAtDensity (style, seed, 0), first);
        EXPECT_EQ (hatHitsAtDensity (style, seed, 0), first);
    }

    EXPECT_EQ (selkor::test::json (style), before);
}

TEST (RhythmGrammar, TheGrooveFeelTimesTheTracks)
{
    struct Case { const char* options; int kickSwing, hatSwing; double hatMean, hatSigma; const char* firstDraw; };

    // A known feel replaces the hat's own swing of 52 and sets its mean and sigma, while the kick
    // stays at 50. An option of weight 0 is never drawn, and a drawn name without a template is
    // reported but changes no timing.
    for (const auto& c : { Case { R"({"swung16": 1})", 50, 57, 1.0, 2.0,
                                  "feel 'swung16': the sixteenth swing of a house or garage kit (par 4c: 54-60%)" },
                           Case { R"({"drunk": 1})", 50, 50, -6.0, 4.0, "feel 'drunk': Tovin: the snare drags, the hats push, the kick stays on the grid" },
                           // No feel: the roles keep their own timing and nothing is said.
                           Case { R"({"swung16": 0})", 50, 52, 0.0, 0.0, "" },
                           Case { R"({"swing": 1})", 50, 52, 0.0, 0.0, "groove.feel 'swing' is not a feel template" } })
    {
        SCOPED_TRACE (c.options);
        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (biasedGrooveStyle (c.options), paramsWith (32, 3), tracks, report)) << report.error;
        ASSERT_EQ (trackNames (tracks), juce::StringArray ("kick", "hat"));

        EXPECT_EQ (tracks[0].swing, c.kickSwing);
        EXPECT_EQ (tracks[1].swing, c.hatSwing);
        EXPECT_EQ (tracks[1].timingMean, c.hatMean);
        EXPECT_EQ (tracks[1].timingSigma, c.hatSigma);

        // The feel comes before anything is drawn, and is told once.
        const juce::String firstDraw (c.firstDraw);
        // An empty text stands for no message, and indexOf then gives -1 because the log holds no
        // empty lines.
        EXPECT_EQ (report.draws.indexOf (firstDraw), firstDraw.isEmpty() ? -1 : 0);
        EXPECT_EQ (std::count (report.draws.begin(), report.draws.end(), firstDraw), firstDraw.isEmpty() ? 0 : 1);
    }
}

TEST (RhythmGrammar, ContextCopiesRulesAndRolesAndFindsTracks)
{
    const auto style = parseValid (R"({"rules": {"a": {"p": 1}}, "roles": {"kick": {"instrument": ["BD"]}}})");
    std::vector<RoleTrack> tracks (2);
    tracks[0].name = "kick";
    tracks[1].name = "hat";
    tracks[1].excluded = true;
    Report report;

    Context context (style, paramsWith (16), tracks, report);
    // The write goes through the pointer to the nested object, so it would reach the style if the
    // context had copied just the outer var.
    context.rules.getProperty ("a", {}).getDynamicObject()->setProperty ("p", 2);
    // The index of "lost" lies past the two tracks. findTrack has to answer null for it, as it
    // does for an excluded track and an unknown name, and must not read outside the vector.
    context.roleIndex = { { "kick", 0 }, { "hat", 1 }, { "lost", 5 } };

    EXPECT_EQ ((int) style["rules"]["a"]["p"], 1);
    EXPECT_EQ ((int) context.rules["a"]["p"], 2);
    EXPECT_EQ (selkor::test::json (context.roles), selkor::test::json (style["roles"]));
    // Comparing addresses shows that the context works on the caller's tracks and not on a copy.
    EXPECT_EQ (context.findTrack ("kick"), &tracks[0]);
    EXPECT_EQ (context.findTrack ("hat"), nullptr);
    EXPECT_EQ (context.findTrack ("lost"), nullptr);
    EXPECT_EQ (context.findTrack ("snare"), nullptr);
    // A macro that was not set reads as 50, where a map of [0.5, 1.5] gives a factor of 1.
    EXPECT_EQ (context.macroLookup ("rhythm.density"), 50);
}

TEST (RhythmGrammarRobustness, HugeDocumentNumbersStayInsideTheirRanges)
{
    // Converting 1e300 to an int is undefined in C++, and 1e999 is too large even for a double, so
    // limits have to be applied before a conversion. The huge presences count as certain and the
    // negative one as never, which is why the snare has no track.
    const auto style = parseValid (R"({
        "meta": {"meter": [1e300, -4], "grid": -1e300},
        "entry": {"rhythm": "p"},
        "rules": {"p": {"stages": []}},
        "roles": {
            "kick": {"instrument": ["BD"], "presence": 1e300, "timing": {"swing": 1e300, "mean": 1e300, "sigma": -1e300}},
            "snare": {"instrument": ["SD"], "presence": {"default": -1e300}, "timing": {"swing": -1e300}},
            "hat": {"instrument": ["CH"], "presence": 1e999, "timing": {"swing": -1e999}}}})");

    // The lowest int is written as a subtraction because 2147483648 does not fit an int.
    for (const auto steps : { -2147483647 - 1, 2147483647, 64 })
    {
        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (style, paramsWith (steps), tracks, report)) << report.error;
        EXPECT_EQ (trackNames (tracks), juce::StringArray ("kick", "hat"));
        EXPECT_EQ (tracks[0].swing, 75);
        EXPECT_EQ (tracks[1].swing, 25);
        // The meter is limited to 16 and the grid to 1, for a bar of 16 that the step count may
        // shorten: the lowest int acts as 1 step and gives a bar of 1, the highest acts as 128 and
        // keeps 16.
        EXPECT_EQ (report.barSteps, juce::jmin (16, juce::jlimit (1, 128, steps)));
    }
}

TEST (RhythmGrammarConcurrency, RunsOnSeveralThreadsAtOnceAgree)
{
    const auto style = styleWithRoles (R"({"kick": {"instrument": ["BD"], "presence": 0.5},
                                          "hat": {"instrument": ["CH"], "presence": 0.5, "timing": {"swing": 58}}})");

    std::vector<RoleTrack> expected;
    Report expectedReport;
    generate (style, paramsWith (32, 7), expected, expectedReport);

    // Sized before the threads start and not resized later, because each thread holds a reference
    // to its own element.
    std::vector<std::vector<RoleTrack>> results (4);
    std::vector<std::thread> threads;

    for (auto& result : results)
        threads.emplace_back ([&style, &result]
        {
            // The style is shared by the threads while each has its own tracks and report. The
            // tracks of the last round are the ones compared.
            for (int run = 0; run < 20; ++run)
            {
                Report report;
                generate (style, paramsWith (32, 7), result, report);
            }
        });

    // The results may be read only after joining, as reading them during a run would be a data
    // race. A std::thread destroyed while still joinable would end the program.
    for (auto& thread : threads)
        thread.join();

    for (const auto& result : results)
    {
        ASSERT_EQ (result.size(), expected.size());

        for (size_t i = 0; i < result.size(); ++i)
            expectSameTracks (result[i], expected[i]);
    }
}
