/*
 * Checks how gates measure a melodic line and send it back for repair. The first group writes
 * notes into a Context and calls the measures and gateVerdict directly; a verdict that can be
 * decided records its conditions in the report, with the round taken from repairPass. The second
 * group runs generate, where a failed gate repeats the pipeline from the stage its repair names,
 * at most twice, before the line is accepted. The last test turns recorded checks into JSON.
 * Notes, drums and harmony must be in place before a verdict is asked, since it measures what the
 * line holds then.
 */
#include "Service/Generation/GenerationReportGates.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Support/MelodicGrammarRun.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    using namespace selkor::test::melodic;
    using selkor::test::parseValid;

    /** A style with a melodic role "bass", a melodic role "lead", a rhythm role "kick", one
        pipeline "line" for both roles with the given stages, the given extra rules and the
        given entry.gates. */
    juce::var gateStyle (const char* rules, const char* gates = "[]",
                         const char* stages = R"({"anchor": {"mode": "copy", "role": "kick"}})")
    {
        juce::String text = R"({"entry": {"bass": "line", "lead": "line", "gates": )";
        text << gates << R"(}, "rules": {"line": {"kind": "pipeline", "stages": [)" << stages << "]}";

        // The comma is added together with the rules, so an empty text leaves the pipeline as the
        // sole rule and the JSON stays valid.
        if (juce::String (rules).isNotEmpty())
            text << ", " << rules;

        text << R"(}, "roles": {"kick": {"sequencer": "rhythm"}, "bass": {"sequencer": "melodic", "role": "bass"},)"
             << R"( "lead": {"sequencer": "melodic", "role": "lead"}}})";
        return parseValid (text);
    }

    /** The shared fixture with the role key of its Params.role, as generate sets it. */
    struct GateFixture : Fixture
    {
        GateFixture (const juce::var& styleIn, Params paramsIn, Harmony harmonyIn = cMajor(), Drums drumsIn = {})
            : Fixture (styleIn, paramsIn, harmonyIn, std::move (drumsIn))
        {
            context.roleKey = melodicRoleKey (style, paramsIn.role);
        }
    };

    Params roleParams (const char* role, int steps = 16)
    {
        auto params = bassParams (steps);
        params.role = role;
        return params;
    }

    /** Attacks at the listed steps with the listed pitches. */
    void writeAttacks (Context& context, std::initializer_list<std::pair<int, int>> stepsAndPitches)
    {
        for (const auto& [step, pitch] : stepsAndPitches)
        {
            auto& note = context.line[(size_t) step];
            note.on = true;
            note.pitch = pitch;
        }
    }

    // With "fail" set to "whenFalse" this gate fails below 0.5. Gates here that leave "fail" out
    // do the reverse: they fail when their condition holds, so a limit such as ">= 0" makes a gate
    // that fails each time.
    constexpr auto coincidenceGate = R"("coincide": {"role": "bass", "metric": "roleCoincidence", "roles": ["bass", "kick"],)"
                                     R"( "op": ">=", "value": 0.5, "fail": "whenFalse"})";
}

//==============================================================================
TEST (MelodicGrammarGates, ACoincidenceGateMeasuresTheBassAgainstTheKick)
{
    GateFixture fixture (gateStyle (coincidenceGate), roleParams ("bass"), cMajor(), kickOn ({ 0, 4, 8, 12 }));
    auto& context = fixture.context;
    // Eight attacks, three of them on the kick.
    writeAttacks (context, { { 0, 40 }, { 1, 40 }, { 2, 40 }, { 3, 40 }, { 4, 40 }, { 5, 40 }, { 6, 40 }, { 8, 40 } });
    // The tie on step 7 is no attack. The share is the attacks that meet a kick, on 0, 4 and 8,
    // over the eight attacks: 3 / 8 = 0.375. With the tie it would be 3 / 9. The kick on 12 has no
    // bass note and does not count against the line.
    context.line[7] = context.line[6];
    context.line[7].tie = true;

    EXPECT_DOUBLE_EQ (context.roleCoincidence ("kick"), 0.375);

    const auto verdict = context.gateVerdict ("coincide");
    EXPECT_TRUE (verdict.failed);
    EXPECT_TRUE (verdict.repairStage.isEmpty());

    ASSERT_EQ (fixture.report.gates.size(), 1u);
    const auto& check = fixture.report.gates.front();
    EXPECT_EQ (check.gate, "coincide");
    EXPECT_EQ (check.metric, "roleCoincidence");
    EXPECT_EQ (check.role, "bass");
    EXPECT_EQ (check.op, ">=");
    EXPECT_DOUBLE_EQ (check.value, 0.375);
    EXPECT_DOUBLE_EQ (check.threshold, 0.5);
    EXPECT_TRUE (check.evaluated);
    // holds is about the condition and failed about the gate: 0.375 >= 0.5 is false, and with
    // "whenFalse" that makes the gate fail.
    EXPECT_FALSE (check.holds);
    EXPECT_TRUE (check.failed);
    EXPECT_EQ (check.round, 0);
    EXPECT_TRUE (fixture.report.skipped.isEmpty());
}

