/*
 * Draws and measures popup menu rows, section headers, scroll arrows and the menu window's
 * background, and keeps the tinted icons they use. A row's columns are chosen first, from its
 * mark, its text or the kind of menu, and menuRowLayout turns them into areas; the measuring
 * methods add up the same column widths, so text that was measured fits where it is later drawn.
 * Fonts come from the two font getters in both paths. Icons go through menuIcon, which fills a
 * cache on first use and hands out pointers into it.
 */
#include "Style/SelkorLookAndFeelMenus.h"

#include "Style/SelkorLookAndFeel.h"

#include "BinaryData.h"
#include "Gui/Controls/FittedText.h"
#include "Gui/Lanes/LaneColours.h"
#include "Selkor.h"

#include <cmath>

namespace selkor
{
namespace
{
    // The measuring methods reuse the column widths below, but allow for this inset only inside
    // their fixed sums 32 and 56. A wider inset here takes room from the text unless those sums
    // grow with it.
    constexpr int menuRowSideInset = 7;
    constexpr int menuTickColumnWidth = 14;
    constexpr int menuIconColumnWidth = 24;
    constexpr int menuArrowColumnWidth = 12;
    constexpr int menuRowMinimumHeight = 22;
    constexpr int menuHeaderHeight = 22;
    constexpr int menuStarIconId = 65;

    // Rounds up, because a width cut to whole pixels could be a fraction too small for the text it
    // was measured from.
    int menuTextWidthCeil (const juce::Font& font, const juce::String& text)
    {
        return (int) std::ceil (font.getStringWidthFloat (text));
    }

    /** The largest size that the framework's enlargement by size / divisor (integer) brings to
        at most the target: it then lands on the target or one below it. */
    int menuSizeBeforeEnlargement (int target, int divisor)
    {
        // Starts from the inverse of the enlargement, rounded down. For target 22 and divisor 2
        // this gives 14, which would enlarge only to 21.
        auto size = juce::jmax (0, target * divisor / (divisor + 1));

        // Climbs while the next size still fits, since the integer division leaves slack: 15 + 7
        // is 22 and is accepted, 16 + 8 is 24 and is not. Some targets can't be hit: with divisor
        // 2, target 5 gets size 3, which becomes 4.
        while (size + 1 + (size + 1) / divisor <= target)
            ++size;

        while (size > 0 && size + size / divisor > target)
            --size;

        return size;
    }

    // The square is at most 16 px, starts 2 px into the column and is centred vertically: a 24 by
    // 22 column gives a side of 16, 3 px from the top. An absent column has width 0, so the side
    // is negative and the box empty, which callers take as "draw no icon".
    juce::Rectangle<float> menuIconBoxIn (juce::Rectangle<int> column)
    {
        const auto side = juce::jmin (16, column.getHeight(), column.getWidth() - 2);

        if (side <= 0)
            return {};

        return juce::Rectangle<int> (column.getX() + 2, column.getY() + (column.getHeight() - side) / 2, side, side).toFloat();
    }

