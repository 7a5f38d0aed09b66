/*
 * Turns icon names into tinted drawables and glow images, keeping parsed pictures and rendered
 * glows in one process-wide IconCaches object. A name becomes a resource name, then SVG text, then
 * a parsed drawable that stays untinted in a cache; callers receive copies, and only the copies
 * are recoloured. drawCachedIcon goes a step further: it renders the icon through loadSvgIcon and
 * keeps the glow made from that image. Each method that fills a cache also makes sure a shutdown
 * object exists, which empties the caches while the framework is still there. Nothing is locked,
 * so calls must stay on the message thread.
 */
#include "Style/Icons.h"
#include "Style/SvgRendering.h"
#include "Selkor.h"
#include "SelkorDiceIcons.h"

#include "BinaryData.h"

#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace selkor
{
namespace
{
    // The alpha is multiplied, not set, so a colour that is already translucent gets a fainter
    // shade: alpha 0.8 gives 0.4.
    juce::Colour iconShade (juce::Colour colour)
    {
        return colour.withMultipliedAlpha (0.5f);
    }

    struct IconGlowKey
    {
        juce::String name;
        juce::uint32 argb = 0;
        int pixelSize = 0;

        bool operator< (const IconGlowKey& other) const
        {
            return std::tie (name, argb, pixelSize) < std::tie (other.name, other.argb, other.pixelSize);
        }
    };

    struct IconCachesShutdown;

    /** The process-wide icon state. Function statics: made on first use, thread-safe. */
    struct IconCaches
    {
        /** Null for a missing icon or one that does not parse, so it is not looked up again. */
        std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
        // By face number after diceDrawable has brought the index into range, so indices that wrap
        // to one face share an entry.
        std::map<int, std::unique_ptr<juce::Drawable>> dice;
        /** By SVG text, for the icons drawn from their text; null for a text that does not parse. */
        std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> parsedTexts;
        std::map<IconGlowKey, juce::Image> glows;

        // Not emptied with the caches: a missing name is reported once per process.
        std::set<juce::String> reportedDrawableNames;
        std::set<juce::String> reportedSvgNames;

        // Only ever counted up: clearIconCaches leaves the counts alone, so an icon parsed again
        // after clearing counts twice.
        IconCacheFills fills;
        // The framework deletes this object, not the caches; null while none is registered.
        IconCachesShutdown* shutdown = nullptr;
    };

    IconCaches& iconCaches()
    {
        static IconCaches caches;
        return caches;
    }

    /** Empties the caches when the framework shuts down (a plug-in's last instance goes, a
        program ends) while the message manager still exists: the cached drawables are
        components and the glows images, which must not be destroyed after it, among the
        static objects of an unloading plug-in. */
    struct IconCachesShutdown : juce::DeletedAtShutdown
    {
        ~IconCachesShutdown() override
        {
            // Nulled so that an icon requested after this shutdown registers a new object instead
            // of relying on a pointer to this deleted one.
            iconCaches().shutdown = nullptr;
            clearIconCaches();
        }
    };

    void emptyIconCachesAtShutdown (IconCaches& caches)
    {
        // The plain new has no matching delete here: a DeletedAtShutdown object registers itself
        // and the framework deletes it.
        if (caches.shutdown == nullptr)
            caches.shutdown = new IconCachesShutdown();
    }

    /** Calls the logger the first time the name is reported in the set. */
    void reportMissingIconOnce (std::set<juce::String>& reported, const juce::String& iconName,
                                const IconLogger& logger, const juce::String& message)
    {
        // The logger is tested before the insert, so a call without one does not use up the name's
        // single report.
        if (logger != nullptr && reported.insert (iconName).second)
            logger (message);
    }

    /** The text with every stroke-width attribute of exactly 1.5 made 1.7647 (1.5 / 0.85): the
        strokes of a shrunk icon keep about the weight of an unshrunk one's. */
    juce::String iconTextWithWiderStrokes (const juce::String& svgText)
    {
        // This is a literal text match: a width written as 1.50, or inside a style attribute,
        // stays as it is.
        return svgText.replace ("stroke-width=\"1.5\"", "stroke-width=\"1.7647\"")
                      .replace ("stroke-width='1.5'", "stroke-width='1.7647'");
    }

    /** The drawable's bounds in its parent's space. */
    juce::Rectangle<float> iconBoundsInParent (const juce::Drawable& drawable)
    {
        return drawable.isTransformed() ? drawable.getDrawableBounds().transformedBy (drawable.getTransform())
                                        : drawable.getDrawableBounds();
    }

    /** The icon rendered centred into a square of pixelSize with a margin on every side, and
        the glow of its shape drawn into a second image of the same size. */
    juce::Image renderIconGlow (const juce::String& iconName, juce::Colour colour, const IconLogger& logger,
                                int pixelSize, int margin, int innerRadius)
    {
        // The icon sits 2 * margin from each edge, which leaves the blur room to fade out:
        // pixelSize 24 and margin 4 give a side of 40 with the icon from 8 to 32.
        const auto side = pixelSize + 4 * margin;
        juce::Image iconImage (juce::Image::ARGB, side, side, true);

        {
            // The scope ends the graphics context, so its drawing is finished before the image
            // serves as the source of the glow.
            juce::Graphics g (iconImage);
            const auto square = juce::Rectangle<float> ((float) (2 * margin), (float) (2 * margin),
                                                        (float) pixelSize, (float) pixelSize);
            // The scale of -1 selects iconOpticalScale. drawWithin fits the drawable by its
            // bounds, and loadSvgIcon keeps those at the full box, so a shrunk icon stays small
            // here instead of being stretched back over the square.
            loadSvgIcon (iconName, colour, logger, -1.0f)->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
        }

        juce::Image glow (juce::Image::ARGB, side, side, true);

        {
            juce::Graphics g (glow);
            // Two blurs of the icon's shape lie on each other, a wide faint one and a tight
            // stronger one. The icon itself is not drawn into this image.
            juce::DropShadow (colour.withMultipliedAlpha (0.45f), margin, {}).drawForImage (g, iconImage);
            juce::DropShadow (colour.withMultipliedAlpha (0.7f), innerRadius, {}).drawForImage (g, iconImage);
        }

        return glow;
    }
}

juce::String iconResourceName (const juce::String& iconName)
{
    // Case is kept and punctuation dropped, so "menu-save" and "menusave" name the same resource.
    const auto letters = iconName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    return letters.isEmpty() ? juce::String() : letters + "_svg";
}

float iconOpticalScale (const juce::String& iconName)
{
    // The stroke width in iconTextWithWiderStrokes is worked out from this 0.85, so the two have
    // to change together.
    if (iconName == "toolbar-play" || iconName == "toolbar-stop" || iconName == "menu-save" || iconName == "tutorial-pause")
        return 0.85f;

    if (iconName == "toolbar-previous" || iconName == "toolbar-next")
        return 0.6678572f;

    if (iconName == "menu-undo" || iconName == "menu-redo")
        return 0.6f;

    return 1.0f;
}

juce::String findIconSvg (const juce::String& iconName, const IconLogger& logger)
{
    const auto resourceName = iconResourceName (iconName);
    int size = 0;
    const char* data = resourceName.isEmpty() ? nullptr : BinaryData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data != nullptr && size > 0)
        return juce::String::fromUTF8 (data, size);

    reportMissingIconOnce (iconCaches().reportedSvgNames, iconName, logger,
                           "toolbar icon '" + iconName + "': BinaryData::" + resourceName
                               + " not found, re-save Selkor.jucer in Projucer");
    return {};
}

