#pragma once

#include "Selkor.h"

/** The pitch class 0..11 of a scale degree over a root key: (root + offset of degree mod n)
    mod 12 for a scale of n degrees, root mod 12 for an empty scale. A negative degree counts
    from the top of the scale (-1 is the last degree). The step grid and the chord writers
    share this one rule, so a degree names the same note everywhere. Any thread. */
int pitchClassOfDegree (const selkor::ScaleNotes& scale, int degree, int root) noexcept;
