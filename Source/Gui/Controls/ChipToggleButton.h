#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>

namespace Gui
{
    /** A toggle painted as a chip: a pill in its colour (filled while on), an optional embedded
        icon and its text shortened to fit, in white while on and amber while off. The icon is
        made once per ink colour, a missing one too. Message thread. */
    class ChipToggleButton : public juce::Button
    {
    public:
        explicit ChipToggleButton (const juce::String& buttonName = {}) : juce::Button (buttonName) {}
        ~ChipToggleButton() override;

        juce::Colour colour;
        juce::String iconName;
        std::map<std::uint32_t, std::unique_ptr<juce::Drawable>> iconCache;

        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        /** The side of the square the icon takes, with its gap, for a chip of that height. */
        static int chipIconSlot (int height);

        /** The icon in that ink, from the cache; null when it cannot be made. */
        juce::Drawable* iconFor (juce::Colour ink);
    };
}