TEST (MelodicGrammarGates, AGateAppliesThroughRoleRolesAndItsConditionLists)
{
    struct Case { const char* rule; bool applies; };

    GateFixture fixture (gateStyle (""), roleParams ("lead"));

    // Role names are found in "role", in "roles" and in nested condition lists, such as "any"
    // within "all". A text in place of a list is ignored, and the metric plays no part in this
    // check.
    for (const auto& c : { Case { R"({"role": "lead"})", true },
                           Case { R"({"role": "bass"})", false },
                           Case { R"({"roles": ["kick", "lead"]})", true },
                           Case { R"({"all": [{"any": [{"roles": ["lead"]}]}]})", true },
                           Case { R"({"all": [], "any": [{"role": "lead"}]})", true },
                           Case { R"({"any": "lead"})", false },
                           Case { R"({"role": "bass", "metric": "bassDoublesThird"})", false },
                           Case { "[]", false } })
    {
        SCOPED_TRACE (c.rule);
        EXPECT_EQ (fixture.context.gateAppliesToRole (parseValid (c.rule)), c.applies);
    }
}

TEST (MelodicGrammarGates, OnlyGatesForTheRoleOrOnTheThirdAreAsked)
{
    struct Case { const char* role; const char* rule; bool asked; };

    // The exception for the third needs the metric at the top of the rule. In the fourth case the
    // same metric sits inside "all" and the gate names the bass, so the lead is not asked.
    for (const auto& c : { Case { "lead", coincidenceGate, false },
                           Case { "bass", coincidenceGate, true },
                           // The third-doubling metric opens the gate whatever role it names.
                           Case { "lead", R"("coincide": {"role": "bass", "metric": "bassDoublesThird", "op": ">=", "value": 0})", true },
                           Case { "lead", R"("coincide": {"all": [{"roles": ["bass"], "metric": "bassDoublesThird"}]})", false },
                           Case { "bass", R"("coincide": 3)", false } })
    {
        SCOPED_TRACE (juce::String (c.role) + " " + c.rule);
        GateFixture fixture (gateStyle (c.rule), roleParams (c.role), cMajor(), kickOn ({ 0, 4, 8, 12 }));
        auto& context = fixture.context;
        writeAttacks (context, { { 0, 64 }, { 2, 60 } });

        context.gateVerdict ("coincide");
        EXPECT_EQ (fixture.report.gates.size(), c.asked ? 1u : 0u);

        // The check carries the role of the run, which in the third case is the lead although the
        // rule names the bass.
        for (const auto& check : fixture.report.gates)
            EXPECT_EQ (check.role, c.role);
    }
}

TEST (MelodicGrammarGates, AThirdDoublingGateFailsAboveItsShare)
{
    // E is pitch class 4, so 64 and 52 match: one of four is 0.25, below the limit of 0.3, and two
    // of four is 0.5, above it. The attack at -1000 is left out of the count altogether, or the
    // share would be 2 / 5 = 0.4.
    struct Case { std::vector<int> pitches; double share; bool failed; };

    // C major without chords: the third over the root C is E.
    for (const auto& c : { Case { { 64, 60, 67, 60 }, 0.25, false },
                           Case { { 64, 52, 67, 60 }, 0.5, true },
                           Case { { 64, 52, 67, -1000, 60 }, 0.5, true },
                           Case { {}, 0.0, false } })
    {
        SCOPED_TRACE (c.share);
        GateFixture fixture (gateStyle (R"("third": {"role": "bass", "metric": "bassDoublesThird", "op": ">", "value": 0.3})"),
                                       roleParams ("bass"));
        auto& context = fixture.context;

        for (size_t i = 0; i < c.pitches.size(); ++i)
            writeAttacks (context, { { (int) i * 2, c.pitches[i] } });

        EXPECT_DOUBLE_EQ (context.thirdShare(), c.share);
        EXPECT_EQ (context.gateVerdict ("third").failed, c.failed);
        ASSERT_EQ (fixture.report.gates.size(), 1u);
        EXPECT_EQ (fixture.report.gates[0].holds, c.failed);
        EXPECT_EQ (fixture.report.gates[0].failed, c.failed);
    }
}

