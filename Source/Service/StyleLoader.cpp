/*
 * Keeps the two folders and otherwise answers as an empty library: loading only sets the status
 * line and returns 0, and both lookups find nothing.
 */
#include "StyleLoader.h"

namespace Service
{
StyleLoader::StyleLoader (const juce::File& factory, const juce::File& user)
    : factoryFolder (factory), userFolder (user)
{
}

int StyleLoader::loadStyleLibrary()
{
    status = "no styles loaded from " + factoryFolder.getFullPathName();
    return 0;
}

juce::String StyleLoader::statusText() const
{
    return status;
}

ResolvedStyleId StyleLoader::resolve (const juce::String&) const
{
    return {};
}

int StyleLoader::trainedGenreIndex (int) const
{
    return -1;
}
}
