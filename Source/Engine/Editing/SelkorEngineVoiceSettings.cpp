/*
 * Reads and changes the settings of the rhythm voices and the rhythm part, and picks the colours
 * they are drawn in. A value can live in up to three places: the user settings, the pattern tree
 * and an atomic live copy that playback reads. Readers fall back from one source to the next and
 * end in a default, while writers check the range, then update the places that apply and flag the
 * caches or panels that depend on them. Writers that take an "open" flag start a new undo action
 * only when it is set, so several changes can share one.
 */
#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/DrumNoteMaps.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmKits.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

namespace
{
    namespace ids = selkor::ids;

    constexpr int voiceSettingsDefaultChannel = 16;
    constexpr int voiceSettingsDefaultHue = 125;

    // The chord part's colour: a voice frozen from the chords takes its hue.
    const juce::Colour voiceSettingsChordColour { (juce::uint8) 165, (juce::uint8) 99, (juce::uint8) 240 };

    // Guards every direct index into the live voices and the instrument tables, which do no range
    // check of their own.
    bool isRhythmVoiceNumber (int voice) noexcept
    {
        return voice >= 0 && voice < Sequencer::numRhythmVoices;
    }

    int hueOfColour (juce::Colour colour)
    {
        // The hue is a fraction of the circle, and rounding can give 360; the remainder brings
        // that back to 0. The chord colour above comes out at 268.
        return juce::roundToInt (colour.getHue() * 360.0f) % 360;
    }

    /** The hue checks both hue setters make; an empty text when the hue may be written. */
    juce::String hueRefusal (int voice, int hue, const char* ownHueWord, const char* takerWord)
    {
        // The checks run in order and the first failure supplies the text. -1 passes them all,
        // since it removes an own hue and so can't clash with the accent.
        if (! isRhythmVoiceNumber (voice))
            return "No rhythm voice " + juce::String (voice);

        if (hue < -1 || hue > 359)
            return juce::String ("A hue is 0 to 359, or -1 for the ") + ownHueWord;

        if (hue >= 0 && isAccentHue (hue))
            return "Hue " + juce::String (hue) + " is the accent's amber (30 to 55), which no " + takerWord + " takes";

        return {};
    }

    bool refuseHue (const juce::String& reason, juce::String* message)
    {
        // The message is optional. The constant false lets a setter refuse and explain in a single
        // return.
        if (message != nullptr)
            *message = reason;

        return false;
    }

    /** One end of a voice's velocity range: its setting, its property and its live copy. */
    struct VoiceVelocityBound
    {
        // The voice number is appended to the prefix, so the low end of voice 3 is stored under
        // "rhythm/vlo/3".
        const char* settingPrefix;
        // A reference, so the identifier has to live as long as the table entry that names it.
        const juce::Identifier& property;
        int defaultVelocity;
        RhythmVoiceRecord::Setting liveSetting;
        // The tree setter for this end of the range, which lets one reader and one writer serve
        // both ends.
        void (*write) (juce::ValueTree&, int, int, juce::UndoManager*);
    };

    const VoiceVelocityBound voiceSettingsLowBound { "rhythm/vlo/", ids::velLow, 80, RhythmVoiceRecord::velocityLow,
                                                     ::setVoiceVelocityLow };
    const VoiceVelocityBound voiceSettingsHighBound { "rhythm/vhi/", ids::velHigh, 110, RhythmVoiceRecord::velocityHigh,
                                                      ::setVoiceVelocityHigh };

    int rememberedVelocity (const juce::PropertySet* file, const VoiceVelocityBound& bound, int voice)
    {
        // Covers both a missing settings file and a missing entry; either way the bound's default
        // is returned.
        return file != nullptr ? file->getIntValue (bound.settingPrefix + juce::String (voice), bound.defaultVelocity)
                               : bound.defaultVelocity;
    }

    // The pattern's value counts when there is a pattern, otherwise the remembered one. The result
    // is limited to 1 to 127 at the end, so an odd stored number, such as 0 from an edited file,
    // never comes out as a silent note.
    int readVoiceVelocity (SelkorEngine& engine, const VoiceVelocityBound& bound, int voice)
    {
        const auto rhythm = engine.rhythmTree();
        const auto velocity = rhythm.isValid() && isRhythmVoiceNumber (voice)
                                  ? (int) getVoice (rhythm, voice).getProperty (bound.property, bound.defaultVelocity)
                                  : rememberedVelocity (engine.settings.getUserSettings(), bound, voice);
        return juce::jlimit (1, 127, velocity);
    }

