/*
 * Lets the user choose a hue, either in a popup menu or in a stand-alone picker for one voice.
 * Both offer the default, passed on as hue -1, the presets of familyColourPresets and a ring whose
 * angle is the hue. The menu hands the choice to the setter its caller supplied; the picker writes
 * to the engine itself and then calls onChange. Hues run clockwise from 0 at the top, a convention
 * that painting, markers and clicks must share. The rings ignore hues for which isAccentHue is
 * true, while presets are passed on without that test.
 */
#include "Gui/Steps/VoiceColourPicker.h"

#include "Engine/Core/Labels.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmVoice.h"

#include <cmath>

namespace Gui
{
    namespace
    {
        constexpr int colourPickerMaxVoice = 20;
        constexpr int colourPickerSwatchSize = 22;
        const juce::Colour colourPickerGrey (0xff808080);

        juce::Colour colourPickerHueColour (int hue)
        {
            return juce::Colour::fromHSL ((float) hue / 360.0f, 1.0f, 0.5f, 1.0f);
        }

        /** Degrees clockwise from 12 o'clock of the offset from a centre, 0..359. */
        int colourPickerHueOfOffset (float dx, float dy)
        {
            // Screen y grows downwards, so dx and -dy measure clockwise from the top: an offset of
            // (10, 0) gives 90, and (-10, 0) gives -90, which wraps to 270.
            const auto degrees = juce::roundToInt (juce::radiansToDegrees (std::atan2 (dx, -dy)));
            return ((degrees + 360) % 360 + 360) % 360;
        }

        /** A ring of segments of segmentDegrees, the accent band greyed out. */
        void colourPickerPaintRing (juce::Graphics& g, juce::Point<float> centre, float inner, float outer,
                                    int segmentDegrees)
        {
            // segmentDegrees must be positive or the loop never ends, and outer must not be 0, as
            // the hole is sized by inner / outer. Steps of 15 make 24 segments, each coloured by
            // its middle hue: the one from 30 to 45 shows 37.
            for (int start = 0; start < 360; start += segmentDegrees)
            {
                const auto middle = start + segmentDegrees / 2;
                juce::Path segment;
                segment.addPieSegment (centre.x - outer, centre.y - outer, 2.0f * outer, 2.0f * outer,
                                       juce::degreesToRadians ((float) start),
                                       juce::degreesToRadians ((float) (start + segmentDegrees)), inner / outer);
                g.setColour (isAccentHue (start) || isAccentHue (middle) ? colourPickerGrey.withAlpha (0.25f)
                                                                         : colourPickerHueColour (middle));
                g.fillPath (segment);
            }
        }

        // The inverse of colourPickerHueOfOffset: hue 90 lies at (radius, 0) from the centre.
        // Callers fill the marker for an own hue and outline it for an inherited one.
        void colourPickerPaintMarker (juce::Graphics& g, juce::Point<float> centre, float radius, int hue,
                                      float diameter, bool filled)
        {
            const auto angle = juce::degreesToRadians ((float) hue);
            const auto at = centre + juce::Point<float> (radius * std::sin (angle), -radius * std::cos (angle));
            const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (at);
            g.setColour (juce::Colours::white);
            if (filled)
                g.fillEllipse (circle);
            else
                g.drawEllipse (circle, 1.5f);
        }

        /** The hue ring inside a hue menu: a click on the ring applies its hue and closes the menu. */
        class HueRing : public juce::PopupMenu::CustomComponent
        {
        public:
            // False turns off the menu's automatic triggering, so a click in the hole or on an
            // accent hue leaves the menu open; mouseUp triggers the item itself after a valid
            // choice.
            HueRing (int currentHue, bool ownHue, std::function<void (int)> chosen)
                : juce::PopupMenu::CustomComponent (false), hue (currentHue), own (ownHue), onChosen (std::move (chosen))
            {
                setTitle ("Hue ring");
            }

            ~HueRing() override = default;

