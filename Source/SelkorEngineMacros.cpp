#include "SelkorEngine.h"

float SelkorEngine::modulatedParameterValue (const char*, float value) const noexcept
{
    // No macro record is bound to the state yet, so none moves any setting.
    return value;
}
