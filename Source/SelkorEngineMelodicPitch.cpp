#include "SelkorEngine.h"

#include "Sequencer/StepArithmetic.h"

int SelkorEngine::melodicNoteAt (int key, bool, bool, bool, bool, bool) const noexcept
{
    // Until the scale, root and transposition values are mirrored, a key sounds as it would with
    // their defaults: root C, the chromatic row, no transposition.
    return ((key % 12) + 12) % 12;
}

int SelkorEngine::stepChannelFor (int channelSetting, bool deviceB, int step, int pass, int loopStart, int loopLength,
                                  int counter, int, int) const noexcept
{
    // No per-step channel table is cached yet: every step is spread from the device's channel.
    const auto seed = loadCached (deviceB ? cachedValues.seedB : cachedValues.seedA);
    const auto laneAt = [&] (int lane, int at, int counterAt)
    {
        return laneValueAt (lane, pass, at, loopStart, std::max (1, loopLength), nullptr, 2, nullptr, counterAt);
    };

    return distributedStepChannel (channelSetting, deviceB ? 1 : 0, step, loopStart, loopLength, counter,
                                   deviceDistributeMode (deviceB), seed, 0, laneAt);
}