            void mouseUp (const juce::MouseEvent& event) override
            {
                const auto centre = getLocalBounds().toFloat().getCentre();
                const auto outer = (float) std::min (getWidth(), getHeight()) / 2.0f - 6.0f;
                const auto offset = event.position - centre;
                const auto distance = offset.getDistanceFromOrigin();

                // Must match the radii in paint. At the ideal 170 pixels, outer is 85 - 6 = 79, so
                // the ring reaches from about 45.8 to 79 pixels.
                if (distance < 0.58f * outer || distance > outer)
                    return;

                const auto chosenHue = colourPickerHueOfOffset (offset.x, offset.y);
                if (isAccentHue (chosenHue))
                    return;

                if (onChosen != nullptr)
                    onChosen (chosenHue);

                // triggerMenuItem needs a hosting menu item, so it is skipped without a parent.
                // The hue has already been applied by then.
                if (getParentComponent() != nullptr)
                    triggerMenuItem();
            }

            void paint (juce::Graphics& g) override
            {
                const auto centre = getLocalBounds().toFloat().getCentre();
                const auto outer = (float) std::min (getWidth(), getHeight()) / 2.0f - 6.0f;
                // Too small a component has no ring, and an outer radius of 0 would mean a
                // division by zero in colourPickerPaintRing.
                if (outer <= 0.0f)
                    return;

                colourPickerPaintRing (g, centre, 0.58f * outer, outer, 15);
                colourPickerPaintMarker (g, centre, 0.79f * outer, hue, 9.0f, own);
            }

            void getIdealSize (int& idealWidth, int& idealHeight) override
            {
                idealWidth = 170;
                idealHeight = 170;
            }

        private:
            int hue = 0;
            bool own = false;
            std::function<void (int)> onChosen;
        };

        /** One swatch of the picker: a rounded square of its hue (the family's shows hue 125). */
        class PresetSwatch : public juce::Button
        {
        public:
            PresetSwatch (const juce::String& name, int swatchHue, std::function<void()> action)
                : juce::Button (name), hue (swatchHue)
            {
                setTooltip (name);
                onClick = std::move (action);
            }

            ~PresetSwatch() override = default;

            void paintButton (juce::Graphics& g, bool highlighted, bool down) override
            {
                auto colour = colourPickerHueColour (hue < 0 ? 125 : hue);
                if (down)
                    colour = colour.darker (0.2f);

                const auto area = getLocalBounds().toFloat().reduced (2.0f);
                g.setColour (colour);
                g.fillRoundedRectangle (area, 3.0f);

                // The permanent outline sets the family swatch apart from the Rhythm green preset,
                // which has the same hue 125. The others get a thinner one under the mouse.
                if (hue < 0 || highlighted)
                {
                    g.setColour (juce::Colours::white);
                    g.drawRoundedRectangle (area, 3.0f, hue < 0 ? 1.5f : 1.0f);
                }
            }

        private:
            int hue = -1;
        };

        /** Applies a chosen hue: a refusal with a reason becomes a toast; afterChange runs in any case. */
        void colourPickerApplyFromMenu (SelkorEngine& engine, const HueSetter& setter,
                                        const std::function<void()>& afterChange, int hue)
        {
            juce::String error;
            // Without a setter only afterChange runs, and a refusal without a text stays silent.
            if (setter != nullptr && ! setter (hue, error) && error.isNotEmpty())
                engine.postToast (2, "Colour not changed", error);

            if (afterChange != nullptr)
                afterChange();
        }

        void colourPickerAddTicked (juce::PopupMenu& menu, const juce::String& text, bool ticked, std::function<void()> action)
        {
            juce::PopupMenu::Item item (text);
            // The action carries out the choice, so the id only has to differ from 0, which JUCE
            // uses for a menu dismissed without a choice.
            item.itemID = -1;
            item.isTicked = ticked;
            item.action = std::move (action);
            selkor::menu::setItemMark (item, 1, 0);
            menu.addItem (std::move (item));
        }
    }

