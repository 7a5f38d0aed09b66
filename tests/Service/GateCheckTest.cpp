#include "Service/GateCheck.h"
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
        SCOPED_TRACE (juce::String (c.condition) + " " + juce::String (c.share, 12));
        Service::GateCheck check;
        EXPECT_EQ (Service::compareMetric (parseValid (c.condition), c.share, check), c.holds);
        EXPECT_TRUE (check.evaluated);
        EXPECT_DOUBLE_EQ (check.value, c.share);
    }

    Service::GateCheck check;
    Service::compareMetric (parseValid (R"({"value": "x"})"), 0.25, check);
    EXPECT_EQ (check.op, ">=");
    EXPECT_DOUBLE_EQ (check.threshold, 0.0);
}

TEST (GateCheck, ConditionListsStopAtTheFirstUndecidable)
{
    struct Case { std::vector<int> results; bool needsAll; int combined; int asked; };

    for (const auto& c : { Case { {}, true, 1, 0 }, Case { {}, false, 0, 0 },
                           Case { { 1, 0, 1 }, true, 0, 3 }, Case { { 0, 1, 0 }, false, 1, 3 },
                           Case { { 1, 2, 0 }, true, 2, 2 }, Case { { 2, 1 }, false, 2, 1 } })
    {
        juce::Array<juce::var> conditions;

        for (const auto result : c.results)
            conditions.add (result);

        int asked = 0;
        const auto combined = Service::combineGateConditions (conditions, c.needsAll, [&asked] (const juce::var& condition)
        {
            ++asked;
            return (int) condition;
        });

        EXPECT_EQ (combined, c.combined);
        EXPECT_EQ (asked, c.asked);
    }
}
