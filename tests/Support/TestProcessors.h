#pragma once

#include "SelkorProcessor.h"
#include "Support/ScopedWrapperType.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace selkor::test
{
    /** A processor as the given wrapper would create it, on the heap (the engine inside is too
        large for a stack). */
    inline std::unique_ptr<SelkorProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
    {
        ScopedWrapperType scope (wrapper);
        return std::make_unique<SelkorProcessor>();
    }

    /** The same with chosen buses: a plug-in with audio outputs, or an instance without any. */
    inline std::unique_ptr<SelkorProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper,
                                                          const SelkorProcessor::BusesProperties& buses)
    {
        ScopedWrapperType scope (wrapper);
        return std::make_unique<SelkorProcessor> (buses);
    }

    inline SelkorProcessor::BusesProperties stereoOutput()
    {
        return SelkorProcessor::BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    /** The shared user settings file under the test's temporary home. */
    struct SharedSettingsFile
    {
        static juce::File location()
        {
            return SelkorEngine::sharedSettingsOptions ({}).getDefaultFile();
        }

        static void remove()
        {
            location().deleteFile();
        }

        /** Removes the folder that holds the settings file, with every other settings file and
            the user styles the program keeps beside it: what a first launch finds. */
        static bool removeFolder()
        {
            const auto folder = location().getParentDirectory();
            return ! folder.exists() || folder.deleteRecursively();
        }

        /** Replaces the file by one holding exactly these values. */
        static void write (std::initializer_list<std::pair<const char*, juce::var>> values)
        {
            remove();
            juce::PropertiesFile file (SelkorEngine::sharedSettingsOptions ({}));

            for (const auto& [key, value] : values)
                file.setValue (key, value);

            file.saveIfNeeded();
        }

        /** What the file holds on disk now. */
        static std::unique_ptr<juce::PropertiesFile> read()
        {
            return std::make_unique<juce::PropertiesFile> (SelkorEngine::sharedSettingsOptions ({}));
        }
    };
}
