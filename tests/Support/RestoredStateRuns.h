#pragma once

#include "Support/HostBlockRun.h"
#include "Support/RhythmStateBlock.h"
#include "Support/ThreePartState.h"

#include <gtest/gtest.h>

#include <functional>

namespace selkor::test
{
    /** The runs that show a restored state playing from the block after the restore, shared by
        the host tests. A host gives a fresh instance that has run its message loop for a moment
        (so that it holds a snapshot of the state it started with), restored the fixture state
        with no message-loop time after it, and rendered samples from the transport's start in
        blocks of the size given, on a thread of their own. */
    using RestoreAndRender = std::function<HostMidiEvents (std::int64_t samples, int blockSize, BlockPacing)>;

    constexpr std::int64_t eightSeconds = 8 * 48000;

    inline void expectTheFixtureAtEveryBlockSize (const RestoreAndRender& restoreAndRender)
    {
        for (auto blockSize : { 16, 64, 512, 2048 })
        {
            SCOPED_TRACE (blockSize);
            EXPECT_EQ (withPlainNoteOffs (restoreAndRender (eightSeconds, blockSize, BlockPacing::asFastAsPossible)),
                       rhythmStateEvents (0, eightSeconds));
        }
    }

    inline void expectTenRendersToSendTheSameBytes (const RestoreAndRender& restoreAndRender)
    {
        const auto first = restoreAndRender (eightSeconds, 2048, BlockPacing::asFastAsPossible);
        ASSERT_EQ (withPlainNoteOffs (first), rhythmStateEvents (0, eightSeconds));

        for (int run = 2; run <= 10; ++run)
        {
            SCOPED_TRACE (run);
            EXPECT_EQ (restoreAndRender (eightSeconds, 2048, BlockPacing::asFastAsPossible), first);
        }
    }

    inline void expectTheFixtureInRealTime (const RestoreAndRender& restoreAndRender)
    {
        // Two seconds are enough: the fault showed in the first bars.
        constexpr std::int64_t twoSeconds = 2 * 48000;
        EXPECT_EQ (withPlainNoteOffs (restoreAndRender (twoSeconds, 512, BlockPacing::realTime)),
                   rhythmStateEvents (0, twoSeconds));
    }

    /** With an instance prepared for blocks of 2048 samples: restores the fixture with its
        hi-hat on the odd steps and plays into the second pass, then restores the fixture between
        two blocks of the running transport. render gives what the blocks from sample from up to
        sample to sent. */
    inline void expectARestoreWhilePlayingToBeHeardFromTheStepTheClockIsOn (
        const std::function<void (const juce::MemoryBlock&)>& restore,
        const std::function<HostMidiEvents (std::int64_t from, std::int64_t to)>& render)
    {
        // What plays after the restore tells the two states apart from its first block on: the
        // first state would play a hi-hat at step 25.
        restore (stateBlockOf (offbeatHatStateTree()));

        // 149504 = 73 blocks of 2048 lies 0.917 into step 24 of the second pass; nothing sounds
        // across it (step 24's kick and hi-hat end at 147000), and the first block after it holds
        // step 25, at 150000.
        constexpr std::int64_t restoreSample = 149504, end = 4 * 96000;
        ASSERT_FALSE (render (0, restoreSample).empty());

        restore (rhythmStateBlock());
        EXPECT_EQ (withPlainNoteOffs (render (restoreSample, end)), rhythmStateEvents (restoreSample, end));
    }

    /** Renders a state from the transport's start in blocks of the size given, as fast as
        possible, on a fresh instance: what it sent. */
    using RestoreStateAndRender = std::function<HostMidiEvents (const juce::MemoryBlock& state, std::int64_t samples,
                                                                int blockSize)>;

    /** Two passes of the three-part fixture equal its table at every block size, and the same
        events written as a Standard MIDI File read back through python3-mido unchanged. */
    inline void expectTheThreePartStateAtEveryBlockSize (const RestoreStateAndRender& restoreAndRender)
    {
        const auto state = threePartStateBlock();
        ASSERT_GT (state.getSize(), 0u) << "the fixture file was not read";

        constexpr int passes = 2;
        const auto expected = threePartStateEvents (passes);

        for (auto blockSize : { 16, 64, 512, 2048 })
        {
            SCOPED_TRACE (blockSize);
            const auto sent = withPlainNoteOffs (restoreAndRender (state, passes * threePartPassSamples, blockSize));
            EXPECT_EQ (sent, expected);

            std::string error;
            const auto read = readBackThroughMido (sent, error);
            EXPECT_TRUE (error.empty()) << error;
            EXPECT_EQ (read, sent);
        }
    }
}
