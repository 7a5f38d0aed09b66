#include "Standalone/CustomStandaloneFilterApp.h"

#include "Standalone/AlsaMessageRoute.h"
#include "Standalone/LaunchOptions.h"
#include "Standalone/QuitSignalWatcher.h"
#include "Standalone/SingleInstance.h"
#include "SelkorProcessor.h"
#include "Service/Presets/PresetManager.h"
#include "Style/Icons.h"

#include <cstdio>
#include <cstdlib>

namespace juce
{

namespace
{
    constexpr int standaloneQuitRetryMs = 100;

    void standaloneEndProcessNow (int status)
    {
        std::fflush (nullptr);
        std::_Exit (status);
    }

    SelkorProcessor* standaloneSelkorProcessor (StandalonePluginHolder* holder)
    {
        return holder != nullptr ? dynamic_cast<SelkorProcessor*> (holder->processor.get()) : nullptr;
    }

    bool standaloneRunsOnItsOwn (const LaunchParse& parse)
    {
        return parse.options.scanPlugins || describeLaunchError (parse).isNotEmpty();
    }
}

CustomStandaloneFilterApp::CustomStandaloneFilterApp()
    : endProcess (standaloneEndProcessNow),
      requestQuit ([] { JUCEApplicationBase::quit(); }),
      reportProblem ([] (const String& line) { std::fputs ((line + "\n").toRawUTF8(), stderr); })
{
    appProperties.setStorageParameters (SelkorEngine::sharedSettingsOptions (".plugin.app"));
}

CustomStandaloneFilterApp::~CustomStandaloneFilterApp()
{
    pluginHolder = nullptr;
    mainWindow = nullptr;
    appProperties.closeFiles();
}

bool CustomStandaloneFilterApp::moreThanOneInstanceAllowed()
{
   #if JUCE_LINUX || JUCE_BSD
    // Told false, the framework takes a lock in /var/tmp shared by every user and HOME, and hands
    // the command line over by a broadcast that does nothing on Linux: the second launch would
    // quit and its file be lost. initialise runs our own check instead.
    return true;
   #else
    return standaloneRunsOnItsOwn (parseCommandLine (getCommandLineParameterArray()));
   #endif
}

void CustomStandaloneFilterApp::initialise (const String&)
{
    const auto parameters = getCommandLineParameterArray();

   #if JUCE_LINUX || JUCE_BSD
    if (! standaloneRunsOnItsOwn (parseCommandLine (parameters)))
    {
        const auto settingsFolder = SelkorEngine::sharedSettingsOptions (".plugin.app").getDefaultFile().getParentDirectory();
        singleInstance = std::make_unique<SingleInstance> (settingsFolder);

        if (singleInstance->handOver (parameters) == SingleInstance::Outcome::handedOver)
        {
            endProcess (0);
            return;
        }

        singleInstance->startListening ([this] (const StringArray& arguments)
        {
            const auto commandLine = SingleInstance::commandLineFor (arguments);
            Logger::writeToLog ("[instance] command line from a second launch: " + commandLine);
            anotherInstanceStarted (commandLine);
        });
    }
   #endif

    initialiseWith (parameters);
}

void CustomStandaloneFilterApp::initialiseWith (const StringArray& parameters)
{
    const auto parse = parseCommandLine (parameters);
    const auto error = describeLaunchError (parse);

    if (error.isNotEmpty())
    {
        std::fputs (("Selkor: " + error + "\n").toRawUTF8(), stderr);
        endProcess (2);
        return;
    }

    setOptions (parse);

    // One watcher per process, owned here: a reset rebuilds the processor, tests build many.
    if (quitSignalWatcher == nullptr)
        quitSignalWatcher = std::make_unique<QuitSignalWatcher>();

    // Before the first MIDI device listing: without a sequencer the library would print a line
    // to standard error at every poll.
    if (alsaMessageRoute == nullptr)
        alsaMessageRoute = std::make_unique<AlsaMessageRoute>();

    if (Desktop::getInstance().getDisplays().displays.size() > 0)
    {
        mainWindow = std::make_unique<StandaloneFilterWindow> (getApplicationName(), Colour (0xff1a1a1a),
                                                               createPluginHolder());
        mainWindow->setVisible (true);
    }
    else
    {
        pluginHolder = createPluginHolder();
    }

    // Quoted where needed, so a path with spaces comes back whole from the tokens.
    openFilesFromCommandLine (SingleInstance::commandLineFor (parameters));
}

std::unique_ptr<StandalonePluginHolder> CustomStandaloneFilterApp::createPluginHolder()
{
    return std::make_unique<StandalonePluginHolder> (appProperties.getUserSettings(), false, String(), nullptr,
                                                     Array<StandalonePluginHolder::PluginInOuts>(), false);
}

StandalonePluginHolder* CustomStandaloneFilterApp::getActiveHolder() const
{
    if (mainWindow != nullptr)
        return mainWindow->getPluginHolder();

    return pluginHolder.get();
}

void CustomStandaloneFilterApp::anotherInstanceStarted (const String& commandLine)
{
    if (mainWindow != nullptr)
    {
        mainWindow->setMinimised (false);
        mainWindow->setVisible (true);
        mainWindow->toFront (true);
    }

    openFilesFromCommandLine (commandLine);
}

void CustomStandaloneFilterApp::openFilesFromCommandLine (const String& commandLine)
{
    auto tokens = StringArray::fromTokens (commandLine, true);

    if (parseCommandLine (tokens).options.scanPlugins)
        return;

    auto* processor = standaloneSelkorProcessor (getActiveHolder());

    if (processor == nullptr)
        return;

    for (auto token : tokens)
    {
        token = token.trim().unquoted().trim();

        if (! token.endsWithIgnoreCase (".slk") || ! File::isAbsolutePath (token))
            continue;

        const File file (token);

        if (! file.existsAsFile())
            continue;

        if (auto* presets = processor->getEngine().presetManager.get())
            presets->loadPresetNamed (file.getFullPathName());

        return;
    }
}

void CustomStandaloneFilterApp::saveStateBeforeQuit()
{
    for (auto* holder : { pluginHolder.get(), mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr })
        if (holder != nullptr)
            holder->closeAudioDevice();

    for (auto* holder : { pluginHolder.get(), mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr })
        if (holder != nullptr)
            holder->savePluginState();

    for (auto* holder : { pluginHolder.get(), mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr })
    {
        // The saved state names the bond; leaving now frees the slot (and, as the last member,
        // the bond's files) instead of leaving it to the others' eviction.
        if (auto* processor = standaloneSelkorProcessor (holder))
            processor->getEngine().leaveBond();
    }

    stateSavedForQuit = true;
}

void CustomStandaloneFilterApp::systemRequestedQuit()
{
    saveStateBeforeQuit();

    if (ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        Timer::callAfterDelay (standaloneQuitRetryMs, []
        {
            if (auto* app = JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        return;
    }

    requestQuit();
}

void CustomStandaloneFilterApp::shutdown()
{
    // No hand-over is taken while closing, and the socket file goes before fastExit's _Exit.
    singleInstance = nullptr;

    // A plain quit (SIGINT) skips the quit request: its saving steps run here instead.
    if (! stateSavedForQuit)
        saveStateBeforeQuit();

    // The engine's settings go with its holder, and a save in a destructor tells nobody.
    saveEngineSettings();
    deleteHoldersUnlessAudioHangs();
    selkor::clearIconCaches();
    fastExit();
}

void CustomStandaloneFilterApp::deleteHoldersUnlessAudioHangs()
{
    // A holder whose audio thread still hangs in a block would wait for it in its teardown: it
    // is left as it is, and the process ends right after without running any destructor.
    if (pluginHolder != nullptr && pluginHolder->isAudioCallbackRunning())
        static_cast<void> (pluginHolder.release());

    if (mainWindow != nullptr && mainWindow->getPluginHolder() != nullptr
        && mainWindow->getPluginHolder()->isAudioCallbackRunning())
        static_cast<void> (mainWindow.release());

    pluginHolder = nullptr;
    mainWindow = nullptr;
}

void CustomStandaloneFilterApp::fastExit()
{
    noteSaveProblem (appProperties.saveChanges());
    saveEngineSettings();

    const auto quitBySignal = quitSignalWatcher != nullptr && quitSignalWatcher->hasHandledQuitSignal();

    if (quitSaveProblems.isEmpty())
    {
        endProcess (0);
        return;
    }

    reportProblem ("Selkor: the settings were not saved on quit (" + quitSaveProblems.joinIntoString ("; ")
                   + "). Make the settings folder writable, then start Selkor again.");
    quitSaveProblems.clear();
    endProcess (quitBySignal ? quitSaveFailedStatus : 0);
}

void CustomStandaloneFilterApp::saveEngineSettings()
{
    if (auto* processor = standaloneSelkorProcessor (getActiveHolder()))
        noteSaveProblem (processor->getEngine().getApplicationProperties().saveChanges());
}

void CustomStandaloneFilterApp::noteSaveProblem (const String& problem)
{
    if (problem.isNotEmpty())
        quitSaveProblems.addIfNotAlreadyThere (problem);
}

} // namespace juce
