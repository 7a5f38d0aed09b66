#include "Service/Patterns/EngineLaneReader.h"

#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

TEST (EngineLaneReader, ReadsTheEnginesLaneRecords)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();

    // Bind the first automation lane's threshold, impact and four list values to fixture nodes.
    juce::ValueTree settingsNode ("settings", { { ids::threshold, 100 }, { ids::impact, 5 } });
    juce::ValueTree listNode ("deviation:automat1");
    auto& settings = engine.automationLanes.settings[0];
    auto& state = engine.automationLanes.states[0];
    settings.values[3].referTo (settingsNode, ids::threshold, nullptr);
    settings.values[2].referTo (settingsNode, ids::impact, nullptr);

    for (size_t i = 0; i < 4; ++i)
    {
        listNode.appendChild (juce::ValueTree (ids::step, { { ids::value, 50 } }), nullptr);
        auto step = listNode.getChild ((int) i);
        state.steps[i].referTo (step, ids::value, nullptr);
    }

    // A new instance binds the entries to its seeded lane; the fifth is left bound to nothing.
    juce::ValueTree nothing;
    state.steps[4].referTo (nothing, ids::value, nullptr);

    const EngineLaneReader reader (engine.lanes);
    EXPECT_TRUE (reader.laneExists (firstAutomationLane));
    EXPECT_TRUE (reader.laneExists (lastAutomationLane));
    EXPECT_FALSE (reader.laneExists (43));
    EXPECT_FALSE (reader.laneExists (-1));

    EXPECT_EQ (reader.laneParameter (firstAutomationLane, LaneDefinitions::threshold), 100.0f);
    EXPECT_EQ (reader.laneParameter (firstAutomationLane, LaneDefinitions::pulses + 10), 0.0f);
    EXPECT_EQ (reader.activeQuarters (firstAutomationLane), 5);
    EXPECT_EQ (reader.listValue (firstAutomationLane, 2), 50);
    EXPECT_EQ (reader.listValue (firstAutomationLane, 4), 0);      // an unbound entry reads its default
    EXPECT_EQ (reader.listValue (firstAutomationLane, 2048), 0);
    EXPECT_EQ (reader.listValue (firstAutomationLane, -1), 0);
    EXPECT_GE (reader.laneLength (firstAutomationLane), 1);
    EXPECT_GE (reader.currentPass(), 0);

    // Threshold 100 against list value 50 flips the stored 0; threshold 0 keeps it.
    float amount = -1.0f;
    EXPECT_EQ (laneValueAt (engine.lanes, firstAutomationLane, 0, 0, 0, 16, &amount, 2, nullptr, -1), 1);
    EXPECT_FLOAT_EQ (amount, 1.0f);

    settingsNode.setProperty (ids::threshold, 0, nullptr);
    EXPECT_EQ (laneValueAt (engine.lanes, firstAutomationLane, 0, 0, 0, 16, &amount, 2, nullptr, -1), 0);
}
