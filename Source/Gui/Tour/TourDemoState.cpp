/*
 * Remembers which undo transaction a tour demonstration made, and counts the pattern content that
 * the tour's texts report. rememberDemo must run while the demonstration's transaction is still
 * the newest; isDemoNewest later tells whether it still is, and clear forgets it.
 */
#include "Gui/Tour/TourDemoState.h"

#include "Engine/Core/Labels.h"
#include "Engine/Undo/TransactionName.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"

namespace Gui::Tour
{
    void DemoState::clear()
    {
        shown = false;
        actionId.clear();
        epochMs = 0;
        keptSlot.clear();
        ledgerBefore.reset();
        presetModifiedBefore = false;
    }

    juce::String newestTransactionName (SelkorEngine& engine)
    {
        return engine.undoManager.canUndo() ? engine.undoManager.getUndoDescription() : juce::String();
    }

    bool isDemoNewest (SelkorEngine& engine, const DemoState& demo)
    {
        // Must come first: a state that remembers nothing has an empty id and epoch 0, which could
        // otherwise equal the parsed form of a name without those fields.
        if (demo.actionId.isEmpty())
            return false;

        const auto newest = newestTransactionName (engine);
        if (newest.isEmpty())
            return false;

        // Sealing appends fields to the name; the action id and the epoch stay.
        const auto parsed = parseTransactionName (newest);
        // Both parts are needed, since a repeat of the same action has the same id but began at
        // another epoch.
        return parsed.actionId == demo.actionId && parsed.epochMs == demo.epochMs;
    }

    // On failure the state is left as it was, so an earlier demonstration stays remembered.
    bool rememberDemo (SelkorEngine& engine, DemoState& demo, const juce::String& actionIdPrefix)
    {
        const auto newest = newestTransactionName (engine);
        const auto parsed = parseTransactionName (newest);
        if (newest.isEmpty() || ! parsed.actionId.startsWith (actionIdPrefix))
            return false;

        demo.actionId = parsed.actionId;
        demo.epochMs = parsed.epochMs;
        return true;
    }

    int countMelodicSteps (const juce::ValueTree& state)
    {
        const auto pattern = getMelodicPattern (state);
        return pattern.isValid() ? pattern.getNumChildren() : 0;
    }

    int countRhythmHits (const juce::ValueTree& rhythmPattern)
    {
        if (! rhythmPattern.isValid())
            return 0;

        const auto voices = countVoices (rhythmPattern);
        const auto steps = getPatternSteps (rhythmPattern);
        auto hits = 0;
        // Visits each pair once: 3 voices of 16 steps make 48 checks, and a step adds one whatever
        // its kind of hit.
        for (int voice = 0; voice < voices; ++voice)
            for (int step = 0; step < steps; ++step)
                if (stepHitKind (rhythmPattern, voice, step) > 0)
                    ++hits;
        return hits;
    }

    juce::String currentPatternSlot (const juce::ValueTree& state)
    {
        const auto variants = state.getChildWithName (selkor::ids::variants);
        return variants.hasProperty (selkor::ids::current) ? variants[selkor::ids::current].toString() : juce::String ("A01");
    }

    int countFilledPatternSlots (const juce::ValueTree& state)
    {
        const auto variants = state.getChildWithName (selkor::ids::variants);
        const auto current = currentPatternSlot (state);
        auto filled = 0;
        for (const auto& name : selkor::allPatternSlotNames())
        {
            // A slot never stored gives an invalid node with 0 children. With A01 current and only
            // A03 holding children, the result is 2.
            const auto node = variants.getChildWithName ("variant:" + name);
            if (name == current || node.getNumChildren() > 0)
                ++filled;
        }
        return filled;
    }
}
