/*
 * Checks how gates, JSON conditions that a drawn bar is measured against, are evaluated and how a
 * failing one leads to a redraw. The first tests call measureMetric and compareToThreshold on
 * hand-placed hits, the middle ones call evaluateGate and read the traces it leaves in the report,
 * and the last ones let runRepairRounds scan the entry's gates and repair the bar, ending with a
 * full generate call. Rules and the entry are patched into the parsed style before evaluation. The
 * repair count ties the parts together: it becomes a trace's round and decides which stage is
 * redrawn.
 */
#include "Service/Generation/GenerationReportGates.h"
#include "Support/RhythmStageRun.h"

#include <gtest/gtest.h>

namespace
{
    using namespace Service::RhythmGrammar;
    using selkor::test::parseValid;
    using selkor::test::RhythmStageRun;
    using Steps = std::vector<int>;

    // In the 16-step bar each beat has four steps, named 1, 1e, 1& and 1a for steps 0 to 3, so 2&
    // is step 6 and 4a is step 15. Only bass names a different sequencer; plain spells out rhythm
    // and the instrument roles name none, and both kinds belong to this grammar. The anyHat
    // weights cover just steps 0 to 7, so a hat hit on step 15 can't come from that rule.
    const char* const gatesStyle = R"({
        "roles": {"kick": {"instrument": ["BD"]}, "snare": {"instrument": ["SD"]}, "hat": {"instrument": ["CH"]},
                  "perc": {"instrument": ["CB"]}, "tom": {"instrument": ["LT"]},
                  "bass": {"sequencer": "melodic"}, "plain": {"sequencer": "rhythm"}},
        "rules": {
            "kicks": {"kind": "pattern", "onsets": ["1", "2", "3", "4"]},
            "snares": {"kind": "pattern", "onsets": ["2", "4"]},
            "hats": {"kind": "pattern", "onsets": ["1&", "2&", "3&", "4&"]},
            "anyHat": {"kind": "positions", "weights": {"1": 1, "1e": 1, "1&": 1, "1a": 1, "2": 1, "2e": 1, "2&": 1, "2a": 1},
                       "count": 2}
        }})";

    /** The bar every metric case reads: kick on the beats (and a hit past the bar), snare on
        2 and 4 with swing 58 and a cycle of 3, hat on 1 and 3 with swing 54; perc inactive
        with swing 70 and a cycle; tom excluded with hits, swing 75 and a cycle. */
    void drawMetricBar (RhythmStageRun& run)
    {
        // Step 20 must not count. With it the kick's density would be 5 / 16; without it the value
        // is 4 / 16 = 0.25, the number the cases compare with.
        run.setHits ("kick", { 0, 4, 8, 12, 20 });
        run.setHits ("snare", { 4, 12 });
        // The kick keeps its default swing of 50, so the three tracks taking part average (50 + 58
        // + 54) / 3 = 54 and peak at 58.
        run.track ("snare").swing = 58;
        run.track ("snare").cycle = 3;
        run.setHits ("hat", { 0, 8 });
        run.track ("hat").swing = 54;
        // Perc has no hits, so nothing makes it active. Were inactive tracks counted, swingMax
        // would be 70 instead of 58 and polymetricVoices 2 instead of 1.
        run.track ("perc").swing = 70;
        run.track ("perc").cycle = 5;
        // The hits make tom look like a playing track, so the excluded flag alone has to keep its
        // three onsets, its swing and its cycle out of the measurements.
        run.setHits ("tom", { 1, 2, 3 });
        run.track ("tom").excluded = true;
        run.track ("tom").swing = 75;
        run.track ("tom").cycle = 7;
    }

    // Stores the parsed JSON under the id among the style's rules, replacing a rule that already
    // has that id. Gates are found there by id, so call this before evaluating them.
    void addRule (RhythmStageRun& run, const juce::String& id, const char* rule)
    {
        run->rules.getDynamicObject()->setProperty (id, parseValid (rule));
    }

    // Replaces the whole entry instead of merging into it. runRepairRounds takes its list of gates
    // from here.
    void setEntry (RhythmStageRun& run, const char* entry)
    {
        run.style.getDynamicObject()->setProperty ("entry", parseValid (entry));
    }

    // Keeps the order of evaluation, so index 0 is the gate's earliest trace. The pointers lead
    // into report.gates and can dangle once another trace is added, so call this after the last
    // evaluation.
    std::vector<const GateTrace*> tracesOf (const Report& report, const juce::String& gate)
    {
        std::vector<const GateTrace*> found;

        for (const auto& trace : report.gates)
            if (trace.gate == gate)
                found.push_back (&trace);

        return found;
    }
}

