/*
 * Gives each attack of the finished line its time offset in milliseconds, from the role's mean,
 * its position in the bar and its velocity, plus seeded jitter. Without a timing object the
 * offsets stay untouched.
 */
#include "Service/MelodicGrammar/MelodicGrammar.h"

#include "Service/Grammar/RoleTimingModel.h"
#include "Utility/SeededUnitNoise.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Service/Grammar/VelocityTimingOffset.h"

namespace Service::MelodicGrammar
{
void Context::humaniseTiming()
{
    const auto* timingValue = selkor::findJsonProperty (roleObject, "timing");

    if (timingValue == nullptr || timingValue->getDynamicObject() == nullptr)
        return;

    const auto timing = readRoleTiming (*timingValue, stepsPerBar, beatsPerBar);
    const auto slots = (int) timing.positionMs.size();

    for (int s = 0; s < (int) line.size(); ++s)
    {
        auto& note = line[(size_t) s];
        // Reset before the test below, so rests and ties end up with no offset.
        note.micro = note.microMs = 0.0;

        if (! note.on || note.tie)
            continue;

        const auto base = timing.meanMs + timing.positionMs[(size_t) (s % slots)]
                        + velocityTimingOffset (timing.velocityCurve, note.velocity);
        auto jittered = base;

        // The draw depends on the step and the seed only, so a frozen jitter is reproducible.
        if (timing.sigmaMs > 0.0)
            jittered = base + timing.skewedNormal (selkor::seededUnitNoise (params.seed, 8100, s, 1),
                                                   selkor::seededUnitNoise (params.seed, 8100, s, 0)) * timing.sigmaMs;

        note.micro = timing.limited (jittered);
        // The first value has the jitter whenever there is a spread; this one has it only when the
        // timing freezes it, and is otherwise the plain limited base.
        note.microMs = timing.limited (timing.freezeSigma ? jittered : base);
    }
}
}
