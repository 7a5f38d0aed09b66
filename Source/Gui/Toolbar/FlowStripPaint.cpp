/*
 * Draws the strip in its full or compact form from state kept elsewhere in the class: light
 * levels, row flags, route tokens, hover and current row are only read here. paint() settles the
 * layout, then hands over to one of the two forms, which take their geometry from stageArea() and
 * share rowColour(), paintTokens() and paintKeepBox(). A light is a level above 0 that becomes the
 * alpha of a filled circle under a permanent outline. A row whose routing summary is not empty
 * counts as warned: its SEND light is struck through and the summary replaces the route text.
 */
#include "Gui/Toolbar/FlowStrip.h"

#include "Gui/Controls/FittedText.h"
#include "SelkorEngine.h"

namespace Gui
{
namespace
{
    const juce::Colour flowPaintMutedGrey { 0xFF808080 };
    const juce::Colour flowPaintLight { 0xFFFFB000 };
    const juce::Colour flowPaintCaption = juce::Colour (0xFF808080).withAlpha (0.7f);
    const juce::Colour flowPaintBright { 0xFF9A9A9A };
    const juce::Colour flowPaintWarning = juce::Colour (0xFF808080).withAlpha (0.8f);
    const juce::Colour flowPaintHover = juce::Colours::white.withAlpha (0.05f);
    const juce::Colour flowPaintDeviceA { 0xFFFF0000 };
    const juce::Colour flowPaintDeviceB { 0xFF6C6CFF };

    // These three arrays are indexed by Row, Stage and Row, so their order must follow the enums.
    // The first caption is empty because the NAME column has no heading.
    const char* const flowPaintKeys[] { "melodic", "rhythm", "chord" };
    const char* const flowPaintCaptions[] { "", "STYLE", "RECEIVE", "WRITE", "VARY", "KEEP", "SEND" };
    const char* const flowPaintLetters[] { "M", "R", "C" };

    // The size is fixed at 10 by 10 whatever the cell measures; only the position depends on it. A
    // cell at x 100 with width 41 puts the light's left edge at 100 + 20 - 5 = 115.
    juce::Rectangle<float> flowPaintLightIn (juce::Rectangle<int> cell)
    {
        return { (float) (cell.getX() + cell.getWidth() / 2 - 5), (float) (cell.getY() + cell.getHeight() / 2 - 5), 10.0f, 10.0f };
    }

    // Sits at the left of the cell rather than its centre, to leave room for the route text. It
    // covers x + 6 to x + 15, and paintFull() starts the text at x + 21.
    juce::Rectangle<float> flowPaintSendLightIn (juce::Rectangle<int> cell)
    {
        return { (float) cell.getX() + 6.0f, (float) cell.getCentreY() - 4.5f, 9.0f, 9.0f };
    }

    void flowPaintSlash (juce::Graphics& g, juce::Rectangle<float> r)
    {
        g.setColour (flowPaintWarning);
        g.drawLine (r.getX(), r.getBottom(), r.getRight(), r.getY(), 1.0f);
    }

