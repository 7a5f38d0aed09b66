#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The one way the program builds and shows a popup menu. Message thread only.

    Menus are plain framework menus whose rows carry a MenuMark as their image: it tells the
    look-and-feel what kind of row it is and which icon of the menu icon table to draw. The
    module's state (show hook, interceptor, the column and hover maps of the menu on screen, the
    menu serial and the menus-invisible flag) is process-wide: every editor of the process shares
    it, and nothing locks it. */
namespace selkor::menu
{
    /** How a menu was asked for. */
    enum class Trigger { anchored = 0, contextClick = 1 };

    /** Sees every context menu before it is shown and may add rows to it. */
    using ShowHook = std::function<void (juce::PopupMenu& menu, const juce::PopupMenu::Options& options)>;

    /** Sees every menu before it is shown; answering true takes the menu over, and with it the
        duty to call the callback (with the chosen id, or 0). Answering false lets it show. */
    using Interceptor = std::function<bool (juce::PopupMenu& menu, Trigger trigger, std::function<void (int)> callback)>;

    //==============================================================================
    /** One row of the menu icon table. The header texts are "|"-separated section titles that
        show this icon; the override group, when not 0, gives the colour in place of the group. */
    struct MenuIconEntry
    {
        int id = 0;
        const char* name = "";
        int group = 0;
        const char* headerTexts = "";
        int overrideGroup = 0;
    };

    /** Every menu icon, ids 1 to 75 (64 is not used). */
    extern const std::array<MenuIconEntry, 74> menuIconTable;

    /** The table row of an icon id; null when the id is not in the table. */
    const MenuIconEntry* iconEntry (int iconId);

    /** The colour the icon is drawn in: its override group's when it has one, else its group's;
        white for an id not in the table. */
    juce::Colour iconColour (int iconId);

    /** The embedded picture of an icon ("menuselectall_svg" for "select-all"); empty for an id
        not in the table. */
    juce::String iconResourceName (int iconId);

    /** The icon shown by a section header: the first icon, outside group 11, one of whose header
        texts equals (ignoring case) the header's title, the trimmed text before the first ": ".
        0 when none does. */
    int iconForHeader (const juce::String& headerText);

    //==============================================================================
    /** The image every row carries: which kind of row it is and which icon it shows. Draws
        nothing itself (empty bounds and outline, never hit); the look-and-feel reads it.

        Kinds: 0 plain, 1 tick, 2 radio, 3 note, 4 status row, 7 a row that had an image of its
        own, kept in `wrapped`. The column flags describe the row's menu level and are valid
        once `prepared` is set. */
    class MenuMark : public juce::Drawable
    {
    public:
        /** A mark of that kind showing that icon (0: none). */
        MenuMark (int kind, int iconId);

        std::unique_ptr<juce::Drawable> createCopy() const override;
        juce::Rectangle<float> getDrawableBounds() const override  { return {}; }
        juce::Path getOutlineAsPath() const override               { return {}; }
        bool hitTest (int, int) override                           { return false; }
        void paint (juce::Graphics&) override                      {}

        int kind = 0;
        int iconId = 0;
        bool groupTen = false;
        juce::Colour iconColour;    // transparent: the table's colour
        int starStyle = 0;          // 1: the tick column shows a star
        juce::String hoverText;
        bool prepared = false;
        bool hasTickColumn = true;
        bool hasIconColumn = true;
        bool hasSubMenuColumn = true;
        std::unique_ptr<juce::Drawable> wrapped;
    };

    /** The mark of a row; null when its image is something else or it has none. */
    MenuMark* markOf (const juce::PopupMenu::Item& item);

    /** Which columns one menu level has room for. */
    struct Columns
    {
        bool tick = true;
        bool icon = true;
        bool subMenu = true;

        bool operator== (const Columns& other) const noexcept
        {
            return tick == other.tick && icon == other.icon && subMenu == other.subMenu;
        }

        bool operator!= (const Columns& other) const noexcept  { return ! operator== (other); }
    };

    //==============================================================================
    // Item functions: each adds nothing when the text is empty, and gives its row a new mark.

    /** A plain row with that id, not ticked. */
    void addItem (juce::PopupMenu& menu, int itemId, const juce::String& text, int iconId, bool enabled);

    /** A plain row with id -1 whose action runs when it is chosen. */
    void addActionItem (juce::PopupMenu& menu, const juce::String& text, int iconId,
                        std::function<void()> action, bool enabled);

    /** A row that opens the sub-menu; its own id is 0. */
    void addSubMenu (juce::PopupMenu& menu, const juce::String& text, juce::PopupMenu subMenu,
                     int iconId, bool enabled, bool ticked);

    /** A row of a command of the manager, with the command's text (or the display name when
        given), shortcut, tick and enabled state; nothing when the manager is null or does not
        know the command. */
    void addCommandItem (juce::PopupMenu& menu, juce::ApplicationCommandManager* commandManager,
                         juce::CommandID commandId, int iconId, const juce::String& displayName = {},
                         int kind = 0);

