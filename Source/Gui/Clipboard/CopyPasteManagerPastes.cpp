/*
 * Puts clipboard content into the running instance, either as a whole preset or pattern or as one
 * piece such as a voice, phrase, chord, lane or macro. Whole pastes parse the clipboard text here
 * and hand the tree to the engine's loader. Piece pastes receive a source tree that is already
 * parsed and check source and target before touching anything. Most of them then edit the live
 * state through runPieceOfClipboard, which holds the lane lock and one undo step around the
 * change. Inside it the tree nodes come first, then the matching deviation parameters, and last
 * the publish or connect calls that let the engine pick up the result.
 */
#include "Gui/Clipboard/CopyPasteManager.h"

#include "SelkorEngine.h"
#include "Engine/Core/Labels.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"

namespace
{
    namespace ids = selkor::ids;

    // The upper bound for the padding in pasteVoice, which clamps the instance's length to 1..128
    // before it adds or removes steps.
    constexpr int pasteMaxSteps = 128;
    constexpr int pasteNumMacros = 16;
    // Indices in the lane-name table: 0..10 are the fixed lanes and 11..42 the 32 automation
    // lanes. The name lookup gives -1 for an unknown name, so a test for "less than 11" rejects
    // unknown names together with fixed lanes.
    constexpr int pasteFirstAutomationLane = 11;
    constexpr int pasteLastFixedLane = 10;

    // The voice settings that travel with a paste. A target property outside this list is left as
    // it is, so a new per-voice setting has to be added here before it is pasted.
    const juce::Identifier pastedVoiceProperties[] { ids::note, ids::instrument, ids::label, ids::genSeed, ids::velLow,
                                                     ids::velHigh, ids::voiceSteps, ids::voiceChannel, ids::frozen };

    // Serves two purposes: pasteVoice copies the parameters of these lanes, and isRhythmLaneName
    // accepts only these as targets. The names are lower case because they are compared exactly;
    // the parameter ids get their upper case in rhythmLaneParameterPrefix.
    constexpr const char* pastedRhythmLanes[] { "trigger", "accent", "ratchet", "humanize" };

    /** One piece paste: the lane lock from the opening of its transaction to the end of its
        refresh, every write inside one named step (a knob gesture's open step takes them, and
        commands the refresh calls join it), then the preset marked as modified. */
    template <typename Change>
    void runPieceOfClipboard (SelkorEngine& engine, const char* actionId, const char* hint, Change&& change)
    {
        // The lock is declared before the step, so it is destroyed after it: the undo step closes
        // while the lanes are still locked.
        const juce::ScopedLock lanes (engine.laneLock());
        const SelkorEngine::GestureUndoManager::GroupedEdit step (engine.undoManager, actionId, {});
        change (&engine.undoManager);
        // Runs while both the lock and the step are still held, and also when the change left
        // early without writing.
        engine.notifyPresetModified (hint);
    }

    /** The lane's index 0..42 in the lane-name table ("mute" .. "automat32"), -1 for another name. */
    int pasteLaneIndex (const juce::String& lane)
    {
        // Lower-casing makes the lookup ignore case, so "AUTOMAT3" and "automat3" give the same
        // index. The temporary string lives until the call has returned, which keeps the raw
        // pointer valid.
        return laneIndexOfName (LaneDefinitions::names(), lane.toLowerCase().toRawUTF8());
    }

    bool isChordDeviationLaneName (const juce::String& lane)
    {
        // An exact comparison, unlike pasteLaneIndex: a name in another case is not recognised.
        for (const auto* name : selkor::chordDeviationLaneNames)
            if (lane == name)
                return true;

        return false;
    }

    bool isRhythmLaneName (const juce::String& lane)
    {
        for (const auto* name : pastedRhythmLanes)
            if (lane == name)
                return true;

        return false;
    }

    // Macro ids count from 1, so macro 3 is "MACRO:3". Voices, by contrast, are passed around
    // counted from 0.
    juce::String pasteMacroId (int macro) { return "MACRO:" + juce::String (macro); }
}

//==============================================================================
// Whole-clipboard pastes.

