#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "Service/Chords/ChordShape.h"

/** Writes the trained model files that TrainedModelFiles and RhythmModel read: the lines of chord
    and melodic model text, the character model ("QCLM") of a text, and rhythm models ("QRIP",
    version 2) from counted hit-kind sequences.

    Output depends only on the input: contexts and keys are written sorted, weights are integer
    counts and every number is written byte by byte, little-endian, so one corpus always gives
    the same file. Plain functions and one counting record; any thread but the audio thread. */
namespace selkor
{
    /** The lowest and highest chord root a chord line holds (root characters "^" to "u"); rests
        have a line of their own, so the rest mark "R" never appears as a root. */
    inline constexpr int chordLineLowestRoot = 48;
    inline constexpr int chordLineHighestRoot = 71;

    /** The range melodic lines keep their notes in, by whole octaves. */
    inline constexpr int melodicLineLowestNote = 34;
    inline constexpr int melodicLineHighestNote = 80;

    /** A sounding chord line: the root (a note relative to the key, moved by octaves into
        48..71), one to seven interval letters and the flags. Offsets above 21 semitones fold
        down by octaves; a shape left without tones writes the octave, since a root alone is not
        a readable line. */
    std::string chordModelLine (int root, const ChordShape& shape, bool accent, bool slide);

    /** The line of a silent chord step. */
    std::string chordModelRestLine();

    /** A melodic line: the note moved by octaves into 34..80, then the flags. */
    std::string melodicModelLine (int note, bool accent, bool slide, bool sounding);

    /** The character model of a text read round and round, so every 18-byte context has a
        successor: every context once in the sorted index, its successors (at most the 64 most
        frequent, in byte order) weighted by their counts, and every context that ends with a
        line feed as a start context. An empty text gives an empty file. */
    std::vector<std::uint8_t> characterModelBytes (const std::string& text);

    /** The counts of a rhythm model under construction: one table per style and column, from
        key (a history suffix) to the counts of the symbols that followed it. */
    class RhythmModelCounts
    {
    public:
        /** At most 255 styles and columns (the file counts them in single bytes); keys are held
            to 1..12 characters of history besides the empty key. */
        RhythmModelCounts (const juce::StringArray& styleNames, const juce::StringArray& columnNames, int maxKeyLength);

        /** Counts one voice's run of hit kinds (0, 1, 2 or 5; anything else counts as 0) into
            the table of (style, column): the history grows as generation grows it ("^", then
            "-" whenever its length is a positive multiple of 5), and before each symbol every
            suffix of it up to the key length, the empty one included, counts the symbol. An
            index out of range counts nothing. */
        void countSequence (int style, int column, const std::vector<int>& hitKinds);

        /** The version 2 file: magic, version, the counts, the names, then the tables in style,
            column order, each with its keys sorted and their symbols in order. */
        std::vector<std::uint8_t> modelBytes() const;

        int keyLength() const noexcept { return maxKey; }

    private:
        using Table = std::map<std::string, std::map<char, std::uint32_t>>;

        juce::StringArray styles, columns;
        std::vector<Table> tables;
        int maxKey = 8;
    };
}
