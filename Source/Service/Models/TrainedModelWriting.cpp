/*
 * Turns chord and melodic steps into lines of model text, and turns a text or counted hit-kind
 * runs into the bytes of a model file. The line functions bring a value into range by octaves and
 * return one token with its line feed; a caller's joined lines are the input of
 * characterModelBytes, which counts successors in a map and then lays out header, starts, index
 * and lists. The rhythm side keeps its counts between calls: countSequence adds to the tables and
 * modelBytes writes what they hold at that moment. The byte helpers append to a vector, and
 * nothing here opens a file.
 */
#include "Service/Models/TrainedModelWriting.h"

#include "Service/Models/TrainedModelFiles.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
    constexpr int modelWritingNoteBase = 46;            // the character of note 0
    constexpr int modelWritingLargestInterval = 21;     // "u"
    constexpr int modelWritingMaxIntervals = 7;
    constexpr int modelWritingMaxSuccessors = 64;       // what a reader considers of one list
    constexpr int modelWritingMaxKeyLength = 12;

    using ModelContext = std::array<std::uint8_t, selkor::TrainedModelHeader::contextLength>;

    // Moves in steps of 12, so the pitch class stays. The range must span at least 12 values, or
    // the second loop could leave the result below lowest. With 48..71, 40 becomes 52 and 75
    // becomes 63.
    int modelWritingFoldIntoRange (int value, int lowest, int highest)
    {
        while (value < lowest)
            value += 12;

        while (value > highest)
            value -= 12;

        return value;
    }

    // An accented, sounding step without slide gives "!1$0#1".
    std::string modelWritingFlags (bool accent, bool slide, bool sounding)
    {
        return std::string ("!") + (accent ? "1" : "0") + "$" + (slide ? "1" : "0") + "#" + (sounding ? "1" : "0");
    }

    void modelWritingU16 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        out.push_back ((std::uint8_t) (value & 0xff));
        out.push_back ((std::uint8_t) ((value >> 8) & 0xff));
    }

    void modelWritingU32 (std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back ((std::uint8_t) ((value >> shift) & 0xff));
    }

    /** A count as a 32-bit float, written by its bits so the file does not depend on the
        machine's byte order. Counts stay far below 2^24, where every integer is exact. */
    void modelWritingWeight (std::vector<std::uint8_t>& out, std::uint32_t count)
    {
        // A count of 3 is 0x40400000 as a float and is written as 00 00 40 40.
        const auto weight = (float) count;
        std::uint32_t bits = 0;
        static_assert (sizeof (bits) == sizeof (weight));
        std::memcpy (&bits, &weight, sizeof (bits));
        modelWritingU32 (out, bits);
    }

    // One length byte, then the UTF-8 bytes. The length counts bytes, not characters, and is held
    // to 255 so it fits its byte.
    void modelWritingName (std::vector<std::uint8_t>& out, const juce::String& name)
    {
        const auto utf8 = name.toStdString();
        const auto length = std::min<size_t> (utf8.size(), 255);
        out.push_back ((std::uint8_t) length);
        out.insert (out.end(), utf8.begin(), utf8.begin() + (std::ptrdiff_t) length);
    }

    /** The successors a reader will consider: the 64 most frequent (ties to the lower byte), in
        byte order. */
    std::vector<std::pair<std::uint8_t, std::uint32_t>> modelWritingKeptSuccessors (const std::map<std::uint8_t, std::uint32_t>& counts)
    {
        std::vector<std::pair<std::uint8_t, std::uint32_t>> kept (counts.begin(), counts.end());

        if ((int) kept.size() > modelWritingMaxSuccessors)
        {
            // The list arrives in byte order from the map, and a stable sort keeps that order
            // among equal counts; this is what lets the lower byte win a tie at the cut.
            std::stable_sort (kept.begin(), kept.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });
            kept.resize ((size_t) modelWritingMaxSuccessors);
            std::sort (kept.begin(), kept.end());
        }

        return kept;
    }
}

