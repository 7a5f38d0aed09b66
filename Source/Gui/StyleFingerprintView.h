#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The picture of what the shown style does, drawn from its generator. Today it cooks
        nothing: poll and invalidate do nothing and it paints an empty black area. Message thread. */
    class StyleFingerprintView : public juce::Component,
                                 public juce::SettableTooltipClient
    {
    public:
        explicit StyleFingerprintView (SelkorEngine& engine);

        /** Forgets the last cooked and the pending key so that the next poll cooks again; nothing
            to forget today. */
        void invalidate();

        /** Called on every tick of the owning panel; starts or finishes a cook for the current
            style. Starts none today. */
        void poll();

        void paint (juce::Graphics&) override;

    private:
        SelkorEngine& engine;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleFingerprintView)
    };
}
