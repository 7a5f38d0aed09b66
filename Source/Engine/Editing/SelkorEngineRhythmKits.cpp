/*
 * Lays drum kits over the rhythm pattern, finds the kit a pattern matches and fits the voices'
 * notes to the drum note map. selectRhythmKit stores the choice in the user settings, has
 * editableRhythmTree complete the pattern, then passes the kit to applyVoiceLayout, which moves
 * voice content along with its instrument and redirects macros. editableRhythmTree in turn calls
 * seedRhythmFromKit, which fills a pattern without voices from the kit named in the settings.
 * Pattern changes are made with undo, and the rebuilt pattern is published once its tree is
 * complete.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/DrumNoteMaps.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmKits.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"

#include <algorithm>
#include <map>

namespace
{
    namespace ids = selkor::ids;

    constexpr const char* rhythmKitLaneNames[] { "trigger", "accent", "ratchet", "humanize" };

    // Gives nullptr for an index outside the table, including the -1 that stands for no kit, so
    // callers must check the index or the pointer before reading a field.
    const Service::RhythmKit* rhythmKitAt (int kit)
    {
        const auto& table = Service::rhythmKitTable();
        return kit >= 0 && kit < (int) table.size() ? &table[(size_t) kit] : nullptr;
    }

    juce::StringArray rhythmKitTexts (const Service::VoiceTexts& texts)
    {
        juce::StringArray result;

        for (const auto* text : texts)
            result.add (text);

        return result;
    }

    /** The voice number after "L" ("L3" gives 3); -1 unless the rest is one or two digits. */
    int rhythmKitLaneNumber (const juce::String& field)
    {
        if (! field.startsWithIgnoreCase ("L"))
            return -1;

        const auto digits = field.substring (1);

        // Without this test getIntValue would turn a malformed field into a number. "L12" gives
        // 12, while "L", "L123" and "L1x" give -1. "L0" passes as 0, so the caller still has to
        // check the range.
        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
            return -1;

        return digits.getIntValue();
    }

    /** The fields of a macro target between its ":"s, empty ones kept. */
    juce::StringArray rhythmKitTargetFields (const juce::String& target)
    {
        juce::StringArray fields;
        auto rest = target;

        // "RHYTHM:L3::x" gives "RHYTHM", "L3", "" and "x". What follows the last colon is added
        // after the loop, so a text without a colon gives one field and "a:" gives "a" and "".
        for (auto colon = rest.indexOfChar (':'); colon >= 0; colon = rest.indexOfChar (':'))
        {
            fields.add (rest.substring (0, colon));
            rest = rest.substring (colon + 1);
        }

        fields.add (rest);
        return fields;
    }
}

int SelkorEngine::rhythmKitCount() const
{
    return (int) Service::rhythmKitTable().size();
}

juce::String SelkorEngine::rhythmKitName (int kit) const
{
    const auto* record = rhythmKitAt (kit);
    return record != nullptr ? juce::String (record->name) : juce::String();
}

// Looks up the kit by the name stored in the user settings, not by index, so a reordered table
// still finds it. Gives -1 when there is no settings file, no stored name or no kit of that name.
int SelkorEngine::namedRhythmKit()
{
    const auto* file = settings.getUserSettings();

    if (file == nullptr || ! file->containsKey ("rhythm/map"))
        return -1;

    const auto name = file->getValue ("rhythm/map");

    for (int kit = 0; kit < rhythmKitCount(); ++kit)
        if (name == rhythmKitName (kit))
            return kit;

    return -1;
}

int SelkorEngine::currentRhythmKit()
{
    const auto map = getDrumNoteMap();

    // Without a rhythm tree there are no voices to compare, so the stored kit name decides,
    // provided its note map is the one in use. With a tree the stored name is ignored and the
    // first kit with the same note map and voice layout wins.
    if (! rhythmTree().isValid())
    {
        const auto named = namedRhythmKit();
        return named >= 0 && rhythmKitAt (named)->noteMap == map ? named : -1;
    }

    for (int kit = 0; kit < rhythmKitCount(); ++kit)
        if (rhythmKitAt (kit)->noteMap == map && voicesMatchLayout (rhythmKitTexts (rhythmKitAt (kit)->instruments)))
            return kit;

    return -1;
}

