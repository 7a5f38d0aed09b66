/*
 * Checks the state a chord sequencer has in a new engine before a state tree is bound to it, and
 * the names and order of a chord step's properties.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

TEST (ChordSequencer, StartsUnboundWithoutAGeneratedScaleOnChannelThree)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& chord = processor->getEngine().chordSequencer;

    EXPECT_EQ (chord.rootKey.get().get(), 0);
    EXPECT_EQ (chord.genScale.get().get(), -1);
    // An invalid tree shows that genScale isn't bound; the -1 above is its default and not a
    // stored value.
    EXPECT_FALSE (chord.genScale.getValueTree().isValid());
    EXPECT_TRUE (chord.steps[127].intervals.get().isEmpty());
    EXPECT_EQ (chord.lanes[5].steps[2047].get().get(), 0);

    EXPECT_EQ (chord.route.device.load(), nullptr);
    EXPECT_EQ (chord.route.channel.load(), 3);
    EXPECT_EQ (chord.route.channelMask.load(), 0xFFFF);
    EXPECT_EQ (chord.route.deviceIndex.load(), -1);
    EXPECT_EQ (chord.route.deviceToResolve.load(), 1);
    EXPECT_EQ (chord.route.channelDevicesToResolve.load(), 1);
}

TEST (ChordSequencer, StepValuesFollowTheChordStepProperties)
{
    juce::StringArray values, deviations;

    for (const auto& id : ChordStepRecord::valueIds())
        values.add (id.toString());

    // The order matters as well as the names, as these ids are looked up by lane index, from
    // bright at 0 to retrig at 5.
    for (const auto& id : ChordStepRecord::deviationIds())
        deviations.add (id.toString());

    EXPECT_EQ (values.joinIntoString (" "), "key octave inversion hold mute accent slide lock");
    EXPECT_EQ (deviations.joinIntoString (" "), "dev:bright dev:add7 dev:drop5 dev:invert dev:octave dev:retrig");
}
