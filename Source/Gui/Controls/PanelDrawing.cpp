/*
 * Lets a panel record text areas while painting and look them up later by key and point, and works
 * out sizes for text, step columns and LED squares. A paint pass calls hitZonesFor() and then
 * appends its zones to the key's list, which findHitZone() and hitZoneText() read.
 */
#include "Gui/Controls/PanelDrawing.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
namespace
{
    constexpr float panelDrawingSmallestTextHeight = 7.0f;
    constexpr int panelDrawingMeasurements = 4;
}

void hitZonesFor (HitZoneMap& map, int key)
{
    // Bounds a map whose keys keep changing. A key already present never triggers the clearing; a
    // new one at the limit drops the zones of all other keys until they are registered again.
    if (map.size() >= hitZoneKeyLimit && map.find (key) == map.end())
        map.clear();

    map[key].clear();
}

const HitZone* findHitZone (const HitZoneMap& map, juce::Point<int> point, int key)
{
    const auto found = map.find (key);

    if (found == map.end())
        return nullptr;

    // The returned pointer leads into the caller's map, so it must not be kept past the next
    // hitZonesFor() or append on that key.
    for (const auto& zone : found->second)
        if (zone.area.contains (point))
            return &zone;

    return nullptr;
}

juce::String hitZoneText (const HitZoneMap& map, int key)
{
    const auto found = map.find (key);

    if (found == map.end())
        return {};

    juce::StringArray texts;

    for (const auto& zone : found->second)
        texts.add (zone.text);

    return texts.joinIntoString ("\n");
}

float shrunkTextHeight (const std::function<float (float)>& widthAtHeight, float startHeight, juce::Rectangle<float> area)
{
    if (widthAtHeight == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || startHeight <= 0.0f)
        return 0.0f;

    auto height = std::min (area.getHeight(), startHeight);

    for (int measured = 0; measured < panelDrawingMeasurements && height >= panelDrawingSmallestTextHeight; ++measured)
    {
        const auto width = widthAtHeight (height);

        if (area.getWidth() >= width)
            return height;

        // Width need not follow height exactly, so the new height is measured again. Text 200 wide
        // at height 14 in a 100 wide area is retried at 7; in a 90 wide area it would be 6.3,
        // which gives up.
        height *= area.getWidth() / std::max (width, 0.0001f);
    }

    return 0.0f;
}

float shrunkTextHeight (const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
{
    if (text.isEmpty())
        return 0.0f;

    return shrunkTextHeight ([&font, &text] (float height) { return font.withHeight (height).getStringWidthFloat (text); },
                             font.getHeight(), area);
}

void drawTextShrinkingToFit (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification justification)
{
    const auto original = g.getCurrentFont();
    const auto height = shrunkTextHeight (original, text, area);

    if (height <= 0.0f)
        return;

    g.setFont (original.withHeight (height));
    g.drawText (text, area, justification, false);
    g.setFont (original);
}

int stepIndexAtX (const StepGridGeometry& geometry, float x) noexcept
{
    const auto left = geometry.stepsLeft();
    const auto width = std::max (geometry.stepWidth, 1.0f);
    auto r = (int) std::floor ((x - left) / width);

    // The division can land one column off an edge; the edges themselves decide.
    if (left + (float) (r + 1) * width <= x)
        ++r;
    else if (left + (float) r * width > x)
        --r;

    if (r < 0)
        return r;

    const auto step = geometry.firstStep + r;

    if (r < geometry.stepsOnPage)
        return step;

    // Keeps a click beside the page from hitting a step of a later page: with first step 16, 8
    // steps shown and a phrase of 64, column 8 gives 64, not 24.
    return std::max (geometry.phraseLength, step);
}

juce::Rectangle<float> ledRectInCell (float x, float y, float width, float height, float cap) noexcept
{
    auto s = std::min (width, height);
    if (cap > 0.0f)
        s = std::min (s, cap);

    // A 40 x 24 cell without a cap has s = 24, pad = 2.5 and side = 19, placed 10.5 in from the
    // left and 2.5 from the top. Below s = 4 the side stays 4 and sticks out of the cell.
    const auto pad = 5.0f * juce::jlimit (0.0f, 1.0f, (s - 4.0f) / 40.0f);
    const auto side = std::max (s - 2.0f * pad, 4.0f);
    return { x + pad + std::max (width - s, 0.0f) / 2.0f, y + pad + std::max (height - s, 0.0f) / 2.0f, side, side };
}
}
