#pragma once

#include "Service/Chords/ChordShape.h"

/** A chord given as notes, read back as something a chord step can store: the MIDI note of the
    root, how many times the root-position voicing was inverted, and the intervals above the
    root. Voicing the shape over root with that inversion sounds the held notes again. */
struct IdentifiedChord
{
    int root = -1;      // MIDI note of the root, -1 when no note was held
    int inversion = 0;  // upward inversions; 1 when the root lies below the lowest note and no voicing matched
    ChordShape shape;   // intervals above the root
};

/** The intervals of row index of chordQualityTable, normalised; the empty shape for any index
    outside the table. Any thread. */
ChordShape chordShapeForQuality (int index) noexcept;

/** The chord symbol of MIDI notes ("Cmaj", "Cmaj/E", "Cmin7 no5", "D"): the recognised root and
    quality over the bass, or, when nothing is recognised, the bass with the name of the
    intervals above it. Notes outside 0..127 are ignored; no valid note gives the empty text.
    Message thread and workers: the returned text allocates. */
juce::String chordNameFromNotes (const int* notes, int count);

/** The chord symbol of a root pitch class (any integer, taken mod 12) and an interval set, read
    exactly as chordNameFromNotes reads the notes they voice from octave 1. Offsets that would
    pass note 127 are left out. Allocates, like chordNameFromNotes. */
juce::String formatChordSymbol (int root, const ChordShape& shape);

/** Finds root note, inversion and intervals that voice up to the 8 lowest distinct notes in
    0..127 again. recognition is what recogniseChord returned for the same notes; with a
    recognised chord the root-position voicing nearest below the notes is searched first,
    otherwise the lowest note is the root. No allocation: any thread. */
IdentifiedChord identifyChord (const int* notes, int count, const ChordRecognition& recognition) noexcept;