TEST (MelodicGrammarGates, AChordWithoutAThirdNeverMatches)
{
    auto harmony = cMajor();
    harmony.hasChords = true;

    // The offsets 5 and 7 are a fourth and a fifth above the root, with neither 3 nor 4 among
    // them. Once chords are present there is no fall-back to the scale: E over C, the third in the
    // test above, no longer counts.
    for (auto& shape : harmony.chordTones)
    {
        shape.count = 2;
        shape.offsets[0] = 5;
        shape.offsets[1] = 7;
    }

    GateFixture fixture (gateStyle (""), roleParams ("bass"), harmony);
    writeAttacks (fixture.context, { { 0, 64 }, { 4, 65 } });
    EXPECT_EQ (fixture.context.chordThird (0), -1);
    EXPECT_DOUBLE_EQ (fixture.context.thirdShare(), 0.0);
}

TEST (MelodicGrammarGates, ALineWithoutAttacksMeasuresZero)
{
    GateFixture fixture (gateStyle (""), roleParams ("bass"), cMajor(), kickOn ({ 0, 4 }));
    auto& context = fixture.context;
    // The line holds just a tie, so there are no attacks to divide by; both measures give 0
    // instead of dividing by zero.
    context.line[3].on = true;
    context.line[3].tie = true;

    EXPECT_DOUBLE_EQ (context.roleCoincidence ("kick"), 0.0);
    EXPECT_DOUBLE_EQ (context.thirdShare(), 0.0);
}

TEST (MelodicGrammarGates, AnUndecidableGatePassesAndSaysSoOnlyWithDrums)
{
    constexpr auto rule = R"("both": {"role": "bass", "all": [{"metric": "roleCoincidence", "roles": ["bass", "kick"]},)"
                          R"( {"metric": "bassDoublesThird", "op": ">=", "value": 0}]})";

    struct Case { bool drums; juce::StringArray skipped; };

    for (const auto& c : { Case { false, {} }, Case { true, { "both (gate metric all/any)" } } })
    {
        SCOPED_TRACE (c.drums);
        Drums drums;
        drums.present = c.drums;
        // The drums have a snare but no kick, so the coincidence cannot be measured. Though the
        // second condition would hold by itself, the whole gate is dropped: it passes, and not
        // even that condition is recorded.
        drums.roleHits["snare"].assign (16, true);

        GateFixture fixture (gateStyle (rule), roleParams ("bass"), cMajor(), drums);
        writeAttacks (fixture.context, { { 0, 64 } });

        EXPECT_FALSE (fixture.context.gateVerdict ("both").failed);
        EXPECT_FALSE (fixture.context.gateVerdict ("both").failed);
        EXPECT_TRUE (fixture.report.gates.empty());
        EXPECT_EQ (fixture.report.skipped, c.skipped);
    }
}

TEST (MelodicGrammarGates, ARepairNamesItsThenStageOnOddPasses)
{
    GateFixture fixture (gateStyle (R"("third": {"role": "bass", "metric": "bassDoublesThird", "op": ">=", "value": 0,)"
                                              R"( "repair": {"stage": "A", "then": "B"}})"),
                                   roleParams ("bass"));
    auto& context = fixture.context;

    // A share is never below 0, so the gate fails on each pass and the stage depends on the pass
    // alone: 0 and 2 name "stage", 1 names "then".
    for (const auto& [pass, stage] : { std::pair { 0, "A" }, std::pair { 1, "B" }, std::pair { 2, "A" } })
    {
        SCOPED_TRACE (pass);
        context.repairPass = pass;
        const auto verdict = context.gateVerdict ("third");
        EXPECT_TRUE (verdict.failed);
        EXPECT_EQ (verdict.repairStage, stage);
        EXPECT_EQ (fixture.report.gates.back().repairStage, stage);
        EXPECT_EQ (fixture.report.gates.back().round, pass);
    }
}