    /** Remembered in the settings even without a rhythm node, so the next node takes it. */
    void writeVoiceVelocity (SelkorEngine& engine, const VoiceVelocityBound& bound, int voice, int velocity)
    {
        if (! isRhythmVoiceNumber (voice))
            return;

        velocity = juce::jlimit (1, 127, velocity);

        if (auto* file = engine.settings.getUserSettings())
            file->setValue (bound.settingPrefix + juce::String (voice), velocity);

        auto rhythm = engine.rhythmTree();

        if (! rhythm.isValid())
            return;

        // Written without the undo manager, so a velocity range change can't be undone.
        bound.write (rhythm, voice, velocity, nullptr);
        // Playback reads this copy, so the new velocity counts without publishing the whole
        // pattern.
        engine.rhythmSequencer.voices[(size_t) voice].settings[(size_t) bound.liveSetting].exchange (velocity);
    }
}

//==============================================================================
// Readers.

int SelkorEngine::getRhythmChannelSetting()
{
    // 0 is a valid setting here and means that the rhythm part has no channel.
    if (auto* file = settings.getUserSettings())
        return juce::jlimit (0, 16, file->getIntValue ("rhythm/channel", voiceSettingsDefaultChannel));

    return voiceSettingsDefaultChannel;
}

int SelkorEngine::getRhythmPartChannel()
{
    // The remembered setting is handed over as the fallback for a tree that holds no channel.
    return ::getRhythmChannel (rhythmTree(), getRhythmChannelSetting());
}

int SelkorEngine::getVoiceVelocityLow (int voice) { return readVoiceVelocity (*this, voiceSettingsLowBound, voice); }
int SelkorEngine::getVoiceVelocityHigh (int voice) { return readVoiceVelocity (*this, voiceSettingsHighBound, voice); }

int SelkorEngine::getVoiceNote (int voice)
{
    if (isRhythmVoiceNumber (voice))
    {
        const auto live = rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::note].load();

        // A negative live note means that none is set, and the slower lookup through the tree, kit
        // and note map takes over.
        if (live >= 0)
            return live;
    }

    return storedOrMappedVoiceNote (voice);
}

// Tries three sources in order: the note stored in the pattern, the note the kit gives this voice,
// and the plain note map entry for its instrument. It returns -1 for an unknown voice or one
// without an instrument.
int SelkorEngine::storedOrMappedVoiceNote (int voice)
{
    if (! isRhythmVoiceNumber (voice))
        return -1;

    const auto rhythm = rhythmTree();

    if (rhythm.isValid())
    {
        const auto stored = ::getVoiceNote (rhythm, voice);

        if (stored >= 0)
            return stored;
    }

    const auto instrument = getVoiceInstrument (voice);

    if (instrument.isEmpty())
        return -1;

    const auto kitNote = Service::kitNoteForVoice (rhythm, getDrumNoteMap(), voice, instrument);
    return kitNote >= 0 ? kitNote : drumNoteForInstrument (instrument);
}

bool SelkorEngine::isVoiceNoteSet (int voice)
{
    return getVoiceNoteSet (rhythmTree(), voice);
}

std::pair<int, int> SelkorEngine::voiceNoteRange (int) const
{
    return { 0, 127 };
}

// The leading :: is needed here and below. Inside a member function the plain name would find the
// member of the same name and not the pattern function that takes the tree.
int SelkorEngine::getVoiceSteps (int voice) { return ::getVoiceSteps (rhythmTree(), voice); }
int SelkorEngine::getVoiceSwing (int voice) { return ::getVoiceSwing (rhythmTree(), voice); }
int SelkorEngine::getVoiceNudge (int voice) { return ::getVoiceNudge (rhythmTree(), voice); }