namespace selkor
{
std::string chordModelLine (int root, const ChordShape& shape, bool accent, bool slide)
{
    std::array<int, modelWritingMaxIntervals> folded {};
    int count = 0;

    // The clamp keeps count within the seven places of folded. Folding can make two offsets equal,
    // as 24 and 12 both become 12, so the letters are taken from the shape fromIntervals builds
    // and not from this array.
    for (int i = 0; i < juce::jlimit (0, modelWritingMaxIntervals, (int) shape.count); ++i)
        if (const auto offset = (int) shape.offsets[i]; offset > 0)
            folded[(size_t) count++] = modelWritingFoldIntoRange (offset, 1, modelWritingLargestInterval);

    auto tones = ChordShape::fromIntervals (folded.data(), count);

    if (tones.count == 0)
        tones = ChordShape { 1, { 12 } };

    std::string line (1, (char) (modelWritingNoteBase + modelWritingFoldIntoRange (root, chordLineLowestRoot, chordLineHighestRoot)));

    // Offset 1 is "a" and 21 is "u". Root 60 with offsets 4 and 7, no accent and no slide, gives
    // "jdg;!0$0#1".
    for (int i = 0; i < tones.count; ++i)
        line.push_back ((char) ('a' - 1 + tones.offsets[i]));

    return line + ";" + modelWritingFlags (accent, slide, true) + "\n";
}

std::string chordModelRestLine()
{
    // The "a" is needed although nothing sounds, since a line must hold at least one interval
    // letter.
    return "Ra;" + modelWritingFlags (false, false, false) + "\n";
}

std::string melodicModelLine (int note, bool accent, bool slide, bool sounding)
{
    // The range gives the characters "P" to "~", so a note character is never a flag mark or a
    // digit. Note 30 becomes 42 and is written "X".
    const auto kept = modelWritingFoldIntoRange (note, melodicLineLowestNote, melodicLineHighestNote);
    return std::string (1, (char) (modelWritingNoteBase + kept)) + modelWritingFlags (accent, slide, sounding) + "\n";
}

std::vector<std::uint8_t> characterModelBytes (const std::string& text)
{
    constexpr auto contextLength = TrainedModelHeader::contextLength;
    std::vector<std::uint8_t> out;

    if (text.empty())
        return out;

    const auto size = text.size();
    // The modulo wraps the text round, so a text shorter than a context repeats inside it.
    const auto byteAt = [&] (size_t i) { return (std::uint8_t) text[i % size]; };
    std::map<ModelContext, std::map<std::uint8_t, std::uint32_t>> successors;

    for (size_t i = 0; i < size; ++i)
    {
        ModelContext context {};

        for (size_t k = 0; k < (size_t) contextLength; ++k)
            context[k] = byteAt (i + k);

        ++successors[context][byteAt (i + (size_t) contextLength)];
    }

    std::vector<ModelContext> starts;

    // Sampling begins after a start context, so each start must end a line for the first sampled
    // byte to open a new one. A text needs at least one line feed to have any start.
    for (const auto& entry : successors)
        if (entry.first.back() == '\n')
            starts.push_back (entry.first);

    const auto indexCount = (std::uint32_t) successors.size();
    const auto startCount = (std::uint32_t) starts.size();
    // The successor lists begin right after the header, starts and index. The text "ab" plus a
    // line feed has 3 contexts, one of them a start: 20 + 18 + 66 = 104.
    const auto base = (std::uint32_t) (TrainedModelHeader::sizeInBytes + contextLength * startCount
                                       + TrainedModelHeader::indexEntryBytes * indexCount);

    out.insert (out.end(), { 'Q', 'C', 'L', 'M' });
    modelWritingU16 (out, 1);
    modelWritingU16 (out, (std::uint32_t) contextLength);
    modelWritingU32 (out, indexCount);
    modelWritingU32 (out, startCount);
    modelWritingU32 (out, base);

    for (const auto& start : starts)
        out.insert (out.end(), start.begin(), start.end());

    // Collected apart from out, because each index entry needs its list's offset while the index
    // is still being written. Offsets count from base, so a list with one successor (1 + 5 bytes)
    // puts the next at 6.
    std::vector<std::uint8_t> lists;

    for (const auto& [context, counts] : successors)
    {
        out.insert (out.end(), context.begin(), context.end());
        modelWritingU32 (out, (std::uint32_t) lists.size());

        const auto kept = modelWritingKeptSuccessors (counts);
        lists.push_back ((std::uint8_t) kept.size());

        for (const auto& [character, count] : kept)
        {
            lists.push_back (character);
            modelWritingWeight (lists, count);
        }
    }

    out.insert (out.end(), lists.begin(), lists.end());
    return out;
}

RhythmModelCounts::RhythmModelCounts (const juce::StringArray& styleNames, const juce::StringArray& columnNames,
                                      int maxKeyLength)
    : styles (styleNames),
      columns (columnNames),
      maxKey (juce::jlimit (1, modelWritingMaxKeyLength, maxKeyLength))
{
    // The names are cut before the tables are sized, so the table count agrees with the two count
    // bytes modelBytes writes.
    styles.removeRange (255, styles.size());
    columns.removeRange (255, columns.size());
    tables.resize ((size_t) (styles.size() * columns.size()));
}

void RhythmModelCounts::countSequence (int style, int column, const std::vector<int>& hitKinds)
{
    if (! juce::isPositiveAndBelow (style, styles.size()) || ! juce::isPositiveAndBelow (column, columns.size()))
        return;

    // Tables lie style by style: with 3 columns, style 2 and column 1 use table 7.
    auto& table = tables[(size_t) (style * columns.size() + column)];
    std::string history ("^");

    for (const auto kind : hitKinds)
    {
        // This puts a "-" before every group of four symbols after the first: kinds 1, 0, 0, 0
        // make the history "^1000-" before the fifth. The dash appears in keys but is not counted
        // as a symbol.
        if (history.size() % 5 == 0)
            history.push_back ('-');

        const auto symbol = (char) ('0' + (kind == 1 || kind == 2 || kind == 5 ? kind : 0));

        // With history "^1" and next symbol "0", the keys "", "1" and "^1" each count a "0".
        for (size_t length = 0; length <= std::min (history.size(), (size_t) maxKey); ++length)
            ++table[history.substr (history.size() - length)][symbol];

        history.push_back (symbol);
    }
}

std::vector<std::uint8_t> RhythmModelCounts::modelBytes() const
{
    std::vector<std::uint8_t> out { 'Q', 'R', 'I', 'P' };
    modelWritingU16 (out, 2);
    out.push_back ((std::uint8_t) styles.size());
    out.push_back ((std::uint8_t) columns.size());

    for (const auto& name : styles)
        modelWritingName (out, name);

    for (const auto& name : columns)
        modelWritingName (out, name);

    // A table without keys still writes its zero count, since tables are told apart by position
    // alone.
    for (const auto& table : tables)
    {
        modelWritingU32 (out, (std::uint32_t) table.size());

        for (const auto& [key, counts] : table)
        {
            out.push_back ((std::uint8_t) key.size());
            out.insert (out.end(), key.begin(), key.end());
            out.push_back ((std::uint8_t) counts.size());

            for (const auto& [symbol, count] : counts)
            {
                out.push_back ((std::uint8_t) symbol);
                modelWritingWeight (out, count);
            }
        }
    }

    return out;
}
}
