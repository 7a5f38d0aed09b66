/*
 * Builds popup menu rows that carry their layout data in a MenuMark stored as the row's image, and
 * shows such menus through one common path. The add functions create marked rows; prepare() then
 * removes repeated icons and writes into each level's marks which columns that level needs. For a
 * menu going on screen it also fills process-wide maps keyed by row text, which columnsFor() and
 * hoverTextFor() answer from. show() runs the hook, the watchers and the interceptor before it
 * prepares and opens the menu, and clears the maps when the menu closes, unless a newer one has
 * taken them over.
 */
#include "Gui/Controls/SelkorMenu.h"

#include "SelkorPalette.h"
#include "Style/Icons.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
    // Process-wide, message thread only: several editors in one host process share them.
    selkor::menu::ShowHook& menuShowHook()
    {
        static selkor::menu::ShowHook hook;
        return hook;
    }

    selkor::menu::Interceptor& menuInterceptor()
    {
        static selkor::menu::Interceptor interceptor;
        return interceptor;
    }

    /** What the look-and-feel learns of the menu on screen. The serial tells a closing menu
        whether a newer one has replaced its maps since it was shown; it only grows. */
    struct MenuShownState
    {
        // Keyed by row text alone, so rows with equal text in different levels share one entry.
        std::map<juce::String, selkor::menu::Columns> columns;
        std::map<juce::String, juce::String> hoverTexts;
        int serial = 0;
        // Not part of a single showing: menuBeginShow() and menuEndShow() leave it as it is.
        bool invisible = false;
    };

    MenuShownState& menuShownState()
    {
        static MenuShownState state;
        return state;
    }

    int& menuOpenCount()
    {
        static int count = 0;
        return count;
    }

    // Non-owning pointers: an OpenWatcher enters itself on construction and takes itself out on
    // destruction.
    std::vector<selkor::menu::OpenWatcher*>& menuOpenWatchers()
    {
        static std::vector<selkor::menu::OpenWatcher*> watchers;
        return watchers;
    }

    /** One menu awaiting its answer: it counts as open from its showing until it answered or its
        callback was dropped unanswered (an interceptor that never calls back). */
    class MenuOpenMark
    {
    public:
        MenuOpenMark() { ++menuOpenCount(); }
        ~MenuOpenMark() { close(); }

        void close()
        {
            // Both the answer and the destructor come through here, so the flag keeps one menu
            // from being subtracted twice.
            if (! closed)
                --menuOpenCount();

            closed = true;
        }

    private:
        bool closed = false;
    };

    int menuBeginShow()
    {
        auto& state = menuShownState();
        state.columns.clear();
        state.hoverTexts.clear();
        // The caller keeps this number and hands it to menuEndShow() when its menu closes.
        return ++state.serial;
    }

    void menuEndShow (int serial)
    {
        auto& state = menuShownState();

        // If menu 4 closes after menu 5 was shown, the serial is 5 and the maps stay, because they
        // now describe menu 5.
        if (state.serial == serial)
        {
            state.columns.clear();
            state.hoverTexts.clear();
        }
    }

    juce::Colour menuGroupColour (int group)
    {
        namespace palette = selkor::palette;

        // Group numbers come from the third column of menuIconTable, or from its last column when
        // that is not 0. Group 0 and unknown groups give white.
        switch (group)
        {
            case 1:  return juce::Colour (0xFF6C8CFF);
            case 2:  return juce::Colour (0xFFF7E45A);
            case 3:  return juce::Colour (0xFF5EE7FF);
            case 4:  return palette::accent;
            case 5:  return juce::Colour (0xFFC27BFF);
            case 6:  return palette::softBlue;
            case 7:  return juce::Colour (0xFFB6F04A);
            case 8:  return juce::Colour (0xFF14C9A6);
            case 9:  return palette::textDim;
            case 10: return palette::pink;
            case 11: return palette::menuRed;
            default: return palette::white;
        }
    }

    /** Takes the row's image into a layout mark when it has no mark yet; returns the mark. */
    selkor::menu::MenuMark& menuEnsureMark (juce::PopupMenu::Item& item)
    {
        if (auto* mark = selkor::menu::markOf (item))
            return *mark;

        // Kind 7 marks a row that was built without a mark of its own. Its former image, which may
        // be null, moves into wrapped, so hasIcon() still counts it.
        auto mark = std::make_unique<selkor::menu::MenuMark> (7, 0);
        mark->wrapped = std::move (item.image);
        // Taken before the move, after which the local pointer is empty; the mark itself stays at
        // the same address, now owned by the row.
        auto& kept = *mark;
        item.image = std::move (mark);
        return kept;
    }

    juce::PopupMenu::Item menuRow (int itemId, const juce::String& text, bool enabled, bool ticked, int kind, int iconId)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = itemId;
        item.isEnabled = enabled;
        item.isTicked = ticked;
        // The mark takes the place of an ordinary image. Kinds given in this code are 0 for plain,
        // action and sub-menu rows, 1 for tick rows, 2 for radio rows and 3 for notes; command
        // rows take theirs from the caller.
        item.image = std::make_unique<selkor::menu::MenuMark> (kind, iconId);
        return item;
    }

    /** The shortcut text the framework would show for a command row, made here so that the row
        is measured under the same text it is drawn with. */
    juce::String menuShortcutText (juce::ApplicationCommandManager& manager, juce::CommandID commandId)
    {
        juce::String shortcut;

        for (auto& keyPress : manager.getKeyMappings()->getKeyPressesAssignedToCommand (commandId))
        {
            const auto key = keyPress.getTextDescriptionWithIcons();

            if (shortcut.isNotEmpty())
                shortcut << ", ";

            // A lone ASCII character would be hard to recognise as a key, so "S" becomes
            // "shortcut: 'S'" while "F5" stays as it is; with both assigned the text is "shortcut:
            // 'S', F5".
            if (key.length() == 1 && key[0] < 128)
                shortcut << "shortcut: '" << key << '\'';
            else
                shortcut << key;
        }

        return shortcut.trim();
    }

    /** A row whose icon repeats the one its header, or the row opening its sub-menu, shows
        already loses it; the folder icon always stays. */
    void menuDropRepeatedIcons (juce::PopupMenu& menu, int headerIcon)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.isSectionHeader)
            {
                // A header replaces the icon inherited from the parent row for the rows after it;
                // one without an icon sets 0, and then nothing below it is dropped.
                headerIcon = selkor::menu::iconForHeader (item.text);
                continue;
            }

            if (item.isSeparator)
                continue;

            auto* mark = selkor::menu::markOf (item);
            const auto icon = mark != nullptr ? mark->iconId : 0;

            // The sub-menu is compared with the icon this row came with, even if the row loses it
            // just below.
            if (item.subMenu != nullptr)
                menuDropRepeatedIcons (*item.subMenu, icon);

            constexpr int folderIcon = 69;

            // A non-zero icon can only have come from a mark, so mark is not null inside this
            // branch.
            if (icon != 0 && icon != folderIcon && icon == headerIcon)
                mark->iconId = 0;
        }
    }

    void menuRecordColumns (const juce::String& rowText, selkor::menu::Columns level)
    {
        auto& columns = menuShownState().columns;
        const auto [entry, isNew] = columns.try_emplace (rowText, level);

        // Lookups know just the text, so the entry must serve every level where it occurs: "Copy"
        // in one level with ticks and in another with icons ends up with both columns.
        if (! isNew)
        {
            entry->second.tick = entry->second.tick || level.tick;
            entry->second.icon = entry->second.icon || level.icon;
            entry->second.subMenu = entry->second.subMenu || level.subMenu;
        }
    }

    selkor::menu::Columns menuPrepareLevel (juce::PopupMenu& menu, bool record)
    {
        using selkor::menu::Columns;

        Columns level { false, false, false };

        // Columns belong to a whole level, and its last row may be the one that needs a tick, so
        // all rows are looked at before the second loop writes the result into the marks.
        // Sub-menus are prepared on the way with columns of their own; their result does not widen
        // this level.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            if (item.subMenu != nullptr)
                menuPrepareLevel (*item.subMenu, record);

            level.tick = level.tick || selkor::menu::needsTickColumn (item);
            level.icon = level.icon || selkor::menu::hasIcon (item);
            level.subMenu = level.subMenu || (! item.isSeparator && item.subMenu != nullptr);
        }

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();

            // Headers and rows with a custom component keep their image untouched. They still took
            // part in the first loop, so a header with an icon opens the icon column for its
            // level.
            if (! item.isSectionHeader && item.customComponent == nullptr)
            {
                auto& mark = menuEnsureMark (item);
                mark.hasTickColumn = level.tick;
                mark.hasIconColumn = level.icon;
                mark.hasSubMenuColumn = level.subMenu;
                mark.prepared = true;
            }

            if (! record || item.isSeparator)
                continue;

            // The first row recorded under a text keeps its hover text. Sub-menus were handled in
            // the first loop, so their rows win over rows of this level with the same text.
            if (auto* mark = selkor::menu::markOf (item); mark != nullptr && mark->hoverText.isNotEmpty())
                menuShownState().hoverTexts.try_emplace (item.text, mark->hoverText);

            menuRecordColumns (item.text, level);

            // The framework measures a row with a shortcut under this text.
            if (item.shortcutKeyDescription.isNotEmpty())
                menuRecordColumns (item.text + "   " + item.shortcutKeyDescription, level);
        }

        return level;
    }

    /** The first row, sub-menus searched depth first, that is not a separator and matches. */
    juce::PopupMenu::Item* menuFindRow (const juce::PopupMenu& menu, const std::function<bool (const juce::PopupMenu::Item&)>& matches)
    {
        // The second argument makes the iterator enter sub-menus. The row found belongs to the
        // menu, so the pointer lasts no longer than the menu's rows stay unchanged.
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (auto& item = it.getItem(); ! item.isSeparator && matches (item))
                return &item;

        return nullptr;
    }

    bool menuSetHoverTextOf (juce::PopupMenu::Item* item, const juce::String& hoverText)
    {
        if (item == nullptr)
            return false;

        // A row without a mark gets one here, with its old image wrapped inside it.
        menuEnsureMark (*item).hoverText = hoverText;
        return true;
    }
}

