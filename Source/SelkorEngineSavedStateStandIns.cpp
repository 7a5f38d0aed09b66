// STAND-INS of the saved state: the least each operation must do for saving and restoring to
// be right until its owner lands (the bond membership and pattern files). Each
// owner's version replaces its definition here, and the marked blocks in SelkorEngine.h.

#include "SelkorEngine.h"
#include "Service/LaneSubtrees.h"

void SelkorEngine::writeBrainMembership (juce::ValueTree&)
{
    // Never bonded yet: the membership a restored state carries is kept as it came.
}

void SelkorEngine::restoreBrainMembership() {}

juce::String SelkorEngine::storePattern (int side)
{
    return getMelodicPatternSide (parameters.state, side == 2)[selkor::ids::name].toString();
}

