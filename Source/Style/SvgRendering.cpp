/*
 * Turns SVG text into drawables, recolours their black and grey placeholders and can paint the
 * result into an image. parseSvgDrawable and renderSvgToImage report failure to the caller, while
 * the icon makers fall back to an empty drawable, so their result can be used without a null test.
 */
#include "Style/SvgRendering.h"
#include "Style/Icons.h"
#include "Selkor.h"
#include "Utility/BoundedXml.h"

namespace selkor
{
std::unique_ptr<juce::Drawable> parseSvgDrawable (const juce::String& svgText)
{
    if (svgText.isEmpty())
        return {};

    juce::String refusal;
    const auto xml = boundedxml::parse (svgText, {}, &refusal);

    if (xml == nullptr)
    {
        if (refusal.isNotEmpty())
            juce::Logger::writeToLog ("SVG picture not read: " + refusal);

        return {};
    }

    return juce::Drawable::createFromSVG (*xml);
}

void replaceIconColours (juce::Drawable& drawable, juce::Colour colour, juce::Colour secondColour)
{
    const auto black = juce::Colour (0xff000000);
    const auto grey = juce::Colour (0xff808080);

    if (secondColour == juce::Colour (0x00000000))
    {
        drawable.replaceColour (black, colour);
        return;
    }

    // Whichever placeholder is replaced first must not be caught again by the second
    // replacement: grey first, unless grey is to become black.
    if (secondColour == black)
    {
        // With red and black as the two colours, replacing grey first would turn it black and then
        // red.
        drawable.replaceColour (black, colour);
        drawable.replaceColour (grey, secondColour);
    }
    else
    {
        // With grey as the first colour and blue as the second, replacing black first would turn
        // it grey and then blue.
        drawable.replaceColour (grey, secondColour);
        drawable.replaceColour (black, colour);
    }
}

bool renderSvgToImage (juce::Image& image, const juce::String& svgText, int width, int height,
                       std::optional<juce::Colour> colour)
{
    if (! image.isValid() || width <= 0 || height <= 0)
        return false;

    // Held until the method returns, so parsing, recolouring and drawing all happen under it.
    const juce::MessageManagerLock lock;

    if (! lock.lockWasGained())
        return false;

    // Parsed before the image is touched, so a failure leaves the image as it was.
    auto drawable = parseSvgDrawable (svgText);

    if (drawable == nullptr)
        return false;

    if (colour.has_value())
        drawable->replaceColour (juce::Colours::black, *colour);

    juce::Graphics g (image);
    drawable->drawWithin (g, juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height),
                          juce::RectanglePlacement::centred, 1.0f);
    return true;
}

std::unique_ptr<juce::Drawable> makeIconDrawable (const juce::String& svgText)
{
    // Icons and pictures are drawn from a handful of texts, each often: parsed once.
    if (svgText.isNotEmpty())
        if (auto drawable = copyOfParsedSvg (svgText))
            return drawable;

    // An empty composite draws nothing and is not null, which makeTintedIconDrawable relies on
    // when it dereferences the result.
    return std::make_unique<juce::DrawableComposite>();
}

std::unique_ptr<juce::Drawable> makeIconDrawable (const char* svgText)
{
    // A null pointer becomes empty text and so ends as the empty drawable.
    return makeIconDrawable (svgText == nullptr ? juce::String() : juce::String::fromUTF8 (svgText));
}

std::unique_ptr<juce::Drawable> makeTintedIconDrawable (const juce::String& svgText, juce::Colour colour,
                                                        juce::Colour secondColour)
{
    auto drawable = makeIconDrawable (svgText);
    replaceIconColours (*drawable, colour, secondColour);
    return drawable;
}

std::unique_ptr<juce::Drawable> makeTintedIconDrawable (const char* svgText, juce::Colour colour,
                                                        juce::Colour secondColour)
{
    return makeTintedIconDrawable (svgText == nullptr ? juce::String() : juce::String::fromUTF8 (svgText),
                                   colour, secondColour);
}
}