namespace selkor::menu
{
    // Columns are id, resource name, colour group, header titles separated by "|", and a group
    // that overrides the colour (0 for none). Ids are not positions: 64 is absent, so entries are
    // searched by id. Titles are searched from the top, so a title placed in two rows would
    // resolve to the upper one.
    const std::array<MenuIconEntry, 74> menuIconTable {{
        { 1, "cut", 1, "Cut", 0 },
        { 2, "copy", 1, "Copy|Copy to", 0 },
        { 3, "move-to", 1, "Move to", 0 },
        { 4, "paste", 1, "Paste", 0 },
        { 5, "paste-from", 1, "Paste from|Import from", 0 },
        { 6, "swap", 1, "Swap", 0 },
        { 7, "undo", 2, "Undo", 0 },
        { 8, "redo", 3, "Redo", 0 },
        { 9, "restore", 2, "Restore|Open a saved file|Thaw", 0 },
        { 10, "dice", 4, "Generate|Re-generate|Regenerate|Re-roll|Re-seed|Random", 0 },
        { 11, "mutate", 4, "Mutate|Spice", 0 },
        { 12, "freeze", 4, "Freeze|Lock", 0 },
        { 13, "straighten", 7, "Straighten", 0 },
        { 14, "new", 5, "New|Add", 0 },
        { 15, "open", 5, "Open|Show Preset in|Show Phrase in", 0 },
        { 16, "save", 5, "Save|Tandrel Store", 0 },
        { 17, "import", 5, "Import", 0 },
        { 18, "export", 5, "Export", 0 },
        { 19, "show", 6, "Show|Unhide", 0 },
        { 20, "hide", 6, "Hide", 0 },
        { 21, "library", 6, "Library", 0 },
        { 22, "select", 6, "Select|Switch to", 0 },
        { 23, "select-all", 6, "Select All", 0 },
        { 24, "clips", 6, "Clips", 0 },
        { 25, "history", 6, "History", 0 },
        { 26, "debug", 6, "Private|Debug", 0 },
        { 27, "sidepanel", 6, "Sidepanel|Side panel", 0 },
        { 28, "credits", 6, "Credits", 0 },
        { 29, "editor", 6, "Editor", 0 },
        { 30, "automation", 6, "Automation", 0 },
        { 31, "flow-strip", 6, "Flow", 0 },
        { 32, "hand", 10, "", 8 },
        { 33, "knob", 10, "", 8 },
        { 34, "style", 10, "", 8 },
        { 35, "trained", 10, "", 8 },
        { 36, "model", 10, "", 8 },
        { 37, "keyboard", 6, "Keyboard", 0 },
        { 38, "macros", 6, "Macros", 0 },
        { 39, "deviation", 6, "Deviation", 0 },
        { 40, "gutter", 6, "Gutter", 0 },
        { 41, "page", 6, "Go to page|First page|Last page|Next Page|Previous Page|Follow playing page|Page size", 0 },
        { 42, "steps", 7, "Steps|Double the Steps|Halve the Steps", 0 },
        { 43, "condition", 7, "Condition|Probability|Ratio|Chance", 0 },
        { 44, "micro-timing", 7, "Micro timing", 0 },
        { 45, "metronome", 10, "", 7 },
        { 46, "transpose", 7, "Transpose|Octave Up|Octave Down|Inversion", 0 },
        { 47, "setup", 7, "Configure|Settings|Setup|Audio|Cleanup|Options", 0 },
        { 48, "aspect", 7, "Step|Key|Octave|Velocity|Length|Note|Humanise", 0 },
        { 49, "chord", 7, "Chord", 0 },
        { 50, "note", 7, "Melodic", 0 },
        { 51, "rhythm", 7, "Rhythm", 0 },
        { 52, "voice", 7, "", 0 },
        { 53, "midi-port", 8, "MIDI Ports|Input|Output|Listen on", 0 },
        { 54, "channel", 8, "Channel|Channels|Direct|Device Channel|Single Channel", 0 },
        { 55, "target", 8, "Target", 0 },
        { 56, "clock", 8, "Sync|Listen for clock from|Send clock to|Ableton Link|Internal Clock Out|External Clock In", 0 },
        { 57, "sync", 8, "Tandrel Sync Training", 0 },
        { 58, "bond", 8, "Bond|Join bond|Start bond|Cast as", 0 },
        { 59, "director", 8, "Direct from here", 0 },
        { 60, "rig", 8, "Rig|Guest Rig", 0 },
        { 61, "hardware", 8, "Hardware", 0 },
        { 62, "rescan", 8, "Rescan", 0 },
        { 63, "tutorial", 9, "Tutorial|About|Explain this", 0 },
        { 65, "favourite", 10, "", 0 },
        { 66, "preset", 10, "", 5 },
        { 67, "phrase", 10, "", 5 },
        { 68, "tandrel-program", 10, "", 8 },
        { 69, "folder", 10, "", 1 },
        { 70, "plugin", 10, "", 8 },
        { 71, "colour", 10, "Colour", 0 },
        { 72, "clear", 11, "Clear|Tandrel Clear SD", 0 },
        { 73, "remove", 11, "Remove|Delete", 0 },
        { 74, "reset", 11, "Reset|Roto-Control Reset", 0 },
        { 75, "break", 11, "Break bond|Disconnect", 0 },
    }};

