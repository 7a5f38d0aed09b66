#include "SelkorEngine.h"

#include "Utility/IntegerArithmetic.h"

int SelkorEngine::voicePlayStep (int voice, std::int64_t transportStep, int length) const noexcept
{
    if (transportStep < 0)
        return -1;

    // Until the voice clocks land, a voice plays the transport step folded into its own length.
    const auto steps = length > 0 ? length : getVoiceLength (voice);
    return Utility::floorMod (transportStep, steps);
}
