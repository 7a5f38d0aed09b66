#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Support/FakePlayHead.h"
#include "Support/FullPattern.h"
#include "Support/HostBlockRun.h"
#include "Support/MessageLoop.h"
#include "Support/RhythmStateBlock.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr double bpm = 300.0;
    constexpr std::int64_t stepSamples = 2400;   // a sixteenth at 300 bpm and 48 kHz
    constexpr std::int64_t passSamples = 16 * stepSamples;   // the melodic line's 16 steps make the pass

    enum class Size { full, oneBar };

    /** A full pattern (21 voices of 128 steps) or one of 16 steps, the melodic and chord parts
        muted, where voice 0 strikes every fourth step with note: the two variants differ only in
        that note, so every note-on tells which one plays. */
    juce::ValueTree patternStriking (int note, Size size)
    {
        auto root = mutedPartsStateTree();

        if (size == Size::full)
        {
            root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
            addFullPattern (root);
        }

        // The melodic line's length makes the pass: one bar leaves the least time to prepare.
        auto melodic = getOrCreateMelodicPattern (root, false, nullptr);

        while (melodic.getNumChildren() > 16)
            melodic.removeChild (melodic.getNumChildren() - 1, nullptr);

        while (melodic.getNumChildren() < 16)
            melodic.appendChild (juce::ValueTree (ids::step), nullptr);

        auto rhythm = root.getChildWithName (ids::rhythm);
        setVoiceNote (rhythm, 0, note, nullptr);

        for (int step = 0; step < getPatternSteps (rhythm); step += 4)
            setStepTrig (rhythm, 0, step, true, nullptr);

        return root;
    }

    /** A plug-in instance playing slot A01 (note 36) with slot A02 (note 38) stored, its tick
        running, at 300 bpm in blocks of the size given. */
    struct PlayingTwoVariants
    {
        explicit PlayingTwoVariants (int blockSize, Size size = Size::full)
        {
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            processor->setPlayHead (&playHead);
            playHead.play (bpm);

            const auto state = stateBlockOf (patternStriking (36, size));
            processor->setStateInformation (state.getData(), (int) state.getSize());
            runMessageLoopUntilIdle();

            engine.variants.ensureVariant ("A01", true, false);
            engine.variants.pasteVariant (patternStriking (38, size), "A02");
            runMessageLoopUntilIdle();
        }

        ~PlayingTwoVariants() { processor->setPlayHead (nullptr); }

        void render (std::int64_t firstSample, int numSamples, HostMidiEvents& sent)
        {
            playHead.info.setPpqPosition ((double) firstSample / (double) stepSamples / 4.0);
            playHead.info.setTimeInSamples (firstSample);
            juce::AudioBuffer<float> audio (2, numSamples);
            audio.clear();
            juce::MidiBuffer midi;
            processor->processBlock (audio, midi);
            appendMidiBuffer (midi, firstSample, sent);
        }

        juce::String current() const
        {
            return engine.parameters.state.getChildWithName (ids::variants).getProperty (ids::current, "A01").toString();
        }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        FakePlayHead playHead;
    };

    struct NoteOns
    {
        std::vector<std::int64_t> of36, of38;
    };

    NoteOns noteOnsByNote (const HostMidiEvents& sent)
    {
        NoteOns ons;

        for (const auto& event : sent)
            if (event.isNoteOn())
                (event.bytes[1] == 36 ? ons.of36 : ons.of38).push_back (event.sample);

        return ons;
    }
}

// The switch is queued an eighth into the first pass; the tree work it needs runs on the message
// thread while the first pass plays on, and the boundary only swaps the prepared snapshot in.
TEST (SelkorEngineQueuedVariantSwitch, TheNewVariantStartsAtTheFirstStepOfTheNextPassInRealTime)
{
    for (const auto blockSize : { 64, 512 })
    {
        SCOPED_TRACE (blockSize);
        PlayingTwoVariants bench (blockSize);
        ASSERT_EQ (bench.current(), "A01");

        std::atomic<std::int64_t> rendered { 0 };
        auto queued = false;
        const std::int64_t queueAt = 2 * stepSamples, end = 2 * passSamples;

        const auto sent = runBlocksBesideMessageLoop (
            { sampleRate, blockSize, end, BlockPacing::realTime },
            [&] (std::int64_t first, int length, HostMidiEvents& events)
            {
                bench.render (first, length, events);
                rendered.store (first + length);
            },
            [&]
            {
                if (! queued && rendered.load() >= queueAt)
                {
                    bench.engine.queueVariantSwitch ("A02");
                    queued = true;
                }

                pumpJuceMessageLoop();
            });

        ASSERT_TRUE (queued);
        const auto ons = noteOnsByNote (sent);

        ASSERT_FALSE (ons.of36.empty());
        ASSERT_FALSE (ons.of38.empty()) << "the queued variant never played";
        EXPECT_EQ (ons.of36.front(), 0);
        EXPECT_EQ (ons.of36.back(), passSamples - 4 * stepSamples) << "the first variant plays its whole pass";
        EXPECT_EQ (ons.of38.front(), passSamples) << "the new variant starts at the pass boundary, to the sample";
        EXPECT_EQ (ons.of38.size(), 4u);

        ASSERT_TRUE (runMessageLoopUntilIdle());
        EXPECT_EQ (bench.current(), "A02");
        EXPECT_EQ (bench.engine.variants.futureIndex.load(), Service::VariantManager::none);
        EXPECT_FALSE (bench.engine.parameters.state.getChildWithName (ids::variants).hasProperty (ids::future));
    }
}

