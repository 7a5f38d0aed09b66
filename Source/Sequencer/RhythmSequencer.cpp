#include "RhythmSequencer.h"

RhythmSequencer::RhythmSequencer (SelkorEngine& owner)
    : engine (owner)
{
}
