#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace selkor::test
{
    /** A horizontal toolbar holding the items the test makes, in order (item ids 1, 2, ...),
        inside a dark window that can go on the desktop for mouse tests. The bar owns the items.
        Message thread. */
    class ItemToolbar : public juce::Component,
                        private juce::ToolbarItemFactory
    {
    public:
        using Maker = std::function<juce::ToolbarItemComponent* (int itemId)>;

        ItemToolbar (std::vector<Maker> itemMakers, int length, int depth)
            : makers (std::move (itemMakers))
        {
            bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff1a1a1a));
            addAndMakeVisible (bar);

            for (int itemId = 1; itemId <= (int) makers.size(); ++itemId)
                bar.addItem (*this, itemId);

            setSize (length, depth);
        }

        ~ItemToolbar() override { bar.clear(); }

        /** The item at the index, as the type the test made it. */
        template <typename Item>
        Item& item (int index) { return *dynamic_cast<Item*> (bar.getItemComponent (index)); }

        /** Lays the bar out again, as it does when an item's sizes change. */
        void relayout() { bar.resized(); }

        /** Puts the window on the desktop, for DesktopMouse; false when it got no peer. */
        bool showOnDesktop()
        {
            addToDesktop (0);
            setVisible (true);
            return getPeer() != nullptr;
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1a1a1a)); }
        void resized() override { bar.setBounds (getLocalBounds()); }

        juce::Toolbar bar;

    private:
        void getAllToolbarItemIds (juce::Array<int>& ids) override
        {
            for (int itemId = 1; itemId <= (int) makers.size(); ++itemId)
                ids.add (itemId);
        }

        void getDefaultItemSet (juce::Array<int>& ids) override { getAllToolbarItemIds (ids); }

        juce::ToolbarItemComponent* createItem (int itemId) override
        {
            return makers[(size_t) itemId - 1] (itemId);
        }

        std::vector<Maker> makers;
    };
}