// Queued too late for its boundary (the message loop did not turn before it), the switch plays
// from the first block after its snapshot is ready, not a whole pass later.
TEST (SelkorEngineQueuedVariantSwitch, ASwitchThatMissedItsBoundaryLandsAsSoonAsItIsReady)
{
    constexpr int blockSize = 512;
    PlayingTwoVariants bench (blockSize);
    HostMidiEvents sent;
    std::int64_t first = 0;

    const auto renderUpTo = [&] (std::int64_t end)
    {
        for (; first < end; first += blockSize)
            bench.render (first, blockSize, sent);
    };

    renderUpTo (14 * stepSamples);
    bench.engine.queueVariantSwitch ("A02");
    renderUpTo (17 * stepSamples);
    EXPECT_EQ (bench.current(), "A01") << "nothing carried the switch out yet";

    ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.engine.hasPendingSnapshot(); }));
    const auto readyAt = first;
    renderUpTo (2 * passSamples);

    const auto ons = noteOnsByNote (sent);
    ASSERT_FALSE (ons.of38.empty());
    EXPECT_EQ (ons.of36.back(), 16 * stepSamples) << "the old variant went on past the boundary it missed";
    EXPECT_EQ (ons.of38.front(), 20 * stepSamples) << "the first step after " << readyAt;

    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (bench.engine.variants.futureIndex.load(), Service::VariantManager::none);
    EXPECT_EQ (bench.engine.variants.switchNow.load(), 0);
}

// A queue that arrives while the transport stands (a program change, say) switches at the next
// tick; one made while playing and then stopped lands when the tick takes the waiting snapshot.
TEST (SelkorEngineQueuedVariantSwitch, AQueueMetWithTheTransportStoppedSwitchesAtOnce)
{
    for (const auto queuedWhilePlaying : { false, true })
    {
        SCOPED_TRACE (queuedWhilePlaying);
        PlayingTwoVariants bench (512);
        auto& playing = bench.engine.variants;

        if (queuedWhilePlaying)
        {
            HostMidiEvents sent;
            bench.render (0, 512, sent);
            bench.engine.queueVariantSwitch ("A02");
            ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.engine.hasPendingSnapshot(); }));
            bench.playHead.info.setIsPlaying (false);
            bench.render (512, 512, sent);
        }
        else
        {
            playing.futureIndex.store (1);
        }

        ASSERT_TRUE (runMessageLoopUntil ([&] { return playing.futureIndex.load() == Service::VariantManager::none; }));
        ASSERT_TRUE (runMessageLoopUntilIdle());
        EXPECT_EQ (bench.current(), "A02");
        EXPECT_FALSE (bench.engine.hasPendingSnapshot());
        EXPECT_FALSE (bench.engine.parameters.state.getChildWithName (ids::variants).hasProperty (ids::future));
    }
}

// Under the thread sanitizer: the audio thread takes the snapshot and routes the message thread
// prepared, and what plays goes over from one variant to the other once, never back. A small
// pattern keeps the instrumented build's preparation inside the passes played.
TEST (SelkorEngineQueuedVariantSwitchConcurrency, TheTwoThreadsHandTheSwitchOverOnce)
{
    PlayingTwoVariants bench (64, Size::oneBar);
    auto queued = false;

    const auto sent = runBlocksBesideMessageLoop (
        { sampleRate, 64, 4 * passSamples, BlockPacing::realTime },
        [&] (std::int64_t first, int length, HostMidiEvents& events) { bench.render (first, length, events); },
        [&]
        {
            if (! std::exchange (queued, true))
                bench.engine.queueVariantSwitch ("A02");

            pumpJuceMessageLoop();
        });

    const auto ons = noteOnsByNote (sent);
    ASSERT_FALSE (ons.of36.empty());
    ASSERT_FALSE (ons.of38.empty());
    EXPECT_LT (ons.of36.back(), ons.of38.front());
    EXPECT_EQ (ons.of38.front() % (4 * stepSamples), 0) << "on a step of the pattern";
}

// The PATTERN parameter may queue a slot that holds nothing: it becomes a copy of what plays, and
// the queue ends there instead of marking every later pass as the last before a switch.
TEST (SelkorEngineQueuedVariantSwitch, AQueuedEmptySlotBecomesTheCurrentOneAndEndsTheQueue)
{
    PlayingTwoVariants bench (512, Size::oneBar);
    HostMidiEvents sent;
    bench.render (0, 512, sent);

    bench.engine.parameters.getParameter ("PATTERN")->setValueNotifyingHost (
        bench.engine.parameters.getParameter ("PATTERN")->convertTo0to1 (20.0f));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return bench.current() == "B05"; }));
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (bench.engine.variants.futureIndex.load(), Service::VariantManager::none);
    EXPECT_FALSE (bench.engine.parameters.state.getChildWithName (ids::variants).hasProperty (ids::future));

    for (std::int64_t first = 512; first < 2 * passSamples; first += 512)
        bench.render (first, 512, sent);

    const auto ons = noteOnsByNote (sent);
    EXPECT_EQ (ons.of36.size(), 8u) << "the copy plays on as before";
}
