/*
 * Applies the macros to other settings and keeps them in step with the user settings. For a
 * modulated value, the macros that target a setting are found by bit mask or target text, their
 * pulls are averaged, and the stored value is moved towards an end of its range.
 * rebuildModulationSlots turns the target texts into the masks that the live lookup reads. The
 * remaining functions save and load macros, set a knob and report a macro's state, with macro
 * numbers from 1 outside and array indices from 0 inside.
 */
#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"

#include <cmath>
#include <cstring>

namespace ids = selkor::ids;

namespace
{
    constexpr int numMacros = SelkorEngine::CachedStateValues::numMacros;

    /** Knob positions count to 5 decimals, so a value that went through text or a host's float
        modulates as the stored one did. */
    double roundToFiveDecimals (double value) noexcept
    {
        // Removes the noise of widening a float: 0.1f as a double is slightly above 0.1 and comes
        // out as 0.1.
        return std::round (value * 100000.0) / 100000.0;
    }
}

//==============================================================================
float SelkorEngine::modulatedValue (const ModulationTarget& target, float stored) const noexcept
{
    return modulatedValue (target.id, target.slotFound, target.slot, target.rangeFound, target.minimum, target.maximum,
                           stored);
}

float SelkorEngine::modulatedValue (const char* id, bool useSlot, std::int64_t slot, bool rangeKnown, float rangeMinimum,
                                    float rangeMaximum, float stored) const noexcept
{
    // A pinned snapshot (or the current one on the message thread) holds the macros as they play.
    return modulatedValueIn (modulationSnapshot(), id, useSlot, slot, rangeKnown, rangeMinimum, rangeMaximum, stored);
}

// Two sources can answer which macros pull: the snapshot, or else the live records. Only one of
// them is used per call, so a macro is never counted twice. The result is computed from the stored
// value and nothing is written back.
float SelkorEngine::modulatedValueIn (const EngineSnapshot* snapshot, const char* id, bool useSlot, std::int64_t slot,
                                      bool rangeKnown, float rangeMinimum, float rangeMaximum, float stored) const noexcept
{
    double pullSum = 0.0;
    int pulling = 0;
    bool fromSnapshot = false;

    // A slot beyond the snapshot's copied masks falls back on the live table.
    if (snapshot != nullptr)
    {
        ModulationTarget target;
        target.id = id;
        target.slot = slot;
        target.slotFound = useSlot;
        const auto mask = snapshot->macrosTargeting (target, fromSnapshot);

        if (fromSnapshot)
        {
            // Bit j stands for the macro at index j, which is macro number j + 1.
            for (int j = 0; j < numMacros; ++j)
            {
                if (((mask >> j) & 1u) != 0)
                {
                    pullSum += EngineSnapshot::macroPull (snapshot->global.macros[(size_t) j]);
                    ++pulling;
                }
            }
        }
    }

    if (! fromSnapshot)
    {
        // Read from the live macro records; each number is one atomic load.
        std::uint32_t mask = 0;
        // The slot is checked against the table before it is used as an index; a setting that
        // fails any of these tests is matched by its id text instead.
        const auto byMask = useSlot && configuration.modulationSlots != nullptr && slot >= 0 && slot < configuration.modulationSlotCount;

        if (byMask)
        {
            mask = configuration.modulationSlots[(size_t) slot].load();

            if (mask == 0)
                return stored;
        }
        // Macro targets are texts, which only the message thread may read live: elsewhere a
        // setting without a slot matches no macro.
        else if (id == nullptr || *id == 0 || ! selkor::isMessageThread())
        {
            return stored;
        }

        for (int j = 0; j < numMacros; ++j)
        {
            const auto& macro = crossThread.cachedValues.macros[(size_t) j];
            const auto targets = byMask ? ((mask >> j) & 1u) != 0 : macro.target.get() == id;

            if (! targets)
                continue;

            pullSum += EngineSnapshot::macroPull ((double) macro.value.get().get(), (double) macro.minimum.get().get(),
                                                  (double) macro.maximum.get().get());
            ++pulling;
        }
    }

    // Also reached when the snapshot answered with an empty mask.
    if (pulling == 0)
        return stored;

    // Several macros on one setting are averaged, not added: pulls of 1.0 and 0.5 give 0.75. A
    // macro that targets the setting with a pull of 0 still counts and weakens the others, so 0.8
    // and 0 give 0.4.
    const auto pull = pullSum / pulling;
    // With an unknown range both ends are 0, so a pull of either sign shrinks the value towards 0:
    // 50 becomes 25 at 0.5 and also at -0.5. With the range 0..100, 50 becomes 75 at 0.5 and 25 at
    // -0.5.
    const auto low = rangeKnown ? (double) rangeMinimum : 0.0;
    const auto high = rangeKnown ? (double) rangeMaximum : 0.0;
    const auto value = (double) stored;
    // The end tests below use the whole part. With the range 0..100, a stored 100 and a pull of
    // 0.25 give 75, and a stored 0 and a pull of -0.25 give 25; without these cases neither would
    // move.
    const auto whole = std::trunc (value);

    // A setting already at the end it is pulled towards is pushed back inward.
    if (pull > 0.0)
        return (float) (rangeKnown && whole == high ? (1.0 - pull) * high : value + (high - value) * pull);

    // The same fraction of the distance to the bottom as a positive pull takes of the distance
    // to the top, also for ranges that do not start at 0.
    if (pull < 0.0)
        return (float) (rangeKnown && whole == low ? low - pull * (high - low) : value + (value - low) * pull);

    return stored;
}

