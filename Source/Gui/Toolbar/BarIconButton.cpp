/*
 * Draws a toolbar button whose icon is tinted while painting and whose width can shrink to a
 * shorter label. The base class receives an empty drawable, so the visible icon comes from
 * paintButtonArea, which places it with iconArea and draws it through a cache holding one drawable
 * per colour. The icon scale affects both the loaded drawables and the nudge, so changing it
 * empties that cache. Width requests pass through a shared toolbar helper, while getSheddableSizes
 * works out the button's own limits.
 */
#include "Gui/Toolbar/BarIconButton.h"

#include "Gui/Controls/LabelAbbreviation.h"
#include "Style/Icons.h"
#include "Style/SelkorLookAndFeel.h"
#include "Selkor.h"

#include <algorithm>

namespace
{
    /** What the button shows as its own image: nothing, in the box the framework fits. */
    std::unique_ptr<juce::Drawable> emptyBarButtonFace()
    {
        auto face = std::make_unique<juce::DrawableComposite>();
        face->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, 100.0f)));
        return face;
    }
}

BarIconButton::BarIconButton (int itemId, const juce::String& label, bool isCompact, const juce::String& icon,
                              std::function<void (const juce::String&)> loggerToUse)
    : HideableToolbarButton (itemId, label, emptyBarButtonFace(), nullptr),
      compact (isCompact),
      iconName (icon),
      logger (std::move (loggerToUse))
{
}

void BarIconButton::setIconScale (float scale)
{
    if (scale == iconScale)
        return;

    iconScale = scale;
    // The cached drawables were loaded at the old scale and would otherwise still be painted.
    tintedIcons.clear();
    repaint();
}

juce::Rectangle<float> BarIconButton::iconArea (int width, int height) const
{
    // A zero or negative width or height gives an empty square, on which paintButtonArea returns
    // early.
    const auto side = (float) std::max (0, std::min ({ width, height, compact ? 22 : 28 }));
    auto area = juce::Rectangle<float> (side, side).withCentre ({ (float) width / 2.0f, (float) height / 2.0f });

    if (iconNudge == 1 || iconNudge == 2)
    {
        // Towards 3 px from the edge for the part of the box the icon's drawing fills, but never
        // out of the button.
        const auto margin = std::max (0.0f, ((float) width - side) / 2.0f);
        const auto scale = iconScale < 0.0f ? selkor::iconOpticalScale (iconName) : iconScale;
        // With width 40, a box of 22 and scale 0.8, the margin is 9 and the shift 2.2 + 9 - 3 =
        // 8.2, which puts the drawing's edge at 3 px.
        const auto shift = std::min (margin, std::max (0.0f, (1.0f - scale) * side / 2.0f + margin - 3.0f));
        area.translate (iconNudge == 1 ? -shift : shift, 0.0f);
    }

    return area;
}

void BarIconButton::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        // Never a press: a right-click must not click or toggle the button.
        if (onBarRightClick != nullptr)
            onBarRightClick();
        else if (onRightClick != nullptr)
            onRightClick();

        return;
    }

    HideableToolbarButton::mouseDown (event);
}

bool BarIconButton::getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    return selkor::toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
}

bool BarIconButton::getSheddableSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum)
{
    if (hidden)
    {
        preferred = minimum = maximum = 0;
        return true;
    }

    if (! HideableToolbarButton::getToolbarItemSizes (depth, vertical, preferred, minimum, maximum))
        return false;

    if (halfSize)
    {
        // The floor of 1 matters for a preferred width of 1, which integer division would turn
        // into 0.
        preferred = minimum = maximum = std::max (1, preferred / 2);
        return true;
    }

    if (! vertical)
    {
        const auto forms = selkor::abbreviationLadder (getButtonText(), selkor::AbbreviationMode::dictionary);
        const auto shortest = forms.isEmpty() ? juce::String() : forms[forms.size() - 1];
        // At depth 40 this is 2 x 3 + 26 = 32 when compact, else 38.
        const auto iconWidth = 2 * juce::roundToInt (depth * 0.08) + 26 + (compact ? 0 : 6);
        const auto labelWidth = selkor::LookAndFeel_V4::buttonWidthForText (*this, shortest, depth);

        // The wider of icon and shortest label sets the minimum, unless the preferred width is
        // smaller still.
        minimum = std::min (preferred, std::max (iconWidth, labelWidth));

        if (minimum == 0)
            minimum = 1;
    }

    return true;
}

juce::Drawable& BarIconButton::tintedIcon (juce::Colour colour)
{
    // A reference into the map, so whatever is assigned below stays cached for this colour.
    auto& icon = tintedIcons[colour.getARGB()];

    if (icon == nullptr)
        icon = selkor::loadSvgIcon (iconName, colour, logger, iconScale);

    // An empty drawable is stored after a failed load, so later paints don't load again until the
    // scale changes.
    if (icon == nullptr)
        icon = std::make_unique<juce::DrawableComposite>();

    return *icon;
}

void BarIconButton::drawIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float opacity)
{
    tintedIcon (colour).drawWithin (g, area, juce::RectanglePlacement::centred, opacity);
}

void BarIconButton::paintButtonArea (juce::Graphics& g, int width, int height, bool isMouseOver, bool)
{
    const auto area = iconArea (width, height);

    if (area.isEmpty())
        return;

    const auto opacity = isEnabled() ? 1.0f : 0.3f;
    const auto plain = selkor::barIconColour (compact);

    if (favouriteLook == 1)
    {
        drawIcon (g, area, isMouseOver ? selkor::palette::favouriteIconHover : selkor::palette::favouriteIcon, opacity);
        return;
    }

    if (favouriteLook == 2 || isMouseOver)
    {
        // Skipped when disabled, because two layers at opacity 0.3 would add up to about 0.51 and
        // look less dimmed.
        if (favouriteLook == 2 && isEnabled())
            drawIcon (g, area, plain, opacity);

        drawIcon (g, area, plain.brighter (0.2f), opacity);
        return;
    }

    drawIcon (g, area, plain, opacity);
}

bool BarIconButton::lookOfArea (AreaLook& look) const
{
    look.name = iconName;
    look.values = { compact ? 1 : 0, favouriteLook, iconNudge, 0 };
    look.scale = iconScale;
    return true;
}

juce::String BarIconButton::getTooltip()
{
    // A set provider is asked on every call and replaces the base tooltip even when it returns an
    // empty text.
    if (tooltipProvider != nullptr)
        return tooltipProvider();

    return HideableToolbarButton::getTooltip();
}
