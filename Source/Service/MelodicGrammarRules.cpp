/*
 * Turns drum hits into field values per step, cached by name until runPipeline clears the cache.
 */
#include "MelodicGrammar.h"

namespace Service::MelodicGrammar
{
void Context::applyRule (const juce::String&, PitchPlan&, int, bool, bool)
{
}

std::vector<double> Context::fieldValues (const juce::String& name)
{
    if (const auto cached = fieldCache.find (name); cached != fieldCache.end())
        return cached->second;

    // Hits become 1.0; steps without one, past the hit list's end or of a name without hits keep
    // 0.2.
    std::vector<double> values (line.size(), 0.2);

    if (const auto* hits = drumHits (name))
        for (size_t i = 0; i < values.size() && i < hits->size(); ++i)
            if ((*hits)[i])
                values[i] = 1.0;

    fieldCache[name] = values;
    return values;
}

bool Context::namedWriter (int)
{
    return false;
}

void Context::applyPitchPart (PitchPart, const PitchPlan&, int)
{
}
}
