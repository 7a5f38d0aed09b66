/*
 * Answers a CLAP host's first calls from constant data and one counter. While initCount is above
 * zero, getFactory hands out a constant factory made of captureless lambdas. Its create lambda
 * passes the host and id on to createPlugin, together with a callable that wraps
 * createPluginFilter, so createPlugin itself does not depend on which processor gets made.
 */
#include "Clap/ClapEntry.h"
#include "Clap/ClapPluginInstance.h"
#include "Selkor.h"

#include <atomic>
#include <cstring>
#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace selkor::clap
{
    namespace
    {
        std::atomic<int> initCount { 0 };

        // The closing nullptr marks the end of the list, as no count goes with it.
        const char* const features[] { featureNoteEffect, nullptr };

        const PluginDescriptor descriptor
        {
            pluginAbiVersion,
            "com.ulmora.selkor",
            selkor::productName,
            selkor::companyName,
            "https://ulmora.example",
            "https://ulmora.example/selkor/manual",
            "https://ulmora.example/support",
            selkor::versionString,
            "Selkor Sequence Generator",
            features
        };

        const PluginFactory factory
        {
            [] (const PluginFactory*) { return 1u; },
            [] (const PluginFactory*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
            [] (const PluginFactory*, const Host* host, const char* pluginId)
            {
                return ClapEntry::createPlugin (host, pluginId, [] { return createPluginFilter(); });
            }
        };
    }

    const PluginDescriptor& ClapEntry::getDescriptor() noexcept
    {
        return descriptor;
    }

    bool ClapEntry::init (const char*) noexcept
    {
        ++initCount;
        return true;
    }

    void ClapEntry::deinit() noexcept
    {
        // A failed exchange reloads count, so two calls racing on a count of 1 leave it at 0: one
        // lowers it, the other sees 0 and stops. The counter never goes negative, and the next
        // init brings it to 1 again.
        auto count = initCount.load();

        while (count > 0 && ! initCount.compare_exchange_weak (count, count - 1))
        {
        }
    }

    bool ClapEntry::isInitialised() noexcept
    {
        return initCount.load() > 0;
    }

    const void* ClapEntry::getFactory (const char* factoryId) noexcept
    {
        if (! isInitialised() || factoryId == nullptr || std::strcmp (factoryId, pluginFactoryId) != 0)
            return nullptr;

        return &factory;
    }

    const Plugin* ClapEntry::createPlugin (const Host* host, const char* pluginId, ProcessorFactory makeProcessor) noexcept
    {
        // The null test has to come first, as the version is read through host.
        if (host == nullptr || ! isCompatible (host->clapVersion))
            return nullptr;

        if (pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0)
        {
            std::cout << "Warning: CLAP asked for plugin_id '" << (pluginId != nullptr ? pluginId : "")
                      << "' and JuceCLAPWrapper ID is '" << descriptor.id << "'" << std::endl;
            return nullptr;
        }

        // The function is noexcept, so an exception from the constructor would end the process;
        // here it becomes a null result.
        try
        {
            // Owned by the host from here: its destroy call deletes the instance.
            auto* instance = new ClapPluginInstance (*host, descriptor, std::move (makeProcessor));
            return instance->getClapPlugin();
        }
        catch (...)
        {
            return nullptr;
        }
    }
}
