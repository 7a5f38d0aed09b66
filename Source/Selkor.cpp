/*
 * Finds the resources folder, opens files from it and picks dice pictures. An installed folder
 * wins over one beside the binary, and the choice is made anew on every call, so openResource
 * follows a folder that appears later.
 */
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

    // Returned without checking that it exists; openResource tests the file itself.
    if (contents.getFileName() == "Contents")
        return contents.getChildFile ("Resources");

    // May name a folder that does not exist.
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

namespace selkor
{
std::unique_ptr<juce::InputStream> openResource (const juce::String& relativeName)
{
    const auto file = resourcesFolder().getChildFile (relativeName);

    if (! file.existsAsFile())
        return {};

    auto stream = file.createInputStream();

    // The file can exist and still fail to open, so callers get null rather than a failed stream.
    if (stream == nullptr || stream->failedToOpen())
        return {};

    return stream;
}

const char* diceFace (int index) noexcept
{
    return index < 0 ? diceIcons[0] : diceIcons[(size_t) (index % (int) diceIcons.size())];
}

const char* nextDiceFace (int& cursor) noexcept
{
    // A cursor from outside may be anything, negative too; keep it a valid picture.
    const auto count = (int) diceIcons.size();
    // The remainder comes first so that adding cannot overflow. With 24 pictures, 23 gives (23 + 1
    // + 24) % 24 = 0, and -30 gives (-6 + 1 + 24) % 24 = 19.
    cursor = (cursor % count + 1 + count) % count;
    return diceIcons[(size_t) cursor];
}
}
