/*
 * Describes the editor's commands to the framework's command manager and carries them out.
 * getAllCommands lists the ids, getCommandInfo gives text, default key, tick and active state from
 * the current view values, and perform runs the action. View changes follow one pattern: hold the
 * layout, begin a named undo action, write the value, lay out again, then adjust the ladder that
 * decides which parts fit. The toolbar hooks lead into the same methods, so a button and a key
 * have the same effect. Ids are plain numbers shared by these places and must agree across them.
 */
#include "SelkorEditor.h"

#include "Gui/Toolbar/Bottom/PhraseToolbarItems.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/Presets/PresetManager.h"
#include "Standalone/StandalonePluginHolder.h"

namespace ids = selkor::ids;

namespace
{
    // The framework's command modifier is Cmd on macOS and Ctrl elsewhere, so ctrl in the key
    // table stands for either.
    constexpr int selkorCommandsCtrl = juce::ModifierKeys::commandModifier;
    constexpr int selkorCommandsShift = juce::ModifierKeys::shiftModifier;
    constexpr int selkorCommandsAlt = juce::ModifierKeys::altModifier;

    // The order the command manager and the key mapping editor list them in.
    constexpr juce::CommandID selkorCommandsAll[] {
        // Each id here has a case in getCommandInfo and is handled by perform, through the panel
        // table or its switch. A new command needs an entry in all of these places; one missing
        // here is not registered with the command manager.
        8256, 8193, 8194, 8197, 8198, 8199, 8200, 8195, 8196, 8208, 8209, 8210, 8211, 8212, 8213, 8214,
        8215, 8224, 8225, 8226, 8233, 8235, 8236, 8227, 8228, 8229, 8230, 8257, 8240, 8247, 8241, 8243,
        8244, 8245, 8246, 8272, 8239, 8296, 8297, 8298, 8291, 8293, 8299, 8294, 8295, 8292, 8258
    };

    /** The first form while the thing is shown, else the second. */
    juce::String selkorCommandsTwoForm (bool shown, const char* whileShown, const char* whileHidden)
    {
        return shown ? whileShown : whileHidden;
    }

    /** The side panel switches the view commands toggle: command, engine value, dock id, undo id. */
    struct SelkorCommandsPanelSwitch
    {
        juce::CommandID command;
        const juce::Identifier* property;
        const char* panelId;
        const char* actionId;
    };

    const SelkorCommandsPanelSwitch* selkorCommandsPanelSwitchFor (juce::CommandID command)
    {
        // perform looks here before its switch, so a row is enough to make an id toggle its panel.
        // The text and tick of the same id still come from getCommandInfo.
        static const SelkorCommandsPanelSwitch switches[] {
            { 8239, &ids::showAlgorithmicGenerator, "algorithmic-generator", "view-toggle-algorithmic-generator-panel" },
            { 8291, &ids::showClips, "clips", "view-toggle-clips-panel" },
            { 8292, &ids::showOrigin, "origin", "view-toggle-origin-panel" },
            { 8293, &ids::showHistory, "history", "view-toggle-history-panel" },
            { 8299, &ids::showManual, "manual", "view-toggle-manual-panel" },
        };

        for (const auto& s : switches)
            if (s.command == command)
                return &s;

        return nullptr;
    }
}

//==============================================================================
bool SelkorEditor::isStandaloneWindow() const noexcept
{
    return engine.isStandalone();
}

int SelkorEditor::viewValue (const juce::Identifier& property) const
{
    // The engine's value, which falls back to the user's setting while the state stores none:
    // what the window shows, and so what a menu ticks and a toggle flips.
    if (const auto* cached = engine.cachedViewValue (property))
        return loadCached (*cached);

    // For properties the engine keeps no cached value of; an absent one reads as 0, that is, off.
    return (int) engine.parameters.state.getProperty (property, 0);
}