bool SelkorEngine::voicesMatchLayout (const juce::StringArray& instruments)
{
    const auto rhythm = rhythmTree();

    if (! rhythm.isValid())
        return false;

    // The order must be the identity as well: the right instruments in rearranged rows do not
    // match. A list shorter than the voice count reads as empty names past its end.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
        if (::getVoiceInstrument (rhythm, voice) != instruments[voice] || getVoiceOrder (rhythm, voice) != voice)
            return false;

    return true;
}

void SelkorEngine::selectRhythmKit (int kit)
{
    const auto* record = rhythmKitAt (kit);

    if (record == nullptr)
        return;

    // Written before editableRhythmTree runs, because seedRhythmFromKit reads "rhythm/map": a
    // pattern that has no voices yet is then seeded from the kit just chosen.
    if (auto* file = settings.getUserSettings())
    {
        file->setValue ("rhythm/notemap", record->noteMap);
        file->setValue ("rhythm/map", juce::String (record->name));
    }

    // Called for its effect, ahead of beginAction, so that building a missing or incomplete
    // pattern is not part of the "rhythm-map" action.
    editableRhythmTree();
    undoManager.beginAction ("rhythm-map", record->name);

    VoiceLayout layout;
    layout.instruments = rhythmKitTexts (record->instruments);
    layout.labels = rhythmKitTexts (record->labels);

    for (const auto note : record->notes)
        layout.notes.add (note);

    layout.voicesInUse = record->voicesInUse;
    layout.resetNotes = true;
    // The empty action id keeps applyVoiceLayout from beginning a second action inside the one
    // begun above.
    applyVoiceLayout (layout, {});
}

