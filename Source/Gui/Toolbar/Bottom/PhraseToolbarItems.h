#pragma once

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"
#include "Gui/Toolbar/ToolbarFitting.h"

class SelkorEngine;

namespace Gui
{
    /** How a phrase is listed: an automatic name ("Selkor - 2024-05-01 13.45 #7") as month, day,
        time and number ("05-01 13:45 #7"), one with seconds as month, day and time only, any
        other "Selkor - " name without that prefix, everything else as it is. */
    juce::String phraseDisplayName (const juce::String& name);

    /** Which phrase loading and generating address: A, B or both. Shows the engine's target and
        cycles it on a click; offers the three targets as rows of the editor's context menu. */
    class BottomToolbarItemFactory::PatternTargetToolbarToggle : public juce::ToolbarItemComponent
    {
    public:
        PatternTargetToolbarToggle (int itemId, SelkorEngine& engine, BottomToolbarItemFactory& factory);

        /** Shows the engine's target: "A", "B" or "A+B" with its hold line. */
        void refresh();

        /** Takes the target (clamped to 0..2) into the engine and the settings, re-reads the phrase
            list and re-syncs the generator settings. */
        void setTarget (int target);

        /** "Phrase A", "Phrase B" and "Phrases A and B" (ids 1 to 3) as radio rows, the current
            one selected; choosing one sets that target while the toggle exists. */
        void addTargetRadio (juce::PopupMenu& menu);

        juce::TextButton button;

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

    private:
        SelkorEngine& engine;
        BottomToolbarItemFactory& factory;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PatternTargetToolbarToggle)
    };

    /** The saved phrases: shows the current phrase's name and opens the phrase menu (favourites
        first, then every phrase, then "Show Phrase in Explorer"); a chosen phrase is loaded. It
        hides with the previous and next phrase buttons when the row is too narrow. */
    class BottomToolbarItemFactory::PatternListToolbarComboBox : public juce::ToolbarItemComponent,
                                                                 public selkor::toolbar::Sheddable
    {
    public:
        PatternListToolbarComboBox (int itemId, SelkorEngine& engine, BottomToolbarItemFactory& factory);

        /** Re-reads the phrase names, then updateText. */
        void refresh();

        /** The current phrase's display name, "Phrases" without one, or "multiple" in faded
            white when both phrases are addressed and none is current; hold lines to match. */
        void updateText();

        /** Nothing while a modal component is open. */
        void showMenu (selkor::menu::Trigger trigger);

        /** What a chosen row does: -1 opens the current phrase's folder, 1..n loads phrase
            n - 1 of names; anything else does nothing. */
        void performMenuChoice (int itemId, const juce::StringArray& names);

        const juce::StringArray& phraseNames() const noexcept { return names; }

        juce::TextButton button;

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        bool getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& newArea) override;

    private:
        SelkorEngine& engine;
        BottomToolbarItemFactory& factory;
        juce::StringArray names;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PatternListToolbarComboBox)
    };
}