int SelkorEngine::getVoiceHue (int voice)
{
    const auto own = ::getVoiceHue (rhythmTree(), voice);
    // A negative own hue means that none was chosen, so the voice shows the hue of its
    // instrument's family.
    return own >= 0 ? own : instrumentFamilyHue (getVoiceInstrument (voice));
}

bool SelkorEngine::voiceHasOwnHue (int voice)
{
    return ::getVoiceHue (rhythmTree(), voice) >= 0;
}

int SelkorEngine::getStepHue (int voice, int step)
{
    // The raw value, negative when the step has no colour. Unlike the voice hue there is no
    // fallback here, and stepHasOwnHue depends on that.
    return ::getStepHue (rhythmTree(), voice, step);
}

bool SelkorEngine::stepHasOwnHue (int voice, int step)
{
    return getStepHue (voice, step) >= 0;
}

juce::String SelkorEngine::getVoiceInstrument (int voice)
{
    const auto voiceNode = getVoice (rhythmTree(), voice);

    // Tests for the property and not for a non-empty text, so an instrument stored as empty hides
    // the kit's and leaves the voice without one.
    if (voiceNode.hasProperty (ids::instrument))
        return voiceNode.getProperty (ids::instrument).toString();

    // The two tables below are indexed by voice, so a bad number has to stop here.
    if (! isRhythmVoiceNumber (voice))
        return {};

    const auto kit = namedRhythmKit();

    // A negative kit index means that no named kit is in use, and the default instruments apply.
    if (kit >= 0)
        return Service::rhythmKitTable()[(size_t) kit].instruments[(size_t) voice];

    return Service::defaultRhythmInstruments()[(size_t) voice];
}

juce::String SelkorEngine::getVoiceDisplayName (int voice)
{
    const auto label = getVoiceLabel (rhythmTree(), voice);
    return label.isNotEmpty() ? label : getVoiceInstrument (voice);
}

int SelkorEngine::drumNoteForInstrument (const juce::String& name)
{
    return Service::drumNoteInMap (getDrumNoteMap(), name);
}

juce::String SelkorEngine::drumNoteMapName (int map) const
{
    return Service::drumNoteMapName (map);
}

int SelkorEngine::getDrumNoteMap()
{
    if (auto* file = settings.getUserSettings())
        return juce::jlimit (0, 3, file->getIntValue ("rhythm/notemap", 0));

    return 0;
}

juce::String SelkorEngine::getRhythmStyleSetting()
{
    if (auto* file = settings.getUserSettings())
        return file->getValue ("rhythm/style", "all");

    return "all";
}

juce::String SelkorEngine::getRhythmTrainingSet()
{
    const auto* file = settings.getUserSettings();
    // "X" stands for "no training set" and is also the answer when there is no settings file.
    const auto stored = file != nullptr ? file->getValue ("rhythm/trainset", "X") : juce::String ("X");

    // Only the exact letters count: a hand-edited "b" is no training set.
    return juce::StringArray { "A", "B", "C", "D" }.contains (stored) ? stored : juce::String ("X");
}

bool SelkorEngine::isClockOutPort (const juce::String& portName) const
{
    return configuration.clockOutputPorts.contains (portName);
}

//==============================================================================
// Writers.

void SelkorEngine::setRhythmChannel (int channel)
{
    channel = juce::jlimit (0, 16, channel);

    // Remembered before the tree is checked, so the choice survives when there is no pattern yet;
    // applyVoiceSettingsToPattern puts it into a pattern later.
    if (auto* file = settings.getUserSettings())
        file->setValue ("rhythm/channel", channel);

    auto rhythm = rhythmTree();

    if (! rhythm.isValid())
        return;

    ::setRhythmChannel (rhythm, channel, nullptr);
    // Channel 0 is "none": the scheduler plays no voice that lacks a channel of its own.
    rhythmSequencer.rhythmChannel.exchange (channel);
    // A different rhythm channel can change which channels are in use, so the mask is worked out
    // again after the live channel is set.
    updateUsedChannelMask (-1);
}

void SelkorEngine::setVoiceVelocityLow (int voice, int velocity) { writeVoiceVelocity (*this, voiceSettingsLowBound, voice, velocity); }
void SelkorEngine::setVoiceVelocityHigh (int voice, int velocity) { writeVoiceVelocity (*this, voiceSettingsHighBound, voice, velocity); }

