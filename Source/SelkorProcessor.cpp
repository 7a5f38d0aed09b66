/*
 * Connects the JUCE processor interface to the engine. Buses are settled before the base class
 * exists, and the engine is then built under a message thread hold that the constructor drops and
 * the destructor takes again. Each audio block goes through the engine first and then to the
 * observer, if one is set. State and parameter values pass straight through, while the track name
 * and colour are kept here as well as handed on.
 */
#include "SelkorProcessor.h"
#include "Utility/MessageThreadId.h"

SelkorProcessor::HostKind SelkorProcessor::HostKind::of (const juce::PluginHostType& host)
{
    // Fills the fields in declaration order; all three are bool, so a swapped pair would still
    // compile.
    return { host.isAbletonLive(), host.isBitwigStudio(), host.isFruityLoops() };
}

juce::AudioProcessor::BusesProperties SelkorProcessor::busesFor (WrapperType wrapper, const juce::PluginHostType& host)
{
    return busesFor (wrapper, HostKind::of (host));
}

juce::AudioProcessor::BusesProperties SelkorProcessor::busesFor (WrapperType wrapper, HostKind host)
{
    // Tested before the host flags, so a standalone build has no input bus whatever the flags say.
    if (wrapper == wrapperType_Standalone)
        return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    // These hosts will not route a plug-in without audio buses.
    if (host.abletonLive || host.bitwigStudio || host.fruityLoops)
        return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true);

    return BusesProperties();
}

// The base constructor needs the buses, so the wrapper type comes from the static
// getPluginLoadedAs rather than from a member.
SelkorProcessor::SelkorProcessor()
    : SelkorProcessor (busesFor (juce::PluginHostType::getPluginLoadedAs(), juce::PluginHostType()))
{
}

// The engine receives a reference to a processor still under construction: its constructor must
// not read the members declared after it, such as trackName or blockObserver.
SelkorProcessor::SelkorProcessor (const BusesProperties& buses)
    : juce::AudioProcessor (buses),
      engine (*this)
{
    onDroppedOutputEvents = [] (int numDropped, std::int64_t total)
    {
        // The cast matches %lld, because std::int64_t is plain long on some platforms.
        SelkorEngine::logMessage ("CLAP: the host refused %d output events (%lld in all)",
                                  numDropped, (long long) total);
    };

    messageThreadHold.release();
}

void SelkorProcessor::MessageThreadHold::hold()
{
    // A timed-out attempt also counts as present, so a second call neither waits nor logs again
    // until release() clears it.
    if (attempt.has_value())
        return;

    attempt.emplace (SelkorEngine::hostCallWaitMs);

    if (! attempt->holds())
        SelkorEngine::logMessage ("The message thread did not answer within %d ms; the instance is built or released without holding it",
                                  SelkorEngine::hostCallWaitMs);
}

SelkorProcessor::~SelkorProcessor()
{
    // Not released here: members are destroyed in reverse order, so the hold ends after the engine
    // is gone.
    messageThreadHold.hold();
    trackName.reset();
}

const juce::String SelkorProcessor::getName() const
{
    return selkor::productName;
}

void SelkorProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);
}

void SelkorProcessor::processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    engine.processBlock (audio, midi);

    // Loaded once, so the null test and the call use the same pointer even if another thread
    // changes it in between.
    if (auto* observer = blockObserver.load())
        observer->blockProcessed (audio, midi);
}

void SelkorProcessor::processBlockBypassed (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    // Runs first because the base may clear output channels, which would wipe anything the engine
    // had written to them.
    juce::AudioProcessor::processBlockBypassed (audio, midi);
    engine.processBlockBypassed (audio, midi);

    if (auto* observer = blockObserver.load())
        observer->blockProcessed (audio, midi);
}

void SelkorProcessor::releaseResources()
{
    engine.releaseResources();
}

void SelkorProcessor::reset()
{
    // A host resets a processor when it stops processing it (JUCE's VST3 client does).
    engine.releaseResources();
}

bool SelkorProcessor::isMidiEffect() const
{
    return wrapperType != wrapperType_Standalone;
}

juce::AudioProcessorEditor* SelkorProcessor::createEditor()
{
    return engine.createEditor();
}

const juce::String SelkorProcessor::getProgramName (int)
{
    return selkor::productName;
}

void SelkorProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    engine.getStateInformation (destination);
}

void SelkorProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The framework's signature returns nothing, so the result is dropped; restoreState passes it
    // on.
    engine.setStateInformation (data, sizeInBytes);
}

bool SelkorProcessor::restoreState (const void* data, int sizeInBytes)
{
    return engine.setStateInformation (data, sizeInBytes);
}

bool SelkorProcessor::takeHostParameterValue (int parameterIndex, float normalisedValue) noexcept
{
    return engine.takeHostParameterValue (parameterIndex, normalisedValue);
}

void SelkorProcessor::updateTrackProperties (const TrackProperties& properties)
{
    // Only zero alpha counts as no colour: 0x00FF0000 is dropped, 0xFF000000 is kept as black.
    trackName = properties.name.isNotEmpty() ? std::optional<juce::String> (properties.name) : std::nullopt;
    trackColour = properties.colour.isTransparent() ? std::nullopt
                                                    : std::optional<juce::uint32> (properties.colour.getARGB());

    engine.setTrackName (trackName.value_or (juce::String()));

    // The value before the flag: a reader that sees the flag reads this colour.
    engine.hostTrackColour().argb.store (trackColour.value_or (0u));
    engine.hostTrackColour().present.store (trackColour.has_value());
}

bool SelkorProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    if (wrapperType != wrapperType_Standalone)
        return true;

    // Inputs are not examined; a disabled or surround main output is refused.
    const auto mainOutput = layout.getMainOutputChannelSet();
    return mainOutput == juce::AudioChannelSet::mono() || mainOutput == juce::AudioChannelSet::stereo();
}

// The caller owns the returned instance and must delete it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SelkorProcessor();
}
