#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** A named hue the colour menus and the picker offer. */
    struct HuePreset
    {
        juce::String name;
        int hue = 0;
    };

    /** The 14 named hues: the six instrument families, then each part's colour and its
        algorithmic accent. None lies in the accent's amber band. */
    const std::array<HuePreset, 14>& familyColourPresets();

    /** The whole degree of a colour's hue, 0..359. */
    int hueOfColour (juce::Colour colour) noexcept;

    /** "Family" for a voice without a hue of its own, else the first preset of its hue's name,
        else "Hue " + the hue. Message thread. */
    juce::String hueDisplayName (SelkorEngine& engine, int voice);

    /** Sets a hue (-1: the default colour); false with the reason in the text when refused. */
    using HueSetter = std::function<bool (int hue, juce::String& error)>;

    /** A hue menu: the default item, the presets and a hue ring, each applying its hue through
        the setter; a refusal posts the toast "Colour not changed" with the reason. afterChange
        runs after every choice. The ring's current hue is hue; own says whether it is the
        item's own (ticks a preset, fills the ring's marker) or inherited (ticks the default). */
    juce::PopupMenu buildHueMenu (SelkorEngine& engine, const juce::String& defaultText, int hue, bool own,
                                  HueSetter setter, std::function<void()> afterChange);

    /** The popup that picks a rhythm voice's hue: a row of swatches (the family's, then the
        presets), a 72-segment hue ring and a bar in the voice colour that names it. Reads the
        voice's hue from the engine on every paint. Message thread. */
    class VoiceColourPicker : public juce::Component
    {
    public:
        VoiceColourPicker (SelkorEngine& engine, int voice, std::function<void()> onChange);
        ~VoiceColourPicker() override;

        /** Sets the voice's hue; a refusal toasts "Colour not changed" when notify is set. True
            when the voice's colour changed, and then the change callback ran. */
        bool applyHue (int hue, bool notify);

        /** applyHue with the whole degree of the colour's hue. */
        bool applyColour (juce::Colour colour, bool notify) { return applyHue (hueOfColour (colour), notify); }

        /** The ring's hue under a point; -1 off the ring. */
        int hueAt (juce::Point<float> position) const;

        /** The ring's centre and radii. */
        juce::Point<float> ringCentre() const noexcept { return { (float) getWidth() / 2.0f, 138.0f }; }
        static constexpr float ringInnerRadius = 45.0f, ringOuterRadius = 100.0f, markerRadius = 72.5f;

        int swatchCount() const noexcept { return (int) swatches.size(); }
        juce::Button& swatch (int index) { return *swatches.at ((size_t) index); }
        juce::Rectangle<int> colourBarArea() const noexcept { return colourBar; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        SelkorEngine& engine;
        int voice = 0;
        std::function<void()> onChange;
        std::vector<std::unique_ptr<juce::Button>> swatches;
        juce::Rectangle<int> colourBar;
        bool pressOnRing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceColourPicker)
    };
}
