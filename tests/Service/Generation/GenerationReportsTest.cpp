#include "Service/Generation/GenerationReports.h"
#include "Support/PythonJsonKeys.h"

#include <gtest/gtest.h>

namespace
{
    using selkor::test::keysAsPythonReadsThem;
    using Service::MelodicGrammar::NoteStep;

    NoteStep attack (int pitch)
    {
        NoteStep step;
        step.on = true;
        step.pitch = pitch;
        return step;
    }

    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        if (auto* properties = object.getDynamicObject())
            for (const auto& property : properties->getProperties())
                keys.add (property.name.toString());

        return keys;
    }

    Service::GateCheck gateRecord (const char* name, bool failed)
    {
        Service::GateCheck record;
        record.gate = name;
        record.failed = failed;
        return record;
    }
}

TEST (GenerationReports, SummaryOfAnEmptyLine)
{
    const auto summary = selkor::summariseMelodicLine ({});

    EXPECT_EQ (keysOf (summary).joinIntoString (","),
               "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density");

    for (auto* key : { "steps", "attacks", "rests", "ties", "slides", "accents", "approachNotes", "anchored" })
        EXPECT_EQ ((int) summary[key], 0) << key;

    EXPECT_TRUE (summary["density"].isDouble());
    EXPECT_EQ ((double) summary["density"], 0.0);
}

TEST (GenerationReports, SummaryCountsOnlyAttacks)
{
    auto first = attack (40);
    first.accent = true;

    auto tie = attack (99);  // a tie's pitch and flags belong to the attack it continues
    tie.tie = true;
    tie.accent = true;
    tie.slide = true;
    tie.chromatic = true;
    tie.anchored = true;

    NoteStep rest;
    rest.accent = true;
    rest.pitch = 10;

    auto last = attack (52);
    last.slide = true;

    const auto summary = selkor::summariseMelodicLine ({ first, tie, rest, last });

    EXPECT_EQ (keysOf (summary).joinIntoString (","),
               "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density,lowest,highest");

    struct Expected { const char* key; int count; };

    for (const auto& e : { Expected { "steps", 4 }, Expected { "attacks", 2 }, Expected { "rests", 1 },
                           Expected { "ties", 1 }, Expected { "slides", 1 }, Expected { "accents", 1 },
                           Expected { "approachNotes", 0 }, Expected { "anchored", 0 },
                           Expected { "lowest", 40 }, Expected { "highest", 52 } })
        EXPECT_EQ ((int) summary[e.key], e.count) << e.key;

    EXPECT_DOUBLE_EQ ((double) summary["density"], 0.5);
}

TEST (GenerationReports, SummaryCountsApproachAndAnchoredAttacks)
{
    auto approach = attack (60);
    approach.chromatic = true;
    auto anchored = attack (62);
    anchored.anchored = true;

    const auto summary = selkor::summariseMelodicLine ({ approach, anchored, approach });
    EXPECT_EQ ((int) summary["approachNotes"], 2);
    EXPECT_EQ ((int) summary["anchored"], 1);
    EXPECT_EQ ((int) summary["lowest"], 60);
    EXPECT_EQ ((int) summary["highest"], 62);
    EXPECT_DOUBLE_EQ ((double) summary["density"], 1.0);
}

TEST (GenerationReports, DrawTallyReadsDrawLinesOnly)
{
    selkor::DrawTally tally;
    selkor::tallyDraws (tally, { "bar 3: intro -> verse", "  intro -> verse  ", "gate intro -> verse",
                                 "gate density failed, re-running the bar", "bar x -> y", "bar 2:x -> y",
                                 "a -> ", " -> b", "a -> b -> c", "no arrow here", "a->b" });
    selkor::tallyDraws (tally, { "a -> b -> c" });

    EXPECT_EQ (tally.size(), 2u);
    EXPECT_EQ (tally["intro"].size(), 1u);
    EXPECT_EQ (tally["intro"]["verse"], 2);
    EXPECT_EQ (tally["a"].size(), 1u);
    EXPECT_EQ (tally["a"]["b -> c"], 2);

    // Both levels are ordered by key, whatever the order of the lines.
    selkor::DrawTally more;
    selkor::tallyDraws (more, { "zeta -> 1", "alpha -> 2", "alpha -> 1" });
    EXPECT_EQ (more.begin()->first, "alpha");
    EXPECT_EQ (more["alpha"].begin()->first, "1");
}

TEST (GenerationReports, GateTallyAndItsFailRate)
{
    selkor::GateTally tally;
    selkor::tallyGateChecks (tally, { gateRecord ("density", true), gateRecord ("range", false) });
    selkor::tallyGateChecks (tally, { gateRecord ("density", false) });

    EXPECT_EQ (tally.checks["density"], 2);
    EXPECT_EQ (tally.failed["density"], 1);
    EXPECT_EQ (tally.checks["range"], 1);
    EXPECT_EQ (tally.failed.count ("range"), 0u);

    const auto gates = selkor::gateTallyToJson (tally);
    EXPECT_EQ (keysOf (gates).joinIntoString (","), "density,range");
    EXPECT_EQ ((int) gates["density"]["checks"], 2);
    EXPECT_EQ ((int) gates["density"]["failed"], 1);
    EXPECT_TRUE (gates["density"]["failRate"].isDouble());
    EXPECT_DOUBLE_EQ ((double) gates["density"]["failRate"], 0.5);
    EXPECT_EQ ((int) gates["range"]["failed"], 0);
    EXPECT_DOUBLE_EQ ((double) gates["range"]["failRate"], 0.0);
}

TEST (GenerationReports, JsonKeepsItsKeyOrderForOtherReaders)
{
    selkor::DrawTally draws;
    selkor::tallyDraws (draws, { "verse -> chorus", "intro -> verse", "intro -> bridge" });

    auto* report = new juce::DynamicObject();
    report->setProperty ("a", selkor::summariseMelodicLine ({ attack (40), NoteStep() }));
    report->setProperty ("draws", selkor::drawTallyToJson (draws));

    const auto keys = keysAsPythonReadsThem (juce::JSON::toString (juce::var (report), true));

    if (keys.isEmpty())
        GTEST_SKIP() << "python3 is not available";

    EXPECT_EQ (keys, "a,draws\n"
                     "steps,attacks,rests,ties,slides,accents,approachNotes,anchored,density,lowest,highest\n"
                     "intro,verse\n"
                     "bridge,verse\n"
                     "chorus");
}

TEST (GenerationReports, RowHitsRepeatOverThePattern)
{
    Service::RhythmGrammar::RoleTrack row;
    row.cycle = 3;
    row.hit[0] = row.hit[2] = true;
    row.hit[3] = true;  // beyond the row's length: never read

    auto stepsOf = [] (const std::vector<bool>& hits)
    {
        juce::StringArray steps;

        for (size_t j = 0; j < hits.size(); ++j)
            if (hits[j])
                steps.add (juce::String ((int) j));

        return steps.joinIntoString (",");
    };

    EXPECT_EQ (selkor::expandRowHits (8, row).size(), 8u);
    EXPECT_EQ (stepsOf (selkor::expandRowHits (8, row)), "0,2,3,5,6");

    // Without a cycle of its own the row is as long as the pattern.
    row.cycle = 0;
    EXPECT_EQ (stepsOf (selkor::expandRowHits (8, row)), "0,2,3");

    EXPECT_TRUE (selkor::expandRowHits (0, row).empty());
    EXPECT_TRUE (selkor::expandRowHits (-4, row).empty());
}
