/*
 * Runs one processor as a CLAP plug-in. init creates the processor and its helpers, activate sizes
 * the buffers, and process then takes each block through input events, audio in, the processor,
 * audio out and output events. The processor's listener callbacks and dropped events only record
 * what happened and may ask for a main-thread callback; runMainThreadTasks later passes it on to
 * the host. The processing flag decides whether the plug-in's own parameter changes travel with
 * the next block or need a requested flush.
 */
#include "Clap/ClapPluginInstance.h"
#include "Clap/ClapPluginCallbacks.h"
#include "Clap/ClapProcessorCapabilities.h"
#include "Clap/ClapStateStream.h"
#include "Utility/MessageThreadId.h"

#include <optional>

namespace selkor::clap
{
    namespace
    {
        // Null when the host lacks the extension. Callers test the table and then the function in
        // it, since either may be missing.
        template <typename Extension>
        const Extension* hostExtension (const Host& host, const char* id)
        {
            return host.getExtension != nullptr ? static_cast<const Extension*> (host.getExtension (&host, id)) : nullptr;
        }

        /** The processor's buses that carry channels, in order: these are the audio ports. */
        juce::Array<const juce::AudioProcessor::Bus*> portBuses (const juce::AudioProcessor& processor, bool isInput)
        {
            // Buses without channels are skipped, so a port index is not a bus index: buses of 2,
            // 0 and 1 channels give port 0 for the first and port 1 for the third.
            juce::Array<const juce::AudioProcessor::Bus*> buses;

            for (int i = 0; i < processor.getBusCount (isInput); ++i)
                if (auto* bus = processor.getBus (isInput, i); bus != nullptr && bus->getNumberOfChannels() > 0)
                    buses.add (bus);

            return buses;
        }
    }

    // Runs the function with the message thread held off and passes its result on. The lock sits
    // in an optional so that it is taken only when needed, yet lasts until the function has
    // returned.
    template <typename Function>
    auto ClapPluginInstance::withMessageThreadLock (Function&& function)
    {
        // While the host drives the message loop this is the message thread already; with the
        // background loop, main-thread calls wait for it so they never run alongside it.
        std::optional<juce::MessageManagerLock> lock;

        if (! selkor::isMessageThread())
            lock.emplace();

        return function();
    }

    // Only stores what it is given; the processor and the host's extensions wait for init. The
    // descriptor is kept by address, so it must outlive the instance.
    ClapPluginInstance::ClapPluginInstance (const Host& hostToUse, const PluginDescriptor& descriptor, ProcessorFactory factory)
        : host (hostToUse),
          plugin (ClapPluginCallbacks::pluginTable()),
          makeProcessor (std::move (factory))
    {
        plugin.descriptor = &descriptor;
        // The C callbacks find the instance through this pointer, so the object must stay at one
        // address for its whole life.
        plugin.pluginData = this;
    }

    ClapPluginInstance::~ClapPluginInstance()
    {
        withMessageThreadLock ([this]
        {
            // The editor host was built on the processor, so it goes first, while the processor is
            // still whole.
            editorHost.reset();

            if (processor != nullptr)
            {
                // Unhooked before the resources are released, so nothing the processor announces
                // while shutting down comes back to this half-dismantled object.
                processor->removeListener (this);
                // Does nothing if the host has already deactivated the plug-in.
                deactivate();
                processor->setPlayHead (nullptr);
            }

            // The parameter entries hold raw pointers into the processor, so they must go before
            // it.
            parameters.reset();
            processor.reset();
            return true;
        });

        // Goes last, because the teardown above may have to wait for the message thread that this
        // loop serves.
        eventLoop.reset();
    }

