/*
 * Keeps the pager's state and draws it as round LEDs, up to four in a row. setPages() takes new
 * state in: it clamps the values, works out the flash phase from the clock and repaints when
 * something differs. Drawing and hit-testing share ledBounds(), so a press lands on the LED that
 * is seen. Presses leave the state alone and go out through the callbacks; the shown page moves
 * when setPages() is called again.
 */
#include "Gui/Steps/PageLeds.h"

#include "Style/SelkorLookAndFeel.h"
#include "Utility/SystemClock.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
namespace
{
    // The hit area reaches past the small LEDs so they are easy to press.
    constexpr float pageLedsHitSlackX = 6.0f;
    constexpr float pageLedsHitSlackY = 4.0f;
    constexpr float pageLedsGlowGrowth = 2.5f;
}

PageLeds::PageLeds()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTitle ("Pages");
    setDescription ("Note-grid pages: the lit LED is the shown page, the flashing one is playing; a press turns to that page");
}

PageLeds::~PageLeds() = default;

void PageLeds::setPages (int newPageCount, int newShownPage, int newPlayingPage, int leastLedCount)
{
    const auto lastPage = newPageCount >= 2 ? newPageCount - 1 : 0;
    newShownPage = juce::jlimit (0, lastPage, newShownPage);
    // Any negative page becomes -1, so later tests need one value for "none"; page 9 of 4 becomes
    // 3.
    newPlayingPage = newPlayingPage < 0 ? -1 : std::min (newPlayingPage, lastPage);
    newPageCount = std::max (newPageCount, 1);

    auto newLedCount = std::min (newPageCount, maxLeds);

    // Three pages with at least 4 asked for give 4 LEDs, the last one past the end; 12 pages give
    // 8.
    if (leastLedCount >= newLedCount)
        newLedCount = std::min (leastLedCount, maxLeds);

    // The counter over 200 is even while lit: 1200 gives 6, lit; 1400 gives 7, dark. Without a
    // playing page this stays false, so idle ticks cause no repaint.
    const auto newFlashLit = newPlayingPage >= 0
                             && (selkor::SystemClock::millisecondCounter() / (juce::uint32) flashHalfPeriodMs) % 2 == 0;

    if (newPageCount == pageCount && newShownPage == shownPage && newPlayingPage == playingPage
        && newFlashLit == flashLit && newLedCount == ledCount)
        return;

    // Read before ledCount changes, since rowCount() derives from it: going from 4 to 5 LEDs turns
    // one row into two.
    const auto oldRows = rowCount();
    pageCount = newPageCount;
    shownPage = newShownPage;
    playingPage = newPlayingPage;
    flashLit = newFlashLit;
    ledCount = newLedCount;

    if (rowCount() != oldRows)
        if (auto* parent = getParentComponent())
            parent->resized();

    repaint();
}

int PageLeds::columnCount() const noexcept
{
    return juce::jlimit (1, 4, ledCount);
}

int PageLeds::rowCount() const noexcept
{
    const auto columns = columnCount();
    return std::max (1, (ledCount + columns - 1) / columns);
}

float PageLeds::ledDiameter() const noexcept
{
    const auto rowHeight = (float) getHeight() / (float) rowCount();
    // LEDs stand one diameter apart, so four columns span seven diameters, which fit at an eighth
    // of the width each.
    return juce::jlimit (3.0f, 14.0f, std::min ((float) getWidth() * 0.125f, rowHeight - 7.0f));
}

juce::Rectangle<float> PageLeds::ledBounds (int index) const
{
    const auto columns = columnCount();
    const auto rowHeight = (float) getHeight() / (float) rowCount();
    const auto d = ledDiameter();
    // Centres the row: width 100, four columns and d = 10 leave 30 over, so the LEDs start at 15,
    // 35, 55 and 75.
    const auto x = ((float) getWidth() - (float) (2 * columns - 1) * d) / 2.0f + (float) (index % columns) * 2.0f * d;
    const auto y = (float) (index / columns) * rowHeight + (rowHeight - d) / 2.0f;
    return { x, y, d, d };
}

int PageLeds::ledAtBelow (juce::Point<int> point, int limit) const
{
    const auto d = ledDiameter();
    const auto p = point.toFloat();

    // Widened areas of small LEDs can overlap; the lowest index then wins.
    for (int i = 0; i < limit; ++i)
    {
        const auto led = ledBounds (i);
        const auto left = led.getX() - pageLedsHitSlackX;
        const auto top = led.getY() - pageLedsHitSlackY;

        if (p.x >= left && p.x < left + std::max (d + 2.0f * pageLedsHitSlackX, 0.0f)
            && p.y >= top && p.y < top + std::max (d + 2.0f * pageLedsHitSlackY, 0.0f))
            return i;
    }

    return -1;
}

int PageLeds::ledAt (juce::Point<int> point) const
{
    return ledAtBelow (point, ledCount);
}

int PageLeds::pageAt (juce::Point<int> point) const
{
    return ledAtBelow (point, std::min (ledCount, pageCount));
}

juce::Colour PageLeds::ledColour (int index) const noexcept
{
    if (index >= pageCount)
        return juce::Colour (pastEndColour);

    // Comes before the shown page, so a page both shown and playing alternates between the two
    // colours.
    if (index == playingPage && flashLit)
        return juce::Colour (playingColour);

    if (index == shownPage)
        return juce::Colour (shownColour);

    const auto shown = juce::Colour (shownColour);
    return shown.withBrightness (shown.getBrightness() * 0.45f);
}

void PageLeds::mouseMove (const juce::MouseEvent& event)
{
    const auto led = pageAt (event.getPosition());

    if (led != hoveredLed)
    {
        hoveredLed = led;
        repaint();
    }
}

void PageLeds::mouseExit (const juce::MouseEvent&)
{
    if (hoveredLed >= 0)
    {
        hoveredLed = -1;
        repaint();
    }
}

void PageLeds::mouseDown (const juce::MouseEvent& event)
{
    const auto point = event.getPosition();

    // Tested first, so a right press with shift held still asks for the menu.
    if (event.mods.isPopupMenu())
    {
        if (onContextPress)
            onContextPress (ledAt (point));
        return;
    }

    if (event.mods.isShiftDown())
    {
        const auto led = ledAt (point);

        if (led >= 0 && onShiftPress)
            onShiftPress (led);
        return;
    }

    const auto page = pageAt (point);

    if (page >= 0 && onPagePress)
        onPagePress (page);
}

void PageLeds::paint (juce::Graphics& g)
{
    for (int i = 0; i < ledCount; ++i)
        paintLed (g, i);
}

void PageLeds::paintLed (juce::Graphics& g, int index) const
{
    const auto box = ledBounds (index);
    const auto colour = ledColour (index);
    const auto glows = index < pageCount && ((index == playingPage && flashLit) || index == shownPage);

    if (glows)
    {
        g.setColour (colour.withAlpha (0.28f));
        g.fillEllipse (box.expanded (pageLedsGlowGrowth));
    }

    // A round gem: its corners are half its side.
    selkor::LookAndFeel_V4::drawGemBox (g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), colour,
                                        box.getWidth() / 2.0f);

    if (index == hoveredLed && index < pageCount && index != shownPage)
    {
        g.setColour (juce::Colour (shownColour).withAlpha (0.35f));
        g.fillEllipse (box);
    }
}
}