std::unique_ptr<juce::Drawable> iconDrawable (const juce::String& iconName, const IconLogger& logger)
{
    auto& caches = iconCaches();
    auto cached = caches.drawables.find (iconName);

    if (cached == caches.drawables.end())
    {
        // Called without the logger, so a missing icon is reported once, by the message at the end
        // of this method, and not a second time by findIconSvg.
        const auto svgText = findIconSvg (iconName);
        std::unique_ptr<juce::Drawable> parsed;

        if (svgText.isNotEmpty())
        {
            parsed = parseSvgDrawable (svgText);
            // Counts attempts: a text that fails to parse counts too, while an icon without text
            // does not.
            ++caches.fills.parsedIcons;
        }

        cached = caches.drawables.emplace (iconName, std::move (parsed)).first;
        emptyIconCachesAtShutdown (caches);
    }

    // Handing out the cached drawable itself would let the first tint replace its black and grey,
    // leaving nothing for the next colour to replace.
    if (cached->second != nullptr)
        return cached->second->createCopy();

    // Reached for a cached null as well, so an earlier request made without a logger does not
    // swallow the report.
    reportMissingIconOnce (caches.reportedDrawableNames, iconName, logger,
                           "icon '" + iconName + "': BinaryData::" + iconResourceName (iconName)
                               + " not found or not parsed, re-save Selkor.jucer in Projucer");
    return {};
}

std::unique_ptr<juce::Drawable> diceDrawable (int index)
{
    auto& caches = iconCaches();
    // Negative indices show face 0 and large ones wrap round: an index equal to the number of
    // pictures is face 0 again. The cast keeps the remainder signed.
    const auto face = index < 0 ? 0 : index % (int) diceIcons.size();
    auto cached = caches.dice.find (face);

    if (cached == caches.dice.end())
    {
        cached = caches.dice.emplace (face, makeIconDrawable (diceFace (face))).first;
        emptyIconCachesAtShutdown (caches);
    }

    // The entry is copied without a null test, so makeIconDrawable has to return a drawable for
    // each face.
    return cached->second->createCopy();
}

void recolourIcon (juce::Drawable& drawable, juce::Colour colour)
{
    replaceIconColours (drawable, colour, iconShade (colour));
}

std::unique_ptr<juce::Drawable> tintedIcon (const juce::String& iconName, juce::Colour colour, const IconLogger& logger)
{
    auto drawable = iconDrawable (iconName, logger);

    // The empty group spares callers a null test: it can be added and drawn like an icon and shows
    // nothing.
    if (drawable == nullptr)
        return std::make_unique<juce::DrawableComposite>();

    recolourIcon (*drawable, colour);
    return drawable;
}

