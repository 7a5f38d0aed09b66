/*
 * Reads a JSON style document into one settings block and stops at the first problem it finds.
 * chordSettingsFromDocument checks the spec, settles the genre text, then passes one local block
 * through the section readers, each of which fills its own fields and returns an empty text or a
 * message. The caller's settings and genre are written only after the last reader has succeeded.
 * biasRange serves the density reader: a bias rule found among the rules takes precedence over an
 * option's own weight. genreRowOf adds the lookup of the baked genre row and writes its settings
 * and genre just as late.
 */
#include "Service/Chords/ChordStyleConversion.h"

#include "Selkor.h"
#include "Service/Styles/StyleDocumentWalk.h"
#include "Service/Styles/StyleJsonLookups.h"

#include <algorithm>
#include <cmath>

namespace Service
{
namespace
{
    using selkor::isJsonNumber;

    // The order is tied to the pointer array in readKnobs: the value under name k goes to field k.
    constexpr std::array<const char*, 7> knobNames {
        "richness", "sparseness", "suspension", "flow", "smoothness", "surprise", "natural"
    };

    // The index is the distance in semitones, 0 for unison to 11 for majorSeventh, and is also the
    // index into degreeWeights.
    constexpr std::array<const char*, 12> intervalNames {
        "unison", "minorSecond", "majorSecond", "minorThird", "majorThird", "fourth",
        "tritone", "fifth", "minorSixth", "majorSixth", "minorSeventh", "majorSeventh"
    };

    // Density options that a plain "w" may set, in block order; dropThird comes only from a bias.
    constexpr std::array<const char*, 7> weightedDensityOptions {
        "addSeventh", "addNinth", "addUpper", "suspend", "dropFifth", "thinTop", "openThird"
    };

    double numberOf (const juce::var& value)
    {
        return selkor::getJsonNumber (value, 0.0);
    }

    // Follows one property name per path entry and gives null at the first one absent. An entry is
    // a whole key and is not split at dots, so "chord.roleWalk" is a single step. The pointer
    // refers into the document and is valid only while that stays alive and unchanged.
    const juce::var* childAt (const juce::var& value, std::initializer_list<const char*> path)
    {
        const auto* current = &value;

        for (const auto* name : path)
            if ((current = childProperty (*current, name)) == nullptr)
                return nullptr;

        return current;
    }

    // The pointers stand in the order of weightedDensityOptions, so both lists must change
    // together. option is not checked and must be 0..6.
    ChordWeightRange* densityRange (ChordGenreSettings& settings, int option)
    {
        ChordWeightRange* ranges[] { &settings.addSeventh, &settings.addNinth, &settings.addUpper, &settings.suspend,
                                     &settings.dropFifth, &settings.thinTop, &settings.openThird };
        return ranges[option];
    }

    juce::String readKnobs (const juce::var& document, ChordGenreSettings& block)
    {
        const auto* chordMacros = childAt (document, { "macros", "chord" });

        if (chordMacros == nullptr)
            return "macros.chord is missing";

        double* knobs[] { &block.richness, &block.sparseness, &block.suspension, &block.flow,
                          &block.smoothness, &block.surprise, &block.natural };

        for (size_t k = 0; k < knobNames.size(); ++k)
        {
            const auto* value = childProperty (*chordMacros, knobNames[k]);
            // A missing knob and one of the wrong type both become -1, so the range test below
            // reports all three cases with one message.
            const auto number = value != nullptr && isJsonNumber (*value) ? numberOf (*value) : -1.0;

            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. A knob of 35 passes and is stored as 0.35; 35.5 is refused because it differs
            // from its floor.
            if (! (number >= 0.0 && number <= 100.0) || number != std::floor (number))
                return juce::String ("macros.chord.") + knobNames[k] + " must be an integer 0..100";

            *knobs[k] = number / 100.0;
        }

        const auto* scale = childProperty (*chordMacros, "scale");

        if (scale == nullptr)
            return "macros.chord.scale is missing";

        const auto scaleText = scalarText (*scale);

        // The block stores the position in selkor::scaleNames, so the text must match an entry
        // exactly and the order of that list decides the stored number.
        for (size_t i = 0; i < selkor::scaleNames.size(); ++i)
        {
            if (scaleText == selkor::scaleNames[i])
            {
                block.scale = (std::int32_t) i;
                return {};
            }
        }

        return "macros.chord.scale '" + scaleText + "' is not a Selkor scale name";
    }

