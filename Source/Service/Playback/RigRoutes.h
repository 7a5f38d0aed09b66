#pragma once

#include "Selkor.h"

/** Where the rhythm voices and the lines (melodic line "A", melodic line "B" and the chord part
    "C") are sent in each of the user's rigs, and the per-line flag that hands a line to the
    connected device.

    A voice keeps one "setup" per rig under its "routing" child; a line keeps its setups under
    its "device" node (keyed by "id") in the root's "melodicRouting". Rig names and line ids
    compare exactly, case-sensitively; an empty one never matches. Readers resolve a route with
    the caller's fallbacks; writes go through the undo manager passed in, which may be null.
    Message thread only. */

struct VoiceRoute
{
    juce::String device;
    juce::String part;
    std::int32_t channel = 1;  // 1..16
    std::int32_t note = -1;    // a MIDI note, or the caller's fallback
};

struct RigPart
{
    juce::String device;
    juce::String part;
    std::int32_t channel = 1;  // 1..16
};

/** The voice's "routing", appended when missing; invalid when the voice does not exist. */
juce::ValueTree getOrCreateVoiceRouting (juce::ValueTree& pattern, int voice, juce::UndoManager*);

/** The voice's first setup for the rig; invalid when there is none or the rig name is empty. */
juce::ValueTree findVoiceRouteSetup (const juce::ValueTree& pattern, int voice, const juce::String& rig);
juce::ValueTree getOrCreateVoiceRouteSetup (juce::ValueTree& pattern, int voice, const juce::String& rig,
                                            juce::UndoManager*);

/** The voice's route in the rig: the setup's device, part, channel (clamped to 1..16) and note
    (when in 0..127), with the fallbacks (the channel clamped) where the setup has none. */
VoiceRoute resolveVoiceRoute (const juce::ValueTree& pattern, int voice, const juce::String& rig, int fallbackChannel,
                              int fallbackNote);

/** Writes the voice's setup for the rig; a note outside 0..127 removes the stored one. Nothing
    for an empty rig name. */
void setVoiceRoute (juce::ValueTree& pattern, int voice, const juce::String& rig, const juce::String& device,
                    const juce::String& part, int channel, int note, juce::UndoManager*);

/** Removes the voice's first setup for the rig; false when there was none. */
bool removeVoiceRoute (juce::ValueTree& pattern, int voice, const juce::String& rig, juce::UndoManager*);

juce::ValueTree getOrCreateMelodicRouting (juce::ValueTree& state, juce::UndoManager*);

/** The line's "device" node; invalid when there is none or the id is empty. */
juce::ValueTree findRoutingDevice (const juce::ValueTree& state, const juce::String& id);
juce::ValueTree getOrCreateRoutingDevice (juce::ValueTree& state, const juce::String& id, juce::UndoManager*);

juce::ValueTree findRoutingSetup (const juce::ValueTree& state, const juce::String& id, const juce::String& rig);
juce::ValueTree getOrCreateRoutingSetup (juce::ValueTree& state, const juce::String& id, const juce::String& rig,
                                         juce::UndoManager*);

/** The line's part in the rig, with the fallback channel (clamped to 1..16) where it has none. */
RigPart readRigPart (const juce::ValueTree& state, const juce::String& id, const juce::String& rig, int fallbackChannel);
void setRigPart (juce::ValueTree& state, const juce::String& id, const juce::String& rig, const juce::String& device,
                 const juce::String& part, int channel, juce::UndoManager*);
bool removeRigPart (juce::ValueTree& state, const juce::String& id, const juce::String& rig, juce::UndoManager*);

/** Whether the connected device plays the line itself. */
bool isLineDeviceOwned (const juce::ValueTree& state, const juce::String& id);
/** The same, read from the root's "melodicRouting" child (invalid when the root has none). */
bool isLineDeviceOwnedIn (const juce::ValueTree& melodicRouting, const juce::String& id);

/** Writes the flag (true creates the line's node, false only removes the flag); nothing when it
    already holds that value. */
void setLineDeviceOwned (juce::ValueTree& state, const juce::String& id, bool owned, juce::UndoManager*);
