#pragma once

#include <juce_core/juce_core.h>

/** The melodic grammar: turns a resolved style document into a bass or lead line. Pure
    functions of their arguments; any thread but the audio thread. */
namespace Service::MelodicGrammar
{
    /** The rule kinds the melodic grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray ruleKinds();
}
