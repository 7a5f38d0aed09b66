#include "SelkorEngine.h"

// No member offers its host's transport to the bond: a start or stop request has nobody to
// carry it out, so a passive member's transport buttons stay disabled.
bool SelkorEngine::canBondDriveHost() const
{
    return false;
}
