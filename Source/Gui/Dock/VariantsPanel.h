#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class SelkorEngine;

namespace Gui
{
    /** The pattern bank selector: eight bank buttons (A to H) above the sixteen pattern buttons of
        the shown bank. Marks the current pattern, the queued one (blinking) and the slots that
        hold something; shows another bank, switches, queues, copies, moves, clears and pastes
        slots. It keeps no pattern data: it reads the state tree's "variants" node and the variant
        manager's shown bank, and every change goes through the engine and the variant manager,
        which make it undoable. Every action but showing a bank sends a change message. Message
        thread. */
    class VariantsPanel : public juce::Component,
                          public juce::DragAndDropContainer,
                          public juce::ChangeBroadcaster,
                          public juce::Timer
    {
    public:
        /** A bank or pattern button. Every gesture lives in mouseDown and the drop callbacks:
            dragging and releasing do nothing, so the framework's click never fires. */
        class VariantButton : public juce::TextButton,
                              public juce::DragAndDropTarget
        {
        public:
            VariantButton (VariantsPanel& owner, const juce::String& text, bool isBankButton);

            /** A pattern button's slot holds something: its button colour is not transparent. */
            bool slotHasContent() const;

            void mouseDown (const juce::MouseEvent&) override;
            void mouseDrag (const juce::MouseEvent&) override {}
            void mouseUp (const juce::MouseEvent&) override {}
            void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

            bool isInterestedInDragSource (const SourceDetails&) override;
            void itemDragEnter (const SourceDetails&) override;
            void itemDragMove (const SourceDetails&) override {}
            void itemDragExit (const SourceDetails&) override;
            void itemDropped (const SourceDetails&) override;

            bool isPending = false;   // pattern: the queued one; bank: holds it, not the current bank
            bool isCurrent = false;   // pattern: the current one; bank: the current pattern's bank
            const bool isBank;
            bool isShown = false;     // bank: its patterns are shown
            bool hasContent = false;  // bank: one of its slots holds something
            bool dropHover = false;   // pattern: an acceptable drag is over it

        private:
            void paintBank (juce::Graphics&, bool odd);
            void paintPattern (juce::Graphics&, bool odd);
            VariantButton* sourceOf (const SourceDetails&) const;

            VariantsPanel& panel;
        };

        explicit VariantsPanel (SelkorEngine& engine);
        ~VariantsPanel() override;

        /** Reads the "variants" node and the shown bank into the 24 buttons; starts the blink
            timer while something is queued and stops it otherwise. */
        void refresh();

        /** The context menu of a pattern slot at the screen position. */
        void showVariantContextMenu (const juce::String& label, bool hasContent, bool isCurrent,
                                     juce::Point<int> screenPosition);

        /** Switches at once, or queues the label while playing. */
        void switchTo (const juce::String& label);
        void clearPattern (const juce::String& label);
        void copyPattern (const juce::String& from, const juce::String& to);

        /** Shows bank 0..7 (the current pattern's bank clears the choice); others are ignored. */
        void showBank (int bank);

        /** The blink period of the clock: odd or even 200 ms periods. */
        bool blinkOddPeriod() const;

        VariantButton& bankButton (int index) { return *bankButtons[(size_t) index]; }
        VariantButton& patternButton (int index) { return *patternButtons[(size_t) index]; }
        bool isDraggingVariant() const noexcept { return dragging; }

        /** Milliseconds of the blink; empty: the system's millisecond counter. */
        std::function<juce::uint32()> blinkClock;

        static constexpr int blinkIntervalMs = 20;
        static constexpr juce::uint32 blinkPeriodMs = 200;

        void paint (juce::Graphics&) override;
        void resized() override;
        void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
        void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
        void timerCallback() override;

    private:
        SelkorEngine& engine;
        std::array<std::unique_ptr<VariantButton>, 8> bankButtons;
        std::array<std::unique_ptr<VariantButton>, 16> patternButtons;
        bool dragging = false;
        bool blinkPhase = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariantsPanel)
    };
}