    // Reads three rows, keyed "0" to "2", of the chances to go from one role to another. A row is
    // a flat list of role and weight pairs: [0, 0.5, 2, 0.25, 2, 0.25] gives the sums 0.5, 0, 0.5,
    // since a repeated role adds up and an unnamed one stays 0.
    juce::String readRoleWalk (const juce::var& rules, ChordGenreSettings& block)
    {
        const auto* table = childAt (rules, { "chord.roleWalk", "table" });

        if (table == nullptr)
            return "rules.chord.roleWalk.table is missing";

        for (int from = 0; from < 3; ++from)
        {
            const auto rowName = "rules.chord.roleWalk.table row " + juce::String (from);
            const auto* row = childProperty (*table, juce::String (from));
            const auto* entries = row != nullptr ? row->getArray() : nullptr;

            if (entries == nullptr || entries->size() % 2 != 0)
                return rowName + " is malformed";

            double sums[3] {};

            for (int i = 0; i < entries->size(); i += 2)
            {
                const auto& role = entries->getReference (i);
                const auto& weight = entries->getReference (i + 1);

                if (! isJsonNumber (role) || ! isJsonNumber (weight) || ! (numberOf (weight) >= 0.0))
                    return rowName + " has a bad entry";

                // Clamped before the cast: a document may hold any number there.
                const auto roleIndex = (int) juce::jlimit (-1.0, 3.0, numberOf (role));

                if (roleIndex < 0 || roleIndex > 2)
                    return rowName + " has a bad entry";

                sums[roleIndex] += numberOf (weight);
            }

            // The sum is tested on the full values, with room only for floating-point error. An
            // empty row fails here with a sum of 0. Rounding comes afterwards, so a stored row can
            // miss 1 slightly: three thirds become 0.333 each, 0.999 together.
            if (! (std::abs (sums[0] + sums[1] + sums[2] - 1.0) <= 1e-9))
                return rowName + " does not sum to 1";

            for (int to = 0; to < 3; ++to)
                block.roleWalk[from][to] = toThousandths (sums[to]);
        }

        return {};
    }

    // Turns the option weights into cumulative shares and stores the gate beside them. Three
    // options are required, while borrowParallel may be absent and then keeps weight 0.
    juce::String readSubstitution (const juce::var& rules, ChordGenreSettings& block)
    {
        const auto* rule = childProperty (rules, "chord.substitution");

        if (rule == nullptr)
            return "rules.chord.substitution is missing";

        const auto* options = childProperty (*rule, "options");

        if (options == nullptr)
            return "rules.chord.substitution.options is missing";

        const auto* gate = childProperty (*rule, "p");

        if (gate == nullptr)
            return "rules.chord.substitution.p is missing";

        if (! isJsonNumber (*gate))
            return "rules.chord.substitution.p must be a number (the substitution gate, 0..1)";

        double weights[4] {};
        const char* required[] { "secondaryDominant", "tritoneSub", "modalInterchange" };

        for (int k = 0; k < 3; ++k)
            if (! weightProperty (*options, required[k], weights[k]))
                return "rules.chord.substitution.options needs secondaryDominant, tritoneSub and modalInterchange";

        // Presence is tested first, so that an absent option is accepted but one that is there
        // without a usable weight is still an error.
        if (hasNamedProperty (*options, "borrowParallel") && ! weightProperty (*options, "borrowParallel", weights[3]))
            return "rules.chord.substitution.options.borrowParallel needs a weight";

        double percents[4] {};

        for (int k = 0; k < 4; ++k)
        {
            // The product is rarely exact in binary: 0.29 x 100 falls just short of 29. Rounding
            // first and allowing 1e-9 accepts it, while 0.125 gives 12.5 and is refused.
            const auto scaled = weights[k] * 100.0;
            percents[k] = std::round (scaled);

            if (! (std::abs (scaled - percents[k]) <= 1e-9))
                return "rules.chord.substitution weights must be whole percents";
        }

        const auto total = percents[0] + percents[1] + percents[2] + percents[3];

        // The total is the divisor below, so it has to be above 0.
        if (! (total > 0.0))
            return "rules.chord.substitution weights are all zero";

        block.substitutionGate = toThousandths (numberOf (*gate));
        // The shares are running upper bounds, scaled by the total so that the weights need not
        // add up to 1. Weights 0.2, 0.1, 0.1 and 0 give percents 20, 10, 10, 0 with total 40,
        // hence 0.5, 0.75, 1. The fourth option has no entry, as its bound would be 1 by
        // construction.
        block.substitutionShares[0] = percents[0] / total;
        block.substitutionShares[1] = (percents[0] + percents[1]) / total;
        block.substitutionShares[2] = (percents[0] + percents[1] + percents[2]) / total;
        return {};
    }

