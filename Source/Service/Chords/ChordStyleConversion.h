#pragma once

#include <juce_core/juce_core.h>

#include "Service/Chords/ChordGenreTable.h"

/** Turns a chord style document into the chord generator's settings block. The conversion is
    also the strict check of a chord document: the first problem found is returned as one
    message naming the document path of the offending value.

    Plain functions without state; any thread. Callers hold the library lock when the document
    comes from the library. */
namespace Service
{
    /** Converts a resolved chord style document. Returns an empty text on success: genre then
        holds meta.trained.chord ("Pop" when absent or empty) and settings the new block, its
        name pointing at genre. On failure returns the message and leaves both untouched. */
    juce::String chordSettingsFromDocument (const juce::var& document, ChordGenreSettings& settings,
                                            std::string& genre);

    /** Looks through the rules in document order for the first "bias" target that sets
        chord.density's options.<option>.w with a map of two numbers; when found, range gets
        (map[0], map[1] - map[0]), both to thousandths, and the result is true. */
    bool biasRange (const juce::var& rules, const juce::String& option, ChordWeightRange& range);

    /** The conversion plus the genre lookup: the baked row index of the document's genre, or -1
        with the message (the conversion's, or the genre's when it names no baked row). */
    int genreRowOf (const juce::var& document, ChordGenreSettings& settings, std::string& genre,
                    juce::String& message);

    /** The name other parts of the program use for chordSettingsFromDocument. */
    inline juce::String parseChordStyleDocument (const juce::var& document, ChordGenreSettings& settings,
                                                 std::string& genre)
    {
        return chordSettingsFromDocument (document, settings, genre);
    }
}
