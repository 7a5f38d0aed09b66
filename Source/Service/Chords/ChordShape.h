#pragma once

#include <array>
#include <cstdint>

#include <juce_core/juce_core.h>

#include "SelkorScales.h"

/** What recogniseChord read from a set of played notes. */
struct ChordRecognition
{
    int root = -1;        // pitch class 0..11 of the root, -1 when no chord was recognised
    int bass = -1;        // pitch class 0..11 of the lowest valid note, -1 when there was none
    int quality = -1;     // row of chordQualityTable, -1 when no chord was recognised
    bool noFifth = false; // matched only once a perfect fifth was added (callers print " no5")

    bool no5() const noexcept { return noFifth; }
};

/** The program's one chord record: the semitone intervals above a root, the root itself not
    stored (a major triad is count 2, offsets 4, 7). Once normalised, the first count offsets
    are strictly ascending within 1..127 and the rest are 0.

    The same record also carries a scale of up to 7 degrees (count degrees, offsets ascending
    from the tonic, degree 0 being 0) for toneOffset and triadOnDegree; such a record is never
    normalised, which would drop its 0.

    Every operation here is a plain function on small values: no allocation, no lock, callable
    from any thread, the audio thread included. Only chordSymbolText allocates. */
struct ChordShape
{
    std::int32_t count = 0;
    std::int8_t offsets[7] {};

    bool operator== (const ChordShape& other) const noexcept;
    bool operator!= (const ChordShape& other) const noexcept { return ! (*this == other); }

    /** Clamps count to 0..7, sorts the offsets as signed bytes, keeps only those above 0 that
        differ from the one kept before, and zeroes the entries from count on. */
    static void normalise (ChordShape& shape) noexcept;

    /** The first min (length, 7) values, each clamped to -128..127, normalised. */
    static ChordShape fromIntervals (const int* values, int length) noexcept;

    /** The first row of chordQualityTable whose offsets equal the normalised shape's, or -1. */
    static int qualityIndex (const ChordShape& shape) noexcept;

    /** The first row of chordQualityTable with the same set of pitch classes (offset mod 12,
        class 0 left out), or -1. */
    static int qualityIndexByPitchClasses (const ChordShape& shape) noexcept;

    /** Writes root + 12 x octave and that plus each offset into notes, applies the inversion
        (clamped to -96..96; positive raises the lowest note, negative lowers the highest),
        folds every note into 0..127 by octaves, sorts and drops duplicates. notes must hold 8
        entries. Returns the number of notes written, 0 when notes is null. */
    static int voice (int root, const ChordShape& shape, int inversion, int octave, int* notes) noexcept;

    /** Normalises the shape, then replaces the minor third (3) by the major third (4) when
        toMajor is set, or 4 by 3 otherwise, unless the target is already there. Returns
        whether the shape's tones changed. */
    static bool swapThird (ChordShape& shape, bool toMajor) noexcept;

    /** How bright the shape's colour is, -1..1: a major third lifts it, a minor third, a
        tritone and a minor seventh darken it, an augmented fifth and a major seventh lift it a
        little; 0 for a shape without offsets. */
    static float brightness (const ChordShape& shape) noexcept;

    /** How far the shape reaches past a plain triad, 0..1: a quarter for every offset above the
        octave and for every offset whose pitch class is not 0, 3, 4 or 7 (one offset may count
        for both). */
    static float extension (const ChordShape& shape) noexcept;

    /** On a scale record: the semitones from the degree to the tone `thirds` diatonic thirds
        above it (1 the third, 2 the fifth, 3 the seventh, 0 the octave), always above 0.
        12 x thirds on an empty scale. degree and thirds are not negative. */
    static int toneOffset (const ChordShape& scale, int degree, int thirds) noexcept;

    /** The same on a scale of up to 12 degrees (count clamped to 0..12): offsets[(d + 2 x
        thirds) mod n] + 12 x ((d + 2 x thirds) div n) - offsets[d mod n], raised by 12 when
        not above 0; 12 x thirds on an empty scale. Every reader of scale thirds and fifths
        takes this one formula. */
    static int toneOffset (const selkor::ScaleNotes& scale, int degree, int thirds) noexcept;

    /** On a scale record: the diatonic triad on the degree as {third, fifth}, normalised;
        {12, 24} on an empty scale. */
    static ChordShape triadOnDegree (const ChordShape& scale, int degree) noexcept;

