/*
 * Names chords from MIDI notes and works out which root, inversion and shape would produce them.
 * chordNameFromNotes prints what recogniseChord found, or falls back to intervals over the lowest
 * note through identifyChord. formatChordSymbol turns a shape into notes and takes the same route.
 * identifyChord reduces its input to a short ascending list first, because its search compares
 * that list directly with the output of ChordShape::voice.
 */
#include "Service/Chords/ChordSymbols.h"

#include "Selkor.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr int maxHeldNotes = 8;
    constexpr int nameBufferSize = 48;

    /** A chord symbol assembled on the stack, so that naming allocates only the final text. */
    class SymbolBuffer
    {
    public:
        void append (const char* text) noexcept
        {
            // One place is kept back for the terminator; text that does not fit is cut.
            while (*text != 0 && length < (int) sizeof (characters) - 1)
                characters[length++] = *text++;

            characters[length] = 0;
        }

        juce::String toString() const { return juce::String (juce::CharPointer_UTF8 (characters)); }

    private:
        // A note name, the longest quality text, " no5", "/" and the bass name fit well inside.
        char characters[nameBufferSize + 16] {};
        int length = 0;
    };

    /** The distinct notes of 0..127, ascending, at most the 8 lowest. Returns how many. */
    int collectHeldNotes (const int* notes, int count, int* held) noexcept
    {
        if (notes == nullptr)
            return 0;

        int numHeld = 0;

        for (int i = 0; i < count; ++i)
        {
            const auto note = notes[i];

            // Duplicates are dropped before the capacity test, so a repeated note cannot push out
            // another.
            if (note < 0 || note > 127 || std::find (held, held + numHeld, note) != held + numHeld)
                continue;

            if (numHeld == maxHeldNotes)
            {
                if (note >= held[numHeld - 1])
                    continue;

                --numHeld; // the highest gives way to a lower note
            }

            // Insertion step: with 60, 64 held, a new 62 moves 64 up one place and takes its slot.
            auto position = numHeld;
            for (; position > 0 && held[position - 1] > note; --position)
                held[position] = held[position - 1];

            held[position] = note;
            ++numHeld;
        }

        return numHeld;
    }

    // Takes the lowest note as the root in inversion 0: 60, 64, 67 gives root 60 with offsets 4,
    // 7. Needs at least one held note.
    IdentifiedChord unguidedChord (const int* held, int numHeld) noexcept
    {
        int intervals[maxHeldNotes] {};

        for (int i = 1; i < numHeld; ++i)
            intervals[i - 1] = held[i] - held[0];

        return { held[0], 0, ChordShape::fromIntervals (intervals, numHeld - 1) };
    }

    ChordShape withoutFirstFifth (ChordShape shape) noexcept
    {
        for (int i = 0; i < shape.count; ++i)
        {
            if (shape.offsets[i] == 7)
            {
                std::copy (shape.offsets + i + 1, shape.offsets + shape.count, shape.offsets + i);
                // The freed entry is zeroed to keep the shape normalised: 4, 7, 10 becomes 4, 10
                // with count 2.
                shape.offsets[--shape.count] = 0;
                break;
            }
        }

        return shape;
    }
}

//==============================================================================
ChordShape chordShapeForQuality (int index) noexcept
{
    if (index < 0 || index >= (int) chordQualityTable.size())
        return {};

    auto shape = chordQualityTable[(size_t) index].shape;
    ChordShape::normalise (shape);
    return shape;
}

