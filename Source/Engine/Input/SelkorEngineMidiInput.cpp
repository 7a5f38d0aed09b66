/*
 * Routes MIDI from a clock port and two control ports into the engine and carries out what a
 * control surface asks of the macros. Clock messages drive the master clock. Controller messages
 * go into a table with one row per MIDI channel, where repeats are dropped and the moves that
 * matter are queued as commands for the macro of that channel. runControlSurfaceAction takes the
 * same macro, controller and value and acts on the macro's target: a lane, a rhythm voice lane or
 * a chord action.
 */
#include "SelkorEngine.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/LaneValueLists.h"
#include "Utility/MidiData.h"
#include "Utility/ThreadRandom.h"

#include <cmath>

namespace
{
    // The two halves of one macro position: controller 1 counts in steps of 128, controller 33 in
    // steps of 1. Both are posted under number 1, so runControlSurfaceAction handles just that
    // one.
    constexpr int macroPairHigh = 1, macroPairLow = 33;
    constexpr int sustainPedal = 64;
    constexpr int triggerController = 5;
    constexpr int pulsesRotationShift = 9, iterationsRepeatsShift = 10;
    constexpr int remoteSwitchController = 11;

    // A name's position is the number triggerMacroTarget passes to rollChordDeviation, so
    // reordering the list changes what a target such as "chord:drop5" (2) rolls.
    constexpr std::array<const char*, 6> chordTriggerModes { "bright", "add7", "drop5", "invert", "octave", "retrig" };

    bool isLane (int target) noexcept { return target >= 0 && target < LaneDefinitions::numLanes; }
    bool isRhythmTarget (int target) noexcept { return target >= SelkorEngine::rhythmTargetBase; }

    /** A code of voice 1..21 and row 0..3. */
    bool namesRhythmLane (int target) noexcept
    {
        // The voice counts in steps of 16 and the row is the remainder: 35 is the third voice (35
        // / 16 = 2), row 3. The sign test is needed because -5 / 16 is 0 and would pass as the
        // first voice.
        const auto code = target - SelkorEngine::rhythmTargetBase;
        return code >= 0 && code / 16 < SelkorEngine::numRhythmVoices && code % 16 < (int) SelkorEngine::rhythmLaneRows.size();
    }

    int indexOf (const juce::String& text, const char* const* names, size_t count, bool ignoreCase)
    {
        for (size_t i = 0; i < count; ++i)
            if (ignoreCase ? text.equalsIgnoreCase (names[i]) : text == names[i])
                return (int) i;

        return -1;
    }
}

//==============================================================================
void SelkorEngine::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    // If a port pointer is null, a null source would match it below and pass as that port's input.
    if (source == nullptr)
        return;

    if (source == midiInputState.clockInputPort.get())
        handleMidiInput (MidiInputSource::clock, message);
    else if (source == midiInputState.controlInputPorts[0].get())
        handleMidiInput (MidiInputSource::control1, message);
    else if (source == midiInputState.controlInputPorts[1].get())
        handleMidiInput (MidiInputSource::control2, message);
}

// Both control ports end in the same controller table, so they share its rows and the state of the
// shift buttons.
void SelkorEngine::handleMidiInput (MidiInputSource source, const juce::MidiMessage& message) noexcept
{
    // A device's bytes: a data byte of 0x80 or above would read as a controller beyond 127.
    if (! Utility::isValidShortMidiMessage (message.getRawData(), message.getRawDataSize()))
        return;

    // Every value read below comes from this snapshot; the thread's outer pin comes back after.
    const ScopedSnapshotPin pin (*this);

    if (source == MidiInputSource::clock)
    {
        // Sync type 1 takes start and stop from the host, never from the clock input.
        if (currentSyncType() != 1)
            handleClockMessage (message);

        return;
    }

    if (message.isController())
    {
        const auto* data = message.getRawData();
        handleControlChange (message.getChannel(), data[1], data[2]);
    }

    // The audio thread is the input chord's one writer: the next block looks at the keys.
    midiInputState.inputKeys.requested.store (true);
}

// Prefers the pinned snapshot, so a message is judged by the same state throughout, and falls back
// to the cached value when none is pinned.
int SelkorEngine::currentSyncType() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return snapshot != nullptr ? snapshot->global.syncType : loadCached (crossThread.cachedValues.syncType);
}

