#include "Gui/FolderLauncher.h"

#include <algorithm>
#include <memory>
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
}

bool openFolderInFileBrowser (const juce::File& folder)
{
    auto& processes = folderLauncherProcesses();
    processes.erase (std::remove_if (processes.begin(), processes.end(),
                                     [] (const auto& process) { return ! process->isRunning(); }),
                     processes.end());

    auto process = std::make_unique<juce::ChildProcess>();

    // No output is read: the launcher's streams go nowhere rather than into a pipe it could fill.
    if (! process->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
        return false;

    processes.push_back (std::move (process));
    return true;
}
}
