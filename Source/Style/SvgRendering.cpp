#include "Style/SvgRendering.h"
#include "Selkor.h"

namespace selkor
{
namespace
{
    /** The drawable of an SVG text; null when the text is not SVG. */
    std::unique_ptr<juce::Drawable> parseSvg (const juce::String& svgText)
    {
        const auto xml = juce::XmlDocument::parse (svgText);

        if (xml == nullptr)
            return {};

        return juce::Drawable::createFromSVG (*xml);
    }
}

bool renderSvgToImage (juce::Image& image, const juce::String& svgText, int width, int height,
                       std::optional<juce::Colour> colour)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return false;

    const juce::MessageManagerLock lock;

    if (! lock.lockWasGained())
        return false;

    auto drawable = parseSvg (svgText);

    if (drawable == nullptr)
        return false;

    if (colour.has_value())
        drawable->replaceColour (juce::Colours::black, *colour);

    juce::Graphics g (image);
    drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                          juce::RectanglePlacement::centred, 1.0f);
    return true;
}

std::unique_ptr<juce::Drawable> makeIconDrawable (const char* svgText)
{
    if (svgText != nullptr && *svgText != 0)
        if (auto drawable = parseSvg (juce::String::fromUTF8 (svgText)))
            return drawable;

    return std::make_unique<juce::DrawableComposite>();
}

std::unique_ptr<juce::Drawable> makeTintedIconDrawable (const char* svgText, juce::Colour colour,
                                                        juce::Colour secondColour)
{
    auto drawable = makeIconDrawable (svgText);
    drawable->replaceColour (juce::Colour (0xff000000), colour);

    if (secondColour != juce::Colour (0x00000000))
        drawable->replaceColour (juce::Colour (0xff808080), secondColour);

    return drawable;
}
}
