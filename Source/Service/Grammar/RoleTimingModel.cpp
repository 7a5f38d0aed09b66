#include "Service/Grammar/RoleTimingModel.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>

namespace Service
{
namespace
{
    /** A number of a timing object, held to the document limits; the fallback when the key is
        missing or no number. */
    double roleTimingNumber (const juce::var& timing, const char* key, double fallback)
    {
        const auto* value = selkor::findJsonProperty (timing, key);

        if (value == nullptr || ! selkor::isJsonNumber (*value))
            return fallback;

        return RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (*value, fallback));
    }
}

double RoleTimingModel::limited (double ms) const noexcept
{
    return clampMs > 0.0 ? juce::jlimit (-clampMs, clampMs, ms) : ms;
}

double RoleTimingModel::skewedNormal (double cosineDraw, double logarithmDraw) const noexcept
{
    const auto k = juce::jlimit (-0.95, 0.95, skew);
    auto z = std::cos (juce::MathConstants<double>::twoPi * cosineDraw) * std::sqrt (-2.0 * std::log (juce::jmax (logarithmDraw, 1e-12)));
    z *= z >= 0.0 ? 1.0 + k : 1.0 - k;
    return z;
}

RoleTimingModel readRoleTiming (const juce::var& timing, int stepsPerBar, int beatsPerBar)
{
    RoleTimingModel model;
    model.meanMs = roleTimingNumber (timing, "mean", 0.0);
    model.sigmaMs = juce::jmax (0.0, roleTimingNumber (timing, "sigma", 0.0));
    model.skew = juce::jlimit (-1.0, 1.0, roleTimingNumber (timing, "skew", 0.0));
    model.clampMs = juce::jmax (0.0, roleTimingNumber (timing, "clamp", 0.0));
    model.velocityCurve = selkor::getJsonPropertyByName (timing, "velocity");

    const auto* freeze = selkor::findJsonProperty (timing, "freezeSigma");
    model.freezeSigma = freeze != nullptr && freeze->isBool() && (bool) *freeze;

    const auto slots = juce::jmax (stepsPerBar, 1);
    model.positionMs.assign ((size_t) slots, 0.0);
    const auto* at = selkor::findJsonProperty (timing, "at");

    if (auto* positions = at != nullptr ? at->getDynamicObject() : nullptr)
    {
        for (const auto& property : positions->getProperties())
        {
            const auto fraction = RhythmGrammar::parseBarPosition (property.name.toString(), beatsPerBar);

            if (fraction < 0.0 || ! selkor::isJsonNumber (property.value))
                continue;

            const auto step = RhythmGrammar::barPositionToStep (fraction, slots);

            if (step >= 0 && step < slots)
                model.positionMs[(size_t) step] = RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (property.value, 0.0));
        }
    }

    return model;
}
}
