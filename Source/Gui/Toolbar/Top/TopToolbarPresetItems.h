#pragma once

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"
#include "Gui/Toolbar/ToolbarFitting.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** The preset chooser of the top row, between the previous and next buttons: the current
        preset's name on a button whose click opens every preset as a folder tree. The row sheds
        it together with the two buttons. Message thread only. */
    class TopToolbarItemFactory::PresetListToolbarComboBox : public juce::ToolbarItemComponent,
                                                             public selkor::toolbar::Sheddable
    {
    public:
        PresetListToolbarComboBox (int itemId, SelkorEngine& engine, TopToolbarItemFactory& factory);

        /** Reloads the names and shows the current preset's as updateText does. */
        void refresh();
        /** Shows the current preset's name, followed by " *" while the engine marks it modified,
            or "Presets", without reloading the names. */
        void updateText();
        /** Shows the text, or "Presets" when it is empty. */
        void setShownText (const juce::String& text);
        /** Lays the row out again when the preferred width changed since the last fitting. */
        void refit();

        /** The presets as a folder tree; nothing while a modal dialog is open. Without any
            preset, a disabled row that says so and a row that shows the user preset folder. */
        void showMenu (selkor::menu::Trigger trigger);
        /** What a chosen row does: -1 shows the preset's folder, -2 the user preset folder,
            1 and up load that preset. */
        void performMenuChoice (int itemId, const juce::StringArray& menuNames);

        /** The folder tree of the names under the prefix ("\" between parts): folders first in
            byte order, ticked when the current name lies inside; then the leaves, selected when
            current, with ids 1 + their position in allNames. */
        static void addPresetTree (juce::PopupMenu& menu, const juce::StringArray& names, const juce::String& prefix,
                                   const juce::StringArray& allNames, const juce::String& currentName);

        const juce::StringArray& getNames() const noexcept { return names; }
        juce::TextButton& getButton() noexcept { return button; }

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        /** The button's text wide (at most 300), its shortest form as the minimum. */
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& area) override;

    private:
        SelkorEngine& engine;
        TopToolbarItemFactory& factory;
        juce::TextButton button;
        juce::StringArray names;
        int askedWidth = -1;    // the preferred width the row last asked for
        int fittedWidth = -1;   // the preferred width of the row's last layout of the item

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListToolbarComboBox)
    };
}