    // Fills one range per density option, as a start value and the span added to it. Each option
    // in weightedDensityOptions must exist in the document, even when a bias supplies its range.
    juce::String readDensity (const juce::var& rules, ChordGenreSettings& block)
    {
        const auto* options = childAt (rules, { "chord.density", "options" });

        if (options == nullptr)
            return "rules.chord.density.options is missing";

        const auto* sus2Preference = childAt (*options, { "suspend", "value", "sus2Preference" });

        if (sus2Preference == nullptr || ! isJsonNumber (*sus2Preference))
            return "rules.chord.density.options.suspend.value.sus2Preference is missing";

        block.sus2Preference = toThousandths (numberOf (*sus2Preference));

        for (size_t k = 0; k < weightedDensityOptions.size(); ++k)
        {
            const juce::String option (weightedDensityOptions[k]);

            if (! hasNamedProperty (*options, option))
                return "rules.chord.density.options." + option + " is missing";

            auto& range = *densityRange (block, (int) k);

            // A bias that sets the option wins, and its plain w is then not read at all.
            if (biasRange (rules, option, range))
                continue;

            double weight = 0.0;

            if (! weightProperty (*options, option, weight))
                return "chord.density.options." + option + " has no w and no bias sets it";

            // A plain weight is a constant, hence the span of 0.
            range = { toThousandths (juce::jlimit (0.0, 1.0, weight)), 0.0 };
        }

        // dropThird has no entry in weightedDensityOptions, so its absence is not an error;
        // without a bias it gets the default range.
        if (! biasRange (rules, "dropThird", block.dropThird))
            block.dropThird = {};

        return {};
    }

    juce::String readVoiceLeading (const juce::var& rules, ChordGenreSettings& block)
    {
        const auto* values = childAt (rules, { "chord.voiceLeading", "values" });

        if (values == nullptr)
            return "rules.chord.voiceLeading.values is missing";

        double* fields[] { &block.topTravel, &block.inversionPull, &block.octavePull, &block.naturalFloor };
        const char* names[] { "topTravel", "inversionPull", "octavePull", "naturalFloor" };

        for (int k = 0; k < 4; ++k)
        {
            double number = -1.0;

            // number starts at -1, and the negated comparison refuses NaN along with negative
            // values. There is no upper limit here.
            if (! numberProperty (*values, names[k], number) || ! (number >= 0.0))
                return juce::String ("rules.chord.voiceLeading.values.") + names[k] + " is missing or negative";

            *fields[k] = toThousandths (number);
        }

        return {};
    }