    /** The same on a scale of up to 12 degrees: {toneOffset thirds 1, toneOffset thirds 2},
        normalised; {12, 24} on an empty scale. With withSeventh the tone three thirds up is
        added when it lies in 1..127, is not among them and the shape has room. */
    static ChordShape degreeTriad (const selkor::ScaleNotes& scale, int degree, bool withSeventh = false) noexcept;

    // Names other parts of the program use for the same operations.
    static ChordRecognition fromNotes (const int* notes, int count) noexcept;
    static ChordShape summarise (const ChordShape& scale, int degree) noexcept { return triadOnDegree (scale, degree); }
    static bool testThirds (ChordShape& shape, bool hasMinorThird) noexcept { return swapThird (shape, hasMinorThird); }
};

/** One row of chordQualityTable: the text that follows the root in a chord symbol. */
struct ChordQuality
{
    const char* name;
    ChordShape shape;
};

/** The built-in chord qualities. Other parts store row indexes, so the order is data. */
inline constexpr std::array<ChordQuality, 30> chordQualityTable { {
    { "maj",      { 2, { 4, 7 } } },
    { "min",      { 2, { 3, 7 } } },
    { "dim",      { 2, { 3, 6 } } },
    { "aug",      { 2, { 4, 8 } } },
    { "sus2",     { 2, { 2, 7 } } },
    { "sus4",     { 2, { 5, 7 } } },
    { "5",        { 1, { 7 } } },
    { "6",        { 3, { 4, 7, 9 } } },
    { "min6",     { 3, { 3, 7, 9 } } },
    { "7",        { 3, { 4, 7, 10 } } },
    { "maj7",     { 3, { 4, 7, 11 } } },
    { "min7",     { 3, { 3, 7, 10 } } },
    { "minMaj7",  { 3, { 3, 7, 11 } } },
    { "min7b5",   { 3, { 3, 6, 10 } } },
    { "dim7",     { 3, { 3, 6, 9 } } },
    { "7sus4",    { 3, { 5, 7, 10 } } },
    { "add9",     { 3, { 4, 7, 14 } } },
    { "minAdd9",  { 3, { 3, 7, 14 } } },
    { "6/9",      { 4, { 4, 7, 9, 14 } } },
    { "9",        { 4, { 4, 7, 10, 14 } } },
    { "maj9",     { 4, { 4, 7, 11, 14 } } },
    { "min9",     { 4, { 3, 7, 10, 14 } } },
    { "9sus4",    { 4, { 5, 7, 10, 14 } } },
    { "11",       { 5, { 4, 7, 10, 14, 17 } } },
    { "min11",    { 5, { 3, 7, 10, 14, 17 } } },
    { "13",       { 5, { 4, 7, 10, 14, 21 } } },
    { "maj13",    { 5, { 4, 7, 11, 14, 21 } } },
    { "min13",    { 5, { 3, 7, 10, 14, 21 } } },
    { "quartal",  { 2, { 5, 10 } } },
    { "quartal4", { 3, { 5, 10, 15 } } },
} };

/** Writes the quality text that follows a root name (a table name, that name plus " no5", or
    a name built from the intervals) into out, always terminated and cut to capacity - 1
    characters. Returns the number of characters written; 0 for the empty shape, a null
    buffer or a capacity below 1. Real-time safe: callers on the audio thread pass their own
    buffer. */
int buildChordName (const ChordShape& shape, char* out, int capacity) noexcept;

/** The root's note name (sharps) followed by buildChordName's text. Allocates: never on the
    audio thread. */
juce::String chordSymbolText (int rootPitch, const ChordShape& shape);

/** The roman numeral of a scale degree ("I" to "XII", degree clamped to 0..11) for its triad:
    lower case when the first interval is 3 or less (4 when the triad is empty), then "o" when
    the second is 6 or "+" when it is 8 over a major third (7 when there is no second).
    Allocates: never on the audio thread. */
juce::String degreeLabel (int degree, const ChordShape& triad);

/** Reads root, bass and table quality from MIDI notes; notes outside 0..127 are ignored. */
ChordRecognition recogniseChord (const int* notes, int count) noexcept;

/** Fills map (12 entries) with the nearest of the notes' pitch classes for every pitch class;
    at an exact midpoint the upper tone wins, and nothing wraps around the octave. Returns the
    number of distinct pitch classes; with no notes, a null map or count <= 0 it returns 0 and
    leaves the map untouched. */
int chordToneSnapMap (const int* notes, int count, int* map) noexcept;

inline ChordRecognition ChordShape::fromNotes (const int* notes, int count) noexcept { return recogniseChord (notes, count); }
inline int nearestChordToneMap (const int* notes, int count, int* map) noexcept { return chordToneSnapMap (notes, count, map); }
