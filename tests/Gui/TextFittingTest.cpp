#include "Gui/TextFitting.h"

#include <gtest/gtest.h>

TEST (TextFitting, ChipWidths)
{
    // Margins of round(0.08 x height) on each side; font widths differ between machines, so
    // only relations are checked for texts.
    EXPECT_EQ (selkor::chipWidthFor ({}, 40), 6);
    EXPECT_EQ (selkor::chipWidthFor ({}, -5), 0);
    EXPECT_EQ (selkor::chipWidthFor ("Swing", 0), 0);

    const auto shortText = selkor::chipWidthFor ("Go", 40);
    const auto longText = selkor::chipWidthFor ("Go further", 40);
    EXPECT_GT (shortText, 6 + 1);
    EXPECT_GT (longText, shortText);

    // The font stops growing at 14: a taller chip adds only its margins.
    const auto tall = selkor::chipWidthFor ("Go further", 200);
    const auto taller = selkor::chipWidthFor ("Go further", 300);
    EXPECT_EQ (taller - tall, 2 * 24 - 2 * 16);
}
