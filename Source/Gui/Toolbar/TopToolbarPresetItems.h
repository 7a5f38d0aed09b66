#pragma once

#include "Gui/TopToolbarItemFactory.h"
#include "Gui/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** The preset chooser of the top row, between the previous and next buttons; the row sheds
        it together with them. Message thread only. */
    class TopToolbarItemFactory::PresetListToolbarComboBox : public juce::ToolbarItemComponent,
                                                             public selkor::toolbar::Sheddable
    {
    public:
        PresetListToolbarComboBox (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        /** 250 preferred and maximum, 120 minimum; none when vertical. */
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

    private:
        SelkorEngine& engine;
        TopToolbarItemFactory& factory;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListToolbarComboBox)
    };
}
