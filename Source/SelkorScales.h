#pragma once

#include <array>
#include <cstdint>

/** The 38 scales: their names and their snapping rows. Include "Selkor.h" rather
    than this file. Plain constant data, usable on the audio thread. */
namespace selkor
{
    inline constexpr int numScales = 38;

    /** Scale display names in index order; "SCALE:MODE" and "CHORD:SCALE" hold an index into
        this table, and it is saved as such. */
    inline constexpr std::array<const char*, numScales> scaleNames {
        "Chromatic", "Major", "Minor", "Minor Harmonic", "Melodic Minor (Ascending)",
        "Melodic Minor (Descending)", "Major Harmonic", "Dorian", "Dorian #4", "Phrygian",
        "Phrygian Dominant", "Lydian", "Lydian Augmented", "Lydian Dominant", "Mixolydian",
        "Locrian", "Locrian Super", "Major Pentatonic", "Minor Pentatonic", "Minor Blues",
        "Minor Hungarian", "Whole Tone", "Half-Whole Diminished", "Whole-Half Diminished",
        "8-Tone Spanish", "Bhairav", "Hirajoshi", "Insen", "Iwato", "Kumoi", "Pelog Selisir",
        "Pelog Tembung", "Messiaen 3", "Messiaen 4", "Messiaen 5", "Messiaen 6", "Messiaen 7",
        "Custom / External Chords"
    };

    using ScaleRow = std::array<std::int32_t, 12>;

    /** One row per scale, in the order of scaleNames. Entry p (the pitch class counted from the
        root) is the pitch class, counted from the root, that a note of class p moves to when it
        is forced into the scale; the distinct entries of a row are the scale's tones. The rows
        are data, not a rule: most move a note down, some up ("Minor Harmonic" 10 -> 11). */
    inline constexpr std::array<ScaleRow, numScales> scaleSnapTable {{
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 },   //  0 Chromatic
        { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 },    //  1 Major
        { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 },   //  2 Minor
        { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 11, 11 },   //  3 Minor Harmonic
        { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 9, 11 },    //  4 Melodic Minor (Ascending)
        { 0, 0, 2, 3, 3, 5, 5, 7, 8, 8, 10, 10 },   //  5 Melodic Minor (Descending)
        { 0, 0, 2, 2, 4, 5, 5, 7, 8, 8, 8, 11 },    //  6 Major Harmonic
        { 0, 0, 2, 3, 3, 5, 5, 7, 7, 9, 10, 10 },   //  7 Dorian
        { 0, 0, 2, 3, 3, 6, 6, 7, 7, 9, 10, 10 },   //  8 Dorian #4
        { 0, 1, 1, 3, 3, 5, 5, 7, 8, 8, 10, 10 },   //  9 Phrygian
        { 0, 1, 1, 4, 4, 5, 5, 7, 8, 8, 10, 10 },   // 10 Phrygian Dominant
        { 0, 0, 2, 2, 4, 6, 6, 7, 7, 9, 9, 11 },    // 11 Lydian
        { 0, 0, 2, 2, 4, 6, 6, 8, 8, 9, 9, 11 },    // 12 Lydian Augmented
        { 0, 0, 2, 2, 4, 6, 6, 7, 7, 9, 9, 11 },    // 13 Lydian Dominant (the same row as Lydian)
        { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 10, 10 },   // 14 Mixolydian
        { 0, 1, 1, 3, 3, 5, 6, 6, 8, 8, 10, 10 },   // 15 Locrian
        { 0, 1, 1, 3, 4, 4, 6, 6, 8, 8, 10, 10 },   // 16 Locrian Super
        { 0, 0, 2, 2, 4, 4, 4, 7, 7, 9, 9, 9 },     // 17 Major Pentatonic
        { 0, 0, 0, 3, 3, 5, 5, 7, 7, 7, 10, 10 },   // 18 Minor Pentatonic
        { 0, 0, 0, 3, 3, 5, 6, 7, 7, 7, 10, 10 },   // 19 Minor Blues
        { 0, 0, 2, 3, 3, 6, 6, 7, 8, 8, 11, 11 },   // 20 Minor Hungarian
        { 0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10 },   // 21 Whole Tone
        { 0, 1, 1, 3, 3, 4, 6, 6, 7, 7, 9, 9 },     // 22 Half-Whole Diminished
        { 0, 0, 2, 3, 3, 5, 6, 6, 8, 9, 9, 11 },    // 23 Whole-Half Diminished
        { 0, 1, 1, 3, 4, 5, 6, 6, 8, 8, 10, 10 },   // 24 8-Tone Spanish
        { 0, 1, 1, 4, 4, 5, 5, 7, 8, 8, 11, 11 },   // 25 Bhairav
        { 0, 0, 2, 3, 3, 3, 7, 7, 8, 8, 8, 8 },     // 26 Hirajoshi
        { 0, 1, 1, 1, 5, 5, 5, 7, 7, 7, 10, 10 },   // 27 Insen
        { 0, 1, 1, 1, 5, 5, 6, 6, 6, 10, 10, 10 },  // 28 Iwato
        { 0, 0, 2, 3, 3, 3, 7, 7, 7, 9, 9, 9 },     // 29 Kumoi
        { 0, 1, 1, 3, 3, 3, 7, 7, 8, 8, 8, 8 },     // 30 Pelog Selisir
        { 0, 1, 1, 1, 5, 5, 5, 7, 8, 8, 8, 8 },     // 31 Pelog Tembung
        { 0, 0, 2, 3, 4, 4, 6, 7, 8, 8, 10, 11 },   // 32 Messiaen 3
        { 0, 1, 2, 2, 5, 5, 6, 7, 8, 8, 11, 11 },   // 33 Messiaen 4
        { 0, 1, 1, 1, 5, 5, 6, 7, 7, 7, 11, 11 },   // 34 Messiaen 5
        { 0, 0, 2, 2, 4, 5, 6, 6, 8, 8, 10, 11 },   // 35 Messiaen 6
        { 0, 1, 2, 3, 3, 5, 6, 7, 8, 9, 9, 11 },    // 36 Messiaen 7
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }    // 37 Custom / External Chords
    }};

    /** A scale read as degrees: count degrees (0..12) and each degree's semitone offset from
        the tonic, ascending within one octave (degree 0 is 0). The current scale comes in this
        form, and the chord writers take scale degrees from it. */
    struct ScaleNotes
    {
        std::int32_t count = 0;
        std::array<std::int8_t, 12> offsets {};
    };

    /** A scale index clamped into 0..37: every reader clamps before indexing the tables. */
    constexpr int clampScaleIndex (int scaleIndex) noexcept
    {
        return scaleIndex < 0 ? 0 : (scaleIndex >= numScales ? numScales - 1 : scaleIndex);
    }

    /** The snapping row of a scale; an index outside 0..37 gives row 0 or row 37. */
    constexpr const ScaleRow& scaleSnapRow (int scaleIndex) noexcept
    {
        return scaleSnapTable[(size_t) clampScaleIndex (scaleIndex)];
    }

    /** Forces a MIDI note into a scale over a root key: the note keeps its octave counted from
        the root and its pitch class p (counted from the root) is replaced by entry p of the
        scale's row. Audio-thread safe. */
    constexpr int snapNoteToScale (int note, int scaleIndex, int rootKey) noexcept
    {
        const int fromRoot = note - rootKey;
        const int pitchClass = ((fromRoot % 12) + 12) % 12;
        return note - pitchClass + scaleSnapRow (scaleIndex)[(size_t) pitchClass];
    }
}
