#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

namespace
{
    /** One instance for the whole suite: the sequencer mirrors are large and only read here. */
    class SequencerObjects : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3); }
        static void TearDownTestSuite() { processor.reset(); }

        static SelkorEngine& engine() { return processor->getEngine(); }

        static std::vector<const Sequencer*> sequencers()
        {
            return { &engine().melodicSequencer, &engine().rhythmSequencer, &engine().chordSequencer };
        }

        static inline std::unique_ptr<SelkorProcessor> processor;
    };
}

TEST_F (SequencerObjects, EachHasItsCodeAndAClockBeforeItsFirstStep)
{
    const std::int32_t codes[] { 0, 16, 32 };
    const auto all = sequencers();

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& sequencer = *all[i];

        EXPECT_EQ (sequencer.code, codes[i]);
        EXPECT_EQ (&sequencer.getEngine(), &engine());
        EXPECT_EQ (sequencer.anchorTime, -1);
        EXPECT_EQ (sequencer.currentStep, -1);
        EXPECT_EQ (sequencer.stepOffset, 0);
        EXPECT_EQ (sequencer.loopSteps, 0);
        EXPECT_EQ (sequencer.samplesPerStep, 0);
        EXPECT_EQ (sequencer.loopCount, 0);

        const auto source = sequencer.getSourceInfo();
        EXPECT_EQ (source.kind, 0);
        EXPECT_TRUE (source.name.isEmpty());
        EXPECT_TRUE (source.detail.isEmpty());
    }
}

TEST_F (SequencerObjects, EachFindsItsOwnSubtreeOfTheState)
{
    auto root = engine().parameters.state;
    root.removeChild (root.getChildWithName (selkor::ids::melodic), nullptr);   // seeded at construction
    const auto all = sequencers();
    const juce::Identifier types[] { selkor::ids::melodic, selkor::ids::rhythm, selkor::ids::chord };

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (types[i].toString());
        ASSERT_FALSE (root.getChildWithName (types[i]).isValid());
        EXPECT_FALSE (all[i]->getTree().isValid());
    }

    // Added in reverse, so a sequencer that took the first child would find the wrong one.
    for (int i = (int) all.size(); --i >= 0;)
        root.appendChild (juce::ValueTree (types[i]), nullptr);

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (types[i].toString());
        EXPECT_EQ (all[i]->getTree(), root.getChildWithName (types[i]));
        EXPECT_TRUE (all[i]->getTree().hasType (types[i]));
    }

    EXPECT_EQ (engine().rhythmSequencer.getTree(), engine().rhythmTree());

    for (const auto& type : types)
        root.removeChild (root.getChildWithName (type), nullptr);
}
