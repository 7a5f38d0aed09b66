/*
 * Starts each rhythm voice from its unset state, overwrites steps value by value and reads a
 * step's two interval words back as one number.
 */
#include "Sequencer/RhythmSequencer.h"

#include "SelkorEngine.h"

RhythmVoiceRecord::RhythmVoiceRecord() noexcept
{
    for (size_t i = 0; i < settings.size(); ++i)
        settings[i].store (initialSettings[i]);

    for (int step = 0; step < Sequencer::maxSteps; ++step)
        storeStep (step, emptyStep);
}

void RhythmVoiceRecord::storeStep (int step, const std::array<std::int32_t, numStepValues>& values) noexcept
{
    auto& target = steps[(size_t) step];

    // Each value is atomic, the step as a whole is not: a concurrent reader can see new values
    // beside old ones.
    for (size_t i = 0; i < values.size(); ++i)
        target[i].exchange (values[i]);
}

std::int64_t RhythmVoiceRecord::stepIntervals (int step) const noexcept
{
    const auto& source = steps[(size_t) step];
    // Going through uint32 prevents sign extension: a low word of -1 becomes 0xFFFFFFFF and leaves
    // the high half alone.
    const auto low = (std::uint64_t) (std::uint32_t) source[intervalsLow].load();
    const auto high = (std::uint64_t) (std::uint32_t) source[intervalsHigh].load();
    return (std::int64_t) ((high << 32) | low);
}

RhythmSequencer::RhythmSequencer (SelkorEngine& owner)
    : Sequencer (owner, rhythmCode)
{
}

juce::ValueTree RhythmSequencer::getTree() const
{
    return getEngine().rhythmTree();
}
