/*
 * Resolves the values that steer the grammar: macro settings, conditions, and numbers or counts
 * from the document. A macro is looked up by the part of its id after the last dot, first in the
 * user's settings and then in the style. macroValue gives the setting on a scale of 0 to 100 for
 * conditions, while macroRatio gives a factor relative to the style's own value. rhythmMacroNames
 * needs only the style and tells which macros have something to act on.
 */
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include "Service/Grammar/GrammarConditions.h"

#include "Service/Styles/StyleJsonLookups.h"
#include "Utility/IntegerArithmetic.h"

namespace Service::RhythmGrammar
{
namespace
{
    /** A macro id's key: the text after its last ".", or the whole id without one. */
    juce::String rhythmMacroKey (const juce::String& macroId)
    {
        return macroId.fromLastOccurrenceOf (".", false, false);
    }

    /** The style's own value of a macro: the integer part of macros.rhythm.<key> held to
        0..100, or 50 when it is missing or not a number. */
    int styleMacroDefault (const juce::var& style, const juce::String& key)
    {
        const auto* macros = selkor::findJsonProperty (style, "macros");
        const auto* rhythm = macros != nullptr ? selkor::findJsonProperty (*macros, "rhythm") : nullptr;
        const auto* value = rhythm != nullptr ? selkor::findJsonProperty (*rhythm, key) : nullptr;

        if (value == nullptr || ! selkor::isJsonNumber (*value))
            return 50;

        return juce::jlimit (0, 100, Utility::clampedInteger<int> (boundedDocumentNumber (selkor::getJsonNumber (*value, 50.0))));
    }

    /** A target of a rhythm bias that moves something the knobs show: a rule value, a role's
        presence or one of its timing numbers. */
    bool biasTargetMovesKnobValue (const juce::var& target)
    {
        const auto rule = target.getProperty ("rule", {}).toString();

        if (! rule.startsWith ("roles."))
            return true;

        const auto* field = selkor::findJsonProperty (target, "field");

        if (field == nullptr)
            return false;

        const auto fieldName = field->toString();

        if (fieldName == "presence")
            return true;

        // Brings two spellings to one form: field "mean" on a rule ending in ".timing" and field
        // "timing.mean" on the role itself both become "timing.mean".
        const auto timingName = rule.endsWith (".timing") ? "timing." + fieldName : fieldName;

        return timingName == "timing.mean" || timingName == "timing.swing" || timingName == "timing.sigma"
            || timingName == "timing.velocity" || timingName == "timing.skew" || timingName.startsWith ("timing.at");
    }
}

int Context::macroValue (const juce::String& macroId) const
{
    const auto key = rhythmMacroKey (macroId);

    if (const auto user = params.macros.find (key); user != params.macros.end())
        return juce::jlimit (0, 100, user->second);

    return styleMacroDefault (style, key);
}

// Gives 1.0 when the user has not set the macro, so the style then plays as written. User 75
// against style 50 gives 1.5; 100 against 20 would give 5 and is held to 3.0.
double macroRatio (const Context& context, const juce::String& macroId)
{
    const auto key = rhythmMacroKey (macroId);
    const auto user = context.params.macros.find (key);

    if (user == context.params.macros.end())
        return 1.0;

    const auto userValue = juce::jlimit (0, 100, user->second);
    const auto styleValue = styleMacroDefault (context.style, key);

    // This also covers both values being 0, where the division below would give 0.0 instead of no
    // change.
    if (userValue == styleValue)
        return 1.0;

    // A style value of 0 cannot be divided by, so 50 takes its place: a user value of 25 then
    // gives 0.5.
    const auto ratio = (double) userValue / (double) (styleValue <= 0 ? 50 : styleValue);
    return juce::jlimit (0.0, 3.0, ratio);
}

bool Context::evalCondition (const juce::var& condition) const
{
    // The grammar writes the phrase's first bar; the later ones are tiled from it.
    GrammarConditionReader reader;
    // Null means the rule has no entry, which differs from an entry holding an empty option. The
    // pointer leads into drew itself, so it is only good while that entry stays in place.
    reader.drawnOption = [this] (const juce::String& rule) -> const juce::String*
    {
        const auto entry = drew.find (rule);
        return entry != drew.end() ? &entry->second : nullptr;
    };
    reader.macroValue = [this] (const juce::String& id) { return macroValue (id); };
    reader.flavour = params.flavour;
    reader.hasRole = [this] (const juce::String& role)
    {
        const auto* track = findTrack (role);
        // A role dropped by keepRoles counts as missing, because its active flag was cleared.
        return track != nullptr && track->active;
    };
    reader.barOfPhrase = 1;
    return evaluateGrammarCondition (condition, reader);
}

double Context::evalNumber (const juce::var& value, double fallback) const
{
    return documentReader.number (value, fallback);
}

int Context::evalCount (const juce::var& value, int fallback, int a, int b) const
{
    return documentReader.count (value, fallback, a, b);
}

juce::StringArray rhythmMacroNames (const juce::var& style)
{
    // These two are listed for any style, because applyAccentMacro and applyLooseness work on the
    // hits whatever the rules are.
    juce::StringArray names { "accent", "looseness" };

    const auto* entry = selkor::findJsonProperty (style, "entry");
    const auto* rules = selkor::findJsonProperty (style, "rules");

    if (entry == nullptr)
        return names;

    if (rules != nullptr && rules->getDynamicObject() != nullptr)
    {
        if (const auto* biases = selkor::findJsonProperty (*entry, "biases"); biases != nullptr && biases->isArray())
        {
            // Only biases the entry names are considered; others among the rules add no macro.
            for (const auto& id : *biases->getArray())
            {
                const auto* bias = selkor::findJsonProperty (*rules, id.toString());

                if (bias == nullptr)
                    continue;

                const auto macro = bias->getProperty ("macro", {}).toString();
                const auto* targets = selkor::findJsonProperty (*bias, "targets");

                if (! macro.startsWith ("rhythm") || targets == nullptr || ! targets->isArray())
                    continue;

                for (const auto& target : *targets->getArray())
                {
                    // One target that moves a visible value is enough to list the macro, so the
                    // remaining targets need no check.
                    if (biasTargetMovesKnobValue (target))
                    {
                        names.addIfNotAlreadyThere (rhythmMacroKey (macro));
                        break;
                    }
                }
            }
        }
    }

    if (const auto* phraseId = selkor::findJsonProperty (*entry, "phrase"))
    {
        const auto* phrase = rules != nullptr ? selkor::findJsonProperty (*rules, phraseId->toString()) : nullptr;
        // A missing phrase rule or intensity gives an empty text, which fails the prefix test and
        // adds nothing.
        const auto intensity = phrase != nullptr ? phrase->getProperty ("intensity", {}).toString() : juce::String();

        if (intensity.startsWith ("rhythm"))
            names.addIfNotAlreadyThere (rhythmMacroKey (intensity));
    }

    // An empty "fills" list does not add the macro, as there would be no fill for it to act on.
    if (const auto* fills = selkor::findJsonProperty (*entry, "fills"); fills != nullptr && fills->isArray() && fills->getArray()->size() > 0)
        names.addIfNotAlreadyThere ("fill");

    return names;
}
}
