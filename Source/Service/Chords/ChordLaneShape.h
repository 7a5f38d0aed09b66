#pragma once

#include "Service/Chords/ChordShape.h"

/** What the chord deviation lanes bright, add7 and drop5 do to a chord's shape, for live chord
    playback and for the chord the editors and renders ask for. Pure; any thread, no allocation. */
namespace ChordLaneShape
{
    /** Normalises the shape, then in this order: bright turns a minor third (3) into a major one
        unless the shape holds both, else a major third into a minor one; add7 adds the major
        seventh (11) to a shape with a major third, else the minor seventh (10), unless it holds it
        or already has seven tones; drop5 removes the fifth (7). */
    void apply (ChordShape& shape, bool bright, bool add7, bool drop5) noexcept;

    bool holds (const ChordShape& shape, int offset) noexcept;
}
