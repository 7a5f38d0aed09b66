#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (RhythmSequencer, VoicesStartWithEmptyStepsAnUnresolvedRouteAndLanesOnTheirParameters)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& rhythm = processor->getEngine().rhythmSequencer;

    EXPECT_EQ (rhythm.rhythmChannel.load(), 16);
    EXPECT_EQ (rhythm.patternLength.load(), 0);
    ASSERT_EQ (rhythm.voices.size(), 21u);

    const std::array<std::int32_t, 6> voiceSettings { -1, 0, 80, 110, 0, 0 };
    std::array<std::int32_t, 17> emptyStep {};
    emptyStep[5] = 100;   // sixth: full chance
    emptyStep[7] = 1;     // eighth and ninth: a 1:1 cycle
    emptyStep[8] = 1;
    emptyStep[10] = -1;   // eleventh: no note of its own

    for (size_t v = 0; v < rhythm.voices.size(); ++v)
    {
        SCOPED_TRACE (v);
        auto& voice = rhythm.voices[v];

        for (size_t i = 0; i < voiceSettings.size(); ++i)
            EXPECT_EQ (voice.settings[i].load(), voiceSettings[i]);

        ASSERT_EQ (voice.steps.size(), 128u);

        for (const auto& step : voice.steps)
            for (size_t i = 0; i < emptyStep.size(); ++i)
                ASSERT_EQ (step[i].load(), emptyStep[i]);

        EXPECT_EQ (voice.counter, 0);

        for (auto& lane : voice.lanes)
        {
            EXPECT_EQ (lane.baseline.load(), 0);
            // The engine binds the settings to their parameters; the steps wait for publishing.
            EXPECT_TRUE (lane.settings[0].getValueTree().isValid());
            EXPECT_EQ (lane.settings[0].get().get(), 4);
            EXPECT_EQ (lane.steps[2047].get().get(), 0);
        }

        EXPECT_EQ (voice.route.device.load(), nullptr);
        EXPECT_EQ (voice.route.channel.load(), 16);   // a plug-in resolves its routes at once: the rhythm channel
        EXPECT_EQ (voice.route.note.load(), -1);
        EXPECT_EQ (voice.route.channelMask.load(), 0xFFFF);
        EXPECT_EQ (voice.route.deviceIndex.load(), -1);
        EXPECT_EQ (voice.route.deviceToResolve.load(), 1);
        EXPECT_EQ (voice.route.channelDevicesToResolve.load(), 1);
    }
}
