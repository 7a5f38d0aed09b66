#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor::test
{
    /** Counts a component's repaint requests while it lives, off-screen: it stands in for the
        component's cached image, which hears of every repaint of a visible component first (and
        stops it there). The component paints nothing meanwhile. Message thread. */
    class RepaintRequests
    {
    public:
        explicit RepaintRequests (juce::Component& componentToWatch) : component (componentToWatch)
        {
            component.setVisible (true);
            component.setCachedComponentImage (new Counter (requests));
            requests = 0;
        }

        ~RepaintRequests() { component.setCachedComponentImage (nullptr); }

        /** The requests since the last call. */
        int take() noexcept
        {
            const auto seen = requests;
            requests = 0;
            return seen;
        }

    private:
        struct Counter : juce::CachedComponentImage
        {
            explicit Counter (int& countToRaise) : count (countToRaise) {}

            void paint (juce::Graphics&) override {}
            bool invalidateAll() override                        { ++count; return false; }
            bool invalidate (const juce::Rectangle<int>&) override { ++count; return false; }
            void releaseResources() override {}

            int& count;
        };

        juce::Component& component;
        int requests = 0;

        JUCE_DECLARE_NON_COPYABLE (RepaintRequests)
    };
}
