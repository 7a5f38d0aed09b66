#include "SelkorEngine.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Service/Presets/PresetManager.h"
#include "SelkorEditor.h"
#include "Utility/MessageThreadId.h"
#include "SelkorProcessor.h"
#include "Sequencer/StepClock.h"
#include "Service/Patterns/LaneSubtrees.h"

void SelkorEngine::setDemoSoundEnabled (bool on)
{
    if (! canPlayDemoSound())
        return;

    configuration.demoSound.store (on);

    // The demo voices still sounding must stop with the switch.
    if (! on)
        crossThread.notesCut.store (true);

    if (auto* file = settings.getUserSettings())
        file->setValue ("sound/demo", on);

    writeDemoSoundToState (on);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void SelkorEngine::writeDemoSoundToState (bool on)
{
    // Instance-local, like the bond membership beside it: never an undo step.
    auto local = parameters.state.getOrCreateChildWithName (selkor::ids::unifiedLocal, nullptr);

    if (! local.hasProperty (selkor::ids::demoSound) || (bool) local[selkor::ids::demoSound] != on)
        local.setProperty (selkor::ids::demoSound, on, nullptr);
}

void SelkorEngine::renderDemoSound (juce::AudioBuffer<float>& buffer) noexcept
{
    // Every cut of this block came before its scheduling: the synthesizer silences what sounds
    // and keeps the events queued after the cut.
    if (crossThread.notesCut.exchange (false))
        demoSynth.requestReset();

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // Nothing to render into: the block's events go, so none sounds late in a later block.
    if (numChannels < 1 || numSamples < 1)
    {
        demoSynth.eventQueue().clear();
        return;
    }

    buffer.setNotClear();
    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : left;

    // The host's tempo as the step clocks read it: the delay times divide by it.
    demoSynth.renderBlock (left, right, numSamples, StepClock::sanitisedTempo (hostTransport.bpm()));
}

float SelkorEngine::getDemoMeter (int index) const noexcept
{
    return demoSynth.getMeter (index);
}

juce::String SelkorEngine::getPatternName() const
{
    const auto state = parameters.state;
    const auto patternName = getMelodicPattern (state)[selkor::ids::name].toString();
    const auto antiName = getMelodicAntiPattern (state)[selkor::ids::name].toString();

    switch (configuration.patternTarget)
    {
        case 2:  return patternName == antiName ? patternName : juce::String();
        case 1:  return antiName;
        default: return patternName;
    }
}

int SelkorEngine::laneIndexOf (const juce::String& laneName) const
{
    return laneIndexOfName (LaneDefinitions::names(), laneName.toRawUTF8());
}

void SelkorEngine::storeAndNameGeneratedPattern (int side)
{
    const auto storedName = storePattern (side);

    // Nothing stored, nothing to name: the side keeps the name it has.
    if (storedName.isEmpty())
        return;

    connectValues();

    auto& name = side == 2 ? melodicSequencer.antiName : melodicSequencer.patternName;

    if (name.getValueTree().isValid())
        name.setValue (storedName, &undoManager);

    // An open phrase list shows the new file as the current phrase, and the generator settings
    // follow the stored side.
    if (! Gui::refreshPhraseListOf (activeEditor()))
        return;

    if (patternManager != nullptr)
        patternManager->setCurrentPresetName (getPatternName(), nullptr);

    syncGeneratorSettingsAsync();
}

void SelkorEngine::setTrackName (const juce::String& name)
{
    // A bonded instance shows the host's track name to the other members.
    messageThread.trackName = name;
    publishBondTrackName();
}

juce::AudioProcessorEditor* SelkorEngine::createEditor()
{
    // JUCE's VST3 wrapper has just handed the message thread to the host's run loop.
    selkor::recordMessageThread();

    // Building the editor writes view values into the state; they are not the user's edits.
    const juce::ScopedValueSetter<std::int32_t> quiet (messageThread.quietDepth, messageThread.quietDepth + 1);
    auto* editor = new SelkorEditor (*this);
    crossThread.activeEditor.store (editor);
    return editor;
}

void SelkorEngine::editorClosing (SelkorEditor& editor) noexcept
{
    auto* closing = &editor;
    crossThread.activeEditor.compare_exchange_strong (closing, nullptr);
}

const std::array<juce::Identifier, 12>& styleOriginPropertyIds()
{
    namespace ids = selkor::ids;

    static const std::array<juce::Identifier, 12> propertyIds {
        ids::rhythmStyleId, ids::rhythmFlavour, ids::rhythmWrittenByStyle, ids::rhythmWrittenByEngine,
        ids::melodicStyleId, ids::melodicFlavour, ids::melodicWrittenByStyle, ids::melodicWrittenByEngine,
        ids::chordStyleId, ids::chordFlavour, ids::chordWrittenByStyle, ids::chordWrittenByEngine
    };

    return propertyIds;
}