    // The appended character is a heart, set off by a space.
    juce::String flowPaintKeepText (const juce::String& text, bool favourite)
    {
        return favourite ? text + " " + juce::String::charToString (0x2665) : text;
    }
}

juce::Colour FlowStrip::rowColour (int row) const
{
    const auto partBit = roleBitOf (row);
    // The melodic part borrows a device colour, red or blue depending on melodicVariant, so its
    // row and the tokens of that device look alike.
    auto colour = row == melodic ? (melodicVariant ? flowPaintDeviceB : flowPaintDeviceA)
                  : row == rhythm ? juce::Colour::fromHSL (0.3472222f, 0.82f, 0.316f, 1.0f)
                                  : juce::Colour (0xFFA563F0);

    // Mute is tested before the role, so a muted part outside the bond role shows the plain grey
    // and is not darkened as well.
    if (rows[(size_t) row].muted)
        return flowPaintMutedGrey;

    // Role bits of 0 mean no restriction, so nothing is darkened. With bits 3 (chord 1 and melodic
    // 2) the rhythm row, bit 4, falls to 35 % of its brightness.
    if (roleBits != 0 && (roleBits & partBit) == 0)
        colour = colour.withBrightness (colour.getBrightness() * 0.35f);

    return colour;
}

void FlowStrip::paint (juce::Graphics& g)
{
    // Widths are computed lazily, so a dirty layout has to be settled before either form works
    // with the cells.
    ensureLayout();

    if (compact)
        paintCompact (g);
    else
        paintFull (g);
}

// Writes the melodic route token by token, so that device A and device B can have different
// colours on one line. It reads the melodic row's mute and role directly, so it suits that row
// only.
void FlowStrip::paintTokens (juce::Graphics& g, juce::Rectangle<int> area, const juce::Font& font, float alpha)
{
    const auto& state = rows[melodic];
    const auto outsideRole = roleBits != 0 && (roleBits & roleBitOf (melodic)) == 0;
    auto x = area.getX();
    g.setFont (font);

    for (const auto& token : tokens)
    {
        // The area limits where a token may start, not where it ends: one that begins inside is
        // drawn at its full width.
        if (x >= area.getRight())
            break;

        auto colour = token.device == 0 ? flowPaintDeviceA : (token.device == 1 ? flowPaintDeviceB : flowPaintBright);

        if (state.muted)
            colour = flowPaintMutedGrey;
        else if (outsideRole)
            colour = colour.withBrightness (colour.getBrightness() * 0.35f);

        // The width is rounded up and the drawing box is one pixel wider, so rounding does not cut
        // the last glyph. A token 17.2 wide counts as 18, is drawn in 19, and the next one starts
        // 23 further right.
        const auto width = (int) std::ceil (font.getStringWidthFloat (token.text));
        g.setColour (colour.withMultipliedAlpha (alpha));
        g.drawText (token.text, x, area.getY(), width + 1, area.getHeight(), juce::Justification::centredLeft, false);
        x += width + 5;
    }
}

// Shared by both forms. The dim factor scales flash, frame and text alike: a flash of 0.8 with dim
// 0.35 fills the box at 0.8 * 0.5 * 0.35 = 0.14.
void FlowStrip::paintKeepBox (juce::Graphics& g, juce::Rectangle<float> box, float dim)
{
    if (keepFlash > 0.0f)
    {
        g.setColour (flowPaintLight.withAlpha (keepFlash * 0.5f * dim));
        g.fillRoundedRectangle (box, 3.0f);
    }

    g.setColour ((hoveredStage == keep ? flowPaintBright : flowPaintCaption).withMultipliedAlpha (dim));
    g.drawRoundedRectangle (box, 3.0f, 1.0f);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    g.setColour (flowPaintBright.withMultipliedAlpha (dim));
    g.drawText (flowPaintKeepText (keepText, keepFavourite), box.toNearestInt(), juce::Justification::centred, true);
}

void FlowStrip::paintFull (juce::Graphics& g)
{
    const juce::Font small (11.0f);
    const juce::Font boldName (12.0f, juce::Font::bold);
    const auto allWarn = allRowsWarn();
    // Applies to what the rows have in common, the RECEIVE light and the KEEP box; the rows
    // themselves fade through their own alphas below.
    const auto dim = allWarn ? 0.35f : 1.0f;

    g.setFont (small);

    for (int stage = style; stage < numStages; ++stage)
    {
        // Row 0 is asked only for the column's x and width; the caption line itself is fixed at
        // the top 14 pixels.
        const auto cell = stageArea (0, stage);
        g.setColour (hoveredStage == stage ? flowPaintBright : flowPaintCaption);
        g.drawText (flowPaintCaptions[stage], cell.getX(), 0, cell.getWidth(), 14, juce::Justification::centred, true);
    }

    // KEEP is one box for the three rows, so its cell is fetched once and the connectors of every
    // row bend toward its middle.
    const auto keepCell = stageArea (0, keep);
    const auto keepMiddle = (float) keepCell.getCentreY();

    for (int row = 0; row < numRows; ++row)
    {
        const auto& state = rows[(size_t) row];
        const auto partBit = roleBitOf (row);
        const auto inRole = roleBits == 0 || (roleBits & partBit) != 0;
        // Quiet means muted, or not sent here although the part belongs to the role. A part that
        // is merely outside the role is faint but not quiet: it keeps its row alpha, as
        // rowColour() has already darkened it.
        const auto quiet = state.muted || (state.notSentHere && inRole);
        const auto faint = quiet || ! inRole;
        const auto rowAlpha = quiet ? 0.35f : (row == current ? 1.0f : 0.75f);
        const auto outlineAlpha = faint ? 0.12f : 0.3f;
        // Gives outlines of 0.6 for the current row, 0.45 for another one and 0.21 for a quiet
        // one.
        const auto lightAlpha = juce::jmax (0.6f * rowAlpha, outlineAlpha);
        const auto warned = rowWarned (row);
        const auto colour = rowColour (row);
        const auto connector = flowPaintCaption.withMultipliedAlpha (quiet ? 0.35f : 1.0f);

        const auto nameCell = stageArea (row, name);
        g.setFont (boldName);
        g.setColour (colour.withMultipliedAlpha (rowAlpha));
        g.drawText (flowPaintKeys[row], nameCell.reduced (2, 0), juce::Justification::centredLeft, true);

        const auto styleCell = stageArea (row, style);
        g.setFont (small);
        // At flash 1 the text has the pure part colour at full alpha; as the flash fades it drifts
        // to grey and settles at the row's alpha. Faint rows ignore the flash.
        g.setColour (faint ? flowPaintCaption.withMultipliedAlpha (0.5f)
                           : colour.interpolatedWith (flowPaintBright, 1.0f - state.styleFlash)
                                 .withAlpha (juce::jmax (state.styleFlash, rowAlpha)));
        g.drawText (state.styleText, styleCell.reduced (2, 0), juce::Justification::centredLeft, true);

        // Needed for rows without a RECEIVE light too, because its right edge is where the row's
        // connectors begin.
        const auto receiveLightArea = flowPaintLightIn (stageArea (row, receive));

        if (row == melodic)
        {
            if (receiveLight > 0.0f)
            {
                g.setColour (flowPaintLight.withAlpha (receiveLight * dim));
                g.fillEllipse (receiveLightArea);
            }

            // Ignored input shows only once the light for taken input is out. It brightens the
            // outline instead of filling it, and the floor of 0.55 keeps it readable until the
            // level reaches 0.
            const auto ignoredOnly = ignoredLight > 0.0f && receiveLight <= 0.0f;
            g.setColour (flowPaintLight.withAlpha (dim * (ignoredOnly ? juce::jmax (ignoredLight, 0.55f)
                                                                      : juce::jmax (0.6f * rowAlpha, 0.3f))));
            g.drawEllipse (receiveLightArea, ignoredLight > 0.35f && receiveLight <= 0.0f ? 1.5f : 1.0f);

            if (bondIgnoredLight > 0.0f)
            {
                // A dot of 4.2 pixels moved 4.5 right and 4.5 up, so it sits on the light's upper
                // right corner. It skips the dim factor and stays at 0.6 or more while its level
                // lasts.
                const auto badge = receiveLightArea.withSizeKeepingCentre (receiveLightArea.getWidth() * 0.42f,
                                                                             receiveLightArea.getHeight() * 0.42f)
                                       .translated (receiveLightArea.getWidth() * 0.45f, -receiveLightArea.getHeight() * 0.45f);
                g.setColour (flowPaintLight.withAlpha (juce::jmax (bondIgnoredLight, 0.6f)));
                g.fillEllipse (badge);
            }
        }

        const auto writeCell = stageArea (row, write);
        const auto varyCell = stageArea (row, vary);
        const auto rowMiddle = (float) writeCell.getCentreY();
        auto previousRight = receiveLightArea.getRight();

        // Runs in signal order, WRITE then VARY, since each pass joins its light to the one before
        // through previousRight.
        for (const auto& [cell, level] : { std::pair { writeCell, state.writeFlash }, std::pair { varyCell, state.varyFlash } })
        {
            const auto light = flowPaintLightIn (cell);

            if (level > 0.0f)
            {
                g.setColour (colour.withAlpha (level * (quiet ? 0.35f : 1.0f)));
                g.fillEllipse (light);
            }

            g.setColour (colour.withAlpha (lightAlpha));
            g.drawEllipse (light, 1.0f);

            // The line keeps 3 pixels clear of both lights, so it needs a gap of more than 6. From
            // a right edge of 110 to a light at 130 it runs from 113 to 127.
            if (light.getX() - 3.0f > previousRight + 3.0f)
            {
                g.setColour (connector);
                g.drawHorizontalLine ((int) cell.getCentreY(), previousRight + 3.0f, light.getX() - 3.0f);
            }

            previousRight = light.getRight();
        }

        // Rows meet the box at a quarter of their distance from its middle, which keeps the three
        // joins apart. With the box middle at 40 and the row at 20, the join is at 35.
        const auto keepJoin = keepMiddle + (rowMiddle - keepMiddle) * 0.25f;
        const auto start = previousRight + 3.0f;

        if ((float) keepCell.getX() > start + 3.0f)
        {
            // Level for the first half, then slanting to the join; the path after KEEP mirrors
            // this, slanting first and level at the end.
            juce::Path path;
            path.startNewSubPath (start, rowMiddle);
            path.lineTo ((start + (float) keepCell.getX() - 3.0f) / 2.0f, rowMiddle);
            path.lineTo ((float) keepCell.getX() - 3.0f, keepJoin);
            g.setColour (connector);
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }

        const auto sendCell = stageArea (row, send);
        const auto sendLightArea = flowPaintSendLightIn (sendCell);
        const auto keepRight = (float) keepCell.getRight() + 3.0f;

        if (sendLightArea.getX() - 3.0f > keepRight)
        {
            juce::Path path;
            path.startNewSubPath (keepRight, keepJoin);
            path.lineTo ((keepRight + sendLightArea.getX() - 3.0f) / 2.0f, rowMiddle);
            path.lineTo (sendLightArea.getX() - 3.0f, rowMiddle);
            g.setColour (flowPaintCaption.withMultipliedAlpha (warned || quiet ? 0.35f : 1.0f));
            g.strokePath (path, juce::PathStrokeType (1.0f));
        }

        if (state.sendLight > 0.0f && ! warned)
        {
            g.setColour (colour.withAlpha (state.sendLight));
            g.fillEllipse (sendLightArea);
        }

        g.setColour (colour.withAlpha (lightAlpha));
        g.drawEllipse (sendLightArea, 1.0f);

        // The text starts 21 pixels in, so a cell under 22 has no room and gets an empty area,
        // which the warning branch tests before fitting its text.
        const auto textArea = sendCell.getWidth() < 22 ? juce::Rectangle<int>()
                                                       : sendCell.withLeft (sendCell.getX() + 21);
        g.setFont (small);

        if (warned)
        {
            flowPaintSlash (g, sendLightArea);

            if (! textArea.isEmpty())
            {
                // A part that is not sent here gets a fainter text (0.7 * 0.5 = 0.35 alpha) than
                // other warnings, which have 0.8.
                g.setColour (state.notSentHere ? flowPaintCaption.withMultipliedAlpha (0.5f) : flowPaintWarning);
                const auto fitted = selkor::abbreviateToWidth (g.getCurrentFont(), routingSummary (row),
                                                               (float) textArea.getWidth(), selkor::AbbreviationMode::plain);
                selkor::drawTextFitted (g, fitted, textArea, juce::Justification::centredLeft);
            }
        }
        else if (row != melodic || tokens.empty())
        {
            g.setColour (flowPaintBright.withMultipliedAlpha (rowAlpha));
            g.drawText (state.routeText, textArea, juce::Justification::centredLeft, true);
        }
        else
        {
            paintTokens (g, textArea, small, rowAlpha);
        }
    }

    // The chord steers the melodic line: it rules the scale in a mode, or shifts the root.
    if ((engine.chordScaleActive() && engine.chordScaleMode() != 0) || engine.chordRootShift() != 0)
    {
        // Drawn after the row loop because it spans two rows: a vertical line from the chord's
        // VARY cell to the melodic one, ending in a 5 pixel tick toward the melodic light.
        const auto chordVary = stageArea (chord, vary);
        const auto melodicVary = stageArea (melodic, vary);
        g.setColour (rowColour (chord).withAlpha (0.75f));
        const auto x = (float) chordVary.getX() + 2.0f;
        g.drawLine (x, (float) chordVary.getCentreY(), x, (float) melodicVary.getCentreY(), 1.0f);
        g.drawLine (x, (float) melodicVary.getCentreY(), x + 5.0f, (float) melodicVary.getCentreY(), 1.0f);
    }

    // The inset takes 4 pixels of width and 2 of height, so a smaller cell becomes an empty box
    // instead of one with a negative size.
    const auto keepBox = keepCell.getWidth() > 4 && keepCell.getHeight() > 2
                             ? juce::Rectangle<int> (keepCell.getX() + 2, keepCell.getY() + 1, keepCell.getWidth() - 4,
                                                     keepCell.getHeight() - 2)
                             : juce::Rectangle<int>();
    paintKeepBox (g, keepBox.toFloat(), dim);

    // Comes last so that the faint wash lies over the finished cell; a stage of -1 means nothing
    // is hovered.
    if (hoveredStage >= 0)
    {
        g.setColour (flowPaintHover);
        g.fillRect (stageArea (hoveredRow, hoveredStage));
    }
}

void FlowStrip::paintCompact (juce::Graphics& g)
{
    const juce::Font text (12.0f);
    const juce::Font caption (11.0f, juce::Font::bold);
    const juce::Font letters (10.0f, juce::Font::bold);
    const auto height = (float) getHeight();
    const auto allWarn = allRowsWarn();
    const auto dim = allWarn ? 0.35f : 1.0f;
    // Splits the height, less 2 pixels at top and bottom, into three slots and returns a slot's
    // middle. At height 28 a slot is 8 high, giving 6 for chord, 14 for melodic and 22 for rhythm.
    const auto dotY = [height] (int row) { return (height - 4.0f) / 3.0f * ((float) FlowStrip::verticalSlot (row) + 0.5f) + 2.0f; };
    // The same rule as quiet in paintFull(); the two must change together or the forms will
    // disagree.
    const auto quietRow = [this] (int row)
    {
        const auto partBit = roleBitOf (row);
        return rows[(size_t) row].muted || (rows[(size_t) row].notSentHere && (roleBits == 0 || (roleBits & partBit) != 0));
    };

    // Cells come from the current row throughout this form, since only that part has its texts
    // shown.
    const auto nameCell = stageArea (current, name);
    g.setFont (letters);

    for (int row = 0; row < numRows; ++row)
    {
        const auto colour = rows[(size_t) row].muted ? flowPaintMutedGrey.withAlpha (0.35f)
                            : quietRow (row)         ? rowColour (row).withAlpha (0.35f)
                                                     : rowColour (row).withAlpha (row == current ? 1.0f : 0.7f);
        g.setColour (colour);
        g.drawText (flowPaintLetters[row], nameCell.getX() + 4, (int) dotY (row) - 6, nameCell.getWidth() - 4, 12,
                    juce::Justification::centredLeft, false);
    }

    for (int stage = style; stage < numStages; ++stage)
    {
        const auto cell = stageArea (current, stage);
        g.setFont (caption);
        g.setColour (hoveredStage == stage ? flowPaintBright : flowPaintCaption);
        // Caption and content are side by side here: the caption takes 52 pixels from x + 2 and
        // the content starts at x + 54.
        g.drawText (flowPaintCaptions[stage], cell.getX() + 2, 0, 52, getHeight(), juce::Justification::centredLeft, false);

        if (stage >= write)
        {
            g.setColour (flowPaintCaption.withMultipliedAlpha (allWarn ? 0.35f : 1.0f));
            g.drawHorizontalLine (getHeight() / 2, (float) cell.getX() - 7.0f, (float) cell.getX() - 1.0f);
        }

        const auto contentX = (float) cell.getX() + 54.0f;
        // Leaves room for the column of dots: 4 of inset, 7 of dot and 8 of gap. For a cell at x
        // 200 the content starts at 254 and the text at 273; a cell ending before that gets width
        // 0.
        const auto textStart = (int) contentX + 4 + 7 + 8;
        const auto textArea = juce::Rectangle<int> (textStart, 0, juce::jmax (0, cell.getRight() - textStart), getHeight());

        // These four stages have a level per part and get three stacked dots, so the parts not
        // shown as text still flash. RECEIVE and KEEP have one state for the whole strip.
        if (stage == style || stage == write || stage == vary || stage == send)
        {
            for (int row = 0; row < numRows; ++row)
            {
                const auto& state = rows[(size_t) row];
                const auto warned = rowWarned (row);
                // A warning silences only the SEND dot; the other stages go on flashing for that
                // part.
                const auto level = stage == style ? state.styleFlash : stage == write ? state.writeFlash
                                   : stage == vary ? state.varyFlash : (warned ? 0.0f : state.sendLight);
                const juce::Rectangle<float> dot (contentX + 4.0f, dotY (row) - 3.5f, 7.0f, 7.0f);
                const auto quiet = quietRow (row);

                if (level > 0.0f)
                {
                    g.setColour (rowColour (row).withAlpha (level * (quiet ? 0.35f : 1.0f)));
                    g.fillEllipse (dot);
                }

                g.setColour (rowColour (row).withAlpha (quiet ? 0.24f : (row == current ? 0.95f : 0.6f)));
                g.drawEllipse (dot, 1.0f);

                if (stage == send && warned)
                    flowPaintSlash (g, dot);
            }
        }

        if (stage == style)
        {
            g.setFont (text);
            g.setColour (rowColour (current).withAlpha (0.9f));
            g.drawText (rows[(size_t) current].styleText, textArea, juce::Justification::centredLeft, true);
        }
        else if (stage == receive)
        {
            const juce::Rectangle<float> light (contentX + 2.0f, height / 2.0f - 3.5f, 7.0f, 7.0f);

            if (receiveLight > 0.0f)
            {
                g.setColour (flowPaintLight.withAlpha (receiveLight * dim));
                g.fillEllipse (light);
            }

            // Unlike the full form, the resting outline has a fixed 0.35, and the thicker line
            // lasts until the ignored level reaches 0.
            const auto ignoredOnly = ignoredLight > 0.0f && receiveLight <= 0.0f;
            g.setColour (flowPaintLight.withAlpha (dim * (ignoredOnly ? juce::jmax (ignoredLight, 0.55f) : 0.35f)));
            g.drawEllipse (light, ignoredOnly ? 2.0f : 1.0f);
        }
        else if (stage == keep)
        {
            // Both sizes are held at 0 or more, so a cell too narrow for its caption or a very low
            // strip yields an empty box.
            const juce::Rectangle<float> box (contentX, 3.0f, juce::jmax (0.0f, (float) cell.getRight() - 2.0f - contentX),
                                              juce::jmax (0.0f, height - 6.0f));
            paintKeepBox (g, box, dim);
        }
        else if (stage == send)
        {
            g.setFont (text);

            if (rowWarned (current))
            {
                g.setColour (rows[(size_t) current].notSentHere ? flowPaintCaption.withMultipliedAlpha (0.5f) : flowPaintWarning);

                if (! textArea.isEmpty())
                    selkor::drawTextFitted (g, selkor::abbreviateToWidth (text, routingSummary (current), (float) textArea.getWidth(),
                                                                          selkor::AbbreviationMode::plain),
                                            textArea, juce::Justification::centredLeft);
            }
            else if (current != melodic || tokens.empty())
            {
                // Reached by the chord and rhythm parts, and by the melodic part while it has no
                // tokens; otherwise the coloured tokens replace the plain route text.
                g.setColour (flowPaintBright);
                g.drawText (rows[(size_t) current].routeText, textArea, juce::Justification::centredLeft, true);
            }
            else
            {
                paintTokens (g, textArea, text, 1.0f);
            }
        }
    }

    if (hoveredStage >= 0)
    {
        g.setColour (flowPaintHover);
        // Uses the current row, not the hovered one, because this form has a single line of cells.
        g.fillRect (stageArea (current, hoveredStage));
    }
}
}
