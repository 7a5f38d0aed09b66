#pragma once

#include "Service/UserSettings.h"
#include "Standalone/StandaloneFilterWindow.h"

#include <functional>
#include <memory>

class AlsaMessageRoute;
class QuitSignalWatcher;
class SingleInstance;

namespace juce
{

/** The standalone program's application: reads the command line before anything exists, builds
    the window with its holder (or a holder alone without a display), opens the first ".slk"
    named on the command line and ends the process in a fixed order without static destructors.

    The close button, SIGTERM, SIGHUP and SIGINT all save the state: they reach the quit request
    steps (the framework sends no quit request of the system on Linux). Message thread. */
class CustomStandaloneFilterApp : public JUCEApplication
{
public:
    CustomStandaloneFilterApp();
    ~CustomStandaloneFilterApp() override;

    const String getApplicationName() override      { return selkor::productName; }
    const String getApplicationVersion() override   { return selkor::versionString; }

    /** True for a bad command line or "--scan-plugins": those launches run on their own. On
        Linux always true, so that the framework's own check stays out; initialise runs ours. */
    bool moreThanOneInstanceAllowed() override;

    /** On Linux a launch first offers its command line to the program already running for this
        user (SingleInstance) and ends with 0 when that one took it; else it starts as the running
        program, listening for later launches, and goes on with initialiseWith. */
    void initialise (const String& commandLine) override;

    /** The start sequence over a parameter list (initialise passes the process's own). */
    void initialiseWith (const StringArray& parameters);

    /** Fronts the window, then opens the file named on that command line. */
    void anotherInstanceStarted (const String& commandLine) override;

    /** Closes the audio, saves "filterState", brings the bond bookkeeping up to date, then quits
        once no modal component is left (trying again every 100 ms). */
    void systemRequestedQuit() override;

    void shutdown() override;

    /** A holder over the application's user settings, with no preferred device or channels and
        no MIDI devices opened. */
    std::unique_ptr<StandalonePluginHolder> createPluginHolder();

    /** Loads the first absolute ".slk" file the command line names; nothing with "--scan-plugins". */
    void openFilesFromCommandLine (const String& commandLine);

    /** Saves the settings files and ends the process: with 0, or with quitSaveFailedStatus when
        a save on the way out failed and the quit came from SIGTERM or SIGHUP (a service manager
        reads the status; a user sees the line). A failed save is reported in one line. */
    void fastExit();

    static constexpr int quitSaveFailedStatus = 1;

    /** The window's holder, or the application's own without a window. */
    StandalonePluginHolder* getActiveHolder() const;

    /** How the process ends with a status (default: flush and std::_Exit) and how the message
        loop is asked to stop (default: the framework's quit). Tests replace both. */
    std::function<void (int status)> endProcess;
    std::function<void()> requestQuit;

    /** Where a problem on the way out is told, one line (default: standard error). */
    std::function<void (const String& line)> reportProblem;

    ::Service::UserSettings appProperties;
    std::unique_ptr<StandaloneFilterWindow> mainWindow;
    std::unique_ptr<StandalonePluginHolder> pluginHolder;

private:
    void saveStateBeforeQuit();
    void deleteHoldersUnlessAudioHangs();
    void saveEngineSettings();
    void noteSaveProblem (const String& problem);

    std::unique_ptr<QuitSignalWatcher> quitSignalWatcher;
    std::unique_ptr<AlsaMessageRoute> alsaMessageRoute;
    std::unique_ptr<SingleInstance> singleInstance;
    bool stateSavedForQuit = false;
    StringArray quitSaveProblems;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomStandaloneFilterApp)
};

} // namespace juce
