/*
 * Draws a horizontal row of chips and turns clicks, keys and a context menu into callbacks, with
 * the chips' ids, labels, colours and states supplied by a model of optional functions. The ids
 * are fetched again for painting and input, then layOut turns them into rectangles, redoing the
 * work when its key changes. Painting and hit testing index those rectangles by position in the id
 * list, so layOut has to run first. Clicks and keys report to the model and leave the selection to
 * it, while a timer polls the model's state signature and repaints on a change. A separate button
 * paints itself with the chips' proportions.
 */
#include "Gui/Controls/ChipStrip.h"

#include "Gui/Controls/LabelAbbreviation.h"
#include "Gui/Lanes/LaneColours.h"
#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"
#include "Gui/Overlays/TutorialItem.h"
#include "Selkor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int chipStripMaximumCachedLabels = 255;
    constexpr float chipStripGroupSpacing = 12.0f;
    constexpr float chipStripPackedGap = 4.0f;
    // Applied after the width cap has been raised to at least this value, so a smaller cap cannot
    // narrow a packed chip; the final scaling to the strip's width still can.
    constexpr float chipStripPackedMinimumWidth = 84.0f;
    constexpr float chipStripMinimumWidth = 24.0f;
    // Total for both sides of a centred label. Layout and label fitting both use it, so changing
    // it in one place alone would make labels shorten in chips that were measured to hold them.
    constexpr float chipStripTextPadding = 18.0f;

    // Lane menu result ids.
    constexpr int chipStripMenuToggleHidden = 1;
    // Both ids are above zero because a JUCE popup menu reports 0 when it is dismissed without a
    // choice.
    constexpr int chipStripMenuSelect = 2;

    // Rows of the menu icon table.
    constexpr int chipStripIconShow = 19;
    constexpr int chipStripIconHide = 20;
    constexpr int chipStripIconSelect = 22;
    constexpr int chipStripIconEditor = 29;

    const juce::Colour chipStripSelectedBody { 0xff2a2a2a };

    /** The sizes everything in a strip of one height derives from. */
    struct ChipStripMetrics
    {
        // A strip 24 high gives chips of 20, a font of 14, a dot of 8 and an allowance of 16. At
        // 16 high the dot is 4 and the allowance 12; just below that the dot falls under 4 and its
        // allowance becomes 0, leaving the room to the text.
        explicit ChipStripMetrics (float stripHeight)
            : chipHeight (std::max (stripHeight - 4.0f, 0.0f)),
              fontHeight (std::min (14.0f, chipHeight - 4.0f)),
              dotSize (std::min (chipHeight - 8.0f, 8.0f)),
              dotAllowance (dotSize >= 4.0f ? dotSize + 8.0f : 0.0f)
        {
        }

        // Members initialise in this order, and the later ones are computed from the earlier ones,
        // so reordering the declaration would read values that are not set yet.
        float chipHeight, fontHeight, dotSize, dotAllowance;
    };

    // The floor matters for strips less than 9 high, where the computed font height drops below 1
    // and can turn negative.
    juce::Font chipStripFontOfHeight (float height)
    {
        return juce::Font (std::max (height, 1.0f));
    }
}

namespace Gui
{
ChipStrip::ChipStrip (Model stripModel)
    : model (std::move (stripModel))
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (true);
    setTitle ("Lane chips");
    // Ten polls a second let the strip follow model changes that nobody announces to it; see
    // timerCallback.
    startTimerHz (10);
}

ChipStrip::~ChipStrip() = default;

void ChipStrip::setPackedLayout (bool packed)
{
    // A repaint is enough here: the flag is part of the layout key, so the next layOut notices the
    // change and rebuilds the rectangles.
    packedLayout = packed;
    repaint();
}

void ChipStrip::setMaxChipWidth (float maximumWidth)
{
    maxChipWidth = maximumWidth;
    repaint();
}

juce::Array<int> ChipStrip::currentIds() const
{
    return model.chipIds != nullptr ? model.chipIds() : juce::Array<int>();
}

