/*
 * Builds the main menu of the top row, shows it and carries out the rows that come back as plain
 * ids. Command rows are added with the editor's command manager; the other rows take their ids
 * from the constants below and are answered in handleMainMenuResult. Marks and ticks are read from
 * the engine while the menu is built, so no menu state is kept between openings. Control runs from
 * showMainMenu through buildMainMenu to a callback that reaches the factory through a weak
 * reference. Without an editor, the Preset, Edit, Phrase and View menus are left out.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Clipboard/PasteMenus.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Presets/PresetManager.h"

namespace Gui
{
namespace
{
    // The names ending in Base start a run of ids: maps take 23 to 28, targets 35 to 37, scale
    // sources 10200 to 10202 and chord sources 10210 to 10211. handleMainMenuResult tells rows
    // apart by these numbers alone, so a new id must stay clear of the runs. The options id is a
    // command id and has no branch there.
    constexpr int mainMenuCleanupId = 12, mainMenuAboutId = 52, mainMenuMapBase = 23, mainMenuTargetBase = 35,
                  mainMenuHideEmptyId = 57, mainMenuHideUntrainedId = 58, mainMenuHideUnusedId = 59,
                  mainMenuShowAllId = 60, mainMenuClearTriggersId = 65, mainMenuScaleSourceBase = 10200,
                  mainMenuChordSourceBase = 10210, mainMenuOptionsCommand = 8258;
    // Row kinds passed on to addCommandItem; a row that gives no kind passes 0.
    constexpr int mainMenuTick = 1, mainMenuRadio = 2;

    /** The id of a named icon of the menu icon table; 0 when it has none. */
    int mainMenuIcon (const char* name)
    {
        // A misspelt name is not reported: it yields 0, the same value a row without an icon
        // passes.
        for (const auto& entry : selkor::menu::menuIconTable)
            if (juce::String (entry.name) == name)
                return entry.id;

        return 0;
    }

    /** The current index of a choice parameter; 0 when it cannot be found. */
    int mainMenuChoiceIndex (SelkorEngine& engine, const char* parameterId)
    {
        // getValue gives the normalised 0 to 1 value, so it is converted back first: with three
        // choices, 0.5 becomes 1. Rounding absorbs a float that lands just beside a whole index.
        auto* parameter = engine.parameters.getParameter (parameterId);
        return parameter != nullptr ? juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())) : 0;
    }

    /** The name of a choice, or the index as text when the parameter or the choice is missing. */
    juce::String mainMenuChoiceName (SelkorEngine& engine, const char* parameterId, int index)
    {
        // The cast gives null both for an unknown id and for a parameter of another type, so both
        // cases fall through to the number as text.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (engine.parameters.getParameter (parameterId)))
            if (juce::isPositiveAndBelow (index, choice->choices.size()))
                return choice->choices[index];

        return juce::String (index);
    }

    /** A separator, unless the menu is empty or already ends with one. */
    void mainMenuSeparator (juce::PopupMenu& menu)
    {
        // The iterator does not descend into submenus, so this ends as the last row of the menu
        // itself. The pointer is read before addSeparator changes the rows it points into.
        const juce::PopupMenu::Item* last = nullptr;

        for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
            last = &rows.getItem();

        if (last != nullptr && ! last->isSeparator)
            menu.addSeparator();
    }
}

