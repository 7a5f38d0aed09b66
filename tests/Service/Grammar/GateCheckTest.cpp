/*
 * Checks how a gate comes to its verdict. A condition compares one measured share with a threshold
 * and records what it did in a GateCheck; the results 1 for true, 0 for false and 2 for
 * undecidable are then combined over the gate's lists. Settling turns the combined result into
 * pass or fail, writes it on the gathered checks and appends them to the report. Callbacks supply
 * the condition results and the role test, so each step is checked apart from the others.
 */
#include "Service/Grammar/GateCheck.h"
#include "Support/JsonText.h"

#include <gtest/gtest.h>

#include <vector>

using selkor::test::parseValid;

TEST (GateCheck, CompareMetricComparesByItsOperatorWithinATolerance)
{
    struct Case { const char* condition; double share; bool holds; };

    // Against 0 the distances are exact: "!=" holds from 1e-9 on, "==" below it.
    for (const auto& c : { Case { R"({"op": "!=", "value": 0})", 1e-9, true },
                           Case { R"({"op": "!=", "value": 0})", 0.9e-9, false },
                           Case { R"({"op": "==", "value": 0})", 0.9e-9, true },
                           Case { R"({"op": "==", "value": 0})", 1e-9, false },
                           Case { R"({"op": "<", "value": 0.5})", 0.5, false },
                           Case { R"({"op": "<=", "value": 0.5})", 0.5, true },
                           Case { R"({"op": ">", "value": 0.5})", 0.5, false },
                           Case { R"({"op": ">=", "value": 0.5})", 0.5, true },
                           Case { R"({"op": "~", "value": 0.5})", 0.5, true },
                           Case { R"({"value": 0.5})", 0.4, false },
                           Case { R"({"op": ">", "value": "0.5"})", 0.1, true } })
    {
        // Twelve decimals keep 0.9e-9 and 1e-9 apart in the trace.
        SCOPED_TRACE (juce::String (c.condition) + " " + juce::String (c.share, 12));
        Service::GateCheck check;
        EXPECT_EQ (Service::compareMetric (parseValid (c.condition), c.share, check), c.holds);
        // The check is marked as evaluated whether or not the comparison holds, and it keeps the
        // share as measured.
        EXPECT_TRUE (check.evaluated);
        EXPECT_DOUBLE_EQ (check.value, c.share);
    }

    Service::GateCheck check;
    Service::compareMetric (parseValid (R"({"value": "x"})"), 0.25, check);
    // The check records the operator and threshold that were really used, not the condition's own
    // text.
    EXPECT_EQ (check.op, ">=");
    EXPECT_DOUBLE_EQ (check.threshold, 0.0);
}

TEST (GateCheck, ConditionListsStopAtTheFirstUndecidable)
{
    struct Case { std::vector<int> results; bool needsAll; int combined; int asked; };

    // A decided result does not cut the list short: with 1, 0, 1 all three are asked although the
    // 0 already settles it. A 2 ends the walk at once and becomes the result, even in an any list
    // with a 1 still to come. An empty list gives 1 when all are needed and 0 otherwise.
    for (const auto& c : { Case { {}, true, 1, 0 }, Case { {}, false, 0, 0 },
                           Case { { 1, 0, 1 }, true, 0, 3 }, Case { { 0, 1, 0 }, false, 1, 3 },
                           Case { { 1, 2, 0 }, true, 2, 2 }, Case { { 2, 1 }, false, 2, 1 } })
    {
        juce::Array<juce::var> conditions;

        for (const auto result : c.results)
            conditions.add (result);

        int asked = 0;
        // The conditions are plain integers that the callback returns as their own results, and
        // the counter shows how far the walk went.
        const auto combined = Service::combineGateConditions (conditions, c.needsAll, [&asked] (const juce::var& condition)
        {
            ++asked;
            return (int) condition;
        });

        EXPECT_EQ (combined, c.combined);
        EXPECT_EQ (asked, c.asked);
    }
}

