/*
 * Carries requests to the message thread as small fixed-size commands and carries them out there.
 * The post methods pack a note, step, scale or key value into an EngineCommand; runInputCommand
 * unpacks it and calls the method for its kind, and those methods check lane and step numbers
 * before they use them as an index. Edits go through cached values or the state tree with the
 * engine's undo manager, and several open a named action first. The last two methods show the
 * current pass, either directly or by leaving flags for the tick.
 */
#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"
#include "Utility/MessageThreadId.h"
#include "Service/Patterns/LaneValueLists.h"

#include <cmath>

namespace
{
    // The b field of a rhythmLaneParameter command is an index into this list, so its order is
    // part of the command's format and whoever posts must use the same one.
    constexpr std::array<const char*, 6> rhythmLaneParameterNames { "iterations", "repeats", "impact",
                                                                     "threshold", "pulses", "rotation" };

    constexpr int firstTemperatureNote = 84, lastTemperatureNote = 95;
    constexpr int firstLaneNote = 96, firstAutomationNote = 112;

    /** Four entries of 0..255 to one 32-bit field, the first in the lowest byte. */
    std::int32_t packFour (const std::array<int, 12>& entries, size_t first) noexcept
    {
        // Built unsigned so that the fourth entry can be shifted into the top bit: 1, 2, 3, 4
        // become 0x04030201. The mask keeps an entry outside 0 to 255 from spilling into its
        // neighbours, at the price of changing it: 256 is packed as 0.
        std::uint32_t packed = 0;

        for (size_t i = 0; i < 4; ++i)
            packed |= (std::uint32_t) (entries[first + i] & 0xff) << (8 * i);

        return (std::int32_t) packed;
    }

    int unpackEntry (const EngineCommand& command, size_t index) noexcept
    {
        // The reverse of packFour for index 0 to 11: entry 6 is in the second field (6 / 4 = 1),
        // shifted down by 16 bits. The field is made unsigned first, since one with a large top
        // entry is negative.
        const std::int32_t fields[] { command.a, command.b, command.c };
        return (int) (((std::uint32_t) fields[index / 4] >> (8 * (index % 4))) & 0xff);
    }
}

//==============================================================================
// Posting: any thread, fixed-size records through the command queue.

void SelkorEngine::postHeldNoteCommands (int note) noexcept
{
    if (note >= firstTemperatureNote && note <= lastTemperatureNote)
    {
        EngineCommand command { EngineCommand::Kind::temperature };
        // Spreads the twelve notes evenly from 1 to 5: note 84 gives 1, note 90 about 3.18 and
        // note 95 gives 5.
        command.value = 1.0f + 4.0f * (float) (note - firstTemperatureNote) / 11.0f;
        postCommand (command);
    }

    // Notes 96 to 127 give lanes 0 to 31. A number past the last lane is refused later, in
    // generateLaneFromKeyboard.
    if (note >= firstLaneNote && note <= 127)
        postCommand ({ EngineCommand::Kind::laneGenerate, note - firstLaneNote });

    // Overlaps the range above on purpose of the separate tests: note 112 posts lane 16 and then
    // automation lane 0 as a second command.
    if (note >= firstAutomationNote && note <= 127)
        postCommand ({ EngineCommand::Kind::automationLaneGenerate, note - firstAutomationNote });
}

bool SelkorEngine::postUserScaleMap (const std::array<int, 12>& scaleMap) noexcept
{
    // The three integer fields carry keys 0 to 3, 4 to 7 and 8 to 11, so the whole scale travels
    // in one command and cannot arrive half written.
    return postCommand ({ EngineCommand::Kind::userScaleMap, packFour (scaleMap, 0), packFour (scaleMap, 4), packFour (scaleMap, 8) });
}

void SelkorEngine::postStepWrite (bool forward, int step, int key, int octave, bool antiPattern) noexcept
{
    // Stepping forward and back write alike; the direction only tells the two posts apart.
    juce::ignoreUnused (forward);
    // No range is checked when posting; writeStepKeyAndOctave does that when the command runs.
    postCommand ({ EngineCommand::Kind::stepWrite, step, key, octave, antiPattern ? 1 : 0 });
}

bool SelkorEngine::postUserScaleReset() noexcept
{
    return postCommand ({ EngineCommand::Kind::userScaleReset });
}

bool SelkorEngine::postKeyParameter (int which, float value) noexcept
{
    // A which of 0 means the root key and any other number the transposition. The value is in the
    // parameter's own units and becomes 0 to 1 only when the command runs.
    EngineCommand command { EngineCommand::Kind::keyParameter, which };
    command.value = value;
    return postCommand (command);
}

//==============================================================================
// Running: message thread, in the tick. The engine is alive here: the queue is its member.

