#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;
class SelkorEditor;

namespace Gui
{
    /** Makes the items of the editor's top toolbar and broadcasts their requests ("new", "copy",
        "about") to the editor. Offers no items, so the row stays empty. Message thread. */
    class TopToolbarItemFactory : public juce::ToolbarItemFactory,
                                  public juce::ChangeBroadcaster
    {
    public:
        TopToolbarItemFactory (SelkorEngine& engineToUse, SelkorEditor& editorToUse) : engine (engineToUse), editor (editorToUse) {}

        void getAllToolbarItemIds (juce::Array<int>&) override {}
        void getDefaultItemSet (juce::Array<int>&) override {}
        juce::ToolbarItemComponent* createItem (int) override { return nullptr; }

        /** The left inset of the row for the logo mark: none without a logo item. */
        int leftInsetFor (int) const { return 0; }

        /** Forgets the item pointers before the toolbar is cleared; it keeps none today. */
        void forgetItems() {}

        /** Refresh the view items and the sync chip; there are none today. */
        void refreshViewItems() {}
        void refreshSyncChip() {}

        juce::String request;

    private:
        SelkorEngine& engine;
        SelkorEditor& editor;
    };
}
