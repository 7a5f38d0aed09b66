/*
 * Turns the state of a step into the colours its bar is drawn with, and supplies the ring colour,
 * note names and arrow box that go with it. The bar's colours start from the cell colour, which
 * takes its hue from the device, its brightness from the octave and its saturation from velocity
 * or accent, then passes through the dimming and gate rules. The ring colour takes another path:
 * it converts candidate mixes to Lab and searches for an amount that satisfies distance and
 * lightness limits. The functions keep nothing between calls, so the same look gives the same
 * colours.
 */
#include "Gui/Steps/MelodicPanel.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
    namespace
    {
        // Hue, saturation and value as getHSB delivers them, 0 to 1. Alpha is not carried, so a
        // colour rebuilt from this is opaque.
        struct MelodicPanelHsv
        {
            float h = 0.0f, s = 0.0f, v = 0.0f;
        };

        MelodicPanelHsv melodicPanelHsvOf (juce::Colour colour) noexcept
        {
            MelodicPanelHsv hsv;
            colour.getHSB (hsv.h, hsv.s, hsv.v);
            return hsv;
        }

        // The look's dimming and gate rules, applied to a colour already made.
        juce::Colour melodicPanelDimmed (juce::Colour colour, const MelodicCellLook& look) noexcept
        {
            if (look.dimmed)
            {
                // Rebuilding from HSV drops the alpha, so the gate's half transparency has to be
                // applied after the dimming and not before it.
                const auto hsv = melodicPanelHsvOf (colour);
                colour = melodicHsvColour (hsv.h, hsv.s * 0.4f, hsv.v);
            }
            return look.gateClosed ? colour.withAlpha (0.5f) : colour;
        }

        // The sRGB decoding curve. Channels 0 to 10 fall on the straight segment (10 / 255 is
        // about 0.039), 11 and above on the power curve.
        double melodicPanelLinear (juce::uint8 channel) noexcept
        {
            const auto c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        }

        // The Lab curve with its constants as exact fractions. Both branches give 6/29 at t = e,
        // so lightness has no jump where they meet.
        double melodicPanelLabF (double t) noexcept
        {
            constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
            return t > e ? std::cbrt (t) : (k * t + 16.0) / 116.0;
        }

        double melodicPanelDistance (const CieLab& a, const CieLab& b) noexcept
        {
            return std::sqrt ((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
        }
    }

    juce::Colour melodicHsvColour (float hue, float saturation, float value) noexcept
    {
        // For pure red (hue 0, S = V = 1) n = 5 gives part 0 and channel 255, while n = 3 and n =
        // 1 give part 1 and channel 0.
        const auto channel = [=] (int n)
        {
            const auto k = std::fmod ((float) n + 6.0f * hue, 6.0f);
            const auto part = std::max (0.0f, std::min ({ k, 4.0f - k, 1.0f }));
            const auto c = (int) std::floor ((value - value * saturation * part) * 255.0f + 0.5f);
            // The clamp must come before the narrowing cast: a value above 1 gives more than 255,
            // which would otherwise wrap round to a dark channel.
            return (juce::uint8) std::clamp (c, 0, 255);
        };
        return juce::Colour (channel (5), channel (3), channel (1));
    }

    juce::Colour melodicCellColour (const MelodicCellLook& look) noexcept
    {
        const auto base = melodicPanelHsvOf (juce::Colour (look.deviceB ? 0xff1414ffu : 0xffff0000u));
        // The low end is the brightness at octave 0, and octave 4 reaches full value. For the red
        // device octave 2 gives 0.72 + 0.5 x 0.28 = 0.86.
        const auto lo = look.deviceB ? 0.78f : 0.72f, hi = 1.0f;
        const auto v = base.v * (lo + 0.25f * (float) look.octave * (hi - lo));

        // A silent step loses its saturation but keeps the octave's effect on brightness.
        // Otherwise velocity 0 leaves 30% of the saturation, 50 gives 65%, and an accent counts as
        // velocity 100 whatever the velocity is.
        const auto colour = look.silent
                          ? melodicHsvColour (base.h, 0.0f, 0.18f * v)
                          : melodicHsvColour (base.h, (0.3f + (look.accent ? 1.0f : (float) look.velocity / 100.0f) * 0.7f) * base.s, v);
        return melodicPanelDimmed (colour, look);
    }

    MelodicBarColours melodicBarColours (const MelodicCellLook& look) noexcept
    {
        // The highlight replaces the whole palette: device, octave, velocity, silence and the gate
        // have no effect here, and dimming just selects a darker fixed set.
        if (look.highlighted)
        {
            if (look.dimmed)
                return { juce::Colour (0xff555555).darker (0.8f), juce::Colour (0xff808080), juce::Colour (0xffd3d3d3),
                         juce::Colour (0xff808080) };
            return { juce::Colours::white, juce::Colours::white, juce::Colour (0xffd3d3d3), juce::Colours::white };
        }

        const auto colour = melodicCellColour (look);
        // The alpha is set to full before mixing, because interpolation would blend a closed
        // gate's alpha with white's; the dimming helper then puts the gate's alpha back.
        const auto light = melodicPanelDimmed (colour.withAlpha (1.0f).interpolatedWith (juce::Colours::white, 0.5f), look);
        return { colour.darker (1.0f), colour, colour.brighter (0.8f), light };
    }

    CieLab cieLabOf (juce::Colour colour) noexcept
    {
        const auto r = melodicPanelLinear (colour.getRed()), g = melodicPanelLinear (colour.getGreen()),
                   b = melodicPanelLinear (colour.getBlue());
        // Dividing by the white point makes white come out as x = y = z = 1, hence L* 100 with a*
        // and b* at about 0. Y needs no division because its weights already add up to 1.
        const auto x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
        const auto y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
        const auto z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
        const auto fx = melodicPanelLabF (x), fy = melodicPanelLabF (y), fz = melodicPanelLabF (z);
        return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
    }

    juce::Colour contrastRingColour (juce::Colour outline, float* mixOut) noexcept
    {
        const auto opaque = outline.withAlpha (1.0f);
        // The amount d is the outline's share of the mix: 0 is white and 1 is the outline itself.
        const auto lab = cieLabOf (opaque);
        // Channels mixed in floating point and rounded once, so the amount is not quantised.
        const auto mix = [&] (float d)
        {
            const auto channel = [d] (juce::uint8 c) { return (juce::uint8) juce::roundToInt (255.0f + ((float) c - 255.0f) * d); };
            return juce::Colour (channel (opaque.getRed()), channel (opaque.getGreen()), channel (opaque.getBlue()));
        };
        const auto passes = [&] (float d)
        {
            const auto m = cieLabOf (mix (d));
            return melodicPanelDistance (lab, m) >= 45.0 && m.l >= 70.0;
        };
        const auto tooLight = [&] (float d) { return cieLabOf (mix (d)).l - lab.l > 28.0; };

        auto d = 0.5f;
        if (d > 0.15f && ! passes (d))
        {
            // The largest passing amount between 0.15 and d; 0.15 when none passes.
            auto lo = 0.15f, hi = d;
            for (int i = 0; i < 12; ++i)
            {
                // The lower bound is either 0.15 or an amount that passed, so taking it afterwards
                // is right even if no amount passes. Twelve halvings narrow the 0.35 wide range to
                // below 0.0001.
                const auto middle = 0.5f * (lo + hi);
                (passes (middle) ? lo : hi) = middle;
            }
            d = lo;
        }

        // This limit runs last and wins over the distance and L* minimums. A black outline has L*
        // 0, so its ring is pulled back to about grey 66 (d about 0.74), far below L* 70.
        if (tooLight (d))
        {
            // Towards the colour until the ring no longer stands out by more than 28 L*.
            auto lo = d, hi = 1.0f;
            for (int i = 0; i < 14; ++i)
            {
                // At d = 1 the mix equals the outline and the difference is 0, so the upper bound
                // is never too light and is the one to keep.
                const auto middle = 0.5f * (lo + hi);
                (tooLight (middle) ? lo : hi) = middle;
            }
            d = hi;
        }

        if (mixOut != nullptr)
            *mixOut = d;
        return mix (d).withAlpha (1.0f);
    }

    juce::String midiChannelText (int n)
    {
        return "MIDI channel " + juce::String (n);
    }

    juce::String melodicNoteName (int note)
    {
        // Step notes start at 24, which reads "C0" under this numbering.
        return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
    }

    juce::Rectangle<float> melodicArrowBox (juce::Rectangle<float> area) noexcept
    {
        if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
            return {};

        const auto w = area.getWidth(), h = area.getHeight();
        const auto m = std::min (w, h);
        const auto pad = std::min (0.15f * m, 4.0f);
        const auto boxHeight = std::max (0.5f * m, 8.0f);
        // The box is at least as wide as it is high, so it can outgrow a tiny area: 6 x 6 gives an
        // 8 x 8 box that overhangs by 1 px on each side. An area of 40 x 20 gives pad 3 and a box
        // of 34 x 10.
        const auto boxWidth = std::max (w - 2.0f * pad, boxHeight);
        const auto x = area.getX() + pad + (std::max (w - 2.0f * pad, 0.0f) - boxWidth) / 2.0f;
        const auto y = area.getY() + pad + (std::max (h - 2.0f * pad, 0.0f) - boxHeight) / 2.0f;
        return { x, y, boxWidth, boxHeight };
    }
}