juce::ValueTree CopyPasteManager::readPresetForPaste (const char* what)
{
    const auto text = clipboard->readText();

    // A cheap look at the text before any parsing. Text that fails here is only logged, whereas
    // text that passes and then cannot be used also raises a toast.
    if (! text.contains ("<?xml") || ! text.contains ("<Selkor"))
    {
        SelkorEngine::logMessage ("[paste] %s", clipboardProblem (what).toRawUTF8());
        return {};
    }

    // Parsed afresh, not from the cache: a whole paste takes the side trees out of its tree.
    auto tree = parsePreset (text);

    // A tree can parse well and still have nothing to load. One child of the four kinds is enough
    // to accept it, so a tree with a chord and no parameters passes.
    if (tree.isValid() && ! tree.getChildWithName (ids::PARAM).isValid()
        && ! tree.getChildWithName (ids::rhythm).isValid() && ! tree.getChildWithName (ids::melodic).isValid()
        && ! tree.getChildWithName (ids::chord).isValid())
    {
        // The log line and the toast below both quote this reason, so it is set here for the one
        // case that the parser accepted.
        refusal = "it holds no settings and no parts";
        tree = {};
    }

    if (! tree.isValid())
    {
        SelkorEngine::logMessage ("[paste] the clipboard's %s was not pasted: %s", what, refusal.toRawUTF8());
        engine.postToast (2, "Nothing pasted",
                          "The clipboard's text is not a Selkor " + juce::String (what) + " this version can read ("
                              + refusal + "). Copy it again from Selkor.");
    }

    return tree;
}

void CopyPasteManager::pastePreset()
{
    loadClipboardState (true);
}

void CopyPasteManager::pasteCurrentPattern()
{
    loadClipboardState (false);
}

void CopyPasteManager::loadClipboardState (bool wholePreset)
{
    // The word goes into the messages only; both kinds are read and checked in the same way.
    auto tree = readPresetForPaste (wholePreset ? "preset" : "pattern");

    if (! tree.isValid())
        return;

    if (! wholePreset)
    {
        // The instance keeps its own side trees.
        tree.removeChild (tree.getChildWithName (ids::rigs), nullptr);
        // Removed without undo, since this tree was parsed for this paste alone and is not part of
        // the live state. The removal happens before loadState sees the tree.
        tree.removeChild (tree.getChildWithName (ids::pluginStates), nullptr);
    }

    const auto presetName = tree[ids::presetName].toString();
    // A whole preset is loaded under its own name if it has one. A pattern, or a preset without a
    // name, appears as "clipboard".
    const auto sourceName = wholePreset && presetName.isNotEmpty() ? presetName : juce::String ("clipboard");

    // The load, named, would open "preset-load" between two whole-tree marks; inside this group
    // it records the same marks and changes into the paste's own step, so an undo rebuilds the
    // derived state once, after the whole tree is back.
    const SelkorEngine::GestureUndoManager::GroupedEdit step (engine.undoManager,
                                                              wholePreset ? "paste-preset" : "paste-variant",
                                                              wholePreset ? presetName : juce::String());
    // Has to run while the group above is alive, because the marks recorded by the load belong in
    // that step.
    engine.loadState (tree, "paste", wholePreset ? "preset" : "pattern", ! wholePreset, false, false, sourceName,
                      false, wholePreset, true);
}

void CopyPasteManager::pasteTargetPhrase()
{
    const auto text = clipboard->readText();

    // Asks only for XML and not for a Selkor root, unlike readPresetForPaste, so a phrase in
    // another XML form gets as far as the reader and then loadPattern.
    if (! text.contains ("<?xml"))
    {
        SelkorEngine::logMessage ("[paste] %s", clipboardProblem ("phrase").toRawUTF8());
        return;
    }

    // The reader may fill in a reason. When it stays empty, the log line falls back to a general
    // one.
    juce::String why;
    const auto tree = selkor::boundedxml::readTree (text, readLimits, &why);

    if (! tree.isValid())
    {
        SelkorEngine::logMessage ("[paste] the clipboard's phrase was not pasted: %s",
                                  (why.isNotEmpty() ? why : juce::String ("the text is not XML that can be read")).toRawUTF8());
        return;
    }

    engine.loadPattern (tree, {});
}

//==============================================================================
// Piece pastes.

