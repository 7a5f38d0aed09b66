#pragma once

#include "Gui/Toolbar/SoundSituation.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** A one-sentence pill over the step editor of the part on show that says why the part
        cannot be heard. A click on the pill calls the fix, or dismisses a message that nothing
        fixes; once a routing problem goes away the pill says for 60 refreshes where the notes go
        and fades out. The owner calls refresh ten times a second; the veil has no timer and
        reads nothing but its situation provider. Message thread only. */
    class ReceivingVeil : public juce::Component,
                          public juce::SettableTooltipClient
    {
    public:
        ReceivingVeil();

        /** The situation of a part (0 melodic, 1 rhythm, 2 chord). None: nothing is diagnosed. */
        std::function<SoundSituation (int part)> situationProvider;
        /** Opens whatever fixes the situation shown. */
        std::function<void (const SoundSituation&)> onFix;

        /** One step of the veil's life: the area to cover, whether the veil may show at all and
            the part on show. */
        void refresh (juce::Rectangle<int> area, bool allowed, int part);

        void setBoundsIfChanged (juce::Rectangle<int> area);

        /** The pill in local coordinates; empty while there is no text. */
        juce::Rectangle<int> pillBounds() const;

        const juce::String& getShownText() const noexcept   { return shownText; }
        int getFadeCountdown() const noexcept               { return fadeCountdown; }
        int getShownTicks() const noexcept                  { return shownTicks; }
        bool isPillHovered() const noexcept                 { return hovered; }

        /** The strength the pill is painted with: dimming after a while on screen times the fade
            of a resolved message (1 = full). */
        float pillStrength() const noexcept;

        static bool isSilentCode (int code) noexcept;
        static bool isFixable (const SoundSituation&) noexcept;
        /** "The melodic part", "The rhythm part", "The chord part" (any other part). */
        static juce::String partName (int part);
        /** Why the part is silent, in one sentence; empty when nothing is wrong. */
        static juce::String diagnosisText (const SoundSituation&, int part);
        /** Where the notes of the part go, once nothing is wrong any more. */
        static juce::String resolvedText (const SoundSituation&, int part);

        /** @internal */
        void paint (juce::Graphics&) override;
        /** @internal */
        bool hitTest (int x, int y) override;
        /** @internal */
        void mouseEnter (const juce::MouseEvent&) override;
        /** @internal */
        void mouseMove (const juce::MouseEvent&) override;
        /** @internal */
        void mouseExit (const juce::MouseEvent&) override;
        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;

    private:
        void hideVeil();
        void setShownText (const juce::String& text);
        void showProblem (const SoundSituation& now, juce::Rectangle<int> area, int part);
        void showResolvedOrHide (const SoundSituation& now, juce::Rectangle<int> area, int part);
        void showFixHint (bool fixable);
        void updateHovered();
        void followPointer (juce::Point<int> position);
        void drawPillShadow (juce::Graphics& g, juce::Rectangle<int> pill, float alpha);

        SoundSituation situation;
        bool wasSilent = false;
        int fadeCountdown = 0;
        int shownTicks = 0;
        int currentPart = -1;
        juce::String signature;
        juce::String shownText;
        float shownTextWidth = 0.0f;
        bool hovered = false;
        bool pointerInside = false;
        juce::Point<int> pointerPosition;
        juce::String dismissedSignature;
        juce::Image shadowImage;     // the pill's blurred shadow at full strength
        juce::Rectangle<int> shadowPillSize;   // the size of the pill it was made for

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceivingVeil)
    };
}