    //==============================================================================
    const std::array<HuePreset, 14>& familyColourPresets()
    {
        // Built once, on the first call, so the returned reference stays valid. The order matters
        // to hueDisplayName, which takes the first preset with a matching hue. The algorithmic
        // entries use the hue of the accent derived from their base colour; the violet itself
        // works out at 268.
        static const std::array<HuePreset, 14> presets = []
        {
            const auto accentOf = [] (juce::Colour colour) { return hueOfColour (selkor::deriveAccentColour (colour, false)); };
            const juce::Colour rhythmGreen = colourPickerHueColour (125), red (0xffff0000), blue (0xff1414ff),
                               violet (0xffa563f0);

            return std::array<HuePreset, 14> { {
                { "Kicks", instrumentFamilyHue ("BD") },
                { "Snares", instrumentFamilyHue ("SD") },
                { "Toms", instrumentFamilyHue ("LT") },
                { "Percussion", instrumentFamilyHue ("LC") },
                { "Hats", instrumentFamilyHue ("CH") },
                { "Cymbals", instrumentFamilyHue ("CY") },
                { "Rhythm green", 125 },
                { "Rhythm, algorithmic", accentOf (rhythmGreen) },
                { "Melodic A red", 0 },
                { "Melodic A, algorithmic", accentOf (red) },
                { "Melodic B blue", 240 },
                { "Melodic B, algorithmic", accentOf (blue) },
                { "Chord violet", hueOfColour (violet) },
                { "Chord, algorithmic", accentOf (violet) } } };
        }();
        return presets;
    }

    int hueOfColour (juce::Colour colour) noexcept
    {
        // getHue gives a fraction of the circle. Rounding can reach 360, which the remainder folds
        // back: 0.999 * 360 = 359.64 becomes 360 and then 0.
        return ((juce::roundToInt (colour.getHue() * 360.0f) % 360) + 360) % 360;
    }

    juce::String hueDisplayName (SelkorEngine& engine, int voice)
    {
        // Tested first, because a family's hue may equal a preset's and would otherwise be shown
        // under that name.
        if (! engine.voiceHasOwnHue (voice))
            return "Family";

        const auto hue = engine.getVoiceHue (voice);
        for (const auto& preset : familyColourPresets())
            if (preset.hue == hue)
                return preset.name;

        return "Hue " + juce::String (hue);
    }

    // The items may run after this function has returned, so they share an applier that holds
    // copies of setter and afterChange. The engine is held by pointer and must outlive the menu.
    juce::PopupMenu buildHueMenu (SelkorEngine& engine, const juce::String& defaultText, int hue, bool own,
                                  HueSetter setter, std::function<void()> afterChange)
    {
        juce::PopupMenu menu;
        auto* engineRef = &engine;
        const auto applier = [engineRef, setter, afterChange] (int chosen)
        { colourPickerApplyFromMenu (*engineRef, setter, afterChange, chosen); };

        colourPickerAddTicked (menu, defaultText, ! own, [applier] { applier (-1); });
        menu.addSeparator();

        // An inherited hue that equals a preset ticks just the default entry. Presets that share
        // an own hue are all ticked.
        for (const auto& preset : familyColourPresets())
            colourPickerAddTicked (menu, preset.name, own && hue == preset.hue, [applier, h = preset.hue] { applier (h); });

        menu.addSeparator();
        menu.addCustomItem (0, std::make_unique<HueRing> (hue, own, applier), nullptr, "Hue ring");
        return menu;
    }

    //==============================================================================
    VoiceColourPicker::VoiceColourPicker (SelkorEngine& owner, int voiceNumber, std::function<void()> changed)
        : engine (owner), voice (juce::jlimit (0, colourPickerMaxVoice, voiceNumber)), onChange (std::move (changed))
    {
        // The editor's context-click catcher leaves presses inside the picker to the picker.
        getProperties().set ("selkorContextRoute", 1);
        setTitle ("Voice colour");

        // Returns the voice to its family's hue. Unlike applyHue, this calls onChange even if the
        // voice had no hue of its own before.
        auto family = std::make_unique<PresetSwatch> ("Family", -1, [this]
        {
            engine.setVoiceHue (voice, -1, nullptr, true);
            repaint();
            if (onChange != nullptr)
                onChange();
        });
        swatches.push_back (std::move (family));

        for (const auto& preset : familyColourPresets())
            swatches.push_back (std::make_unique<PresetSwatch> (preset.name, preset.hue,
                                                                [this, h = preset.hue] { applyHue (h, true); }));

        for (auto& s : swatches)
            addAndMakeVisible (*s);

        // Must follow the adding of the swatches, because setSize calls resized at once and that
        // lays them out. The family swatch and 14 presets need 16 + 22 * 15 = 346 pixels.
        setSize (std::max (16 + colourPickerSwatchSize * swatchCount(), 216), 280);
    }