juce::String ChipStrip::labelOf (int id) const
{
    return model.chipLabel != nullptr ? model.chipLabel (id) : juce::String (id);
}

int ChipStrip::groupOf (int id) const
{
    return model.chipGroup != nullptr ? model.chipGroup (id) : 0;
}

// A missing, zero or negative weight counts as 1. Weights between 0 and 1 pass through here but
// are raised to 1 when layOut computes widths, so a weight can widen a chip but not narrow it.
float ChipStrip::weightOf (int id) const
{
    const auto weight = model.chipWidthWeight != nullptr ? model.chipWidthWeight (id) : 1.0f;
    return weight > 0.0f ? weight : 1.0f;
}

bool ChipStrip::isSelected (int id) const
{
    return model.isChipSelected != nullptr && model.isChipSelected (id);
}

bool ChipStrip::isHidden (int id) const
{
    return model.isChipHidden != nullptr && model.isChipHidden (id);
}

juce::Font ChipStrip::stripFont() const
{
    return chipStripFontOfHeight (ChipStripMetrics ((float) getHeight()).fontHeight);
}

// The reference is to the cached vector itself, which a later layOut with a different key clears
// and refills; do not hold it across calls that may lay out again.
const std::vector<juce::Rectangle<float>>& ChipStrip::chipBounds()
{
    layOut (currentIds());
    return chipRectangles;
}

void ChipStrip::layOut (const juce::Array<int>& ids)
{
    // Everything the rectangles depend on goes into the key, so an unchanged strip never
    // measures text again.
    auto key = juce::String (getWidth()) + " " + juce::String (getHeight()) + " " + juce::String ((int) packedLayout)
             + " " + juce::String (maxChipWidth);

    for (const auto id : ids)
        key << "\n" << id << " " << groupOf (id) << " " << weightOf (id) << " " << labelOf (id);

    if (key == layoutKey)
        return;

    layoutKey = key;
    // Cached labels are keyed by text and width but not by font size, so they must go when the
    // strip's height, and with it the font, changes.
    labelCache.clear();
    chipRectangles.clear();
    ++layoutGeneration;

    const auto count = ids.size();

    if (count == 0)
        return;

    const ChipStripMetrics metrics ((float) getHeight());
    const auto font = chipStripFontOfHeight (metrics.fontHeight);

    // Leaves a margin of 2 at either end of the strip.
    const auto usable = std::max ((float) getWidth() - 4.0f, 0.0f);
    // Counts neighbours whose groups differ, not distinct groups: groups 0, 0, 1, 0 make two
    // changes, and spacing is reserved for both.
    int groupChanges = 0;

    for (int i = 1; i < count; ++i)
        if (groupOf (ids[i - 1]) != groupOf (ids[i]))
            ++groupChanges;

    std::vector<juce::StringArray> ladders;
    int longestLadder = 1;

    for (const auto id : ids)
    {
        auto ladder = selkor::abbreviationLadder (labelOf (id), selkor::AbbreviationMode::plain);

        // Guarantees at least one form, since the width loop indexes the ladder with size - 1.
        if (ladder.isEmpty())
            ladder.add ({});

        longestLadder = std::max (longestLadder, ladder.size());
        ladders.push_back (ladder);
    }

    // Fixed spacing comes off before chips share the rest. A strip 400 wide with three chips and
    // one group change has 396 usable and a spread of 384; packed, two gaps of 4 leave a budget of
    // 376.
    const auto spread = std::max (usable - chipStripGroupSpacing * (float) groupChanges, 1.0f);
    const auto budget = packedLayout ? std::max (spread - chipStripPackedGap * (float) (count - 1), 1.0f) : spread;
    // Zero here means no cap. In the packed layout a cap of 60 becomes 84, so that the cap applied
    // last cannot undo the packed minimum.
    const auto widest = maxChipWidth > 0.0f ? std::max (maxChipWidth, packedLayout ? chipStripPackedMinimumWidth : 0.0f)
                                            : 0.0f;

    std::vector<float> widths ((size_t) count);
    float sum = 0.0f;

    // Shorten every label one more step at a time until the row fits; the last step's widths
    // stand when even the shortest forms do not.
    for (int step = 0; step < longestLadder; ++step)
    {
        sum = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            const auto& ladder = ladders[(size_t) i];
            // A label that runs out of shorter forms stays at its last one while longer ladders go
            // on shrinking.
            const auto& text = ladder[std::min (step, ladder.size() - 1)];
            // With a strip 24 high, a text 40 wide and weight 1, the width is 16 + 40 + 18 = 74,
            // raised to 84 when packed; weight 2 gives 148. The weight multiplies the padding and
            // dot as well as the text.
            auto width = std::max (weightOf (ids[i]), 1.0f)
                       * (metrics.dotAllowance + font.getStringWidthFloat (text) + chipStripTextPadding);
            width = std::max (width, chipStripMinimumWidth);

            if (packedLayout)
                width = std::max (width, chipStripPackedMinimumWidth);

            if (widest > 0.0f)
                width = std::min (width, widest);

            widths[(size_t) i] = width;
            sum += width;
        }

        // With a budget of 376, a first step totalling 420 is rejected and a second totalling 360
        // is kept, so labels are shortened no further than the row needs.
        if (sum <= budget)
            break;
    }

    float lead = 0.0f, gap = 0.0f;

    // Packed chips keep a fixed gap and leave spare room at the right end. Otherwise the spare
    // room is split evenly before, between and after the chips: a spread of 384 with three chips
    // totalling 304 leaves 80, so four spaces of 20.
    if (packedLayout)
        gap = chipStripPackedGap;
    else if (spread > sum)
        lead = gap = (spread - sum) / (float) (count + 1);

    // Last resort when the shortest forms are still too wide: a total of 400 in a budget of 320
    // scales by 0.8, taking a chip of 84 to 67.2. This runs after the minimum widths, so those no
    // longer hold.
    const auto scale = sum > budget ? budget / sum : 1.0f;
    auto x = 2.0f + lead;

    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && groupOf (ids[i - 1]) != groupOf (ids[i]))
            x += chipStripGroupSpacing;

        const auto width = std::max (widths[(size_t) i] * scale, 1.0f);
        chipRectangles.emplace_back (x, 2.0f, width, metrics.chipHeight);
        x += width + gap;
    }
}

