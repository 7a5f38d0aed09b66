#include "SelkorEngine.h"

#include "Service/Patterns/LaneSubtrees.h"
#include "Utility/TextHash.h"

namespace ids = selkor::ids;

// The bond operations that loading, variant switching and the readers call. This instance never
// joins a bond: it names itself, keeps its primary claim and fingerprints its content, and the
// bond service it creates refuses every join.

Service::BrainSync& SelkorEngine::brainSync()
{
    if (bondState.brainSyncService == nullptr)
        bondState.brainSyncService = std::make_unique<Service::BrainSync> (bondState.brainHost);

    return *bondState.brainSyncService;
}

juce::String SelkorEngine::bondDisplayLabel() const
{
    if (isStandalone())
        return "Selkor App";

    const juce::PluginHostType host;
    return host.type == juce::PluginHostType::UnknownHost ? juce::String() : juce::String (host.getHostDescription());
}

void SelkorEngine::setPrimaryClaim (bool primary, bool claim)
{
    auto local = parameters.state.getOrCreateChildWithName (ids::unifiedLocal, nullptr);
    local.setProperty (ids::primary, primary ? 1 : 0, nullptr);
    local.setProperty (ids::primaryClaim, claim ? 1 : 0, nullptr);
    publishBondFlags();
}

std::uint64_t SelkorEngine::contentFingerprint() const
{
    const auto state = parameters.state;
    const juce::ValueTree parts[] { getMelodicPatternSide (state, false), getMelodicPatternSide (state, true),
                                    state.getChildWithName (ids::rhythm), state.getChildWithName (ids::chord) };
    auto hash = Utility::fnv1a64 ("", 0);

    for (const auto& part : parts)
    {
        const auto text = part.isValid() ? part.toXmlString() + "|" : juce::String ("-|");
        const auto utf8 = text.toUTF8();
        hash = Utility::fnv1a64 (utf8.getAddress(), utf8.sizeInBytes() - 1, hash);
    }

    return hash;
}
