#pragma once

#include "Support/HostBlockRun.h"
#include "Support/NotePairingCheck.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace selkor::test
{
    /** One block of a run a host interrupts: whether its transport plays, whether its bypass
        switch is on, and whether the plug-in was deactivated (or stopped processing) just before
        it, after its last block. */
    struct InterruptedBlock
    {
        bool playing = true;
        bool bypassed = false;
        bool afterGap = false;
    };

    /** Blocks of a run in which the host switches its bypass on and off, stops and starts its
        transport and deactivates the plug-in between blocks, at random from the seed. The first
        blocks play untouched, so that notes sound when the first interruption comes; every
        deactivation comes after a playing block, for the same reason. The last two blocks are
        stopped. */
    inline std::vector<InterruptedBlock> interruptedRunPlan (unsigned seed, int numBlocks, int firstPlayingBlocks = 12)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<double> chance (0.0, 1.0);
        std::vector<InterruptedBlock> plan;
        InterruptedBlock state;

        for (int i = 0; i < numBlocks; ++i)
        {
            auto block = state;
            block.afterGap = false;

            if (i >= firstPlayingBlocks)
            {
                if (state.bypassed)
                    block.bypassed = chance (random) >= 0.3;
                else if (! state.playing)
                    block.playing = chance (random) < 0.3;
                else if (const auto roll = chance (random); roll < 0.08)
                    block.bypassed = true;
                else if (roll < 0.12)
                    block.playing = false;
                else if (roll < 0.15)
                    block.afterGap = true;
            }

            // The run ends with the transport stopped, which nothing may outlast.
            if (i >= numBlocks - 2)
                block = { false, false, false };

            plan.push_back (block);
            state = block;
        }

        return plan;
    }

    /** Holds an interrupted run's note output to what a receiver needs: the notes pair up
        (NotePairingCheck); a bypassed block starts no note and nothing sounds after it; nothing
        sounds after a block of a stopped transport; every note sounding when the plug-in was
        deactivated ends at sample 0 of the first block after. Faults are kept one a line. */
    class InterruptedRunCheck
    {
    public:
        /** The events one block sent, in the order sent, at samples counted from the run's start. */
        void block (std::int64_t blockStart, const InterruptedBlock& planned, const HostMidiEvents& sent)
        {
            if (planned.afterGap)
            {
                // Only the block's note-offs at its first sample: nothing may sound after them.
                auto atStart = pairing;

                for (const auto& event : sent)
                    if (event.sample == blockStart && event.isNoteOff())
                        atStart.bytes (event.sample, event.bytes[0], event.bytes[1], event.bytes[2]);

                if (atStart.soundingCount() > 0)
                    fault (blockStart, std::to_string (atStart.soundingCount())
                                           + " notes sounding at the deactivation did not end at the first sample after it");
            }

            for (const auto& event : sent)
            {
                if (event.bytes.size() == 3)
                    pairing.bytes (event.sample, event.bytes[0], event.bytes[1], event.bytes[2]);

                if (planned.bypassed && event.isNoteOn())
                    fault (event.sample, "a note started in a bypassed block");
            }

            if ((planned.bypassed || ! planned.playing) && pairing.soundingCount() > 0)
                fault (blockStart, std::to_string (pairing.soundingCount()) + " notes still sound after a "
                                       + (planned.bypassed ? "bypassed block" : "block of a stopped transport"));

            ++blocks;
            bypassedBlocks += planned.bypassed ? 1 : 0;
            stoppedBlocks += planned.playing ? 0 : 1;
            gaps += planned.afterGap ? 1 : 0;
        }

        /** The run is over: pairing faults and keys still sounding join the faults. */
        void stopped (std::int64_t sample)
        {
            pairing.stopped (sample);
            faults.insert (faults.end(), pairing.faults.begin(), pairing.faults.end());
            pairing.faults.clear();
        }

        bool passed() const noexcept { return faults.empty() && pairing.passed(); }

        std::string report (size_t maxLines = 12) const
        {
            std::string text = std::to_string (faults.size()) + " faults in " + std::to_string (blocks) + " blocks ("
                             + std::to_string (bypassedBlocks) + " bypassed, " + std::to_string (stoppedBlocks)
                             + " stopped, " + std::to_string (gaps) + " after a deactivation), "
                             + std::to_string (pairing.noteOns) + " note-ons";

            for (size_t i = 0; i < faults.size() && i < maxLines; ++i)
                text += "\n  " + faults[i];

            return text;
        }

        NotePairingCheck pairing;
        std::vector<std::string> faults;
        int blocks = 0, bypassedBlocks = 0, stoppedBlocks = 0, gaps = 0;

    private:
        void fault (std::int64_t sample, const std::string& what)
        {
            faults.push_back ("sample " + std::to_string (sample) + ": " + what);
        }
    };
}
