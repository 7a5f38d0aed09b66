#include "SelkorEngine.h"

namespace
{
    // Any fixed value: a state without a "trigSeed" always gets the same one from it.
    constexpr std::uint64_t routingSettingsTrigSeedConstant = 0x5E1C0A75u;

    /** The engine's value of a routing setting: what its state holds, else the routing default.
        A cached value's own default is the one it was bound with, which the user settings may
        have changed since (and an unbound one reads 0). */
    std::int32_t engineRoutingValue (CachedInt& cached, std::int32_t routingDefault)
    {
        return cached.getValueTree().isValid() && ! cached.isUsingDefault() ? loadCached (cached) : routingDefault;
    }
}

std::int32_t SelkorEngine::defaultTrigSeed() noexcept
{
    return (std::int32_t) (Utility::Trig::splitmix64 (routingSettingsTrigSeedConstant) % 1073741823u) + 1;
}

void SelkorEngine::applyRoutingSettings (juce::ValueTree& state, bool overwrite, bool forceVirtualMidi)
{
    namespace ids = selkor::ids;
    auto& values = crossThread.cachedValues;
    const auto& defaults = configuration.routingDefaults;

    const std::pair<const juce::Identifier*, std::int32_t> routing[] = {
        { &ids::channelInputNotes, engineRoutingValue (values.notesInputChannel, defaults.notesInputChannel) },
        { &ids::distributeA, engineRoutingValue (values.distributeA, defaults.distributeA) },
        { &ids::distributeB, engineRoutingValue (values.distributeB, defaults.distributeB) },
        { &ids::inputMode, engineRoutingValue (values.inputMode, defaults.inputMode) },
        { &ids::outputMode, engineRoutingValue (values.outputMode, defaults.outputMode) },
        { &ids::baseAccent, engineRoutingValue (values.baseAccent, defaults.baseAccent) },
    };
    const auto virtualMidi = engineRoutingValue (values.virtualMidi, defaults.virtualMidi);

    if (overwrite)
    {
        for (const auto& [id, value] : routing)
            state.setProperty (*id, value, nullptr);

        state.setProperty (ids::virtualMidi, forceVirtualMidi ? 1 : virtualMidi, nullptr);
    }
    else
    {
        // The output mode is the user's choice per machine: a state that lacks it keeps lacking it.
        for (const auto& [id, value] : routing)
            if (*id != ids::outputMode && state[*id].toString().isEmpty())
                state.setProperty (*id, value, nullptr);

        if (state[ids::virtualMidi].toString().isEmpty())
            state.setProperty (ids::virtualMidi, virtualMidi, nullptr);
    }

    if ((int) state[ids::seedA] <= 0)
        state.setProperty (ids::seedA, 1, nullptr);

    if ((int) state[ids::seedB] <= 0)
        state.setProperty (ids::seedB, 2, nullptr);

    if ((int) state[ids::trigSeed] <= 0)
        state.setProperty (ids::trigSeed, defaultTrigSeed(), nullptr);

    if (! state.hasProperty (ids::channelA))
        state.setProperty (ids::channelA, engineRoutingValue (values.channelA, defaults.channelA), nullptr);

    if (! state.hasProperty (ids::channelB))
        state.setProperty (ids::channelB, engineRoutingValue (values.channelB, defaults.channelB), nullptr);

    // Saved states also carry the program's version stamp and the demo sound switch.
    for (auto i = state.getNumProperties(); --i >= 0;)
    {
        const auto name = state.getPropertyName (i);

        if (name != ids::version && name != ids::demoSound && ! messageThread.rootPropertyClasses.isRootProperty (name.toString()))
            state.removeProperty (name, nullptr);
    }
}
