#pragma once

#include "Clap/ClapAbi.h"
#include "Clap/ClapProcessorCapabilities.h"
#include "Utility/ThreadSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace selkor::clap
{
    /** The processor's parameters as CLAP parameters.

        Each has a stable id made from its id text (not its position), so hosts find their
        automation again after parameters are added. Values are in the parameter's own units,
        whole numbers for stepped ones, and are converted to and from the framework's
        normalised values here.

        Built on the main thread; value lookups, host value events and the queue of the
        plug-in's own changes work on any thread without allocating. A host's value event takes
        no lock where the processor can take it without one (ClapProcessorCapabilities). */
    class ClapParameters
    {
    public:
        explicit ClapParameters (juce::AudioProcessor&);

        std::uint32_t count() const noexcept { return (std::uint32_t) entries.size(); }
        bool getInfo (std::uint32_t index, ParamInfo&) const;
        bool getValue (Id, double& value) const noexcept;
        bool valueToText (Id, double value, char* buffer, std::uint32_t capacity) const;
        bool textToValue (Id, const char* text, double& value) const;

        /** Applies a host's value event. A processor that takes host values without a lock gets
            it so, and tells the parameter's listeners later itself; any other parameter is set
            and its listeners are told at once, as the framework's other plug-in clients do.
            False for an unknown id. */
        bool applyValueEvent (const EventParamValue&) noexcept;

        /** Records a change or gesture the plug-in made itself (any thread), to be sent to
            the host with the next block or flush. Changes that are the host's own value
            events coming back through the listeners (at once, or later from a processor that
            took the value without a lock) are not recorded. */
        void notePluginChange (int parameterIndex, float normalisedValue) noexcept;
        void notePluginGesture (int parameterIndex, bool starting) noexcept;
        bool hasChangesForHost() const noexcept { return anyPending.load(); }

        /** Sends the recorded changes as gesture and value events at sample 0, each value the
            one the parameter holds as it is sent: a host value applied after the plug-in's own
            change supersedes it, and the host must not be told the older one. Returns how many
            events the host's list refused. */
        int pushChangesForHost (const OutputEvents&) noexcept;

        /** The stable id for a parameter's id text: never invalidId. */
        static Id idForParameterText (const juce::String&) noexcept;

    private:
        struct Entry
        {
            juce::AudioProcessorParameter* parameter = nullptr;
            juce::RangedAudioParameter* ranged = nullptr;
            Id id = invalidId;
            bool stepped = false;
            double minValue = 0.0, maxValue = 1.0, defaultValue = 0.0;
            juce::String module;
        };

        const Entry* find (Id) const noexcept;
        static double toPlain (const Entry&, float normalised) noexcept;
        static float toNormalised (const Entry&, double plain) noexcept;

        enum PendingFlags : std::uint32_t { gestureBegins = 1, valueChanged = 2, gestureEnds = 4 };

        std::vector<Entry> entries;                      // in the processor's order
        std::vector<std::pair<Id, int>> indexById;       // sorted by id
        std::unique_ptr<std::atomic<std::uint32_t>[]> pending;
        std::atomic<bool> anyPending { false };

        // The processor's way of taking a host value without a lock, if it has one, and per
        // parameter the last such value its listeners have not heard back yet (NaN for none).
        ClapProcessorCapabilities* capabilities = nullptr;
        std::unique_ptr<std::atomic<float>[]> unheardHostValues;

        // On for a thread while it hands a host value to a parameter's listeners, which include
        // the wrapper's own processor listener: a change the host made is not sent back to it.
        // Held in a table, not thread-local storage, which would be allocated on an audio
        // thread's first block; a fifth thread at once would echo its value back, harmlessly.
        selkor::ThreadSwitch<4> applyingHostValue;
    };
}
