/*
 * Draws SVG text into the caller's image, returning false with the pixels untouched when a check
 * fails.
 */
#include "SvgRendering.h"

namespace selkor
{
bool renderSvgToImage (juce::Image& image, const juce::String& svgText, int width, int height,
                       std::optional<juce::Colour> colour)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return false;

    // Held until return, so the drawable is built, painted and destroyed under it.
    const juce::MessageManagerLock lock;

    if (! lock.lockWasGained())
        return false;

    const auto xml = juce::XmlDocument::parse (svgText);

    if (xml == nullptr)
        return false;

    auto drawable = juce::Drawable::createFromSVG (*xml);

    if (drawable == nullptr)
        return false;

    if (colour.has_value())
        drawable->replaceColour (juce::Colours::black, *colour);

    juce::Graphics g (image);
    // Keeps proportions: 100 x 50 into 64 x 64 gives 64 x 32, centred.
    drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                          juce::RectanglePlacement::centred, 1.0f);
    return true;
}
}
