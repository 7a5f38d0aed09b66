#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Icons drawn from the program's embedded SVG pictures: an icon name such as "toolbar-play"
    becomes a drawable in the wanted colour. Icons are drawn black (0xff000000) with mid-grey
    (0xff808080) secondary parts; tinting turns black into the colour and grey into the colour
    at half its alpha (its shade).

    Message thread only: the parsed drawables and the rendered glows are kept in process-wide
    caches without a lock (made on first use), and each missing icon is reported once per
    process. */
namespace selkor
{
    /** Receives the one-line report of a missing icon. */
    using IconLogger = std::function<void (const juce::String&)>;

    /** The embedded resource of an icon: the name's letters and digits followed by "_svg"
        ("toolbar-play" gives "toolbarplay_svg"); empty when the name has none. */
    juce::String iconResourceName (const juce::String& iconName);

    /** How large the icon is drawn inside its box, so that icons whose drawing fills its box
        look as heavy as the others; 1 for most icons. */
    float iconOpticalScale (const juce::String& iconName);

    /** The SVG text of the icon; empty when its resource name is empty or the resource is
        missing or empty. The first time a name is missing and a logger is given, the logger
        hears of it. */
    juce::String findIconSvg (const juce::String& iconName, const IconLogger& logger = {});

    /** A fresh copy of the icon's drawable, parsed once per name; null when the icon is missing
        or does not parse (reported the first time a logger is given). */
    std::unique_ptr<juce::Drawable> iconDrawable (const juce::String& iconName, const IconLogger& logger = {});

    /** A fresh copy of the die picture selkor::diceFace (index), parsed once per picture: an
        empty drawable where the text does not parse. Message thread. */
    std::unique_ptr<juce::Drawable> diceDrawable (int index);

    /** Replaces grey by the shade of the colour, then black by the colour. */
    void recolourIcon (juce::Drawable& drawable, juce::Colour colour);

    /** The icon's drawable in the colour; an empty drawable group when the icon is missing. */
    std::unique_ptr<juce::Drawable> tintedIcon (const juce::String& iconName, juce::Colour colour,
                                                const IconLogger& logger = {});

    /** A copy of the drawable SVG text parses to, parsed once per text (by its whole text, which
        is also the key); null when it does not parse. A copy draws what a fresh parse draws, and
        parsing is most of an icon's cost. Message thread. */
    std::unique_ptr<juce::Drawable> copyOfParsedSvg (const juce::String& svgText);

    /** The icon in the colour, made from its SVG text and drawn at the scale inside its full box
        (a negative scale takes iconOpticalScale). Shrunk icons have their 1.5-wide strokes drawn
        wider first so that they keep their weight; their bounds stay those of the full icon.
        An empty drawable group when the icon is missing. */
    std::unique_ptr<juce::Drawable> loadSvgIcon (const juce::String& iconName, juce::Colour colour,
                                                 const IconLogger& logger = {}, float scale = -1.0f);

    /** Paints the glow of the icon into the area, from an image rendered once per pixel size,
        colour and name at the context's pixel scale (taken as 1 to 4); the caller paints the
        icon itself on top. Nothing for an empty area or a missing icon. */
    void drawCachedIcon (juce::Graphics& g, const juce::String& iconName, juce::Colour colour,
                         juce::Rectangle<float> area, const IconLogger& logger = {});

    /** The colour of a bar icon button's icon: light grey when the flag is set, amber otherwise. */
    juce::Colour barIconColour (bool isLight);

    /** Empties the drawable and glow caches, so the next request parses and renders again; the
        standalone program calls it before it ends. Missing names stay reported. */
    void clearIconCaches();

    /** How often the caches were filled since the process began: icons parsed from their SVG
        and glow images rendered. It shows whether a request was served from the caches. */
    struct IconCacheFills
    {
        int parsedIcons = 0;
        int renderedGlows = 0;
    };

    IconCacheFills iconCacheFills();
}