    void drawMenuLine (juce::Graphics& g, int x, int y, int length)
    {
        if (length <= 0)
            return;

        g.setColour (palette::outline);
        g.fillRect (x, y, length, 1);
    }
}

//==============================================================================
MenuRowAreas menuRowLayout (juce::Rectangle<int> row, menu::Columns columns)
{
    // A row 200 wide at x = 0 with every column gives inner 7 to 193, tick 7 to 21, icon 21 to 45,
    // text 45 to 181 and arrow 181 to 193. With ticks only, the text runs from 25 to 193.
    MenuRowAreas areas;
    const auto innerWidth = row.getWidth() - 2 * menuRowSideInset;
    areas.inner = { row.getX() + menuRowSideInset, row.getY(), juce::jmax (0, innerWidth), row.getHeight() };

    const auto right = areas.inner.getRight();
    auto x = areas.inner.getX();

    // Cuts the next column off the left and moves x past it, so the order of the calls is the
    // order on screen. A row that is too narrow gives its later columns less, down to 0, and x
    // never passes the right edge.
    const auto take = [&x, right, &row] (int wanted)
    {
        const auto width = juce::jlimit (0, juce::jmax (0, right - x), wanted);
        const juce::Rectangle<int> column (x, row.getY(), width, row.getHeight());
        x += width;
        return column;
    };

    areas.tick = take (columns.tick ? menuTickColumnWidth : 0);
    areas.icon = take (columns.icon ? menuIconColumnWidth : 0);

    // Only the step in x matters here, so the returned area is dropped. An icon column needs no
    // such gap, as its box ends 6 px before the column does.
    if (! columns.icon)
        take (columns.tick ? 4 : 6);

    const auto arrowWidth = columns.subMenu ? juce::jmin (menuArrowColumnWidth, right - x) : 0;
    areas.arrow = { right - arrowWidth, row.getY(), arrowWidth, row.getHeight() };
    areas.text = { x, row.getY(), juce::jmax (0, right - arrowWidth - x), row.getHeight() };
    return areas;
}

// Must give the same total as the columns and gap in menuRowLayout: 18 for ticks only, 24 for
// icons only, 38 for both and 6 for neither. The sub-menu column is left to the callers.
int menuColumnsExtraWidth (menu::Columns columns)
{
    const auto extra = (columns.tick && ! columns.icon ? 4 : 0)
                     + (columns.icon ? menuIconColumnWidth : 0)
                     + (columns.tick ? menuTickColumnWidth : 0);
    return extra == 0 ? 6 : extra;
}

bool isComboBoxMenu (const juce::PopupMenu::Options& options)
{
    // A menu without a target component gives null here, and the cast of null is null, so it
    // counts as an ordinary menu.
    return dynamic_cast<juce::ComboBox*> (options.getTargetComponent()) != nullptr;
}

menu::Columns menuColumnsForRow (const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    // A prepared mark wins even in a combo box's list, because its columns were settled for the
    // whole level and keep the rows aligned.
    if (const auto* mark = menu::markOf (item); mark != nullptr && mark->prepared)
        return { mark->hasTickColumn, mark->hasIconColumn, mark->hasSubMenuColumn };

    if (isComboBoxMenu (options))
        return { true, false, false };

    return { true, true, true };
}

menu::Columns menuColumnsForText (const juce::String& text, const juce::PopupMenu::Options& options)
{
    if (isComboBoxMenu (options))
        return { true, false, false };

    return menu::columnsFor (text);
}

//==============================================================================
void LookAndFeel_V4::drawChevron (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float angle)
{
    if (area.isEmpty())
        return;

    // The mark is built around the origin pointing right, for s = 8 through (-2, -4), (2, 0) and
    // (-2, 4), so that the rotation turns it in place before it is moved to the area's centre.
    // Only the height limits its size, not the width.
    const auto s = juce::jmin (area.getHeight(), 8.0f);
    juce::Path chevron;
    chevron.startNewSubPath (-s / 4.0f, -s / 2.0f);
    chevron.lineTo (s / 4.0f, 0.0f);
    chevron.lineTo (-s / 4.0f, s / 2.0f);
    chevron.applyTransform (juce::AffineTransform::rotation (angle).translated (area.getCentre()));

    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LookAndFeel_V4::drawGemBox (juce::Graphics& g, float x, float y, float w, float h, juce::Colour colour, float corner)
{
    g.setColour (colour);
    g.fillRoundedRectangle (x, y, w, h, corner);

    // Three lighter, translucent ellipses, placed in proportion to the box, give the facets.
    // withAlpha sets the alpha outright, so they show at this strength even over a translucent
    // base colour.
    g.setColour (colour.brighter (0.6f).withAlpha (0.5f));
    g.fillEllipse (x + 0.15f * w, y + 0.1f * h, 0.45f * w, 0.4f * h);
    g.setColour (colour.brighter (0.4f).withAlpha (0.3f));
    g.fillEllipse (x + 0.55f * w, y + 0.55f * h, 0.3f * w, 0.3f * h);
    g.setColour (colour.brighter (0.25f).withAlpha (0.2f));
    g.fillEllipse (x + 0.2f * w, y + 0.55f * h, 0.6f * w, 0.3f * h);

    // Drawn last so that the dark edge lies over the fill and the facets.
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawRoundedRectangle (x, y, w, h, corner, 1.5f);
}

// Draws a round or square indicator of at most 8 px, centred in the area, in one of four looks
// chosen by lit and ticked. usesDefaultColour matters only on a lit row, where it replaces the gem
// by a flat fill.
void LookAndFeel_V4::drawCheckIndicator (juce::Graphics& g, juce::Rectangle<float> area, bool radio, bool ticked,
                                         bool lit, juce::Colour colour, bool usesDefaultColour)
{
    const auto side = juce::jmin (8.0f, area.getWidth(), area.getHeight());

    if (side <= 0.0f)
        return;

    const auto box = juce::Rectangle<float> (side, side).withCentre (area.getCentre());

    const auto fill = [&g, radio] (juce::Rectangle<float> r, float corner)
    {
        if (radio)
            g.fillEllipse (r);
        else
            g.fillRoundedRectangle (r, corner);
    };

    const auto outline = [&g, radio, box] (juce::Colour outlineColour)
    {
        g.setColour (outlineColour);

        if (radio)
            g.drawEllipse (box, 1.0f);
        else
            g.drawRoundedRectangle (box, 1.5f, 1.0f);
    };

    const auto gem = [&g, radio, box, colour]
    {
        if (radio)
            drawLedDot (g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), colour, false);
        else
            drawGemBox (g, box.getX(), box.getY(), box.getWidth(), box.getHeight(), colour, 1.5f);
    };

    // A lit row gets a flat indicator unless it is ticked and has its own colour. With the default
    // colour, ticked is white and unticked a dark accent; an unticked box with its own colour
    // shows that colour darkened.
    if (lit && (usesDefaultColour || ! ticked))
    {
        g.setColour (usesDefaultColour ? (ticked ? juce::Colours::white : palette::accent.withMultipliedBrightness (0.35f))
                                       : colour.withMultipliedBrightness (0.45f));
        fill (box, 1.5f);
        outline (juce::Colours::black);
    }
    else if (lit)
    {
        gem();
        outline (juce::Colours::black);
    }
    else if (ticked)
    {
        // The halo reaches 2 px beyond the box on each side, 12 px for a box of 8, and goes first
        // so that the gem covers its middle. Its corner of 3.5 is the box's 1.5 plus those 2 px,
        // which keeps the two outlines parallel.
        g.setColour (colour.withAlpha (0.35f));
        fill (box.expanded (2.0f), 3.5f);
        gem();
    }
    else
    {
        g.setColour (colour.withMultipliedBrightness (0.45f).withAlpha (0.7f));
        fill (box, 1.5f);
        outline (juce::Colours::black.withAlpha (0.6f));
    }
}

//==============================================================================
juce::Font LookAndFeel_V4::getPopupMenuFont()
{
    return juce::Font (17.0f);
}

juce::Font LookAndFeel_V4::getPopupMenuHeaderFont()
{
    // Derived from the row font, so both change together: 17 gives a header height of 13.6.
    auto font = getPopupMenuFont();
    return font.withHeight (font.getHeight() * 0.8f).withExtraKerningFactor (0.1f);
}

int LookAndFeel_V4::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&)
{
    // The background's outline covers the outer 2 px of the window, so this border keeps the rows
    // clear of it.
    return 4;
}