int ChipStrip::indexAtX (int x)
{
    const auto& bounds = chipBounds();
    const auto position = (float) x;

    // The right edge is exclusive, so touching chips do not both claim a position, and a position
    // in a gap or margin gives -1.
    for (size_t i = 0; i < bounds.size(); ++i)
        if (position >= bounds[i].getX() && position < bounds[i].getRight())
            return (int) i;

    return -1;
}

bool ChipStrip::chipAtX (int x, int& id, juce::Rectangle<int>& bounds)
{
    const auto ids = currentIds();
    layOut (ids);
    const auto index = indexAtX (x);

    // indexAtX asks the model for its ids again, so its answer is checked against the list fetched
    // here before being used as an index into it.
    if (index < 0 || index >= ids.size())
        return false;

    // The two output arguments are written only on success; on a miss the caller's values stay as
    // they were.
    id = ids[index];
    bounds = chipRectangles[(size_t) index].toNearestInt();
    return true;
}

juce::String ChipStrip::fittedLabel (const juce::String& label, float width)
{
    const auto key = label + "\n" + juce::String (width);

    if (const auto found = labelCache.find (key); found != labelCache.end())
        return found->second;

    // Drops the whole cache instead of single entries, which bounds its growth at the cost of
    // fitting the visible labels again.
    if ((int) labelCache.size() > chipStripMaximumCachedLabels)
        labelCache.clear();

    const auto font = stripFont();
    const auto fitted = selkor::abbreviateToFit (label, [&font, width] (const juce::String& candidate)
    {
        // A chip laid out at its natural width leaves exactly the text plus padding, so the extra
        // 0.5 keeps float rounding from shortening a label that fits.
        return font.getStringWidthFloat (candidate) + chipStripTextPadding <= width + 0.5f;
    }, selkor::AbbreviationMode::plain);

    labelCache[key] = fitted;
    return fitted;
}

