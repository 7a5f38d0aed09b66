#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <map>

class SelkorEditor;

namespace Gui
{
    /** Hover help of one editor: components register a provider of what their bubble says at
        a point. Keeps the providers; shows no bubble. Message thread. */
    class HoverBubbleManager
    {
    public:
        struct Info
        {
            juce::String title;
            juce::Rectangle<int> area;      // empty: the whole component
            juce::StringArray lines;
            juce::StringArray hints;        // hints and gestures, under the lines
            juce::Array<float> numbers;
        };

        using Provider = std::function<Info (juce::Point<int>)>;
        using ValueProvider = std::function<juce::StringArray()>;

        explicit HoverBubbleManager (juce::Component& owner);

        /** Registers or replaces the provider of a component. */
        void registerComponent (juce::Component& component, Provider provider, bool flag);
        bool isRegistered (juce::Component& component) const;

        /** Registers or replaces the provider of a component's live value lines. */
        void registerValue (juce::Component& component, ValueProvider provider);
        bool hasValueProvider (juce::Component& component) const;
        /** The value lines of a registered component; empty when it has none. */
        juce::StringArray valueLinesOf (juce::Component& component) const;

        /** Extra lines for a component (the editor's macro-target texts). */
        std::function<juce::String (juce::Component&)> valueLineHook;

        /** A short-lived bubble with the text over the component for the duration, in any of
            the four placements. Keeps the request as the last transient bubble; draws none. */
        struct TransientBubble
        {
            juce::Component::SafePointer<juce::Component> target;
            juce::String text;
            int durationMs = 0;
        };

        void showTransientBubble (juce::Component& component, const juce::String& text, int durationMs)
        {
            lastTransient = { juce::Component::SafePointer<juce::Component> (&component), text, durationMs };
        }

        const TransientBubble& lastTransientBubble() const noexcept { return lastTransient; }

        /** The process-wide switch the hover help reads; the preferences write it. */
        static void setBubblesEnabled (bool enabled) noexcept;
        static bool areBubblesEnabled() noexcept;

    private:
        juce::Component& owner;
        std::map<juce::Component*, std::pair<juce::Component::SafePointer<juce::Component>, Provider>> providers;
        std::map<juce::Component*, std::pair<juce::Component::SafePointer<juce::Component>, ValueProvider>> valueProviders;
        TransientBubble lastTransient;
    };

    /** The hover bubble manager of an editor window, for panels that find their editor among
        their parents. */
    HoverBubbleManager* hoverBubblesOf (SelkorEditor& editor);
}
