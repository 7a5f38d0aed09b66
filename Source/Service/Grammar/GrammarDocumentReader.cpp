/*
 * Turns loosely typed values of a style document into numbers, counts, weights and rules for one
 * run. The two callables given at construction supply everything that depends on the run: one
 * tests conditions, the other makes the keyed draws. Both are called without a test for empty, so
 * a grammar has to hand in real ones. The object keeps no other state, so the order of its calls
 * does not matter.
 */
#include "Service/Grammar/GrammarDocumentReader.h"

#include "Service/RhythmGrammar/RhythmGrammar.h"
#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

#include <utility>

namespace Service
{
namespace
{
    /** The nearest integer (halves away from zero), never below 0. */
    int grammarDocumentCountOf (double value)
    {
        return juce::jmax (0, Utility::nearestIntHalvesAway (value));
    }
}

GrammarDocumentReader::GrammarDocumentReader (ConditionTest conditionHoldsIn, KeyedDraw keyedDrawIn)
    : conditionHolds (std::move (conditionHoldsIn)), keyedDraw (std::move (keyedDrawIn))
{
}

double GrammarDocumentReader::number (const juce::var& value, double fallback) const
{
    if (selkor::isJsonNumber (value))
        return selkor::getJsonNumber (value, fallback);

    if (value.getDynamicObject() == nullptr)
        return fallback;

    // This comes before the cases because a case that holds but has no numeric "value" also
    // returns this fallback: with "default" 3 and a matching "value" of "x" the result is 3.
    if (const auto* byDefault = selkor::findJsonProperty (value, "default"); byDefault != nullptr && selkor::isJsonNumber (*byDefault))
        fallback = selkor::getJsonNumber (*byDefault, fallback);

    if (const auto* cases = selkor::findJsonProperty (value, "when"); cases != nullptr && cases->isArray())
    {
        for (const auto& item : *cases->getArray())
        {
            const auto* condition = selkor::findJsonProperty (item, "if");
            const auto* result = selkor::findJsonProperty (item, "value");

            // An item lacking either part is passed over without testing its condition, and the
            // search goes on to the next.
            if (condition != nullptr && result != nullptr && conditionHolds (*condition))
                return selkor::getJsonNumber (*result, fallback);
        }
    }

    return fallback;
}

int GrammarDocumentReader::count (const juce::var& value, int fallback, int a, int b) const
{
    if (selkor::isJsonNumber (value))
        return grammarDocumentCountOf (RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (value, 0.0)));

    if (value.getDynamicObject() == nullptr)
        return fallback;

    const auto* options = selkor::findJsonProperty (value, "options");

    if (options == nullptr || options->getDynamicObject() == nullptr)
    {
        // Both ends are bounded, so the drawn value between them is too.
        const auto lo = RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (value.getProperty ("lo", {}), (double) fallback));
        const auto hi = RhythmGrammar::boundedDocumentNumber (selkor::getJsonNumber (value.getProperty ("hi", {}), lo));
        // The third key, 2 here and 1 for options, keeps the two kinds of draw apart for the same
        // a and b. Rounding gives the ends a smaller share: from 2 to 4, draws below 0.25 give 2,
        // those from 0.75 give 4 and the rest give 3.
        return grammarDocumentCountOf ((hi - lo) * keyedDraw (a, b, 2) + lo);
    }

    const auto& properties = options->getDynamicObject()->getProperties();
    double sum = 0.0;

    // Negative weights count as 0 both here and in the walk; the two must agree, or the walk could
    // run past the sum. Only plain numbers weigh anything here, unlike in optionWeight.
    for (const auto& option : properties)
        sum += juce::jmax (0.0, selkor::getJsonNumber (option.value, 0.0));

    // Without a positive weight nothing is drawn: the walk below would stop at the first option.
    if (! (sum > 0.0))
        return fallback;

    // With weights 1 for "2" and 3 for "4", a draw of 0.5 starts at 2; the first option leaves 1,
    // the second leaves -2, so the count is 4.
    auto remaining = keyedDraw (a, b, 1) * sum;

    for (const auto& option : properties)
    {
        remaining -= juce::jmax (0.0, selkor::getJsonNumber (option.value, 0.0));

        if (remaining <= 0.0)
            return juce::jmax (0, RhythmGrammar::integerOfText (option.name.toString()));
    }

    return fallback;
}

double GrammarDocumentReader::optionWeight (const juce::var& option) const
{
    // Reading "w" through number lets it carry its own "default" and "when" cases, so a weight can
    // depend on the run.
    if (option.getDynamicObject() != nullptr)
        return number (selkor::getJsonPropertyByName (option, "w"), 1.0);

    return selkor::isJsonNumber (option) ? selkor::getJsonNumber (option, 0.0) : 0.0;
}

juce::var GrammarDocumentReader::ruleToApply (const juce::var& rules, const juce::String& ruleId, juce::StringArray& skipped) const
{
    const auto* found = selkor::findJsonProperty (rules, ruleId);

    if (found == nullptr || found->getDynamicObject() == nullptr)
    {
        skipped.addIfNotAlreadyThere (ruleId + " (missing)");
        return {};
    }

    const auto rule = *found;

    // A failed condition leaves skipped untouched: it is a normal outcome, and only a missing rule
    // is reported.
    if (const auto* when = selkor::findJsonProperty (rule, "when"); when != nullptr && ! conditionHolds (*when))
        return {};

    return rule;
}

juce::String GrammarDocumentReader::trigBlockDrawLine (const juce::String& ruleId, const juce::var& rule)
{
    const auto* cnd = selkor::findJsonProperty (rule, "cnd");
    const auto* ratio = selkor::findJsonProperty (rule, "ratio");

    if (cnd == nullptr && ratio == nullptr)
        return {};

    juce::String line;

    if (cnd != nullptr)
        line << "cnd " << cnd->toString();

    if (ratio != nullptr)
        line << (line.isNotEmpty() ? ", " : "") << "ratio " << ratio->toString();

    return ruleId + " -> " + line;
}

bool GrammarDocumentReader::isCountKey (const juce::String& key)
{
    // containsOnly is true for an empty text, hence the first test. A sign or a decimal point also
    // disqualifies a key.
    return key.isNotEmpty() && key.containsOnly ("0123456789");
}
}