// The result is 1 when the condition holds, 0 when it doesn't and 2 when it can't be measured: an
// unknown or absent metric, a missing role, or no pattern to match. A role that is present but
// excluded, like tom, measures as empty and still gives 0 or 1.
TEST (RhythmGrammarGates, MetricsMeasureTheFirstBarOfTheTracksTakingPart)
{
    // measured: -1 for a plain pattern match that compares no number.
    struct Case { const char* condition; int result; double measured; };

    for (const auto& c : {
             // Two metrics read at differently. For onsets all the listed steps must be hit, so 1
             // with 2& gives 0 for the kick; for barsWithRoleAt one is enough, so 2& with 3 counts
             // the bar as 1. With equals or contains, barsWithRoleAt only matches the pattern and
             // ignores op and value, which is why "< 0" can still give 1. The case with all three
             // keys gives 1 although contains 1& alone would give 0, so the keys are not combined.
             Case { R"({"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.25})", 0, 0.25 },
             Case { R"({"metric": "roleDensity", "role": "kick", "value": 0.25})", 1, 0.25 },
             Case { R"({"metric": "roleDensity", "role": "tom", "op": "==", "value": 0})", 1, 0.0 },
             Case { R"({"metric": "roleDensity", "op": "==", "value": 0})", 1, 0.0 },
             Case { R"({"metric": "onsets", "role": "hat", "equals": ["1", "3"]})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "equals": ["1", "3"]})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "snare", "equals": ["1", "3"]})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "perc", "equals": []})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "contains": "2"})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "contains": "2&"})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "contains": "zz"})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "at": ["1", "2"]})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "at": ["1", "2&"]})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "at": []})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "kick", "at": ["1"], "equals": ["1", "2", "3", "4"], "contains": "1&"})", 1, -1 },
             Case { R"({"metric": "onsets", "role": "tom", "at": ["2"]})", 0, -1 },
             Case { R"({"metric": "onsets", "role": "kick"})", 2, -1 },
             Case { R"({"metric": "onsets", "at": ["1"]})", 2, -1 },
             Case { R"({"metric": "barsWithRoleAt", "role": "kick", "at": ["2&", "3"], "op": "==", "value": 1})", 1, 1.0 },
             Case { R"({"metric": "barsWithRoleAt", "role": "kick", "at": ["2&"], "op": "==", "value": 1})", 0, 0.0 },
             Case { R"({"metric": "barsWithRoleAt", "role": "kick", "equals": ["1", "2", "3", "4"], "op": "<", "value": 0})", 1, -1 },
             Case { R"({"metric": "barsWithRoleAt", "role": "kick", "contains": "1&", "op": ">=", "value": 0})", 0, -1 },
             Case { R"({"metric": "barsWithRoleAt", "role": "nobody", "op": ">=", "value": 0})", 1, 0.0 },
             Case { R"({"metric": "barsWithRoleAt", "role": "kick"})", 2, -1 },
             Case { R"({"metric": "barsWithRoleAt", "at": ["1"]})", 2, -1 },
             Case { R"({"metric": "polymetricVoices", "op": "==", "value": 1})", 1, 1.0 },
             Case { R"({"metric": "onsetDensity", "op": ">", "value": 0.2})", 0, 8.0 / 48.0 },
             Case { R"({"metric": "swingMax", "op": "==", "value": 58})", 1, 58.0 },
             Case { R"({"metric": "swingMean", "op": "==", "value": 54})", 1, 54.0 },
             Case { R"({"metric": "zz", "role": "kick"})", 2, -1 },
             Case { R"({"role": "kick", "op": "<", "value": 1})", 2, -1 } })
    {
        SCOPED_TRACE (c.condition);
        // A fresh run for each case keeps hits, swings and traces of one condition from reaching
        // the next.
        RhythmStageRun run (gatesStyle);
        drawMetricBar (run);

        GateTrace check;
        // The measured number comes back only through the trace that currentGate points to; the
        // return value says no more than holds, fails or unknown.
        run->currentGate = &check;
        EXPECT_EQ (measureMetric (*run, parseValid (c.condition)), c.result);
        // A pure pattern match or an unmeasurable condition must leave evaluated false, so that
        // readers of the trace don't take its number for a measurement.
        EXPECT_EQ (check.evaluated, c.measured >= 0);

        if (c.measured >= 0)
        {
            // The number is asserted as well as the result, since a wrong density could still fall
            // on the right side of the threshold. The onset density is 4 + 2 + 2 hits over 3
            // tracks of 16 steps, 8 / 48.
            EXPECT_DOUBLE_EQ (check.value, c.measured);
        }
    }
}

