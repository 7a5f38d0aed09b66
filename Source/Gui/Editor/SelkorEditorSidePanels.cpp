/*
 * Opens, closes and toggles the panels of the side dock. Whether a panel is on is a property of
 * the engine's state, and writing it is followed by a relayout. Whether the user can see it is a
 * separate matter, as the layout can hide a dock that has panels. The toolbar button therefore has
 * three cases: choose a panel, close the dock, or bring a hidden dock back.
 */
#include "SelkorEditor.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Dock/PanelDock.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"

namespace ids = selkor::ids;

namespace
{
    constexpr int selkorSidePanelsRightSide = 3;
    constexpr int selkorSidePanelsCloseItem = 34;
    constexpr int selkorSidePanelsCloseIcon = 20;
}

//==============================================================================
bool SelkorEditor::dockHasPanels()
{
    return ! body.panelDock().getEntries().empty();
}

// Panels being on is not enough: sideHidden keeps the dock out of view while its panels stay
// switched on.
bool SelkorEditor::isSidePanelVisible()
{
    return dockHasPanels() && ! layout.sideHidden;
}

// Returns whether the side was visible before the call, not whether the panel opened. With a null
// undoManager the property is written without an undo step; noGrowing leaves out the reveal.
bool SelkorEditor::openSidePanel (const juce::Identifier& value, const juce::String& panelId,
                                  juce::UndoManager* undoManager, bool noGrowing)
{
    // Taken first, because the relayout below can change the answer.
    const auto wasVisible = isSidePanelVisible();

    if (viewValue (value) == 0)
    {
        engine.parameters.state.setProperty (value, 1, undoManager);
        relayout();
    }

    auto& dock = body.panelDock();

    // A panel that was already on can still be collapsed, so this is checked apart from the
    // property.
    if (dock.hasPanel (panelId) && ! dock.isPanelExpanded (panelId))
        dock.expandPanel (panelId, true);

    if (! noGrowing && ! wasVisible)
        revealRung ("sidePanel", selkorSidePanelsRightSide);

    return wasVisible;
}

void SelkorEditor::openGeneratorPanel()
{
    openSidePanel (ids::showAlgorithmicGenerator, "algorithmic-generator", &engine.undoManager, false);
    // Runs even if the panel was already open, so its content is brought up to date either way.
    body.generatorPanel().refresh();
}

void SelkorEditor::toggleSidePanel (const juce::Identifier& value, const juce::String& panelId, const juce::String& actionId)
{
    auto& dock = body.panelDock();
    const auto isOn = viewValue (value) != 0;
    const auto visible = isSidePanelVisible();

    // A press on an open panel nobody can see shows it rather than closing it.
    if (isOn && ((dock.hasPanel (panelId) && ! dock.isPanelExpanded (panelId)) || ! visible))
    {
        // No undo manager is needed: the property is already on, so openSidePanel does not write
        // it.
        openSidePanel (value, panelId, nullptr, false);
        return;
    }

    // Worked out before the property changes, while the entries still include this panel. With two
    // entries the dock outlives the closing; with this one alone it goes.
    const auto& entries = dock.getEntries();
    const auto dockGoes = isOn && (entries.empty() || (entries.size() == 1 && dock.hasPanel (panelId)));
    std::optional<LayoutHold> hold;

    // Held only when the whole dock appears or disappears. The optional allows that condition
    // while keeping the hold alive to the end of the function, past the relayout and the reveal.
    if (dockGoes || (! isOn && ! visible))
        hold.emplace (*this, selkorSidePanelsRightSide);

    // Has to come before the write, so that the change is recorded under this action.
    engine.undoManager.beginAction (actionId, isOn ? "off" : "on");
    engine.parameters.state.setProperty (value, isOn ? 0 : 1, &engine.undoManager);
    relayout();

    if (isOn)
        widthLadder.forget ("sidePanel");
    else if (! visible)
        revealRung ("sidePanel", selkorSidePanelsRightSide);
}

void SelkorEditor::closeSidePanel()
{
    if (! dockHasPanels())
        return;

    // Lives until the function returns and so covers the relayout at the end.
    LayoutHold hold (*this, selkorSidePanelsRightSide);
    widthLadder.forget ("sidePanel");
    engine.undoManager.beginAction ("view-close-sidepanel", {});

    // All eight properties are cleared under the one action begun above. JUCE records no step for
    // a property that is already 0.
    for (const auto* property : { &ids::showAlgorithmicGenerator, &ids::showClips, &ids::showHistory, &ids::showManual,
                                  &ids::showOrigin, &ids::showPlugins, &ids::showHardware, &ids::showPrivate })
        engine.parameters.state.setProperty (*property, 0, &engine.undoManager);

    relayout();
}

void SelkorEditor::addSidePanelItems (juce::PopupMenu& menu)
{
    selkor::menu::addCommandItem (menu, &commandManager, 8239, 10, "Generator");
    selkor::menu::addCommandItem (menu, &commandManager, 8291, 24, "Clips");
    selkor::menu::addCommandItem (menu, &commandManager, 8293, 25, "History");
    selkor::menu::addCommandItem (menu, &commandManager, 8299, 63, "Manual");
    selkor::menu::addCommandItem (menu, &commandManager, 8292, 28, "Credits");
}

void SelkorEditor::showSidepanelMenu (juce::Rectangle<int> screenArea, selkor::menu::Trigger trigger,
                                      const juce::Component* headerPanel)
{
    juce::PopupMenu menu;
    body.panelDock().addHeaderPrimaryItems (menu, headerPanel);
    addSidePanelItems (menu);

    if (dockHasPanels())
    {
        menu.addSeparator();
        selkor::menu::addItem (menu, selkorSidePanelsCloseItem, "Close the sidepanel", selkorSidePanelsCloseIcon, true);
    }

    juce::Component::SafePointer<SelkorEditor> safe (this);
    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetScreenArea (screenArea), trigger, [safe] (int chosen)
    {
        // Only the close item is handled here. The editor may have been deleted while the menu was
        // open, hence the check.
        if (safe != nullptr && chosen == selkorSidePanelsCloseItem)
            safe->closeSidePanel();
    });
}

// The three texts follow the branches of onSidePanelButton and must change together with them.
juce::String SelkorEditor::sidepanelButtonTooltip()
{
    if (! dockHasPanels())
        return "Choose a panel to open";

    return layout.sideHidden ? "Show the sidepanel" : "Close the sidepanel";
}

// Gives an empty rectangle when the button is not on the toolbar.
juce::Rectangle<int> SelkorEditor::sidePanelButtonScreenArea()
{
    if (auto* button = bottomToolbarFactory()->item (Gui::BottomToolbarItemFactory::sidePanelId))
        return button->getScreenBounds();

    return {};
}

void SelkorEditor::onSidePanelButton()
{
    if (! dockHasPanels())
    {
        showSidepanelMenu (sidePanelButtonScreenArea(), selkor::menu::Trigger::anchored);
        return;
    }

    if (isSidePanelVisible())
    {
        closeSidePanel();
        return;
    }

    revealRung ("sidePanel", selkorSidePanelsRightSide);

    // Still hidden after growing: the window could not give the dock its room, so offer the chooser.
    juce::Component::SafePointer<SelkorEditor> safe (this);
    // Checked in a later turn of the message loop, after the reveal has returned. The panels are
    // tested again because they may have been closed in between.
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr && safe->dockHasPanels() && safe->layout.sideHidden)
            safe->showSidepanelMenu (safe->sidePanelButtonScreenArea(), selkor::menu::Trigger::anchored);
    });
}
