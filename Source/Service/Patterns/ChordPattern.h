#pragma once

#include "Selkor.h"
#include "Service/Chords/ChordShape.h"

#include <utility>

/** The chord part in the state tree: "chord"/"pattern" holds one "step" per step, and "chord"
    holds the chord deviation lanes ("deviation:" + lane name).

    A chord sounds from an onset step and is held over the "hold" steps after it; a "mute" step
    is a rest. Every writer here except writeChordStep and growChordSteps leaves the holds
    repaired: each hold follows, through other holds and possibly across the end of the pattern,
    a step that sounds, and is not muted itself.

    Free functions over value trees; every write goes through the undo manager passed in, which
    may be null. Message thread only: the audio side gets the chord part through published
    tables, never from the tree. */

/** One chord step read into memory, absent properties read as their defaults. */
struct ChordStep
{
    int key = 0;         // pitch class 0..11 of the root
    int octave = 2;      // the root's MIDI note is key + 12 x (octave + 2)
    int inversion = 0;
    int accent = 0;
    int slide = 0;
    ChordShape intervals;
};

/** What sounds at a step. */
struct ChordEvent
{
    int onset = -1;   // the step that holds the chord, -1 for none
    int start = 0;    // where it starts: the onset, or 0 when there is none
    int length = 0;   // in steps

    bool operator== (const ChordEvent& other) const noexcept
    {
        return onset == other.onset && start == other.start && length == other.length;
    }
};

juce::ValueTree getChordPattern (const juce::ValueTree& state);
juce::ValueTree getOrCreateChordPattern (juce::ValueTree& state, juce::UndoManager*);
int countChordSteps (const juce::ValueTree& state);
juce::ValueTree getChordStep (const juce::ValueTree& state, int index);

/** Appends rest steps until the pattern holds n (at most 128) and sets "steps" to the number
    of children. False, and nothing written, when the pattern is invalid or not shorter. */
bool growChordSteps (juce::ValueTree& pattern, int n, juce::UndoManager*);

/** The interval text: normalised offsets joined by "," without blanks ("4,7,10"). */
juce::String formatIntervals (const ChordShape& shape);

/** Reads an interval text: parts split at ",", trimmed, empty ones skipped, at most seven
    numbers read, the result normalised. */
ChordShape parseIntervals (const juce::String& text);

ChordShape getChordIntervals (const juce::ValueTree& step);

/** Writes the interval text, or removes "intervals" for an empty shape. */
void setChordIntervals (juce::ValueTree& step, const ChordShape& shape, juce::UndoManager*);

ChordStep readChordStep (const juce::ValueTree& step);
bool isChordHoldStep (const juce::ValueTree& pattern, int index);
bool isChordRestStep (const juce::ValueTree& pattern, int index);

/** Makes the step a rest: removes "hold", "intervals", "inversion", "accent" and "slide" and
    sets "mute"; "key" and "octave" stay for the next chord written there. */
void resetChordStep (juce::ValueTree& step, juce::UndoManager*);

/** Writes the chord onto the step as an onset or as a hold. Does not repair holds. */
void writeChordStep (juce::ValueTree& step, const ChordStep& chord, bool onset, juce::UndoManager*);

/** Cuts a step range to 0..count - 1: a negative start shortens the range and becomes 0, a
    range past the end is cut there. True when something of it is left. */
bool clampStepRange (int count, int& start, int& length) noexcept;

/** The chord sounding at step index. Holds at the start of the pattern belong to a chord held
    over from the end of the previous pass and give onset -1 with the number of those holds. */
ChordEvent chordEventAt (const juce::ValueTree& pattern, int index);

/** Writes one chord over a range (onset, then holds), turns the holds of an older chord that
    directly follow the range into rests, and repairs the holds. */
void clearChordSteps (juce::ValueTree& pattern, int start, int length, const ChordStep& chord, juce::UndoManager*);

/** Turns a range into rests and repairs the holds. */
void resetChordSteps (juce::ValueTree& pattern, int start, int length, juce::UndoManager*);

/** Turns every hold that no sounding step carries into a rest; a pattern of holds only
    becomes all rests. */
void repairChordHolds (juce::ValueTree& pattern, juce::UndoManager*);

/** Turns the sounding step index into the chord of a scale degree over key, voice-led from the
    nearest sounding step before it. shapeKind 0 the triad, 1 the triad with its seventh, 2 the
    step's own intervals. False, and nothing written, for a rest, a hold, a step outside the
    pattern or a degree outside the scale. */
bool setChordStepFromDegree (juce::ValueTree& pattern, int index, const selkor::ScaleNotes& scale, int key,
                             int degree, int shapeKind, juce::UndoManager*);

/** Rewrites the whole pattern (grown to at least 16 steps) as count blocks of equal length,
    the first ones a step longer where it does not divide, each the voice-led triad of its
    degree; a block whose degree is outside the scale stays rests. Returns the number of
    chords written. */
int writeChordProgression (juce::ValueTree& pattern, const int* degrees, int count, const selkor::ScaleNotes& scale,
                           int key, juce::UndoManager*);

/** Picks the (inversion, octave shift) of a chord on rootNote whose notes move least from the
    previous notes: octave shifts centre - 1 to centre + 1, each with 0 to as many inversions as
    the shape has offsets, scored by edit distance (6 per note added or dropped, the distance in
    semitones per note moved); ties go to the shift nearest centre, then the fewer inversions.
    Without previous notes (0, centre). Any thread. */
std::pair<int, int> voiceLeadChord (const int* previousNotes, int previousCount, int rootNote,
                                    const ChordShape& shape, int centre) noexcept;

/** The "chord" node's lane "deviation:" + laneName, invalid when missing. */
juce::ValueTree getChordDeviationLane (const juce::ValueTree& state, const juce::String& laneName);
juce::ValueTree getOrCreateChordDeviationLane (juce::ValueTree& state, const juce::String& laneName, juce::UndoManager*);

/** Brings a lane to n "step" children (at most 2048), dropping from the end or appending steps
    with "value" 0 (resizeLaneSteps); children of other types stay. A negative n leaves the lane
    alone. */
void growLaneSteps (juce::ValueTree& lane, int n, juce::UndoManager*);
