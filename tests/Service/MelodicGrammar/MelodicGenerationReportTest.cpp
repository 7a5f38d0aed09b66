/*
 * Covers the two accounts given of a melodic run, a readable story and a one-line JSON report, and
 * the conversion of a timing offset from milliseconds to units of a step. Both accounts are built
 * from the same MelodicRunRecord. The tests start from one plain run and change just the fields
 * whose effect they look for.
 */
#include "Service/MelodicGrammar/MelodicGenerationReport.h"
#include "Support/PythonJsonKeys.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    using Service::MelodicGrammar::NoteStep;

    NoteStep melodicReportAttack (int pitch)
    {
        NoteStep step;
        step.on = true;
        step.pitch = pitch;
        return step;
    }

    /** A bass run of 1 bar of 16 steps, seed 42, register 36..60, with nothing else to tell. */
    selkor::MelodicRunRecord plainBassRun()
    {
        selkor::MelodicRunRecord run;
        run.styleId = "plain";
        run.role = "bass";
        run.seed = 42;
        run.steps = 16;
        run.report.registerLo = 36;
        run.report.registerHi = 60;
        return run;
    }
}

TEST (MelodicGenerationReport, StoryOfAPlainBassLine)
{
    EXPECT_EQ (selkor::melodicGrammarStory (plainBassRun(), nullptr),
               "Bass, 1 bar of 16 steps, seed 42, register C1 to C3.");
}

TEST (MelodicGenerationReport, StoryTellsFlavourDrawsRepairsAndWhatWasNotCarried)
{
    auto run = plainBassRun();
    run.role = "lead";
    run.flavour = "dark_mode";
    run.report.bars = 2;
    run.report.barSteps = 8;
    // Pitch 60 is written C3, so 61 reads C#3 and the lower end, 36, two octaves below 60, reads
    // C1.
    run.report.registerHi = 61;
    run.report.draws.add ("contourShape -> risingArc");
    // An empty draw adds no sentence to the story. The other two are broken into words at capitals
    // and dots, as in "motif.length -> twoBars", told as "Motif length drew two bars".
    run.report.draws.add ("");
    run.report.draws.add ("motif.length -> twoBars");
    run.report.repairs = 3;
    run.report.skipped.add ("chordTones");
    run.report.skipped.add ("swingFeel");

    EXPECT_EQ (selkor::melodicGrammarStory (run, nullptr),
               "Lead, 2 bars of 8 steps, flavour Dark Mode, seed 42, register C1 to C#3."
               " Contour shape drew rising arc. Motif length drew two bars. Repairs: 3."
               " Not carried: chord tones, swing feel.");
}

// A step lasts 15000 / tempo milliseconds and is divided into 384 units. At 120 bpm that is 125
// ms, so 10 ms gives 10 / 125 * 384 = 30.72, rounded to 31. The result is held to -192..191, which
// is why 80 ms early and 80 ms late differ by one in size.
TEST (MelodicGenerationReport, MicroIsAShareOfTheStepRoundedHalfAwayFromZero)
{
    // At 39.0625 bpm a step lasts exactly 384 ms, so a millisecond is one unit.
    const struct { double offsetMs, tempo; int micro; } cases[] {
        { 10.0, 120.0, 31 },                  // 30.72
        { -80.0, 120.0, -192 },               // -245.76, held to half a step
        { 80.0, 120.0, 191 },
        { 10.0, 15.0, 5 },                    // below 20 bpm the step is that of 20 bpm: 5.12
        { 10.0, 0.0, 5 },
        { 2.5, 39.0625, 3 },
        { -2.5, 39.0625, -3 },
        { 0.4, 39.0625, 0 },
        { 1.0e300, 120.0, 191 },
        { std::numeric_limits<double>::quiet_NaN(), 120.0, 0 },
        { 10.0, std::numeric_limits<double>::quiet_NaN(), 0 },
    };

    // The huge offset must be limited before it becomes an int, which cannot hold it. Not-a-number
    // in either argument gives 0, while a tempo of 0 is treated as 20 bpm and so never divides by
    // zero.
    for (const auto& c : cases)
        EXPECT_EQ (selkor::melodicMicroUnits (c.offsetMs, c.tempo), c.micro) << c.offsetMs << " ms at " << c.tempo;
}

TEST (MelodicGenerationReport, ReportIsOneLineOfJsonWithItsKeysInOrder)
{
    auto run = plainBassRun();
    // Quotes and a backslash in the id show whether the report escapes its strings; the parsed
    // text must give the same id back.
    run.styleId = "odd \"quote\" \\ id";
    run.flavour = "warm";
    // The section and the two motif counts are set here because the report omits their keys
    // otherwise, and the key list below expects them.
    run.report.section = "drop";
    run.report.motifBars = 2;
    run.report.transforms = 1;
    run.report.microMean = 1.0 / 3.0;
    run.report.draws.add ("a -> \"b\"");
    run.report.skipped.add ("x");

    // A tie is a step that is on as well, yet it must be counted under ties and not under attacks:
    // the three steps of the line give one attack, one tie and one rest.
    auto tie = melodicReportAttack (40);
    tie.tie = true;
    run.out.line = { melodicReportAttack (40), tie, NoteStep() };
    run.out.antiLine = { NoteStep() };

    const auto text = selkor::melodicGrammarReportText (run);
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ (parsed["style"].toString(), run.styleId);
    EXPECT_EQ (parsed["draws"][0].toString(), run.report.draws[0]);
    EXPECT_EQ ((int) parsed["a"]["attacks"], 1);
    EXPECT_EQ ((int) parsed["a"]["ties"], 1);
    EXPECT_EQ ((int) parsed["b"]["rests"], 1);

    // An independent parser reads the keys, so their order is checked as it stands in the text.
    const auto keys = selkor::test::keysAsPythonReadsThem (text);

    // An empty result means that the interpreter could not be used. Skipping comes after the
    // checks that do not need it, so those still count.
    if (keys.isEmpty())
        GTEST_SKIP() << "python3 is not available";

    // The first row is the report itself, the others its objects a and b. The anti line holds just
    // a rest, so it has no lowest or highest pitch and those two keys are missing from its row.
    EXPECT_EQ (keys, "sequencer,style,role,flavour,seed,steps,bars,barSteps,registerLo,registerHi,repairs,section,"
                     "articulated,microMean,microSpread,coincidence,thirdShare,attacks,motifBars,transforms,gates,"
                     "draws,skipped,a,b\n"
                     "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density,lowest,highest\n"
                     "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density");
}

TEST (MelodicGenerationReport, ReportLeavesOutAnEmptySectionAndMotifCounts)
{
    const auto parsed = juce::JSON::parse (selkor::melodicGrammarReportText (plainBassRun()));

    ASSERT_TRUE (parsed.isObject());
    EXPECT_FALSE (parsed.hasProperty ("section"));
    EXPECT_FALSE (parsed.hasProperty ("motifBars"));
    EXPECT_FALSE (parsed.hasProperty ("transforms"));
    EXPECT_EQ ((juce::int64) parsed["seed"], 42);
    EXPECT_EQ (parsed["sequencer"].toString(), "melodic");
}