float SelkorEngine::modulatedParameterValue (const char* parameterId, float value) const noexcept
{
    if (parameterId == nullptr)
        return value;

    // Found through a hash of the fixed text, so the audio thread neither allocates nor walks
    // every target.
    if (const auto* target = configuration.modulationTargetIndex.find (parameterId))
        return modulatedValue (*target, value);

    // An id outside the index goes in without slot and range, so a macro that targets it can only
    // pull it towards 0.
    return modulatedValue (parameterId, false, 0, false, 0.0f, 0.0f, value);
}

// The live lookup reads masks, not texts, for settings with a slot, so a new macro target takes
// effect there only after this has run.
void SelkorEngine::rebuildModulationSlots()
{
    if (configuration.modulationSlots == nullptr)
        return;

    // The masks start at 0 and are completed here before any is published, which also clears slots
    // that no macro targets any more. If macros 1 and 3 share a slot, its mask is binary 101, or
    // 5.
    std::vector<std::uint32_t> masks ((size_t) configuration.modulationSlotCount, 0u);

    for (int j = 0; j < numMacros; ++j)
    {
        const auto target = crossThread.cachedValues.macros[(size_t) j].target.get();

        if (target.isEmpty())
            continue;

        if (const auto slot = configuration.modulationSlotIndex.find (target);
            slot != configuration.modulationSlotIndex.end() && slot->second >= 0 && slot->second < configuration.modulationSlotCount)
            masks[(size_t) slot->second] |= 1u << j;
    }

    // One aligned word per slot: a reader meanwhile sees a slot's old or new mask.
    for (size_t i = 0; i < masks.size(); ++i)
        configuration.modulationSlots[i].store (masks[i]);
}

//==============================================================================
juce::String SelkorEngine::declarationName (const juce::String& id) const
{
    // The index holds positions in declarations, so the two must be built from the same list. An
    // unknown id gives an empty name.
    const auto found = configuration.declarationIndex.find (id);
    return found != configuration.declarationIndex.end() ? configuration.declarations[(size_t) found->second].name : juce::String();
}

// Number 0 means all macros, any other number just that one. The value argument counts only when a
// single macro is saved; a full save takes each knob from its node, and loading ignores it.
void SelkorEngine::syncMacrosWithSettings (juce::ValueTree& state, MacroSync direction, int macroNumber, float value)
{
    auto* file = settings.getUserSettings();

    if (file == nullptr || macroNumber < 0 || macroNumber > numMacros)
        return;

    // Writing a knob below can lead back into this function on the same thread. A
    // juce::CriticalSection can be entered again by the thread that holds it, so that does not
    // deadlock.
    const juce::ScopedLock lock (crossThread.laneLock);
    const auto first = macroNumber == 0 ? 1 : macroNumber;
    const auto last = macroNumber == 0 ? numMacros : macroNumber;

    for (auto n = first; n <= last; ++n)
    {
        const auto id = macroParameterId (n);
        auto node = state.getChildWithProperty (ids::id, id);

        // A macro without a node in the state is left out in both directions, so its stored
        // settings stay as they are.
        if (! node.isValid())
            continue;

        auto* parameter = parameters.getParameter (id);
        const auto defaultTarget = configuration.thresholdIds[n - 1];

        if (direction == MacroSync::saveToSettings)
        {
            const auto knob = macroNumber != 0 ? value : (float) node.getProperty (ids::value, 0.0);
            // Both branches store the knob in steps of 0.01, so 0.256 is saved as 0.26 whether or
            // not the parameter exists.
            const auto stored = parameter != nullptr ? (double) parameter->getNormalisableRange().snapToLegalValue (knob)
                                                     : std::round ((double) knob * 100.0) / 100.0;
            const auto target = node.getProperty (ids::target, defaultTarget).toString();

            file->setValue (macroSettingsKey (n, "/value"), stored);
            file->setValue (macroSettingsKey (n, "/min"), node.getProperty (ids::min, MacroValues::defaultMinimum));
            file->setValue (macroSettingsKey (n, "/max"), node.getProperty (ids::max, MacroValues::defaultMaximum));
            file->setValue (macroSettingsKey (n, "/target"), target);
            // The label is looked up from the target on saving and again on loading, so a stored
            // label is never read back here.
            file->setValue (macroSettingsKey (n, "/label"), declarationName (target));
        }
        else
        {
            // Everything is read before the node is written: writing the knob reports a macro
            // change, which may save this macro again.
            auto knob = (float) file->getDoubleValue (macroSettingsKey (n, "/value"), 0.0);
            const auto minimum = file->getDoubleValue (macroSettingsKey (n, "/min"), MacroValues::defaultMinimum);
            const auto maximum = file->getDoubleValue (macroSettingsKey (n, "/max"), MacroValues::defaultMaximum);
            const auto target = file->getValue (macroSettingsKey (n, "/target"), defaultTarget);

            if (parameter != nullptr)
                knob = parameter->getNormalisableRange().snapToLegalValue (knob);

            node.setProperty (ids::min, minimum, nullptr);
            node.setProperty (ids::max, maximum, nullptr);
            node.setProperty (ids::target, target, nullptr);
            // The knob is written after range and target: a save set off by this line takes those
            // from the node and must find the loaded ones there.
            node.setProperty (ids::value, knob, nullptr);
            node.setProperty (ids::label, declarationName (target), nullptr);
        }
    }
}

