/*
 * Answers the questions laneValueAtStep asks about a lane by reading one engine. The constructor
 * takes the pinned snapshot once, and the stored values come from it when there is one, otherwise
 * from the engine's live records. Lane settings and the device split then go through the engine's
 * modulation, except the impact setting, which is returned as stored. Whether a lane exists, how
 * long it is and where playback stands are asked of the engine itself, even with a snapshot.
 */
#include "Service/Patterns/EngineLaneReader.h"

#include "SelkorEngine.h"
#include "Service/Patterns/LaneDeviation.h"

// The reader owns neither the engine nor the snapshot, so both must outlive it.
EngineLaneReader::EngineLaneReader (const LaneDefinitions& laneDefinitions) noexcept
    : definitions (laneDefinitions),
      engine (laneDefinitions.getEngine()),
      snapshot (laneDefinitions.getEngine().pinnedSnapshot())
{
}

int EngineLaneReader::currentPass() const noexcept
{
    // A negative play position counts as pass 0.
    return std::max (0, engine.getPlayPosition (engine.getPatternSteps (true, nullptr)));
}

bool EngineLaneReader::laneExists (int lane) const noexcept
{
    return engine.getLaneSettings (lane) != nullptr && engine.getLaneState (lane) != nullptr;
}

bool EngineLaneReader::laneHidden (int lane) const noexcept
{
    // Only the fixed lanes have a hidden flag. This test also keeps the array index below in
    // range, and any other lane counts as visible.
    if (lane < 0 || lane >= LaneDefinitions::numFixedLanes)
        return false;

    if (snapshot != nullptr)
        return snapshot->laneHidden (lane);

    return engine.melodicSequencer.laneHidden[(size_t) lane].load() != 0;
}

// Reads the stored value from the snapshot if it holds this lane, else from the live record, and
// modulates it afterwards. Callers therefore get a float that may differ from the stored integer.
float EngineLaneReader::modulatedSetting (int lane, int recordPosition) const noexcept
{
    const auto* settings = engine.getLaneSettings (lane);

    // A lane without settings leaves here, before its number is used to index the targets.
    if (settings == nullptr)
        return 0.0f;

    // The lane targets follow the settings record's order, seven per lane.
    const auto* pinned = snapshot != nullptr ? snapshot->laneSettings (lane) : nullptr;
    const auto stored = (float) (pinned != nullptr ? (*pinned)[(size_t) recordPosition]
                                                   : settings->values[(size_t) recordPosition].get().get());
    // With seven targets per lane, lane 2 and record position 3 give index 2 * 7 + 3 = 17. A
    // change to the order of the settings record would pair values with the wrong targets.
    const auto& target = engine.laneTargets()[(size_t) (lane * LaneDefinitions::numParameterKinds + recordPosition)];
    return engine.modulatedValue (target, stored);
}

float EngineLaneReader::laneParameter (int lane, int kind) const noexcept
{
    // Kinds are matched to record positions by name, so the two numberings need not agree. A kind
    // not listed here reads as 0.
    switch (kind)
    {
        case LaneDefinitions::iterations:  return modulatedSetting (lane, LaneSettingsRecord::iterationsSetting);
        case LaneDefinitions::repeats:     return modulatedSetting (lane, LaneSettingsRecord::repeatsSetting);
        case LaneDefinitions::rotation:    return modulatedSetting (lane, LaneSettingsRecord::rotationSetting);
        case LaneDefinitions::threshold:   return modulatedSetting (lane, LaneSettingsRecord::thresholdSetting);
        default:                           return 0.0f;
    }
}

int EngineLaneReader::activeQuarters (int lane) const noexcept
{
    // A snapshot that lacks this lane falls through to the live setting instead of giving 0.
    if (snapshot != nullptr)
        if (const auto* pinned = snapshot->laneSettings (lane))
            return (*pinned)[LaneSettingsRecord::impactSetting];

    const auto* settings = engine.getLaneSettings (lane);
    return settings != nullptr ? settings->values[LaneSettingsRecord::impactSetting].get().get() : 0;
}

int EngineLaneReader::stepValue (int step, int lane, bool bank) const noexcept
{
    if (snapshot != nullptr)
        return snapshot->laneStepValue (step, lane, bank);

    return engine.getLaneStepValue (step, lane, bank);
}

int EngineLaneReader::listValue (int lane, int index) const noexcept
{
    const auto* state = engine.getLaneState (lane);

    // The index is checked once for both sources below, since the pinned values and the live steps
    // are each read without a check of their own.
    if (state == nullptr || index < 0 || index >= percentTableSize)
        return 0;

    if (snapshot != nullptr)
        if (const auto* pinned = snapshot->laneState (lane))
            return pinned->values[(size_t) index];

    return state->steps[(size_t) index].get().get();
}

int EngineLaneReader::laneLength (int lane) const noexcept
{
    // A lane that follows its sequencer has its own length. The others take the pattern's step
    // count, which is at least one. followsPhrase tests the same condition negated, so the two
    // must change together.
    if (engine.automationLanes.automationLaneFollowsSequencer (lane))
        return engine.automationLanes.automationLaneLength (lane);

    return engine.getPatternStepsAtLeastOne();
}

float EngineLaneReader::deviceSplit() const noexcept
{
    const auto stored = snapshot != nullptr ? snapshot->melodic.deviceSplit : engine.melodicSequencer.deviceSplit.get().get();
    // The stored split is modulated on each call, so it is never kept in its modulated form.
    return engine.modulatedValue (engine.deviceSplitTarget(), (float) stored);
}

bool EngineLaneReader::pulse (int lane, int step, int count) const noexcept
{
    // The pulse count is passed on as the modulated float, without rounding here.
    return isPulseStep (modulatedSetting (lane, LaneSettingsRecord::pulsesSetting), step, count);
}

int EngineLaneReader::note (int key, bool bank) const noexcept
{
    return engine.melodicNoteAt (key, true, false, true, true, bank);
}

bool EngineLaneReader::followsPhrase (int lane) const noexcept
{
    return ! engine.automationLanes.automationLaneFollowsSequencer (lane);
}

int laneValueAt (const LaneDefinitions& definitions, int lane, int pass, int step, int start, int length,
                 float* amountOut, int range, bool* activeOut, int absoluteStep) noexcept
{
    // A new reader for each call means that all reads within one query use the same snapshot
    // pointer, while the next query picks up whichever is pinned then.
    const EngineLaneReader reader (definitions);
    return laneValueAtStep (reader, lane, pass, step, start, length, amountOut, range, activeOut, absoluteStep);
}