void SelkorEngine::runInputCommand (const EngineCommand& command)
{
    switch (command.kind)
    {
        case EngineCommand::Kind::controlSurface:
            runControlSurfaceAction (command.a, command.b, command.c);
            break;

        case EngineCommand::Kind::rhythmLaneParameter:
        case EngineCommand::Kind::rhythmLaneRoll:
        {
            // The code holds the voice times 16 plus the row: after the base is taken off, 35
            // means voice 2, row 3. Rows therefore have to stay below 16.
            const auto code = command.a - rhythmTargetBase;
            const auto voice = code / 16;
            const juce::String row (rhythmLaneRows[(size_t) (code % 16)]);

            if (command.kind == EngineCommand::Kind::rhythmLaneRoll)
                rollRhythmDeviation (voice, row);
            else if (command.b >= 0 && command.b < (int) rhythmLaneParameterNames.size())
                setRhythmDeviationParameter (voice, row, juce::Identifier (rhythmLaneParameterNames[(size_t) command.b]), command.c);

            break;
        }

        case EngineCommand::Kind::userScaleMap:
        {
            std::array<int, 12> scaleMap {};

            for (size_t i = 0; i < scaleMap.size(); ++i)
                scaleMap[i] = unpackEntry (command, i);

            writeUserScale (scaleMap);
            break;
        }

        case EngineCommand::Kind::stepWrite:
            writeStepKeyAndOctave (command.a, command.b, command.c, command.d != 0);
            break;

        case EngineCommand::Kind::temperature:
            generateAtTemperature (command.value);
            break;

        case EngineCommand::Kind::laneGenerate:
            generateLaneFromKeyboard (command.a);
            break;

        case EngineCommand::Kind::automationLaneGenerate:
            generateAutomationLaneFromKeyboard (command.a);
            break;

        case EngineCommand::Kind::userScaleReset:
            resetUserScale();
            break;

        case EngineCommand::Kind::keyParameter:
            // Only a real move is sent on, so a key held over many blocks tells the host once.
            if (auto* parameter = parameters.getParameter (command.a == 0 ? "NOTE:ROOTKEY" : "NOTE:TRANSPOSE"))
            {
                // The host works with values from 0 to 1, so the comparison below is made on that
                // scale too, with a small tolerance for rounding in the conversion.
                const auto normalised = parameter->convertTo0to1 (command.value);

                if (std::abs (normalised - parameter->getValue()) > 0.000001f)
                {
                    parameter->setValueNotifyingHost (normalised);
                    deliverRecordedParameterChanges();
                }
            }

            break;

        // Nothing is done for these kinds here. Because they are listed instead of caught by a
        // default, a compiler with switch warnings on can point out a new kind that was forgotten.
        case EngineCommand::Kind::none:
        case EngineCommand::Kind::lanesChanged:
        case EngineCommand::Kind::routingRefresh:
        case EngineCommand::Kind::styleOriginRefresh:
        case EngineCommand::Kind::parameterChange:
            break;
    }
}

void SelkorEngine::writeUserScale (const std::array<int, 12>& scaleMap)
{
    // Opens no action of its own, unlike resetUserScale, so the twelve writes join the undo step
    // that is current.
    for (size_t key = 0; key < scaleMap.size(); ++key)
        melodicSequencer.userScale[key].setValue (scaleMap[key], &undoManager);
}

void SelkorEngine::resetUserScale()
{
    beginLaneCommand ("melodic-user-scale-reset");

    // Each key maps to itself, 0 to 0 up to 11 to 11, the same values connectValues gives as
    // defaults.
    for (size_t key = 0; key < melodicSequencer.userScale.size(); ++key)
        melodicSequencer.userScale[key].setValue ((std::int32_t) key, &undoManager);
}

void SelkorEngine::writeStepKeyAndOctave (int step, int key, int octave, bool antiPattern)
{
    if (step < 0 || step >= Sequencer::maxSteps)
        return;

    auto& values = (antiPattern ? melodicSequencer.antiSteps : melodicSequencer.patternSteps)[(size_t) step].values;

    // Key and octave are tested one by one, and a value that was never bound to a step node is
    // passed over instead of written.
    for (auto [lane, value] : { std::pair<int, int> { keyLane, key }, { octaveLane, octave } })
        if (auto& cached = values[(size_t) lane]; cached.getValueTree().isValid())
            cached.setValue (value, &undoManager);
}

