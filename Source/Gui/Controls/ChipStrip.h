#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace Gui
{
    /** A one-row strip of rounded chips, one per id of a list (lanes, rhythm voices, deviation
        lanes). It knows nothing of what the ids mean: every question goes to its Model, whose
        empty callbacks take plain fallbacks. Chips shorten their labels, then shrink together,
        to fit the width; a change of group between neighbours leaves room for a divider.
        Left click selects, right click opens the lane menu (hide/unhide), arrows, Return and
        Space work from the keyboard. The owner learns of changes by the strip polling the
        model's signature text ten times a second. Message thread only. */
    class ChipStrip : public juce::Component,
                      private juce::Timer
    {
    public:
        /** What the strip asks and tells its owner. Every slot may be empty. */
        struct Model
        {
            std::function<juce::Array<int>()> chipIds;                      // none: no chips, no input
            std::function<juce::String (int id)> chipLabel;                  // none: the id as text
            std::function<int (int id)> chipGroup;                           // none: no dividers
            std::function<bool (int id)> isChipSelected;
            std::function<bool (int id)> isChipHidden;                       // drawn struck through
            std::function<bool (int id)> isChipDimmed;                       // label drawn faint
            std::function<juce::Colour (int id)> chipColour;                 // none: the accent
            std::function<juce::Colour (int id)> chipSelectedColour;         // none: chipColour's
            std::function<void (int id)> onChipClicked;                      // left click, Return, Space
            std::function<juce::String (int id)> selectedChipMenuText;       // lane-menu row of a selected chip
            std::function<void (int id, bool wasHidden)> onChipHiddenToggled;  // none: no lane menu
            std::function<juce::String()> stateSignature;                   // changes with anything shown
            std::function<void()> onStateChanged;                            // after the signature changed
            std::function<bool (int id)> isChipExpanded;                     // asked for the selected chip only
            std::function<float (int id)> chipWidthWeight;                   // none, 0 or less: 1
            std::function<void (int id)> onChipContextClick;                 // takes the right click over
        };

        explicit ChipStrip (Model model);
        ~ChipStrip() override;

        /** Packed: chips of at least 84 px, 4 px apart from the left edge, instead of spread. */
        void setPackedLayout (bool packed);
        /** No chip wider than this (packed chips keep their 84 px); 0 for no maximum. */
        void setMaxChipWidth (float maximumWidth);

        /** The first chip whose rectangle spans x (left edge in, right edge out): its id and its
            rectangle in whole pixels. False when none does. */
        bool chipAtX (int x, int& id, juce::Rectangle<int>& bounds);

        /** The label shortened to fit a chip text area of that width; cached per label and width. */
        juce::String fittedLabel (const juce::String& label, float width);

        /** The chip rectangles in local coordinates, laid out again only when the size, the
            options or any chip's id, group, weight or label changed. */
        const std::vector<juce::Rectangle<float>>& chipBounds();

        /** Counts the layouts made, so that callers can tell a reused one. */
        int getLayoutGeneration() const noexcept { return layoutGeneration; }

        /** How many fitted labels are cached now. */
        int getLabelCacheSize() const noexcept { return (int) labelCache.size(); }

        /** The focus outline's line width: 1.2 px rounded to whole physical pixels (at least
            one) at that pixel scale; 1.2 when the scale is unknown (0 or less). */
        static float focusOutlineThickness (float pixelScale);

        /** Paints one chip's body, outline and dot for a strip of that height; returns the area
            left for its text. */
        static juce::Rectangle<float> paintChip (juce::Graphics& g, juce::Rectangle<float> chip, float stripHeight,
                                                 juce::Colour colour, juce::Colour selectedColour, bool selected,
                                                 bool hovered, bool hidden, bool expanded);

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        bool keyPressed (const juce::KeyPress& key) override;
        void focusGained (FocusChangeType cause) override;
        void focusLost (FocusChangeType cause) override;
        void lookAndFeelChanged() override;
        void timerCallback() override;

    private:
        juce::Array<int> currentIds() const;
        juce::String labelOf (int id) const;
        int groupOf (int id) const;
        float weightOf (int id) const;
        bool isSelected (int id) const;
        bool isHidden (int id) const;
        juce::Font stripFont() const;

        int indexAtX (int x);
        int focusChipIndex (const juce::Array<int>& ids) const;
        void setHoveredIndex (int index);
        void showLaneMenu (int id);
        void layOut (const juce::Array<int>& ids);

        Model model;
        bool packedLayout = false;
        float maxChipWidth = 0.0f;
        int hoveredIndex = -1;
        int focusIndex = -1;     // -1 follows the selection
        juce::String lastSignature;

        juce::String layoutKey;
        std::vector<juce::Rectangle<float>> chipRectangles;
        int layoutGeneration = 0;

        std::map<juce::String, juce::String> labelCache;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipStrip)
    };

    /** A chip's body, outline and state dot for the states given (ChipStrip::paintChip: on is
        selected, disabled is hidden, flag is expanded); returns the area left for icon and label. */
    inline juce::Rectangle<float> drawChipBackground (juce::Graphics& g, juce::Rectangle<float> bounds, int componentHeight,
                                                      juce::Colour fill, juce::Colour second, bool on, bool hovered,
                                                      bool disabled, bool flag)
    {
        return ChipStrip::paintChip (g, bounds, (float) componentHeight, fill, second, on, hovered, disabled, flag);
    }

    /** A button painted like a chip, with a plus glyph before its (shortened) text: the steps
        panel's "Add automation lane". Message thread only. */
    class ChipActionButton : public juce::Button
    {
    public:
        explicit ChipActionButton (const juce::String& buttonName = {});

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };
}
