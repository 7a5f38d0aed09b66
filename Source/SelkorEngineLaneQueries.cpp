#include "SelkorEngine.h"

int SelkorEngine::getPlayPosition (int) const noexcept
{
    // Nothing plays yet, so no pass has been played.
    return 0;
}