void LookAndFeel_V4::preparePopupMenuWindow (juce::Component& newWindow)
{
    // Only the opacity changes: the window itself still exists and holds its items.
    if (menu::menusInvisible())
        newWindow.setAlpha (0.0f);
}

void LookAndFeel_V4::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                         const juce::PopupMenu::Options&)
{
    if (width < 1 || height < 1)
        return;

    // Without window transparency the rounded corners would show whatever the window holds.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (palette::surfaceRaised);

    g.setColour (palette::surfaceRaised);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
    g.setColour (palette::menuOutline);
    // The 2 px stroke is centred on its rectangle, so an inset of 1 px puts all of it inside the
    // window.
    g.drawRoundedRectangle (1.0f, 1.0f, (float) width - 2.0f, (float) height - 2.0f, 5.0f, 2.0f);
}

void LookAndFeel_V4::drawPopupMenuUpDownArrowWithOptions (juce::Graphics& g, int width, int height, bool isScrollUpArrow,
                                                          const juce::PopupMenu::Options&)
{
    // The chevron points right at angle 0 and y grows downwards, so a quarter turn back points it
    // up and a quarter turn forward points it down.
    drawChevron (g, { 0.0f, 2.0f, (float) width, (float) height - 4.0f }, palette::accent,
                 isScrollUpArrow ? -juce::MathConstants<float>::halfPi : juce::MathConstants<float>::halfPi);
}