void SelkorEngine::applyVoiceLayout (const VoiceLayout& layout, const juce::String& actionId)
{
    if (layout.instruments.isEmpty())
        return;

    const juce::ScopedLock lock (crossThread.laneLock);
    auto rhythm = editableRhythmTree();

    // During an open gesture no action is begun, and the layout's changes go into that gesture.
    if (actionId.isNotEmpty() && ! undoManager.isGestureOpen())
        undoManager.beginAction (actionId, {});

    auto* undo = &undoManager;
    std::array<juce::String, numRhythmVoices> oldInstruments;
    std::array<juce::String, numRhythmVoices> newInstruments;
    // Holds copies because the rows are rewritten in place. If the instruments of rows 0 and 1
    // swap, writing row 0 destroys the content row 1 is about to need.
    std::map<juce::String, juce::ValueTree> saved;

    // A voice's content follows its instrument; of two voices with one name the lower wins.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        oldInstruments[(size_t) voice] = ::getVoiceInstrument (rhythm, voice);
        newInstruments[(size_t) voice] = layout.instruments[voice];

        if (oldInstruments[(size_t) voice].isNotEmpty() && saved.count (oldInstruments[(size_t) voice]) == 0)
            saved[oldInstruments[(size_t) voice]] = getVoice (rhythm, voice).createCopy();
    }

    const auto length = juce::jlimit (0, Sequencer::maxSteps, ::getPatternSteps (rhythm));
    const auto map = getDrumNoteMap();

    for (int j = 0; j < numRhythmVoices; ++j)
    {
        auto voiceNode = getVoice (rhythm, j);

        if (! voiceNode.isValid())
            continue;

        const auto& name = newInstruments[(size_t) j];
        const auto found = saved.find (name);
        const auto hasCopy = name.isNotEmpty() && found != saved.end();

        if (hasCopy)
        {
            const auto& copy = found->second;

            for (int i = 0; i < copy.getNumProperties(); ++i)
            {
                const auto property = copy.getPropertyName (i);

                // These three belong to the row, not to the content that moves: index stays as it
                // is, and instrument and order are written further down.
                if (property != ids::index && property != ids::order && property != ids::instrument)
                    voiceNode.setProperty (property, copy.getProperty (property), undo);
            }

            voiceNode.removeAllChildren (undo);

            for (const auto& child : copy)
                voiceNode.appendChild (child.createCopy(), undo);
        }
        else
        {
            // An instrument the old layout did not have starts with cleared triggers, accents and
            // ratchets. A length of 0 leaves nothing to clear.
            for (int step = 0; step < length; ++step)
            {
                setStepTrig (rhythm, j, step, false, undo);
                setStepAccent (rhythm, j, step, false, undo);
                setStepRatchet (rhythm, j, step, false, undo);
            }

            setVoiceHidden (rhythm, j, false, undo);
        }

        ::setVoiceInstrument (rhythm, j, name, undo);

        // With the names "BD", "", "SD", "" and no labels, row 1 becomes "AUX1" and row 3, having
        // one empty name before it, "AUX2".
        auto label = layout.labels[j];

        // Unnamed voices read "AUX1", "AUX2" ... in voice order.
        if (name.isEmpty() && label.isEmpty())
            label = "AUX" + juce::String (1 + std::count (newInstruments.begin(), newInstruments.begin() + j, juce::String()));

        ::setVoiceLabel (rhythm, j, label, undo);

        const auto nameTakenBefore = std::find (newInstruments.begin(), newInstruments.begin() + j, name)
                                     != newInstruments.begin() + j;
        // A note set by hand survives only when the layout does not reset notes, and only in the
        // first row with that name. Later rows of the same name get the layout's or the map's note
        // and lose the noteSet flag.
        const auto keepNote = ! layout.resetNotes && hasCopy && ! nameTakenBefore
                              && readFlagProperty (found->second, ids::noteSet);

        if (! keepNote)
        {
            const auto layoutNote = j < layout.notes.size() ? layout.notes[j] : -1;
            ::setVoiceNote (rhythm, j, layoutNote >= 0 ? layoutNote : Service::drumNoteInMap (map, name), undo);
            setVoiceNoteSet (rhythm, j, false, undo);
        }

        setVoiceOrder (rhythm, j, j, undo);
    }

    for (int k = 0; k < numRhythmVoices; ++k)
    {
        const auto instrument = ::getVoiceInstrument (rhythm, k);
        // Runs after the content has moved, since a copied voice may bring its old hidden flag
        // along. A negative voicesInUse sets no limit; with 10, the rows from index 10 up are
        // hidden.
        const auto hidden = (layout.voicesInUse >= 0 && k >= layout.voicesInUse) || instrument.isEmpty()
                            || instrument.startsWithIgnoreCase ("AUX");
        setVoiceHidden (rhythm, k, hidden, undo);
    }

    // Macros aimed at a rhythm voice follow its instrument to its new row.
    auto state = parameters.state;
    auto* file = settings.getUserSettings();

    for (int macro = 1; macro <= CachedStateValues::numMacros; ++macro)
    {
        auto node = state.getChildWithProperty (ids::id, macroParameterId (macro));

        if (! node.isValid())
            continue;

        const auto fields = rhythmKitTargetFields (node.getProperty (ids::target, configuration.thresholdIds[macro - 1]).toString());

        if (fields.size() <= 3 || ! fields[0].equalsIgnoreCase ("RHYTHM"))
            continue;

        const auto lane = rhythmKitLaneNumber (fields[1]);

        // Lanes in macro targets count from 1 and the arrays from 0. The range test must come
        // first, because it guards the array index.
        if (lane < 1 || lane > numRhythmVoices || oldInstruments[(size_t) (lane - 1)].isEmpty())
            continue;

        const auto moved = std::find (newInstruments.begin(), newInstruments.end(), oldInstruments[(size_t) (lane - 1)]);
        // An instrument moving from row index 2 to 0 turns "L3" into "L1". When it is gone, moved
        // is the end iterator and newLane is one past the last voice, which the next test
        // discards.
        const auto newLane = (int) (moved - newInstruments.begin()) + 1;

        if (moved == newInstruments.end() || newLane == lane)
            continue;

        const auto target = "RHYTHM:L" + juce::String (newLane) + ":" + fields[2] + ":" + fields[3];
        node.setProperty (ids::target, target, undo);

        const auto label = node.getProperty (ids::label).toString();
        // The trailing space keeps lane 1 from matching a label that begins with "L12 ". Labels
        // without this lead are left alone.
        const auto oldLead = "L" + juce::String (lane) + " ";
        const auto relabel = label.startsWith (oldLead);

        if (relabel)
            node.setProperty (ids::label, "L" + juce::String (newLane) + " " + label.substring (oldLead.length()), undo);

        if (file != nullptr)
        {
            file->setValue (macroSettingsKey (macro, "/target"), target);

            if (relabel)
                file->setValue (macroSettingsKey (macro, "/label"), node.getProperty (ids::label).toString());
        }
    }

    // Comes after the last tree write, so the published pattern has the final rows, notes and
    // hidden flags.
    publishRhythmPattern (-1);
    syncRhythmVoices();
    crossThread.viewChangedPending.store (true);
}

