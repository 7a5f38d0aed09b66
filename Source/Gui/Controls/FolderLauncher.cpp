#include "Gui/Controls/FolderLauncher.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace Gui
{
namespace
{
    /** Started launchers are kept until they end, so each finished one is reaped. */
    std::vector<std::unique_ptr<juce::ChildProcess>>& folderLauncherProcesses()
    {
        static std::vector<std::unique_ptr<juce::ChildProcess>> processes;
        return processes;
    }

    ProgramStarter& folderLauncherStarter()
    {
        static ProgramStarter starter;
        return starter;
    }

    bool folderLauncherStartProgram (const juce::StringArray& arguments)
    {
        auto& processes = folderLauncherProcesses();
        processes.erase (std::remove_if (processes.begin(), processes.end(),
                                         [] (const auto& process) { return ! process->isRunning(); }),
                         processes.end());

        auto process = std::make_unique<juce::ChildProcess>();

        // No output is read: the launcher's streams go nowhere rather than into a pipe it could fill.
        if (! process->start (arguments, 0))
            return false;

        processes.push_back (std::move (process));
        return true;
    }

    /** Starts "xdg-open" with the one argument, never through a shell. */
    bool folderLauncherStart (const juce::String& argument)
    {
        const juce::StringArray arguments { "xdg-open", argument };
        const auto& starter = folderLauncherStarter();
        return starter != nullptr ? starter (arguments) : folderLauncherStartProgram (arguments);
    }
}

ProgramStarter exchangeProgramStarter (ProgramStarter replacement)
{
    return std::exchange (folderLauncherStarter(), std::move (replacement));
}

bool openFolderInFileBrowser (const juce::File& folder)
{
    return folderLauncherStart (folder.getFullPathName());
}

bool isBrowsableAddress (const juce::String& address)
{
    for (const auto* scheme : { "http://", "https://", "file:", "about:" })
        if (address.startsWithIgnoreCase (scheme))
            return true;
    return false;
}

bool openUrlInBrowser (const juce::String& address)
{
    return isBrowsableAddress (address) && folderLauncherStart (address);
}
}