    //==============================================================================
    bool ClapPluginInstance::init()
    {
        // A repeated init succeeds without building a second processor.
        if (processor != nullptr)
            return true;

        // Looked up once and kept. Each may stay null for the instance's whole life, so later uses
        // check it.
        hostParams = hostExtension<HostParams> (host, extParams);
        hostState = hostExtension<HostState> (host, extState);
        hostLatency = hostExtension<HostLatency> (host, extLatency);
        hostNotePorts = hostExtension<HostNotePorts> (host, extNotePorts);

        // Made before the lock below is taken, since the loop settles which thread is the message
        // thread.
        eventLoop = std::make_unique<ClapHostEventLoop> (host);

        return withMessageThreadLock ([this]
        {
            {
                // The CLAP build is the framework's undefined wrapper type.
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
                // Offers the host to the processor's constructor, before setHost can be called on
                // the finished object. The inner braces end that offer as soon as the processor
                // exists.
                const ClapProcessorCapabilities::ScopedHostForConstruction hostForConstruction (&host);
                processor.reset (makeProcessor());
            }

            // After a failed init the instance can still be called: process refuses because it is
            // inactive, and the main entry points test processor for null.
            if (processor == nullptr)
                return false;

            // Null for a processor that does not implement the optional interface; it then works
            // through the framework's ordinary calls.
            capabilities = dynamic_cast<ClapProcessorCapabilities*> (processor.get());

            if (capabilities != nullptr)
                capabilities->setHost (&host);

            processor->setPlayHead (&playHead);
            parameters = std::make_unique<ClapParameters> (*processor);
            editorHost = std::make_unique<ClapEditorHost> (*processor, host);
            // Added last, so changes made while the processor was being built are not reported,
            // and the helpers the callbacks use already exist.
            processor->addListener (this);
            return true;
        });
    }

    bool ClapPluginInstance::activate (double newSampleRate, std::uint32_t maxFramesCount)
    {
        // Written as a negated comparison so that NaN is refused as well; a test for zero or less
        // would let it through. The upper limit of 16777216 frames keeps the later cast to int
        // exact. An active plug-in must be deactivated before it can be activated again.
        if (processor == nullptr || active || ! (newSampleRate > 0.0) || maxFramesCount == 0 || maxFramesCount > (1u << 24))
            return false;

        sampleRate = newSampleRate;
        maxFrames = (int) maxFramesCount;

        // One buffer carries both input and output, as processBlock works in place, so it needs
        // the larger count: no inputs and two outputs still need two channels.
        const auto numChannels = juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels());
        audio.setSize (numChannels, maxFrames);
        // Reserved here because process fills this buffer on the audio thread; applyInputEvent
        // passes the same figure on as the limit.
        midi.ensureSize ((size_t) midiBufferBytes);

        // Note ons and offs go as note events unless the host says it takes only MIDI.
        noteOutput = ClapEventTranslator::NoteOutput::clapNotes;

        if (hostNotePorts != nullptr && hostNotePorts->supportedDialects != nullptr)
        {
            const auto dialects = hostNotePorts->supportedDialects (&host);

            // MIDI is chosen only if the host names it and not CLAP notes. A host that names both,
            // or neither, gets note events.
            if ((dialects & noteDialectClap) == 0 && (dialects & noteDialectMidi) != 0)
                noteOutput = ClapEventTranslator::NoteOutput::midi;
        }

        withMessageThreadLock ([this]
        {
            // Precision, rate and block size are set first so that prepareToPlay can already query
            // them. Single precision matches the float buffer that process hands over.
            processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
            processor->setRateAndBufferSizeDetails (sampleRate, maxFrames);
            processor->prepareToPlay (sampleRate, maxFrames);
            return true;
        });

