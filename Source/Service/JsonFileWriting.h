#pragma once

#include <juce_core/juce_core.h>

/** Writing the JSON files of the user folder (user styles and user patches) so that a failed
    write never damages the file it was meant to replace. Plain functions; message thread. */
namespace Service
{
    /** Replaces the file with the value as multi-line JSON (numbers to at most 15 decimals)
        and a final line ending, every line ending "\r\n", without a byte-order mark. The text
        goes into a temporary file beside the target and replaces it only once written whole,
        so a failed write leaves the old file as it was. Returns an empty text, or
        "cannot write <full path>". */
    juce::String writeJsonFile (const juce::File& file, const juce::var& value);
}
