// The saved state's bond membership and pattern storage for an instance that is never bonded
// and keeps no pattern files: what saving and restoring need of them, and nothing more.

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

