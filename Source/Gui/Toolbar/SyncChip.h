#pragma once

#include "Gui/Toolbar/BondMenu.h"
#include "Style/SliderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SelkorEngine;

namespace Gui
{
    /** The top toolbar's tempo and clock source item: a short source label ("Int", "Link",
        "Ext") on an amber pill whose press opens the sync popover, and the tempo slider. A
        passive standalone member shows the bond's label instead, since its tempo follows the
        bond's DAW. Outside the standalone program it shows "DAW", opens nothing and has no
        timer. Message thread only. */
    class SyncChip : public juce::ToolbarItemComponent,
                     public juce::Timer
    {
    public:
        SyncChip (int itemId, SelkorEngine&);
        ~SyncChip() override;

        /** Re-reads the source: label, colour, tooltip, hold lines, long form and width. */
        void refresh();

        /** A collapsed chip is invisible and takes no room. */
        void setCollapsed (bool shouldCollapse);
        bool isCollapsed() const noexcept { return collapsed; }

        /** The popover: "Internal" and the bond sub-menu (standalone program only). */
        void showPopover();

        /** Handles a popover result id; false for an id it does not know. */
        bool handlePopoverResult (int itemId);

        /** Sets the clock source as one "sync-set-type" step; nothing when it is unchanged. */
        void setSyncSource (int source);

        /** The short label and the long form of a sync source (0 Internal, 1 Ableton Link,
            2 Selkor port, 3 Tandrel; any other value reads as Internal). */
        static juce::String sourceShortLabel (int source);
        static juce::String sourceLongForm (int source);

        juce::String sourceText() const;
        int sourceWidth() const;

        juce::Label& getSourceLabel() noexcept { return sourceLabel; }
        juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
        BondMenu* getBondMenu() noexcept { return bondMenu.get(); }

        void mouseDown (const juce::MouseEvent&) override;
        bool getToolbarItemSizes (int toolbarDepth, bool isVertical, int& preferredSize,
                                  int& minSize, int& maxSize) override;
        void paintButtonArea (juce::Graphics&, int width, int height, bool isMouseOver, bool isMouseDown) override;
        void contentAreaChanged (const juce::Rectangle<int>& area) override;
        void timerCallback() override;

        static constexpr int internalId = 8193, linkId = 8194, selkorPortId = 8195,
                             selkorPortNoDeviceId = 8198, clockToNoPortId = 8200,
                             selkorPortDeviceBase = 12288, clockPortBase = 20480;

    private:
        void tempoChanged();

        SelkorEngine& engine;
        std::unique_ptr<BondMenu> bondMenu;
        int lastSourceWidth = 0;
        juce::String shownText;
        bool refreshed = false;
        bool interactive = false;
        juce::Label sourceLabel;
        juce::Slider tempoSlider { "bpm slider" };
        std::unique_ptr<selkor::SliderLookAndFeel_V4> sliderLook;
        bool collapsed = false;

        // The ports that receive clock and the ports to take the Selkor port clock from; the
        // popover offers neither, so both stay empty.
        juce::StringArray clockOutPorts, syncInPorts;
    };
}
