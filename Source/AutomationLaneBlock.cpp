#include "SelkorEngine.h"

using namespace AutomationLaneClock;

int AutomationLaneBlock::automationLaneClock (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return none;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::sequencerNumber].get();
}

bool AutomationLaneBlock::automationLaneFollowsSequencer (int lane) const noexcept
{
    const auto clock = automationLaneClock (lane);
    return followsRhythmVoice (clock) || followsChord (clock);
}

int AutomationLaneBlock::automationLaneLength (int lane) const noexcept
{
    return clockLength (automationLaneClock (lane));
}

int AutomationLaneBlock::clockLength (int clock) const noexcept
{
    int length;

    if (followsRhythmVoice (clock))
        length = engine.getVoiceLength (rhythmVoiceOf (clock));
    else if (followsChord (clock))
        length = engine.chordStepCount();
    else
        length = engine.getPatternSteps (false, nullptr);

    return std::max (1, length);
}

std::int64_t AutomationLaneBlock::automationLanePosition (int lane, std::int64_t counter) const noexcept
{
    return clockPosition (automationLaneClock (lane), counter);
}

std::int64_t AutomationLaneBlock::clockPosition (int clock, std::int64_t counter) const noexcept
{
    if (followsRhythmVoice (clock))
        return engine.rhythmClockActive ? engine.rhythmGlobalStep.load() : (std::int64_t) 0;

    if (followsChord (clock))
        return engine.chordClockActive ? engine.chordGlobalStep.load() : (std::int64_t) 0;

    return counter;
}

bool AutomationLaneBlock::automationLaneHasType (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return false;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::typeNumber].get().get() != 0;
}