    juce::String readDegreeWeights (const juce::var& rules, ChordGenreSettings& block)
    {
        const auto* values = childAt (rules, { "chord.degreeWeights", "values" });
        auto* object = values != nullptr ? values->getDynamicObject() : nullptr;

        if (object == nullptr)
            return "rules.chord.degreeWeights.values is missing";

        for (const auto& property : object->getProperties())
        {
            const auto key = property.name.toString();

            // Without this check a misspelt interval would go unnoticed, because the loop below
            // treats a name it cannot find as weight 1.
            if (std::none_of (intervalNames.begin(), intervalNames.end(), [&key] (const char* name) { return key == name; }))
                return "rules.chord.degreeWeights.values." + key + " is not an interval name";
        }

        for (size_t k = 0; k < intervalNames.size(); ++k)
        {
            const auto* value = childProperty (*values, intervalNames[k]);

            if (value == nullptr)
            {
                block.degreeWeights[k] = 1.0;
                continue;
            }

            if (! isJsonNumber (*value) || ! (numberOf (*value) >= 0.0))
                return juce::String ("rules.chord.degreeWeights.values.") + intervalNames[k] + " must be a number >= 0";

            block.degreeWeights[k] = toThousandths (numberOf (*value));
        }

        return {};
    }
}

juce::String chordSettingsFromDocument (const juce::var& document, ChordGenreSettings& settings, std::string& genre)
{
    if (! isObject (document))
        return "not a JSON object";

    const auto* spec = childProperty (document, "spec");

    if (spec == nullptr || ! spec->isString() || spec->toString() != "selkor-style/1")
        return "spec is not selkor-style/1";

    const auto* trained = childAt (document, { "meta", "trained", "chord" });
    // An absent property and an empty text both end up as the empty string, so one test below
    // covers the two.
    auto genreText = trained != nullptr ? scalarText (*trained) : juce::String();

    if (genreText.isEmpty())
        genreText = "Pop";

    // Built on a copy, so that a failure leaves the caller's block as it was.
    ChordGenreSettings block;

    if (auto problem = readKnobs (document, block); problem.isNotEmpty())
        return problem;

    const auto* rules = childProperty (document, "rules");

    if (rules == nullptr)
        return "rules is missing";

    // The readers share one signature so that they can be listed here. Their order decides which
    // problem is reported when a document has several.
    for (auto* read : { readRoleWalk, readSubstitution, readDensity, readVoiceLeading, readDegreeWeights })
        if (auto problem = read (*rules, block); problem.isNotEmpty())
            return problem;

    // genre must be assigned before c_str() is taken, since the assignment may move its
    // characters. The name borrows from the caller's string, which therefore has to outlive
    // settings and stay unmodified.
    genre = genreText.toStdString();
    block.name = genre.c_str();
    settings = block;
    return {};
}

bool biasRange (const juce::var& rules, const juce::String& option, ChordWeightRange& range)
{
    auto* object = rules.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto field = "options." + option + ".w";

    for (const auto& rule : object->getProperties())
    {
        const auto* kind = childProperty (rule.value, "kind");
        const auto* targets = childProperty (rule.value, "targets");

        // A rule of another kind, or a malformed target below, is passed over in silence; only a
        // complete match counts. The isArray test has to precede the dereference of getArray.
        if (kind == nullptr || scalarText (*kind) != "bias" || targets == nullptr || ! targets->isArray())
            continue;

        for (const auto& target : *targets->getArray())
        {
            const auto* targetRule = childProperty (target, "rule");
            const auto* targetField = childProperty (target, "field");
            const auto* mode = childProperty (target, "mode");
            const auto* map = childProperty (target, "map");
            const auto* ends = map != nullptr ? map->getArray() : nullptr;

            if (targetRule == nullptr || targetField == nullptr || mode == nullptr || ends == nullptr
                || ends->size() != 2 || ! isJsonNumber (ends->getReference (0)) || ! isJsonNumber (ends->getReference (1)))
                continue;

            if (scalarText (*targetRule) != "chord.density" || scalarText (*targetField) != field
                || scalarText (*mode) != "set")
                continue;

            const auto low = numberOf (ends->getReference (0));
            const auto high = numberOf (ends->getReference (1));
            // The second value is a span, not an end point: a map of [0.2, 0.8] gives 0.2 and 0.6,
            // and a falling map [0.8, 0.2] gives 0.8 and -0.6. Later matches are not looked at.
            range = { toThousandths (low), toThousandths (high - low) };
            return true;
        }
    }

    return false;
}

int genreRowOf (const juce::var& document, ChordGenreSettings& settings, std::string& genre, juce::String& message)
{
    // Converted into locals because the genre lookup can still fail after a good conversion, and
    // settings and genre must then be unchanged. message is overwritten on every call and is empty
    // on success.
    ChordGenreSettings converted;
    std::string convertedGenre;
    message = chordSettingsFromDocument (document, converted, convertedGenre);

    if (message.isNotEmpty())
        return -1;

    const auto row = bakedChordGenreIndex (juce::String (convertedGenre));

    if (row < 0)
    {
        message = "genre '" + juce::String (convertedGenre) + "' has no trained partition row; not loaded";
        return -1;
    }

    genre = convertedGenre;
    settings = converted;
    // The copied name still points into convertedGenre, which is destroyed on return, so it must
    // be pointed at the caller's string.
    settings.name = genre.c_str();
    return row;
}
}
