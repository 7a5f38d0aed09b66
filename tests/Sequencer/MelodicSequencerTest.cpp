#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (MelodicSequencer, StepRecordsFollowEveryLaneThenTheTrigConditionAndMicroTiming)
{
    const auto& ids = MelodicStepRecord::propertyIds();
    ASSERT_EQ (ids.size(), 49u);

    const char* lanes[] { "mute", "device", "accent", "slide", "ratchet", "length", "octave", "pattern", "key",
                          "velocity", "entropy" };

    for (int lane = 0; lane < 11; ++lane)
        EXPECT_EQ (ids[(size_t) lane].toString(), lanes[lane]) << lane;

    for (int n = 1; n <= 32; ++n)
        EXPECT_EQ (ids[(size_t) (10 + n)].toString(), "automat" + juce::String (n)) << n;

    struct Trailing { const char* property; std::int32_t unset; };
    const Trailing trailing[] { { "prob", 100 }, { "cnd", 0 }, { "ratA", 1 }, { "ratB", 1 }, { "ratNot", 0 }, { "micro", 0 } };

    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& melodic = processor->getEngine().melodicSequencer;

    for (const auto* steps : { &melodic.patternSteps, &melodic.antiSteps })
    {
        for (size_t step : { (size_t) 0, (size_t) 127 })
        {
            const auto& record = (*steps)[step];

            for (size_t i = 0; i < 6; ++i)
            {
                SCOPED_TRACE (trailing[i].property);
                EXPECT_EQ (ids[43 + i].toString(), trailing[i].property);
                EXPECT_EQ (record.values[43 + i].get().get(), trailing[i].unset);
            }

            for (size_t lane = 0; lane < 43; ++lane)
                EXPECT_EQ (record.values[lane].get().get(), 0) << lane;
        }
    }
}

TEST (MelodicSequencer, StartsWithAChromaticUserScaleAndSixteenEmptySteps)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& melodic = processor->getEngine().melodicSequencer;

    for (std::int32_t k = 0; k < 12; ++k)
    {
        EXPECT_EQ (melodic.userScale[(size_t) k].get().get(), k);
        EXPECT_TRUE (melodic.userScale[(size_t) k].getValueTree().isValid());
    }

    EXPECT_EQ (melodic.patternStepCount.load(), 16);
    EXPECT_EQ (melodic.antiStepCount.load(), 16);
    EXPECT_TRUE (melodic.scaleMode.getValueTree().isValid());
    EXPECT_TRUE (melodic.patternSteps[15].values[0].getValueTree().isValid());
    EXPECT_FALSE (melodic.patternSteps[16].values[0].getValueTree().isValid());
    EXPECT_FALSE (melodic.laneSteps[10].steps[2047].getValueTree().isValid());

    for (const auto& hidden : melodic.laneHidden)
        EXPECT_EQ (hidden.load(), 0);
}