void SelkorEngine::setVoiceNote (int voice, int note, bool noteSet)
{
    if (! isRhythmVoiceNumber (voice))
        return;

    // The note is forced into the MIDI range, so this setter can't clear a note: -1 would become
    // 0.
    note = juce::jlimit (0, 127, note);
    auto rhythm = editableRhythmTree();
    ::setVoiceNote (rhythm, voice, note, nullptr);
    setVoiceNoteSet (rhythm, voice, noteSet, nullptr);
    rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::note].exchange (note);
    syncRhythmVoices();
}

void SelkorEngine::setVoiceInstrument (int voice, const juce::String& name)
{
    if (! isRhythmVoiceNumber (voice))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    // The undo name is built before the change, so it shows the old display name followed by the
    // new instrument.
    undoManager.beginAction ("rhythm-lane-instrument", getVoiceDisplayName (voice) + " " + name);

    auto rhythm = editableRhythmTree();
    // The new instrument brings its own note from the current map. The voice's earlier note is
    // replaced, and the "note set" mark is cleared because the user did not pick this one.
    const auto note = drumNoteForInstrument (name);
    ::setVoiceInstrument (rhythm, voice, name, &undoManager);
    ::setVoiceNote (rhythm, voice, note, &undoManager);
    setVoiceNoteSet (rhythm, voice, false, &undoManager);
    rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::note].exchange (note);
    syncRhythmVoices();
}

// The text is trimmed before it is stored, so one made of blanks becomes an empty label, and
// getVoiceDisplayName goes back to the instrument name.
void SelkorEngine::setVoiceLabel (int voice, const juce::String& text)
{
    if (! isRhythmVoiceNumber (voice))
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    undoManager.beginAction ("rhythm-lane-label", text);

    auto rhythm = editableRhythmTree();
    ::setVoiceLabel (rhythm, voice, text.trim(), &undoManager);
}

bool SelkorEngine::setVoiceHue (int voice, int hue, juce::String* message, bool open)
{
    if (const auto reason = hueRefusal (voice, hue, "voice family's own", "voice"); reason.isNotEmpty())
        return refuseHue (reason, message);

    // With "open" false no new undo action is started, so the change joins whatever action is
    // current. The same holds for the other setters with this flag.
    if (open)
        undoManager.beginAction ("rhythm-voice-hue", hue < 0 ? getVoiceDisplayName (voice) + " family"
                                                             : getVoiceDisplayName (voice) + " " + juce::String (hue));

    auto rhythm = editableRhythmTree();

    if (! rhythm.isValid())
        return refuseHue ("No rhythm pattern", message);

    // Written even when unchanged: the user asked for this hue, and the step shows it.
    ::setVoiceHue (rhythm, voice, hue, &undoManager);
    crossThread.panelsRefreshPending.store (true);
    return true;
}

bool SelkorEngine::setStepHue (int voice, int step, int hue, juce::String* message, bool open)
{
    if (const auto reason = hueRefusal (voice, hue, "voice's own", "hit"); reason.isNotEmpty())
        return refuseHue (reason, message);

    auto rhythm = rhythmTree();

    if (! rhythm.isValid())
        return refuseHue ("No rhythm pattern", message);

    // The message gives the step as the caller passed it, counted from 0, while the undo name
    // below counts from 1.
    if (step < 0 || step >= std::min (getPatternLength(), Sequencer::maxSteps))
        return refuseHue ("No step " + juce::String (step) + " in the rhythm pattern", message);

    // An unchanged hue counts as success but leaves no undo step, unlike the voice hue, which is
    // written every time.
    if (::getStepHue (rhythm, voice, step) == hue)
        return true;

    if (open)
        undoManager.beginAction ("rhythm-step-hue", getVoiceDisplayName (voice) + " step " + juce::String (step + 1)
                                                        + (hue < 0 ? juce::String (" voice") : " " + juce::String (hue)));

    ::setStepHue (rhythm, voice, step, hue, &undoManager);
    crossThread.panelsRefreshPending.store (true);
    return true;
}