TEST (MelodicGrammarGates, AnyHoldsWhenOneConditionHoldsAndRecordsEveryCondition)
{
    GateFixture fixture (gateStyle (R"("either": {"role": "bass", "fail": "whenFalse", "any": [)"
                                              R"({"metric": "bassDoublesThird", "op": ">", "value": 0.9},)"
                                              R"( {"metric": "bassDoublesThird", "op": "<", "value": 0.9}]})"),
                                   roleParams ("bass"));
    // One attack of two is the third, a share of 0.5: above 0.9 is false, below 0.9 is true. Both
    // conditions are recorded, and the failed flag on each is that of the whole gate, not of its
    // own condition.
    writeAttacks (fixture.context, { { 0, 64 }, { 4, 60 } });

    EXPECT_FALSE (fixture.context.gateVerdict ("either").failed);
    ASSERT_EQ (fixture.report.gates.size(), 2u);
    EXPECT_FALSE (fixture.report.gates[0].holds);
    EXPECT_TRUE (fixture.report.gates[1].holds);
    EXPECT_FALSE (fixture.report.gates[0].failed);
    EXPECT_FALSE (fixture.report.gates[1].failed);
}

//==============================================================================
TEST (MelodicGrammarGateLoop, AGateThatAlwaysFailsIsRepairedTwiceThenAccepted)
{
    // The move by -0.0625 is a sixteenth of a whole note, which puts the downbeat one step early.
    const auto style = gateStyle (R"("third": {"role": "bass", "metric": "bassDoublesThird", "op": ">=", "value": 0, "repair": {"stage": "mover"}})",
                                  R"(["third"])",
                                  R"({"id": "mover", "anchor": {"mode": "copy", "role": "kick"}, "move": {"from": "1", "by": -0.0625}})");
    Out out;
    Report report;
    ASSERT_TRUE (generate (style, roleParams ("bass"), cMajor(), kickOn ({ 0, 8 }), out, report));

    // The first run is round 0 and two repairs follow, so three checks are recorded. The third
    // failure leads to no further repair.
    EXPECT_EQ (report.repairs, 2);
    ASSERT_EQ (report.gates.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (report.gates[(size_t) i].round, i);
        EXPECT_TRUE (report.gates[(size_t) i].failed);
        EXPECT_EQ (report.gates[(size_t) i].repairStage, "mover");
    }

    // The gate lines follow what the last run drew and precede the closing lines.
    const auto first = report.draws.indexOf ("gate third failed, repairing from stage mover");
    ASSERT_GE (first, 1);
    EXPECT_EQ (report.draws[first - 1], "bar 1: the downbeat anticipated by 1 steps");
    EXPECT_EQ (report.draws[first + 1], "gate third failed, repairing from stage mover");
    EXPECT_EQ (report.draws[first + 2], "gate third accepted after 2 repairs");
    // The kick sits on 0 and 8. The bass moved its downbeat one step early, so one of its two
    // attacks still meets a kick.
    EXPECT_EQ (report.draws[first + 3], "50% of the attacks sit on the kick");
    EXPECT_EQ (report.draws.indexOf ("gate third accepted after 2 repairs", false, first + 3), -1);
}

