#include "SelkorEngine.h"

void SelkorEngine::applyRoutingSettings (juce::ValueTree& state, bool overwrite, bool forceVirtualMidi)
{
    // Until the routing values are written here, the cached values carry their defaults. The
    // program's version stamp stays: the root is given it at creation and on every save.
    juce::ignoreUnused (overwrite, forceVirtualMidi);

    for (auto i = state.getNumProperties(); --i >= 0;)
    {
        const auto name = state.getPropertyName (i);

        if (name != selkor::ids::version && ! rootPropertyClasses.isRootProperty (name.toString()))
            state.removeProperty (name, nullptr);
    }
}
