#include "Service/JsonFileWriting.h"

namespace Service
{
namespace
{
    /** The one safe write: write fills a stream on a temporary file beside the target, which
        replaces the target only once the stream was opened, written, flushed and found sound. */
    template <typename Write>
    FileReplaceOutcome jsonWritingReplace (const juce::File& file, Write&& write)
    {
        // File::replaceWithText would move a partly written temporary file over the target; each
        // step is checked here instead. The temporary file is hidden and ends in ".tmp", so a
        // leftover is never listed or loaded as a style, a patch, a preset or a pattern.
        const auto folder = file.getParentDirectory();
        const juce::TemporaryFile temporary (file, folder.getNonexistentChildFile ("." + file.getFileName(), ".tmp", false));

        {
            juce::FileOutputStream stream (temporary.getFile());

            if (! stream.openedOk() || ! write (stream))
                return FileReplaceOutcome::notWritten;

            stream.flush();

            if (stream.getStatus().failed())
                return FileReplaceOutcome::notWritten;
        }

        return temporary.overwriteTargetFileWithTemporary() ? FileReplaceOutcome::replaced : FileReplaceOutcome::notMoved;
    }
}

juce::String replaceFileWithText (const juce::File& file, const juce::String& text, const char* lineEndings)
{
    const auto outcome = jsonWritingReplace (file, [&] (juce::OutputStream& stream)
                                             { return stream.writeText (text, false, false, lineEndings); });

    return outcome == FileReplaceOutcome::replaced ? juce::String() : "cannot write " + file.getFullPathName();
}

FileReplaceOutcome replaceFileWithData (const juce::File& file, const juce::MemoryBlock& data)
{
    return jsonWritingReplace (file, [&] (juce::OutputStream& stream) { return stream.write (data.getData(), data.getSize()); });
}

juce::String writeJsonFile (const juce::File& file, const juce::var& value)
{
    // The framework's JSON text already ends its lines with "\r\n"; the stream converts the
    // final "\n" and keeps existing "\r\n" pairs, so no line gets a second "\r".
    return replaceFileWithText (file, juce::JSON::toString (value, false, 15) + "\n", "\r\n");
}
}
