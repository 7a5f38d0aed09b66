#pragma once

#include "Selkor.h"

#include <functional>

/** The properties of a rhythm voice (a "voice" under "rhythm", found by its "index"), the
    pattern's MIDI channel, the voice colours and the freezing of a melodic line or the chord
    part into a voice. A property at its default is stored by removing it wherever a setter says
    so, and every getter clamps what it reads into the property's range.

    Getters give the default when the voice is missing; setters then do nothing. Writes go
    through the undo manager passed in, which may be null. Message thread only. */

/** Freeze states stored in "frozen". */
namespace FreezeState
{
    enum Kind : int
    {
        notFrozen = 0,
        melodicA = 1,
        melodicB = 2,
        chord = 3
    };
}

/** The hue of a step origin kind, or -1 for none; supplied by the engine, which knows the
    chord colour. */
using OriginHueFunction = std::function<int (int originKind)>;

juce::String getVoiceInstrument (const juce::ValueTree& pattern, int voice);
void setVoiceInstrument (juce::ValueTree& pattern, int voice, const juce::String& instrument, juce::UndoManager*);

/** Empty text removes the label. */
juce::String getVoiceLabel (const juce::ValueTree& pattern, int voice);
void setVoiceLabel (juce::ValueTree& pattern, int voice, const juce::String& label, juce::UndoManager*);

bool isVoiceHidden (const juce::ValueTree& pattern, int voice);
void setVoiceHidden (juce::ValueTree& pattern, int voice, bool hidden, juce::UndoManager*);
bool isVoiceMuted (const juce::ValueTree& pattern, int voice);
void setVoiceMuted (juce::ValueTree& pattern, int voice, bool muted, juce::UndoManager*);
bool isVoiceDeviceOwned (const juce::ValueTree& pattern, int voice);
void setVoiceDeviceOwned (juce::ValueTree& pattern, int voice, bool owned, juce::UndoManager*);

/** The stored note unchanged (not clamped), -1 when absent. */
int getVoiceNote (const juce::ValueTree& pattern, int voice);
void setVoiceNote (juce::ValueTree& pattern, int voice, int note, juce::UndoManager*);

/** Whether the user chose the note; false removes the flag. */
bool getVoiceNoteSet (const juce::ValueTree& pattern, int voice);
void setVoiceNoteSet (juce::ValueTree& pattern, int voice, bool chosen, juce::UndoManager*);

juce::int64 getVoiceGenSeed (const juce::ValueTree& pattern, int voice);
void setVoiceGenSeed (juce::ValueTree& pattern, int voice, juce::int64 seed, juce::UndoManager*);

/** The velocity range 1..127; fallback when the voice or the property is missing. */
int getVoiceVelocityLow (const juce::ValueTree& pattern, int voice, int fallback);
void setVoiceVelocityLow (juce::ValueTree& pattern, int voice, int velocity, juce::UndoManager*);
int getVoiceVelocityHigh (const juce::ValueTree& pattern, int voice, int fallback);
void setVoiceVelocityHigh (juce::ValueTree& pattern, int voice, int velocity, juce::UndoManager*);

/** The voice's own loop length, 0 = the pattern length. */
int getVoiceSteps (const juce::ValueTree& pattern, int voice);
void setVoiceSteps (juce::ValueTree& pattern, int voice, int steps, juce::UndoManager*);

/** 0 (the global swing) or 25..75 per cent; setting 0 or less removes it. */
int getVoiceSwing (const juce::ValueTree& pattern, int voice);
void setVoiceSwing (juce::ValueTree& pattern, int voice, int swing, juce::UndoManager*);

/** -16..16 per cent of a step; setting 0 removes it. */
int getVoiceNudge (const juce::ValueTree& pattern, int voice);
void setVoiceNudge (juce::ValueTree& pattern, int voice, int nudge, juce::UndoManager*);

/** 1..16, or 0 for the pattern's channel; setting anything outside 1..16 removes it. */
int getVoiceChannel (const juce::ValueTree& pattern, int voice);
void setVoiceChannel (juce::ValueTree& pattern, int voice, int channel, juce::UndoManager*);

/** 0..359, or -1 for the family colour; setting a negative hue removes it. */
int getVoiceHue (const juce::ValueTree& pattern, int voice);
void setVoiceHue (juce::ValueTree& pattern, int voice, int hue, juce::UndoManager*);

/** The freeze state 0..3. */
int isVoiceFrozen (const juce::ValueTree& pattern, int voice);
bool getVoiceFreezeHue (const juce::ValueTree& pattern, int voice);
bool isFreezeState (int state) noexcept;

/** "rhythmChannel" clamped to 0..16; fallback when absent. */
int getRhythmChannel (const juce::ValueTree& pattern, int fallback);
void setRhythmChannel (juce::ValueTree& pattern, int channel, juce::UndoManager*);

/** The voice's own channel when it has one in 1..16, else the pattern's channel (or fallback). */
int resolveVoiceChannel (const juce::ValueTree& pattern, int voice, int fallback);

/** The hue of an instrument's family (name trimmed, any case); 125 for an unknown name. */
int instrumentFamilyHue (const juce::String& instrument);

/** True for hues that wrap into 30..55, the accent's amber, which no voice takes. */
bool isAccentHue (int hue) noexcept;

/** The voice's own hue, else its instrument family's. */
int voiceDisplayHue (const juce::ValueTree& pattern, int voice);

/** A state above 0 stores min (state, 3); otherwise thaws the voice: a frozen voice loses its
    hue and its freeze colouring, and "frozen" is removed. */
void setVoiceFrozen (juce::ValueTree& pattern, int voice, int state, juce::UndoManager*);

/** Colours a frozen voice after the generators that wrote its steps: the voice takes the hue of
    its source, and only steps from another source keep a hue of their own. Nothing when the
    voice is missing or not frozen, or originHue is empty. */
void freezeVoice (juce::ValueTree& pattern, int voice, const OriginHueFunction& originHue, juce::UndoManager*);

/** Removes "freezeHue" and the hue of every step. */
void clearFreezeColouring (juce::ValueTree& voiceNode, juce::UndoManager*);
void clearVoiceFreezeColouring (juce::ValueTree& pattern, int voice, juce::UndoManager*);

/** Prepares a voice for regeneration: removes the steps' notes, velocities, lengths, intervals,
    chords and origins, thaws it, and drops the label and channel a frozen voice was given. */
void clearVoiceStepExtras (juce::ValueTree& pattern, int voice, juce::UndoManager*);
