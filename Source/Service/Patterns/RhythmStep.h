#pragma once

#include "Selkor.h"
#include "Service/Chords/ChordShape.h"

#include <cstdint>

/** The properties of a rhythm step: a "step" node in a voice's "pattern". A step is addressed
    as (pattern, voice, n): the "rhythm" node, the voice number (found by "index") and the step
    position. A property at its default is stored by removing it, and every getter clamps what
    it reads into the property's range, so values from older or edited states stay in range.

    Getters give the default when the voice or step is missing; setters then do nothing. Writes
    go through the undo manager passed in, which may be null. Message thread only. */

/** Which generator wrote a step of a frozen voice; stored as "origin" text. */
namespace StepOrigin
{
    enum Kind : int
    {
        none = 0,
        melodicA = 1,      // "melodic-a"
        melodicB = 2,      // "melodic-b"
        chordTrained = 3,  // "chord-trained"
        chordAlgo = 4      // "chord-algo"
    };
}

/** The stored text of an origin kind, empty for any other kind. */
juce::String originName (int kind);

/** The kind of an origin text, trimmed and compared without case; 0 when it is none of them. */
int parseStepOrigin (const juce::String& text);

/** A hue wrapped into 0..359. */
int wrapHue (int hue) noexcept;

/** The same properties read from and written on a step node itself: for a loop over a voice's
    steps (voiceStepNodes), which would otherwise find each step again by its position. Same
    ranges and defaults as the addressed forms below; an invalid node reads the default and
    takes no write. */
bool readStepTrig (const juce::ValueTree& step);
bool readStepAccent (const juce::ValueTree& step);
bool readStepRatchet (const juce::ValueTree& step);
int readStepHumanize (const juce::ValueTree& step);
int readStepProbability (const juce::ValueTree& step);
int readStepCondition (const juce::ValueTree& step);
int readStepRatioA (const juce::ValueTree& step);
int readStepRatioB (const juce::ValueTree& step);
bool readStepRatioNot (const juce::ValueTree& step);
int readStepNote (const juce::ValueTree& step);
int readStepVelocity (const juce::ValueTree& step);
int readStepLength (const juce::ValueTree& step);
ChordShape readStepIntervals (const juce::ValueTree& step);
int readStepOrigin (const juce::ValueTree& step);
int readStepHitKind (const juce::ValueTree& step);

/** "micro" of any step node, in 1/384 of a step: absent = 0, clamped to -192..191. */
int readStepMicro (const juce::ValueTree& step);

/** Writes "micro" on any step node: below -192 writes -192, 0 removes it, above 191 writes 191. */
void writeStepMicro (juce::ValueTree& step, int micro, juce::UndoManager*);

void writeStepTrig (juce::ValueTree& step, bool trig, juce::UndoManager*);
void writeStepAccent (juce::ValueTree& step, bool accent, juce::UndoManager*);
void writeStepRatchet (juce::ValueTree& step, bool ratchet, juce::UndoManager*);
void writeStepProbability (juce::ValueTree& step, int probability, juce::UndoManager*);
void writeStepCondition (juce::ValueTree& step, int condition, juce::UndoManager*);
void writeStepRatio (juce::ValueTree& step, int a, int b, juce::UndoManager*);
void writeStepRatioNot (juce::ValueTree& step, bool inverted, juce::UndoManager*);
void writeStepNote (juce::ValueTree& step, int note, juce::UndoManager*);
void writeStepVelocity (juce::ValueTree& step, int velocity, juce::UndoManager*);
void writeStepHitKind (juce::ValueTree& step, int kind, juce::UndoManager*);