// The state change goes through the undo manager, but the write to the settings file does not, so
// undoing the action does not itself rewrite the file. A null settingsKey leaves the user's
// default alone, as the Flow commands do.
void SelkorEditor::setViewValue (const juce::Identifier& property, int value, const char* settingsKey)
{
    engine.parameters.state.setProperty (property, value, &engine.undoManager);

    if (settingsKey != nullptr)
        if (auto* file = engine.settings.getUserSettings())
            file->setValue (settingsKey, value);
}

void SelkorEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (selkorCommandsAll, (int) std::size (selkorCommandsAll));
}

void SelkorEditor::getCommandInfo (juce::CommandID command, juce::ApplicationCommandInfo& info)
{
    const auto ctrl = selkorCommandsCtrl, shift = selkorCommandsShift, alt = selkorCommandsAlt;
    const auto row = [&info] (const char* name, const juce::String& description, const char* category,
                              int key = 0, int modifiers = 0)
    {
        // setInfo overwrites the flags with 0, which means active and not ticked. That is why the
        // cases below call setTicked and setActive after row(), where they would otherwise be
        // lost.
        info.setInfo (name, description, category, 0);

        // A key of 0 registers no default keypress; the command can still be given one in the key
        // mapping editor.
        if (key != 0)
            info.addDefaultKeypress (key, juce::ModifierKeys (modifiers));
    };

    const auto shown = [this] (const juce::Identifier& property) { return viewValue (property) != 0; };
    const auto aspects = viewValue (ids::showAspects);
    const auto flow = viewValue (ids::showFlowStrip);

    switch (command)
    {
        case 8193: row ("Copy Preset", "Copy current preset", "Edit", 'C', ctrl); break;
        case 8194: case 8197: case 8198:
        {
            // The three paste commands differ in kind, wording and modifiers but share V. When the
            // clipboard reports a problem for the kind, that text replaces the description and the
            // command turns inactive, so the menu itself tells why pasting is not possible.
            const auto kind = command == 8194 ? "preset" : command == 8197 ? "pattern" : "phrase";
            const auto problem = clipboard.clipboardProblem (kind);
            const auto description = command == 8194 ? "Paste preset from clipboard"
                                   : command == 8197 ? "Paste into the current pattern slot from clipboard"
                                                     : "Paste phrase from clipboard";
            const auto name = command == 8194 ? "Paste Preset" : command == 8197 ? "Paste Current Pattern" : "Paste Target Phrase";
            const auto modifiers = command == 8194 ? ctrl : command == 8197 ? ctrl | shift : ctrl | alt;
            row (name, problem.isNotEmpty() ? problem : juce::String (description), "Edit", 'V', modifiers);
            info.setActive (problem.isEmpty());
            break;
        }
        case 8195: row ("Undo", "Undo last action", "Edit", 'Z', ctrl); break;
        case 8196: row ("Redo", "Redo last undone action", "Edit", 'Z', ctrl | shift); break;
        case 8199: row ("Save Preset", "Save current preset", "Preset", 'S', ctrl); break;
        case 8200: row ("Delete Preset", "Delete current preset", "Preset", 'X', ctrl); break;
        case 8208: row ("Previous Preset", "Load the previous preset", "Navigation", juce::KeyPress::leftKey, ctrl); break;
        case 8209: row ("Next Preset", "Load the next preset", "Navigation", juce::KeyPress::rightKey, ctrl); break;
        case 8210: row ("Previous Phrase", "Load the previous saved phrase", "Navigation", juce::KeyPress::upKey, ctrl); break;
        case 8211: row ("Next Phrase", "Load the next saved phrase", "Navigation", juce::KeyPress::downKey, ctrl); break;
        case 8212: row ("Next Pass", "Show the next pass of the deviation lanes (while stopped)", "Navigation", '>', shift); break;
        case 8213: row ("Previous Pass", "Show the previous pass of the deviation lanes (while stopped)", "Navigation", '<', shift); break;
        case 8214: row ("Next Page", "Turn the step grid to its next page", "Navigation", juce::KeyPress::pageDownKey); break;
        case 8215: row ("Previous Page", "Turn the step grid to its previous page", "Navigation", juce::KeyPress::pageUpKey); break;
        case 8224:
            row ("Editor", selkorCommandsTwoForm (shown (ids::showEditor), "Hide the editor panels", "Show the editor panels"), "View", 'E', ctrl);
            info.setTicked (shown (ids::showEditor));
            break;
        case 8225:
            row ("Aspects", aspects == 0 ? "Show the aspect LED rows, one lane"
                          : aspects == 1 ? "Show the aspect LED rows, every lane" : "Hide the aspect LED rows", "View", 'L', ctrl);
            info.setTicked (aspects != 0);
            break;
        case 8226:
            row ("Automation", selkorCommandsTwoForm (shown (ids::showAutomation), "Hide the automation lanes", "Show the automation lanes"), "View", 'A', ctrl);
            info.setTicked (shown (ids::showAutomation));
            break;
        case 8227:
            row ("Macros", selkorCommandsTwoForm (shown (ids::showMacros), "Hide the macro panel", "Show the macro panel"), "View", 'M', ctrl);
            info.setTicked (shown (ids::showMacros));
            break;
        case 8228:
            row ("Deviation", selkorCommandsTwoForm (shown (ids::showDeviation), "Hide the deviation lanes", "Show the deviation lanes"), "View", 'D', ctrl);
            info.setTicked (shown (ids::showDeviation));
            break;
        case 8229:
            row ("Gutter", selkorCommandsTwoForm (shown (ids::showGutter), "Hide the gutter", "Show the gutter"), "View", 'B', ctrl);
            info.setTicked (shown (ids::showGutter));
            break;
        case 8230:
            // A parked keyboard is switched on but has no room. The description changes to say so,
            // while the tick below still follows the stored switch, so a ticked keyboard need not
            // be visible.
            row ("Keyboard", isKeyboardParked() ? juce::String ("Keyboard parked - the window is too short; press to bring it back now")
                                                : selkorCommandsTwoForm (shown (ids::showKeyboard), "Hide the keyboard", "Show the keyboard"),
                 "View", 'K', ctrl);
            info.setTicked (shown (ids::showKeyboard));
            break;
        case 8233:
            row ("Rhythm", selkorCommandsTwoForm (shown (ids::showRhythm), "Leave the rhythm sequencer", "Show the rhythm sequencer"), "View");
            info.setTicked (shown (ids::showRhythm));
            break;
        case 8235:
            row ("Chord", selkorCommandsTwoForm (shown (ids::showChord), "Leave the chord sequencer", "Show the chord sequencer"), "View");
            info.setTicked (shown (ids::showChord));
            break;
        case 8236: row ("Cycle View", "Cycle the view: Melodic, Rhythm, Chord", "View", 'R', ctrl); break;
        case 8239:
            row ("Generator Panel", selkorCommandsTwoForm (shown (ids::showAlgorithmicGenerator), "Close the Generator panel",
                 "Open the Generator panel - the engine switch, the style and its character dials"), "View");
            info.setTicked (shown (ids::showAlgorithmicGenerator));
            break;
        case 8240: row ("Generate", "Generate the shown sequencer anew (phrase, groove or progression)", "Pattern", 'G', ctrl); break;
        case 8241: row ("New Preset", "Start a new piece: every pattern is emptied and the preset link dropped", "Pattern", 'N', ctrl | shift); break;
        case 8243: row ("Double the Steps", "Double the shown sequencer's step count", "Pattern", ']', ctrl); break;
        case 8244: row ("Halve the Steps", "Halve the shown sequencer's step count", "Pattern", '[', ctrl); break;
        case 8245:
        {
            // The same query perform inverts when it toggles, so the text announces what the
            // command is about to do. Without a pattern manager it reads as not a favourite.
            const auto favourite = engine.patternManager != nullptr && engine.patternManager->isFavourite ({});
            row ("Favourite", favourite ? "Take the phrase out of the favourites" : "Make the phrase a favourite", "Pattern", 'F', ctrl);
            break;
        }
        case 8246: row ("Phrase Target", "Send the phrase to A, to B, or to both", "Pattern", 'T', ctrl); break;
        case 8247: row ("New Pattern", "Start the shown pattern over; the other patterns and the preset stay", "Pattern", 'N', ctrl); break;
        case 8256: row ("Settings", "Open settings dialog", "Settings"); break;
        // Opens the same settings as 8256, which has no default key. This one carries the
        // shortcut: the comma in the standalone window, W inside a host.
        case 8257: row ("Settings", "Open settings dialog", "Settings", isStandaloneWindow() ? ',' : 'W', ctrl); break;
        case 8258: row ("Audio Options", "Show audio device options", "Settings", 'O', ctrl); break;
        case 8272:
            // The transport belongs to the host when there is no standalone window. The command
            // stays listed with its key but is inactive, and perform repeats the test before it
            // toggles anything.
            if (isStandaloneWindow())
            {
                const auto running = engine.isTransportRunning();
                row (running ? "Stop" : "Play", running ? "Stop the transport" : "Start the transport", "Transport", juce::KeyPress::spaceKey);
            }
            else
            {
                row ("Play", "The host runs the transport.", "Transport", juce::KeyPress::spaceKey);
                info.setActive (false);
            }
            break;
        case 8291:
            row ("Clips Panel", selkorCommandsTwoForm (shown (ids::showClips), "Close the Clips panel",
                 "Open the Clips panel - every sounding source as a MIDI clip to drag into a DAW"), "View");
            info.setTicked (shown (ids::showClips));
            break;
        case 8292:
            row ("Credits Panel", selkorCommandsTwoForm (shown (ids::showOrigin), "Close the Credits panel",
                 "Open the Credits panel - who made the piece: the style credits, and how much came from a model"), "View");
            info.setTicked (shown (ids::showOrigin));
            break;
        case 8293:
            row ("History Panel", selkorCommandsTwoForm (shown (ids::showHistory), "Close the History panel",
                 "Open the History panel - every undoable change as a list, click one to go back or forward to it"), "View");
            info.setTicked (shown (ids::showHistory));
            break;
        case 8294:
            row ("Flow", selkorCommandsTwoForm (flow != 0, "Hide the Flow",
                 "Show the Flow under the toolbar - Style, Write, Vary, Keep, Send per player, lit as it happens"), "View");
            info.setTicked (flow != 0);
            break;
        case 8295:
            // The Flow value has three states: 0 hidden, 1 the three-row band, 2 the compact row.
            // The tick therefore tests for 2, and the command is inactive at 0 because there is no
            // row to reshape.
            row ("Flow: Compact Row", flow != 0 ? juce::String ("Draw the Flow as one row - the stage words with three player LEDs each - instead of the three-row band")
                                                : juce::String ("The Flow is hidden."), "View");
            info.setTicked (flow == 2);
            info.setActive (flow != 0);
            break;
        case 8296:
            row ("Chord", "The chord sequencer", "View", '1', ctrl);
            info.setTicked (shown (ids::showChord));
            break;
        case 8297:
            row ("Melodic", "The melodic sequencer", "View", '2', ctrl);
            // The melodic view has no value of its own; it is what is shown while both the chord
            // and the rhythm value are 0.
            info.setTicked (! shown (ids::showChord) && ! shown (ids::showRhythm));
            break;
        case 8298:
            row ("Rhythm", "The rhythm sequencer", "View", '3', ctrl);
            info.setTicked (shown (ids::showRhythm));
            break;
        case 8299:
            row ("Manual Panel", selkorCommandsTwoForm (shown (ids::showManual), "Close the Manual panel",
                 "Open the Manual panel - the manual, inside Selkor"), "View");
            info.setTicked (shown (ids::showManual));
            break;
        default: break;
    }
}

