#include "SelkorEngine.h"

namespace
{
    constexpr int firstRhythmClock = 16;
    constexpr int firstChordClock = 32;
    constexpr int lastChordClock = 47;
    constexpr int unassignedClock = 127;
}

int AutomationLaneBlock::automationLaneClock (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return unassignedClock;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::sequencerNumber].get();
}

bool AutomationLaneBlock::automationLaneFollowsSequencer (int lane) const noexcept
{
    const auto clock = automationLaneClock (lane);
    return clock >= firstRhythmClock && clock <= lastChordClock;
}

int AutomationLaneBlock::automationLaneLength (int lane) const noexcept
{
    const auto clock = automationLaneClock (lane);
    int length;

    if (clock >= firstRhythmClock && clock < firstChordClock)
        length = engine.getVoiceLength (clock - firstRhythmClock);
    else if (clock >= firstChordClock && clock <= lastChordClock)
        length = engine.chordStepCount();
    else
        length = engine.getPatternSteps (false, nullptr);

    return std::max (1, length);
}

std::int64_t AutomationLaneBlock::automationLanePosition (int lane, std::int64_t counter) const noexcept
{
    const auto clock = automationLaneClock (lane);

    if (clock >= firstRhythmClock && clock < firstChordClock)
        return engine.rhythmClockActive ? engine.rhythmGlobalStep.load() : (std::int64_t) 0;

    if (clock >= firstChordClock && clock <= lastChordClock)
        return engine.chordClockActive ? engine.chordGlobalStep.load() : (std::int64_t) 0;

    return counter;
}

bool AutomationLaneBlock::automationLaneHasType (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return false;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::typeNumber].get().get() != 0;
}
