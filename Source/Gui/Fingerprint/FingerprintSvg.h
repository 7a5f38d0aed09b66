#pragma once

#include "Gui/Fingerprint/FingerprintShape.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace Gui
{
    /** The caption band under an exported fingerprint: the logo's path, the product name and
        the pictured style. A plain record of values. */
    struct FingerprintCaption
    {
        juce::String logoPath;              // empty when there is no usable logo
        float logoX = 0.0f, logoY = 0.0f, logoWidth = 0.0f, logoHeight = 0.0f;
        juce::String name;
        juce::String title;
        juce::String subtitle;
        float bandHeight = 20.0f;
    };

    /** A number as the document writes it: rounded to hundredths in single precision (halves
        to even), without trailing zeros or point; a number that is not finite is written 0. */
    juce::String svgNumber (float value);

    /** "#" and the red, green and blue bytes in lower-case hex. */
    juce::String svgColour (juce::PixelRGB colour);

    /** An outside text made safe for an attribute or element: &, <, > and the double quote
        escaped, the characters XML 1.0 forbids left out. */
    juce::String escapeXml (const juce::String& text);

    /** The figures, width x height, on the background, with the caption band below when a
        caption with a logo, a title or a name is given. One line; pure, any thread. */
    juce::String writeFingerprintSvg (const std::vector<FingerprintShape>& figures, float width, float height,
                                      const juce::String& background, const FingerprintCaption* caption);

    /** The same document shown at another size: the root's width and height attributes only. */
    juce::String writeFingerprintSvg (const std::vector<FingerprintShape>& figures, float width, float height,
                                      const juce::String& background, const FingerprintCaption* caption,
                                      float shownWidth, float shownHeight);

    /** The height of the band the caption takes: at least 10, and 0 without a caption that
        has a logo, a title or a name to show. */
    float fingerprintSvgBandHeight (const FingerprintCaption* caption);

    /** A caption holding the first path of the logo picture (when it has measurable bounds),
        the name "Selkor" and empty titles. */
    FingerprintCaption makeFingerprintCaption (const juce::String& logoPicture);

    /** The bounds of every point an SVG path's data visits (arcs by their end points only);
        none when no point was read or the bounds have no area. */
    std::optional<juce::Rectangle<float>> pathBounds (const juce::String& pathData);

    /** The product mark the caption draws: one amber path, a disc over four rising bars. */
    const juce::String& fingerprintLogoPicture();

    /** "<style>-abstract-impression.svg": the id lower-cased, spaces and "/" as "-", made a
        legal file name; "style" for an empty id. */
    juce::String fingerprintSvgFileName (const juce::String& styleId);

    /** Writes the document through a temporary file and replaces the file only when the whole
        text was written: an empty text, or the problem. Message thread. */
    juce::String writeFingerprintSvgFile (const juce::File& file, const juce::String& document);
}
