/*
 * Names the grammar's rule kinds in a list built anew per call.
 */
#include "RhythmGrammar.h"

namespace Service::RhythmGrammar
{
juce::StringArray rhythmRuleKinds()
{
    return { "positions", "pattern", "choice", "field", "pipeline", "form",
             "gate", "constraint", "bias", "ops", "contour", "nudge" };
}
}