        // Set only once preparation is complete, because process checks this flag before it
        // touches the buffers.
        active = true;
        return true;
    }

    void ClapPluginInstance::deactivate()
    {
        // Keeps releaseResources paired with an earlier prepareToPlay; the destructor relies on
        // this when it calls here regardless of state.
        if (! active)
            return;

        active = false;
        processor->releaseResources();
    }

    bool ClapPluginInstance::startProcessing() noexcept
    {
        // From here on the plug-in's own parameter changes leave with each block, so the listener
        // callbacks stop asking for a main-thread callback to get them flushed.
        processing = true;
        return true;
    }

    void ClapPluginInstance::stopProcessing() noexcept
    {
        processing = false;

        // As the framework's VST3 client does when its host stops processing: the processor
        // ends what still sounds in the first block the host asks for after this.
        if (processor != nullptr)
            processor->reset();
    }

    void ClapPluginInstance::reset() noexcept
    {
        if (processor != nullptr)
            processor->reset();
    }

    //==============================================================================
    ProcessStatus ClapPluginInstance::process (const Process& block) noexcept
    {
        // A block longer than the activated maximum would not fit the reserved storage. Comparing
        // as unsigned before the cast to int means a huge count cannot turn negative and slip
        // through.
        if (! active || block.framesCount > (std::uint32_t) maxFrames)
            return processError;

        const auto numFrames = (int) block.framesCount;
        midi.clear();
        // Sets the position for the whole block. A transport event in the list below replaces it,
        // whatever its sample offset, and the last one wins.
        playHead.setTransport (block.transport, sampleRate);

        if (block.inEvents != nullptr && block.inEvents->size != nullptr && block.inEvents->get != nullptr)
        {
            const auto numEvents = block.inEvents->size (block.inEvents);

            for (std::uint32_t i = 0; i < numEvents; ++i)
                if (auto* header = block.inEvents->get (block.inEvents, i))
                    applyInputEvent (*header, numFrames);
        }

        // Storage is reserved at activation for the largest block: this never allocates.
        audio.setSize (audio.getNumChannels(), numFrames, false, false, true);
        copyAudioIn (block, numFrames);

        {
            // The framework's callback lock keeps processBlock from overlapping code that holds
            // the same lock to change the processor. The suspended state is read under it, so it
            // cannot change between the test and the call.
            const juce::ScopedLock callbackLock (processor->getCallbackLock());

            if (processor->isSuspended())
            {
                // The same buffers serve as input and output, so leaving them alone would send the
                // host its own audio and notes back.
                audio.clear();
                midi.clear();
            }
            else
            {
                processor->processBlock (audio, midi);
            }
        }

        copyAudioOut (block, numFrames);

        if (block.outEvents != nullptr && block.outEvents->tryPush != nullptr)
        {
            // Parameter changes are stamped at sample 0, so they go before the block's MIDI.
            countDroppedOutput (parameters->pushChangesForHost (*block.outEvents)
                                + ClapEventTranslator::pushMidiBuffer (midi, *block.outEvents, noteOutput, numFrames));
        }
        else
        {
            // With nowhere to send it, the block's MIDI counts as lost. Parameter changes are not
            // lost: they stay recorded until an output list is available.
            countDroppedOutput (midi.getNumEvents());
        }

        // Asks the host to keep calling even when the input is silent, since notes may come out
        // with nothing going in.
        return processContinue;
    }

    void ClapPluginInstance::applyInputEvent (const EventHeader& header, int numFrames) noexcept
    {
        // Type numbers have meaning only within their own space, so events from other spaces are
        // ignored and not counted as dropped.
        if (header.spaceId != coreEventSpaceId)
            return;

        if (header.type == eventParamValue)
        {
            // Applied at the start of the block: parameters follow the host block by block.
            if (header.size >= sizeof (EventParamValue))
                parameters->applyValueEvent (reinterpret_cast<const EventParamValue&> (header));
        }
        else if (header.type == eventTransport)
        {
            // The size is checked before the cast because the host's event may be shorter than the
            // struct read here.
            if (header.size >= sizeof (EventTransport))
                playHead.setTransport (&reinterpret_cast<const EventTransport&> (header), sampleRate);
        }
        else if (! ClapEventTranslator::appendToMidiBuffer (header, numFrames, midi, midiBufferBytes))
        {
            droppedInputEvents.fetch_add (1);
        }
    }

    void ClapPluginInstance::copyAudioIn (const Process& block, int numFrames) noexcept
    {
        // Counts channels across all ports, laying them end to end: two stereo ports fill channels
        // 0 and 1, then 2 and 3.
        int channel = 0;

        for (std::uint32_t port = 0; port < block.audioInputsCount && block.audioInputs != nullptr; ++port)
        {
            const auto& buffer = block.audioInputs[port];

            for (std::uint32_t c = 0; c < buffer.channelCount && channel < audio.getNumChannels(); ++c, ++channel)
            {
                // A missing pointer gives silence but still uses up its channel, so the ports
                // after it keep their places.
                if (buffer.data32 != nullptr && buffer.data32[c] != nullptr)
                    audio.copyFrom (channel, 0, buffer.data32[c], numFrames);
                else
                    audio.clear (channel, 0, numFrames);
            }
        }

        // Channels the host did not supply still hold the previous block's output, which the
        // processor would otherwise take as input.
        for (; channel < audio.getNumChannels(); ++channel)
            audio.clear (channel, 0, numFrames);
    }

    void ClapPluginInstance::copyAudioOut (const Process& block, int numFrames) noexcept
    {
        // Uses the same end-to-end numbering as copyAudioIn, so a channel processed in place
        // returns at the same position.
        int channel = 0;

        for (std::uint32_t port = 0; port < block.audioOutputsCount && block.audioOutputs != nullptr; ++port)
        {
            auto& buffer = block.audioOutputs[port];
            // Zero says that no channel is known to be constant, so the host has to read every
            // sample.
            buffer.constantMask = 0;

            for (std::uint32_t c = 0; c < buffer.channelCount; ++c, ++channel)
            {
                // The loop header still advances the channel number, so a skipped buffer does not
                // shift the ones after it.
                if (buffer.data32 == nullptr || buffer.data32[c] == nullptr)
                    continue;

                // Host channels beyond those the processor has are silenced, since whatever they
                // held before would otherwise be heard.
                if (channel < audio.getNumChannels())
                    juce::FloatVectorOperations::copy (buffer.data32[c], audio.getReadPointer (channel), numFrames);
                else
                    juce::FloatVectorOperations::clear (buffer.data32[c], numFrames);
            }
        }
    }

    void ClapPluginInstance::countDroppedOutput (int numDropped) noexcept
    {
        // Returns before the callback request, so a block that loses nothing does not wake the
        // main thread.
        if (numDropped <= 0)
            return;

        // Two counts are kept: runMainThreadTasks empties the first with each report, while the
        // second goes on adding up.
        droppedOutputEvents.fetch_add (numDropped);
        totalDroppedOutputEvents.fetch_add (numDropped);

        // The report is made on the main thread; the host's callback request is thread-safe.
        if (host.requestCallback != nullptr)
            host.requestCallback (&host);
    }

    //==============================================================================
    void ClapPluginInstance::onMainThread()
    {
        runMainThreadTasks();
    }

    void ClapPluginInstance::onTimer (Id timerId)
    {
        // Tasks below run for any timer id, so pending reports go out even when the tick is not
        // the event loop's.
        if (eventLoop != nullptr && eventLoop->ownsTimer (timerId))
            eventLoop->onTimer();

        runMainThreadTasks();
    }

    void ClapPluginInstance::onFd (int fd)
    {
        if (eventLoop != nullptr)
            eventLoop->onFd (fd);
    }

    // Passes on to the host what other threads have flagged. Flags are taken with exchange before
    // the host is called, so a change arriving during that call sets its flag again and is
    // reported next time instead of being wiped out.
    void ClapPluginInstance::runMainThreadTasks()
    {
        if (processor == nullptr)
            return;

        if (const auto dropped = droppedOutputEvents.exchange (0); dropped > 0)
        {
            // The processor's diagnostics hear of it; a processor without them cannot.
            if (capabilities != nullptr)
                capabilities->reportDroppedOutputEvents (dropped);
        }

        if (latencyChanged.exchange (false))
        {
            // A new latency is taken only by an inactive plug-in; an active one asks to restart.
            if (active && host.requestRestart != nullptr)
                host.requestRestart (&host);
            else if (! active && hostLatency != nullptr && hostLatency->changed != nullptr)
                hostLatency->changed (&host);
        }

        // The flags are taken inside this test, so with a host that cannot rescan they simply stay
        // set.
        if (hostParams != nullptr && hostParams->rescan != nullptr)
        {
            // Gathers both causes into one call: if information and values have both changed, the
            // host gets a single rescan with all three flags.
            std::uint32_t flags = 0;

            if (parameterInfoChanged.exchange (false))
                flags |= paramRescanValues | paramRescanText | paramRescanInfo;

            if (parameterValuesChanged.exchange (false))
                flags |= paramRescanValues | paramRescanText;

            if (flags != 0)
                hostParams->rescan (&host, flags);
        }

        // The exchange comes first in the condition, so the flag is cleared even when the host has
        // no state extension.
        if (stateChanged.exchange (false) && hostState != nullptr && hostState->markDirty != nullptr)
            hostState->markDirty (&host);

        // Without processing, the plug-in's own parameter changes reach the host by a flush.
        if (! processing && parameters != nullptr && parameters->hasChangesForHost()
            && hostParams != nullptr && hostParams->requestFlush != nullptr)
            hostParams->requestFlush (&host);
    }

    //==============================================================================
    bool ClapPluginInstance::saveState (const OutputStream& stream)
    {
        if (processor == nullptr)
            return false;

        // The state is copied under the lock but written after its release, so a slow host stream
        // does not hold up the message thread.
        juce::MemoryBlock state;
        withMessageThreadLock ([&] { processor->getStateInformation (state); return true; });
        return ClapStateStream::writeAll (state, stream);
    }

    bool ClapPluginInstance::loadState (const InputStream& stream)
    {
        // The processor's state belongs to the main thread.
        if (processor == nullptr || eventLoop == nullptr || ! eventLoop->isHostMainThread())
            return false;

        juce::MemoryBlock state;

        // An empty state is refused rather than passed on. The size limit is there because the
        // processor's functions take the length as an int.
        if (! ClapStateStream::readAll (stream, state) || state.isEmpty()
            || state.getSize() > (size_t) std::numeric_limits<int>::max())
            return false;

        // Only a processor with capabilities can refuse a state; setStateInformation returns
        // nothing, so that path counts as success.
        const auto read = withMessageThreadLock ([&]
        {
            if (capabilities != nullptr)
                return capabilities->restoreState (state.getData(), (int) state.getSize());

            processor->setStateInformation (state.getData(), (int) state.getSize());
            return true;
        });

        // Parameters may have moved with the state; a refused one leaves them where they were.
        parameterValuesChanged = parameterValuesChanged || read;
        // This is already the host's main thread, so the host hears of the new values at once,
        // without a requested callback.
        runMainThreadTasks();
        return read;
    }

    // Exchanges parameter changes without a block of audio. Only value events are read; notes and
    // transport are passed over, because there is no block to place them in. It needs the
    // parameters but not an active plug-in.
    void ClapPluginInstance::flushParameters (const InputEvents* in, const OutputEvents* out) noexcept
    {
        if (parameters == nullptr)
            return;

        if (in != nullptr && in->size != nullptr && in->get != nullptr)
        {
            const auto numEvents = in->size (in);

            for (std::uint32_t i = 0; i < numEvents; ++i)
                if (auto* header = in->get (in, i))
                    if (header->spaceId == coreEventSpaceId && header->type == eventParamValue && header->size >= sizeof (EventParamValue))
                        parameters->applyValueEvent (reinterpret_cast<const EventParamValue&> (*header));
        }

        if (out != nullptr && out->tryPush != nullptr)
            countDroppedOutput (parameters->pushChangesForHost (*out));
    }

    //==============================================================================
    std::uint32_t ClapPluginInstance::countAudioPorts (bool isInput) const
    {
        // Counts with the same function that getAudioPort indexes into, so every index below this
        // count is valid there.
        return processor != nullptr ? (std::uint32_t) portBuses (*processor, isInput).size() : 0;
    }

    bool ClapPluginInstance::getAudioPort (std::uint32_t index, bool isInput, AudioPortInfo& info) const
    {
        if (processor == nullptr)
            return false;

        const auto buses = portBuses (*processor, isInput);

        if (index >= (std::uint32_t) buses.size())
            return false;

        const auto* bus = buses[(int) index];
        const auto numChannels = bus->getNumberOfChannels();

        info = {};
        // The id is the port's position among buses with channels, so changing the bus order
        // changes the ids hosts see.
        info.id = index;
        bus->getName().copyToUTF8 (info.name, nameSize);
        info.flags = index == 0 ? audioPortIsMain : 0u;
        info.channelCount = (std::uint32_t) numChannels;
        // Only one and two channels have a named type; null leaves the type open, and the channel
        // count alone describes the port.
        info.portType = numChannels == 1 ? portMono : numChannels == 2 ? portStereo : nullptr;
        // No output is paired with an input for in-place use.
        info.inPlacePair = invalidId;
        return true;
    }

    std::uint32_t ClapPluginInstance::countNotePorts (bool isInput) const
    {
        if (processor == nullptr)
            return 0;

        return (isInput ? processor->acceptsMidi() : processor->producesMidi()) ? 1u : 0u;
    }

    bool ClapPluginInstance::getNotePort (std::uint32_t index, bool isInput, NotePortInfo& info) const
    {
        // Also covers a missing processor, whose count is 0, so no index gets past this test.
        if (index >= countNotePorts (isInput))
            return false;

        info = {};
        info.id = 0;
        info.supportedDialects = noteDialectClap | noteDialectMidi;
        info.preferredDialect = noteDialectClap;
        juce::String (isInput ? "MIDI In" : "MIDI Out").copyToUTF8 (info.name, nameSize);
        return true;
    }

    std::uint32_t ClapPluginInstance::getLatency() const
    {
        // Clamped before the cast, because a latency of -1 would otherwise reach the host as
        // 4294967295.
        return processor != nullptr ? (std::uint32_t) juce::jmax (0, processor->getLatencySamples()) : 0u;
    }

    bool ClapPluginInstance::setRenderMode (std::int32_t mode)
    {
        if (processor == nullptr || (mode != renderRealtime && mode != renderOffline))
            return false;

        // Only the two known modes get this far, so anything that is not offline is real time.
        processor->setNonRealtime (mode == renderOffline);
        return true;
    }

    bool ClapPluginInstance::hasEditor() const noexcept
    {
        // Says only that an editor exists. isEditorAvailable adds the condition for opening it,
        // and createEditor checks both.
        return editorHost != nullptr && processor != nullptr && processor->hasEditor();
    }

    bool ClapPluginInstance::isEditorAvailable() const noexcept
    {
        // The editor needs the host's main thread to be the message thread.
        return hasEditor() && eventLoop != nullptr && eventLoop->isDrivenByHost();
    }

    bool ClapPluginInstance::createEditor (const char* api, bool isFloating)
    {
        // Tested first, so the log message below appears only when the event loop is the sole
        // obstacle.
        if (! hasEditor() || ! ClapEditorHost::isApiSupported (api, isFloating))
            return false;

        if (! isEditorAvailable())
        {
            // Without them the framework's windows would be served from a thread of ours while
            // the host's own main thread works on the same display.
            juce::Logger::writeToLog ("[clap] Selkor's editor did not open: the host offers neither \"clap.timer-support\" "
                                      "nor \"clap.posix-fd-support\", which the editor needs to run on the host's main thread.");
            return false;
        }

        return editorHost->create();
    }

    //==============================================================================
    void ClapPluginInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
    {
        if (parameters == nullptr)
            return;

        // Host values also come back through this callback; notePluginChange filters them out, so
        // they are not sent to the host as the plug-in's own.
        parameters->notePluginChange (parameterIndex, newValue);

        // While processing, the next block delivers the change. Otherwise the callback leads to
        // runMainThreadTasks, which asks the host for a flush.
        if (! processing && host.requestCallback != nullptr)
            host.requestCallback (&host);
    }

    // Only records the start and requests nothing: the value change or gesture end that follows
    // asks for the callback.
    void ClapPluginInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
    {
        if (parameters != nullptr)
            parameters->notePluginGesture (parameterIndex, true);
    }

    void ClapPluginInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
    {
        if (parameters == nullptr)
            return;

        parameters->notePluginGesture (parameterIndex, false);

        // The end needs its own request, since a gesture may finish without any value change after
        // the last flush.
        if (! processing && host.requestCallback != nullptr)
            host.requestCallback (&host);
    }

    void ClapPluginInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
    {
        // Any thread: only flags here; the main thread tells the host.
        if (details.latencyChanged)            latencyChanged = true;
        // Leads to a rescan of information, values and text, whereas a program change asks only
        // for values and text.
        if (details.parameterInfoChanged)      parameterInfoChanged = true;
        if (details.programChanged)            parameterValuesChanged = true;
        if (details.nonParameterStateChanged)  stateChanged = true;

        if (host.requestCallback != nullptr)
            host.requestCallback (&host);
    }
}
