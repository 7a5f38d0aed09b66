/*
 * Supplies the fixed list of rule kinds, a fresh array per call.
 */
#include "MelodicGrammar.h"

namespace Service::MelodicGrammar
{
juce::StringArray ruleKinds()
{
    return { "markov", "range", "field", "ops", "choice", "positions", "pattern",
             "articulation", "pipeline", "form", "gate", "constraint", "bias", "weights" };
}
}