void CopyPasteManager::pasteVariant (const juce::ValueTree& source, const juce::String& sourceLabel,
                                     const juce::String& targetLabel)
{
    // The source is the tree that holds the slots, and the label picks one of them. Both labels
    // are settled before anything changes: a missing source slot or a target name that gives a
    // negative slot index ends the paste.
    const auto slotTree = variantSource (source, sourceLabel);

    if (! slotTree.isValid() || selkor::parsePatternSlotName (targetLabel) < 0)
        return;

    // The slot store does the write itself, so runPieceOfClipboard is not used here. Listeners are
    // told afterwards, when the slot already has its new content.
    engine.variants.pasteVariant (slotTree, targetLabel);
    engine.sendChangeMessage();
    engine.notifyPresetModified ("paste-variant");
}

void CopyPasteManager::pasteVoice (const juce::ValueTree& source, int sourceVoice, int targetVoice)
{
    // Both voice numbers count from 0. The source voice is looked up before the lock is taken, so
    // a source without that voice costs no undo step.
    const auto sourceNode = getVoice (source.getChildWithName (ids::rhythm), sourceVoice);

    if (! sourceNode.isValid() || targetVoice < 0 || targetVoice >= SelkorEngine::numRhythmVoices)
        return;

    runPieceOfClipboard (engine, "paste-voice", "paste-voice", [&] (juce::UndoManager* undo)
    {
        auto rhythm = engine.editableRhythmTree();
        // The target is searched in the tree from editableRhythmTree and not in the source. If the
        // voice is absent there, the return leaves the lambda before any write.
        auto target = getVoice (rhythm, targetVoice);

        if (! target.isValid())
            return;

        // The target ends up mirroring the source for these properties. A property that the source
        // lacks is removed, so a voice pasted without a label does not keep the old voice's label.
        for (const auto& property : pastedVoiceProperties)
        {
            if (sourceNode.hasProperty (property))
                target.setProperty (property, sourceNode[property], undo);
            else if (target.hasProperty (property))
                target.removeProperty (property, undo);
        }

        // The old children go first, since appending alone would leave two sets. The new ones are
        // copies because a ValueTree node can have only one parent, and the clipboard tree must
        // stay whole for further pastes.
        target.removeAllChildren (undo);

        for (const auto& child : sourceNode)
            target.appendChild (child.createCopy(), undo);

        // The voice plays the instance's length: cut, or padded with empty steps.
        const auto steps = juce::jlimit (1, pasteMaxSteps, getPatternSteps (rhythm));
        // With an instance length of 16, a source of 32 steps loses its last 16 and a source of 12
        // gets 4 empty ones. Creating the pattern when it is missing means that a voice without
        // one ends with 16 empty steps.
        auto pattern = getOrCreateVoicePattern (target, undo);
        removeStepsAbove (pattern, steps, undo);

        for (auto count = countStepChildren (pattern); count < steps; ++count)
            pattern.appendChild (juce::ValueTree (ids::step), undo);

        // Each lane's parameters live outside the voice node under ids that contain the voice
        // number, so copying the node does not bring them. From voice 2 to voice 5,
        // "RHYTHM:L3:TRIGGER" is copied to "RHYTHM:L6:TRIGGER".
        for (const auto* lane : pastedRhythmLanes)
            copyDeviationParameters (source, rhythmLaneParameterPrefix (sourceVoice, lane),
                                     rhythmLaneParameterPrefix (targetVoice, lane), false);

        // Publishing and syncing wait until nodes, step count and parameters are final; done
        // earlier, they would work from a half-pasted voice.
        engine.publishRhythmPattern (-1);
        engine.syncRhythmVoices();
        engine.broadcastChangeReason ("lanes-changed");
    });
}

void CopyPasteManager::pasteMelodicPhrase (const juce::ValueTree& source, bool sourceSide, bool targetSide)
{
    // In both side flags, false is phrase A and true is phrase B. An empty source phrase is
    // refused below, so pasting it cannot wipe the target.
    const auto phrase = getMelodicPatternSide (source, sourceSide);

    if (phrase.getNumChildren() == 0)
        return;

    runPieceOfClipboard (engine, "paste-melodic", "paste-melodic", [&] (juce::UndoManager* undo)
    {
        engine.copyPatternIntoMelodic (phrase, targetSide ? 1 : 0, phrase[ids::name].toString());

        auto root = engine.parameters.state;
        // The estimate is made for 0 and for 1, whichever side received the phrase. It follows the
        // copy because it has to see the new notes.
        SelkorEngine::estimateMelodicRootKey (root, undo, 0);
        SelkorEngine::estimateMelodicRootKey (root, undo, 1);
        engine.connectValues();
        engine.setMelodicLength (0);
        engine.syncGeneratorSettingsAsync();
    });
}