juce::String chordNameFromNotes (const int* notes, int count)
{
    const auto recognition = recogniseChord (notes, count);

    if (recognition.bass < 0)
        return {};

    SymbolBuffer symbol;

    if (recognition.quality >= 0 && recognition.root >= 0)
    {
        symbol.append (selkor::noteNames[(size_t) recognition.root]);
        symbol.append (chordQualityTable[(size_t) recognition.quality].name);

        if (recognition.noFifth)
            symbol.append (" no5");

        // Both are pitch classes, so octaves do not matter; root 0 over bass 4 with row 0 reads
        // "Cmaj/E".
        if (recognition.root != recognition.bass)
        {
            symbol.append ("/");
            symbol.append (selkor::noteNames[(size_t) recognition.bass]);
        }

        return symbol.toString();
    }

    // Unrecognised: the lowest note is the root, so the intervals are named over the bass.
    const auto identified = identifyChord (notes, count, recognition);
    char suffix[nameBufferSize];

    symbol.append (selkor::noteNames[(size_t) recognition.bass]);

    // A single note has an empty shape and writes no suffix, leaving only the note name.
    if (buildChordName (identified.shape, suffix, nameBufferSize) > 0)
        symbol.append (suffix);

    return symbol.toString();
}

juce::String formatChordSymbol (int root, const ChordShape& shape)
{
    int notes[maxHeldNotes] {};
    // Folds any root, negative included, into 24..35: -1 becomes 35. The low octave leaves room
    // for wide offsets below 127.
    const auto rootNote = 24 + ((root % 12) + 12) % 12;
    const auto numOffsets = std::clamp (shape.count, 0, 7);
    int numNotes = 0;

    notes[numNotes++] = rootNote;

    for (int i = 0; i < numOffsets && numNotes < maxHeldNotes; ++i)
    {
        const auto note = rootNote + shape.offsets[i];

        if (note > rootNote && note <= 127)
            notes[numNotes++] = note;
    }

    return chordNameFromNotes (notes, numNotes);
}

IdentifiedChord identifyChord (const int* notes, int count, const ChordRecognition& recognition) noexcept
{
    int held[maxHeldNotes] {};
    const auto numHeld = collectHeldNotes (notes, count, held);

    if (numHeld == 0)
        return {};

    const auto lowest = held[0];
    const auto root = recognition.root;
    const auto quality = recognition.quality;

    if (quality < 0 || quality >= (int) chordQualityTable.size() || root < 0 || root > 11)
        return unguidedChord (held, numHeld);

    // The highest note of the root's pitch class that is not above the lowest note.
    const auto base = lowest - (((lowest % 12) - root + 12) % 12);

    // The root would lie below MIDI note 0, as with lowest note 2 and root 7, where base is -5.
    if (base < 0)
        return unguidedChord (held, numHeld);

    auto shape = chordShapeForQuality (quality);

    if (recognition.noFifth)
        shape = withoutFirstFifth (shape);

    // Root octaves from the nearest below the notes downwards, each through its inversions.
    for (int rootNote = base; rootNote >= 0 && rootNote >= base - 36; rootNote -= 12)
    {
        for (int inversion = 0; inversion <= shape.count; ++inversion)
        {
            int voiced[maxHeldNotes] {};
            const auto numVoiced = ChordShape::voice (rootNote, shape, inversion, 0, voiced);

            if (numVoiced == numHeld && std::equal (voiced, voiced + numVoiced, held))
                return { rootNote, inversion, shape };
        }
    }

    // No voicing of the quality matches: keep its root and take the notes as they are.
    int intervals[maxHeldNotes] {};
    int numIntervals = 0;

    for (int i = 0; i < numHeld; ++i)
    {
        // Leaves out the root itself, which a shape does not store. When base is below the notes,
        // the root sounds as base + 12, which the returned inversion 1 accounts for: 64, 67, 72,
        // 79 over base 60 gives offsets 4, 7, 19.
        if (held[i] == base || (base < lowest && held[i] == base + 12))
            continue;

        // Eight notes without the root among them exceed the seven offsets of a shape; over the
        // lowest note they fit.
        if (numIntervals == 7)
            return unguidedChord (held, numHeld);

        intervals[numIntervals++] = held[i] - base;
    }

    return { base, base < lowest ? 1 : 0, ChordShape::fromIntervals (intervals, numIntervals) };
}
