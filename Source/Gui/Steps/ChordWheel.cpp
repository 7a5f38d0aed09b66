/*
 * Draws a ring of sectors around a centre disc and turns mouse moves and presses into callbacks.
 * The radii, sector angles and font sizes follow from the component's size and the number of
 * degrees, so painting and hit testing agree without stored geometry. Painting goes through
 * paintSector for each degree and then paintCentre, which takes its lines from centreLineStyles by
 * way of placedCentreLines. A press only reports the degree: the selection moves when the owner
 * calls setSelectedDegree, which checks the index against the current degrees, so setDegrees must
 * come first.
 */
#include "Gui/Steps/ChordWheel.h"

#include "Gui/Controls/PanelDrawing.h"

#include <algorithm>
#include <cmath>

namespace Gui
{
namespace
{
    constexpr juce::uint32 chordWheelSecondKindColour = 0xff3ad9ac;
    constexpr juce::uint32 chordWheelThirdKindColour = 0xfff3a536;

    juce::Font chordWheelFont (float height, bool bold)
    {
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }
}

ChordWheel::ChordWheel()
{
    setTitle ("Chord wheel");
    // The wheel takes the clicks itself, but child components would not receive any.
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
}

ChordWheel::~ChordWheel() = default;

void ChordWheel::setDegrees (const juce::Array<Degree>& newDegrees, const juce::String& newTitle)
{
    if (newDegrees == degrees && newTitle == title)
        return;

    degrees = newDegrees;
    title = newTitle;

    // The hover is cleared before the callback runs, so a listener asking getHoveredDegree()
    // already gets -1. Going from 7 degrees to 5 with degree 6 hovered ends up here; degree 3
    // would stay hovered.
    if (hoveredDegree >= degrees.size())
    {
        hoveredDegree = -1;

        if (onHoverChange)
            onHoverChange (-1);
    }

    // A selection beyond the new list is dropped without a callback, so the owner has to select
    // again. One that still fits keeps its index, even if that degree now has another label.
    if (! juce::isPositiveAndBelow (selectedDegree, degrees.size()))
        selectedDegree = -1;

    repaint();
}

void ChordWheel::setSelectedDegree (int index, bool newOutsideKey)
{
    // Normalised before the comparison below, so an index of 9 on 7 degrees counts as -1 and
    // causes no repaint when nothing was selected.
    if (! juce::isPositiveAndBelow (index, degrees.size()))
        index = -1;

    if (index == selectedDegree && newOutsideKey == outsideKey)
        return;

    selectedDegree = index;
    outsideKey = newOutsideKey;
    repaint();
}

void ChordWheel::setFooter (const juce::String& newFooter)
{
    if (newFooter == footer)
        return;

    footer = newFooter;
    repaint();
}

void ChordWheel::setInteractive (bool shouldBeInteractive)
{
    if (shouldBeInteractive == interactive)
        return;

    interactive = shouldBeInteractive;
    setMouseCursor (interactive ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void ChordWheel::setSketching (bool shouldSketch, const juce::String& hint)
{
    if (shouldSketch == sketching && hint == sketchHint)
        return;

    sketching = shouldSketch;
    sketchHint = hint;
    repaint();
}

void ChordWheel::setAccentColour (juce::Colour newAccent)
{
    if (newAccent == accent)
        return;

    accent = newAccent;
    repaint();
}

// The lower limit of 1 also keeps the inner radius above 0, which sectorPath divides by when the
// component has no size. A 200 x 160 wheel gives 80 - 3 = 77.
float ChordWheel::outerRadius() const noexcept
{
    return std::max ((float) std::min (getWidth(), getHeight()) / 2.0f - 3.0f, 1.0f);
}

bool ChordWheel::drawsAnything() const noexcept
{
    return ! degrees.isEmpty() && outerRadius() >= smallestRadius;
}

// Counts at least one degree, so an empty wheel gives a full turn instead of dividing by zero.
// Seven degrees give about 0.898 rad.
float ChordWheel::sectorAngle() const noexcept
{
    return juce::MathConstants<float>::twoPi / (float) std::max (degrees.size(), 1);
}

// Angles start at 12 o'clock and run clockwise, as in JUCE's arcs, hence sine for x and minus
// cosine for y, which grows downwards. A quarter turn gives the point straight to the right.
// degreeAt inverts this and must keep the same convention.
juce::Point<float> ChordWheel::pointAt (float angle, float radius) const noexcept
{
    const auto c = centre();
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

// The order is label, detail, title. The limits keep text legible on small wheels: an outer radius
// of 77 gives 11.2, 9 and 11, where the last two come from the lower limits; 120 gives 17.4, 12
// and 13.8.
ChordWheel::Sizes ChordWheel::fontSizes() const noexcept
{
    const auto outer = outerRadius();
    return { juce::jlimit (11.0f, 20.0f, 0.145f * outer),
             juce::jlimit (9.0f, 14.0f, 0.1f * outer),
             juce::jlimit (11.0f, 16.0f, 0.115f * outer) };
}

// Works from angle and distance alone, so the thin gaps that sectorPath leaves between sectors
// still count as part of a sector.
int ChordWheel::degreeAt (juce::Point<float> point) const
{
    if (degrees.isEmpty())
        return -1;

    const auto delta = point - centre();
    const auto distance = std::hypot (delta.x, delta.y);

    // The inner circle itself belongs to neither the centre nor a sector.
    if (distance <= innerRadius() || distance > outerRadius())
        return -1;

    auto angle = std::atan2 (delta.x, -delta.y);

    // atan2 gives negative angles for the left half; a full turn is added so that sectors count on
    // from 0. With 7 degrees, a point straight to the right has angle 1.571, and 1.571 / 0.898 =
    // 1.75 falls into sector 1.
    if (angle < 0.0f)
        angle += juce::MathConstants<float>::twoPi;

    // Rounding just short of a full turn could give an index equal to the number of degrees; the
    // limit keeps it on the last sector.
    return juce::jlimit (0, degrees.size() - 1, (int) std::floor (angle / sectorAngle()));
}

bool ChordWheel::isInCentre (juce::Point<float> point) const
{
    return point.getDistanceFrom (centre()) < innerRadius();
}

juce::Colour ChordWheel::kindColour (int kind) const
{
    if (kind <= 0)
        return accent;

    return juce::Colour (kind == 1 ? chordWheelSecondKindColour : chordWheelThirdKindColour);
}

// Being selected wins over being hovered, so pointing at the selected sector does not change its
// fill.
juce::Colour ChordWheel::sectorFill (int index) const
{
    const auto kind = kindColour (degrees[index].kind);
    auto fill = index == selectedDegree ? kind : kind.darker (index == hoveredDegree ? 0.2f : 0.5f);

    if (dimFactor() < 1.0f)
        fill = fill.withBrightness (fill.getBrightness() * dimFactor());

    return fill;
}

// Centres a text block on the middle of the ring and returns its upper part; detailBox takes the
// rest. For outer radius 100 and 7 degrees, the block is 14.5 + 2 + 10 + 2 = 28.5 high and this
// box 16.5.
juce::Rectangle<float> ChordWheel::labelBox (int index) const
{
    const auto outer = outerRadius();
    const auto inner = innerRadius();
    const auto s = sectorAngle();
    const auto sizes = fontSizes();
    const auto middle = pointAt (((float) index + 0.5f) * s, (inner + outer) / 2.0f);
    // The first term is the straight distance between the sector's edges at mid-ring, less 5 %:
    // 144 * sin (25.7 degrees) * 0.95, about 59 px for outer radius 100 and 7 degrees. The ring's
    // thickness limits it for wide sectors. A single sector makes the sine practically 0, so the
    // minimum of 24 applies.
    const auto width = std::max (std::min ((inner + outer) * std::sin (s / 2.0f) * 0.95f, (outer - inner) * 1.6f), 24.0f);
    const auto blockHeight = (isLarge() ? sizes.label + 2.0f + sizes.detail : sizes.label) + 2.0f;
    const auto height = std::min (blockHeight, sizes.label + 2.0f);
    return { middle.x - width / 2.0f, middle.y - blockHeight / 2.0f, width, height };
}

juce::Rectangle<float> ChordWheel::detailBox (int index) const
{
    const auto sizes = fontSizes();
    const auto label = labelBox (index);
    // Must stay the same formula as in labelBox, since the two boxes share one block. On a wheel
    // that is not large the difference is 0 and this box is empty.
    const auto blockHeight = (isLarge() ? sizes.label + 2.0f + sizes.detail : sizes.label) + 2.0f;
    return { label.getX(), label.getBottom(), label.getWidth(), blockHeight - label.getHeight() };
}

// Selects bold under the same condition as paintSector, because the weight changes the text's
// width and so the height that fits.
float ChordWheel::labelHeight (int index) const
{
    const auto font = chordWheelFont (fontSizes().label, index == selectedDegree);
    return shrunkTextHeight (font, degrees[index].label, labelBox (index));
}

// Builds a ring piece whose straight sides run parallel to the sector's borders, so the gap is
// equally wide from the inside out.
juce::Path ChordWheel::sectorPath (int index) const
{
    const auto outer = outerRadius();
    const auto inner = innerRadius();
    const auto s = sectorAngle();
    // At most 2 px are taken from each side. The other term shrinks with the sector, so on narrow
    // ones the two insets cannot meet and turn the inner arc around.
    const auto gap = std::min (0.6f * inner * std::sin (s / 2.0f), 2.0f);
    // Turns the gap into an angle for each radius: 2 px is about 0.045 rad at radius 44 but 0.02
    // at 100. One angle for both arcs would make the gap widen outwards.
    const auto innerInset = std::asin (std::min (gap / inner, 1.0f));
    const auto outerInset = std::asin (std::min (gap / outer, 1.0f));
    const auto start = (float) index * s;
    const auto end = start + s;
    const auto c = centre();

    juce::Path path;
    path.addCentredArc (c.x, c.y, inner, inner, 0.0f, start + innerInset, end - innerInset, true);
    // Runs backwards from the sector's end and continues the same sub-path, so the sides become
    // straight joins. Running forwards would make them cross.
    path.addCentredArc (c.x, c.y, outer, outer, 0.0f, end - outerInset, start + outerInset, false);
    path.closeSubPath();
    return path;
}

// Lists the centre's lines in order of importance, since placedCentreLines drops them from the
// end. The title, or its sketching replacement, is always there. Sketch lines ignore the dimming,
// and they push out the other two lines.
std::vector<ChordWheel::CentreLine> ChordWheel::centreLineStyles() const
{
    const auto sizes = fontSizes();
    const auto f = dimFactor();
    std::vector<CentreLine> lines;

    lines.push_back ({ sketching ? juce::String ("sketching") : title, true, sizes.title,
                       juce::Colours::white.withAlpha (sketching ? 0.75f : 0.75f * f) });

    if (sketching)
        lines.push_back ({ sketchHint.isEmpty() ? juce::String ("click degrees") : sketchHint, true, sizes.detail,
                           accent.withAlpha (0.95f) });

    if (outsideKey && selectedDegree < 0 && ! sketching)
        lines.push_back ({ "outside the key", false, sizes.detail, juce::Colours::white.withAlpha (0.45f * f) });

    if (footer.isNotEmpty() && ! sketching)
        lines.push_back ({ footer, false, sizes.detail, accent.withAlpha (0.85f * f) });

    return lines;
}

// Stacks the lines around the centre and tries again with one fewer until each can be read. With
// outer radius 40 the room is 15.6, so three lines of 13 px are cut to 28.1 in total: the third
// gets about 2 px and is dropped, and the remaining two fit in 26.
std::vector<ChordWheel::PlacedLine> ChordWheel::placedCentreLines() const
{
    constexpr float margin = 2.0f, readableHeight = 8.0f;
    const auto c = centre();
    const auto room = innerRadius() - margin;
    const auto lineHeight = fontSizes().title + 2.0f;
    auto lines = centreLineStyles();

    while (! lines.empty())
    {
        std::vector<PlacedLine> placed;
        const auto blockHeight = std::min ((float) lines.size() * lineHeight, 2.0f * room * 0.9f);
        auto top = c.y - blockHeight / 2.0f;
        auto remaining = blockHeight;
        auto allReadable = true;

        for (const auto& line : lines)
        {
            const auto height = std::min (remaining, lineHeight);
            juce::Rectangle<float> box;

            // As wide as the circle is at the line's edge farthest from the centre.
            const auto reach = std::max (std::abs (top - c.y), std::abs (top + height - c.y));

            // At or beyond the room's radius the root would have no real width to give, so the box
            // stays empty. For outer radius 77 and three lines, the top one has a reach of 19.5 in
            // a room of 31.9, giving a half width of about 23 px.
            if (height > 0.0f && reach < room)
            {
                const auto halfWidth = std::sqrt (room * room - reach * reach) - margin;
                box = { c.x - halfWidth, top, 2.0f * std::max (halfWidth, 0.0f), height };
            }

            const auto font = chordWheelFont (line.height, line.bold);
            allReadable = allReadable && shrunkTextHeight (font, line.text, box) >= readableHeight;
            placed.push_back ({ line, box });
            top += height;
            remaining -= height;
        }

        // The last remaining line is returned even if it is too small to read, possibly with an
        // empty box that paintCentre skips.
        if (allReadable || lines.size() == 1)
            return placed;

        lines.pop_back();
    }

    return {};
}

juce::StringArray ChordWheel::centreLines() const
{
    juce::StringArray texts;

    for (const auto& placed : placedCentreLines())
        texts.add (placed.line.text);

    return texts;
}

std::vector<juce::Rectangle<float>> ChordWheel::centreLineBoxes() const
{
    std::vector<juce::Rectangle<float>> boxes;

    for (const auto& placed : placedCentreLines())
        boxes.push_back (placed.box);

    return boxes;
}

void ChordWheel::updateCursor()
{
    setMouseCursor (centreHovered || interactive ? juce::MouseCursor::PointingHandCursor
                                                 : juce::MouseCursor::NormalCursor);
}

// Tracks sector and centre separately, as they have different conditions: sectors react only on an
// interactive wheel, the centre does so regardless. Callbacks and repaints happen on a change, not
// on each move.
void ChordWheel::mouseMove (const juce::MouseEvent& event)
{
    const auto point = event.position;
    const auto degree = interactive ? degreeAt (point) : -1;

    if (degree != hoveredDegree)
    {
        // Stored before the callback, so a listener that reads getHoveredDegree() sees the new
        // value.
        hoveredDegree = degree;

        if (onHoverChange)
            onHoverChange (degree);

        repaint();
    }

    const auto inCentre = isInCentre (point);

    if (inCentre != centreHovered)
    {
        centreHovered = inCentre;
        updateCursor();
        repaint();
    }
}

void ChordWheel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredDegree >= 0)
    {
        hoveredDegree = -1;

        if (onHoverChange)
            onHoverChange (-1);

        repaint();
    }

    if (centreHovered)
    {
        centreHovered = false;
        repaint();
    }
}

// The order of the checks matters. A context press is handled first wherever it lands, then the
// centre, which also works on a wheel that is not interactive, and the sectors come last.
void ChordWheel::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu (event.getScreenPosition());
        return;
    }

