/*
 * Opens the settings file on first request and passes saves on to it; asking to save does not open
 * it.
 */
#include "Service/UserSettings.h"

namespace Service
{
SettingsFile* UserSettings::getUserSettings()
{
    // Without an application name nothing is opened, and a later call tries again.
    if (userSettings == nullptr && options.applicationName.isNotEmpty())
        userSettings = std::make_unique<SettingsFile> (options);

    return userSettings.get();
}

bool UserSettings::saveIfNeeded()
{
    return saveChanges().isEmpty();
}

juce::String UserSettings::saveChanges()
{
    if (userSettings == nullptr || ! userSettings->needsToBeSaved())
        return {};

    return userSettings->saveChanges();
}
}
