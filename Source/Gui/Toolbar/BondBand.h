#pragma once

#include "Gui/Toolbar/BondTrackBand.h"
#include "Gui/Toolbar/FlowStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SelkorEngine;

namespace Gui
{
    /** The margins around the band's flow strip: width 28, height a 15-point bold line plus 30. */
    struct BondBandMargins { int width = 0; int height = 0; };
    BondBandMargins bondBandMargins();

    /** What a follower of a bond shows under its compact toolbar: the track line and a flow
        strip on which the RECEIVE cell picks the channel listened on and the SEND cells the
        channels sent per part. Refreshes every 250 ms. Message thread only. */
    class BondBand : public juce::Component,
                     public juce::Timer
    {
    public:
        explicit BondBand (SelkorEngine&);
        ~BondBand() override;

        /** Called when the preferred size changes; the editor sizes the bond surface from it. */
        std::function<void()> onSizeChanged;

        /** (strip width + 40, margins' height + 82). */
        juce::Point<int> preferredSize();

        /** Pushes the cast to the strip, reports a size change, refreshes the track line. */
        void refresh();

        BondTrackBand& getTrackBand() noexcept { return trackBand; }
        FlowStrip& getStrip() noexcept { return strip; }

        /** The strip's callbacks: both answer whether the click was taken. */
        bool receiveClicked();
        bool sendClicked (FlowStrip::Row row);

        /** A listen-on choice (1 "Omni" .. 18 "None") stored as the input channel. */
        void applyListenOnChoice (int itemId);

        void paint (juce::Graphics&) override;
        void resized() override;
        void parentHierarchyChanged() override;
        void timerCallback() override;

    private:
        void registerHoverHelp();

        SelkorEngine& engine;
        BondTrackBand trackBand;
        FlowStrip strip;
        juce::Point<int> lastSize;
        bool hoverRegistered = false;
    };
}
