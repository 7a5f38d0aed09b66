#include "SelkorEngine.h"

int SelkorEngine::melodicNoteAt (int key, bool, bool, bool, bool, bool) const noexcept
{
    // Until the scale, root and transposition values are mirrored, a key sounds as it would with
    // their defaults: root C, the chromatic row, no transposition.
    return ((key % 12) + 12) % 12;
}
