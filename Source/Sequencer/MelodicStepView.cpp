#include "Sequencer/MelodicStepView.h"

int mapKeyThroughScale (int key, const selkor::ScaleRow* table, int scaleIndex, int root, int offsetA, int offsetB,
                        int shiftBase, bool shift, bool wrap, bool rotate, bool map) noexcept
{
    if (rotate && offsetA < 12)
        key = ((key - offsetA - offsetB + 11) % 12 + 12) % 12;

    const auto row = scaleIndex;
    const auto rowRoot = root;

    // Without map the key passes unmapped: reading row 0 instead would also fold it into one octave.
    if (map && table != nullptr && row >= 0 && row < selkor::numScales && rowRoot >= 0 && rowRoot < 12)
    {
        auto m = key - rowRoot;

        for (int i = 0; i < 2 && m < 0; ++i)
            m += 12;

        m %= 12;

        // A key far below the root still reads a row entry rather than outside the row.
        if (m < 0)
            m += 12;

        key = (rowRoot + table[row][(size_t) m]) % 12;
    }

    if (shift)
    {
        const auto distance = wrap ? -((shiftBase - 36) % 12) : 36 - shiftBase;

        if (distance != 0)
        {
            key += distance;

            if (wrap)
            {
                key %= 12;

                if (key < 0)
                    key += 12;
            }
        }
    }

    return key;
}
