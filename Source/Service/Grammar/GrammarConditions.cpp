/*
 * Tests one condition of a style rule against a run, taking the document's side from the condition
 * object and the run's side through the reader. The known keys are tried in a fixed order and the
 * first one present settles the answer, so later keys of the same object are not looked at. An
 * incomplete "drew" or "macro" fails, while a "barOfPhrase" that is no array holds.
 */
#include "Service/Grammar/GrammarConditions.h"

#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace Service
{
bool evaluateGrammarCondition (const juce::var& condition, const GrammarConditionReader& reader)
{
    if (condition.getDynamicObject() == nullptr)
        return true;

    if (const auto* drawn = selkor::findJsonProperty (condition, "drew"))
    {
        const auto* rule = selkor::findJsonProperty (*drawn, "rule");
        const auto* options = selkor::findJsonProperty (*drawn, "in");

        if (rule == nullptr || options == nullptr || ! options->isArray())
            return false;

        // An empty callback compares equal to nullptr, so a reader without drawnOption counts as
        // having drawn nothing instead of throwing on the call.
        const auto* drawnOption = reader.drawnOption != nullptr ? reader.drawnOption (rule->toString()) : nullptr;

        if (drawnOption == nullptr)
            return false;

        for (const auto& option : *options->getArray())
            if (option.toString() == *drawnOption)
                return true;

        return false;
    }

    if (const auto* macro = selkor::findJsonProperty (condition, "macro"))
    {
        const auto* id = selkor::findJsonProperty (*macro, "id");
        const auto* op = selkor::findJsonProperty (*macro, "op");
        const auto* value = selkor::findJsonProperty (*macro, "value");

        if (id == nullptr || op == nullptr || value == nullptr)
            return false;

        // Without a macroValue callback a macro stands at 50, so "<" with the value 60 holds. A
        // "value" that is no number compares as 0.
        const auto m = (double) (reader.macroValue != nullptr ? reader.macroValue (id->toString()) : 50);
        const auto v = selkor::getJsonNumber (*value, 0.0);
        const auto comparison = op->toString();

        if (comparison == "<")   return m < v;
        if (comparison == "<=")  return m <= v;
        if (comparison == "==")  return std::abs (m - v) < 1e-9;
        if (comparison == ">=")  return m >= v;

        return m > v;
    }

    if (const auto* flavour = selkor::findJsonProperty (condition, "flavour"))
        return flavour->toString() == reader.flavour;

    if (const auto* role = selkor::findJsonProperty (condition, "hasRole"))
        return reader.hasRole != nullptr && reader.hasRole (role->toString());

    if (const auto* bars = selkor::findJsonProperty (condition, "barOfPhrase"))
    {
        if (! bars->isArray())
            return true;

        // An empty list matches no bar, so the condition then fails wherever it is asked.
        for (const auto& bar : *bars->getArray())
            if (selkor::isJsonNumber (bar) && Utility::clampedInteger<int> (selkor::getJsonNumber (bar, 0.0)) == reader.barOfPhrase)
                return true;

        return false;
    }

    return true;
}
}
