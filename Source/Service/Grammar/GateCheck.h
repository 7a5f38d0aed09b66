#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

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

    /** Compares a measured share with the condition's "value" (0 unless a number) by its "op":
        "<", "<=", "==" and "!=" within 1e-9, ">", and ">=" for any other text or none. Marks
        the check evaluated and fills its value, op and threshold. Both grammars' gates compare
        here; a macro condition reads "!=" differently (as ">"). */
    bool compareMetric (const juce::var& condition, double share, GateCheck& check);

    /** The result of a gate's "all" or "any" list, asking evaluate (condition) -> 0 (does not
        hold), 1 (holds) or 2 (cannot be decided) for each condition in order. The first 2 ends
        the walk: the list cannot be decided (2). Otherwise "all" holds unless one gave 0 (an
        empty list holds) and "any" holds when one gave 1 (an empty list does not). */
    template <typename Evaluate>
    int combineGateConditions (const juce::Array<juce::var>& conditions, bool needsAll, Evaluate&& evaluate)
    {
        bool sawTrue = false;
        bool sawFalse = false;

        for (const auto& condition : conditions)
        {
            const int result = evaluate (condition);

            if (result == 2)
                return 2;

            sawTrue = sawTrue || result == 1;
            sawFalse = sawFalse || result == 0;
        }

        return needsAll ? (sawFalse ? 0 : 1) : (sawTrue ? 1 : 0);
    }

    /** The result of a gate rule's conditions, each asked of evaluate as in combineGateConditions:
        its "all" list when it has one, else its "any" list, else the rule itself as its only
        condition. */
    int gateConditionsResult (const juce::var& gate, const std::function<int (const juce::var& condition)>& evaluate);

    /** The verdict on a gate whose conditions gave result 0 or 1: failed when they hold, or, with
        "fail": "whenFalse", when they do not. Each check of the evaluation is given the verdict
        and moved, in order, to the end of reported. */
    bool settleGateChecks (const juce::var& gate, int result, std::vector<GateCheck>& checks,
                           std::vector<GateCheck>& reported);

    /** Whether a gate rule names a role that matches: its "role", an item of its "roles", or the
        same in a condition of its "all" or "any" list, at any depth. How a grammar tells which
        gates concern the roles it writes. */
    bool gateNamesRole (const juce::var& gate, const std::function<bool (const juce::String& role)>& matches);

    namespace RhythmGrammar
    {
        /** The rhythm grammar's name for the same record. */
        using GateTrace = GateCheck;
    }
}
