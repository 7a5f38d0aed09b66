/*
 * Answers which clock an automation lane steps with, how long that clock's cycle is and where it
 * stands, and takes lanes into use or gives them back. The queries go from a lane number to a
 * clock code and from the code to a length or position, so a caller that already holds a code can
 * enter halfway. Following, length and position prefer the calling thread's pinned snapshot;
 * counting, searching and the type test read the live records. Assigning and disconnecting each
 * edit the state under one named lane command, opened only after the request has been accepted.
 */
#include "SelkorEngine.h"
#include "Engine/Parameters/ParameterDeclaration.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"

namespace ids = selkor::ids;

namespace
{
    bool isAutomationLaneIndex (int lane) noexcept
    {
        return lane >= firstAutomationLane && lane <= lastAutomationLane;
    }

    /** A running follower clock's step counter, never below 0; 0 while the clock stands. */
    std::int64_t followerClockStep (const std::atomic<bool>& running, const std::atomic<std::int64_t>& counter) noexcept
    {
        return running.load() ? std::max ((std::int64_t) 0, counter.load()) : (std::int64_t) 0;
    }

    /** Whether any step of a lane node holds a value further than 0.005 from 0: such a lane keeps
        its values when it is taken into use. The empty text reads as 0. */
    bool automationLaneHoldsValues (const juce::ValueTree& laneNode)
    {
        for (const auto& step : laneNode)
            if (std::abs (step[ids::value].toString().getFloatValue()) > 0.005f)
                return true;

        return false;
    }
}

//==============================================================================
int AutomationLaneBlock::automationLaneClockRaw (int lane) const noexcept
{
    if (! isAutomationLaneIndex (lane))
        return AutomationLaneClock::none;

    // Lanes count from 11 but records from 0, so lane 42 reads record 31.
    const auto clock = lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::sequencerNumber].get().get();

    // The message thread rebinds the record while playback and offline renders read it: the fence
    // keeps the reads that follow (the followed clock, the lane's steps) from moving before it.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    return clock;
}

int AutomationLaneBlock::automationLaneClock (int lane) const noexcept
{
    if (! isAutomationLaneIndex (lane))
        return AutomationLaneClock::none;

    // A pinned snapshot is what this block or render plays; the live record may already hold the
    // next edit.
    if (const auto* snapshot = engine.pinnedSnapshot())
        return snapshot->automation.lanes[(size_t) (lane - firstAutomationLane)]
                   .settings[(size_t) EngineSnapshot::AutomationLane::clockCodePosition];

    return automationLaneClockRaw (lane);
}

bool AutomationLaneBlock::automationLaneFollowsSequencer (int lane) const noexcept
{
    // The code is read once, so a rebind between the two tests cannot make them judge different
    // clocks.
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

    // Code 18 asks for the length of rhythm voice 2 and code 40 for the chord steps. Code 5, and
    // also 127, falls through to the melodic pattern.
    if (AutomationLaneClock::followsRhythmVoice (clock))
        length = engine.getVoiceLength (AutomationLaneClock::rhythmVoiceOf (clock));
    else if (AutomationLaneClock::followsChord (clock))
        length = engine.chordStepCount();
    else if (const auto* snapshot = engine.pinnedSnapshot())
        length = snapshot->melodic.patternStepCount;
    else
        length = engine.getPatternSteps (false, nullptr);

    // An empty pattern still counts as one step, so a caller can wrap a position by the result
    // without dividing by zero.
    return std::max (1, length);
}

std::int64_t AutomationLaneBlock::automationLanePosition (int lane, std::int64_t fallback) const noexcept
{
    return clockPosition (automationLaneClock (lane), fallback);
}

std::int64_t AutomationLaneBlock::clockPosition (int clock, std::int64_t fallback) const noexcept
{
    // All rhythm voice codes read the same global step. The voices differ only in the length
    // clockLength gives, and the step is not wrapped to that length here.
    if (AutomationLaneClock::followsRhythmVoice (clock))
        return followerClockStep (engine.rhythmClockActive(), engine.rhythmGlobalStep());

    if (AutomationLaneClock::followsChord (clock))
        return followerClockStep (engine.chordClockActive(), engine.chordGlobalStep());

    // The melodic clock and 127 hand back the caller's own position unchanged; unlike the follower
    // counters, it is not raised to 0.
    return fallback;
}

int AutomationLaneBlock::countUnclockedAutomationLanes() const noexcept
{
    int count = 0;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        if (automationLaneClockRaw (lane) == AutomationLaneClock::none)
            ++count;

    return count;
}

int AutomationLaneBlock::automationLaneWithClock (int clock) const noexcept
{
    // 127 marks a free lane rather than a clock; searching for it would return the first unused
    // lane as if it were a match.
    if (clock == AutomationLaneClock::none)
        return -1;

    for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
        if (automationLaneClockRaw (lane) == clock)
            return lane;

    return -1;
}

bool AutomationLaneBlock::automationLaneHasType (int lane) const noexcept
{
    if (! isAutomationLaneIndex (lane))
        return false;

    return lanes[(size_t) (lane - firstAutomationLane)].numbers[AutomationLaneRecord::typeNumber].get().get() != 0;
}