TEST (MelodicGrammarGateLoop, ARepairRedrawsFromTheLastStageOfItsName)
{
    // Stage 0 keeps a random half of the kick hits, stage 1 a random half of the hat hits.
    // A repair from "b" (the last stage of that id) leaves stage 0's draws as they were; a
    // repair from a name no stage has starts over.
    const auto stages = R"({"id": "b", "anchor": {"mode": "subset", "role": "kick", "keep": 0.5}},)"
                        R"( {"id": "b", "anchor": {"mode": "subset", "role": "hat", "keep": 0.5}})";
    const auto gate = [] (const char* stage)
    {
        return juce::String (R"("third": {"role": "bass", "metric": "bassDoublesThird", "op": ">=", "value": 0, "repair": {"stage": ")")
               + stage + "\"}}";
    };

    // Kicks take the even steps and hats the odd ones, so the parity of a step tells which stage
    // decided it.
    auto drums = kickOn ({ 0, 2, 4, 6, 8, 10, 12, 14 });
    drums.roleHits["hat"].assign (16, false);

    for (int s = 1; s < 16; s += 2)
        drums.roleHits["hat"][(size_t) s] = true;

    int kickRedrawn = 0;
    int hatRedrawn = 0;
    int restartRedrawn = 0;

    // A redraw can by chance give the same notes, so the differences are added up over twelve
    // seeds. The run without gates is the reference for both repaired runs.
    for (std::uint64_t seed = 1; seed <= 12; ++seed)
    {
        auto params = roleParams ("bass");
        params.seed = seed;
        Out plain, fromB, fromStart;
        Report report;
        generate (gateStyle ("", "[]", stages), params, cMajor(), drums, plain, report);
        generate (gateStyle (gate ("b").toRawUTF8(), R"(["third"])", stages), params, cMajor(), drums, fromB, report);
        EXPECT_TRUE (report.draws.contains ("gate third failed, repairing from stage b"));
        generate (gateStyle (gate ("nowhere").toRawUTF8(), R"(["third"])", stages), params, cMajor(), drums, fromStart, report);
        EXPECT_TRUE (report.draws.contains ("gate third failed, repairing from stage nowhere"));

        for (int s = 0; s < 16; ++s)
        {
            const auto differs = plain.line[(size_t) s].on != fromB.line[(size_t) s].on;
            kickRedrawn += s % 2 == 0 && differs ? 1 : 0;
            hatRedrawn += s % 2 == 1 && differs ? 1 : 0;
            restartRedrawn += s % 2 == 0 && plain.line[(size_t) s].on != fromStart.line[(size_t) s].on ? 1 : 0;
        }
    }

    EXPECT_EQ (kickRedrawn, 0);
    EXPECT_GT (hatRedrawn, 0);
    EXPECT_GT (restartRedrawn, 0);
}

TEST (MelodicGrammarGateLoop, WithoutGatesThePipelineRunsOnce)
{
    // An empty list, an object in place of a list and an id without a rule each mean that there is
    // nothing to ask.
    for (const auto* gates : { "[]", "{}", R"(["none"])" })
    {
        SCOPED_TRACE (gates);
        Out out;
        Report report;
        ASSERT_TRUE (generate (gateStyle ("", gates), roleParams ("bass"), cMajor(), kickOn ({ 0, 8 }), out, report));
        EXPECT_EQ (report.repairs, 0);
        EXPECT_TRUE (report.gates.empty());

        for (const auto& line : report.draws)
            EXPECT_FALSE (line.startsWith ("gate ")) << line;
    }
}

TEST (MelodicGrammarGateLoop, TheReportListsOnlyMeasuredValues)
{
    Out out;
    Report report;
    generate (gateStyle (R"("third": {"role": "bass", "metric": "bassDoublesThird", "op": "<", "value": 2, "fail": "whenFalse"})",
                         R"(["third"])"),
              roleParams ("bass"), cMajor(), kickOn ({ 0, 8 }), out, report);
    // The gate passes, because a share cannot reach 2, and it is recorded all the same.
    ASSERT_EQ (report.gates.size(), 1u);

    auto checks = report.gates;
    // A check with nothing but its name set counts as not evaluated. Its value, op and threshold
    // are left out of the JSON, so that defaults do not pass for measurements, while holds is
    // still written.
    Service::GateCheck unmeasured;
    unmeasured.gate = "other";
    checks.push_back (unmeasured);

    const auto json = selkor::gateChecksToJson (checks);
    ASSERT_EQ (json.size(), 2);
    EXPECT_EQ (json[0]["gate"].toString(), "third");
    EXPECT_EQ (json[0]["role"].toString(), "bass");
    EXPECT_EQ (json[0]["op"].toString(), "<");
    EXPECT_DOUBLE_EQ ((double) json[0]["threshold"], 2.0);
    EXPECT_TRUE (json[0].hasProperty ("value"));
    EXPECT_TRUE ((bool) json[0]["holds"]);

    for (const auto* key : { "value", "op", "threshold" })
        EXPECT_FALSE (json[1].hasProperty (key)) << key;

    EXPECT_TRUE (json[1].hasProperty ("holds"));
}
