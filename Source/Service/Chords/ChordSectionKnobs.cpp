#include "Service/Chords/ChordSectionKnobs.h"

#include "Service/Chords/ChordProgressionGenerator.h"
#include "SelkorEngine.h"
#include "Service/Grammar/FormStatesAndLayers.h"
#include "Service/Styles/StyleLoader.h"

juce::String chordSectionKnobs (const Service::StyleLoader& styles, int chordGenre, const juce::String& section,
                                std::uint64_t seed, selkor::ChordGenParams& params)
{
    namespace grammar = Service::RhythmGrammar;

    const auto styleId = styles.chordGenreInfo (chordGenre).styleId;

    if (styleId.isEmpty())
        return {};

    const auto style = styles.resolvedDocument (styleId);

    // The form reader trims and ignores case ("auto", " Auto ", " groove "); a chord section
    // matches exactly, and any other text plays the home state.
    const auto names = grammar::formStateNames (style);
    const auto asked = section == "auto" || names.contains (section) ? section : juce::String();
    const auto state = grammar::chooseFormState (style, asked, seed);

    if (state.isEmpty() || ! names.contains (state))
        return {};

    // The state's macros are keyed by the knobs' lower-case names ("flow" for "CHORD:GEN:FLOW").
    const auto macros = grammar::formStateMacros (style, state);

    SelkorEngine::readChordKnobs (params, [&macros] (const char* parameterId) -> std::optional<float>
    {
        const auto name = juce::String (parameterId).fromLastOccurrenceOf (":", false, false).toLowerCase();

        if (const auto found = macros.find (name); found != macros.end() && name != "register")
            return (float) found->second;

        return std::nullopt;
    });

    return state;
}