//==============================================================================
int AutomationLaneBlock::assignAutomationLane (int clock)
{
    // A lane given 127 would still read as free afterwards, so the request is refused before
    // anything is changed.
    if (clock == AutomationLaneClock::none)
        return -1;

    int lane = firstAutomationLane;

    // With lanes 11 and 12 clocked and 13 free, this stops at 13. When every lane is taken it ends
    // one past the last, which the next test catches.
    while (lane <= lastAutomationLane && automationLaneClockRaw (lane) != AutomationLaneClock::none)
        ++lane;

    if (lane > lastAutomationLane)
        return -1;

    engine.beginLaneCommand ("automation-assign");

    auto root = engine.parameters.state;
    auto* undo = &engine.undoManager;
    const juce::String name (LaneDefinitions::names()[(size_t) lane]);
    const auto parameterId = [&] (int kind) { return juce::String (engine.lanes.parameterId (lane, kind)); };

    engine.setLaneProperty (root, name, ids::sequencer, clock, undo);

    if (! automationLaneHoldsValues (getAutomationLane (root, name)))
        engine.laneCommandById (name);

    // Iterations and repeats are overwritten on every assignment, whereas the threshold below
    // keeps a setting that does not round to 0.
    engine.setParameterChildValue (parameterId (LaneDefinitions::iterations), 4.0f);
    engine.setParameterChildValue (parameterId (LaneDefinitions::repeats), 1.0f);

    // Deviation values already present are kept; only an empty node is seeded.
    if (getAutomationDeviationLane (root, name).getNumChildren() == 0)
    {
        constexpr juce::int64 freshSeed = 0;
        seedAutomationLane (engine.lanes, root, name, freshSeed, undo, true);
    }

    // A threshold of 0 would let every step through; 35 lets about a third of them rest.
    const auto thresholdId = parameterId (LaneDefinitions::threshold);

    // The raw value is a float, so it is rounded first: 0.4 counts as 0 and is replaced, 0.6
    // counts as 1 and stays.
    if (const auto* threshold = engine.parameters.getRawParameterValue (thresholdId);
        threshold != nullptr && juce::roundToInt (threshold->load()) == 0)
        engine.setParameterChildValue (thresholdId, 35.0f);

    return lane;
}

void AutomationLaneBlock::disconnectAutomationLane (int lane)
{
    if (! isAutomationLaneIndex (lane))
        return;

    engine.beginLaneCommand ("automation-disconnect");

    auto root = engine.parameters.state;
    auto* undo = &engine.undoManager;
    const auto index = (size_t) (lane - firstAutomationLane);
    const juce::String name (LaneDefinitions::names()[(size_t) lane]);

    // The order matters: the record's cached values stay attached to the node they were bound to,
    // so they have to be bound again once the fresh node exists, or they would go on reading the
    // removed one.
    removeAutomationLane (root, name, undo);
    getOrCreateAutomationLane (root, name, undo);
    engine.bindAutomationLaneMap (lanes[index], name);

    // The deviation state follows the same order: remove, create, then load from the new node.
    removeAutomationDeviationLane (root, name, undo);
    getOrCreateAutomationDeviationLane (root, name, undo);
    engine.loadDeviationLaneState (root, states[index], name);

    // The lane's steps are also held in the two melodic value planes, outside its own node, so
    // they are zeroed there separately, once for the pattern and once for the anti-pattern.
    for (int step = 0; step < Sequencer::maxSteps; ++step)
        for (auto antiPattern : { false, true })
            engine.setLaneStepValue (step, lane, 0, antiPattern);

    // Gathered during the reset so that the macro loop below can recognise a target belonging to
    // this lane.
    juce::StringArray settingIds;

    for (int kind = 0; kind < LaneDefinitions::numParameterKinds; ++kind)
    {
        const juce::String id (engine.lanes.parameterId (lane, kind));
        settingIds.add (id);

        // JUCE reports the default normalised to 0..1, while the setter takes the setting's own
        // units, as the 4 iterations of an assignment show; hence the conversion. An id without a
        // parameter is not reset but still counts as a macro target.
        if (auto* parameter = engine.parameters.getParameter (id))
            engine.setParameterChildValue (id, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }

    // A macro left aimed at a setting of a lane that is given back would move the next lane
    // assigned there.
    for (int macro = 1; macro <= SelkorEngine::CachedStateValues::numMacros; ++macro)
    {
        // Macros are numbered from 1 and stored from 0: macro 1 is read from entry 0.
        if (! settingIds.contains (engine.cachedValues().macros[(size_t) (macro - 1)].target.get()))
            continue;

        auto node = engine.parameterNode (macroParameterId (macro));

        // A missing property is created empty, and one that is already empty is left untouched.
        for (const auto& property : { ids::target, ids::label })
            if (! node.hasProperty (property) || node[property].toString().isNotEmpty())
                node.setProperty (property, juce::String(), undo);
    }

    engine.noteStateChanged (true);
}