    const MenuIconEntry* iconEntry (int iconId)
    {
        for (const auto& entry : menuIconTable)
            if (entry.id == iconId)
                return &entry;

        return nullptr;
    }

    juce::Colour iconColour (int iconId)
    {
        const auto* entry = iconEntry (iconId);

        if (entry == nullptr)
            return selkor::palette::white;

        // Icon 32 sits in group 10 but has override 8, so it takes the colour of group 8 while
        // MenuMark still counts it as group ten.
        return menuGroupColour (entry->overrideGroup != 0 ? entry->overrideGroup : entry->group);
    }

    juce::String iconResourceName (int iconId)
    {
        const auto* entry = iconEntry (iconId);

        if (entry == nullptr || *entry->name == 0)
            return {};

        // Menu icons are the embedded icons named "menu-" + their name.
        return selkor::iconResourceName ("menu-" + juce::String (entry->name));
    }

    int iconForHeader (const juce::String& headerText)
    {
        // "Channel: 3" is looked up as "Channel" and gives icon 54. The part before the colon must
        // equal a whole title, ignoring case; "Channel 3" finds nothing.
        const auto title = headerText.upToFirstOccurrenceOf (": ", false, false).trim();

        for (const auto& entry : menuIconTable)
        {
            // Group 11 titles never give a header an icon: a "Clear" header yields 0 although
            // entry 72 lists that word. Entries without titles are skipped as well.
            if (entry.group == 11 || *entry.headerTexts == 0)
                continue;

            for (const auto& text : juce::StringArray::fromTokens (entry.headerTexts, "|", {}))
                if (text.equalsIgnoreCase (title))
                    return entry.id;
        }

        return 0;
    }

