#include "SelkorEngine.h"
#include "MessageThreadId.h"
#include "ScopedStateChangeReason.h"
#include "SelkorProcessor.h"
#include "Service/DrumNoteMaps.h"
#include "Service/RhythmPattern.h"
#include "Service/StateUpgrade.h"

namespace
{
    namespace ids = selkor::ids;

    constexpr int defaultRhythmLength = 16;

    /** Brings one "rhythm" node to 21 voices of its own length, the default kit's notes for
        voices that have none; a node already in shape is left alone. */
    void normaliseRhythmNode (juce::ValueTree rhythm, int noteMap)
    {
        if (! rhythm.isValid())
            return;

        const auto stored = getPatternSteps (rhythm);
        const auto length = juce::jlimit (1, 128, stored > 0 ? stored : defaultRhythmLength);

        if (rhythmPatternHasShape (rhythm, SelkorEngine::numRhythmVoices, length))
            return;

        const auto& kit = defaultRhythmKit();
        std::array<int, SelkorEngine::numRhythmVoices> notes {};

        for (size_t voice = 0; voice < notes.size(); ++voice)
            notes[voice] = Service::drumNoteInMap (noteMap, kit[voice]);

        static constexpr const char* laneNames[] { "trigger", "accent", "ratchet", "humanize" };
        normaliseRhythmPattern (rhythm, SelkorEngine::numRhythmVoices, length, notes.data(), nullptr,
                                laneNames, (int) std::size (laneNames), kit.data());
    }

    /** The rhythm parts of a tree and of each of its stored variants. */
    void normaliseRhythmTrees (juce::ValueTree& tree, int noteMap)
    {
        normaliseRhythmNode (tree.getChildWithName (ids::rhythm), noteMap);

        for (auto variant : tree.getChildWithName (ids::variants))
            if (variant.getType().toString().startsWith ("variant:"))
                normaliseRhythmNode (variant.getChildWithName (ids::rhythm), noteMap);
    }

    /** A state from before the chord part had its own velocity takes the melodic one. */
    void addChordVelocityWhereMissing (juce::ValueTree& tree)
    {
        if (tree.getChildWithProperty (ids::id, "CHORD:VELOCITY").isValid())
            return;

        const auto noteVelocity = tree.getChildWithProperty (ids::id, "NOTE:VELOCITY");
        juce::ValueTree node (ids::PARAM);
        node.setProperty (ids::id, "CHORD:VELOCITY", nullptr);
        node.setProperty (ids::value, noteVelocity.getProperty (ids::value, 80), nullptr);
        tree.appendChild (node, nullptr);
    }
}

void SelkorEngine::loadState (juce::ValueTree tree, const juce::String& source, const juce::String& caller,
                              bool keepLiveVariants, bool saveMacros, bool clearUndo, const juce::String& presetName,
                              bool undoable, bool takeSideTrees)
{
    if (! tree.isValid())
        return;

    if (takeSideTrees)
    {
        takeRigs (tree);
        takePluginStates (tree);
    }

    const auto schema = (int) tree.getProperty (ids::schemaVersion, 0);

    if (schema > selkor::stateSchemaVersion)
    {
        logMessage ("load: schema %d is newer than this build's %d", schema, selkor::stateSchemaVersion);
        postToast (2, "Saved by a newer Selkor",
                   "Settings this version does not know are dropped, and saving here writes the file without them.");
    }

    upgradeStateTree (tree);

    auto* file = settings.getUserSettings();
    normaliseRhythmTrees (tree, juce::jlimit (0, 3, file != nullptr ? file->getIntValue ("rhythm/notemap", 0) : 0));

    if (source == "preset")
    {
        tree.removeProperty (ids::virgin, nullptr);
        parameters.state.removeProperty (ids::virgin, nullptr);
    }

    const ScopedStateChangeReason reason (*this, source, caller);
    const juce::ScopedValueSetter<bool> applyingState (applying, true);
    const juce::ScopedLock laneScope (laneLock);
    ++quietDepth;

    addChordVelocityWhereMissing (tree);

    if ((int) tree.getProperty (ids::syncType, 0) == 3)
        tree.setProperty (ids::syncType, 1, nullptr);

    const auto liveVariants = keepLiveVariants ? parameters.state.getChildWithName (ids::variants).createCopy()
                                               : juce::ValueTree();

    // The cached parameter nodes belong to the state being replaced.
    parameterNodes.clear();

    if (undoable)
    {
        undoManager.beginAction ("preset-load", presetName);
        parameters.state.copyPropertiesAndChildrenFrom (tree, &undoManager);
    }
    else
    {
        parameters.replaceState (tree);
    }

    auto live = parameters.state;

    if (liveVariants.isValid())
    {
        live.removeChild (live.getChildWithName (ids::variants), nullptr);
        live.appendChild (liveVariants, nullptr);
    }

    ensureParameters (live, true, false, saveMacros, true);
    variants.refresh();

    if (clearUndo && presetName.isEmpty())
        delayedClearUndoHistory.startTimer (DelayedClearUndoHistory::delayMs);

    const auto numerator = internalTransport.timeSigNumerator;
    const auto denominator = internalTransport.timeSigDenominator;

    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone && numerator > 0 && denominator > 0)
    {
        hostTransport.setTimeSignature (numerator, denominator);
        hostTransport.refreshBarLength();
    }

    syncGeneratorSettingsAsync();

    // The ledger is the message thread's.
    if (selkor::isMessageThread())
        loadGenerationLedger (generationLedger, live);

    --quietDepth;
    syncRhythmVoices();

    // A load is not an edit and does not wait for a pass: the next block plays the loaded state,
    // whether or not the message loop runs before it (a host that renders offline gives the tick
    // no chance). A snapshot waiting for the next pass holds the replaced state and must not
    // come back at the boundary; should the audio thread take it first, this build replaces it.
    pendingSnapshot.store (nullptr);
    snapshotRebuildRequested.store (false);   // the build covers every change of the load
    updateUsedChannelMask (-1);
    buildSnapshot (false);
}
