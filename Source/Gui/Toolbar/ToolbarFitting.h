#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The rules by which a narrow toolbar sheds items: levels of items hide lowest first, items of
    one group hide together rather than be cut by the bar's edge, separators hide when nothing
    shows beside them, and an item with a label is at least as wide as its chip. Message
    thread only: the two caches below are process-wide and unguarded. */
namespace selkor::toolbar
{
    /** Mix-in of a toolbar item the bar may hide when the row is too narrow. */
    class Sheddable
    {
    public:
        virtual ~Sheddable() = default;

        /** The item's own sizes, as it would report them when shown; false for none. */
        virtual bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) = 0;

        /** Separators are never counted as showing items. */
        virtual bool isSeparator() const { return false; }

        /** Items below the bar's current shed level hide; -1 never hides by level. */
        int shedLevel = -1;
        /** Items of one group above 0 hide together when the bar's edge would split them. */
        int shedGroup = 0;
        /** The preferred size of the last shed-aware size query. */
        int lastPreferredSize = 0;
    };

    /** The label width cache: the chip width of the text at that height. */
    int measureLabelWidth (const juce::String& text, int height);

    /** Widens an item's sizes to its label's chip width; the minimum grows only when the item
        is on no toolbar or all of its toolbar's items fit. Nothing when vertical, without a
        label, or when preferred and maximum are both 0 or less. */
    void fitToolbarItemSizes (juce::ToolbarItemComponent& item, int depth, bool vertical,
                              int& preferred, int& maximum, int& minimum);

    /** Whether the minimum sizes of all items, asked as the shed rules answer them, fit the
        bar's length. Cached per bar, length and item set until the next message-loop turn. */
    bool toolbarItemFitsCached (juce::Toolbar& toolbar);

    /** How many shed levels (0..6) must hide, lowest first, for the rest to fit; worked out once
        per bar inside a running fit query, and once per unchanged bar inside a SheddingToolbar's
        layout pass. */
    int currentShedLevel (juce::Toolbar& toolbar);

    /** A bar whose layout pass (resized) works the shed level out once for all its items. The
        framework asks each item's sizes in turn, and each would work the level out again from
        every item's sizes; inside the pass the level is kept for as long as the bar's length and
        depth and its items' places, visibility and styles stay as they were. Outside a pass
        (an item's text or state changed, another bar) the level is worked out afresh. */
    class SheddingToolbar : public juce::Toolbar
    {
    public:
        void resized() override;

        /** False: every size query of a pass works the level out afresh, as on a plain bar. */
        bool keepsShedLevelInPass = true;
    };

    /** currentShedLevel worked out afresh, never from the query's answer. */
    int shedLevelOf (juce::Toolbar& toolbar);

    /** Whether, with the items not shed by level laid out at their minimum sizes, the bar's
        edge (its length less half its depth and 8) falls between the group's items. */
    bool groupStraddlesEdge (juce::Toolbar& toolbar, int group);

    /** Whether the item is hidden by its level or its group. */
    bool isShed (juce::Toolbar& toolbar, const Sheddable& item);

    /** An item that shows at a level: no separator, an item id of 0 or more, not shed at that
        level and some positive preferred or minimum size. */
    bool itemShowsAtLevel (juce::Toolbar& toolbar, juce::ToolbarItemComponent& item, int level);

    /** Whether a separator stands where nothing shows before it (back to the bar's start or
        another separator) or nothing shows after it before the bar's end. */
    bool separatorIsRedundant (juce::ToolbarItemComponent& separator, juce::Toolbar& toolbar);

    /** The getToolbarItemSizes of a sheddable item: its own sizes, remembered, or false while
        it is shed or not on a toolbar that can shed it. */
    bool shedAwareItemSizes (juce::ToolbarItemComponent& item, Sheddable& sheddable, int depth, bool vertical,
                             int& preferred, int& minimum, int& maximum);

    /** The separator of a bar that sheds: a = max(1, depth x 0.1 rounded); preferred = maximum
        = 3a, minimum = 3 x min(a, 4). It reports no sizes when vertical, below a depth of 1 or
        when it is redundant (separatorIsRedundant), and paints its bar (the toolbar's separator
        colour, width / 15 wide at the middle, from 10 % to 90 % of the height) only when a
        visible item of some width follows before the next visible separator. Takes no clicks. */
    class ShedSeparator : public juce::ToolbarItemComponent,
                          public Sheddable
    {
    public:
        explicit ShedSeparator (int itemId);

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        bool isSeparator() const override { return true; }

        void paint (juce::Graphics& g) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

        /** Whether a visible item of positive width follows before any visible separator. */
        bool showsBar() const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShedSeparator)
    };
}