    //==============================================================================
    MenuMark::MenuMark (int kindToUse, int iconIdToUse)
        : kind (kindToUse),
          iconId (iconIdToUse)
    {
        const auto* entry = iconEntry (iconIdToUse);
        // Icon 0 and unknown ids have no entry and count as not in group ten.
        groupTen = entry != nullptr && entry->group == 10;
    }

    std::unique_ptr<juce::Drawable> MenuMark::createCopy() const
    {
        // JUCE copies a row's image through this method whenever the row or its menu is copied, so
        // a field added to MenuMark has to be added here too or it is lost in the copy.
        auto copy = std::make_unique<MenuMark> (kind, iconId);
        // The constructor derives this from the icon id, which menuDropRepeatedIcons() may have
        // set to 0 since; copying the field keeps the original answer.
        copy->groupTen = groupTen;
        copy->iconColour = iconColour;
        copy->starStyle = starStyle;
        copy->hoverText = hoverText;
        copy->prepared = prepared;
        copy->hasTickColumn = hasTickColumn;
        copy->hasIconColumn = hasIconColumn;
        copy->hasSubMenuColumn = hasSubMenuColumn;

        if (wrapped != nullptr)
            copy->wrapped = wrapped->createCopy();

        return copy;
    }

    MenuMark* markOf (const juce::PopupMenu::Item& item)
    {
        // Gives null for a row without an image as well as for one whose image is some other
        // drawable. The row keeps ownership of the mark.
        return dynamic_cast<MenuMark*> (item.image.get());
    }