// With no active track there is nothing to average or maximise. The mean then falls back to 50,
// the straight swing, while the maximum, the density and the voice count stay at 0, so a mean can
// be larger than the maximum.
TEST (RhythmGrammarGates, SwingMetricsWithoutTracksTakingPartCompareTheirStartValues)
{
    struct Case { const char* condition; double measured; };

    for (const auto& c : { Case { R"({"metric": "swingMean", "op": "==", "value": 50})", 50.0 },
                           Case { R"({"metric": "swingMax", "op": "==", "value": 0})", 0.0 },
                           Case { R"({"metric": "onsetDensity", "op": "==", "value": 0})", 0.0 },
                           Case { R"({"metric": "polymetricVoices", "op": "==", "value": 0})", 0.0 } })
    {
        SCOPED_TRACE (c.condition);
        RhythmStageRun run (gatesStyle);
        // The track has a swing and a cycle but no hits; neither value may leak into the results.
        run.track ("perc").swing = 70;
        run.track ("perc").cycle = 5;

        GateTrace check;
        run->currentGate = &check;
        EXPECT_EQ (measureMetric (*run, parseValid (c.condition)), 1);
        EXPECT_DOUBLE_EQ (check.value, c.measured);
    }
}

// An op that is not one of the six known spellings, or is absent, compares as >=. The case " <"
// with 3.0 against 2 shows it: read as < it would be false, but 3 >= 2 holds. The trace keeps the
// text as written, and shows >= when none was given.
TEST (RhythmGrammarGates, ComparisonsReadTheirOpExactly)
{
    struct Case { const char* condition; double x; bool holds; const char* op; double threshold; };

    // Equality allows a difference strictly below 1e-9: 0.999e-9 equals 0, while 1e-9 does not,
    // and != is the exact opposite. A threshold that is text, a boolean or missing counts as 0, so
    // 0.5 > true holds, which it would not if true were read as 1. The 5000000000 case is past the
    // range of a 32-bit int and must not wrap.
    for (const auto& c : { Case { R"({"op": "<", "value": 2})", 1.0, true, "<", 2.0 },
                           Case { R"({"op": "<", "value": 2})", 2.0, false, "<", 2.0 },
                           Case { R"({"op": "<=", "value": 2})", 2.0, true, "<=", 2.0 },
                           Case { R"({"op": "==", "value": 0})", 0.999e-9, true, "==", 0.0 },
                           Case { R"({"op": "==", "value": 0})", 1e-9, false, "==", 0.0 },
                           Case { R"({"op": "!=", "value": 0})", 1e-9, true, "!=", 0.0 },
                           Case { R"({"op": "!=", "value": 0})", 0.999e-9, false, "!=", 0.0 },
                           Case { R"({"op": ">", "value": 2})", 2.0, false, ">", 2.0 },
                           Case { R"({"op": ">=", "value": 2})", 2.0, true, ">=", 2.0 },
                           Case { R"({"op": "=>", "value": 2})", 2.0, true, "=>", 2.0 },
                           Case { R"({"op": " <", "value": 2})", 3.0, true, " <", 2.0 },
                           Case { R"({"value": 2})", 1.0, false, ">=", 2.0 },
                           Case { R"({"op": "<", "value": 5000000000})", 4999999999.0, true, "<", 5000000000.0 },
                           Case { R"({"op": ">", "value": "3"})", 1.0, true, ">", 0.0 },
                           Case { R"({"op": ">", "value": true})", 0.5, true, ">", 0.0 },
                           Case { R"({"op": "<"})", -1.0, true, "<", 0.0 } })
    {
        SCOPED_TRACE (c.condition);
        RhythmStageRun run (gatesStyle);
        const auto condition = parseValid (c.condition);
        // The first comparison runs before a trace is attached, the second with one. Both must
        // agree, so recording can't change the outcome.
        EXPECT_EQ (compareToThreshold (condition, *run, c.x), c.holds);

        GateTrace check;
        run->currentGate = &check;
        EXPECT_EQ (compareToThreshold (condition, *run, c.x), c.holds);
        EXPECT_TRUE (check.evaluated);
        EXPECT_EQ (check.op, c.op);
        EXPECT_EQ (check.value, c.x);
        EXPECT_EQ (check.threshold, c.threshold);
    }
}

// A rule is searched through role, the roles array and the nested all and any lists. The array
// form is required: roles given as the plain text "bass" names nobody. Unknown roles count as
// belonging to this sequencer, not to another one.
TEST (RhythmGrammarGates, RolesOfAnotherSequencerAreNamedAtAnyDepth)
{
    struct Case { const char* rule; bool other; };

    for (const auto& c : { Case { R"({"role": "bass"})", true },
                           Case { R"({"role": "kick"})", false },
                           Case { R"({"role": "plain"})", false },
                           Case { R"({"role": "nobody"})", false },
                           Case { R"({"roles": ["kick", "bass"]})", true },
                           Case { R"({"roles": "bass"})", false },
                           Case { R"({"all": [{"role": "kick"}, {"any": [{"roles": ["bass"]}]}]})", true },
                           Case { R"({"any": [{"role": "kick"}, {"role": "snare"}]})", false },
                           Case { R"({"metric": "swingMax"})", false } })
    {
        SCOPED_TRACE (c.rule);
        RhythmStageRun run (gatesStyle);
        EXPECT_EQ (run->concernsOtherSequencer (parseValid (c.rule)), c.other);
    }

    // The same answers must come from the direct lookup by role name, without a rule around it.
    RhythmStageRun run (gatesStyle);
    EXPECT_TRUE (isOtherSequencerRole (*run, "bass"));
    EXPECT_FALSE (isOtherSequencerRole (*run, "plain"));
    EXPECT_FALSE (isOtherSequencerRole (*run, "nobody"));
}