std::unique_ptr<juce::Drawable> copyOfParsedSvg (const juce::String& svgText)
{
    auto& caches = iconCaches();
    // A text with widened strokes is a different key, so it is kept beside the original text's
    // entry.
    auto cached = caches.parsedTexts.find (svgText);

    if (cached == caches.parsedTexts.end())
    {
        cached = caches.parsedTexts.emplace (svgText, parseSvgDrawable (svgText)).first;
        emptyIconCachesAtShutdown (caches);
    }

    return cached->second != nullptr ? cached->second->createCopy() : nullptr;
}

std::unique_ptr<juce::Drawable> loadSvgIcon (const juce::String& iconName, juce::Colour colour,
                                             const IconLogger& logger, float scale)
{
    // Works from the text and not from iconDrawable, because a shrunk icon needs its stroke widths
    // changed before parsing.
    const auto svgText = findIconSvg (iconName, logger);

    if (svgText.isEmpty())
        return std::make_unique<juce::DrawableComposite>();

    std::unique_ptr<juce::Drawable> drawable = copyOfParsedSvg (svgText);

    if (drawable == nullptr)
        drawable = std::make_unique<juce::DrawableComposite>();

    replaceIconColours (*drawable, colour, iconShade (colour));
    const auto s = scale < 0.0f ? iconOpticalScale (iconName) : scale;
    // Measured on the unshrunk icon: this box is both the centre of the shrinking and the bounds
    // of the returned group.
    const auto fullBox = iconBoundsInParent (*drawable);

    // Scales above 1 are not applied. An empty box, as of a text that did not parse, has nothing
    // to shrink.
    if (s >= 1.0f || fullBox.isEmpty())
        return drawable;

    auto shrunk = copyOfParsedSvg (iconTextWithWiderStrokes (svgText));

    if (shrunk == nullptr)
        return drawable;

    replaceIconColours (*shrunk, colour, iconShade (colour));
    // Scaling comes after the drawable's own transform, so the centre is given in the parent's
    // space: a box from 0 to 24 at 0.85 shrinks about 12 to the range 1.8 to 22.2.
    shrunk->setTransform (shrunk->getTransform().followedBy (
        juce::AffineTransform::scale (s, s, fullBox.getCentreX(), fullBox.getCentreY())));

    // An invisible rectangle over the full box keeps the group's bounds those of the icon.
    auto box = std::make_unique<juce::DrawablePath>();
    juce::Path boxPath;
    boxPath.addRectangle (fullBox);
    box->setPath (boxPath);
    box->setFill (juce::Colours::transparentBlack);

    auto group = std::make_unique<juce::DrawableComposite>();
    // The composite deletes its children, hence the release of both pointers.
    group->addAndMakeVisible (box.release());
    group->addAndMakeVisible (shrunk.release());
    return group;
}

void drawCachedIcon (juce::Graphics& g, const juce::String& iconName, juce::Colour colour,
                     juce::Rectangle<float> area, const IconLogger& logger)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto k = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto m = juce::jmin (area.getWidth(), area.getHeight());
    const auto pixelSize = juce::jmax (juce::roundToInt (m * k), 1);
    const auto margin = juce::jmax (juce::roundToInt (k * 4.0f), 1);
    const auto innerRadius = juce::jmax (juce::roundToInt (k * 1.5f), 1);

    auto& caches = iconCaches();
    const IconGlowKey key { iconName, colour.getARGB(), pixelSize };
    auto cached = caches.glows.find (key);

    if (cached == caches.glows.end())
    {
        // Returns before anything is stored, so a missing icon takes no cache entry and is looked
        // up again at the next call.
        if (findIconSvg (iconName, logger).isEmpty())
            return;

        cached = caches.glows.emplace (key, renderIconGlow (iconName, colour, logger, pixelSize, margin, innerRadius)).first;
        ++caches.fills.renderedGlows;
        emptyIconCachesAtShutdown (caches);
    }

    // Turns the image's border back into area units. An area of 30 x 24 at scale 2 gives m = 24,
    // pixelSize 48 and margin 8, an image 80 pixels wide; the border is 8 units and the image is
    // drawn 40 units wide, so the glow spills 8 past the centred square.
    const auto marginInArea = 2.0f * (float) margin / k;
    const auto x = area.getX() + (area.getWidth() - m) / 2.0f - marginInArea;
    const auto y = area.getY() + (area.getHeight() - m) / 2.0f - marginInArea;
    const auto size = m + 2.0f * marginInArea;
    g.drawImage (cached->second, { x, y, size, size });
}

juce::Colour barIconColour (bool isLight)
{
    return isLight ? juce::Colour (0xffeeeeee) : juce::Colour (0xffffb000);
}

// Drawables handed out earlier are copies and are not touched by this.
void clearIconCaches()
{
    auto& caches = iconCaches();
    caches.drawables.clear();
    caches.dice.clear();
    caches.parsedTexts.clear();
    caches.glows.clear();
}

IconCacheFills iconCacheFills()
{
    return iconCaches().fills;
}
}