// Puts the menu together from top to bottom, filling each submenu before attaching it to its
// parent. The editor is asked for once, and its absence decides which rows are left out.
juce::PopupMenu TopToolbarItemFactory::buildMainMenu()
{
    auto* owner = getEditor();
    auto* commands = owner != nullptr ? &owner->getCommandManager() : nullptr;
    juce::PopupMenu menu;

    // Each use below sits behind a check of the owner, so commands is not null when a row is
    // added. A null icon name becomes icon 0. Undo and redo are the two rows that leave the text
    // empty.
    const auto command = [commands] (juce::PopupMenu& into, int commandId, const char* icon, const juce::String& text = {}, int kind = 0)
    {
        selkor::menu::addCommandItem (into, commands, commandId, icon != nullptr ? mainMenuIcon (icon) : 0, text, kind);
    };

    if (owner != nullptr)
    {
        juce::PopupMenu preset;
        command (preset, 8241, "new", "New");
        command (preset, 8199, "save", "Save...");
        command (preset, 8200, "remove", "Delete...");
        selkor::menu::addSubMenu (menu, "Preset", preset, 0, true, false);

        juce::PopupMenu edit, paste;
        command (edit, 8195, "undo");
        command (edit, 8196, "redo");
        edit.addSeparator();
        command (edit, 8193, "copy", "Copy");
        command (paste, 8194, nullptr, "Preset");
        command (paste, 8197, nullptr, "Current Pattern");
        command (paste, 8198, nullptr, "Target Phrase");

        // The extra paste rows need the menu button's component; when the row has no such item,
        // Paste keeps just the three commands above.
        if (auto* menuButton = item (menuId))
            Gui::PasteMenus::appendToPasteMenu (paste, engine, *menuButton);

        selkor::menu::addSubMenu (edit, "Paste", paste, mainMenuIcon ("paste"), true, false);
        selkor::menu::addSubMenu (menu, "Edit", edit, 0, true, false);

        juce::PopupMenu phrase;
        command (phrase, 8247, "new", "New");
        // Taken as a number to compare with the row index: target 2 marks "Generate A+B". The
        // arrays below must keep the engine's target order, because the chosen index goes back to
        // setPatternTarget unchanged.
        const auto target = (int) engine.patternTarget();
        // Opaque ARGB colours in target order: red, blue, amber.
        const std::array<juce::uint32, 3> swatches { 0xFFFF0000, 0xFF6C6CFF, 0xFFFFB000 };
        const std::array<const char*, 3> targets { "Generate A", "Generate B", "Generate A+B" };

        for (int i = 0; i < 3; ++i)
            selkor::menu::addRadioItem (phrase, mainMenuTargetBase + i, targets[(size_t) i], true, target == i,
                                        juce::Colour (swatches[(size_t) i]), mainMenuIcon ("dice"), 0);

        command (phrase, 8240, "dice", "Generate Target");
        phrase.addSeparator();
        command (phrase, 8243, "steps", "Double the Steps");
        command (phrase, 8244, "steps", "Halve the Steps");
        phrase.addSeparator();
        selkor::menu::addItem (phrase, mainMenuCleanupId, "Cleanup...", mainMenuIcon ("setup"), true);
        selkor::menu::addSubMenu (menu, "Phrase", phrase, 0, true, false);

        juce::PopupMenu view, panels;
        command (view, 8296, "chord", "Chord", mainMenuRadio);
        command (view, 8297, "note", "Melodic", mainMenuRadio);
        command (view, 8298, "rhythm", "Rhythm", mainMenuRadio);
        view.addSeparator();
        command (view, 8224, "editor", "Editor", mainMenuTick);
        command (view, 8226, "automation", "Automation", mainMenuTick);
        command (view, 8236, nullptr, "Cycle Melodic/Rhythm/Chord");
        command (view, 8227, "macros", "Macros", mainMenuTick);
        command (view, 8225, "aspect", "Aspects", mainMenuTick);
        command (view, 8228, "deviation", "Deviation", mainMenuTick);
        command (view, 8229, "gutter", "Gutter", mainMenuTick);
        command (view, 8230, "keyboard", "Keyboard", mainMenuTick);
        command (panels, 8239, "dice", "Generator", mainMenuTick);
        command (panels, 8291, "clips", "Clips", mainMenuTick);
        command (panels, 8293, "history", "History", mainMenuTick);
        command (panels, 8299, "tutorial", "Manual", mainMenuTick);
        command (panels, 8292, "credits", "Credits", mainMenuTick);
        selkor::menu::addSubMenu (view, "Panels", panels, mainMenuIcon ("sidepanel"), true, false);
        command (view, 8294, "flow-strip", "Flow", mainMenuTick);
        selkor::menu::addSubMenu (menu, "View", view, 0, true, false);
    }

    // From here on the submenus read the engine alone, so they appear with or without an editor.
    juce::PopupMenu rhythm, maps;
    const auto currentMap = engine.currentRhythmKit();

    // The limit of six matches the run of ids that handleMainMenuResult accepts. A seventh map
    // would get 23 + 6 = 29, which no branch answers. With four kits the ids are 23 to 26.
    for (int map = 0; map < std::min (6, engine.rhythmKitCount()); ++map)
        selkor::menu::addRadioItem (maps, mainMenuMapBase + map, engine.rhythmKitName (map), true, map == currentMap,
                                    juce::Colour (0x00000000), 0, 0);

    selkor::menu::addSubMenu (rhythm, "Maps", maps, 0, true, false);
    rhythm.addSeparator();
    // The ticks report the engine's present state and do not steer the choice: choosing a row
    // calls its hide method whether or not it is ticked.
    selkor::menu::addTickItem (rhythm, mainMenuHideEmptyId, "Hide All Empty", true, engine.allEmptyVoicesHidden(), mainMenuIcon ("hide"));
    selkor::menu::addTickItem (rhythm, mainMenuHideUntrainedId, "Hide All Untrained", true, engine.allUntrainedVoicesHidden(), mainMenuIcon ("hide"));
    selkor::menu::addTickItem (rhythm, mainMenuHideUnusedId, "Hide All Unused", true, engine.allUnusedVoicesHidden(), mainMenuIcon ("hide"));
    rhythm.addSeparator();
    selkor::menu::addTickItem (rhythm, mainMenuShowAllId, "Show All", true, engine.allRhythmVoicesShown(), mainMenuIcon ("show"));
    rhythm.addSeparator();
    selkor::menu::addItem (rhythm, mainMenuClearTriggersId, "Clear all Triggers", mainMenuIcon ("clear"), true);
    selkor::menu::addSubMenu (menu, "Rhythm", rhythm, 0, true, false);

    juce::PopupMenu chord, scaleSource, generateSource;
    // A parameter that cannot be found reads as 0, which marks the first row of its submenu.
    const auto scaleIndex = mainMenuChoiceIndex (engine, "SCALE:SOURCE");
    const auto chordIndex = mainMenuChoiceIndex (engine, "CHORD:SOURCE");
    // These stand in the order of the parameter's choices, since the row index is written back as
    // its value.
    const std::array<const char*, 3> scaleRows { "Local", "Chord", "Chord Loose" };

    for (int i = 0; i < 3; ++i)
        selkor::menu::addRadioItem (scaleSource, mainMenuScaleSourceBase + i, scaleRows[(size_t) i], true, scaleIndex == i,
                                    juce::Colour (0x00000000), 0, 0);

    selkor::menu::addRadioItem (generateSource, mainMenuChordSourceBase, "Algorithmic", true, chordIndex == 0, juce::Colour (0x00000000), 0, 0);
    selkor::menu::addRadioItem (generateSource, mainMenuChordSourceBase + 1, "Trained", true, chordIndex == 1, juce::Colour (0x00000000), 0, 0);
    selkor::menu::addSubMenu (chord, "Melodic Scale Source", scaleSource, 0, true, false);
    selkor::menu::addSubMenu (chord, "Generate Source", generateSource, mainMenuIcon ("dice"), true, false);
    selkor::menu::addSubMenu (menu, "Chord", chord, 0, true, false);

    const auto standalone = facts.standalone();

    // Play/Stop here and Options further down are offered in the standalone program only.
    if (owner != nullptr && standalone)
        command (menu, 8272, nullptr, "Play/Stop");

    // With no editor, this call adds a separator after Chord and the next call, finding the menu
    // already ends with one, adds nothing. The missing Settings row thus leaves no double line.
    mainMenuSeparator (menu);

    if (owner != nullptr)
        command (menu, 8257, "setup", "Settings...");

    mainMenuSeparator (menu);

    if (owner != nullptr && standalone)
        command (menu, mainMenuOptionsCommand, "setup", "Options...");

    // This row brings its own callback, so handleMainMenuResult needs no branch for it. The
    // SafePointer turns null if the editor is deleted while the menu is open, and the choice then
    // does nothing.
    if (owner != nullptr)
        selkor::menu::addActionItem (menu, "Tutorial", mainMenuIcon ("tutorial"),
                                     [editorToTour = juce::Component::SafePointer<SelkorEditor> (owner)]
                                     {
                                         if (auto* live = editorToTour.getComponent())
                                             live->startTutorial();
                                     }, true);

    selkor::menu::addItem (menu, mainMenuAboutId, "About", mainMenuIcon ("tutorial"), true);

    // Options stay open whatever the command table says of them.
    for (juce::PopupMenu::MenuItemIterator rows (menu); rows.next();)
        if (rows.getItem().commandManager != nullptr && rows.getItem().itemID == mainMenuOptionsCommand)
            rows.getItem().isEnabled = true;

    return menu;
}