// A gate fails when its condition holds, unless fail says whenFalse. A value that isn't
// recognised, such as "never", falls back to that default and does not switch the gate off:
// density 0.25 >= 0.25 holds, so the gate fails.
TEST (RhythmGrammarGates, AGateKeepsOneTracePerConditionAndFailsByItsFailKey)
{
    struct Case { const char* gate; bool failed; int traces; bool holds; };

    for (const auto& c : {
             // Lists are not cut short: an all whose first condition is already false still leaves
             // two traces. When a gate has both lists, all is used and any is ignored. An empty
             // all holds and an empty any doesn't, so both empty cases fail without a trace. Gates
             // about bass pass with no trace, even when the role is nested.
             Case { R"({"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.25})", false, 1, false },
             Case { R"({"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.25, "fail": "whenFalse"})", true, 1, false },
             Case { R"({"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.25, "fail": "never"})", false, 1, false },
             Case { R"({"metric": "roleDensity", "role": "kick", "value": 0.25, "fail": "never"})", true, 1, true },
             Case { R"({"all": [{"metric": "swingMax", "op": ">", "value": 60}, {"metric": "swingMean", "op": "<", "value": 60}],
                        "fail": "whenFalse"})", true, 2, false },
             Case { R"({"any": [{"metric": "swingMax", "op": ">", "value": 60}, {"metric": "swingMean", "op": "<", "value": 60}],
                        "fail": "whenFalse"})", false, 2, false },
             Case { R"({"all": [{"metric": "swingMax", "op": "<", "value": 60}], "any": [{"metric": "swingMax", "op": ">", "value": 60}],
                        "fail": "whenFalse"})", false, 1, true },
             Case { R"({"all": [], "fail": "whenTrue"})", true, 0, false },
             Case { R"({"any": [], "fail": "whenFalse"})", true, 0, false },
             Case { R"({"metric": "roleDensity", "role": "bass", "fail": "whenFalse"})", false, 0, false },
             Case { R"({"all": [{"metric": "roleDensity", "role": "bass"}], "fail": "whenFalse"})", false, 0, false } })
    {
        SCOPED_TRACE (c.gate);
        RhythmStageRun run (gatesStyle);
        drawMetricBar (run);
        addRule (run, "g", c.gate);

        // The caller's string starts dirty because evaluateGate has to clear it; a stale stage
        // name would otherwise be taken for this gate's repair.
        juce::String repairStage = "left over";
        EXPECT_EQ (evaluateGate (*run, "g", repairStage), c.failed ? "g" : "");
        EXPECT_TRUE (repairStage.isEmpty());
        // A gate for another sequencer is not an unsupported one, so it must not be listed as
        // skipped either.
        EXPECT_TRUE (run.report.skipped.isEmpty());
        ASSERT_EQ ((int) run.report.gates.size(), c.traces);

        for (const auto& trace : run.report.gates)
        {
            EXPECT_EQ (trace.gate, "g");
            // The failed flag belongs to the whole gate and is copied to each of its traces,
            // whereas holds is the result of the single condition. In the failing all case, the
            // swingMean trace holds and is still marked failed.
            EXPECT_EQ (trace.failed, c.failed);
            EXPECT_EQ (trace.round, 0);
            EXPECT_TRUE (trace.evaluated);
        }

        // With several traces the conditions may differ, so one expected value for holds makes
        // sense only for a single trace.
        if (c.traces == 1)
        {
            EXPECT_EQ (run.report.gates[0].holds, c.holds);
        }
    }
}

// Density 0.25 is not below 0.25, so the condition is false and, without a fail key, the gate
// passes. The trace is kept all the same, so a passing gate also shows how close it came.
TEST (RhythmGrammarGates, TheDensityTraceCarriesWhatWasCompared)
{
    RhythmStageRun run (gatesStyle);
    drawMetricBar (run);
    // An odd repair count selects then, an even one stage. With 3 the answer is hats, and the
    // trace's round is the same 3.
    run->repairPass = 3;
    addRule (run, "dense", R"({"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.25,
                               "repair": {"stage": "kicks", "then": "hats"}})");

    juce::String repairStage;
    EXPECT_TRUE (evaluateGate (*run, "dense", repairStage).isEmpty());
    // The stage is reported although the gate passed, so callers must look at the returned id, not
    // at this string, to learn whether a repair is due.
    EXPECT_EQ (repairStage, "hats");
    ASSERT_EQ (run.report.gates.size(), 1u);

    const auto& trace = run.report.gates[0];
    EXPECT_EQ (trace.metric, "roleDensity");
    EXPECT_EQ (trace.role, "kick");
    EXPECT_EQ (trace.op, "<");
    EXPECT_DOUBLE_EQ (trace.value, 0.25);
    EXPECT_DOUBLE_EQ (trace.threshold, 0.25);
    EXPECT_FALSE (trace.holds);
    EXPECT_FALSE (trace.failed);
    EXPECT_EQ (trace.round, 3);
    EXPECT_EQ (trace.repairStage, "hats");
    // The pointer has to be cleared after the evaluation; a later comparison would otherwise write
    // through it into an old trace.
    EXPECT_EQ (run->currentGate, nullptr);
}

