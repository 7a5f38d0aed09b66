#pragma once

#include <juce_core/juce_core.h>

/** The rhythm grammar: turns a resolved style document into one bar of drum hits per role.
    Pure functions of their arguments; any thread but the audio thread. */
namespace Service::RhythmGrammar
{
    /** The rule kinds the rhythm grammar interprets, in a fixed order. The style checks warn
        about reachable rules of any other kind. */
    juce::StringArray rhythmRuleKinds();
}
