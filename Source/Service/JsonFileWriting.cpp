#include "Service/JsonFileWriting.h"

namespace Service
{
juce::String replaceFileWithText (const juce::File& file, const juce::String& text, const char* lineEndings)
{
    const auto failure = "cannot write " + file.getFullPathName();

    // File::replaceWithText would move a partly written temporary file over the target; each
    // step is checked here instead. The temporary file is hidden and ends in ".tmp", so a
    // leftover is never listed or loaded as a style, a patch, a preset or a pattern.
    const auto folder = file.getParentDirectory();
    const juce::TemporaryFile temporary (file, folder.getNonexistentChildFile ("." + file.getFileName(), ".tmp", false));

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk() || ! stream.writeText (text, false, false, lineEndings))
            return failure;

        stream.flush();

        if (stream.getStatus().failed())
            return failure;
    }

    return temporary.overwriteTargetFileWithTemporary() ? juce::String() : failure;
}

juce::String writeJsonFile (const juce::File& file, const juce::var& value)
{
    // The framework's JSON text already ends its lines with "\r\n"; the stream converts the
    // final "\n" and keeps existing "\r\n" pairs, so no line gets a second "\r".
    return replaceFileWithText (file, juce::JSON::toString (value, false, 15) + "\n", "\r\n");
}
}