TEST (GateCheck, AGateAsksItsAllListElseItsAnyListElseItself)
{
    struct Case { const char* gate; int result; const char* asked; };

    // Each condition says what it gives in "r"; the gate itself gives 5 to show it was asked.
    for (const auto& c : { Case { R"({"all": [{"r": 1}, {"r": 0}], "any": [{"r": 1}], "r": 5})", 0, "1 0" },
                           Case { R"({"all": [], "r": 5})", 1, "" },
                           Case { R"({"any": [{"r": 0}, {"r": 1}], "r": 5})", 1, "0 1" },
                           Case { R"({"all": {"r": 1}, "any": [{"r": 2}, {"r": 1}], "r": 5})", 2, "2" },
                           Case { R"({"all": "x", "any": 3, "r": 5})", 5, "5" },
                           Case { R"({"r": 5})", 5, "5" } })
    {
        SCOPED_TRACE (c.gate);
        juce::StringArray asked;
        const auto result = Service::gateConditionsResult (parseValid (c.gate), [&asked] (const juce::var& condition)
        {
            const auto r = (int) condition.getProperty ("r", -1);
            asked.add (juce::String (r));
            return r;
        });

        EXPECT_EQ (result, c.result);
        EXPECT_EQ (asked.joinIntoString (" "), c.asked);
    }
}

TEST (GateCheck, ASettledGateStampsItsVerdictOnEveryCheck)
{
    struct Case { const char* gate; int result; bool failed; };

    // By default, and for a "fail" that is not text, a gate fails when its result is 1;
    // "whenFalse" turns that round.
    for (const auto& c : { Case { "{}", 1, true }, Case { "{}", 0, false },
                           Case { R"({"fail": "whenFalse"})", 0, true }, Case { R"({"fail": "whenFalse"})", 1, false },
                           Case { R"({"fail": "whenTrue"})", 1, true }, Case { R"({"fail": 3})", 0, false } })
    {
        SCOPED_TRACE (juce::String (c.gate) + " " + juce::String (c.result));
        std::vector<Service::GateCheck> checks (2);
        checks[0].metric = "a";
        checks[1].metric = "b";
        // Starts out with the opposite of the expected verdict, so the test notices if settling
        // leaves an existing mark in place.
        checks[1].failed = ! c.failed;

        // An entry from before must survive untouched at the front, which shows that settling
        // appends to the report and does not replace it.
        std::vector<Service::GateCheck> reported (1);
        reported[0].metric = "earlier";

        EXPECT_EQ (Service::settleGateChecks (parseValid (c.gate), c.result, checks, reported), c.failed);
        // Stops the test on a wrong size, because the lines below index into the report.
        ASSERT_EQ (reported.size(), 3u);
        EXPECT_EQ (reported[0].metric, "earlier");
        EXPECT_FALSE (reported[0].failed);

        for (size_t i = 1; i < reported.size(); ++i)
        {
            EXPECT_EQ (reported[i].metric, i == 1 ? "a" : "b");
            EXPECT_EQ (reported[i].failed, c.failed);
        }
    }
}

TEST (GateCheck, AGateNamesTheRolesOfItsConditionsAtAnyDepth)
{
    struct Case { const char* gate; bool namesBass; };

    // A role counts as text under "role" or inside a list under "roles", and the search descends
    // through "all" and "any" lists. Wrong shapes, such as "roles" as text or "all" as an object,
    // are passed over, and a metric that happens to be called bass names no role.
    for (const auto& c : { Case { R"({"role": "bass"})", true }, Case { R"({"role": "kick"})", false },
                           Case { R"({"roles": ["kick", "bass"]})", true }, Case { R"({"roles": "bass"})", false },
                           Case { R"({"all": [{"role": "kick"}, {"any": [{"roles": ["bass"]}]}]})", true },
                           Case { R"({"any": [{"role": "kick"}]})", false }, Case { R"({"all": {"role": "bass"}})", false },
                           Case { R"({"metric": "bass"})", false }, Case { "{}", false }, Case { "[]", false } })
    {
        SCOPED_TRACE (c.gate);
        EXPECT_EQ (Service::gateNamesRole (parseValid (c.gate), [] (const juce::String& role) { return role == "bass"; }),
                   c.namesBass);
    }
}
