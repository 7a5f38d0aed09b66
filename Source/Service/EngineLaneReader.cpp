/*
 * Answers questions about lanes by asking the engine at each call; it keeps only references, so
 * two calls can see different values when the engine changes between them. Continuous settings
 * pass through modulatedSetting(), which applies the engine's modulation to the stored number,
 * while list values and active quarters are returned as stored. laneValueAt() builds a reader for
 * one evaluation and hands it to laneValueAtStep().
 */
#include "Service/EngineLaneReader.h"

#include "SelkorEngine.h"
#include "Service/LaneDeviation.h"

namespace
{
    // Positions in a lane settings record.
    enum SettingsPosition
    {
        // These are indices into settings->values, a numbering separate from the LaneDefinitions
        // kinds. Reordering them would read the wrong setting.
        iterationsSetting = 0,
        repeatsSetting,
        impactSetting,
        thresholdSetting,
        pulsesSetting,
        rotationSetting,
        baselineSetting
    };

    // "DEVICE:SPLIT"'s declared default: every note plays on the first device until the melodic
    // sequencer mirrors the stored split.
    constexpr float storedDeviceSplit = 127.0f;
}

EngineLaneReader::EngineLaneReader (const LaneDefinitions& laneDefinitions) noexcept
    : definitions (laneDefinitions),
      engine (laneDefinitions.getEngine())
{
}

int EngineLaneReader::currentPass() const noexcept
{
    // A negative play position is reported as pass 0.
    return std::max (0, engine.getPlayPosition (engine.getPatternSteps (true, nullptr)));
}

bool EngineLaneReader::laneExists (int lane) const noexcept
{
    return engine.getLaneSettings (lane) != nullptr && engine.getLaneState (lane) != nullptr;
}

bool EngineLaneReader::laneHidden (int) const noexcept
{
    // The fixed lanes' hidden flags belong to the melodic sequencer's mirror; no lane is hidden
    // until it holds them.
    return false;
}

// Takes both numberings: recordPosition finds the stored value, parameterKind finds the id whose
// modulation is applied. recordPosition is not range-checked, so pass a SettingsPosition constant.
// A lane without settings gives 0.
float EngineLaneReader::modulatedSetting (int lane, int recordPosition, int parameterKind) const noexcept
{
    const auto* settings = engine.getLaneSettings (lane);

    if (settings == nullptr)
        return 0.0f;

    const auto stored = (float) settings->values[(size_t) recordPosition].get().get();
    return engine.modulatedParameterValue (definitions.parameterId (lane, parameterKind), stored);
}

// Translates a kind to its record position. Other kinds give 0; pulses and split are read by
// pulse() and deviceSplit() instead.
float EngineLaneReader::laneParameter (int lane, int kind) const noexcept
{
    switch (kind)
    {
        case LaneDefinitions::iterations:  return modulatedSetting (lane, iterationsSetting, kind);
        case LaneDefinitions::repeats:     return modulatedSetting (lane, repeatsSetting, kind);
        case LaneDefinitions::rotation:    return modulatedSetting (lane, rotationSetting, kind);
        case LaneDefinitions::threshold:   return modulatedSetting (lane, thresholdSetting, kind);
        default:                           return 0.0f;
    }
}

int EngineLaneReader::activeQuarters (int lane) const noexcept
{
    const auto* settings = engine.getLaneSettings (lane);
    return settings != nullptr ? settings->values[impactSetting].get().get() : 0;
}

int EngineLaneReader::stepValue (int step, int lane, bool bank) const noexcept
{
    return engine.getLaneStepValue (step, lane, bank);
}

int EngineLaneReader::listValue (int lane, int index) const noexcept
{
    const auto* state = engine.getLaneState (lane);

    // The index is checked before the array access, so positions outside the table read 0 like a
    // missing lane.
    if (state == nullptr || index < 0 || index >= percentTableSize)
        return 0;

    return state->steps[(size_t) index].get().get();
}

int EngineLaneReader::laneLength (int lane) const noexcept
{
    // The same test as in followsPhrase(), negated there: lanes that follow the phrase get the
    // pattern length, the others their own automation length.
    if (engine.automationLanes.automationLaneFollowsSequencer (lane))
        return engine.automationLanes.automationLaneLength (lane);

    return engine.getPatternStepsAtLeastOne();
}

float EngineLaneReader::deviceSplit() const noexcept
{
    return engine.modulatedParameterValue (definitions.parameterId (deviceLane, LaneDefinitions::split),
                                           storedDeviceSplit);
}

bool EngineLaneReader::pulse (int lane, int step, int count) const noexcept
{
    return isPulseStep (modulatedSetting (lane, pulsesSetting, LaneDefinitions::pulses), step, count);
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
    // The reader holds references to definitions and the engine, so it must not outlive them; here
    // it ends with the call.
    const EngineLaneReader reader (definitions);
    return laneValueAtStep (reader, lane, pass, step, start, length, amountOut, range, activeOut, absoluteStep);
}
