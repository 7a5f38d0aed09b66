#pragma once

#include "Gui/TopToolbarItemFactory.h"
#include "Gui/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** The view chooser of the top row: which sequencer the editor shows. It holds the room the
        chooser takes in the row, centred by the centring spacers beside it. Message thread only. */
    class TopToolbarItemFactory::ViewModeToolbarItem : public juce::ToolbarItemComponent
    {
    public:
        ViewModeToolbarItem (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);

        /** Re-reads the shown sequencer. */
        void refresh();

        /** pad2 + 184 preferred, pad2 + 100 minimum, 20 more as maximum (pad2 = 2 x round(0.08 x
            depth)); none for a vertical bar. */
        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

    private:
        SelkorEngine& engine;
        TopToolbarItemFactory& factory;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewModeToolbarItem)
    };

    /** The lane toggles of the top row: aspects, deviation and automation lanes. The row sheds
        them last but one. Message thread only. */
    class TopToolbarItemFactory::ViewLanesToolbarItem : public juce::ToolbarItemComponent,
                                                        public selkor::toolbar::Sheddable
    {
    public:
        ViewLanesToolbarItem (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);

        /** Re-reads which lanes the editor shows. */
        void refresh();

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        /** 2 x round(0.08 x depth) + 82 for all three sizes, widened to the label; none when vertical. */
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

    private:
        SelkorEngine& engine;
        TopToolbarItemFactory& factory;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewLanesToolbarItem)
    };
}