void SelkorEngine::setVoiceSwing (int voice, int swing, bool open)
{
    auto rhythm = rhythmTree();

    if (! isRhythmVoiceNumber (voice) || ! rhythm.isValid())
        return;

    if (open)
        undoManager.beginAction ("rhythm-voice-swing", getVoiceDisplayName (voice) + " " + juce::String (swing));

    ::setVoiceSwing (rhythm, voice, swing, &undoManager);
    // Read back from the tree instead of copying the argument, so the live value equals what the
    // pattern setter really stored.
    rhythmSequencer.voices[(size_t) voice].voiceSwing.exchange (::getVoiceSwing (rhythm, voice));
    // Renders that work from a snapshot would go on using the old swing until it is rebuilt.
    crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::setVoiceNudge (int voice, int nudge, bool open)
{
    auto rhythm = rhythmTree();

    if (! isRhythmVoiceNumber (voice) || ! rhythm.isValid())
        return;

    if (open)
        undoManager.beginAction ("rhythm-voice-nudge", getVoiceDisplayName (voice) + " " + juce::String (nudge) + "%");

    ::setVoiceNudge (rhythm, voice, nudge, &undoManager);
    rhythmSequencer.voices[(size_t) voice].voiceNudge.exchange (::getVoiceNudge (rhythm, voice));
    crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::setVoiceSteps (int voice, int stepCount, bool open)
{
    auto rhythm = rhythmTree();

    if (! isRhythmVoiceNumber (voice) || ! rhythm.isValid())
        return;

    // 0 or less means that the voice follows the pattern; anything longer than the pattern is cut
    // to it, so 24 in a pattern of 16 becomes 16.
    const auto count = stepCount <= 0 ? 0 : std::min (stepCount, getPatternLength());

    if (open)
        undoManager.beginAction ("rhythm-voice-steps", getVoiceDisplayName (voice) + " " + juce::String (count));

    ::setVoiceSteps (rhythm, voice, count, &undoManager);
    rhythmSequencer.voices[(size_t) voice].voiceSteps.exchange (count);
    // The voice's length decides which of its steps falls on a given pattern step, so cached steps
    // are stale as well as the snapshot.
    crossThread.rhythmStepCacheDirty.store (true);
    crossThread.snapshotRebuildRequested.store (true);
}

void SelkorEngine::setDrumNoteMap (int map)
{
    map = juce::jlimit (0, 3, map);

    // Stored first, because getDrumNoteMap reads the setting: note lookups from here on must see
    // the new map. Without a pattern this is all that happens.
    if (auto* file = settings.getUserSettings())
        file->setValue ("rhythm/notemap", map);

    auto rhythm = rhythmTree();

    if (! rhythm.isValid())
        return;

    undoManager.beginAction ("rhythm-drum-map", drumNoteMapName (map));
    applyNoteMap (rhythm, &undoManager);
    publishRhythmPattern (-1);
}

void SelkorEngine::setRhythmStyleSetting (const juce::String& styleId)
{
    // An empty style is stored as "all", the same value the reader falls back to.
    if (auto* file = settings.getUserSettings())
        file->setValue ("rhythm/style", styleId.isEmpty() ? juce::String ("all") : styleId);

    crossThread.panelsRefreshPending.store (true);
}

void SelkorEngine::setRhythmTrainingSet (const juce::String& name)
{
    // Input is tidied here, so " b" is stored as "B". Anything else, such as "E" or an empty text,
    // is stored as "X".
    const auto letter = name.trim().toUpperCase();
    const auto stored = juce::StringArray { "A", "B", "C", "D" }.contains (letter) ? letter : juce::String ("X");

    if (auto* file = settings.getUserSettings())
        file->setValue ("rhythm/trainset", stored);

    crossThread.viewChangedPending.store (true);
    crossThread.panelsRefreshPending.store (true);
}

void SelkorEngine::setClockOutPort (const juce::String& portName, bool on)
{
    // Asking for the state a port already has does nothing, which avoids a needless save and a
    // reset of the input note slots, and keeps a port from being listed twice.
    if (portName.isEmpty() || isClockOutPort (portName) == on)
        return;

    if (on)
        configuration.clockOutputPorts.add (portName);
    else
        configuration.clockOutputPorts.removeString (portName);

    saveClockOutPorts();
    resetInputNoteSlots();
}

// Fills a pattern with the remembered channel, velocity ranges and mapped notes. Only the tree is
// changed, so the live copies don't follow until the pattern is published. The changes go through
// the undo manager and belong to the action the caller has open.
void SelkorEngine::applyVoiceSettingsToPattern (juce::ValueTree rhythm)
{
    if (! rhythm.isValid())
        return;

    ::setRhythmChannel (rhythm, getRhythmChannelSetting(), &undoManager);
    const auto* file = settings.getUserSettings();

    for (int voice = 0; voice < numRhythmVoices; ++voice)
        for (const auto* bound : { &voiceSettingsLowBound, &voiceSettingsHighBound })
            bound->write (rhythm, voice, rememberedVelocity (file, *bound, voice), &undoManager);

    applyNoteMap (rhythm, &undoManager);
}

//==============================================================================
// Freeze colours and the voice colours the editors draw.

int SelkorEngine::freezeStateHue (int state) const
{
    // States 1 to 4 each have a hue; 3 is the chord colour's and 4 is that of the accent derived
    // from it. Any other state gives -1, meaning no hue.
    switch (state)
    {
        case 1:  return 0;
        case 2:  return 240;
        case 3:  return hueOfColour (voiceSettingsChordColour);
        case 4:  return hueOfColour (selkor::deriveAccentColour (voiceSettingsChordColour, false));
        default: return -1;
    }
}

// Goes through the main pattern and each variant in the tree and colours frozen voices that have a
// freeze state but no hue yet.
void SelkorEngine::ensureFreezeHues (juce::ValueTree& tree)
{
    const OriginHueFunction originHue = [this] (int kind) { return freezeStateHue (kind); };

    const auto recolour = [&] (juce::ValueTree rhythm)
    {
        if (! rhythm.isValid())
            return;

        for (int voice = 0; voice < numRhythmVoices; ++voice)
        {
            const auto voiceNode = getVoice (rhythm, voice);
            const auto state = (int) voiceNode.getProperty (ids::frozen, 0);

            // A missing hue reads as 0 and marks the voice as not coloured. The null undo manager
            // keeps this repair out of the undo history.
            if (isFreezeState (state) && (int) voiceNode.getProperty (ids::freezeHue, 0) == 0)
                freezeVoice (rhythm, voice, originHue, nullptr);
        }
    };

    // A missing child comes back as an invalid tree, which recolour ignores. The loops below rely
    // on the same: a tree without variants has no children to visit.
    recolour (tree.getChildWithName (ids::rhythm));

    // Variants live under "variants" in a stored state; a bond snapshot carries them as
    // direct children.
    for (const auto& holder : { tree, tree.getChildWithName (ids::variants) })
        for (auto child : holder)
            if (child.getType().toString().startsWith ("variant:"))
                recolour (child.getChildWithName (ids::rhythm));
}

juce::Colour SelkorEngine::rhythmVoiceColour (int voice)
{
    // A negative number means no particular voice and gets the general rhythm colour.
    if (voice < 0)
        return selkor::hueColour ((float) voiceSettingsDefaultHue);

    const auto instrument = getVoiceInstrument (voice);

    // These two instrument names have fixed colours, tested first, so neither an own hue nor a
    // freeze can change them.
    if (instrument == "MONO")
        return juce::Colour (0xFFFF0000);

    if (instrument == "POLY")
        return juce::Colour (0xFFA563F0);

    const auto rhythm = rhythmTree();

    // A frozen voice's own hue is its source's; the grid shows the family it plays in.
    if (rhythm.isValid() && isFreezeState (isVoiceFrozen (rhythm, voice)))
        return selkor::hueColour ((float) instrumentFamilyHue (instrument));

    // Reached by voices that aren't frozen: their own hue if there is one, else the family's.
    return selkor::hueColour ((float) getVoiceHue (voice));
}

juce::Colour SelkorEngine::rhythmAccentColour() const
{
    // Derived from the general rhythm hue and not from any voice, so all voices share one accent
    // colour; it changes only with whether the rhythm source is a trained one.
    return selkor::deriveAccentColour (selkor::hueColour ((float) voiceSettingsDefaultHue), rhythmSourceIsTrained());
}