juce::ValueTree SelkorEngine::editableRhythmTree()
{
    auto state = parameters.state;
    auto rhythm = state.getChildWithName (ids::rhythm);

    if (! rhythm.isValid())
    {
        rhythm = juce::ValueTree (ids::rhythm);
        state.appendChild (rhythm, &undoManager);
    }

    const auto stored = ::getPatternSteps (rhythm);
    // A stored count of 0 or less falls back to configuration.steps, and the result is held
    // between 1 and Sequencer::maxSteps.
    const auto length = juce::jlimit (1, Sequencer::maxSteps, stored > 0 ? stored : configuration.steps);

    // A pattern that already has the full shape is returned without being written or published, so
    // calling this again costs no undo entry.
    if (rhythmPatternHasShape (rhythm, numRhythmVoices, length))
        return rhythm;

    // Has to precede the normalising below, which creates voices: seeding is refused once voice 0
    // exists. The result can be ignored, because normalising runs either way and completes what
    // the kit did not supply.
    seedRhythmFromKit (rhythm, length);

    const auto& instruments = Service::defaultRhythmInstruments (getRhythmTrainingSet()[0]);
    const auto map = getDrumNoteMap();
    std::array<int, numRhythmVoices> notes {};

    for (size_t voice = 0; voice < notes.size(); ++voice)
        notes[voice] = Service::drumNoteInMap (map, instruments[voice]);

    normaliseRhythmPattern (rhythm, numRhythmVoices, length, notes.data(), &undoManager, rhythmKitLaneNames,
                           (int) std::size (rhythmKitLaneNames), instruments.data());
    applyVoiceSettingsToPattern (rhythm);
    publishRhythmPattern (-1);
    return rhythm;
}

bool SelkorEngine::seedRhythmFromKit (juce::ValueTree rhythm, int stepCount)
{
    const auto kit = namedRhythmKit();

    if (! rhythm.isValid() || stepCount <= 0 || getVoice (rhythm, 0).isValid() || kit < 0)
        return false;

    const auto& record = *rhythmKitAt (kit);
    std::array<int, numRhythmVoices> notes {};

    // A negative note in the kit record means it names none, and the note is then looked up from
    // the instrument.
    for (size_t voice = 0; voice < notes.size(); ++voice)
        notes[voice] = record.notes[voice] >= 0 ? record.notes[voice] : drumNoteForInstrument (record.instruments[voice]);

    normaliseRhythmPattern (rhythm, numRhythmVoices, stepCount, notes.data(), &undoManager, rhythmKitLaneNames,
                           (int) std::size (rhythmKitLaneNames), record.instruments.data());

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        if (juce::String (record.labels[(size_t) voice]).isNotEmpty())
            ::setVoiceLabel (rhythm, voice, record.labels[(size_t) voice], &undoManager);

        if (record.voicesInUse >= 0 && voice >= record.voicesInUse)
            setVoiceHidden (rhythm, voice, true, &undoManager);
    }

    return true;
}

void SelkorEngine::applyNoteMap (juce::ValueTree rhythm, juce::UndoManager* undo)
{
    if (! rhythm.isValid())
        return;

    // ValueTree equality compares the underlying node, not the content, so a copy of the live
    // rhythm is not current. Its notes are changed without touching the running sequencer.
    const auto isCurrent = rhythm == parameters.state.getChildWithName (ids::rhythm);
    const auto map = getDrumNoteMap();
    auto changed = false;

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        // Voices whose note was set by hand are passed over, so a change of map does not overwrite
        // them.
        if (! getVoice (rhythm, voice).isValid() || getVoiceNoteSet (rhythm, voice))
            continue;

        const auto instrument = ::getVoiceInstrument (rhythm, voice);
        // The kit's own note for this voice comes first; the map's general entry for the
        // instrument is asked only when that gives a negative number.
        auto note = Service::kitNoteForVoice (rhythm, map, voice, instrument);

        if (note < 0)
            note = Service::drumNoteForAbbreviation (map, instrument);

        // An instrument the map does not list keeps the note it has.
        if (note < 0 || note == ::getVoiceNote (rhythm, voice))
            continue;

        ::setVoiceNote (rhythm, voice, note, undo);
        changed = true;

        if (isCurrent)
            rhythmSequencer.voices[(size_t) voice].settings[RhythmVoiceRecord::note].exchange (note);
    }

    // Done once after the loop, and only when a note of the live pattern really changed.
    if (isCurrent && changed)
        syncRhythmVoices();
}