// Rounds the nominal 1.2 to whole physical pixels, at least one, and converts back to logical
// units. At scale 1.5, 1.8 rounds to 2 pixels, giving about 1.33; at scale 2, 2.4 rounds to 2,
// giving 1.0.
float ChipStrip::focusOutlineThickness (float pixelScale)
{
    if (pixelScale <= 0.0f)
        return 1.2f;

    return std::max (1.0f, (float) juce::roundToInt (1.2f * pixelScale)) / pixelScale;
}

// Draws the body, border and dot, and returns the area left for the label, which the caller draws.
// The chip's own height is not used for the dot: its size comes from the strip height, as in
// layOut.
juce::Rectangle<float> ChipStrip::paintChip (juce::Graphics& g, juce::Rectangle<float> chip, float stripHeight,
                                             juce::Colour colour, juce::Colour selectedColour, bool selected,
                                             bool hovered, bool hidden, bool expanded)
{
    namespace palette = selkor::palette;

    auto fill = selected ? chipStripSelectedBody.overlaidWith (selectedColour.withAlpha (expanded ? 0.38f : 0.22f))
                         : palette::surfaceChip;

    if (hovered && ! hidden)
        fill = fill.brighter (selected ? 0.15f : 0.3f);

    if (hidden)
        fill = fill.withMultipliedAlpha (0.5f);

    const juce::Rectangle<float> inset (chip.getX() + 1.0f, chip.getY() + 1.0f,
                                        std::max (chip.getWidth() - 2.0f, 0.0f), std::max (chip.getHeight() - 2.0f, 0.0f));

    if (inset.getWidth() > 0.0f && inset.getHeight() > 0.0f)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (inset, 3.0f);
    }

    g.setColour (selected ? selectedColour.withAlpha (hidden ? 0.4f : 1.0f)
                          : palette::outline.withAlpha (hidden ? 0.5f : 1.0f));

    // A stroke is centred on its path, so moving the thicker border in by 0.5 keeps its outer edge
    // where the thin one's is and grows it inwards.
    if (expanded)
        g.drawRoundedRectangle (inset.reduced (0.5f), 3.0f, 2.0f);
    else
        g.drawRoundedRectangle (inset, 3.0f, 1.0f);

    const ChipStripMetrics metrics (stripHeight);

    // A narrow chip gives up its dot so the label can use the full width; with an allowance of 16
    // that happens at 40 or less.
    if (metrics.dotSize < 4.0f || chip.getWidth() <= metrics.dotAllowance + 24.0f)
        return chip;

    // With a dot of 8 and an allowance of 16, the dot covers 5 to 13 from the chip's left edge,
    // and the glow of 2 around it still ends before the text starts at 16.
    const juce::Rectangle<float> dot (chip.getX() + 5.0f, inset.getCentreY() - metrics.dotSize / 2.0f,
                                      metrics.dotSize, metrics.dotSize);

    if (selected && ! hidden)
    {
        g.setColour (selectedColour.withAlpha (0.35f));
        g.fillEllipse (dot.expanded (2.0f));
        selkor::drawLedDot (g, dot.getX(), dot.getY(), dot.getWidth(), dot.getHeight(), selectedColour, false);
    }
    else
    {
        g.setColour (colour.withMultipliedBrightness (0.45f).withAlpha (hidden ? 0.25f : 0.7f));
        g.fillEllipse (dot);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawEllipse (dot, 1.0f);
    }

    return chip.withTrimmedLeft (std::min (metrics.dotAllowance, chip.getWidth()));
}

