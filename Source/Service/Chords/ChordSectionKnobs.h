#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Service { class StyleLoader; }
namespace selkor { struct ChordGenParams; }

/** The chord knobs of a form section of a chord genre's style: the section is resolved against
    the style's form ("auto" draws one by dwell from the seed, a state name is taken, anything
    else plays the home state) and the chosen state's macros flow, surprise, richness,
    sparseness, suspension, smoothness and natural replace the record's knobs (value / 100);
    knobs the state does not name keep their values.

    Returns the chosen state's name; the empty text, with the record untouched, when the row
    names no style, the style has no form or no state results. Reads only the style library
    (which locks itself) and its arguments: message thread and workers, never the audio thread. */
juce::String chordSectionKnobs (const Service::StyleLoader& styles, int chordGenre, const juce::String& section,
                                std::uint64_t seed, selkor::ChordGenParams& params);