void CopyPasteManager::pasteChord (const juce::ValueTree& source)
{
    const auto sourceChord = source.getChildWithName (ids::chord);

    // The test looks at the chord pattern and not just at the chord node, so a chord node without
    // steps does not clear the target's chord.
    if (getChordPattern (source).getNumChildren() == 0)
        return;

    runPieceOfClipboard (engine, "paste-chord", "paste-chord", [&] (juce::UndoManager* undo)
    {
        // Only the children are cleared. The source's properties are then written over the
        // existing ones, so a property that only the target has survives, unlike the listed
        // properties in pasteVoice.
        auto chord = engine.parameters.state.getOrCreateChildWithName (ids::chord, undo);
        chord.removeAllChildren (undo);

        for (int i = 0; i < sourceChord.getNumProperties(); ++i)
        {
            const auto property = sourceChord.getPropertyName (i);
            chord.setProperty (property, sourceChord[property], undo);
        }

        for (const auto& child : sourceChord)
            chord.appendChild (child.createCopy(), undo);

        // There is one chord part, so source and target share the same prefix. The loop covers all
        // the chord deviation lanes, since the whole part is being replaced.
        for (const auto* lane : selkor::chordDeviationLaneNames)
        {
            const auto prefix = "CHORD:" + juce::String (lane).toUpperCase();
            copyDeviationParameters (source, prefix, prefix, false);
        }

        engine.publishChordPattern();
    });
}

void CopyPasteManager::pasteAutomationLane (const juce::ValueTree& source, const juce::String& sourceLane,
                                            const juce::String& targetLane)
{
    // An automation lane consists of up to two nodes, and either one is enough for a paste. The
    // index tests also ensure that both names are automation names, which the substring calls
    // below depend on.
    const auto lane = getAutomationLane (source, sourceLane);
    const auto deviation = getAutomationDeviationLane (source, sourceLane);

    if ((! lane.isValid() && ! deviation.isValid()) || pasteLaneIndex (sourceLane) < pasteFirstAutomationLane
        || pasteLaneIndex (targetLane) < pasteFirstAutomationLane)
        return;

    runPieceOfClipboard (engine, "paste-automation-lane", "paste-automation", [&] (juce::UndoManager* undo)
    {
        auto root = engine.parameters.state;
        auto automations = root.getOrCreateChildWithName (ids::automations, undo);
        // Both of the target's nodes go, even if the source has just one. Otherwise the old
        // deviation steps would stay beside the newly pasted lane.
        removeAutomationLane (root, targetLane, undo);
        removeAutomationDeviationLane (root, targetLane, undo);

        const auto targetName = targetLane.toLowerCase();

        for (const auto& [from, prefix] : { std::pair { lane, selkor::automationLanePrefix },
                                            std::pair { deviation, selkor::deviationLanePrefix } })
        {
            if (! from.isValid())
                continue;

            // A ValueTree's type is fixed when it is built, and here it carries the lane name, so
            // a copy of the source node would keep the source's name. The fresh node is filled
            // without undo because it is still detached; appending it is the recorded change.
            juce::ValueTree pasted (juce::String (prefix) + targetName);
            pasted.copyPropertiesAndChildrenFrom (from, nullptr);
            automations.appendChild (pasted, undo);
        }

        // Cutting the seven letters of "automat" leaves the number, so "automat5" becomes
        // "AUTOMAT5". This is the one paste here that copies the baseline as well.
        copyDeviationParameters (source, "AUTOMAT" + sourceLane.substring (7), "AUTOMAT" + targetLane.substring (7), true);
        engine.connectValues();
    });
}

void CopyPasteManager::pasteMelodicDeviationLane (const juce::ValueTree& source, const juce::String& sourceLane,
                                                  const juce::String& targetLane)
{
    const auto lane = getMelodicDeviationLane (source, sourceLane);
    // The target must be one of the fixed lanes, index 0..10. An unknown name gives -1 and an
    // automation lane 11 or more, and both are refused.
    const auto targetIndex = pasteLaneIndex (targetLane);

    if (lane.getNumChildren() == 0 || targetIndex < 0 || targetIndex > pasteLastFixedLane)
        return;

    runPieceOfClipboard (engine, "paste-melodic-deviation-lane", "paste-deviation", [&] (juce::UndoManager* undo)
    {
        auto root = engine.parameters.state;
        // A target lane that does not exist yet is created first, because copyLaneContent works by
        // replacing a node that already has a parent.
        copyLaneContent (lane, getOrCreateMelodicDeviationLane (root, targetLane, undo));
        // Melodic parameter ids start with the bare lane name, so "mute" gives "MUTE:PULSES".
        // Rhythm and chord ids carry an extra prefix.
        copyDeviationParameters (source, sourceLane.toUpperCase(), targetLane.toUpperCase(), false);
        engine.connectValues();
    });
}