void SelkorEngine::saveMacroToSettings (const juce::String& parameterId, float newValue)
{
    if (! parameterId.startsWith ("MACRO:") || ! selkor::isMessageThread())
        return;

    const auto* file = settings.getUserSettings();

    // If the setting is absent, macros are saved.
    if (file == nullptr || ! file->getBoolValue ("settings/global/macros", true))
        return;

    const auto macroNumber = parameterId.fromFirstOccurrenceOf (":", false, false).getIntValue();

    // Text without a number parses as 0, which syncMacrosWithSettings would take as all macros, so
    // it must be stopped here.
    if (macroNumber < 1 || macroNumber > numMacros)
        return;

    // A ValueTree is a handle, so this refers to the shared state and does not copy it.
    auto root = parameters.state;
    syncMacrosWithSettings (root, MacroSync::saveToSettings, macroNumber, (float) roundToFiveDecimals (newValue));
}

std::optional<float> SelkorEngine::setMacroValue (int macroNumber, float value)
{
    // NaN and infinity are refused before they can reach the snapping.
    if (macroNumber < 1 || macroNumber > numMacros || ! std::isfinite (value))
        return std::nullopt;

    const auto id = macroParameterId (macroNumber);
    auto* parameter = parameters.getParameter (id);

    if (parameter == nullptr)
        return std::nullopt;

    // Snapping also clamps to the range: 0.256 becomes 0.26, and 3 becomes 1.
    setParameterChildValue (id, parameter->getNormalisableRange().snapToLegalValue (value));
    // Reads the parameter back, so the caller learns the value it holds now and not the one that
    // was asked for.
    return parameter->convertFrom0to1 (parameter->getValue());
}

std::optional<SelkorEngine::MacroState> SelkorEngine::getMacroState (int macroNumber) const
{
    if (macroNumber < 1 || macroNumber > numMacros)
        return std::nullopt;

    // The knob comes from the parameter, while range, target and label come from the cached
    // record. A missing parameter is reported as a knob at 0.
    const auto* parameter = parameters.getParameter (macroParameterId (macroNumber));
    const auto& record = crossThread.cachedValues.macros[(size_t) (macroNumber - 1)];

    return MacroState { parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f,
                        record.minimum.get(),
                        record.maximum.get(),
                        record.target.get(),
                        record.label.get() };
}

double SelkorEngine::modulatedPartParameter (int index, double value) const noexcept
{
    // An index outside the table leaves the value unmodulated.
    if (index < 0 || index >= numPartTargets)
        return value;

    return (double) modulatedValue (configuration.partTargets[(size_t) index], (float) value);
}

const ModulationTarget& SelkorEngine::chordLaneMacroDescriptor (int lane, int setting) const noexcept
{
    // The function returns a reference, so the fallback has to be static to outlive the call.
    static const ModulationTarget neutral;
    constexpr int settingsPerLane = 5;

    if (lane < 0 || lane >= (int) configuration.chordLaneTargets.size() / settingsPerLane || setting < 0 || setting >= settingsPerLane)
        return neutral;

    // The table is flat with five settings per lane: lane 2, setting 3 is entry 13.
    return configuration.chordLaneTargets[(size_t) (lane * settingsPerLane + setting)];
}