    /** A tick row. */
    void addTickItem (juce::PopupMenu& menu, int itemId, const juce::String& text, bool enabled,
                      bool ticked, int iconId);

    /** A radio row; a swatch colour that is not transparent becomes the row's colour, and star
        style 1 shows a star in the tick column. */
    void addRadioItem (juce::PopupMenu& menu, int itemId, const juce::String& text, bool enabled,
                       bool selected, juce::Colour swatchColour, int iconId, int starStyle);

    /** A disabled explanatory row (id -1, no icon). */
    void addNote (juce::PopupMenu& menu, const juce::String& text);

    /** Replaces the row's image by a new mark of that kind and icon. */
    void setItemMark (juce::PopupMenu::Item& item, int kind, int iconId);

    /** Ids of the standard text editor rows. */
    enum TextEditorItemId
    {
        textEditorCut = 9100,
        textEditorCopy = 9101,
        textEditorPaste = 9102,
        textEditorDelete = 9103,
        textEditorSelectAll = 9104
    };

    /** "Cut", "Copy", "Paste", "Delete" and "Select All" for the editor, enabled by its selection,
        the clipboard and its text; a read-only editor gets "Copy" and "Select All" only. */
    void addTextEditorItems (juce::PopupMenu& menu, juce::TextEditor& editor);

    /** Does what the text editor row of that id says; false for any other id. */
    bool performTextEditorItem (juce::TextEditor& editor, int itemId);

    //==============================================================================
    /** Shows the menu and returns at once; callback gets the chosen id, or 0 when the menu was
        dismissed (a chosen row's action runs as well). A context click first passes the menu to
        the show hook; then the open watchers hear of it and every menu goes to the interceptor;
        a menu that is not taken over is prepared, measured into the column and hover maps and
        shown with normalisedOptions. The menu counts as open until its callback runs or is
        dropped unanswered. */
    void show (juce::PopupMenu& menu, const juce::PopupMenu::Options& options, Trigger trigger,
               std::function<void (int)> callback);

    /** Whether a menu shown through show() is open: it has not answered yet and its answer is
        still awaited. Hover help stays away meanwhile, so nothing is drawn over its rows. */
    bool isMenuOpen();

    /** Told at once, on the message thread, each time show() opens a menu; registers itself
        while it lives. */
    class OpenWatcher
    {
    public:
        OpenWatcher();
        virtual ~OpenWatcher();

        virtual void menuOpens() = 0;

        JUCE_DECLARE_NON_COPYABLE (OpenWatcher)
    };

    /** The options a menu is shown with: one column, and for a context click a 1 x 1 area at the
        mouse in place of a target larger than a point, or of no target at all. */
    juce::PopupMenu::Options normalisedOptions (const juce::PopupMenu::Options& options, Trigger trigger);

    /** Replaces the show hook; an empty one removes it. */
    void setShowHook (ShowHook hook);

    /** Replaces the interceptor; an empty one removes it. */
    void setInterceptor (Interceptor interceptor);

    /** The hook and interceptor set now, for whoever replaces one for a while and puts the
        earlier one back. */
    const ShowHook& getShowHook();
    const Interceptor& getInterceptor();

    //==============================================================================
    /** Drops icons that repeat their section header's (or sub-menu opener's) icon, except the
        folder, then marks every row with its level's columns, level by level; with record set,
        the column and hover maps learn every row. Returns the top level's columns. */
    Columns prepare (juce::PopupMenu& menu, bool record);

    /** For a menu the caller shows itself: clears the maps, advances the serial, prepares the
        menu with recording and returns the new serial, which finishOwnShow takes back. */
    int prepareForOwnShow (juce::PopupMenu& menu);

    /** Clears the maps when no menu was prepared for showing since that serial. */
    void finishOwnShow (int serial);

    /** The columns recorded for a row text by the menu on screen; all true when unknown. */
    Columns columnsFor (const juce::String& rowText);

    /** The hover text recorded for a row text by the menu on screen; empty when none. */
    juce::String hoverTextFor (const juce::String& rowText);

    /** Whether the row needs its level to have a tick column. */
    bool needsTickColumn (const juce::PopupMenu::Item& item);

    /** Whether the row shows an icon. */
    bool hasIcon (const juce::PopupMenu::Item& item);

    /** Sets the hover text of the first row (sub-menus searched depth first) with that id, or
        with that text; a row without a mark gets one wrapping its image. False when no row
        matches. */
    bool setHoverText (juce::PopupMenu& menu, int itemId, const juce::String& hoverText);
    bool setHoverText (juce::PopupMenu& menu, const juce::String& rowText, const juce::String& hoverText);

    /** The hover text of the first row with that id; empty when none. */
    juce::String hoverTextOf (const juce::PopupMenu& menu, int itemId);

    /** While set, menu windows and hover bubbles are made fully transparent. */
    void setMenusInvisible (bool shouldBeInvisible);
    bool menusInvisible();
}