void CopyPasteManager::pasteChordDeviationLane (const juce::ValueTree& source, const juce::String& sourceLane,
                                                const juce::String& targetLane)
{
    const auto lane = getChordDeviationLane (source, sourceLane);

    // The source needs steps and the target needs a known name. The two lanes may differ, so one
    // chord lane's content can be put onto another.
    if (lane.getNumChildren() == 0 || ! isChordDeviationLaneName (targetLane))
        return;

    runPieceOfClipboard (engine, "paste-chord-deviation-lane", "paste-deviation", [&] (juce::UndoManager* undo)
    {
        auto root = engine.parameters.state;
        // As with the melodic lanes, a missing target is created and then replaced by the pasted
        // node.
        copyLaneContent (lane, getOrCreateChordDeviationLane (root, targetLane, undo));
        copyDeviationParameters (source, "CHORD:" + sourceLane.toUpperCase(), "CHORD:" + targetLane.toUpperCase(), false);
        engine.publishChordPattern();
    });
}

void CopyPasteManager::pasteRhythmDeviationLane (const juce::ValueTree& source, int sourceVoice, const juce::String& sourceLane,
                                                 int targetVoice, const juce::String& targetLane)
{
    const auto lane = getVoiceDeviationLane (source.getChildWithName (ids::rhythm), sourceVoice, sourceLane);

    // Unlike the melodic and chord lanes, a rhythm lane is pasted only onto one that exists.
    auto target = getVoiceDeviationLane (engine.parameters.state.getChildWithName (ids::rhythm), targetVoice, targetLane);

    if (lane.getNumChildren() == 0 || ! target.isValid() || ! isRhythmLaneName (targetLane))
        return;

    // The undo argument is unnamed because copyLaneContent takes the engine's undo manager itself.
    runPieceOfClipboard (engine, "paste-rhythm-deviation-lane", "paste-deviation", [&] (juce::UndoManager*)
    {
        copyLaneContent (lane, target);
        copyDeviationParameters (source, rhythmLaneParameterPrefix (sourceVoice, sourceLane),
                                 rhythmLaneParameterPrefix (targetVoice, targetLane), false);
        engine.publishRhythmPattern (-1);
    });
}

void CopyPasteManager::pasteMacro (const juce::ValueTree& source, int sourceMacro, int targetMacro)
{
    // Macros are parameter entries found by id, not nodes of their own. The target number must be
    // 1..16 and its entry must already exist, since this paste adds none.
    const auto sourceEntry = source.getChildWithProperty (ids::id, pasteMacroId (sourceMacro));

    if (! sourceEntry.isValid() || targetMacro < 1 || targetMacro > pasteNumMacros
        || ! engine.parameters.state.getChildWithProperty (ids::id, pasteMacroId (targetMacro)).isValid())
        return;

    runPieceOfClipboard (engine, "paste-macro", "paste-macro", [&] (juce::UndoManager* undo)
    {
        const auto targetId = pasteMacroId (targetMacro);
        // The value goes through the engine's parameter call, while the range below is written
        // straight to the entry. A source without these properties gives value 0 and range -1..1.
        engine.setParameterChildValue (targetId, (float) sourceEntry.getProperty (ids::value, 0.0));

        auto root = engine.parameters.state;
        auto entry = root.getChildWithProperty (ids::id, targetId);
        entry.setProperty (ids::min, sourceEntry.getProperty (ids::min, -1.0), undo);
        entry.setProperty (ids::max, sourceEntry.getProperty (ids::max, 1.0), undo);

        // A target is known when this instance defines a parameter of that id.
        const auto target = sourceEntry[ids::target].toString();

        // Target and label are taken together or not at all, so the label does not describe an
        // assignment that was not adopted. Value and range have been pasted by then in either
        // case.
        if (engine.declarationIndex().count (target) > 0)
        {
            entry.setProperty (ids::target, target, undo);
            entry.setProperty (ids::label, sourceEntry[ids::label].toString(), undo);
        }
        else if (target.isNotEmpty())
        {
            SelkorEngine::logMessage ("[paste] macro %d -> %d: target '%s' unknown here, kept the existing assignment",
                                      sourceMacro, targetMacro, target.toRawUTF8());
        }

        // Comes last because it reads the value back from the entry and saves the macro's finished
        // state.
        engine.syncMacrosWithSettings (root, SelkorEngine::MacroSync::saveToSettings, targetMacro,
                                       (float) entry.getProperty (ids::value, 0.0));
    });
}

