/*
 * Draws the rows that MenuCapture collected into an image, one fixed-height line per row, and
 * writes it as a PNG, so a menu's look can be examined without opening a window.
 */
#pragma once

#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** A captured menu written out as a list of its rows down to a sub-menu depth (ticks,
        sub-menu arrows, greyed rows, amber section headers) and kept as the case's PNG. */
    inline void writeMenuPicture (const ShownMenu& shown, const juce::String& caseName, int maxDepth = 1)
    {
        /* With the default depth of 1, "More > Deep" is drawn and "More > Deeper > Deepest" is
           left out. */
        std::vector<MenuRow> rows;
        for (const auto& row : shown.rows)
            if (row.depth <= maxDepth)
                rows.push_back (row);

        const auto rowHeight = 18;
        /* At least one row high, so an empty menu still gives a valid image: 18 + 8 = 26 pixels. */
        juce::Image picture (juce::Image::ARGB, 420, std::max (1, (int) rows.size()) * rowHeight + 8, true);
        {
            juce::Graphics g (picture);
            g.fillAll (juce::Colour (0xff2b2b2b));
            g.setFont (juce::Font (13.0f));
            auto y = 4;
            for (const auto& row : rows)
            {
                const auto x = 8 + 18 * row.depth;
                if (row.isSeparator)
                {
                    g.setColour (juce::Colour (0xff555555));
                    g.drawHorizontalLine (y + rowHeight / 2, (float) x, 410.0f);
                }
                else
                {
                    /* Headers are tested first because they count as enabled and would otherwise
                       turn white. */
                    g.setColour (row.isSectionHeader ? juce::Colour (0xffffb000)
                                 : row.enabled      ? juce::Colours::white
                                                    : juce::Colour (0xff808080));
                    if (row.ticked)
                        g.drawText ("x", x, y, 14, rowHeight, juce::Justification::centred, false);
                    /* The width shrinks with the indent, so text ends at 410 on every level: at
                       depth 1, x is 26, and 42 + 368 = 410. */
                    g.drawText (row.text + (row.opensSubMenu ? "  >" : ""), x + 16, y, 394 - x, rowHeight,
                                juce::Justification::centredLeft, true);
                }
                y += rowHeight;
            }
        }
        EXPECT_TRUE (writePng (picture, artefactFileFor (caseName)));
    }
}