void SelkorEngine::generateAtTemperature (float newTemperature)
{
    // Only the trained generator is given the temperature. The grammar ignores it, but the new
    // value is still remembered below.
    if (melodicSourceIsTrained())
    {
        auto root = parameters.state;
        generateMelodicTrained (root, configuration.training, configuration.steps, newTemperature, {}, true);
    }
    else
    {
        generateMelodicGrammar (freshSeed(), configuration.steps, {}, {});
    }

    // The pattern has been generated by now in any case; an unchanged temperature only spares the
    // settings write and the broadcast.
    if (std::abs (newTemperature - configuration.temperature) <= 1.1920929e-7f)
        return;

    if (auto* file = settings.getUserSettings())
        file->setValue ("generator/temperature", newTemperature);

    // Set before the broadcast, so a listener that reads the configuration finds the new value.
    // Without user settings it is kept in this configuration alone.
    configuration.temperature = newTemperature;
    broadcastChangeReason ("temperature-changed");
}

void SelkorEngine::generateLaneFromKeyboard (int lane)
{
    if (lane < 0 || lane >= LaneDefinitions::numLanes)
        return;

    beginLaneCommand ("melodic-generate-midi");
    crossThread.cachedValues.focusLane.setValue (lane, &undoManager);

    // The mono lane follows only if one is already set, that is 0 or more, and only to a lane
    // below the automation lanes.
    if (lane < firstAutomationLane && crossThread.cachedValues.monoLane.get().get() >= 0)
        crossThread.cachedValues.monoLane.setValue (lane, &undoManager);

    crossThread.cachedValues.showAutomation.setValue (lane >= firstAutomationLane ? 1 : 0, &undoManager);

    auto root = parameters.state;
    // Within this method the constant hides the member function freshSeed() that
    // generateAtTemperature calls.
    constexpr juce::int64 freshSeed = 0;
    // Melodic lanes go through this call as well, despite its name; the lane is told apart by the
    // name taken from the table.
    seedAutomationLane (lanes, root, LaneDefinitions::names()[(size_t) lane], freshSeed, &undoManager, true);
}

void SelkorEngine::generateAutomationLaneFromKeyboard (int automationLaneNumber)
{
    if (automationLaneNumber < 0 || automationLaneNumber >= AutomationLaneBlock::numLanes)
        return;

    beginLaneCommand ("automation-generate-midi");
    crossThread.cachedValues.focusLane.setValue (firstAutomationLane + automationLaneNumber, &undoManager);
    crossThread.cachedValues.showAutomation.setValue (1, &undoManager);

    auto root = parameters.state;
    // The argument counts from 0 but the lane names from 1, so number 0 rolls "automat1". The
    // focus above uses the overall lane number instead.
    randomiseLaneSteps (root, "automat" + juce::String (automationLaneNumber + 1), &undoManager, true, 0);
}

void SelkorEngine::diceMelodicLane (int lane)
{
    // Checked before the action opens: a refused index leaves no empty step in the history.
    if (lane < 0 || lane >= LaneDefinitions::numLanes)
        return;

    // Unlike generateLaneFromKeyboard, this leaves the focus, the mono lane and the automation
    // view as they are.
    undoManager.beginAction ("melodic-dice", {});
    auto root = parameters.state;
    constexpr juce::int64 freshSeed = 0;
    seedAutomationLane (lanes, root, LaneDefinitions::names()[(size_t) lane], freshSeed, &undoManager, true);
}

//==============================================================================
void SelkorEngine::updateCurrentPass (bool showBubble, int delayMs)
{
    if (delayMs > 0)
    {
        // The engine may be gone before the delay is over; the weak reference then reads null and
        // the call does nothing. The second run passes a delay of 0 and so takes the immediate
        // path below.
        juce::WeakReference<SelkorEngine> weakEngine (this);
        auto call = [weakEngine, showBubble]
        {
            if (auto* engine = weakEngine.get())
                engine->updateCurrentPass (showBubble, 0);
        };

        if (configuration.delayedCallScheduler)
            configuration.delayedCallScheduler (delayMs, std::move (call));
        else
            juce::Timer::callAfterDelay (delayMs, std::move (call));

        return;
    }

    // Both flags are raised on whichever thread calls, before it is decided who shows the pass.
    audioThread.stepAdvanced.store (true);
    crossThread.stepsViewDirty.store (true);

    // A block processed on the message thread (an offline render, a test's rig) has its
    // snapshot pinned: it takes no lock for the editor and leaves the display to the tick too.
    if (selkor::isMessageThread() && pinnedSnapshot() == nullptr)
    {
        showCurrentPass (showBubble);
        return;
    }

    // Off the message thread only flags: the tick shows the pass.
    if (showBubble)
        crossThread.passBubbleRequested.store (true);

    // Set after the bubble flag, so whoever sees this request can already see the wish for a
    // bubble that came with it. A call without a bubble does not withdraw an earlier wish.
    crossThread.passDisplayRequested.store (true);
}

void SelkorEngine::showCurrentPass (bool showBubble)
{
    // The pass label and its bubble belong to the editor's pager: without an editor nothing shows.
    if (auto* editor = activeEditor())
        editor->showCurrentPass (showBubble);
}