// One condition that can't be measured makes the whole gate pass, whatever the others say. The
// traces of conditions measured before it are dropped too, so the report never shows half a gate.
TEST (RhythmGrammarGates, UnknownMetricsPassAndAreNamedOnce)
{
    struct Case { const char* gate; const char* skipped; };

    for (const auto& c : {
             // The second case has swingMax 58 >= 0, which would already satisfy any, yet the
             // unknown condition beside it still disables the gate. The label uses the gate's own
             // metric, not the nested one: with "own" outside and "zz" inside it says own, and
             // with no outer metric it says all/any.
             Case { R"({"all": [{"metric": "roleDensity", "role": "kick", "op": ">", "value": 0.9}, {"metric": "zz"},
                                {"metric": "swingMax"}], "fail": "whenFalse"})", "g (gate metric all/any)" },
             Case { R"({"any": [{"metric": "swingMax", "value": 0}, {"role": "kick"}, {"metric": "swingMax"}],
                        "fail": "whenFalse"})", "g (gate metric all/any)" },
             Case { R"({"all": [{"metric": "zz"}], "metric": "own", "fail": "whenFalse"})", "g (gate metric own)" },
             Case { R"({"metric": "zz", "fail": "whenFalse"})", "g (gate metric zz)" },
             Case { R"({"role": "kick", "fail": "whenFalse"})", "g (gate metric all/any)" } })
    {
        SCOPED_TRACE (c.gate);
        RhythmStageRun run (gatesStyle);
        drawMetricBar (run);
        addRule (run, "g", c.gate);

        // Evaluating twice shows that the skipped entry is not added again, as would happen on
        // each repair round.
        for (int i = 0; i < 2; ++i)
        {
            juce::String repairStage;
            EXPECT_TRUE (evaluateGate (*run, "g", repairStage).isEmpty());
        }

        EXPECT_EQ (run.report.skipped, juce::StringArray (c.skipped));
        EXPECT_TRUE (run.report.gates.empty());
    }
}

// An unknown id, a rule that is an array and an empty id are all treated as no gate: it passes,
// leaves no trace and is not listed as skipped. The repair stage is cleared even on this early way
// out.
TEST (RhythmGrammarGates, GatesThatNameNoRulePassSilently)
{
    RhythmStageRun run (gatesStyle);
    addRule (run, "text", R"(["not", "an", "object"])");

    for (const auto* id : { "missing", "text", "" })
    {
        juce::String repairStage = "left over";
        EXPECT_TRUE (evaluateGate (*run, id, repairStage).isEmpty());
        EXPECT_TRUE (repairStage.isEmpty());
    }

    EXPECT_TRUE (run.report.gates.empty());
    EXPECT_TRUE (run.report.skipped.isEmpty());
}

TEST (RhythmGrammarGates, OnlyMeasuredTracesReportTheirComparison)
{
    RhythmStageRun run (gatesStyle);
    drawMetricBar (run);
    // Both conditions hold, the hat being exactly on 1 and 3 and 0.25 being below 0.5, so without
    // a fail key the gate fails.
    addRule (run, "g", R"({"all": [{"metric": "onsets", "role": "hat", "equals": ["1", "3"]},
                                   {"metric": "roleDensity", "role": "kick", "op": "<", "value": 0.5}]})");

    juce::String repairStage;
    EXPECT_EQ (evaluateGate (*run, "g", repairStage), "g");

    const auto json = selkor::gateTracesToJson (run.report.gates);
    ASSERT_EQ (json.size(), 2);

    // The onsets match compared no number, so its JSON leaves out the three comparison keys
    // instead of writing defaults that look like a measurement.
    for (const auto* key : { "value", "op", "threshold" })
    {
        EXPECT_FALSE (json[0].hasProperty (key)) << key;
        EXPECT_TRUE (json[1].hasProperty (key)) << key;
    }

    EXPECT_TRUE ((bool) json[0]["holds"]);
    EXPECT_TRUE ((bool) json[1]["failed"]);
    EXPECT_EQ (json[1]["op"].toString(), "<");
}