void ChipStrip::paint (juce::Graphics& g)
{
    const auto ids = currentIds();

    if (ids.isEmpty())
        return;

    // Must use the same ids as the loop below, which reads one rectangle per id without a range
    // check.
    layOut (ids);
    const auto font = stripFont();
    g.setFont (font);

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto id = ids[i];
        const auto& chip = chipRectangles[(size_t) i];

        if (i > 0 && groupOf (ids[i - 1]) != groupOf (id))
        {
            const auto& previous = chipRectangles[(size_t) i - 1];
            const auto dividerX = (int) ((previous.getRight() + chip.getX()) / 2.0f);
            g.setColour (selkor::palette::grey.withAlpha (0.5f));
            g.drawVerticalLine (dividerX, chip.getY() + 1.0f, chip.getBottom() - 1.0f);
        }

        const auto selected = isSelected (id);
        const auto hidden = isHidden (id);
        const auto dimmed = model.isChipDimmed != nullptr && model.isChipDimmed (id);
        // Expansion counts only for a selected chip, whatever the model answers for the others.
        const auto expanded = selected && model.isChipExpanded != nullptr && model.isChipExpanded (id);
        const auto colour = model.chipColour != nullptr ? model.chipColour (id) : selkor::palette::accent;
        const auto selectedColour = model.chipSelectedColour != nullptr ? model.chipSelectedColour (id) : colour;

        const auto textArea = paintChip (g, chip, (float) getHeight(), colour, selectedColour, selected,
                                         i == hoveredIndex, hidden, expanded);

        // Hidden takes precedence over dimmed when both apply.
        const auto alpha = hidden ? 0.45f : (dimmed ? 0.35f : 1.0f);
        g.setColour ((selected ? selkor::palette::white : selkor::palette::accent).withAlpha (alpha));
        const auto text = fittedLabel (labelOf (id), textArea.getWidth());
        g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centred, 1);

        if (hidden)
        {
            // The strike-through follows the shortened text, not the full label, and stays 4 short
            // of the text area; it reuses the text's colour, still set on the graphics context.
            const auto length = std::min (font.getStringWidthFloat (text), textArea.getWidth() - 4.0f);

            if (length > 0.0f)
                g.fillRect (juce::Rectangle<float> (length, 1.0f).withCentre (textArea.getCentre()));
        }
    }

    if (! hasKeyboardFocus (false))
        return;

    const auto& focusChip = chipRectangles[(size_t) focusChipIndex (ids)];

    if (focusChip.getWidth() > 2.0f && focusChip.getHeight() > 2.0f)
    {
        g.setColour (selkor::palette::accent);
        g.drawRoundedRectangle (focusChip.reduced (1.0f), 2.0f,
                                focusOutlineThickness (g.getInternalContext().getPhysicalPixelScaleFactor()));
    }
}

// The arrow keys' position wins while it is within the list; otherwise the first selected chip is
// used, then the first chip. An empty list also gives 0, so callers must rule that out before
// indexing.
int ChipStrip::focusChipIndex (const juce::Array<int>& ids) const
{
    if (juce::isPositiveAndBelow (focusIndex, ids.size()))
        return focusIndex;

    for (int i = 0; i < ids.size(); ++i)
        if (isSelected (ids[i]))
            return i;

    return 0;
}

void ChipStrip::setHoveredIndex (int index)
{
    // Mouse moves within one chip arrive in quick succession; returning here avoids a repaint for
    // each of them.
    if (index == hoveredIndex)
        return;

    hoveredIndex = index;
    repaint();
}

void ChipStrip::mouseMove (const juce::MouseEvent& event)
{
    setHoveredIndex (indexAtX (event.x));
}

void ChipStrip::mouseEnter (const juce::MouseEvent& event)
{
    setHoveredIndex (indexAtX (event.x));
}

void ChipStrip::mouseExit (const juce::MouseEvent&)
{
    setHoveredIndex (-1);
}

