#pragma once

#include <juce_core/juce_core.h>

namespace Service
{
    /** One gate condition as a grammar run evaluated it. The melodic and the rhythm grammar
        both append these to their reports; the generation report lists them under "gates".
        A plain record, copied by value. */
    struct GateCheck
    {
        /** The gate rule's id. */
        juce::String gate;
        /** The condition's metric; empty when it names none. */
        juce::String metric;
        /** The role the run was writing. */
        juce::String role;
        /** The comparison used. */
        juce::String op;
        /** The measured share; meaningful only when evaluated. */
        double value = 0.0;
        /** The condition's "value". */
        double threshold = 0.0;
        /** The metric could be measured and was compared. */
        bool evaluated = false;
        bool holds = false;
        /** The gate's verdict, the same in every record of one verdict. */
        bool failed = false;
        /** The repair pass during which the gate was asked. */
        int round = 0;
        /** The stage the gate names for its repair; empty for none. */
        juce::String repairStage;
    };

    namespace RhythmGrammar
    {
        /** The rhythm grammar's name for the same record. */
        using GateTrace = GateCheck;
    }
}
