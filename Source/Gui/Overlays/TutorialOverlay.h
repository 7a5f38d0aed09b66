#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Gui
{
    /** The guided tour over the editor window: dims everything but the component the current
        step is about, outlines it and shows a bubble with the step's title and text, an optional
        badge and manual link, a step counter, a progress strip and five controls. A tour moves
        on by itself after a reading time unless paused; a step's sub-steps are walked in explore
        mode. It knows nothing of what the steps are about: each step carries its behaviour in
        its callbacks. The editor owns one as a hidden child covering its whole area.
        Message thread only. */
    class TutorialOverlay : public juce::Component,
                            public juce::TooltipClient,
                            public juce::Timer
    {
    public:
        /** One tour step or sub-step; panels build vectors of them. */
        struct Step
        {
            juce::Component::SafePointer<juce::Component> target;   // a weak reference; may be empty
            juce::String title;
            juce::String body;                                      // its length in tokens sets the reading time
            std::function<void()> onShow;                           // every time it is shown, before the layout
            std::vector<Step> subSteps;                             // walked in explore mode
            std::function<juce::Rectangle<int>()> area;             // in the target; none: its local bounds
            std::function<juce::Component*()> findTarget;           // asked when target is empty or gone
            std::function<void()> onLeave;                          // top-level steps only: left or stopped on
            std::function<juce::String()> bodyText;                 // replaces body at every show
            std::function<juce::String()> badgeText;                // none: no badge
            juce::String manualAnchor;
            juce::String manualTitle;                               // empty: the anchor is the label
        };

        /** Where to open the overlay: a top-level step and one of its sub-steps, -1 for none. */
        struct Anchor
        {
            int step = -1;
            int subStep = -1;

            /** One 64-bit value, step in the low half. */
            std::int64_t toInt64() const noexcept;
            static Anchor fromInt64 (std::int64_t value) noexcept;
            bool operator== (const Anchor& other) const noexcept { return step == other.step && subStep == other.subStep; }
        };

        /** The explore chip: an icon and a text on an accent pill. */
        class ChipButton : public juce::Button
        {
        public:
            explicit ChipButton (const juce::String& name);
            void setIcon (std::unique_ptr<juce::Drawable> drawable);
            int getPreferredWidth() const;

        protected:
            void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        private:
            std::unique_ptr<juce::Drawable> icon;
        };

        TutorialOverlay();
        ~TutorialOverlay() override;

        /** Runs a tour from the first step, not paused. */
        void start (std::vector<Step> steps);
        /** Opens at the anchor, paused; an anchor outside the steps discards them and shows nothing. */
        void startAt (std::vector<Step> steps, Anchor anchor);

        /** The manual's address (trimmed; empty: no links) and where failures are reported. */
        void setManual (const juce::String& address, std::function<void (const juce::String&)> reportFailure);

        void stop();
        void next();
        void back();
        void enterExplore();
        void leaveExplore();
        void setPaused (bool shouldBePaused);

        /** The best step for a component and a screen point: the smallest qualifying area. */
        static Anchor findAnchor (const std::vector<Step>& steps, juce::Component& component, juce::Point<int> screenPoint);

        /** A snapshot of the overlay, for a remote surface and tests. */
        juce::var getState() const;
        /** "next", "back", "explore", "pause", "stop"; false for anything else. */
        bool handleCommand (const juce::String& command);

        /** Run when the tour stops. */
        std::function<void()> onFinished;
        /** Asked first to open a manual anchor inside the program; true: done. */
        std::function<bool (const juce::String&)> openManualAnchor;
        /** Opens an address in the system's browser; replaceable so tests record the call. */
        std::function<bool (const juce::String&)> launchBrowser;

        /** The text token count that sets a body's reading time, and the time itself. */
        static int countBodyTokens (const juce::String& body);
        static int readingTimeMs (const juce::String& body);

        // What is shown, for tests and the editor.
        bool isRunning() const noexcept { return isVisible() && ! steps.empty(); }
        int getNumSteps() const noexcept { return (int) steps.size(); }
        bool isPaused() const noexcept { return paused; }
        bool isExploring() const noexcept { return exploring; }
        int getStepIndex() const noexcept { return stepIndex; }
        int getSubIndex() const noexcept { return subIndex; }
        int getDwellMs() const noexcept { return dwellMs; }
        int getElapsedMs() const noexcept { return elapsedMs; }
        juce::Rectangle<int> getTargetArea() const noexcept { return targetArea; }
        juce::Rectangle<int> getBubbleArea() const noexcept { return bubbleArea; }
        juce::Point<float> getArrowTip() const noexcept { return arrowTip; }
        juce::Rectangle<int> getLinkArea() const noexcept { return linkArea; }
        juce::Rectangle<int> getCounterArea() const noexcept { return counterArea; }
        juce::String getCounterText() const;
        juce::String getManualAddress() const;
        const juce::String& getBadge() const noexcept { return badge; }
        juce::DrawableButton& getBackButton() noexcept  { return backButton; }
        juce::DrawableButton& getPauseButton() noexcept { return pauseButton; }
        juce::DrawableButton& getNextButton() noexcept  { return nextButton; }
        juce::DrawableButton& getCloseButton() noexcept { return closeButton; }
        ChipButton& getExploreChip() noexcept { return exploreChip; }

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void parentSizeChanged() override;
        juce::String getTooltip() override;
        void timerCallback() override;

    private:
        void begin (std::vector<Step> newSteps, Anchor anchor, bool startPaused);
        Step* currentStep();
        const Step* currentStep() const;
        const Step* parentStep() const;
        static juce::Component* resolveTarget (const Step& step);
        static juce::Rectangle<int> highlightArea (const Step& step, juce::Component& target);
        bool isShowable (const Step& step) const;
        int findShowableSubStep (int from, int direction) const;
        int showableSubStepCount() const;
        int shownPosition() const;
        int shownCount() const;
        void showCurrent();
        void refreshControls();
        void toggleExplore();
        void togglePause();
        juce::String linkLabel() const;
        void openManualLink();

        // Geometry and painting of the bubble.
        void layoutBubble();
        void paintBubble (juce::Graphics&) const;
        void paintLink (juce::Graphics&) const;
        int badgeWidth() const;

        std::vector<Step> steps;
        int stepIndex = 0;
        int enteredStep = -1;
        bool exploring = false;
        int subIndex = 0;
        bool paused = false;
        juce::String badge;
        int elapsedMs = 0;
        int dwellMs = 6000;
        juce::Rectangle<int> targetArea;
        juce::Rectangle<int> bubbleArea;
        juce::Point<float> arrowTip;
        juce::TextLayout titleLayout, bodyLayout, linkLayout;
        int titleHeight = 0;
        juce::Point<int> bubbleOrigin;
        juce::Point<int> dragOffset, dragStartOffset;
        int shownKey = -1;
        bool pressedInBubble = false, pressedInLink = false, dragging = false;
        juce::DrawableButton backButton { "back", juce::DrawableButton::ImageFitted };
        juce::DrawableButton pauseButton { "pause", juce::DrawableButton::ImageFitted };
        juce::DrawableButton nextButton { "next", juce::DrawableButton::ImageFitted };
        juce::DrawableButton closeButton { "close", juce::DrawableButton::ImageFitted };
        ChipButton exploreChip { "explore" };
        juce::String manualBase;
        std::function<void (const juce::String&)> report;
        juce::Rectangle<int> counterArea;
        juce::Rectangle<int> linkArea;
        bool linkHovered = false;
        bool linkPressed = false;

        JUCE_DECLARE_NON_COPYABLE (TutorialOverlay)
    };
}