// Settles the row's look as a set of flags first, then draws from the back forwards: highlight,
// indicator, icon, arrow, shortcut, text. Separators and notes return early, as they use few or
// none of the columns.
void LookAndFeel_V4::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                   const juce::PopupMenu::Item& item,
                                                   const juce::PopupMenu::Options& options)
{
    if (area.isEmpty())
        return;

    auto* rowMark = menu::markOf (item);
    // A mark of kind 7 still supplies the columns and the wrapped image through rowMark, but for
    // everything else the row is treated as unmarked, so in a combo box's list it keeps the combo
    // style.
    auto* mark = rowMark != nullptr && rowMark->kind != 7 ? rowMark : nullptr;
    const auto layout = menuRowLayout (area, menuColumnsForRow (item, options));

    if (item.isSeparator)
    {
        // Starts where the texts of the level start and runs to the inner edge, across the arrow
        // column.
        drawMenuLine (g, layout.text.getX(), area.getY() + area.getHeight() / 2, layout.inner.getRight() - layout.text.getX());
        return;
    }

    const auto kind = mark != nullptr ? mark->kind : 0;
    const auto isNote = kind == 3;
    // A disabled row that is ticked looks like a status row, whatever its kind.
    const auto statusLook = kind == 4 || (! item.isEnabled && item.isTicked);
    const auto comboStyle = mark == nullptr && item.subMenu == nullptr && isComboBoxMenu (options);
    const auto radioLook = kind == 2 || comboStyle;
    const auto starLook = mark != nullptr && mark->starStyle == 1;
    // A combo box's row shows its indicator whether ticked or not; other rows do so when they need
    // the tick column.
    const auto showsIndicator = ! isNote && (comboStyle || menu::needsTickColumn (item));
    // Everything below asks lit, not isHighlighted, so disabled, note and status rows stay
    // unchanged under the pointer.
    const auto lit = isHighlighted && item.isEnabled && ! isNote && ! statusLook;
    const auto litTextColour = findColour (juce::PopupMenu::highlightedTextColourId);
    const auto font = getPopupMenuFont();

    if (lit)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (layout.inner.toFloat(), 3.0f);
    }

    if (isNote)
    {
        const auto noteFont = font.italicised();
        // A note ignores the columns and takes the whole inner row, less 2 px on each side.
        const auto width = juce::jmax (0, layout.inner.getWidth() - 4);
        g.setFont (noteFont);
        g.setColour (palette::textDim);
        g.drawText (abbreviateToWidth (noteFont, item.text, (float) width, AbbreviationMode::plain),
                    juce::Rectangle<int> (layout.inner.getX() + 2, area.getY(), width, area.getHeight()),
                    juce::Justification::centredLeft, false);
        return;
    }

    const auto opacity = item.isEnabled ? 1.0f : 0.35f;

    if (showsIndicator && starLook)
    {
        const auto side = juce::jmin (12, layout.tick.getWidth(), layout.tick.getHeight());
        const auto box = juce::Rectangle<float> ((float) side, (float) side).withCentre (layout.tick.toFloat().getCentre());
        const auto colour = lit ? litTextColour : palette::pink;

        // The halo is the same star drawn 2 px larger on each side and faint, behind the real one.
        // A lit row leaves it out.
        if (item.isTicked && ! lit)
            if (auto* halo = menuIcon (menuStarIconId, colour, true))
                halo->drawWithin (g, box.expanded (2.0f), juce::RectanglePlacement::centred, 0.35f * opacity);

        // A ticked star has both icon placeholders in the full colour; an unticked one gets the
        // second at half alpha, which makes it look less filled.
        if (auto* star = menuIcon (menuStarIconId, colour, item.isTicked))
            star->drawWithin (g, box, juce::RectanglePlacement::centred, opacity);
    }
    else if (showsIndicator)
    {
        // An item colour equal to the accent counts as no colour of its own, so such a row gets
        // the default lit look.
        const auto hasOwnColour = ! item.colour.isTransparent() && item.colour != palette::accent;
        drawCheckIndicator (g, layout.tick.toFloat(), radioLook, item.isTicked, lit,
                            hasOwnColour ? item.colour : palette::accent, ! hasOwnColour);
    }

    if (const auto iconBox = menuIconBoxIn (layout.icon); ! iconBox.isEmpty())
    {
        // An icon id on the mark takes precedence over an image. Its colour is the mark's own,
        // else the one registered for the id, and the highlight overrides both.
        if (mark != nullptr && mark->iconId != 0)
        {
            auto colour = mark->iconColour.isTransparent() ? menu::iconColour (mark->iconId) : mark->iconColour;

            if (lit)
                colour = litTextColour;

            if (auto* icon = menuIcon (mark->iconId, colour, false))
                icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, opacity);
        }
        else if (const auto* image = rowMark != nullptr ? rowMark->wrapped.get() : item.image.get())
        {
            // For a row with a mark the image is the one the mark wraps, and item.image is not
            // consulted. Small images keep their size and are only ever scaled down, while icons
            // fill the box.
            image->drawWithin (g, iconBox, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                               opacity);
        }
    }

    // The first match decides, so the highlight outranks every other state, and a disabled ticked
    // row gets the faded accent of a status row.
    juce::Colour textColour;

    if (lit)
        textColour = litTextColour;
    else if (statusLook)
        textColour = palette::accent.withAlpha (0.6f);
    else if (item.isTicked)
        textColour = item.isEnabled ? palette::accent : palette::grey;
    else
        textColour = item.isEnabled ? findColour (juce::PopupMenu::textColourId) : palette::grey;

    // A working copy that shrinks from the right: first the arrow if it needs room, then the
    // shortcut, and the item's text gets the rest. Drawing the text earlier would let it run under
    // the others.
    auto textArea = layout.text;

    if (item.subMenu != nullptr)
    {
        auto arrowArea = layout.arrow;

        // The columns may have no place for an arrow although this item has a sub-menu; the arrow
        // then takes up to 12 px from the end of the text.
        if (arrowArea.getWidth() <= 0)
            arrowArea = textArea.removeFromRight (juce::jmin (menuArrowColumnWidth, textArea.getWidth()));

        drawChevron (g, arrowArea.toFloat(), lit ? litTextColour : (item.isEnabled ? palette::accent : palette::grey), 0.0f);
    }

    g.setFont (font);

    if (item.shortcutKeyDescription.isNotEmpty() && textArea.getWidth() > 0)
    {
        const auto width = juce::jmin (menuTextWidthCeil (font, item.shortcutKeyDescription), textArea.getWidth());
        g.setColour (lit ? textColour : palette::textDim);
        g.drawText (item.shortcutKeyDescription, textArea.removeFromRight (width), juce::Justification::centredRight, false);
        textArea.removeFromRight (juce::jmin (6, textArea.getWidth()));
    }

    if (item.text.isNotEmpty() && textArea.getWidth() > 0)
    {
        g.setColour (textColour);
        g.drawText (abbreviateToWidth (font, item.text, (float) textArea.getWidth(), AbbreviationMode::plain),
                    textArea, juce::Justification::centredLeft, false);
    }
}

