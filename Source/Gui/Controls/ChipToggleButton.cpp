/*
 * Paints a toggle in the look of a strip chip: paintButton has drawChipBackground paint the body,
 * then puts the icon and the label into the area it returns. Both share one ink, chosen from the
 * toggle and enabled states. iconFor keeps each finished drawable under that ink, so a repaint in
 * a known ink loads nothing.
 */
#include "Gui/Controls/ChipToggleButton.h"

#include "Gui/Controls/ChipStrip.h"
#include "Gui/Controls/TextFitting.h"
#include "Style/Icons.h"

namespace Gui
{
ChipToggleButton::~ChipToggleButton()
{
    iconCache.clear();
}

int ChipToggleButton::chipIconSlot (int height)
{
    // Allows for the 2 px inset above and below, clamps the icon's side, then adds a 3 px gap:
    // height 20 gives 16 - 6 = 10, so 13; from height 24 on it stays 17.
    return juce::jlimit (8, 14, std::max (height - 4, 0) - 6) + 3;
}

juce::Drawable* ChipToggleButton::iconFor (juce::Colour ink)
{
    // The colour alone is the key, so an entry keeps the iconName it was made with. The cache owns
    // the drawable; callers only borrow the pointer.
    const auto key = ink.getARGB();
    auto found = iconCache.find (key);

    // A missing icon is stored too, so it is not asked for again in this colour.
    if (found == iconCache.end())
        found = iconCache.emplace (key, selkor::loadSvgIcon (iconName, ink)).first;

    return found->second.get();
}

void ChipToggleButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto local = getLocalBounds().toFloat();
    const juce::Rectangle<float> b (local.getX() + 2.0f, local.getY() + 2.0f,
                                    std::max (local.getWidth() - 4.0f, 0.0f), std::max (local.getHeight() - 4.0f, 0.0f));

    if (b.getWidth() <= 2.0f || b.getHeight() <= 2.0f)
        return;

    const auto on = getToggleState();
    const auto enabled = isEnabled();
    const auto hover = enabled && (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown);

    // A disabled button takes the look of a hidden chip.
    auto content = drawChipBackground (g, b, getHeight(), colour, colour, on, hover, ! enabled, false);

    const juce::Font font ((float) std::min (14, std::max (getHeight() - 4, 0) - 4));
    const auto ink = juce::Colour (on ? 0xFFFFFFFF : 0xFFFFB000).withMultipliedAlpha (enabled ? 1.0f : 0.45f);
    g.setColour (ink);

    if (iconName.isNotEmpty())
    {
        const auto slot = (float) chipIconSlot (getHeight());
        const auto size = slot - 3.0f;
        // In an area narrower than the slot the icon keeps its size, centred over what there is,
        // and the label gets no width.
        const auto taken = std::min (content.getWidth(), slot);
        const juce::Rectangle<float> square (content.getX() + (taken - size) / 2.0f,
                                             content.getY() + (content.getHeight() - size) / 2.0f, size, size);
        content.setLeft (content.getX() + taken);

        if (auto* icon = iconFor (ink))
            icon->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);

        g.setColour (ink);
    }

    const auto width = content.getWidth();
    // A candidate may be at most 17.5 px narrower than the area: 80 px takes text up to 62.5 px.
    const auto label = selkor::abbreviateToFit (getButtonText(),
                                                [&font, width] (const juce::String& candidate)
                                                { return font.getStringWidthFloat (candidate) + 18.0f <= width + 0.5f; },
                                                selkor::AbbreviationMode::plain);
    g.setFont (font);
    g.drawFittedText (label, content.toNearestInt(), juce::Justification::centred, 1);
}
}
