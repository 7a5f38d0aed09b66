#pragma once

#include "Engine/Core/Toast.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>

namespace Gui
{
    /** The editor's display of toasts: a transparent layer over the whole editor on which each
        toast becomes a banner at the top right. Banners stack downwards (newest on top), fade in,
        slide into place, live for a time that depends on their kind (longer while the mouse is
        on them) and fade out; at most four show, up to sixteen more wait in arrival order. The
        layer itself takes no clicks, no focus and no part in accessibility; its banners take
        clicks. Expiry reads the system millisecond counter through selkor::SystemClock.
        Message thread only: the editor's timer feeds it from the engine's toast queue. */
    class ToastLayer : public juce::Component,
                       public juce::Timer
    {
    public:
        class Banner;

        static constexpr int maxBanners = 4;
        static constexpr int maxPending = 16;
        static constexpr int tickIntervalMs = 33;

        ToastLayer();
        ~ToastLayer() override;

        /** Shows the toast as a new banner, or queues it while four banners show (the oldest
            waiting toast goes when a seventeenth would wait). Announces it for screen readers. */
        void show (Toast toast);

        /** Where the top banner sits; kept at 0 or more. The banners restack when it changes. */
        void setTopInset (int pixels);
        int getTopInset() const noexcept { return topInset; }

        /** An area the banners keep to the left of (the manual's web view); empty for none. The
            banners jump to their places when it changes. */
        void setAvoidArea (juce::Rectangle<int> area);
        juce::Rectangle<int> getAvoidArea() const noexcept { return avoidArea; }

        /** The x of the banners' column: 12 px from the right edge, or left of the avoid area
            when it reaches over that spot, never closer than 12 px to the left edge. */
        int bannerColumnX() const noexcept;

        /** Newest first. */
        int getNumBanners() const noexcept { return banners.size(); }
        Banner* getBanner (int index) const noexcept { return banners[index]; }

        /** Toasts waiting for a free place, oldest first. */
        const std::deque<Toast>& getPending() const noexcept { return pending; }

        /** The text a screen reader is given for the toast: the title, then ". " and the
            message when there is one. Warnings and errors are announced with high priority. */
        static juce::String announcementFor (const Toast& toast);
        static juce::AccessibilityHandler::AnnouncementPriority announcementPriorityFor (const Toast& toast);

        void resized() override;
        void timerCallback() override;

    private:
        void addBanner (Toast toast, juce::uint32 nowMs);
        void restack();
        void placeBannersAtTargets();

        juce::OwnedArray<Banner> banners;
        std::deque<Toast> pending;
        juce::Rectangle<int> avoidArea;
        int topInset = 62;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToastLayer)
    };

    /** One toast on the layer: a dark rounded box 320 px wide with the kind's LED dot, the title,
        the message and, when the toast has one, its action as an amber link at the bottom right.
        A click dismisses it, after running the action when the click is on the link; right
        clicks are ignored. Its fade, slide and expiry are driven by the layer's timer. */
    class ToastLayer::Banner : public juce::Component
    {
    public:
        static constexpr int width = 320;

        Banner (Toast toast, juce::uint32 createdMs);

        const Toast& getToast() const noexcept { return toast; }

        /** The height the message takes: its laid-out height + 4, at most 80; 0 without one. */
        int getMessageHeight() const noexcept { return messageHeight; }

        /** 58 + the message height, less 20 without an action label. */
        static int heightFor (const Toast& toast, int messageHeight) noexcept;

        /** 8000 ms with an action label; else 6000 for warnings, 8000 for errors, 4000 otherwise. */
        static int lifeTimeMsFor (const Toast& toast) noexcept;

        /** The LED and glow colour of a kind; grey (without a glow) for kinds outside 1 to 3. */
        static juce::Colour kindColour (int kind) noexcept;

        /** Where the action link was last painted; empty before the first paint or without one. */
        juce::Rectangle<int> getActionArea() const noexcept { return actionArea; }

        juce::uint32 getExpiryMs() const noexcept { return expiryMs; }
        float getFadeAlpha() const noexcept { return fadeAlpha; }
        float getCurrentY() const noexcept { return currentY; }
        int getTargetY() const noexcept { return targetY; }
        bool isDismissed() const noexcept { return dismissed; }
        bool isHovered() const noexcept { return hovered; }

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& event) override;
        void mouseEnter (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;

    private:
        friend class ToastLayer;

        Toast toast;
        juce::TextLayout messageLayout;
        int messageHeight = 0;
        juce::Rectangle<int> actionArea;
        juce::uint32 expiryMs = 0;
        float fadeAlpha = 0.0f;
        float currentY = 0.0f;
        int targetY = 0;
        bool dismissed = false;

        // Kept from mouseEnter and mouseExit: the framework's isMouseOver asks the live pointer,
        // which an off-screen or scripted mouse never moves.
        bool hovered = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Banner)
    };
}
