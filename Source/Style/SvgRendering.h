#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Draws SVG text into an image. Any thread: the drawing takes the message manager lock, which
    the framework's drawables need. */
namespace selkor
{
    /** Parses the SVG, replaces its black placeholder colour by the colour when one is given,
        and draws it centred into the area (0, 0, width, height) of the image, opaque. Returns
        false, leaving the image alone, when the text is not SVG, the image is invalid or the
        lock could not be had (the thread is being stopped). */
    bool renderSvgToImage (juce::Image& image, const juce::String& svgText, int width, int height,
                           std::optional<juce::Colour> colour = std::nullopt);

    /** The drawable of SVG text; null when the text is not SVG. The text goes through the
        bounded XML reader first: one it refuses gets a line naming the problem. Message thread. */
    std::unique_ptr<juce::Drawable> parseSvgDrawable (const juce::String& svgText);

    /** Replaces the icon placeholder colours in place: black (0xff000000) by colour and, unless
        secondColour is fully transparent black, grey (0xff808080) by secondColour. Each
        placeholder is replaced once, so a colour that equals the other placeholder is kept. */
    void replaceIconColours (juce::Drawable& drawable, juce::Colour colour, juce::Colour secondColour);
}
