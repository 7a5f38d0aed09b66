/*
 * Compares a measured share with a gate condition's threshold and records the comparison in the
 * check; the outcome is only returned, so holds and failed keep the values they had.
 */
#include "GateCheck.h"

#include "StyleJsonLookups.h"

#include <cmath>

namespace Service
{
bool compareMetric (const juce::var& condition, double share, GateCheck& check)
{
    const auto* opValue = selkor::findJsonProperty (condition, "op");
    const auto op = opValue != nullptr ? opValue->toString() : juce::String (">=");
    const auto threshold = selkor::getJsonNumber (condition.getProperty ("value", {}), 0.0);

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

    // Reached for ">=", which is also the default without an "op", and for text that matches no
    // operator above.
    return share >= threshold;
}
}
