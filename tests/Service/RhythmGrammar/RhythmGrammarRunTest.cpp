/*
 * Runs generate from start to end on one fixture style that touches each stage. The first test
 * reads the order of the late steps from the lines they leave in report.draws, and the second runs
 * the same inputs twice and compares tracks and reports. Both depend on the wording of the report
 * and on the fixture, so a change to either can break them without a change in the music.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::RhythmGrammar;

    /** A style that reaches every step of the run: stages, enablers turning on a contour, a
        nudge and every phrase edit, a form with a late entry, a thinned layer, a ramp and an
        event, and timing models. */
    juce::var everyStepStyle()
    {
        // The folder comes from a macro that the build defines. The role names, line texts and hit
        // count expected below all rest on the rules in this fixture.
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/RhythmGrammar/every-step.style.json");
        return selkor::test::parseValid (file.loadFileAsString());
    }

    Params everyStepParams (std::uint64_t seed, const char* section = "intro")
    {
        Params params;
        // At 16 steps a bar this makes eight bars, enough for a role that enters at bar 3 to be
        // heard.
        params.steps = 128;
        params.seed = seed;
        params.section = section;
        params.macros["accent"] = 80;
        params.macros["looseness"] = 70;
        return params;
    }

    /** The index of the first and the last line that starts with one of the leads; -1 when none does. */
    std::pair<int, int> linesStartingWith (const juce::StringArray& lines, std::initializer_list<const char*> leads)
    {
        std::pair<int, int> range { -1, -1 };

        for (int i = 0; i < lines.size(); ++i)
        {
            for (const auto* lead : leads)
            {
                if (lines[i].startsWith (lead))
                {
                    range.first = range.first < 0 ? i : range.first;
                    range.second = i;
                }
            }
        }

        return range;
    }
}

TEST (RhythmGrammarRun, TheLateStepsWriteInRunOrder)
{
    const auto style = everyStepStyle();

    for (std::uint64_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (seed);
        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (style, everyStepParams (seed), tracks, report)) << report.error;

        const auto& draws = report.draws;
        // The lines are grouped by phase: phrase edits, then the section's form, then the timing
        // nudges. A lead that matches no line is allowed as long as its group has some match.
        const auto phrase = linesStartingWith (draws, { "feel.shape: ", "phrase edit: ", "micro ghosts: ", "jam: ", "echo throw: the " });
        const auto section = linesStartingWith (draws, { "openHat enters at bar ", "section intro: ", "intro.events: " });
        const auto nudges = linesStartingWith (draws, { "feel.push: " });

        EXPECT_EQ (report.section, "intro");
        // contains compares whole lines, so the hit count of 64 must hold for each of the six
        // seeds.
        EXPECT_TRUE (draws.contains ("feel.shape: velocity contoured on 64 hits")) << draws.joinIntoString ("\n");
        EXPECT_TRUE (draws.contains ("openHat enters at bar 3")) << draws.joinIntoString ("\n");
        // These checks have to come before the order checks: a group without lines is -1, which
        // would count as earlier than anything and let the order pass unproved.
        ASSERT_GE (phrase.first, 0);
        ASSERT_GE (section.first, 0);
        ASSERT_GE (nudges.first, 0);
        // Comparing the last line of one group with the first of the next rules out any overlap
        // between them.
        EXPECT_LT (phrase.second, section.first);
        EXPECT_LT (section.second, nudges.first);
        // The nudge line must be the very last of the report, so no other step may write after it.
        EXPECT_EQ (nudges.first, draws.size() - 1);

        // The late entry keeps the open hat out of its first two bars.
        for (const auto& track : tracks)
        {
            if (track.name != "openHat")
                continue;

            // Bars are counted from 1 in the report, so an entry at bar 3 starts on step 32 and
            // steps 0 to 31 must be empty.
            for (int i = 0; i < 32; ++i)
                EXPECT_FALSE (track.hit[(size_t) i]) << "step " << i;
        }
    }
}

TEST (RhythmGrammarRun, ARepeatedSeedRepeatsTracksAndReport)
{
    const auto style = everyStepStyle();

    for (const auto* section : { "intro", "groove", "auto", "bridge" })
    {
        for (std::uint64_t seed : { 3ull, 41ull })
        {
            SCOPED_TRACE (juce::String (section) + " " + juce::String ((juce::int64) seed));
            // Each run gets its own tracks and report, so nothing left by the first can make the
            // second agree with it.
            std::vector<RoleTrack> first, second;
            Report firstReport, secondReport;
            ASSERT_TRUE (generate (style, everyStepParams (seed, section), first, firstReport));
            ASSERT_TRUE (generate (style, everyStepParams (seed, section), second, secondReport));

            EXPECT_EQ (firstReport.draws, secondReport.draws);
            EXPECT_EQ (firstReport.skipped, secondReport.skipped);
            EXPECT_EQ (firstReport.section, secondReport.section);
            EXPECT_FALSE (firstReport.section.isEmpty());
            // The loop indexes both lists with the same number, so unequal sizes must end the test
            // here.
            ASSERT_EQ (first.size(), second.size());

            for (size_t t = 0; t < first.size(); ++t)
            {
                SCOPED_TRACE (first[t].name);
                EXPECT_EQ (first[t].active, second[t].active);
                EXPECT_EQ (first[t].hit, second[t].hit);
                EXPECT_EQ (first[t].velocity, second[t].velocity);
                EXPECT_EQ (first[t].accent, second[t].accent);
                EXPECT_EQ (first[t].ratchet, second[t].ratchet);
                // Both the drawn and the final timing are compared without tolerance: the same
                // seed has to repeat them exactly, not nearly.
                EXPECT_EQ (first[t].timingDrawnMs, second[t].timingDrawnMs);
                EXPECT_EQ (first[t].timingMs, second[t].timingMs);
            }
        }
    }
}
