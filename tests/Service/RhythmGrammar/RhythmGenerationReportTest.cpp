/*
 * Checks what a rhythm run tells about itself: the statistics of a role, the JSON report and the
 * story in words. The tests fill RoleTrack, Report and RhythmRunRecord by hand instead of
 * generating a rhythm, so the expected numbers follow from the hits they list. RhythmRunRecord
 * points at the report and the tracks, which therefore have to stay alive while it is used. The
 * JSON is read back twice, by JUCE for its values and by python3 for the order of its keys.
 */
#include "Service/RhythmGrammar/RhythmGenerationReport.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Service::RhythmGrammar::Report;
    using Service::RhythmGrammar::RoleTrack;

    RoleTrack reportTrack (const char* name, std::initializer_list<int> hits)
    {
        RoleTrack track;
        track.name = name;
        track.active = true;

        for (const auto n : hits)
        {
            // The step number indexes the track's arrays directly, so it has to be non-negative
            // and within their size.
            track.hit[(size_t) n] = true;
            track.velocity[(size_t) n] = 100;
            track.probability[(size_t) n] = 100;
        }

        return track;
    }

    /** Python's reading of a JSON text: the top-level keys, then each role object's keys, one
        line each; empty when python3 cannot run or the text is not JSON. */
    juce::String keysAsPythonReadsThem (const juce::String& jsonText)
    {
        juce::ChildProcess python;
        // The JSON is an array element of its own and arrives whole as sys.argv[1], with its
        // quotes and backslashes.
        const juce::StringArray command { "python3", "-c",
                                          "import json, sys\n"
                                          "report = json.loads(sys.argv[1])\n"
                                          "print(','.join(report.keys()))\n"
                                          "for role in report['roles']: print(','.join(role.keys()))\n"
                                          "print(report['style'])\n",
                                          jsonText };

        if (! python.start (command))
            return {};

        // Reading to the end waits for the process to finish, so the exit code asked for next is
        // final.
        const auto output = python.readAllProcessOutput();
        return python.getExitCode() == 0 ? output.trim() : juce::String();
    }
}

// A loop of 8 in a bar of 16 leaves the hits on 0, 2 and 5, so the density is 3 / 8 = 0.375. Step
// 0 is on the beat, 2 on the off-beat and 5 on a sixteenth, which makes two of three onsets
// syncopated.
TEST (RhythmGenerationReport, RoleStatisticsCountTheRolesOwnLoop)
{
    auto track = reportTrack ("ride", { 0, 2, 5, 9 });
    track.cycle = 8;
    track.accent[2] = true;
    // The one hit whose chance is below 100; the ghost count of 1 below rests on it.
    track.probability[5] = 60;
    track.ratchet[0] = true;
    track.timingDrawnMs[0] = 1.0;
    track.timingDrawnMs[2] = 2.0;
    track.timingDrawnMs[5] = 6.0;
    track.timingDrawnMs[9] = 100.0;   // outside the loop of 8
    track.timingGroup = "pocket";

    const auto role = selkor::rhythmRoleReport (track, { true, "RC" }, 16);

    EXPECT_EQ ((int) role["steps"], 8);
    EXPECT_EQ ((int) role["onsets"], 3);
    EXPECT_DOUBLE_EQ ((double) role["density"], 0.375);
    EXPECT_EQ ((int) role["onBeat"], 1);
    EXPECT_EQ ((int) role["offBeat"], 1);
    EXPECT_EQ ((int) role["sixteenths"], 1);
    EXPECT_DOUBLE_EQ ((double) role["syncopation"], 2.0 / 3.0);
    EXPECT_EQ ((int) role["accents"], 1);
    EXPECT_EQ ((int) role["ghosts"], 1);
    EXPECT_EQ ((int) role["ratchets"], 1);
    EXPECT_DOUBLE_EQ ((double) role["microMean"], 3.0);
    // Mean of the squares minus the square of the mean: 41 / 3 - 9 = 14 / 3, whose root is about
    // 2.16. The drawn 100 ms on step 9 would swamp both figures if it were counted.
    EXPECT_NEAR ((double) role["microSpread"], std::sqrt ((1.0 + 4.0 + 36.0) / 3.0 - 9.0), 1e-12);
    EXPECT_EQ (role["lane"].toString(), "RC");
    EXPECT_EQ (role["timingGroup"].toString(), "pocket");
}

