#pragma once

#include "Service/Bond/BrainBus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class SelkorEngine;
class SelkorEditor;
class BarIconButton;
class HideableToolbarSpacer;

namespace Gui
{
    class SyncChip;
    class BondChip;
    class ToggleSwitch;

    /** Builds and wires the items of the editor's top toolbar row: logo, menu, preset actions,
        undo and redo, the view chooser centred between two spacers, lane toggles, the transport
        group of the standalone program, the Fill, demo sound and Director switches and the bond
        chip. It keeps them in step with the engine, the sync source and the bond, and hands the
        editor's own commands over as a command word plus a change message. The toolbar owns the
        items; the factory holds safe pointers to them, so a refresh after the toolbar deleted or
        rebuilt an item touches nothing. Message thread only. */
    class TopToolbarItemFactory : public juce::ToolbarItemFactory,
                                  public juce::ChangeBroadcaster,
                                  public juce::FileBrowserListener
    {
    public:
        class LogoToolbarButton;
        class TimeSignatureToolbarItem;
        class FixedToolbarSpacer;
        class PresetListToolbarComboBox;
        class ViewModeToolbarItem;
        class ViewLanesToolbarItem;

        enum ItemId
        {
            logoId = 1, copyId = 2, newId = 5, previousPresetId = 6, presetListId = 7, nextPresetId = 8,
            saveId = 9, deleteId = 10, undoId = 11, redoId = 12, playId = 13, stopId = 14, syncChipId = 15,
            menuId = 16, viewChooserId = 17, transportSpacerId = 18, timeSignatureId = 19, fillSwitchId = 24,
            bondChipId = 26, directorSwitchId = 27, fixedSpacerId = 28, separatorId = 29, laneTogglesId = 30,
            centringSpacerId = 32, demoSoundSwitchId = 33
        };

        /** The editor is the owning component; the editor's own operations are skipped when it is
            not a SelkorEditor. */
        TopToolbarItemFactory (SelkorEngine& engine, juce::Component& editor);
        ~TopToolbarItemFactory() override;

        void getAllToolbarItemIds (juce::Array<int>& ids) override;
        void getDefaultItemSet (juce::Array<int>& ids) override;
        /** The item of that id, wired and remembered; null for an id the row does not have. */
        juce::ToolbarItemComponent* createItem (int itemId) override;

        /** The compact row of an instance that follows a Director. */
        static void getBondSurfaceItemSet (juce::Array<int>& ids, bool withDemo);

        /** Forgets every item; the editor calls it right before it clears the toolbar. */
        void forgetItems();

        /** Writes a missing icon's report as one line of the engine's log. */
        std::function<void (const juce::String&)> iconLog() const;

        //==============================================================================
        /** What the factory reads of the engine and the bond; bound to the engine at
            construction. Each may be replaced to show the row in another situation. */
        struct Facts
        {
            std::function<bool()> standalone, demoSoundAvailable, bonded, lead, passiveMember,
                                  canDriveHost, playsAnyPart;
            std::function<int()> syncSource;   // 0 Internal, 1 Ableton Link, 2 Selkor port, 3 Tandrel
            std::function<LeadElection()> electLead;
            std::function<BondTransport()> bondTransport;
        } facts;

        //==============================================================================
        // Refreshes. Each does nothing for an item the toolbar does not hold.

        /** The sync chip re-reads its source; the tempo control, play and stop lose their hold
            lines and get their plain tooltips back. */
        void refreshSyncChip();
        /** The Fill switch shows the engine's Fill flag. Every editor tick. */
        void refreshFillSwitch();
        /** A passive standalone member's play and stop: enabled only while a bonded track can
            drive its host, and swapped as the bond's transport starts and stops. Every tick. */
        void refreshBondTransportItems();
        /** The standalone program's transport refresh, after refreshSyncChip: play, stop, the
            transport spacer, the tempo control and the time signature follow the sync source
            and the bond. Nothing outside the standalone program. */
        void refreshTransportItems();
        /** The view chooser, then the lane toggles, re-read what they show. */
        void refreshViewItems();
        /** The preset chooser reloads the names and shows the current one. */
        void refreshPresetList();

        /** The demo switch's own menu: "On" and "Off", disabled with a note while this
            instance plays no part of its bond. */
        void showDemoSoundMenu();
        /** Opens the main menu from the menu button. */
        void showMainMenu();
        /** The main menu as it stands now: the editor's command rows and the rows of its own;
            without an editor only "Rhythm", "Chord", the separators and "About". */
        juce::PopupMenu buildMainMenu();
        /** What a chosen row of the main menu's own does; command rows never reach it. */
        void handleMainMenuResult (int itemId);

        // The preset buttons: the previous or next preset, saving and deleting the current one.
        void stepPreset (bool forward);
        void savePreset();
        void deletePreset();

        /** The save dialog, confined to the user preset folder, with "New Folder" and an
            overwrite confirmation; nothing while a modal dialog is open. */
        void showPresetSaveDialog();
        /** What the save dialog's OK does with the chosen file: nothing for a file outside the
            user preset folder (symbolic links resolved), a toast for the reserved name, else
            saves at once or after confirming an overwrite. */
        void saveChosenPresetFile (const juce::File& chosen);
        /** Creates the named folder directly inside the user preset folder; a blank name does
            nothing and anything but one plain name is refused with a toast. */
        void createPresetFolder (const juce::String& typedName);

        juce::FileBrowserComponent* getSaveBrowser() const noexcept { return saveBrowser.get(); }
        juce::AlertWindow* getSaveDialog() const noexcept { return dynamic_cast<juce::AlertWindow*> (saveDialog.getComponent()); }
        /** The save dialog's message: the folder shown, or "Selkor Presets" at the top. */
        const juce::String& getSaveDialogMessage() const noexcept { return saveDialogMessage; }

        /** The sync chip's tempo lines for a tempo: "120 BPM" or "120.1 BPM", then who sets it. */
        juce::StringArray tempoLines (double bpm) const;
        /** Why the Director switch cannot be used now; empty when it can. */
        juce::String directorNote() const;
        /** Why the demo switch cannot be used now; empty when it can. */
        juce::String demoSoundNote() const;

        /** The left inset of the row that gives the logo mark a left margin equal to its top one. */
        int logoMarkMargin (int height) const;

        /** The command word the last logo, new or copy click handed to the editor: "about",
            "new" or "copy"; read by the editor's change listener, never cleared. */
        juce::String pendingCommand;

        //==============================================================================
        /** The item of that id the toolbar still holds, as its class; null when it holds none. */
        template <typename Item>
        Item* itemAs (int itemId) const { return dynamic_cast<Item*> (item (itemId)); }

        juce::ToolbarItemComponent* item (int itemId) const;
        LogoToolbarButton* getLogo() const;

        SelkorEngine& getEngine() const noexcept { return engine; }
        /** The owning editor; null when the owner is not a SelkorEditor. */
        SelkorEditor* getEditor() const noexcept;

        // The save dialog's file browser: a file's double click or Return in the list answers
        // OK, as the dialog's default button; the root change is the other event it answers.
        void selectionChanged() override {}
        void fileClicked (const juce::File&, const juce::MouseEvent&) override {}
        void fileDoubleClicked (const juce::File&) override;
        /** Keeps the save dialog's browser inside the user preset folder and names the folder shown. */
        void browserRootChanged (const juce::File& newRoot) override;

    private:
        juce::ToolbarItemComponent* buildItem (int itemId);
        BarIconButton* createBarButton (int itemId, const juce::String& label, const juce::String& iconName,
                                        const juce::String& title, const juce::String& tooltip);
        ToggleSwitch* createSwitch (int itemId, const juce::String& title, const juce::String& iconName);
        juce::ToolbarItemComponent* createLogo();
        juce::ToolbarItemComponent* createSyncChip();
        void handToEditor (const juce::String& command);
        void remember (int itemId, juce::ToolbarItemComponent* created);
        void showNewFolderDialog();
        void confirmPresetOverwrite (const juce::String& relativePath);
        void enableSaveBrowserButtons (bool enabled);

        int lastBondPlaying = -1;
        SelkorEngine& engine;

        // The save dialog: the user preset folder, the browser and its filter, the open window.
        juce::File userPresetFolder;
        std::unique_ptr<juce::WildcardFileFilter> saveFilter;
        std::unique_ptr<juce::FileBrowserComponent> saveBrowser;
        juce::Component::SafePointer<juce::Component> saveDialog;
        juce::String saveDialogMessage;

        using ItemPointer = juce::Component::SafePointer<juce::ToolbarItemComponent>;
        ItemPointer logo, presetList, newPreset, copyPreset, undo, redo, bondChip, directorSwitch, syncChip,
                    fillSwitch, demoSoundSwitch, play, stop, transportSpacer, timeSignature, nextPreset,
                    previousPreset, menu, viewChooser, laneToggles;

        juce::Component& editor;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TopToolbarItemFactory)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopToolbarItemFactory)
    };
}