void LookAndFeel_V4::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                            const juce::String& sectionName,
                                                            const juce::PopupMenu::Options& options)
{
    if (area.isEmpty() || sectionName.isEmpty())
        return;

    const auto layout = menuRowLayout (area, menuColumnsForText (sectionName, options));

    if (const auto iconId = menu::iconForHeader (sectionName); iconId != 0)
        if (auto* icon = menuIcon (iconId, menu::iconColour (iconId), false))
            if (const auto iconBox = menuIconBoxIn (layout.icon); ! iconBox.isEmpty())
                icon->drawWithin (g, iconBox, juce::RectanglePlacement::centred, 1.0f);

    // "Bus: Drums" is split into the title "BUS:", which keeps its colon, and the rest "Drums",
    // which keeps its case and is drawn in the row font. Without ": " the whole name is the title.
    const auto colon = sectionName.indexOf (": ");
    const auto title = (colon >= 0 ? sectionName.substring (0, colon + 1) : sectionName).toUpperCase();
    const auto rest = colon >= 0 ? sectionName.substring (colon + 2) : juce::String();

    auto x = layout.text.getX();
    // From here on room is the distance from x to the inner right edge, so each piece drawn must
    // change both by the same amount. Headers have no arrow and may use that column too.
    auto room = juce::jmax (0, layout.inner.getRight() - x);

    const auto headerFont = getPopupMenuHeaderFont();
    const auto titleWidth = juce::jmin (menuTextWidthCeil (headerFont, title), room);
    g.setFont (headerFont);
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawText (title, x, area.getY(), titleWidth, area.getHeight(), juce::Justification::centredLeft, false);
    room -= titleWidth;
    x += titleWidth;

    if (rest.isNotEmpty() && room > 4)
    {
        room -= 4;
        const auto font = getPopupMenuFont();
        const auto shown = abbreviateToWidth (font, rest, (float) room, AbbreviationMode::plain);
        const auto shownWidth = juce::jmin (menuTextWidthCeil (font, shown), room);
        g.setFont (font);
        g.setColour (findColour (juce::PopupMenu::textColourId));
        g.drawText (shown, x + 4, area.getY(), shownWidth, area.getHeight(), juce::Justification::centredLeft, false);
        room -= shownWidth;
        x += shownWidth + 4;
    }

    // The rule fills what is left after a gap of 8 px; with 8 or less there would be nothing to
    // draw.
    if (room > 8)
        drawMenuLine (g, x + 8, layout.text.getY() + layout.text.getHeight() / 2, room - 8);
}