TEST (RhythmGenerationReport, LoopLengthsAndEmptyRoles)
{
    struct Case { int cycle; int steps; int expectedSteps; };

    // A cycle counts when it lies between 1 and the bar length; 0, negative and longer values fall
    // back to the whole bar.
    for (const auto& c : { Case { 0, 16, 16 }, Case { 5, 16, 5 }, Case { 20, 16, 16 }, Case { -3, 12, 12 } })
    {
        SCOPED_TRACE (c.cycle);
        auto track = reportTrack ("kick", {});
        track.cycle = c.cycle;

        const auto role = selkor::rhythmRoleReport (track, {}, c.steps);

        EXPECT_EQ ((int) role["steps"], c.expectedSteps);
        // Compared exactly, because dividing by zero onsets would give NaN, which equals nothing.
        EXPECT_EQ ((double) role["density"], 0.0);
        EXPECT_EQ ((double) role["syncopation"], 0.0);
        EXPECT_EQ ((double) role["microSpread"], 0.0);
        EXPECT_FALSE ((bool) role["placed"]);
        EXPECT_TRUE (role["lane"].toString().isEmpty());
        EXPECT_FALSE (role.hasProperty ("timingGroup"));
    }
}

TEST (RhythmGenerationReport, ReportIsJsonWithItsKeysInOrder)
{
    Report report;
    report.draws.add ("kick.onsets -> \"four\"");
    // The third track has a hit but is switched off below, so the report should show two roles and
    // 2 + 1 = 3 onsets.
    std::vector<RoleTrack> tracks { reportTrack ("kick", { 0, 4 }), reportTrack ("hat", { 1 }), reportTrack ("off", { 3 }) };
    tracks[2].active = false;

    selkor::RhythmRunRecord run;
    // The quotes and the backslash have to be escaped in the JSON and come back unchanged in both
    // readers.
    run.styleId = "odd \"quote\" \\ id";
    // Too large for 32 bits, so a seed narrowed on its way into the JSON would show.
    run.seed = 1234567890123ull;
    run.steps = 16;
    run.report = &report;
    run.tracks = &tracks;
    // One placement per track in track order, the inactive track included.
    run.placements = { { true, "BD" }, {}, {} };

    const auto text = selkor::rhythmGrammarReportText (run);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["style"].toString(), run.styleId);
    EXPECT_EQ ((juce::int64) parsed["seed"], (juce::int64) run.seed);
    EXPECT_EQ ((int) parsed["onsets"], 3);
    EXPECT_EQ (parsed["roles"].size(), 2);
    EXPECT_EQ (parsed["draws"][0].toString(), report.draws[0]);

    const auto keys = keysAsPythonReadsThem (text);

    if (keys.isEmpty())
        GTEST_SKIP() << "python3 is not available";

    // timingGroup is missing here because neither reported track sets one.
    const juce::String roleKeys ("role,lane,placed,skeleton,steps,onsets,density,onBeat,offBeat,sixteenths,syncopation,"
                                 "accents,ghosts,ratchets,swing,nudgeMs,spreadMs,microMean,microSpread");
    EXPECT_EQ (keys, "sequencer,style,flavour,section,seed,steps,bars,barSteps,repairs,gates,draws,skipped,roles,onsets\n"
                     + roleKeys + "\n" + roleKeys + "\n" + run.styleId);
}

TEST (RhythmGenerationReport, StoryTellsTheRunInWords)
{
    // The style folders have to be filled before the library loads them.
    selkor::test::StyleTree tree;
    juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures/RhythmGeneration").copyDirectoryTo (tree.root);
    tree.copyShipped ("style.schema.json");
    tree.factory.getChildFile ("chord").createDirectory();
    Service::StyleLoader library (tree.factory, tree.user);
    library.loadStyleLibrary();

    Report report;
    report.section = "big_chorus";
    report.draws.add ("kick.onsets -> fourFloor");
    // An empty draw is not dropped: it appears in the story as a lone full stop.
    report.draws.add ("");
    report.draws.add ("hatFeel -> loose");
    report.repairs = 2;
    report.skipped.add ("fill.roll (noFillRoom)");
    report.skipped.add ("ghostNotes");

    selkor::RhythmRunRecord run;
    run.styleId = "gen-snares";
    run.seed = 4242;
    // The story says "Dark Room", which the id alone does not hold, so the name has to come
    // through the library.
    run.flavour = "dark";
    run.report = &report;
    // Role and lane are joined by ">", which the story turns into "on".
    run.placedLanes = { "backbeat>SD", "ghostSnare>SD" };
    run.unplacedRoles = { "shaker", "woodBlock" };

    EXPECT_EQ (selkor::rhythmGrammarStory (run, &library),
               "Section Big Chorus, 1 bar of 16 steps, flavour Dark Room, seed 4242."
               " Lanes: backbeat on SD, ghost snare on SD. No lane for shaker, wood block."
               " Kick onsets drew four floor. . Hat feel drew loose. Repairs: 2."
               " Not carried: fill roll (no fill room), ghost notes.");

    // The record still points at this report, so emptying it in place changes the next story:
    // sentences without content vanish and two bars take the plural.
    report.section.clear();
    report.bars = 2;
    report.draws.clear();
    report.repairs = 0;
    report.skipped.clear();
    run.flavour.clear();
    run.placedLanes.clear();
    run.unplacedRoles.clear();

    EXPECT_EQ (selkor::rhythmGrammarStory (run, &library), "2 bars of 16 steps, seed 4242.");
}