//==============================================================================
void SelkorEditor::toggleShownPart (const juce::Identifier& property, const char* actionId, const char* settingsKey,
                                    Gui::LayoutLadder& ladder, const char* rungName, int side)
{
    // Starts from viewValue rather than the raw state, so the first toggle flips what the user
    // sees even while the state stores nothing yet.
    const auto wasShown = viewValue (property) != 0;
    // Taken before the value changes and released on return, so that the relayout and the reveal
    // both happen under it.
    LayoutHold hold (*this, side);
    engine.undoManager.beginAction (actionId, wasShown ? "off" : "on");
    setViewValue (property, wasShown ? 0 : 1, settingsKey);
    relayout();

    // Hiding a part drops what the ladder remembers of its rung. Showing one goes on to reveal the
    // rung, since the value alone does not make room in a window that is too small.
    if (wasShown)
        ladder.forget (rungName);
    else
        revealRung (rungName, side);
}

void SelkorEditor::cycleAspects()
{
    const auto editorShown = viewValue (ids::showEditor) != 0;
    const auto mode = viewValue (ids::showAspects);
    // The label names the state about to be entered, not the present one, because it becomes the
    // text of the undo step.
    const auto label = editorShown ? (mode == 2 ? "off" : "editor, all lanes")
                                   : (mode == 2 ? "editor, mono lane" : mode == 1 ? "all lanes" : "mono lane");

    LayoutHold hold (*this, 0);
    engine.undoManager.beginAction ("view-toggle-aspects", label);
    // Editor and aspects move together through five states. Written as editor/mode, the cycle is
    // 0/0, 0/1, 0/2, 1/1, 1/2 and back to 0/0. An editor shown with mode 0 enters the cycle at
    // 1/2.
    auto newEditor = editorShown ? 1 : 0, newMode = mode + 1;

    if (editorShown)
    {
        newMode = mode == 2 ? 0 : 2;
        newEditor = mode == 2 ? 0 : 1;
    }
    else if (mode == 2)
    {
        newEditor = 1;
        newMode = 1;
    }

    // Both values are written under the one action begun above, so a single undo takes the pair
    // back.
    setViewValue (ids::showEditor, newEditor, "show/editor");
    setViewValue (ids::showAspects, newMode, "show/aspects");

    if (! editorShown && newEditor != 0)
        revealRung ("editor", 2);

    relayout();
}

