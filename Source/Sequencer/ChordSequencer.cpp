#include "ChordSequencer.h"

ChordSequencer::ChordSequencer (SelkorEngine& owner)
    : engine (owner)
{
}