void LookAndFeel_V4::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                           int standardMenuItemHeight, int& idealWidth, int& idealHeight,
                                                           const juce::PopupMenu::Options& options)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 7;
        return;
    }

    // Only section headers are measured with -1; the framework then adds half the height and a
    // quarter of the width to what it is told.
    if (standardMenuItemHeight < 0)
    {
        // Asks for the true header size and shrinks it in advance: a height of 22 is reported as
        // 15, which grows by 7 to 22 again, and a width of 162 as 130, which grows by 32.
        int headerWidth = 0, headerHeight = 0;
        getIdealPopupMenuSectionHeaderSizeWithOptions (text, standardMenuItemHeight, headerWidth, headerHeight, options);
        idealWidth = menuSizeBeforeEnlargement (headerWidth, 4);
        idealHeight = menuSizeBeforeEnlargement (headerHeight, 2);
        return;
    }

    const auto columns = menuColumnsForText (text, options);
    idealHeight = juce::jmax (standardMenuItemHeight, menuRowMinimumHeight);
    // In a row of this width the text area is 6 px wider than the text, whatever the columns.
    // Ticks only with a text of 100: 100 + 18 - 12 + 32 = 138, less 14 for the insets and 18 for
    // the columns leaves 106.
    idealWidth = menuTextWidthCeil (getPopupMenuFont(), text) + menuColumnsExtraWidth (columns)
               - (columns.subMenu ? 0 : menuArrowColumnWidth) + 32;
}

void LookAndFeel_V4::getIdealPopupMenuSectionHeaderSizeWithOptions (const juce::String& text, int,
                                                                    int& idealWidth, int& idealHeight,
                                                                    const juce::PopupMenu::Options& options)
{
    const auto columns = menuColumnsForText (text, options);
    // The part before a colon is drawn as capitals in the header font and the part after it in the
    // row font, so the wider of the two measurements of the whole text is taken.
    const auto textWidth = juce::jmax (menuTextWidthCeil (getPopupMenuFont(), text),
                                       menuTextWidthCeil (getPopupMenuHeaderFont(), text.toUpperCase()));
    idealHeight = menuHeaderHeight;
    // For a header without a colon this leaves at least 30 px after the title, so its rule is at
    // least 22 px long at this width.
    idealWidth = textWidth + menuColumnsExtraWidth (columns) - (columns.subMenu ? 0 : menuArrowColumnWidth) + 56;
}

//==============================================================================
juce::Drawable* LookAndFeel_V4::menuIcon (int iconId, juce::Colour colour, bool sameColour)
{
    if (iconId == 0)
        return nullptr;

    // The flag is packed into the id, so icon 65 has the keys 130 and 131, and each colour has its
    // own entry because the tint is part of the stored drawable.
    const auto key = std::make_pair (iconId * 2 + (sameColour ? 1 : 0), colour.getARGB());

    if (const auto cached = menuIconCache.find (key); cached != menuIconCache.end())
        return cached->second.get();

    const auto resourceName = menu::iconResourceName (iconId);
    int size = 0;
    const char* data = resourceName.isEmpty() ? nullptr : BinaryData::getNamedResource (resourceName.toRawUTF8(), size);
    std::unique_ptr<juce::Drawable> drawable;

    if (data != nullptr && size > 0)
    {
        drawable = makeTintedIconDrawable (juce::String::fromUTF8 (data, size), colour,
                                           sameColour ? colour : colour.withMultipliedAlpha (0.5f));
    }
    else if (loggedMissingIconIds.insert (iconId).second)
    {
        // Reached once per icon id, since the insert above succeeds only the first time, even when
        // the icon is asked for in several colours.
        const auto* entry = menu::iconEntry (iconId);
        reportToLog ("menu icon '" + juce::String (entry != nullptr ? entry->name : "?") + "': BinaryData::"
                       + resourceName + " not found, re-save Selkor.jucer in Projucer");
    }

    // A null drawable is stored as well, so a missing resource is not looked up again for the same
    // key on every repaint.
    return menuIconCache.emplace (key, std::move (drawable)).first->second.get();
}
}
