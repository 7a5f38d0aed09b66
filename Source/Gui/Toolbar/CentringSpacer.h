#pragma once

#include "Gui/Toolbar/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The pair of spacers that puts one item of a toolbar row in the exact middle of the row,
    whatever stands to its left and right. Message thread only. */
namespace selkor::toolbar
{
    /** The widths of the spacer before and the spacer after the centred item. */
    struct CentringPair
    {
        int left = 0, right = 0;

        bool operator== (const CentringPair& other) const noexcept { return left == other.left && right == other.right; }
    };

    /** The spacer widths that centre the first item with the target id in a horizontal bar of
        that length and depth: (0, 0) when the item is missing, when either side's items leave
        less than half the bar less half the item, or when the flexible spacers would be left
        under 4 px each. The bar's own layout is rehearsed (at most two corrections) so that
        the item's centre lands within a pixel of the bar's. */
    CentringPair centringPair (juce::Toolbar& toolbar, int length, int depth, int targetId);

    /** One spacer of the centring pair: before the target it reports the left width as its
        preferred and maximum size, after it the right one; its minimum is 0. No size in a
        vertical bar, below a depth of 1 or outside a toolbar; all 0 while shed. Takes neither
        clicks nor keyboard focus and has no shed rank. */
    class CentringSpacer : public juce::ToolbarItemComponent,
                           public Sheddable
    {
    public:
        CentringSpacer (int itemId, int targetItemId);

        const int targetId;

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        /** Counts as nothing for the shed rules: no room of its own to give up. */
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

        /** Whether this spacer stands before the first target item of its bar. */
        bool standsBeforeTarget() const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentringSpacer)
    };
}
