#pragma once

#include "Clap/ClapAbi.h"
#include "Clap/ClapEditorHost.h"
#include "Clap/ClapEventTranslator.h"
#include "Clap/ClapHostEventLoop.h"
#include "Clap/ClapParameters.h"
#include "Clap/ClapPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class ClapProcessorCapabilities;

namespace selkor::clap
{
    /** One CLAP plug-in: presents the juce::AudioProcessor that a factory function makes
        (createPluginFilter in the deliverable) to a CLAP host.

        The host calls process, reset, start/stop processing and, while active, params
        flush on its audio thread; everything else on its main thread, which is also the
        framework's message thread while the host drives the message loop (timer or
        file-descriptor support). Processing never allocates and takes only the
        processor's callback lock, as the framework's other plug-in clients do. */
    class ClapPluginInstance final : private juce::AudioProcessorListener
    {
    public:
        using ProcessorFactory = std::function<juce::AudioProcessor*()>;

        ClapPluginInstance (const Host&, const PluginDescriptor&, ProcessorFactory);
        ~ClapPluginInstance() override;

        /** The CLAP face of this instance; its destroy call deletes the instance. */
        const Plugin* getClapPlugin() const noexcept { return &plugin; }

        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

        /** Output events the host's list refused, counted on the audio thread; they are
            handed to the processor's diagnostics on the main thread. */
        std::int64_t getDroppedOutputEventCount() const noexcept { return totalDroppedOutputEvents.load(); }

        /** Input events that did not fit into the block's MIDI buffer. */
        std::int64_t getDroppedInputEventCount() const noexcept { return droppedInputEvents.load(); }

        /** Room reserved for one block's MIDI, in and out. */
        static constexpr int midiBufferBytes = 256 * 1024;

    private:
        friend struct ClapPluginCallbacks;

        bool init();
        bool activate (double sampleRate, std::uint32_t maxFramesCount);
        void deactivate();
        bool startProcessing() noexcept;
        void stopProcessing() noexcept;
        void reset() noexcept;
        ProcessStatus process (const Process&) noexcept;
        const void* getExtension (const char* extensionId) const;
        void onMainThread();
        void onTimer (Id);
        void onFd (int fd);

        bool saveState (const OutputStream&);
        bool loadState (const InputStream&);
        void flushParameters (const InputEvents*, const OutputEvents*) noexcept;

        std::uint32_t countAudioPorts (bool isInput) const;
        bool getAudioPort (std::uint32_t index, bool isInput, AudioPortInfo&) const;
        std::uint32_t countNotePorts (bool isInput) const;
        bool getNotePort (std::uint32_t index, bool isInput, NotePortInfo&) const;
        std::uint32_t getLatency() const;

        /** Main thread: the host renders in real time or offline (RenderMode). Offline, the
            processor is told it runs without real-time pressure, so that a change of the host's
            automation is heard from the block it arrives in however fast the blocks come. False
            for an unknown mode or before init. */
        bool setRenderMode (std::int32_t mode);

        /** True once init made a processor that has an editor: "clap.gui" is offered then. */
        bool hasEditor() const noexcept;

        /** True when the editor can also be opened: the host drives the message loop. */
        bool isEditorAvailable() const noexcept;

        /** Main thread: makes the editor for the window api. Without the host's timer or
            file-descriptor support it is refused with one diagnostic line, and nothing changes. */
        bool createEditor (const char* api, bool isFloating);

        void applyInputEvent (const EventHeader&, int numFrames) noexcept;
        void copyAudioIn (const Process&, int numFrames) noexcept;
        void copyAudioOut (const Process&, int numFrames) noexcept;
        void countDroppedOutput (int numDropped) noexcept;
        void runMainThreadTasks();

        void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

        template <typename Function>
        auto withMessageThreadLock (Function&&);

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const Host& host;
        Plugin plugin;
        ProcessorFactory makeProcessor;

        const HostParams* hostParams = nullptr;
        const HostState* hostState = nullptr;
        const HostLatency* hostLatency = nullptr;
        const HostNotePorts* hostNotePorts = nullptr;

        std::unique_ptr<ClapHostEventLoop> eventLoop;
        std::unique_ptr<juce::AudioProcessor> processor;
        ClapProcessorCapabilities* capabilities = nullptr;
        std::unique_ptr<ClapParameters> parameters;
        std::unique_ptr<ClapEditorHost> editorHost;

        ClapPlayHead playHead;
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> audio;
        double sampleRate = 44100.0;
        int maxFrames = 0;
        bool active = false;
        std::atomic<bool> processing { false };
        ClapEventTranslator::NoteOutput noteOutput = ClapEventTranslator::NoteOutput::clapNotes;

        std::atomic<int> droppedOutputEvents { 0 };
        std::atomic<std::int64_t> totalDroppedOutputEvents { 0 }, droppedInputEvents { 0 };
        std::atomic<bool> latencyChanged { false }, parameterInfoChanged { false },
                          parameterValuesChanged { false }, stateChanged { false };

        JUCE_DECLARE_NON_COPYABLE (ClapPluginInstance)
    };
}
