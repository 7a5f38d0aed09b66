/*
 * Runs ChordLaneShape::apply over a table of shapes and switches: bright swaps a lone third
 * between 3 and 4, add7 appends a seventh that fits the third, drop5 takes out the 7. Each row is
 * built with fromIntervals, changed in place and read back through offsetsOf.
 */
#include "Service/Chords/ChordLaneShape.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<int> offsetsOf (const ChordShape& shape)
    {
        return { shape.offsets, shape.offsets + shape.count };
    }
}

TEST (ChordLaneShape, BrightAdd7AndDrop5ChangeTheShapeInThatOrder)
{
    struct Case
    {
        std::vector<int> in;
        bool bright, add7, drop5;
        std::vector<int> out;
    };

    // The seven-tone row is already full, so add7 leaves it alone. Only offset 7 counts as a
    // droppable fifth, hence { 4, 6 } survives. With both add7 and drop5, { 4, 7 } grows to { 4,
    // 7, 11 } and ends as { 4, 11 }.
    const Case cases[] {
        { { 4, 7 }, false, false, false, { 4, 7 } },
        { { 7, 4, 4 }, false, false, false, { 4, 7 } },          // normalised first
        { { 4, 7 }, true, false, false, { 3, 7 } },
        { { 3, 7 }, true, false, false, { 4, 7 } },
        { { 3, 4, 7 }, true, false, false, { 3, 4, 7 } },
        { { 2, 7 }, true, false, false, { 2, 7 } },              // no third to flip
        { { 4, 7 }, false, true, false, { 4, 7, 11 } },
        { { 3, 7 }, false, true, false, { 3, 7, 10 } },
        { { 3, 7, 10 }, false, true, false, { 3, 7, 10 } },
        { { 4, 7 }, true, true, false, { 3, 7, 10 } },           // the seventh follows the flipped third
        { { 1, 2, 3, 5, 6, 8, 9 }, false, true, false, { 1, 2, 3, 5, 6, 8, 9 } },
        { { 4, 7, 11 }, false, false, true, { 4, 11 } },
        { { 4, 7 }, false, true, true, { 4, 11 } },
        { { 4, 6 }, false, false, true, { 4, 6 } },
    };

    for (const auto& c : cases)
    {
        auto shape = ChordShape::fromIntervals (c.in.data(), (int) c.in.size());
        ChordLaneShape::apply (shape, c.bright, c.add7, c.drop5);
        EXPECT_EQ (offsetsOf (shape), c.out) << ::testing::PrintToString (c.in) << " bright " << c.bright << " add7 "
                                             << c.add7 << " drop5 " << c.drop5;
    }
}
