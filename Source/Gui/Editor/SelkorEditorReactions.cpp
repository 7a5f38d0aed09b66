/*
 * Turns change broadcasts into editor actions. A broadcast is first posted to the message loop,
 * then sorted by its source: engine, undo manager, either toolbar or the variants panel. The
 * engine's reason and the toolbars' pending commands are read when the posted call runs, not when
 * the broadcast was sent. Heavier updates are not done on the spot but asked for through
 * refreshRequested.
 */
#include "SelkorEditor.h"

#include "Engine/Undo/TransactionName.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Dock/HistoryPanel.h"
#include "Gui/Toolbar/Bottom/BottomToolbarMusicalItems.h"
#include "Gui/Dock/VariantsPanel.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"

//==============================================================================
void SelkorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Never inside the broadcast: the reactions run later, and not at all once the editor is gone.
    juce::Component::SafePointer<SelkorEditor> safe (this);

    // The source travels as a raw pointer and is only compared with known addresses, never
    // dereferenced, so it does no harm if the broadcaster is gone by then.
    juce::MessageManager::callAsync ([safe, source]
    {
        if (auto* editor = safe.getComponent())
            editor->reactToBroadcast (source);
    });
}

void SelkorEditor::reactToBroadcast (juce::ChangeBroadcaster* source)
{
    if (source == &engine)
        reactToEngineReason (engine.changeReason());

    if (source == &engine.undoManager)
    {
        // Both states are kept as members, so the buttons can be set again from them without
        // asking the undo manager.
        shownUndoButton = historyButtonState (engine.undoManager, false);
        shownRedoButton = historyButtonState (engine.undoManager, true);
        showHistoryButtonStates();
        refreshRequested = true;
    }

    if (source == &topItems)
    {
        const auto& request = topItems.pendingCommand;

        if (request == "new")
            promptNewPreset();
        else if (request == "copy")
            clipboard.copy();
        else if (request == "about")
            showAboutWindow();
    }

    if (source == &bottomItems)
        reactToBottomRequest (bottomItems.pendingCommand);

    if (source == &body.variantsPanel())
        bottomToolbarFactory()->refreshVariantBox();
}

void SelkorEditor::reactToEngineReason (const juce::String& reason)
{
    if (reason == "lanes-changed")
    {
        // Several notices can follow one change; once the count is cleared, the later ones end
        // here without another refresh.
        if (laneMarks.lanesDirty == 0)
            return;

        // Looking names up with find leaves the map as it is, where indexing would add an entry
        // for each lane not yet in it.
        for (const auto* lane : LaneDefinitions::names())
            if (auto found = laneMarks.dirtyLanes.find (lane); found != laneMarks.dirtyLanes.end() && found->second)
                found->second = false;

        refreshRequested = true;
        laneMarks.lanesDirty = 0;
    }
    else if (reason == "temperature-changed")
    {
        using Slider = Gui::BottomToolbarItemFactory::TemperatureToolbarSlider;

        // The slider may be absent from the toolbar. JUCE notifies nobody when the value is
        // unchanged; otherwise the listeners hear of it after this call has returned.
        if (auto* item = bottomToolbarFactory()->itemAs<Slider> (Gui::BottomToolbarItemFactory::temperatureId))
            item->slider.setValue (engine.temperature(), juce::sendNotificationAsync);
    }
}

void SelkorEditor::reactToBottomRequest (const juce::String& request)
{
    // An unknown request matches no branch and does nothing.
    if (request == "clips")
        toggleSidePanel (selkor::ids::showClips, "clips", "view-toggle-clips-panel");
    else if (request == "sidepanel")
        onSidePanelButton();
    else if (request == "sidepanel-menu")
        showSidepanelMenu (sidePanelButtonScreenArea(), selkor::menu::Trigger::contextClick);
    else if (request == "keyboard")
        toggleKeyboard (true);   // a parked keyboard gets its room back; the next tick lays out
}

void SelkorEditor::showHistoryButtonStates()
{
    using Items = Gui::TopToolbarItemFactory;

    // The pairs hold pointers to the two members, so the states with their texts are not copied. A
    // button missing from the toolbar is skipped.
    for (auto [itemId, state] : { std::pair<int, const HistoryButtonState*> { Items::undoId, &shownUndoButton },
                                  { Items::redoId, &shownRedoButton } })
    {
        if (auto* button = topItems.item (itemId))
        {
            button->setEnabled (state->enabled);
            button->setTooltip (state->tooltip);
            selkor::setHolds (*button, state->holds, {});
        }
    }
}

// Describes one side of the history. With nothing to undo or redo, the result is disabled, has the
// plain tooltip and an empty holds list.
SelkorEditor::HistoryButtonState SelkorEditor::historyButtonState (juce::UndoManager& undoManager, bool redoSide)
{
    HistoryButtonState state;
    state.enabled = redoSide ? undoManager.canRedo() : undoManager.canUndo();
    state.tooltip = redoSide ? "Redo" : "Undo";

    if (! state.enabled)
        return state;

    // JUCE lists the descriptions starting with the step that would be undone or redone next, so
    // index 0 belongs to this button.
    const auto descriptions = redoSide ? undoManager.getRedoDescriptions() : undoManager.getUndoDescriptions();
    const auto label = descriptions.isEmpty() ? juce::String() : parseTransactionName (descriptions[0]).label;
    // Only the part before the first bar is used: "a|b" gives "a". An empty description is
    // harmless, since StringArray returns an empty string for an index out of range.
    const auto fields = juce::StringArray::fromTokens (redoSide ? undoManager.getRedoDescription() : undoManager.getUndoDescription(),
                                                       "|", {});
    state.holds.add (Gui::historyActionDisplayName (fields[0], label));
    return state;
}
