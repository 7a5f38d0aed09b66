#pragma once

#include "Clap/ClapAbi.h"

#include <functional>

namespace juce { class AudioProcessor; }

namespace selkor::clap
{
    /** The CLAP plug-in's identity and the entry points that the exported "clap_entry"
        forwards to: reference-counted init and deinit, and the factory that offers the one
        descriptor and creates instances of it. Main thread. */
    class ClapEntry
    {
    public:
        static const PluginDescriptor& getDescriptor() noexcept;

        /** Counts calls; true every time. deinit undoes one init and is harmless beyond. */
        static bool init (const char* pluginPath) noexcept;
        static void deinit() noexcept;
        static bool isInitialised() noexcept;

        /** The plug-in factory for "clap.plugin-factory" between init and deinit; none else. */
        static const void* getFactory (const char* factoryId) noexcept;

        using ProcessorFactory = std::function<juce::AudioProcessor*()>;

        /** The factory's create call. Any id other than the descriptor's gives none and
            writes a warning line to standard output. */
        static const Plugin* createPlugin (const Host*, const char* pluginId, ProcessorFactory) noexcept;
    };
}