    //==============================================================================
    void addItem (juce::PopupMenu& menu, int itemId, const juce::String& text, int iconId, bool enabled)
    {
        // As in the other add functions, an empty text adds no row at all and reports nothing.
        if (text.isNotEmpty())
            menu.addItem (menuRow (itemId, text, enabled, false, 0, iconId));
    }

    void addActionItem (juce::PopupMenu& menu, const juce::String& text, int iconId,
                        std::function<void()> action, bool enabled)
    {
        if (text.isEmpty())
            return;

        // JUCE reports 0 for a menu dismissed without a choice, so the row needs another id.
        // Action rows and notes all share -1; a lookup by id would find the first of them, so give
        // them hover text through the overload that takes the row's text.
        auto item = menuRow (-1, text, enabled, false, 0, iconId);
        item.action = std::move (action);
        menu.addItem (std::move (item));
    }

    void addSubMenu (juce::PopupMenu& menu, const juce::String& text, juce::PopupMenu subMenu,
                     int iconId, bool enabled, bool ticked)
    {
        if (text.isEmpty())
            return;

        // Id 0 fits here because the row opens its sub-menu instead of being an answer.
        auto item = menuRow (0, text, enabled, ticked, 0, iconId);
        item.subMenu = std::make_unique<juce::PopupMenu> (std::move (subMenu));
        menu.addItem (std::move (item));
    }