    if (isInCentre (event.position))
    {
        if (onCentreClick)
            onCentreClick();
        return;
    }

    if (! interactive)
        return;

    const auto degree = degreeAt (event.position);

    if (degree >= 0 && onDegreeClick)
        onDegreeClick (degree, event.mods);
}

void ChordWheel::paint (juce::Graphics& g)
{
    if (! drawsAnything())
        return;

    for (int i = 0; i < degrees.size(); ++i)
        paintSector (g, i);

    paintCentre (g);
}

// The index must name an existing degree, which paint's loop ensures. The selected look replaces
// the hovered one, so a sector never gets both outlines.
void ChordWheel::paintSector (juce::Graphics& g, int index) const
{
    const auto f = dimFactor();
    const auto selected = index == selectedDegree;
    const auto path = sectorPath (index);

    g.setColour (sectorFill (index));
    g.fillPath (path);

    if (selected)
    {
        g.setColour (juce::Colours::white.withAlpha (0.85f * f));
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }
    else if (index == hoveredDegree)
    {
        g.setColour (juce::Colours::white.withAlpha (0.4f * f));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    const auto sizes = fontSizes();
    const auto& degree = degrees.getReference (index);

    g.setColour (juce::Colours::white.withAlpha ((selected ? 1.0f : 0.92f) * f));
    g.setFont (chordWheelFont (sizes.label, selected));
    drawTextShrinkingToFit (g, degree.label, labelBox (index), juce::Justification::centred);

    if (isLarge() && degree.detail.isNotEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha ((selected ? 0.95f : 0.75f) * f));
        g.setFont (chordWheelFont (sizes.detail, false));
        drawTextShrinkingToFit (g, degree.detail, detailBox (index), juce::Justification::centredTop);
    }
}

// The sketching look takes precedence over the hover look, and in neither state the disc is left
// undrawn, leaving just the text.
void ChordWheel::paintCentre (juce::Graphics& g) const
{
    const auto c = centre();
    const auto inner = innerRadius();
    const auto disc = juce::Rectangle<float> (2.0f * inner, 2.0f * inner).withCentre (c);

    if (sketching)
    {
        g.setColour (accent.withAlpha (0.22f));
        g.fillEllipse (disc);
        g.setColour (accent.withAlpha (0.9f));
        // Drawn 1 px inside the disc so that the 1.6 px stroke does not spill over the inner
        // radius towards the sectors.
        g.drawEllipse (disc.reduced (1.0f), 1.6f);
    }
    else if (centreHovered)
    {
        g.setColour (accent.withAlpha (0.1f));
        g.fillEllipse (disc);
        g.setColour (accent.withAlpha (0.4f));
        g.drawEllipse (disc, 1.0f);
    }

    for (const auto& [line, box] : placedCentreLines())
    {
        if (box.isEmpty())
            continue;

        g.setColour (line.colour);
        g.setFont (chordWheelFont (line.height, line.bold));
        drawTextShrinkingToFit (g, line.text, box, juce::Justification::centred);
    }
}
}
