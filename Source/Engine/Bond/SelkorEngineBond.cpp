/*
 * Creates the bond service on first use and keeps what identifies this instance in a bond. The
 * Director flag and its claim number live in the state's unifiedLocal node; setPrimaryClaim writes
 * them there, then publishes them and tells the host and the listeners. contentFingerprint reduces
 * both melodic sides, the rhythm and the chord to one number, so that a caller can tell whether
 * the piece has changed.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"

#include "Service/Patterns/LaneSubtrees.h"
#include "Utility/TextHash.h"

namespace ids = selkor::ids;

// The bond operations that loading, variant switching and the readers call: the service, the
// instance's name in a bond, its Director flag and the fingerprint of its content.

Service::BrainSync& SelkorEngine::brainSync()
{
    if (bondState.brainSyncService == nullptr)
    {
        bondState.brainSyncService = std::make_unique<Service::BrainSync> (bondState.brainHost);
        // The bus pointer is stored only once the service that provides the bus exists.
        bondState.transportBus.store (&bondState.brainSyncService->getBus());
    }

    return *bondState.brainSyncService;
}

juce::String SelkorEngine::bondDisplayLabel() const
{
    if (isStandalone())
        return "Selkor App";

    const juce::PluginHostType host;
    return host.type == juce::PluginHostType::UnknownHost ? juce::String() : juce::String (host.getHostDescription());
}

void SelkorEngine::setPrimaryClaim (bool primary, std::uint64_t claim)
{
    auto local = parameters.state.getOrCreateChildWithName (ids::unifiedLocal, nullptr);
    // Compared before the writes below, after which nothing would look changed.
    const auto changed = ! local.hasProperty (ids::primary) || (bool) local[ids::primary] != primary
                      || ! local.hasProperty (ids::primaryClaim) || (std::uint64_t) (juce::int64) local[ids::primaryClaim] != claim;
    local.setProperty (ids::primary, primary ? 1 : 0, nullptr);
    local.setProperty (ids::primaryClaim, (juce::int64) claim, nullptr);
    publishBondFlags();

    // The flag is saved with the project but is no parameter: hosts learn of it this way.
    if (changed)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    refreshBondTransport();
    sendChangeMessage();
}

bool SelkorEngine::getPrimary() const
{
    const auto local = parameters.state.getChildWithName (ids::unifiedLocal);
    return local.isValid() && (bool) local.getProperty (ids::primary, false);
}

std::uint64_t SelkorEngine::contentFingerprint() const
{
    const auto state = parameters.state;
    const juce::ValueTree parts[] { getMelodicPatternSide (state, false), getMelodicPatternSide (state, true),
                                    state.getChildWithName (ids::rhythm), state.getChildWithName (ids::chord) };
    auto hash = Utility::fnv1a64 ("", 0);

    for (const auto& part : parts)
    {
        // A missing part still adds its own mark, so its place in the sequence counts.
        const auto text = part.isValid() ? part.toXmlString() + "|" : juce::String ("-|");
        const auto utf8 = text.toUTF8();
        // The size includes the terminating zero, which is left out. Passing the hash back in
        // chains the parts, so their order matters.
        hash = Utility::fnv1a64 (utf8.getAddress(), utf8.sizeInBytes() - 1, hash);
    }

    return hash;
}