double SelkorEngine::clockNowMs() const noexcept
{
    return configuration.highResolutionClock ? configuration.highResolutionClock() : juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void SelkorEngine::handleClockMessage (const juce::MidiMessage& message) noexcept
{
    // Start and stop reset the step clocks, which belong to the audio thread: the next block
    // carries them out, after it has released what sounds.
    if (message.isMidiStart())
    {
        requestReleaseAllNotes (-1);
        masterClock.startMidiClock();
    }
    else if (message.isMidiContinue())
    {
        masterClock.continueMidiClock();

        if (! crossThread.enginePlaying.load())
            crossThread.enginePlaying.store (true);
    }
    else if (message.isMidiStop())
    {
        // The clock is told whether the engine is playing, and its answer decides: the notes are
        // released here only when it returns false.
        if (! masterClock.stopMidiClock (crossThread.enginePlaying.load()))
            requestReleaseAllNotes (-1);
    }
    else if (message.isMidiClock())
    {
        masterClock.countMidiClockTick (clockNowMs());
    }
}

//==============================================================================
int SelkorEngine::bipolarControllerValue (int value) noexcept
{
    // This is 100 / 63.5. The upper half counts from 63 and the lower from 64, so each end is 64
    // steps away: 127 gives 100.8, rounded to 101 and limited to 100, and 0 gives -100 likewise.
    // Beside the centre, 64 gives 2 and 62 gives -3.
    constexpr double scale = 1.5748031;

    if (value == 63)
        return 0;

    const auto scaled = value > 63 ? (value - 63) * scale : (value - 64) * scale;
    return juce::jlimit (-100, 100, (int) std::nearbyint (scaled));
}

// The order of steps matters: the pedal is read before the repeat test, and the shift swap comes
// before both the test and the store, so a value is filed under the role it acts on, not under the
// knob that sent it.
void SelkorEngine::handleControlChange (int channel, int controller, int value) noexcept
{
    if (! Utility::isMidiChannel (channel) || ! Utility::isMidiDataValue (controller) || ! Utility::isMidiDataValue (value))
        return;

    if (controller == sustainPedal)
        midiInputState.sustainHeld.store (value >= 64);

    // Relaxed throughout: see the table's declaration.
    auto& row = midiInputState.remoteControllerValues[(size_t) (channel - 1)];
    const auto stored = [&row] (int number) { return row[(size_t) number].load (std::memory_order_relaxed); };

    // The surface's shift buttons swap the roles of two knobs each.
    if (stored (pulsesRotationShift) > 63 && (controller == 7 || controller == 8))
        controller = controller == 7 ? 8 : 7;

    // With controller 10 above 63, knob 2 at value 5 is stored and posted as controller 3.
    if (stored (iterationsRepeatsShift) > 63 && (controller == 2 || controller == 3))
        controller = controller == 2 ? 3 : 2;

    // A surface that resends its knobs changes nothing.
    if (stored (controller) == value)
        return;

    // Stored before the switch, because the pair sum reads the new half from the table. Values the
    // switch ignores are stored too: the release of controller 5 must replace its press, or the
    // next press with the same value would count as a repeat.
    row[(size_t) controller].store (value, std::memory_order_relaxed);
    const auto macroIndex = channel - 1;

    switch (controller)
    {
        // Halves 63 and 127 give 63 * 128 + 127 - 8191 = 0, the centre; the whole range is
        // -8191..8192.
        case macroPairHigh:
        case macroPairLow:
            // A half not received yet (-1) counts as 0, so the first move gives its own value.
            postControlSurfaceAction (macroIndex, macroPairHigh,
                                      juce::jmax (0, stored (macroPairHigh)) * 128 + juce::jmax (0, stored (macroPairLow)) - 8191);
            break;

        // Values above 15 are ignored, not limited. runControlSurfaceAction adds 1 for controllers
        // 2 and 3, whose settings start at 1.
        case 2: case 3: case 4:
            if (value <= 15)
                postControlSurfaceAction (macroIndex, controller, value);
            break;

        case triggerController:
            if (value >= 64)
                postControlSurfaceAction (macroIndex, controller, 0);
            break;

        case 6: case 8:
            postControlSurfaceAction (macroIndex, controller, bipolarControllerValue (value));
            break;

        case 7: case pulsesRotationShift: case iterationsRepeatsShift:
            postControlSurfaceAction (macroIndex, controller, value);
            break;

        // Posts no command and ignores the channel: a message on any channel sets the same flag.
        case remoteSwitchController:
            midiInputState.remoteSwitch.store (value > 63);
            break;

        default:
            break;
    }
}

void SelkorEngine::postControlSurfaceAction (int macroIndex, int controller, int value) noexcept
{
    // A full queue drops the move and counts it; the surface's next move carries the value again.
    postCommand ({ EngineCommand::Kind::controlSurface, macroIndex, controller, value });
}

//==============================================================================
int SelkorEngine::macroTargetLane (int channel) const
{
    // Three kinds of answer share one int: -1 for no lane, a lane index, or rhythmTargetBase plus
    // a rhythm code. Callers tell them apart with isLane and isRhythmTarget.
    if (channel < 0 || channel >= CachedStateValues::numMacros)
        return -1;

    const auto target = crossThread.cachedValues.macros[(size_t) channel].target.get();

    if (! target.containsChar (':'))
        return -1;

    const auto parts = juce::StringArray::fromTokens (target, ":", {});

    if (parts.size() >= 3 && parts[0] == "RHYTHM" && parts[1].startsWith ("L"))
    {
        // "RHYTHM:L3:ACCENT:THRESHOLD" leaves "3" here and gives rhythmTargetBase + 2 * 16 + the
        // accent row.
        const auto voiceText = parts[1].substring (1);
        const auto voice = voiceText.getIntValue();
        // Targets are parameter ids in capitals ("RHYTHM:L3:ACCENT:THRESHOLD"), the rows' names
        // lower case: compare without case.
        const auto row = indexOf (parts[2], rhythmLaneRows.data(), rhythmLaneRows.size(), true);

        // getIntValue stops at the first character that is not a digit and would read "3x" as 3,
        // so the text must be digits only. An empty text reads as 0 and fails the lower bound.
        if (voiceText.containsOnly ("0123456789") && voice >= 1 && voice <= numRhythmVoices && row >= 0)
            return rhythmTargetBase + (voice - 1) * 16 + row;

        return -1;
    }

    // Every macro target is a parameter id ("OCTAVE:THRESHOLD"), so the lane is found by its
    // parameter prefix, exactly.
    return laneIndexOfName (LaneDefinitions::prefixes(), target.upToFirstOccurrenceOf (":", false, false).toRawUTF8());
}

// Compares everything after the first colon, so a target with a further part after "baseline" does
// not match.
bool SelkorEngine::isBaselineTarget (int channel) const
{
    if (channel < 0 || channel >= CachedStateValues::numMacros)
        return false;

    const auto target = crossThread.cachedValues.macros[(size_t) channel].target.get();
    return target.containsChar (':') && target.fromFirstOccurrenceOf (":", false, false).equalsIgnoreCase ("baseline");
}

void SelkorEngine::applyMacroCCToRhythm (int target, RhythmLaneParameter parameter, int value) noexcept
{
    if (! namesRhythmLane (target))
        return;

    postCommand ({ EngineCommand::Kind::rhythmLaneParameter, target, (std::int32_t) parameter, value });
}

void SelkorEngine::applyMacroCCDiceToRhythm (int target) noexcept
{
    if (! namesRhythmLane (target))
        return;

    postCommand ({ EngineCommand::Kind::rhythmLaneRoll, target });
}

//==============================================================================
void SelkorEngine::runControlSurfaceAction (int macroIndex, int controller, int value)
{
    if (macroIndex < 0 || macroIndex >= CachedStateValues::numMacros)
        return;

    // The record stays null for rhythm targets and for macros without a lane; the code below uses
    // that to choose between writing a lane setting and posting a rhythm command.
    const auto target = macroTargetLane (macroIndex);
    auto* record = isLane (target) ? laneSettingsRecord (target) : nullptr;

    if (controller == macroPairHigh)
    {
        // Brings -8191..8192 to about -1..1, with 0 staying 0. The macro's value is written
        // whatever its target is; only the transaction below depends on a lane.
        crossThread.cachedValues.macros[(size_t) macroIndex].value.setValue ((float) value / 8191.5f, &undoManager);

        // Moves of one strip form one transaction; the next strip opens a new one.
        if (isLane (target) && midiInputState.lastControlSurfaceMacro.load() != macroIndex)
        {
            beginLaneCommand ("melodic-generate-lane");
            midiInputState.lastControlSurfaceMacro.store (macroIndex);
        }

        return;
    }

    if (controller == triggerController)
    {
        triggerMacroTarget (macroIndex);
        return;
    }

    struct SettingAction { int controller, setting, offset; RhythmLaneParameter parameter; };

    // Offset 1 turns the surface's 0..15 into 1..16, the range of iterations and repeats. Each row
    // names one setting twice, as an index into the lane record and as a rhythm parameter, so the
    // two must stay in step.
    static constexpr SettingAction settingActions[] {
        { 2, LaneSettingsRecord::iterationsSetting, 1, RhythmLaneParameter::iterations },
        { 3, LaneSettingsRecord::repeatsSetting, 1, RhythmLaneParameter::repeats },
        { 4, LaneSettingsRecord::impactSetting, 0, RhythmLaneParameter::impact },
        { 6, LaneSettingsRecord::thresholdSetting, 0, RhythmLaneParameter::threshold },
        { 7, LaneSettingsRecord::pulsesSetting, 0, RhythmLaneParameter::pulses },
        { 8, LaneSettingsRecord::rotationSetting, 0, RhythmLaneParameter::rotation },
    };

    for (const auto& action : settingActions)
    {
        if (action.controller != controller)
            continue;

        if (record != nullptr)
        {
            // Opened before the write, so the change falls into this edit.
            beginLaneCommand ("melodic-generate-lane");
            record->values[(size_t) action.setting].setValue (value + action.offset, &undoManager);
        }
        else if (isRhythmTarget (target))
        {
            applyMacroCCToRhythm (target, action.parameter, value + action.offset);
        }

        return;
    }

    // The shift buttons act through the swaps on the MIDI thread; here they only open an edit.
    // Feedback to the surface's output is not sent.
    if ((controller == pulsesRotationShift || controller == iterationsRepeatsShift) && record != nullptr)
        beginLaneCommand ("melodic-generate-lane");
}

void SelkorEngine::triggerMacroTarget (int channel)
{
    if (channel < 0 || channel >= CachedStateValues::numMacros)
        return;

    const auto parts = juce::StringArray::fromTokens (crossThread.cachedValues.macros[(size_t) channel].target.get(), ":", {});

    // Chord targets are settled here and never reach the lane lookup. "chord:gen" with 200 steps
    // asks for 128, and with no steps it does nothing.
    if (parts.size() >= 2 && parts[0] == "chord")
    {
        if (const auto lane = indexOf (parts[1], chordTriggerModes.data(), chordTriggerModes.size(), false); lane >= 0)
            rollChordDeviation (lane);
        else if (parts[1] == "gen" && chordStepCount() > 0)
            generateChords (configuration.chordGenre, freshSeed(), juce::jmin (chordStepCount(), 128), -1, -1);

        return;
    }

    const auto target = macroTargetLane (channel);

    if (isRhythmTarget (target))
    {
        applyMacroCCDiceToRhythm (target);
        return;
    }

    if (! isLane (target))
        return;

    if (isBaselineTarget (channel))
    {
        // A fixed lane has no step list of its own to refill.
        if (target < firstAutomationLane)
            return;

        beginLaneCommand ("automation-generate-midi");
        // Numbers in the id start at 1: the first automation lane becomes "automat1", and
        // laneCommandById turns the number back into the lane index.
        laneCommandById ("automat" + juce::String (target - firstAutomationLane + 1));
        return;
    }

    beginLaneCommand ("melodic-generate-midi");
    auto root = parameters.state;
    constexpr juce::int64 freshSeed = 0;
    seedAutomationLane (lanes, root, LaneDefinitions::names()[(size_t) target], freshSeed, &undoManager, true);
}

void SelkorEngine::laneCommandById (const juce::String& laneId)
{
    auto stepCount = getPatternSteps (false, nullptr);

    // The name's fixed part has 7 characters, so "automat12" gives 12. A number out of range keeps
    // the pattern's step count instead of a lane length.
    if (isAutomationLaneName (laneId))
        if (const auto number = laneId.substring (7).getIntValue(); number >= 1 && number <= AutomationLaneBlock::numLanes)
            stepCount = automationLanes.automationLaneLength (number + firstAutomationLane - 1);

    auto root = parameters.state;

    // Each step gets its own random value from 0 to just under 100.
    for (int step = 0; step < stepCount; ++step)
        writeLaneStepValue (root, laneId, step, selkor::threadRandom().nextFloat() * 100.0f, &undoManager);
}

void SelkorEngine::seedRemoteMacroValues()
{
    // With no control output port the table is left alone, and handleControlChange counts a half
    // that was never received as 0.
    if (configuration.controlOutputPorts[0] == nullptr && configuration.controlOutputPorts[1] == nullptr)
        return;

    writeRemoteMacroPairs();
}

void SelkorEngine::writeRemoteMacroPairs() noexcept
{
    for (int macro = 0; macro < CachedStateValues::numMacros; ++macro)
    {
        // A value of 0 gives 8191, stored as 63 and 127, which handleControlChange adds up to 0
        // again; 1 gives 16382, stored as 127 and 126. A later move of one half then joins the
        // matching other half.
        const auto pair = juce::roundToInt (loadCached (crossThread.cachedValues.macros[(size_t) macro].value) * 8191.0f + 8191.0f);
        auto& row = midiInputState.remoteControllerValues[(size_t) macro];

        // Relaxed: see the table's declaration.
        row[macroPairHigh].store (pair / 128, std::memory_order_relaxed);
        row[macroPairLow].store (pair & 127, std::memory_order_relaxed);
    }
}

std::array<std::array<std::int32_t, 128>, 16> SelkorEngine::remoteControllerValues() const noexcept
{
    // Each cell is loaded by itself, so a copy made while messages arrive can mix older and newer
    // values, even within one macro's pair.
    std::array<std::array<std::int32_t, 128>, 16> values {};

    for (size_t channel = 0; channel < values.size(); ++channel)
        for (size_t controller = 0; controller < values[channel].size(); ++controller)
            values[channel][controller] = midiInputState.remoteControllerValues[channel][controller].load (std::memory_order_relaxed);

    return values;
}