void SelkorEditor::showSequencerView (juce::CommandID command)
{
    auto& steps = getStepsPanel();

    // 8233 and 8235 toggle their view, while 8296 and 8298 select one and leave it on when pressed
    // again. The last branch serves 8297: melodic means switching both other views off.
    if (command == 8233)
        steps.setRhythmView (viewValue (ids::showRhythm) == 0, true);
    else if (command == 8235)
        steps.setChordView (viewValue (ids::showChord) == 0, true);
    else if (command == 8296)
        steps.setChordView (true, true);
    else if (command == 8298)
        steps.setRhythmView (true, true);
    else
    {
        steps.setChordView (false, false);
        steps.setRhythmView (false, true);
    }

    bottomToolbarFactory()->refreshForView();
    relayout();
}

void SelkorEditor::setPatternTarget (int target)
{
    // Targets are 0, 1 and 2. Other values and the present target are ignored, so a repeated call
    // neither writes settings nor refreshes the list.
    if (target < 0 || target > 2 || target == engine.patternTarget())
        return;

    auto* factory = bottomToolbarFactory();

    // When the row holds the toggle, the change is handed to it and this method stops, so the
    // steps below do not run a second time.
    if (auto* toggle = factory->itemAs<Gui::BottomToolbarItemFactory::PatternTargetToolbarToggle> (Gui::BottomToolbarItemFactory::phraseTargetId))
    {
        toggle->setTarget (target);
        return;
    }

    // A row without the toggle: the same steps, without refreshing it.
    engine.setPatternTarget (target);

    // Stores the value read back from the engine rather than the argument, so the setting matches
    // what the engine holds.
    if (auto* file = engine.settings.getUserSettings())
        file->setValue ("pattern/target", engine.patternTarget());

    if (engine.patternManager != nullptr)
        engine.patternManager->setCurrentPresetName (engine.getPatternName(), nullptr);

    if (auto* list = factory->itemAs<Gui::BottomToolbarItemFactory::PatternListToolbarComboBox> (Gui::BottomToolbarItemFactory::phraseListId))
        list->refresh();

    engine.syncGeneratorSettingsAsync();
}

