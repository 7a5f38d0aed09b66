// The standalone holder's hooks into the editor: its audio settings and its audio problems.

#include "Standalone/StandalonePluginHolder.h"
#include "SelkorProcessor.h"

namespace juce
{

bool StandalonePluginHolder::showAudioSettingsInEditor (AudioDeviceManager&, int, int)
{
    // This build has no in-editor settings panel: the holder opens the framework's dialog.
    return false;
}

void StandalonePluginHolder::reportAudioProblem (const String& title, const String& message)
{
    if (auto* selkor = dynamic_cast<SelkorProcessor*> (processor.get()))
        selkor->getEngine().postToast (2, title, message);

    Logger::writeToLog ("[audio] " + title + ": " + message);
}

} // namespace juce