//==============================================================================
bool CopyPasteManager::isLaneLocalProperty (const juce::Identifier& name)
{
    // These belong to the lane's place in this instance and not to its content. copyLaneContent
    // keeps them from the target and skips them in the source.
    return name == ids::order || name == ids::hidden || name == ids::iteration;
}

juce::String CopyPasteManager::rhythmLaneParameterPrefix (int voice, const juce::String& lane)
{
    // Voices count from 0 in code and from 1 in ids: voice 0 with "accent" gives
    // "RHYTHM:L1:ACCENT".
    return "RHYTHM:L" + juce::String (voice + 1) + ":" + lane.toUpperCase();
}

void CopyPasteManager::copyParameterValue (const juce::ValueTree& source, const juce::String& sourceId,
                                           const juce::String& targetId)
{
    // The target never keeps its old value: a source without the value gives the default.
    const auto node = source.getChildWithProperty (ids::id, sourceId);
    // A missing entry needs no test of its own, because an invalid tree has no properties and so
    // takes the default as well.
    const auto value = node.hasProperty (ids::value) ? (float) node[ids::value] : engine.getParameterDefault (targetId);
    engine.setParameterChildValue (targetId, value);
}

void CopyPasteManager::copyDeviationParameters (const juce::ValueTree& source, const juce::String& sourcePrefix,
                                                const juce::String& targetPrefix, bool withBaseline)
{
    // The suffixes bring their own colon, so callers pass prefixes without one at the end.
    for (const auto* name : { ":ITERATIONS", ":REPEATS", ":IMPACT", ":THRESHOLD", ":PULSES", ":ROTATION" })
        copyParameterValue (source, sourcePrefix + name, targetPrefix + name);

    if (withBaseline)
        copyParameterValue (source, sourcePrefix + ":BASELINE", targetPrefix + ":BASELINE");
}

void CopyPasteManager::copyLaneContent (const juce::ValueTree& sourceLane, juce::ValueTree targetLane)
{
    // The lane takes the source's settings and steps and keeps only its own place and pass. It
    // is replaced as a whole node: the refresh after a paste grows lanes to their bound length
    // as bookkeeping, without undo, and grown steps inside a node that undo puts back in one
    // piece cannot outlive the undo.
    auto parent = targetLane.getParent();

    // The lane is swapped by its position in the parent, so a detached or invalid lane cannot be
    // replaced and is left alone.
    if (! parent.isValid())
        return;

    // The node takes the target's type, so content from a differently named lane still ends up
    // under the target's name.
    juce::ValueTree pasted (targetLane.getType());

    // The two passes split the properties without overlap: local ones from the target, the rest
    // from the source. A non-local property that only the target had is gone afterwards.
    for (int i = 0; i < targetLane.getNumProperties(); ++i)
        if (const auto property = targetLane.getPropertyName (i); isLaneLocalProperty (property))
            pasted.setProperty (property, targetLane[property], nullptr);

    for (int i = 0; i < sourceLane.getNumProperties(); ++i)
        if (const auto property = sourceLane.getPropertyName (i); ! isLaneLocalProperty (property))
            pasted.setProperty (property, sourceLane[property], nullptr);

    for (const auto& child : sourceLane)
        pasted.appendChild (child.createCopy(), nullptr);

    // Building the node needed no undo, so only the removal and the insertion are recorded. Using
    // the same index keeps the order of the siblings. Afterwards targetLane refers to the removed
    // node, so a caller must look the lane up again to edit it.
    auto* undo = &engine.undoManager;
    const auto index = parent.indexOf (targetLane);
    parent.removeChild (index, undo);
    parent.addChild (pasted, index, undo);
}