//==============================================================================
namespace
{
    /** A run of the gates style with two stages, the kick on the beats and the snare on 2 and
        4, drawn once, and a hand-made extra hit on each. */
    struct RepairRun : RhythmStageRun
    {
        // The order matters: the stages must be set before the pipeline runs, and the extra hits
        // come after it. setHits adds to what was drawn, so the kick ends up as 0, 3, 4, 8, 12 and
        // the snare as 4, 7, 12. An extra hit that is gone later proves its track was cleared and
        // redrawn.
        explicit RepairRun (const char* entry, const char* stages = R"([{"id": "kick", "role": "kick", "draw": "kicks"},
                                                                        {"id": "snare", "role": "snare", "draw": "snares"}])")
            : RhythmStageRun (gatesStyle)
        {
            setEntry (*this, entry);
            context->stages = parseValid (stages);
            runPipelineStages (*context);
            setHits ("kick", { 3 });
            setHits ("snare", { 7 });
        }
    };

    // The extra hit on step 3 makes the density 5 / 16 = 0.3125, above 0.25, so the gate fails at
    // first. A redraw brings it back to exactly 4 / 16, which <= accepts.
    const char* const thinKick = R"({"metric": "roleDensity", "role": "kick", "op": "<=", "value": 0.25, "fail": "whenFalse",
                                     "repair": {"stage": "kick"}})";
    // No swing in these runs goes above 100, so this fails in every round. Its stages a and b
    // match no stage id, which lets a test follow the choice of stage without the bar changing.
    const char* const neverPasses = R"({"metric": "swingMax", "op": ">", "value": 100, "fail": "whenFalse",
                                        "repair": {"stage": "a", "then": "b"}})";
    // Passes in every round, so its traces show just when the scan reached it.
    const char* const alwaysHolds = R"({"metric": "swingMax", "op": ">=", "value": 0, "fail": "whenFalse"})";
}

// The snare keeps its extra hit on step 7 because its stage is not the one repaired. The record of
// what was drawn is emptied for the redraw, but the stored onset sets survive a stage repair,
// unlike a repair of the whole bar.
TEST (RhythmGrammarGates, AStageRepairRedrawsOnlyThatStagesRoles)
{
    RepairRun run (R"({"gates": ["thin"]})");
    addRule (run, "thin", thinKick);
    run->drew["old"] = "a";
    run->onsetSets["kept"] = StepSet (16, true);

    runRepairRounds (*run);

    EXPECT_EQ (run.report.repairs, 1);
    EXPECT_EQ (run->repairPass, 1);
    EXPECT_EQ (run.report.draws, juce::StringArray ("gate thin failed, repairing stage kick"));
    EXPECT_EQ (run.hitSteps ("kick"), (Steps { 0, 4, 8, 12 }));
    EXPECT_EQ (run.hitSteps ("snare"), (Steps { 4, 7, 12 }));
    EXPECT_EQ (run->drew.count ("old"), 0u);
    EXPECT_EQ (run->onsetSets.count ("kept"), 1u);

    const auto traces = tracesOf (run.report, "thin");
    // One trace is from the failing scan and one from the scan after the repair: a repaired bar is
    // measured again before the rounds end.
    ASSERT_EQ (traces.size(), 2u);
    EXPECT_TRUE (traces[0]->failed);
    EXPECT_EQ (traces[0]->round, 0);
    EXPECT_EQ (traces[0]->repairStage, "kick");
    EXPECT_FALSE (traces[1]->failed);
    EXPECT_EQ (traces[1]->round, 1);
}

TEST (RhythmGrammarGates, AStageRepairRunsEveryStageOfThatIdWithItsOwnIndex)
{
    // Two stages share the id kick, and the second one draws the hat. A repair has to clear and
    // rerun both, not just the first match.
    const char* const stages = R"([{"id": "kick", "role": "kick", "draw": "kicks"},
                                   {"id": "snare", "role": "snare", "draw": "snares"},
                                   {"id": "kick", "role": "hat", "draw": "anyHat"}])";
    RepairRun run (R"({"gates": ["thin"]})", stages);
    addRule (run, "thin", thinKick);
    run.setHits ("hat", { 15 });
    runRepairRounds (*run);

    // What the third stage draws on its own in the first repair pass.
    RhythmStageRun alone (gatesStyle);
    // A stage's draw depends on the repair pass and on its place in the list. The comparison run
    // therefore uses pass 1 and index 2; an index counted only among the repaired stages would be
    // 1 and could pick other steps.
    alone->repairPass = 1;
    runStage (*alone, parseValid (stages)[2], 2);

    EXPECT_EQ (run.hitSteps ("hat"), alone.hitSteps ("hat"));
    // The rule places two hits, so a count of 2 shows that the extra one on step 15 was cleared
    // before the redraw.
    EXPECT_EQ (run.hitSteps ("hat").size(), 2u);
    EXPECT_EQ (run.hitSteps ("kick"), (Steps { 0, 4, 8, 12 }));
    EXPECT_EQ (run.hitSteps ("snare"), (Steps { 4, 7, 12 }));
}

