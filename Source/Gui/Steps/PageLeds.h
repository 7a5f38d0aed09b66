#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** A row of round LEDs, one per page of the step grid: the shown page lit, the playing page
        flashing, dark LEDs for the pages the phrase could grow into. It draws and hit-tests
        only; its owner decides what a press does through the three callbacks and pushes the
        pages in on every refresh tick, which also drives the flash. Message thread only. */
    class PageLeds : public juce::Component
    {
    public:
        PageLeds();
        ~PageLeds() override;

        /** A plain left press on an LED of an existing page, with its index. */
        std::function<void (int)> onPagePress;
        /** A right press, with ledAt of the press (-1 outside every LED). */
        std::function<void (int)> onContextPress;
        /** A shift and left press on any LED, past-the-end ones included. */
        std::function<void (int)> onShiftPress;

        /** Pages of the grid (at least 1), the one on show (clamped into them), the one playing
            (-1 for none; clamped to the last page) and how many LEDs to show at least, up to 8.
            Reads the millisecond counter for the flash: lit for 200 ms, dark for 200 ms. Does
            nothing more when nothing shown changed; lays the parent out again when the number
            of rows changed. */
        void setPages (int pageCount, int shownPage, int playingPage, int leastLedCount);

        /** The LED count clamped to 1..4. */
        int columnCount() const noexcept;
        /** The LED count over the columns, rounded up, at least 1. */
        int rowCount() const noexcept;

        /** Where LED index is drawn, in the component's coordinates. */
        juce::Rectangle<float> ledBounds (int index) const;

        /** The first LED (over all of them) whose widened hit area holds the point; -1 for none. */
        int ledAt (juce::Point<int> point) const;
        /** As ledAt, over the LEDs of existing pages only. */
        int pageAt (juce::Point<int> point) const;

        int getPageCount() const noexcept   { return pageCount; }
        int getLedCount() const noexcept    { return ledCount; }
        int getShownPage() const noexcept   { return shownPage; }
        int getPlayingPage() const noexcept { return playingPage; }
        bool isFlashLit() const noexcept    { return flashLit; }
        int getHoveredLed() const noexcept  { return hoveredLed; }

        /** The colour LED index is painted in now, glow and hover aside. */
        juce::Colour ledColour (int index) const noexcept;

        static constexpr juce::uint32 shownColour = 0xffff2a1a;
        static constexpr juce::uint32 playingColour = 0xffffa000;
        static constexpr juce::uint32 pastEndColour = 0xff5a2a26;
        static constexpr int maxLeds = 8;
        static constexpr int flashHalfPeriodMs = 200;

        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;

    private:
        float ledDiameter() const noexcept;
        int ledAtBelow (juce::Point<int> point, int limit) const;
        void paintLed (juce::Graphics& g, int index) const;

        int pageCount = 1;
        int ledCount = maxLeds;
        int shownPage = 0;
        int playingPage = -1;
        bool flashLit = false;
        int hoveredLed = -1;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageLeds)
    };
}
