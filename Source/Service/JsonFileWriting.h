#pragma once

#include <juce_core/juce_core.h>

/** Writing the user folder's files (user styles and patches as JSON; presets, patterns and the
    favourites as XML) so that a failed write never damages the file it was meant to replace.
    Plain functions; message thread. */
namespace Service
{
    /** Replaces the file with the text: it goes into a temporary file beside the target and
        replaces it only once written whole (opened, written, flushed, the stream's status
        checked), so a failed write leaves the old file as it was. lineEndings as for
        OutputStream::writeText (null keeps the text's own). Returns an empty text, or
        "cannot write <full path>". */
    juce::String replaceFileWithText (const juce::File& file, const juce::String& text,
                                      const char* lineEndings = nullptr);

    /** Where replacing a file stopped: the temporary file could not be opened or written, or the
        finished one could not be moved over the target. */
    enum class FileReplaceOutcome { replaced, notWritten, notMoved };

    /** The same steps as replaceFileWithText, for bytes. */
    FileReplaceOutcome replaceFileWithData (const juce::File& file, const juce::MemoryBlock& data);

    /** Replaces the file with the value as multi-line JSON (numbers to at most 15 decimals)
        and a final line ending, every line ending "\r\n", without a byte-order mark, through
        replaceFileWithText. Returns an empty text, or "cannot write <full path>". */
    juce::String writeJsonFile (const juce::File& file, const juce::var& value);
}