// Without a repair key the whole bar is drawn again, so the snare loses its extra hit as well.
// Cached onset sets and fields are dropped for it, but only the hits are reset on the tracks: the
// swing of 61 stays.
TEST (RhythmGrammarGates, ARepairWithoutAStageRedrawsTheWholeBar)
{
    RepairRun run (R"({"gates": ["thin"]})");
    addRule (run, "thin", R"({"metric": "roleDensity", "role": "kick", "op": "<=", "value": 0.25, "fail": "whenFalse"})");
    run.track ("snare").swing = 61;
    run->onsetSets["old"] = StepSet (16, true);
    run->fieldCache["old"] = std::vector<double> (16, 2.0);

    runRepairRounds (*run);

    EXPECT_EQ (run.report.draws, juce::StringArray ("gate thin failed, re-running the bar"));
    EXPECT_EQ (run.hitSteps ("kick"), (Steps { 0, 4, 8, 12 }));
    EXPECT_EQ (run.hitSteps ("snare"), (Steps { 4, 12 }));
    EXPECT_EQ (run.track ("snare").swing, 61);
    EXPECT_EQ (run->onsetSets.count ("old"), 0u);
    EXPECT_EQ (run->fieldCache.count ("old"), 0u);
}

// Each gate gets two repairs. The third failure is accepted with a line in the report, which gives
// three traces for rounds 0, 1 and 2 but only two repairs.
TEST (RhythmGrammarGates, AGateFailingEveryTimeIsRepairedTwiceThenAccepted)
{
    RepairRun run (R"({"gates": ["never", "later"]})");
    addRule (run, "never", neverPasses);
    addRule (run, "later", alwaysHolds);

    runRepairRounds (*run);

    EXPECT_EQ (run.report.repairs, 2);
    EXPECT_EQ (run.report.draws, juce::StringArray ({ "gate never failed, repairing stage a",
                                                      "gate never failed, repairing stage b",
                                                      "gate never accepted after 2 repairs" }));

    // No stage is called "a" or "b": nothing was cleared or drawn.
    EXPECT_EQ (run.hitSteps ("kick"), (Steps { 0, 3, 4, 8, 12 }));

    const auto never = tracesOf (run.report, "never");
    ASSERT_EQ (never.size(), 3u);
    const char* const stages[] = { "a", "b", "a" };

    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ (never[(size_t) round]->round, round);
        EXPECT_EQ (never[(size_t) round]->repairStage, stages[round]);
        EXPECT_TRUE (never[(size_t) round]->failed);
    }

    // The scan stops at a failed gate it repairs, and goes on past one it accepts.
    const auto later = tracesOf (run.report, "later");
    ASSERT_EQ (later.size(), 1u);
    // Rounds 0 and 1 stopped at the failing gate, so the later one was reached only in round 2.
    EXPECT_EQ (later[0]->round, 2);
}

// The thin gate uses up repair 0 on the kick. The other gate then fails for the first time at
// count 1, which is odd, so it starts with b and only afterwards gets a.
TEST (RhythmGrammarGates, TheThenStageFollowsTheRunsRepairCountNotTheGates)
{
    RepairRun run (R"({"gates": ["thin", "never"]})");
    addRule (run, "thin", thinKick);
    addRule (run, "never", neverPasses);

    runRepairRounds (*run);

    EXPECT_EQ (run.report.repairs, 3);
    EXPECT_EQ (run.report.draws, juce::StringArray ({ "gate thin failed, repairing stage kick",
                                                      "gate never failed, repairing stage b",
                                                      "gate never failed, repairing stage a",
                                                      "gate never accepted after 2 repairs" }));
}

// Five gates with two repairs each would need ten, but the run stops at eight. The first four use
// them up, so g4 gets no accepted line and g5 is never reached.
TEST (RhythmGrammarGates, AtMostEightRepairsAndTheLastBarIsNotEvaluated)
{
    RepairRun run (R"({"gates": ["g1", "g2", "g3", "g4", "g5"]})");

    for (const auto* id : { "g1", "g2", "g3", "g4", "g5" })
        addRule (run, id, R"({"metric": "swingMax", "op": ">", "value": 100, "fail": "whenFalse"})");

    runRepairRounds (*run);

    EXPECT_EQ (run.report.repairs, 8);
    EXPECT_EQ (run->repairPass, 8);

    int largestRound = -1;

    for (const auto& trace : run.report.gates)
        largestRound = juce::jmax (largestRound, trace.round);

    // Rounds run from 0 to 7. The bar drawn by the eighth repair isn't measured, so no trace has
    // round 8.
    EXPECT_EQ (largestRound, 7);
    EXPECT_TRUE (tracesOf (run.report, "g5").empty());

    for (const auto* id : { "g1", "g2", "g3" })
        EXPECT_TRUE (run.report.draws.contains (juce::String ("gate ") + id + " accepted after 2 repairs")) << id;

    EXPECT_FALSE (run.report.draws.contains ("gate g4 accepted after 2 repairs"));
    // Eight repair lines and three accepted lines: an accepted gate is not announced again by the
    // scans that follow.
    EXPECT_EQ (run.report.draws.size(), 8 + 3);
}

