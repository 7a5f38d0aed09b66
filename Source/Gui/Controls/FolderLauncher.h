#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Gui
{
    /** Opens a folder in the desktop's file browser: starts "xdg-open" with the folder's path as
        its only argument, never through a shell, so no character of the path is interpreted.
        False when the program could not be started. Message thread. */
    bool openFolderInFileBrowser (const juce::File& folder);

    /** Opens an address in the system's browser the same way. Only http, https, file and about
        addresses are passed on; any other is refused (false) without starting anything. */
    bool openUrlInBrowser (const juce::String& address);

    /** Whether openUrlInBrowser passes the address on. */
    bool isBrowsableAddress (const juce::String& address);

    /** Starts a program from its argument list (the program first); false when it could not be
        started. Both launchers above start "xdg-open" through it. */
    using ProgramStarter = std::function<bool (const juce::StringArray& arguments)>;

    /** Puts another starter in place (an empty one brings back the real start) and answers the
        one it replaces, so a test sees what the launchers would start. */
    ProgramStarter exchangeProgramStarter (ProgramStarter replacement);
}