    void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager* commandManager,
                         juce::CommandID commandId, int iconId, const juce::String& displayName, int kind)
    {
        // A null manager, an unregistered command or a missing name leaves the menu as it was.
        if (commandManager == nullptr)
            return;

        const auto* registered = commandManager->getCommandForID (commandId);

        if (registered == nullptr)
            return;

        // getTargetForCommand() refreshes the info it is given with the target's current state, so
        // it works on a copy and the flags read below are up to date.
        auto info = *registered;
        const auto* target = commandManager->getTargetForCommand (commandId, info);
        const auto text = displayName.isNotEmpty() ? displayName : info.shortName;

        if (text.isEmpty())
            return;

        // Enabled takes both a target that can perform the command now and the absence of the
        // disabled flag.
        auto item = menuRow ((int) commandId, text,
                             target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0,
                             (info.flags & juce::ApplicationCommandInfo::isTicked) != 0,
                             kind, iconId);
        // With the manager set, JUCE invokes the command itself when the row is chosen.
        item.commandManager = commandManager;
        item.shortcutKeyDescription = menuShortcutText (*commandManager, commandId);
        menu.addItem (std::move (item));
    }

    void addTickItem (juce::PopupMenu& menu, int itemId, const juce::String& text, bool enabled,
                      bool ticked, int iconId)
    {
        if (text.isNotEmpty())
            menu.addItem (menuRow (itemId, text, enabled, ticked, 1, iconId));
    }

    void addRadioItem (juce::PopupMenu& menu, int itemId, const juce::String& text, bool enabled,
                       bool selected, juce::Colour swatchColour, int iconId, int starStyle)
    {
        if (text.isEmpty())
            return;

        auto item = menuRow (itemId, text, enabled, selected, 2, iconId);

        // A transparent swatch means no swatch: the row keeps its default colour, as for the
        // listen-on choices.
        if (! swatchColour.isTransparent())
            item.colour = swatchColour;

        // Needs no null check, since menuRow() has just put a mark on the item.
        markOf (item)->starStyle = starStyle;
        menu.addItem (std::move (item));
    }

    void addNote (juce::PopupMenu& menu, const juce::String& text)
    {
        // Disabled so that it cannot be chosen. Kind 3 makes needsTickColumn() and hasIcon()
        // answer false, so a note never opens a column for its level.
        if (text.isNotEmpty())
            menu.addItem (menuRow (-1, text, false, false, 3, 0));
    }

    void setItemMark (juce::PopupMenu::Item& item, int kind, int iconId)
    {
        // Replaces the image and destroys the old one, along with any hover text its mark held;
        // menuEnsureMark() is the way that keeps it.
        item.image = std::make_unique<MenuMark> (kind, iconId);
    }

    void addTextEditorItems (juce::PopupMenu& menu, juce::TextEditor& editor)
    {
        // Selection, read-only state and clipboard are read once, while the menu is built. A
        // read-only editor is offered just Copy and Select All.
        const auto hasSelection = ! editor.getHighlightedRegion().isEmpty();
        const auto readOnly = editor.isReadOnly();

        if (! readOnly)
            addItem (menu, textEditorCut, "Cut", 1, hasSelection);

        addItem (menu, textEditorCopy, "Copy", 2, hasSelection);

        if (! readOnly)
        {
            addItem (menu, textEditorPaste, "Paste", 4, juce::SystemClipboard::getTextFromClipboard().isNotEmpty());
            addItem (menu, textEditorDelete, "Delete", 73, hasSelection);
        }

        addItem (menu, textEditorSelectAll, "Select All", 23, ! editor.isEmpty());
    }

    bool performTextEditorItem (juce::TextEditor& editor, int itemId)
    {
        switch (itemId)
        {
            // The editor's own clipboard commands: each an undo step, none touching a read-only text.
            case textEditorCut:       editor.cutToClipboard(); return true;
            case textEditorCopy:      editor.copyToClipboard(); return true;
            case textEditorPaste:     editor.pasteFromClipboard(); return true;
            case textEditorDelete:    editor.cut(); return true;   // removes the selection, clipboard untouched
            case textEditorSelectAll: editor.selectAll(); return true;
            // False tells the caller that the id is not one of the editor rows, so it can handle
            // its own ids next.
            default:                  return false;
        }
    }

    //==============================================================================
    juce::PopupMenu::Options normalisedOptions (const juce::PopupMenu::Options& options, Trigger trigger)
    {
        auto normalised = options.withMaximumNumColumns (1);

        if (trigger != Trigger::contextClick)
            return normalised;

        const auto area = options.getTargetScreenArea();
        const auto largerThanAPoint = area.getWidth() > 1 || area.getHeight() > 1;
        const auto noTarget = area == juce::Rectangle<int>() && options.getTargetComponent() == nullptr;

        // A context menu opens at the mouse, not beside the whole control: an 80 x 24 target is
        // replaced by a 1 x 1 area at the pointer. A target that is already a point stays where
        // the caller put it, as does an empty area that comes with a target component.
        if (largerThanAPoint || noTarget)
            normalised = normalised.withTargetScreenArea (juce::Rectangle<int> (1, 1)
                                                              .withPosition (juce::Desktop::getMousePosition()));

        return normalised;
    }

    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Trigger trigger,
               std::function<void (int)> callback)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        // Called through copies: a hook or interceptor may replace itself while it runs.
        if (trigger == Trigger::contextClick)
            if (const auto hook = menuShowHook(); hook != nullptr)
                hook (menu, options);

        // Shared because the answer callback is copied around; the menu stops counting as open
        // when the last copy goes, if no answer came first. From here on isMenuOpen() is true,
        // also for the watchers called below.
        auto mark = std::make_shared<MenuOpenMark>();
        auto answered = [mark, callback = std::move (callback)] (int result)
        {
            // Closed before the callback runs, so a callback that asks isMenuOpen() or shows
            // another menu no longer finds this one counted.
            mark->close();

            if (callback != nullptr)
                callback (result);
        };

        // A copy: a watcher may go while it hears of the menu.
        for (auto* watcher : std::vector<OpenWatcher*> (menuOpenWatchers()))
            if (std::find (menuOpenWatchers().begin(), menuOpenWatchers().end(), watcher) != menuOpenWatchers().end())
                watcher->menuOpens();

        // An interceptor that returns true takes over the menu and the duty to answer. It sees the
        // rows before prepare(), so repeated icons are still there and the column flags are not
        // set for this showing.
        if (const auto interceptor = menuInterceptor(); interceptor != nullptr)
            if (interceptor (menu, trigger, answered))
                return;

        const auto shown = normalisedOptions (options, trigger);
        // Must come before prepare(): it empties the maps that prepare() then fills for this menu.
        const auto serial = menuBeginShow();
        prepare (menu, true);

        menu.showMenuAsync (shown, [serial, answered = std::move (answered)] (int result)
        {
            // Passes the serial from its own showing, so a late close cannot wipe the maps of a
            // newer menu.
            menuEndShow (serial);
            answered (result);
        });
    }

    bool isMenuOpen()
    {
        return menuOpenCount() > 0;
    }

    OpenWatcher::OpenWatcher()
    {
        menuOpenWatchers().push_back (this);
    }

    OpenWatcher::~OpenWatcher()
    {
        auto& watchers = menuOpenWatchers();
        watchers.erase (std::remove (watchers.begin(), watchers.end(), this), watchers.end());
    }

    void setShowHook (ShowHook hook)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        menuShowHook() = std::move (hook);
    }

    void setInterceptor (Interceptor interceptor)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        menuInterceptor() = std::move (interceptor);
    }

    // Both getters return references to the shared objects, which change with the next set call;
    // take a copy to put the present one back later.
    const ShowHook& getShowHook()        { return menuShowHook(); }
    const Interceptor& getInterceptor()  { return menuInterceptor(); }

    //==============================================================================
    Columns prepare (juce::PopupMenu& menu, bool record)
    {
        // Repeated icons go first, because the columns are counted from what remains: a level
        // whose last icon is dropped reserves no icon column. The result describes the top level,
        // and without record the shared maps stay untouched.
        menuDropRepeatedIcons (menu, 0);
        return menuPrepareLevel (menu, record);
    }

    int prepareForOwnShow (juce::PopupMenu& menu)
    {
        // For callers that open the menu themselves. They must hand the serial to finishOwnShow()
        // when it closes. This path calls no hook, watcher or interceptor and does not count
        // towards isMenuOpen().
        const auto serial = menuBeginShow();
        prepare (menu, true);
        return serial;
    }

    void finishOwnShow (int serial)
    {
        menuEndShow (serial);
    }

    Columns columnsFor (const juce::String& rowText)
    {
        const auto& columns = menuShownState().columns;
        const auto found = columns.find (rowText);
        // A text that was not recorded, or a lookup after the maps were cleared, gets a default
        // Columns.
        return found != columns.end() ? found->second : Columns {};
    }

    juce::String hoverTextFor (const juce::String& rowText)
    {
        const auto& hoverTexts = menuShownState().hoverTexts;
        const auto found = hoverTexts.find (rowText);
        return found != hoverTexts.end() ? found->second : juce::String();
    }

    bool needsTickColumn (const juce::PopupMenu::Item& item)
    {
        if (item.isSeparator || item.isSectionHeader)
            return false;

        if (const auto* mark = markOf (item))
            return mark->kind != 3
                && (item.isTicked || mark->starStyle == 1 || mark->kind == 1 || mark->kind == 2 || mark->kind == 4);

        return item.isTicked;
    }

    bool hasIcon (const juce::PopupMenu::Item& item)
    {
        if (item.isSeparator)
            return false;

        // Headers have their icon looked up from the text, so no mark is needed for them.
        if (item.isSectionHeader)
            return iconForHeader (item.text) != 0;

        if (const auto* mark = markOf (item))
            return mark->kind != 3 && (mark->iconId != 0 || mark->wrapped != nullptr);

        return item.image != nullptr;
    }

    bool setHoverText (juce::PopupMenu& menu, int itemId, const juce::String& hoverText)
    {
        // Call this before the menu is shown, since prepare() copies hover texts into the shared
        // map at that moment. False means that no row, sub-menus included, has the id.
        return menuSetHoverTextOf (menuFindRow (menu, [itemId] (const auto& item) { return item.itemID == itemId; }),
                                   hoverText);
    }

    bool setHoverText (juce::PopupMenu& menu, const juce::String& rowText, const juce::String& hoverText)
    {
        return menuSetHoverTextOf (menuFindRow (menu, [&rowText] (const auto& item) { return item.text == rowText; }),
                                   hoverText);
    }

    juce::String hoverTextOf (const juce::PopupMenu& menu, int itemId)
    {
        const auto* item = menuFindRow (menu, [itemId] (const auto& row) { return row.itemID == itemId; });
        const auto* mark = item != nullptr ? markOf (*item) : nullptr;
        // An unknown id, a row without a mark and a mark without hover text all give an empty
        // string.
        return mark != nullptr ? mark->hoverText : juce::String();
    }

    void setMenusInvisible (bool shouldBeInvisible)
    {
        // Just stores the flag for whoever asks menusInvisible(); show() does not consult it.
        menuShownState().invisible = shouldBeInvisible;
    }

    bool menusInvisible()
    {
        return menuShownState().invisible;
    }
}
