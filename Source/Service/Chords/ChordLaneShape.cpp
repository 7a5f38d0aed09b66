/*
 * Edits a chord shape in place for the three lanes, through small helpers that look up, remove or
 * add one tone and normalise the shape after a change.
 */
#include "Service/Chords/ChordLaneShape.h"

#include <algorithm>

namespace ChordLaneShape
{
namespace
{
    void removeOffset (ChordShape& shape, int offset) noexcept
    {
        for (int i = 0; i < std::clamp (shape.count, 0, 7); ++i)
            if (shape.offsets[i] == offset)
                shape.offsets[i] = 0;

        ChordShape::normalise (shape);
    }

    void addOffset (ChordShape& shape, int offset) noexcept
    {
        if (shape.count < 7 && ! holds (shape, offset))
        {
            shape.offsets[shape.count++] = (std::int8_t) offset;
            ChordShape::normalise (shape);
        }
    }
}

bool holds (const ChordShape& shape, int offset) noexcept
{
    for (int i = 0; i < std::clamp (shape.count, 0, 7); ++i)
        if (shape.offsets[i] == offset)
            return true;

    return false;
}

void apply (ChordShape& shape, bool bright, bool add7, bool drop5) noexcept
{
    ChordShape::normalise (shape);

    if (bright)
    {
        // {3, 7} becomes {4, 7} and {4, 7, 10} becomes {3, 7, 10}, while {3, 4, 7} is left alone.
        if (holds (shape, 3))
        {
            if (! holds (shape, 4))
            {
                removeOffset (shape, 3);
                addOffset (shape, 4);
            }
        }
        else if (holds (shape, 4))
        {
            removeOffset (shape, 4);
            addOffset (shape, 3);
        }
    }

    // Looks at the third after bright has changed it: {3, 7} with both lanes on becomes {4, 7,
    // 11}, not {4, 7, 10}.
    if (add7)
        addOffset (shape, holds (shape, 4) ? 11 : 10);

    if (drop5)
        removeOffset (shape, 7);
}
}
