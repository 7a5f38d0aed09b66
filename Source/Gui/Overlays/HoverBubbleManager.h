#pragma once

#include "Gui/Controls/SelkorMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SelkorEditor;

namespace Gui
{
    /** In-place help of one editor. Resting 400 ms on a component that registered a provider,
        has a tooltip or carries a long form shows a dark bubble beside it: bold title,
        description, severity-coloured detail lines, hold and gesture hints and the long form of
        its label. A showing bubble is recomposed every 100 ms, so live value lines follow a
        control while it is dragged. The same manager shows the hover texts of popup-menu rows
        beside the menu window, and short-lived bubbles on request.

        It listens to every mouse movement on the desktop (a global mouse listener) and ticks
        every 100 ms. Time is the millisecond counter of selkor::SystemClock, compared by
        unsigned differences so a wrapped counter still works. No hover bubble shows while a
        popup menu is open, and a showing one closes when a menu opens: nothing covers its rows.
        Message thread only. */
    class HoverBubbleManager : public juce::Timer,
                               public juce::MouseListener,
                               private selkor::menu::OpenWatcher
    {
    public:
        /** What a provider says about its component at a point. */
        struct Info
        {
            juce::String title;              // first non-blank line: the bold title; other lines: description
            juce::Rectangle<int> area;       // what the bubble points at, in the component; empty: all of it
            juce::StringArray lines;         // detail lines, coloured by their severity
            juce::StringArray gestures;      // gesture hints, drawn last in a dim grey
            juce::Array<int> severities;     // per line: 2 red, 1 accent, anything else grey
        };

        /** The composed content of one bubble. */
        struct BubbleText
        {
            juce::String title;
            juce::StringArray details;
            juce::StringArray lines;
            juce::StringArray gestures;
            juce::Array<int> severities;

            /** The title (when not empty), details, lines and gestures joined with "\n". */
            juce::String joined() const;
            bool isEmpty() const;
        };

        /** A speech bubble with a text layout; the placement code sets its content rectangle and
            arrow tip. */
        class Bubble : public juce::BubbleComponent
        {
        public:
            Bubble (juce::Font baseFont, float maxTextWidth, juce::Colour outlineColour);

            /** Rebuilds the text only when the content key (text and severities) changes. */
            void setContent (const BubbleText& content);
            /** One piece of text in the bubble's own font, white, keyed by the text itself. */
            void setText (const juce::String& text);
            /** Remakes the layout when the limit changes. */
            void setWidthLimit (float limit);

            /** The layout's size rounded, plus the text insets. */
            juce::Point<int> measuredContentSize() const;
            void setPlacement (juce::Rectangle<int> contentInBubble, juce::Point<int> tipInBubble);

            bool hasContent() const noexcept                   { return contentKey.isNotEmpty(); }
            const juce::String& getContentKey() const noexcept { return contentKey; }
            const juce::AttributedString& getText() const noexcept { return text; }
            juce::Rectangle<int> getContentArea() const noexcept { return contentArea; }
            juce::Point<int> getArrowTip() const noexcept      { return arrowTip; }
            float getWidthLimit() const noexcept               { return widthLimit; }
            int getLayoutBuildCount() const noexcept           { return layoutBuilds; }

            void paint (juce::Graphics&) override;

        protected:
            void getContentSize (int& width, int& height) override;
            void paintContent (juce::Graphics&, int width, int height) override;

        private:
            void buildLayout();

            juce::Font font;
            const float maxWidth;
            float widthLimit = 100000.0f;
            juce::String contentKey;
            juce::AttributedString text;
            juce::TextLayout layout;
            juce::Rectangle<int> contentArea;
            juce::Point<int> arrowTip;
            int layoutBuilds = 0;
        };

        /** Where a bubble of a content size goes next to a target in a W x H owner. */
        struct Placement
        {
            juce::Rectangle<int> bounds;     // the bubble, in owner coordinates
            juce::Rectangle<int> content;    // in the bubble
            juce::Point<int> tip;            // in the bubble
            bool below = false;
        };

        /** The placement rules: content kept within 1 .. max(W - 28, 1) by 1 .. max(H - 28, 1);
            below the target when there is too little room above and more below; never left of
            or above the owner. */
        static Placement placementFor (juce::Point<int> contentSize, juce::Rectangle<int> target, int ownerWidth, int ownerHeight);

        /** The width limit of a bubble's text in a W-wide owner: min(max(W - 42, 1), 420). */
        static float widthLimitFor (int ownerWidth);

        using Provider = std::function<Info (juce::Point<int>)>;
        using ValueLines = std::function<juce::StringArray()>;

        explicit HoverBubbleManager (juce::Component& owner);
        ~HoverBubbleManager() override;

        /** Registers or replaces the provider of a component; a deleted component's entry is
            reused. Panels call it from parentHierarchyChanged, so repeats are normal. */
        void registerComponent (juce::Component& component, Provider provider, bool showOnPress);

        /** Registers, shown on press, the tooltip as title and the live value lines (after the
            value-line hook's text, when it has one). */
        void registerValue (juce::Component& component, ValueLines valueLines);

        void unregisterComponent (juce::Component& component);
        bool isRegistered (juce::Component& component) const;
        /** Entries kept, deleted components' included (they are reused). */
        int registrationCount() const noexcept { return (int) registrations.size(); }

        /** Makes the component the hovered one and refreshes at once; whether a bubble shows. */
        bool showFor (juce::Component& component);

        /** Extra first line of value registrations; the editor sets it (macro influence). */
        std::function<juce::String (juce::Component&)> valueLineHook;

        /** The help of a component at a point in its coordinates; empty when it has none. */
        BubbleText describe (juce::Component& component, juce::Point<int> point);
        juce::String describeText (juce::Component& component, juce::Point<int> point);

        /** Shows or updates a component's short-lived bubble: gone after durationMs (0: until a
            press other than a right-button press), while its component is gone or hidden it
            hides. placement: juce::BubbleComponent's placement flags. */
        void showTransient (juce::Component& component, const juce::String& text, int durationMs, int placement);
        void clearTransients();

        /** The hover text of the popup-menu row at a component and screen point; row receives
            the row component, null when there is no text. */
        static juce::String menuRowHoverAt (juce::Component& component, juce::Point<int> screenPoint, juce::Component*& row);

        /** The process-wide switch of hover and menu-row bubbles (short-lived bubbles ignore
            it). True at start; the editor and the preferences write it. */
        static void setBubblesEnabled (bool enabled) noexcept;
        static bool areBubblesEnabled() noexcept;

        // What is shown, for the editor and tests.
        bool isShowing() const noexcept                     { return showing; }
        const Bubble& hoverBubble() const noexcept          { return bubble; }
        juce::Component* hoveredComponent() const noexcept  { return hovered.get(); }
        int transientCount() const noexcept                 { return (int) transients.size(); }
        const Bubble* transientBubbleFor (juce::Component& component) const;
        const Bubble* menuBubbleIfCreated() const noexcept  { return menuBubble.get(); }
        const juce::String& menuBubbleText() const noexcept { return menuShownText; }

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void timerCallback() override;

    private:
        void menuOpens() override;

        struct Registration
        {
            juce::WeakReference<juce::Component> component;
            Provider provider;
            bool showOnPress = false;
        };

        struct Transient
        {
            std::unique_ptr<Bubble> bubble;
            juce::WeakReference<juce::Component> component;
            juce::uint32 expiryMs = 0;   // 0: none
        };

        const Registration* findRegistration (juce::Component* component) const;
        juce::Component* findTooltipClientFor (juce::Component* component) const;
        juce::String longFormAt (juce::Component* component, juce::Point<int> point) const;
        juce::Component* helpedComponentFor (juce::Component* component, juce::Point<int> point) const;
        BubbleText compose (juce::Component& component, juce::Point<int> point,
                            juce::Component& pointer, juce::Point<int> pointerPoint,
                            juce::Rectangle<int>* areaOut = nullptr) const;

        void refresh();
        void hideBubble();
        void placeBubble (Bubble& target, juce::Rectangle<int> targetInOwner);

        void trackMenuRow (const juce::MouseEvent&);
        void tickMenuRow();
        void showMenuBubble();
        void hideMenuBubble();

        void tickTransients();
        void placeTransient (Transient&);

        juce::Component& owner;
        std::vector<Registration> registrations;
        Bubble bubble;
        bool showing = false;
        juce::WeakReference<juce::Component> hovered;
        juce::WeakReference<juce::Component> lastMoveComponent;
        juce::uint32 hoverStartMs = 0;

        std::vector<Transient> transients;
        std::unique_ptr<Bubble> menuBubble;
        juce::WeakReference<juce::Component> menuRow;
        juce::String menuRowText;
        juce::uint32 menuRowSinceMs = 0;
        juce::String menuShownText;

        JUCE_DECLARE_NON_COPYABLE (HoverBubbleManager)
    };

    /** The hover bubble manager of an editor window, for panels that find their editor among
        their parents. */
    HoverBubbleManager* hoverBubblesOf (SelkorEditor& editor);
}
