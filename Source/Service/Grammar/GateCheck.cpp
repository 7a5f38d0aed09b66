/*
 * Works out whether a gate fails. compareMetric answers one condition and records its numbers,
 * gateConditionsResult folds the answers into 0, 1 or 2, and settleGateChecks stamps the verdict
 * on the checks and hands them to the report. gateNamesRole stands apart: it looks only at the
 * roles a gate mentions.
 */
#include "Service/Grammar/GateCheck.h"

#include "Service/Styles/StyleJsonLookups.h"

#include <cmath>
#include <utility>

namespace Service
{
bool compareMetric (const juce::var& condition, double share, GateCheck& check)
{
    const auto* opValue = selkor::findJsonProperty (condition, "op");
    const auto op = opValue != nullptr ? opValue->toString() : juce::String (">=");
    const auto threshold = selkor::getJsonNumber (condition.getProperty ("value", {}), 0.0);

    // The check's holds is not set here; the outcome is only returned.
    check.evaluated = true;
    check.value = share;
    check.op = op;
    check.threshold = threshold;

    // Shares are ratios of small counts: equality within 1e-9 absorbs their rounding.
    if (op == "<")  return share < threshold;
    if (op == "<=") return share <= threshold;
    if (op == "==") return std::abs (share - threshold) < 1e-9;
    if (op == "!=") return std::abs (share - threshold) >= 1e-9;
    if (op == ">")  return share > threshold;

    // An unknown op such as "=>" is compared here as ">=", while the check keeps the text as
    // written.
    return share >= threshold;
}

int gateConditionsResult (const juce::var& gate, const std::function<int (const juce::var& condition)>& evaluate)
{
    if (const auto* all = selkor::findJsonProperty (gate, "all"); all != nullptr && all->isArray())
        return combineGateConditions (*all->getArray(), true, evaluate);

    if (const auto* any = selkor::findJsonProperty (gate, "any"); any != nullptr && any->isArray())
        return combineGateConditions (*any->getArray(), false, evaluate);

    return evaluate (gate);
}

bool settleGateChecks (const juce::var& gate, int result, std::vector<GateCheck>& checks,
                       std::vector<GateCheck>& reported)
{
    // Expects 0 or 1: an undecided 2 would read as not failed under either setting.
    const auto failed = selkor::getJsonPropertyByName (gate, "fail").toString() == "whenFalse" ? result == 0 : result == 1;

    for (auto& check : checks)
    {
        check.failed = failed;
        // The moved-from records stay in checks, so the caller must clear it before using it
        // again.
        reported.push_back (std::move (check));
    }

    return failed;
}

bool gateNamesRole (const juce::var& gate, const std::function<bool (const juce::String& role)>& matches)
{
    if (const auto* role = selkor::findJsonProperty (gate, "role"); role != nullptr && matches (role->toString()))
        return true;

    if (const auto* names = selkor::findJsonProperty (gate, "roles"); names != nullptr && names->isArray())
        for (const auto& name : *names->getArray())
            if (matches (name.toString()))
                return true;

    // Searches both lists, although gateConditionsResult evaluates "any" only when there is no
    // "all" list.
    for (const auto* key : { "all", "any" })
        if (const auto* conditions = selkor::findJsonProperty (gate, key); conditions != nullptr && conditions->isArray())
            for (const auto& condition : *conditions->getArray())
                if (gateNamesRole (condition, matches))
                    return true;

    return false;
}
}