void SelkorEditor::clickToolbarButton (juce::ToolbarItemComponent* item)
{
    // The item may be absent from the toolbar: a dynamic_cast of a null pointer gives null, and
    // the command then does nothing. The handler is called directly instead of posting a click.
    if (auto* button = dynamic_cast<juce::Button*> (item))
        if (button->onClick != nullptr)
            button->onClick();
}

// True means the command was recognised, even if the present state left nothing to do, such as a
// pass change while the transport runs. False is kept for unknown ids, which the command manager
// may then offer to another target.
bool SelkorEditor::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    const auto command = invocation.commandID;
    auto& steps = getStepsPanel();

    if (const auto* panel = selkorCommandsPanelSwitchFor (command))
    {
        toggleSidePanel (*panel->property, panel->panelId, panel->actionId);
        return true;
    }

    switch (command)
    {
        case 8193: clipboard.copy(); return true;
        case 8194: clipboard.pastePreset(); return true;
        case 8197: clipboard.pasteCurrentPattern(); return true;
        case 8198: clipboard.pasteTargetPhrase(); return true;
        case 8195: engine.undo(); return true;
        case 8196: engine.redo(); return true;
        case 8199: topItems.showPresetSaveDialog(); return true;
        case 8200: promptDeletePreset(); return true;
        case 8208: clickToolbarButton (topItems.item (Gui::TopToolbarItemFactory::previousPresetId)); return true;
        case 8209: clickToolbarButton (topItems.item (Gui::TopToolbarItemFactory::nextPresetId)); return true;
        case 8210: clickToolbarButton (bottomToolbarFactory()->item (Gui::BottomToolbarItemFactory::previousPhraseId)); return true;
        case 8211: clickToolbarButton (bottomToolbarFactory()->item (Gui::BottomToolbarItemFactory::nextPhraseId)); return true;
        case 8212: case 8213:
            if (! engine.isTransportRunning())
                steps.setCurrentPass (steps.passInfo().current + (command == 8212 ? 1 : -1));
            return true;
        case 8214: case 8215:
        {
            // The view index is held to 0 to 2 before it is used, and a negative page counts as
            // page 0, so Next Page then asks for page 1.
            const auto page = juce::jmax (0, steps.pageOfView (juce::jlimit (0, 2, steps.viewIndex())));
            steps.showPage (page + (command == 8214 ? 1 : -1), true);
            return true;
        }
        case 8224: toggleShownPart (ids::showEditor, "view-toggle-editor", "show/editor", widthLadder, "editor", 2); return true;
        case 8225: cycleAspects(); return true;
        case 8226: case 8228:
        {
            const auto automation = command == 8226;
            const auto& flipped = automation ? ids::showAutomation : ids::showDeviation;
            const auto& other = automation ? ids::showDeviation : ids::showAutomation;
            const auto turningOn = viewValue (flipped) == 0;

            // The automation and deviation lanes share the rows under the grid: one at a time.
            if (turningOn && viewValue (other) != 0)
            {
                if (automation)
                    steps.setShowDeviation (false, true);
                else
                    steps.setShowAutomation (false, true);
            }

            // Runs after the other lanes were switched off, so the two are not on together at this
            // point. Turning the lanes off skips that step and leaves the other value as it was.
            if (automation)
                steps.setShowAutomation (turningOn, true);
            else
                steps.setShowDeviation (turningOn, true);

            relayout();
            return true;
        }
        case 8227: toggleShownPart (ids::showMacros, "view-toggle-macros", "show/macros", heightLadder, "macros", 0); return true;
        case 8229: toggleShownPart (ids::showGutter, "view-toggle-gutter", "show/gutter", widthLadder, "gutter", 2); return true;
        case 8230: toggleKeyboard (false); return true;
        case 8233: case 8235: case 8296: case 8297: case 8298: showSequencerView (command); return true;
        case 8236:
            // Builds the cycle from the two toggles. With neither view on, 8233 turns rhythm on;
            // from rhythm, 8235 turns chord on; from chord, 8235 turns it off again, which leaves
            // melodic.
            showSequencerView (viewValue (ids::showRhythm) != 0 || viewValue (ids::showChord) != 0 ? 8235 : 8233);
            return true;
        case 8240: generateWithWaitCursor(); return true;
        case 8241: promptNewPreset(); return true;
        case 8243: case 8244: engine.scaleShownSequencerLength (command == 8243); return true;
        case 8245:
            if (engine.patternManager != nullptr)
                engine.patternManager->setFavourite (! engine.patternManager->isFavourite ({}));
            return true;
        case 8246:
        {
            // Always a change: the next of three.
            const auto next = (engine.patternTarget() + 1) % 3;
            setPatternTarget (next);
            return true;
        }
        case 8247: engine.newPattern(); return true;
        case 8256: case 8257: showGlobalPreferences(); return true;
        case 8258:
            // getInstance() gives null when no standalone holder exists; the command then counts
            // as handled without opening anything.
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                holder->showAudioSettingsDialog();
            return true;
        case 8272:
            if (isStandaloneWindow())
                engine.togglePlay();
            return true;
        case 8294:
        {
            const auto wasShown = viewValue (ids::showFlowStrip) != 0;
            LayoutHold hold (*this, 0);
            engine.undoManager.beginAction ("view-toggle-flow-strip", wasShown ? "off" : "on");
            // Showing writes 1, so a Flow that was hidden as the compact row comes back as the
            // band.
            setViewValue (ids::showFlowStrip, wasShown ? 0 : 1, nullptr);
            relayout();

            if (wasShown)
                heightLadder.forget ("flowStrip");
            else
                revealRung ("flowStrip", 0);

            return true;
        }
        case 8295:
        {
            const auto mode = viewValue (ids::showFlowStrip);

            if (mode != 0)
            {
                // Swaps 1 and 2 within the mode test above, so a hidden Flow gets neither a new
                // value nor an empty undo step.
                engine.undoManager.beginAction ("view-toggle-flow-strip-compact", mode == 2 ? "band" : "compact");
                setViewValue (ids::showFlowStrip, mode == 2 ? 1 : 2, nullptr);
                relayout();
            }

            return true;
        }
        default: return false;
    }
}

void SelkorEditor::wireToolbarHooks()
{
    auto& bottom = bottomItems;
    bottom.onSetPatternTarget = [this] (int target) { setPatternTarget (target); };
    bottom.onOpenGeneratorPanel = [this] { openGeneratorPanel(); };
    // Goes through perform with the command's id, so the button uses the same panel table and undo
    // id as the menu entry.
    bottom.onToggleGeneratorPanel = [this] { perform (juce::ApplicationCommandTarget::InvocationInfo (8239)); };
    bottom.sidepanelTooltip = [this] { return sidepanelButtonTooltip(); };
}
