/*
 * Finds out, for one automation lane, which clock it runs on, how many steps that clock has and
 * where it stands. The lane's stored number is looked up after a range check, and the result picks
 * a rhythm voice, the chords or the pattern, in that order for both length and position. Rhythm
 * and chord positions come from engine state, while the pattern case hands back the caller's
 * counter.
 */
#include "SelkorEngine.h"

int AutomationLaneBlock::automationLaneClock (int lane) const noexcept
{
    // The check must come before the array access, which counts from zero: lane
    // firstAutomationLane reads element 0.
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return AutomationLaneClock::none;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::sequencerNumber].get();
}

bool AutomationLaneBlock::automationLaneFollowsSequencer (int lane) const noexcept
{
    const auto clock = automationLaneClock (lane);
    return AutomationLaneClock::followsRhythmVoice (clock) || AutomationLaneClock::followsChord (clock);
}

int AutomationLaneBlock::automationLaneLength (int lane) const noexcept
{
    return clockLength (automationLaneClock (lane));
}

int AutomationLaneBlock::clockLength (int clock) const noexcept
{
    int length;

    if (AutomationLaneClock::followsRhythmVoice (clock))
        length = engine.getVoiceLength (AutomationLaneClock::rhythmVoiceOf (clock));
    else if (AutomationLaneClock::followsChord (clock))
        length = engine.chordStepCount();
    else
        length = engine.getPatternSteps (false, nullptr);

    // Keeps the length at 1 or more even if the engine reports 0, so a caller can take a remainder
    // by it.
    return std::max (1, length);
}

std::int64_t AutomationLaneBlock::automationLanePosition (int lane, std::int64_t counter) const noexcept
{
    return clockPosition (automationLaneClock (lane), counter);
}

std::int64_t AutomationLaneBlock::clockPosition (int clock, std::int64_t counter) const noexcept
{
    // While its clock is inactive, a rhythm or chord lane reports step 0 and ignores the caller's
    // counter.
    if (AutomationLaneClock::followsRhythmVoice (clock))
        return engine.rhythmClockActive ? engine.rhythmGlobalStep.load() : (std::int64_t) 0;

    if (AutomationLaneClock::followsChord (clock))
        return engine.chordClockActive ? engine.chordGlobalStep.load() : (std::int64_t) 0;

    return counter;
}

bool AutomationLaneBlock::automationLaneHasType (int lane) const noexcept
{
    if (lane < firstAutomationLane || lane > lastAutomationLane)
        return false;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::typeNumber].get().get() != 0;
}
