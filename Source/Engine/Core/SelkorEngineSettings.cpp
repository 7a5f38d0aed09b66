#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "SelkorIdentifiers.h"

namespace
{
    /** Standalone programs and plug-ins in several hosts write the one settings file; the lock
        makes their reads and writes take turns. */
    juce::InterProcessLock& sharedSettingsLock()
    {
        static juce::InterProcessLock lock ("Ulmora.Selkor.settings");
        return lock;
    }
}

juce::PropertiesFile::Options SelkorEngine::sharedSettingsOptions (const juce::String& fileNameStem)
{
    juce::PropertiesFile::Options options;
    options.applicationName = selkor::productName;
    options.filenameSuffix = fileNameStem + ".settings.xml";
   #if JUCE_LINUX || JUCE_BSD
    // The framework puts a folder name under the home folder here, not under ~/.config.
    options.folderName = juce::String (".config/") + selkor::companyName + "/" + selkor::productName;
   #else
    options.folderName = juce::String (selkor::companyName) + juce::File::getSeparatorString() + selkor::productName;
   #endif
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = 20;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = &sharedSettingsLock();
    return options;
}

void SelkorEngine::configureSettings (const juce::String& fileNameStem)
{
    settings.setStorageParameters (sharedSettingsOptions (fileNameStem));
}

void SelkorEngine::loadClockOutPorts()
{
    configuration.clockOutputPorts.clear();

    auto* file = settings.getUserSettings();

    if (file == nullptr)
        return;

    auto ports = juce::StringArray::fromLines (file->getValue ("rig/clockOutPorts"));
    ports.removeEmptyStrings (true);
    ports.trim();
    configuration.clockOutputPorts = ports;
}

void SelkorEngine::saveClockOutPorts()
{
    auto* file = settings.getUserSettings();

    if (file == nullptr)
        return;

    file->setValue ("rig/clockOutPorts", configuration.clockOutputPorts.joinIntoString ("\n"));
    file->saveIfNeeded();
}

const LaunchOptions& SelkorEngine::getLaunchOptions() const
{
    return isStandalone() ? options() : defaultOptions();
}

bool SelkorEngine::canPlayDemoSound() const
{
    return processor.getTotalNumOutputChannels() > 0;
}

void SelkorEngine::readSharedSettings()
{
    auto* file = settings.getUserSettings();

    if (file == nullptr)
        return;

    configuration.temperature = (float) file->getDoubleValue ("generator/temperature", 1.0);
    configuration.training = file->getIntValue ("generator/training", 0);
    configuration.chordGenre = file->getIntValue ("generator/chordGenre", 2);
    configuration.chordCouple = juce::jlimit (0, 6, file->getIntValue ("generator/chordCouple", 0));
    // The file is the user's to edit; the count sizes a generated pattern.
    configuration.steps = juce::jlimit (1, 128, file->getIntValue ("generator/steps", 16));
    configuration.savedSteps = configuration.steps;
    configuration.patternTarget = juce::jlimit (0, 2, file->getIntValue ("pattern/target", 2));
    configuration.globalMacros = file->getBoolValue ("settings/global/macros", true);
    configuration.globalSettings = file->getBoolValue ("settings/global/settings", true);

    if (canPlayDemoSound())
        chooseDemoSound (*file);

    if (isStandalone())
    {
        internalTransport.timeSigNumerator = file->getIntValue ("settings/timeSig/numerator", 4);
        internalTransport.timeSigDenominator = file->getIntValue ("settings/timeSig/denominator", 4);
    }

    configuration.routingDefaults.inputMode = file->getIntValue ("settings/input/mode", 0);
    configuration.routingDefaults.outputMode = file->getIntValue ("settings/output/mode", 0);
    configuration.routingDefaults.notesInputChannel = file->getIntValue ("settings/input/notes/channel", 0);
    configuration.routingDefaults.channelA = file->getIntValue ("settings/device/A/channel", 1);
    configuration.routingDefaults.distributeA = file->getIntValue ("settings/device/A/distribute", 0);
    configuration.routingDefaults.channelB = file->getIntValue ("settings/device/B/channel", 2);
    configuration.routingDefaults.distributeB = file->getIntValue ("settings/device/B/distribute", 0);
    configuration.routingDefaults.baseAccent = file->getIntValue ("settings/accent/velocity", 100);
}

void SelkorEngine::chooseDemoSound (juce::PropertySet& file)
{
    // A stored choice always wins. Otherwise a plug-in sounds at once, so a first-time user hears
    // something; the standalone program sounds only while no rig (no real instrument) is set up;
    // a test run of the standalone program leaves the setting alone.
    if (file.containsKey ("sound/demo"))
    {
        configuration.demoSound.store (file.getBoolValue ("sound/demo", false));
        return;
    }

    if (! isStandalone())
    {
        configuration.demoSound.store (true);
        file.setValue ("sound/demo", true);
        return;
    }

    if (! getLaunchOptions().harness)
    {
        const auto noRigActive = file.getValue ("rig/active").isEmpty();
        configuration.demoSound.store (noRigActive);
        file.setValue ("sound/demo", noRigActive);
    }
}

void SelkorEngine::setChordCouple (int couple)
{
    configuration.chordCouple = juce::jlimit (0, 6, couple);

    if (auto* file = settings.getUserSettings())
        file->setValue ("generator/chordCouple", configuration.chordCouple);
}

//==============================================================================
void SelkorEngine::setGlobalMacros (bool global)
{
    configuration.globalMacros = global;

    if (auto* file = settings.getUserSettings())
        file->setValue ("settings/global/macros", global);
}

void SelkorEngine::setGlobalSettings (bool global)
{
    configuration.globalSettings = global;

    if (auto* file = settings.getUserSettings())
        file->setValue ("settings/global/settings", global);
}

void SelkorEngine::setIncomingNoteChannel (int channel)
{
    const auto stored = channel >= -1 && channel <= 16 ? channel : 0;
    configuration.routingDefaults.notesInputChannel = stored;

    if (auto* file = settings.getUserSettings())
        file->setValue ("settings/input/notes/channel", stored);

    // The engine reads the channel through its binding to the property; a listening choice is
    // not an edit of the music, so no undo step.
    parameters.state.setProperty (selkor::ids::channelInputNotes, stored, nullptr);
}