void ChipStrip::mouseDown (const juce::MouseEvent& event)
{
    // Only x decides: the chips fill the strip's height.
    int id = 0;
    juce::Rectangle<int> bounds;

    if (! chipAtX (event.x, id, bounds))
        return;

    // A context handler takes the click outright. Failing that, the built-in menu opens if hiding
    // is supported, and with neither a right-click falls through and acts as an ordinary click.
    if (event.mods.isPopupMenu())
    {
        if (model.onChipContextClick != nullptr)
        {
            model.onChipContextClick (id);
            return;
        }

        if (model.onChipHiddenToggled != nullptr)
        {
            showLaneMenu (id);
            return;
        }
    }

    if (model.onChipClicked != nullptr)
        model.onChipClicked (id);

    repaint();
}

void ChipStrip::showLaneMenu (int id)
{
    juce::PopupMenu menu;

    if (model.onChipClicked != nullptr)
    {
        // A selected chip normally gets a disabled "Select" item. If the model supplies a text for
        // it, the item is enabled under that text instead, and choosing it calls onChipClicked
        // again.
        const auto selected = isSelected (id);
        const auto selectedText = selected && model.selectedChipMenuText != nullptr ? model.selectedChipMenuText (id)
                                                                                     : juce::String();

        if (selectedText.isNotEmpty())
            selkor::menu::addItem (menu, chipStripMenuSelect, selectedText, chipStripIconEditor, true);
        else
            selkor::menu::addItem (menu, chipStripMenuSelect,
                                   "Select " + (model.chipLabel != nullptr ? model.chipLabel (id) : juce::String ("lane")),
                                   chipStripIconSelect, ! selected);

        menu.addSeparator();
    }

    // What the menu offers is what the toggle reports, even if the state moves while it is open.
    const auto wasHidden = isHidden (id);
    selkor::menu::addItem (menu, chipStripMenuToggleHidden, wasHidden ? "Unhide lane" : "Hide lane",
                           wasHidden ? chipStripIconShow : chipStripIconHide, true);

    Gui::addTutorialItem (menu, *this, juce::Desktop::getMousePosition());

    selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (this), selkor::menu::Trigger::contextClick,
                        [safeThis = juce::Component::SafePointer<ChipStrip> (this), id, wasHidden] (int result)
                        {
                            // The result arrives through a callback, by which time the strip may
                            // have been deleted; the safe pointer is then null and the choice is
                            // dropped.
                            if (safeThis == nullptr)
                                return;

                            auto& chipModel = safeThis->model;

                            if (result == chipStripMenuToggleHidden && chipModel.onChipHiddenToggled != nullptr)
                            {
                                chipModel.onChipHiddenToggled (id, wasHidden);
                                safeThis->repaint();
                            }
                            else if (result == chipStripMenuSelect && chipModel.onChipClicked != nullptr)
                            {
                                chipModel.onChipClicked (id);
                                safeThis->repaint();
                            }
                        });
}

bool ChipStrip::keyPressed (const juce::KeyPress& key)
{
    const auto ids = currentIds();

    // Returning false leaves the key to other components; this also keeps the index arithmetic
    // below from dividing by zero.
    if (ids.isEmpty())
        return false;

    if (key == juce::KeyPress::escapeKey)
    {
        giveAwayKeyboardFocus();
        return true;
    }

    const auto current = focusChipIndex (ids);

    if (key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey)
    {
        const auto step = key == juce::KeyPress::leftKey ? -1 : 1;
        // Adding the size before the remainder wraps leftwards without a negative index: from chip
        // 0 of 5, (0 - 1 + 5) % 5 gives 4. This moves only the outline; return or space activates
        // the chip.
        focusIndex = (current + step + ids.size()) % ids.size();
        repaint();
        return true;
    }

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        if (model.onChipClicked != nullptr)
            model.onChipClicked (ids[current]);

        repaint();
        return true;
    }

    return false;
}

void ChipStrip::focusGained (FocusChangeType)
{
    // Forgets the earlier arrow-key position, so the outline starts from the selected chip when
    // focus returns.
    focusIndex = -1;
    repaint();
}

void ChipStrip::focusLost (FocusChangeType)
{
    repaint();
}

