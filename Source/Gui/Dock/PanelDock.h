#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Stacks the side panels of the right-hand dock one above the other, each under a header bar
    of its own: a status LED, an optional menu icon, the title, a menu and a close button and an
    optional accessory of the panel at the header's right end. A header click gives its panel
    all the height, a header drag resizes the panels, and the relative heights travel as a short
    layout text. The dock neither creates nor owns the panels; it is invisible while it holds
    none. Message thread only. */
class PanelDock : public juce::Component
{
public:
    /** Runs when the dock turns visible (first panel added) or hidden (last panel removed). */
    std::function<void()> onShownChanged;
    /** Runs after a change of panel sizes the user caused (a header click, the end of a header
        drag) and after expandPanel with notification. */
    std::function<void()> onLayoutChanged;
    /** A header asks for the menu of the panel whose content is given. */
    std::function<void (juce::Rectangle<int> screenArea, juce::Component* content, selkor::menu::Trigger trigger)> onHeaderMenu;

    class Header;

    /** One docked panel. */
    struct Entry
    {
        juce::String id;
        juce::String title;
        int iconId = 0;
        juce::Component* content = nullptr;
        juce::Component* accessory = nullptr;
        std::function<void (bool)> onAccessoryShown;
        std::function<int (int headerWidth, int height)> accessoryWidth;
        Header* header = nullptr;   // owned by the concertina
        std::function<void()> onClose;
    };

    /** The header bar of one docked panel. */
    class Header : public juce::Component,
                   public juce::SettableTooltipClient
    {
    public:
        Header();
        ~Header() override;

        class MenuButton : public juce::Button
        {
        public:
            MenuButton() : juce::Button ("panels") {}
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        };

        class CloseButton : public juce::Button
        {
        public:
            CloseButton() : juce::Button ("close") {}
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        };

        /** Title, the three tooltips ("<title> panel", "Close <title>", "Panels"). */
        void setTitle (const juce::String& newTitle);
        void setIconId (int newIconId);
        /** The flag, the title colour and the label text ("▾ " or "▸ " + title); lays out and
            repaints. */
        void setExpanded (bool shouldBeExpanded);
        void setAccessory (juce::Component* accessoryComponent);

        bool isExpanded() const noexcept                  { return expanded; }
        bool isHovered() const noexcept                   { return hovered; }
        int getIconId() const noexcept                    { return iconId; }
        const juce::String& getTitle() const noexcept     { return title; }
        const juce::Label& getTitleLabel() const noexcept { return titleLabel; }
        MenuButton& getMenuButton() noexcept              { return menuButton; }
        CloseButton& getCloseButton() noexcept            { return closeButton; }
        /** The accessory is a child of this header now. */
        bool holdsAccessory() const;

        /** Width of "▸ " + title in the label's font (rounded up), the label border's left and
            right, 18 for the LED, and 20 more with an icon: the prefix is measured in either
            state so that the layout does not jump on expand. */
        int titleWidth() const;

        /** Posts the shown flag to onAccessoryShown; the message runs the callback only while the
            accessory still exists. */
        void notifyAccessoryShown (bool shown);

        std::function<void (bool)> onAccessoryShown;
        std::function<int (int headerWidth, int height)> accessoryWidth;
        std::function<int (int remainingWidth, int headerWidth)> sharedAccessoryWidth;
        std::function<void()> onClick;
        std::function<void()> onClose;
        std::function<void()> onDragEnd;
        std::function<void (juce::Rectangle<int>, selkor::menu::Trigger)> onMenuRequested;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        juce::Label titleLabel;
        MenuButton menuButton;
        CloseButton closeButton;
        juce::String title;
        int iconId = 0;
        bool expanded = true;
        bool hovered = false;
        juce::WeakReference<juce::Component> accessory;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Header)
    };

    static constexpr int headerHeight = 22;
    static constexpr int accessoryCap = 260;
    static constexpr int accessoryLeast = 90;
    static constexpr int accessoryGap = 4;

    PanelDock();
    ~PanelDock() override;

    /** Docks a panel, or for an id docked already installs the new close action and expands
        that panel (title, icon, content and accessory stay). A new panel starts with all the
        height; the first one shows the dock. */
    void addPanel (const juce::String& id, const juce::String& title, int iconId, juce::Component* content,
                   std::function<void()> onClose, juce::Component* accessory = nullptr,
                   std::function<void (bool)> onAccessoryShown = {},
                   std::function<int (int, int)> accessoryWidth = {});

    /** Undocks the panel (its header goes with it) and expands the first one left; removing the
        last hides the dock. An id that is not docked changes nothing. */
    void removePanel (const juce::String& id);

    bool hasPanel (const juce::String& id) const;
    /** Docked, with content taller than 0 (not squeezed to its header). */
    bool isPanelExpanded (const juce::String& id) const;
    void expandPanel (const juce::String& id, bool notify);

    /** The ids in order, joined by ",". */
    juce::String panelIds() const;

    /** "id:ratio,..." of the content heights (four decimals); empty when nothing is docked or the
        heights add up to 0. */
    juce::String saveLayout() const;
    /** Sets the named panels' heights from a layout text; needs two panels and some height.
        Never runs onLayoutChanged. */
    void restoreLayout (const juce::String& layoutText);

    /** "Expand <title>" (menu icon 19) and a separator for the panel of that content. */
    void addHeaderPrimaryItems (juce::PopupMenu& menu, const juce::Component* content);

    /** Each header's expanded look follows its content's height. */
    void refreshHeaders();

    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    juce::ConcertinaPanel& getConcertina() noexcept       { return concertina; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Entry* findEntry (const juce::String& id);
    const Entry* findEntry (const juce::String& id) const;
    void attachHeader (Entry& entry);
    int sharedAccessoryWidth (int remainingWidth, int headerWidth) const;
    /** The heights of the contents, headers left out. */
    int contentHeightSum() const;

    juce::ConcertinaPanel concertina;
    std::vector<Entry> entries;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PanelDock)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelDock)
};