bool getStepTrig (const juce::ValueTree& pattern, int voice, int n);
bool getStepAccent (const juce::ValueTree& pattern, int voice, int n);
bool getStepRatchet (const juce::ValueTree& pattern, int voice, int n);
int getStepHumanize (const juce::ValueTree& pattern, int voice, int n);      // 0..100
int getStepMicro (const juce::ValueTree& pattern, int voice, int n);         // -192..191
int getStepHue (const juce::ValueTree& pattern, int voice, int n);           // 0..359, -1 when none
int getStepProbability (const juce::ValueTree& pattern, int voice, int n);   // 0..100, default 100
int getStepCondition (const juce::ValueTree& pattern, int voice, int n);     // 0 or more
int getStepRatioA (const juce::ValueTree& pattern, int voice, int n);        // 1..8
int getStepRatioB (const juce::ValueTree& pattern, int voice, int n);        // 1..8
bool getStepRatioNot (const juce::ValueTree& pattern, int voice, int n);
int getStepNote (const juce::ValueTree& pattern, int voice, int n);          // 0..127, -1 when none
int getStepVelocity (const juce::ValueTree& pattern, int voice, int n);      // 0..127, 0 = the voice's range
int getStepLength (const juce::ValueTree& pattern, int voice, int n);        // hundredths of a step, 0..12800
ChordShape getStepIntervals (const juce::ValueTree& pattern, int voice, int n);
juce::String getStepChord (const juce::ValueTree& pattern, int voice, int n);
int getStepOrigin (const juce::ValueTree& pattern, int voice, int n);        // a StepOrigin kind

void setStepTrig (juce::ValueTree& pattern, int voice, int n, bool trig, juce::UndoManager*);
void setStepAccent (juce::ValueTree& pattern, int voice, int n, bool accent, juce::UndoManager*);
void setStepRatchet (juce::ValueTree& pattern, int voice, int n, bool ratchet, juce::UndoManager*);
void setStepHumanize (juce::ValueTree& pattern, int voice, int n, int humanize, juce::UndoManager*);
void setStepMicro (juce::ValueTree& pattern, int voice, int n, int micro, juce::UndoManager*);
void setStepHue (juce::ValueTree& pattern, int voice, int n, int hue, juce::UndoManager*);
void setStepProbability (juce::ValueTree& pattern, int voice, int n, int probability, juce::UndoManager*);
void setStepCondition (juce::ValueTree& pattern, int voice, int n, int condition, juce::UndoManager*);

/** b of 2 or more writes "ratB" (at most 8) and "ratA" (1 for a of 0 or less, at most "ratB");
    b of 1 or less removes "ratA", "ratB" and "ratNot". */
void setStepRatio (juce::ValueTree& pattern, int voice, int n, int a, int b, juce::UndoManager*);
void setStepRatioNot (juce::ValueTree& pattern, int voice, int n, bool inverted, juce::UndoManager*);
void setStepNote (juce::ValueTree& pattern, int voice, int n, int note, juce::UndoManager*);
void setStepVelocity (juce::ValueTree& pattern, int voice, int n, int velocity, juce::UndoManager*);
void setStepLength (juce::ValueTree& pattern, int voice, int n, int length, juce::UndoManager*);

/** Writes the normalised shape as text, or removes "iv" when no offset is left. */
void setStepIntervals (juce::ValueTree& pattern, int voice, int n, const ChordShape& shape, juce::UndoManager*);
void setStepChord (juce::ValueTree& pattern, int voice, int n, const juce::String& chord, juce::UndoManager*);
void setStepOrigin (juce::ValueTree& pattern, int voice, int n, int kind, juce::UndoManager*);

/** 0, 1 (plain), 2 (accented) and 5 (ratcheted) stand for the three hit flags. */
bool isValidHitKind (int kind) noexcept;

/** 0 without "trig"; else 5 with "ratchet", 2 with "accent", 1 otherwise. */
int getStepHitKind (const juce::ValueTree& pattern, int voice, int n);
inline int stepHitKind (const juce::ValueTree& pattern, int voice, int n) { return getStepHitKind (pattern, voice, n); }

/** Writes the three hit flags of a valid hit kind; anything else writes nothing. */
void setStepHitKind (juce::ValueTree& pattern, int voice, int n, int kind, juce::UndoManager*);

/** Fills out[0..count - 1] (count held within 0..128) with the hue of each of the voice's steps,
    -1 where a step has none or is missing. */
void getStepHues (const juce::ValueTree& pattern, int voice, int* out, int count);

/** Removes "micro" from every step of the voice. */
void clearVoiceMicro (juce::ValueTree& pattern, int voice, juce::UndoManager*);

/** The shape's positive offsets, 7 bits each, the first in the lowest bits: how the audio side
    receives a step's intervals. No allocation. */
std::uint64_t packIntervals (const ChordShape& shape) noexcept;

/** Reads 7-bit offsets up to the first zero group; not re-sorted. No allocation. */
ChordShape unpackIntervals (std::uint64_t bits) noexcept;
