#pragma once

#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace Gui
{
    /** The standalone program's time signature: the transport's signature on a button whose
        click (or right-click) offers 13 signatures. It affects beat and bar markers and the
        Link phase, never the step count or speed. It takes no room while the program follows
        an outside clock. Reads the engine four times a second. Message thread only. */
    class TopToolbarItemFactory::TimeSignatureToolbarItem : public juce::ToolbarItemComponent,
                                                            private juce::Timer
    {
    public:
        TimeSignatureToolbarItem (int itemId, SelkorEngine& engine);
        ~TimeSignatureToolbarItem() override;

        struct Signature { int numerator, denominator; };
        /** The signatures the menu offers, in the order of its ids 1 to 13. */
        static const std::array<Signature, 13>& signatures();

        /** Shows the transport's signature; in a plug-in its hold lines say it comes from the host. */
        void refresh();
        /** The menu of signatures; a right-click asked for it when the token is set. */
        void showSignatureMenu();
        /** What a chosen row does: ids 1 to 13 set that signature as one undoable step. */
        void chooseSignature (int menuId);

        /** Set by the transport refresh while an outside clock drives the program. */
        bool externallyClocked = false;

        juce::TextButton& getButton() noexcept { return button; }

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override;
        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>& area) override;

    private:
        void timerCallback() override { refresh(); }

        SelkorEngine& engine;
        juce::TextButton button;
        std::shared_ptr<bool> fromContext = std::make_shared<bool> (false);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSignatureToolbarItem)
    };
}
