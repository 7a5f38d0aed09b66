#include "Service/Generation/GenerationReportGates.h"

#include <gtest/gtest.h>

namespace
{
    juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;

        for (const auto& property : object.getDynamicObject()->getProperties())
            keys.add (property.name.toString());

        return keys;
    }
}

TEST (GenerationReportGates, WritesEachCheckWithItsKeysInOrder)
{
    Service::GateCheck measured;
    measured.gate = "bass.kick";
    measured.metric = "roleCoincidence";
    measured.role = "bass";
    measured.op = ">=";
    measured.value = 0.375;
    measured.threshold = 0.5;
    measured.evaluated = true;
    measured.holds = false;
    measured.failed = true;
    measured.round = 2;
    measured.repairStage = "onsets";

    Service::GateCheck unmeasured;
    unmeasured.gate = "lead.third";
    unmeasured.op = "<";
    unmeasured.value = 0.9;
    unmeasured.holds = false;

    const auto gates = selkor::gateChecksToJson ({ measured, unmeasured });
    ASSERT_EQ (gates.size(), 2);

    EXPECT_EQ (keysOf (gates[0]).joinIntoString (","),
               "gate,round,failed,metric,role,value,op,threshold,holds,repairStage");
    EXPECT_EQ (juce::JSON::toString (gates[0], true),
               R"({"gate": "bass.kick", "round": 2, "failed": true, "metric": "roleCoincidence", "role": "bass", )"
               R"("value": 0.375, "op": ">=", "threshold": 0.5, "holds": false, "repairStage": "onsets"})");

    // Not measured: no value, op or threshold, but still "holds"; empty texts are left out.
    EXPECT_EQ (keysOf (gates[1]).joinIntoString (","), "gate,round,failed,holds");
    EXPECT_TRUE (gates[1]["round"].isInt());

    EXPECT_EQ (selkor::gateChecksToJson ({}).size(), 0);
    EXPECT_TRUE (selkor::gateChecksToJson ({}).isArray());
    EXPECT_EQ (juce::JSON::toString (selkor::gateTracesToJson ({ measured }), true),
               juce::JSON::toString (selkor::gateChecksToJson ({ measured }), true));
}
