#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>

namespace Gui
{
    /** Hover help of one editor: components register a provider of what their bubble says at
        a point. Keeps the providers; shows no bubble yet. Message thread. */
    class HoverBubbleManager
    {
    public:
        struct Info
        {
            juce::String title;
            juce::StringArray lines;
        };

        using Provider = std::function<Info (juce::Point<int>)>;

        explicit HoverBubbleManager (juce::Component& owner);

        /** Registers or replaces the provider of a component. */
        void registerComponent (juce::Component& component, Provider provider, bool flag);
        bool isRegistered (juce::Component& component) const;

        /** Extra lines for a component (the editor's macro-target texts). */
        std::function<juce::String (juce::Component&)> valueLineHook;

        /** The process-wide switch the hover help reads; the preferences write it. */
        static void setBubblesEnabled (bool enabled) noexcept;
        static bool areBubblesEnabled() noexcept;

    private:
        juce::Component& owner;
        std::map<juce::Component*, std::pair<juce::Component::SafePointer<juce::Component>, Provider>> providers;
    };
}
