#include "JsonFileWriting.h"

namespace Service
{
juce::String writeJsonFile (const juce::File& file, const juce::var& value)
{
    const auto failure = "cannot write " + file.getFullPathName();

    // The framework's JSON text already ends its lines with "\r\n"; the stream converts the
    // final "\n" and keeps existing "\r\n" pairs, so no line gets a second "\r".
    const auto text = juce::JSON::toString (value, false, 15) + "\n";

    // File::replaceWithText would move a partly written temporary file over the target; each
    // step is checked here instead. The temporary name never ends in ".style.json" or
    // ".user.json", so a leftover is never loaded as a style or a patch.
    const juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk() || ! stream.writeText (text, false, false, "\r\n"))
            return failure;

        stream.flush();

        if (stream.getStatus().failed())
            return failure;
    }

    return temporary.overwriteTargetFileWithTemporary() ? juce::String() : failure;
}
}