    VoiceColourPicker::~VoiceColourPicker() = default;

    bool VoiceColourPicker::applyHue (int hue, bool notify)
    {
        const auto hueBefore = engine.getVoiceHue (voice);
        const auto ownBefore = engine.voiceHasOwnHue (voice);
        // A voice that has this hue only through its family is let through, since the choice makes
        // it the voice's own. The early return also keeps a drag within one degree from adding
        // undo steps.
        if (ownBefore && hue == hueBefore)
            return false;

        // Every change is an undo step of its own, a drag's too; notify only decides the toast.
        juce::String error;
        const auto applied = engine.setVoiceHue (voice, hue, &error, true);
        // Compares with the state before, so an accepted call that altered neither the hue nor its
        // ownership does not reach onChange.
        const auto changed = applied && (engine.getVoiceHue (voice) != hueBefore || engine.voiceHasOwnHue (voice) != ownBefore);

        if (! applied && error.isNotEmpty() && notify)
            engine.postToast (2, "Colour not changed", error);

        repaint();
        if (changed && onChange != nullptr)
            onChange();
        return changed;
    }

    // Gives -1 in the hole and outside the ring; both edges count as ring. Accent hues are
    // returned too, and the mouse handlers test for them.
    int VoiceColourPicker::hueAt (juce::Point<float> position) const
    {
        const auto offset = position - ringCentre();
        const auto distance = offset.getDistanceFromOrigin();
        if (distance < ringInnerRadius || distance > ringOuterRadius)
            return -1;
        return colourPickerHueOfOffset (offset.x, offset.y);
    }

    void VoiceColourPicker::mouseDown (const juce::MouseEvent& event)
    {
        const auto hue = hueAt (event.position);
        // Remembered even for a press on an accent hue, so a drag may begin there and pick once it
        // leaves that band.
        pressOnRing = hue >= 0;
        if (pressOnRing && ! isAccentHue (hue))
            applyHue (hue, true);
    }

    void VoiceColourPicker::mouseDrag (const juce::MouseEvent& event)
    {
        if (! pressOnRing)
            return;

        // Off the ring the direction still picks: a drag may wander outside it.
        const auto offset = event.position - ringCentre();
        const auto hue = colourPickerHueOfOffset (offset.x, offset.y);
        // No toast while dragging, or a run of refused hues would post one after another.
        if (! isAccentHue (hue))
            applyHue (hue, false);
    }

    void VoiceColourPicker::resized()
    {
        const auto count = swatchCount();
        // Centres the row: at width 346 with 15 swatches, x starts at 173 - 165 = 8. In a narrower
        // component, swatches at the right edge shrink, down to width 0.
        auto x = getWidth() / 2 - (colourPickerSwatchSize / 2) * count;

        for (auto& s : swatches)
        {
            const auto width = std::max (0, std::min (colourPickerSwatchSize, getWidth() - x));
            s->setBounds (x, 8, width, colourPickerSwatchSize);
            x += colourPickerSwatchSize;
        }

        colourBar = { 8, getHeight() - 34, getWidth() - 16, 26 };
    }

    void VoiceColourPicker::paint (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);

        const auto centre = ringCentre();
        colourPickerPaintRing (g, centre, ringInnerRadius, ringOuterRadius, 5);

        const auto hue = engine.getVoiceHue (voice);
        colourPickerPaintMarker (g, centre, markerRadius, hue, 11.0f, engine.voiceHasOwnHue (voice));

        const auto colour = colourPickerHueColour (hue);
        g.setColour (colour);
        g.fillRoundedRectangle (colourBar.toFloat(), 3.0f);

        // The bar may show any hue, so the text turns black on bright ones and white on dark ones.
        g.setColour (colour.getPerceivedBrightness() > 0.55f ? juce::Colours::black : juce::Colours::white);
        g.setFont (juce::Font (13.0f));
        g.drawText (hueDisplayName (engine, voice), colourBar.reduced (4, 0), juce::Justification::centred, false);
    }
}
