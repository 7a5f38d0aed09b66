#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;
class SelkorEditor;

namespace Gui
{
    /** Makes the items of the editor's bottom toolbar and broadcasts their requests ("clips",
        "sidepanel", "sidepanel-menu", "keyboard") to the editor. Offers no items yet. Message
        thread. */
    class BottomToolbarItemFactory : public juce::ToolbarItemFactory,
                                     public juce::ChangeBroadcaster
    {
    public:
        BottomToolbarItemFactory (SelkorEngine& engineToUse, SelkorEditor& editorToUse) : engine (engineToUse), editor (editorToUse) {}

        void getAllToolbarItemIds (juce::Array<int>&) override {}
        void getDefaultItemSet (juce::Array<int>&) override {}
        juce::ToolbarItemComponent* createItem (int) override { return nullptr; }

        /** The Generate button's bounds in that component's coordinates; empty while there is
            no Generate button. */
        juce::Rectangle<int> generateButtonArea (juce::Component&) const { return {}; }

        /** The Generate button's fill and contrast colours. */
        std::pair<juce::Colour, juce::Colour> generateButtonColours() const { return { juce::Colour (0xFFFFB000), juce::Colours::black }; }

        juce::String request;

    private:
        SelkorEngine& engine;
        SelkorEditor& editor;
    };
}