void TopToolbarItemFactory::showMainMenu()
{
    auto menu = buildMainMenu();
    auto options = juce::PopupMenu::Options();

    if (auto* menuButton = item (menuId))
        options = options.withTargetComponent (menuButton);

    // The answer may come after the factory has been destroyed, for instance when the editor
    // closes under an open menu; the weak reference then drops it.
    selkor::menu::show (menu, options, selkor::menu::Trigger::anchored,
                        [factory = juce::WeakReference<TopToolbarItemFactory> (this)] (int chosen)
                        {
                            if (auto* live = factory.get())
                                live->handleMainMenuResult (chosen);
                        });
}

// Ids outside the known numbers and runs, such as the 0 of a dismissed menu or a command id like
// 8241, match no branch and change nothing.
void TopToolbarItemFactory::handleMainMenuResult (int itemId)
{
    auto* owner = getEditor();

    // Id 36 gives 36 - 35 = 1, the row "Generate B".
    if (itemId >= mainMenuTargetBase && itemId < mainMenuTargetBase + 3)
    {
        if (owner != nullptr)
            owner->setPatternTarget (itemId - mainMenuTargetBase);
    }
    else if (itemId == mainMenuCleanupId)
    {
        // A second dialog must not be stacked on one that is already open.
        if (selkor::isModalDialogOpen())
            return;

        auto window = std::make_unique<SelkorEngine::AlertWindow> ("Cleanup Phrases", "Are you sure you want to delete all non-favourite Phrases?",
                                                                   juce::MessageBoxIconType::NoIcon, &editor);
        selkor::addOkCancelButtons (*window);
        window->enterModalState (true, juce::ModalCallbackFunction::create (
            [factory = juce::WeakReference<TopToolbarItemFactory> (this)] (int result)
            {
                auto* self = factory.get();

                // Just the OK answer, 1, goes ahead; Cancel and other ways of closing the dialog
                // delete nothing.
                if (self == nullptr || result != 1)
                    return;

                if (self->engine.patternManager != nullptr)
                    self->engine.patternManager->deleteNonFavourites();

                // The editor is fetched anew, since the one known when the dialog opened may have
                // closed by the time it is answered.
                if (auto* live = self->getEditor())
                    refreshPhraseListOf (live);
            }), true);
        // The last argument of enterModalState makes the window delete itself when dismissed.
        // Without this release the dialog would be destroyed as soon as the branch ends.
        window.release();
    }
    else if (itemId == mainMenuAboutId)
    {
        handToEditor ("about");
    }
    else if (itemId >= mainMenuMapBase && itemId < mainMenuMapBase + 6)
    {
        engine.selectRhythmKit (itemId - mainMenuMapBase);
    }
    else if (itemId == mainMenuHideEmptyId)      engine.hideAllEmptyRhythmVoices();
    else if (itemId == mainMenuHideUntrainedId)  engine.hideAllUntrainedRhythmVoices();
    else if (itemId == mainMenuHideUnusedId)     engine.hideAllUnusedRhythmVoices();
    else if (itemId == mainMenuShowAllId)        engine.showAllRhythmVoices();
    else if (itemId == mainMenuClearTriggersId)  engine.clearAllRhythmTriggers();
    else if (itemId >= mainMenuScaleSourceBase && itemId < mainMenuScaleSourceBase + 3)
    {
        const auto index = itemId - mainMenuScaleSourceBase;
        // The undo action is opened before the value is set, so that the change belongs to it and
        // not to the action before. Its label is the name of the choice.
        engine.undoManager.beginAction ("melodic-scale-source", mainMenuChoiceName (engine, "SCALE:SOURCE", index));
        // This takes the plain index, not a normalised value: id 10202 sets 2.0.
        engine.setParameterChildValue ("SCALE:SOURCE", (float) index);
    }
    else if (itemId >= mainMenuChordSourceBase && itemId < mainMenuChordSourceBase + 2)
    {
        const auto index = itemId - mainMenuChordSourceBase;
        engine.undoManager.beginAction ("chord-source", mainMenuChoiceName (engine, "CHORD:SOURCE", index));
        engine.setParameterChildValue ("CHORD:SOURCE", (float) index);

        if (owner != nullptr)
        {
            // Choosing "Algorithmic" also opens the generator panel; "Trained" leaves the panels
            // as they are.
            if (index == 0)
                owner->openGeneratorPanel();

            // Done for both sources, and after the parameter is set, so the die is refreshed with
            // the new source in place.
            owner->bottomToolbarFactory()->refreshDieFace();
        }
    }
}
}