void ChipStrip::lookAndFeelChanged()
{
    // The key holds nothing about the typeface, so it has to be emptied for the next layOut to
    // measure text again; a built key contains the width and height and cannot equal an empty one.
    layoutKey.clear();
    labelCache.clear();
}

// Compares the model's signature with the last one seen. The new one is stored before
// onStateChanged runs, so one change is reported once. Without a signature function the value is
// always empty and changes go unnoticed here.
void ChipStrip::timerCallback()
{
    const auto signature = model.stateSignature != nullptr ? model.stateSignature() : juce::String();

    if (signature == lastSignature)
        return;

    lastSignature = signature;
    repaint();

    if (model.onStateChanged != nullptr)
        model.onStateChanged();
}

//==============================================================================
ChipActionButton::ChipActionButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

// Repeats the strip's chip geometry inside the button. At 60 by 24 the body is 54 by 18 and starts
// at 3, 3, the plus sign spans 7 to 15 across, and the text area runs from 18 to 58.
void ChipActionButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    namespace palette = selkor::palette;

    const auto bounds = getLocalBounds().toFloat();
    const auto x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const juce::Rectangle<float> inner (x + 3.0f, y + 3.0f, std::max (std::max (w - 4.0f, 0.0f) - 2.0f, 0.0f),
                                        std::max (std::max (h - 4.0f, 0.0f) - 2.0f, 0.0f));

    if (inner.getWidth() <= 0.0f || inner.getHeight() <= 0.0f)
        return;

    const auto enabled = isEnabled();
    const auto alpha = enabled ? 1.0f : 0.35f;
    auto fill = findColour (juce::TextButton::buttonColourId);

    // While hovered, pressing lowers the brightening from 0.3 to 0.1, which is what makes the
    // press visible. A disabled button ignores both states and is faded through alpha.
    if (enabled && shouldDrawButtonAsHighlighted)
        fill = palette::surfaceChip.brighter (shouldDrawButtonAsDown ? 0.1f : 0.3f);
    else if (enabled && shouldDrawButtonAsDown)
        fill = palette::surfaceChip.brighter (0.1f);

    g.setColour (fill.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (inner, 3.0f);
    g.setColour (palette::outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (inner, 3.0f, 1.0f);

    const auto textColour = findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (alpha);
    const auto chipHeight = std::max (h - 4.0f, 0.0f);
    const auto glyphSize = std::min (chipHeight - 8.0f, 8.0f);
    auto textLeft = x + 2.0f;

    g.setColour (textColour);

    // Below a height of 16 the plus sign would be smaller than 4, so it is left out and the text
    // takes its room.
    if (glyphSize >= 4.0f)
    {
        const juce::Point<float> centre (x + 7.0f + glyphSize / 2.0f, inner.getCentreY());
        const auto half = glyphSize / 2.0f;
        g.drawLine (centre.x - half, centre.y, centre.x + half, centre.y, 1.5f);
        g.drawLine (centre.x, centre.y - half, centre.x, centre.y + half, 1.5f);
        textLeft = x + 2.0f + glyphSize + 8.0f;
    }

    const auto textRight = x + 2.0f + std::max (w - 4.0f, 0.0f);
    const auto textWidth = std::max (textRight - textLeft, 0.0f);
    const auto font = chipStripFontOfHeight (std::min (14.0f, chipHeight - 4.0f));
    // Fitted again on each paint, without the strip's label cache, using the same padding and
    // rounding slack as fittedLabel.
    const auto text = selkor::abbreviateToFit (getButtonText(), [&font, textWidth] (const juce::String& candidate)
    {
        return font.getStringWidthFloat (candidate) + chipStripTextPadding <= textWidth + 0.5f;
    }, selkor::AbbreviationMode::plain);

    g.setFont (font);
    g.drawFittedText (text, juce::Rectangle<float> (textLeft, y + 2.0f, textWidth, chipHeight).toNearestInt(),
                      juce::Justification::centred, 1);
}
}