// A gates value given as plain text is ignored, not taken as a list of one, so even a rule that
// would fail leaves the bar and the report untouched.
TEST (RhythmGrammarGates, GatesOutsideAnArrayAreNotEvaluated)
{
    for (const auto* entry : { R"({"gates": "thin"})", R"({})" })
    {
        SCOPED_TRACE (entry);
        RepairRun run (entry);
        addRule (run, "thin", thinKick);
        runRepairRounds (*run);

        EXPECT_EQ (run.report.repairs, 0);
        EXPECT_TRUE (run.report.gates.empty());
        EXPECT_EQ (run.hitSteps ("kick"), (Steps { 0, 3, 4, 8, 12 }));
    }
}

TEST (RhythmGrammarGates, TheRunRepairsItsBarBeforeItsLaterSteps)
{
    // The stage draws between one and four beats, while the gate demands all four, so some seeds
    // fail and need a redraw.
    const auto style = parseValid (R"({
        "entry": {"rhythm": "p", "gates": ["full"]},
        "roles": {"kick": {"instrument": ["BD"]}},
        "rules": {"p": {"kind": "pipeline", "stages": [{"id": "k", "role": "kick", "draw": "few"}]},
                  "few": {"kind": "positions", "weights": {"1": 1, "2": 1, "3": 1, "4": 1}, "count": {"lo": 1, "hi": 4}},
                  "full": {"metric": "onsets", "role": "kick", "at": ["1", "2", "3", "4"], "fail": "whenFalse",
                           "repair": {"stage": "k"}}}})");

    int repairedRuns = 0;

    for (std::uint64_t seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE ((int) seed);
        Params params;
        params.seed = seed;
        std::vector<RoleTrack> tracks;
        Report report;
        ASSERT_TRUE (generate (style, params, tracks, report));

        ASSERT_FALSE (report.gates.empty());
        // The last trace carries the final repair count, so the bar was measured once more after
        // its last repair.
        EXPECT_EQ (report.gates.back().round, report.repairs);
        EXPECT_LE (report.repairs, 2);
        repairedRuns += report.repairs > 0 ? 1 : 0;

        const auto full = tracks[0].hit[0] && tracks[0].hit[4] && tracks[0].hit[8] && tracks[0].hit[12];

        // With fewer than two repairs the gate must have passed, so the bar is full. After two it
        // may have been accepted while still failing, and nothing can be said about its hits.
        if (report.repairs < 2)
        {
            EXPECT_TRUE (full);
        }
    }

    // Guards the test itself: if no seed ever needed a repair, the checks above would prove
    // nothing about repairing.
    EXPECT_GT (repairedRuns, 0);
}

// A bar of zero or negative length measures as empty rather than dividing by zero, and even equals
// ["1"] matches, since no step lies inside it. A length of 500 is cut to the 128 steps a track
// holds, so one hit gives 1 / 128 = 0.0078125.
TEST (RhythmGrammarGatesRobustness, BarsOutsideTheTracksAndHugeThresholdsStayInBounds)
{
    struct Case { int barSteps; const char* condition; int result; };

    for (const auto& c : { Case { 0, R"({"metric": "roleDensity", "role": "kick", "op": "==", "value": 0})", 1 },
                           Case { 0, R"({"metric": "onsetDensity", "op": "==", "value": 0})", 1 },
                           Case { 0, R"({"metric": "onsets", "role": "kick", "equals": ["1"]})", 1 },
                           Case { -5, R"({"metric": "barsWithRoleAt", "role": "kick", "at": ["1", "4a"], "op": "==", "value": 0})", 1 },
                           Case { 500, R"({"metric": "roleDensity", "role": "kick", "op": "==", "value": 0.0078125})", 1 },
                           Case { 500, R"({"metric": "onsets", "role": "kick", "contains": "4a"})", 0 },
                           Case { 16, R"({"metric": "swingMax", "op": "<", "value": 1e308})", 1 },
                           Case { 16, R"({"metric": "swingMean", "op": ">", "value": -1e308})", 1 } })
    {
        SCOPED_TRACE (c.condition);
        RhythmStageRun run (gatesStyle, 16);
        run.setHits ("kick", { 0 });
        // The length is changed after the run is built and the hit is placed, so only the
        // measuring code meets the odd value.
        run->params.steps = c.barSteps;
        EXPECT_EQ (measureMetric (*run, parseValid (c.condition)), c.result);
    }
}
