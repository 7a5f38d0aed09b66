#include "Selkor.h"

namespace selkor
{
juce::File resourcesFolder (const juce::File& installedFolder, const juce::File& runningBinary)
{
    if (installedFolder.isDirectory())
        return installedFolder;

    const auto binaryFolder = runningBinary.getParentDirectory();
    const auto beside = binaryFolder.getChildFile ("Resources");

    if (beside.isDirectory())
        return beside;

    // A plug-in's binary sits in <bundle>/Contents/<platform>/; the build puts the resources in
    // <bundle>/Contents/Resources.
    const auto contents = binaryFolder.getParentDirectory();

    if (contents.getFileName() == "Contents")
        return contents.getChildFile ("Resources");

    return beside;
}

juce::File resourcesFolder()
{
    const auto installed = juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
                               .getChildFile (companyName)
                               .getChildFile (productName)
                               .getChildFile ("Resources");

    return resourcesFolder (installed, juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}
}
