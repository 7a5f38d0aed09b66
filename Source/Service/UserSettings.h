#pragma once

#include "Service/SettingsFile.h"

namespace Service
{
/** The user's settings file, opened when first asked for, with the calls of the framework's
    ApplicationProperties that this program uses, so callers keep writing
    settings.getUserSettings()->setValue (...). The file is a SettingsFile: instances that share
    it merge their changes instead of overwriting each other's. Message thread. */
class UserSettings
{
public:
    UserSettings() = default;
    ~UserSettings() { closeFiles(); }

    /** Takes effect when the file is next opened. */
    void setStorageParameters (const juce::PropertiesFile::Options& newOptions) { options = newOptions; }

    /** The file, opened (and read) on the first call; null while the options name no application. */
    SettingsFile* getUserSettings();

    /** True when nothing needed saving or the save succeeded. */
    bool saveIfNeeded();

    /** An empty text when nothing needed saving or the save succeeded, else the problem. */
    juce::String saveChanges();

    /** Saves what is left to save and closes the file. */
    void closeFiles() { userSettings.reset(); }

private:
    juce::PropertiesFile::Options options;
    std::unique_ptr<SettingsFile> userSettings;

    JUCE_DECLARE_NON_COPYABLE (UserSettings)
};
}
