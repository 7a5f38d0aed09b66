#include "SelkorEngine.h"

// A passive member's transport buttons are live only while some member of the bond offers its
// host's transport to the others.
bool SelkorEngine::canBondDriveHost() const
{
    return anyMemberCanDriveHost();
}
