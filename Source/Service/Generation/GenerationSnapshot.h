#pragma once

#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/MelodicGrammar/MelodicGrammar.h"
#include "Service/RhythmGrammar/RhythmGrammar.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Service
{
    class StyleLoader;
}

/** Everything a generation run reads of the engine, copied once on the message thread
    (SelkorEngine::takeGenerationSnapshot). Nothing in it refers back to the engine, so a grammar
    run or a style trial on a worker reads it without touching live state.

    The chord knobs' tables point into the style library's genre row: a run that reads them uses
    the snapshot at once, on the message thread, where the library reloads. */
struct GenerationSnapshot
{
    /** One rhythm voice as the drum coupling of the melodic grammar sees it. */
    struct Voice
    {
        bool hidden = false;
        juce::String instrument;
        /** "voiceSteps"; 0 plays the pattern length. */
        int ownSteps = 0;
        /** One flag a step of the voice's effective length. */
        std::vector<bool> trigs;
        /** One velocity a step of the effective length; -1 where the step has none of its own. */
        std::vector<int> velocities;
    };

    juce::String rhythmStyleId;
    juce::String melodicStyleId;
    juce::String chordStyleId;
    int chordGenre = 0;
    bool rhythmTrained = false;
    bool melodicTrained = false;
    bool chordTrained = false;
    juce::String rhythmSection;
    juce::String melodicSection;
    juce::String chordSection;
    std::uint8_t rhythmFillCondition = 0;
    /** Knob name to 0..100 after the macros; a knob whose parameter is missing has no entry. */
    std::map<juce::String, int> rhythmKnobs;
    std::map<juce::String, int> melodicKnobs;
    Service::MelodicGrammar::Harmony harmony;
    /** The 21 voices; empty without a "rhythm" node or without steps. */
    std::vector<Voice> voices;
    /** The "rhythm" node's "steps"; 0 without the node. */
    int rhythmSteps = 0;
    selkor::ChordGenParams chordKnobs;
    /** "CHORD:KEY" 0..11. */
    int chordKey = 0;
    /** "CHORD:SCALE" when it is 1..36, else -1. */
    int chordScale = -1;
};

/** The eight rhythm knob names or the eight melodic ones, in their order on the panels. */
const std::array<const char*, 8>& generationKnobNames (bool melodic) noexcept;

/** A knob parameter's value after the macros; nothing when the parameter does not exist. */
using GenerationKnobReader = std::function<std::optional<float> (const juce::String& parameterId)>;

/** The eight rhythm knobs ("RHYTHM:GEN:" + the upper-case name: density, syncopation, surface,
    accent, looseness, polymeter, mutation, fill) or the eight melodic ones ("MELODIC:GEN:":
    density, syncopation, range, motion, repetition, surprise, coupling, glide) by name, each
    rounded with halves to even and clamped to 0..100. A missing parameter has no entry, so the
    grammar takes the style's own value. */
std::map<juce::String, int> readGenerationKnobs (bool melodic, const GenerationKnobReader& readKnob);

/** The rhythm grammar's input for one run: steps clamped to 1..128, the seed as given, the
    style's default flavour (none without a library), and the snapshot's fill condition,
    section and rhythm knobs. */
Service::RhythmGrammar::Params& buildRhythmGrammarParams (Service::RhythmGrammar::Params& params,
                                                          const Service::StyleLoader* library,
                                                          const GenerationSnapshot& snapshot,
                                                          const juce::String& styleId, int stepCount,
                                                          std::uint64_t seed);

/** The melodic grammar's inputs for one run. Drums are filled only when the snapshot holds
    voices: a weight a step from the visible voices' hits (velocity / 127), and for each rhythm
    role of the style the hits of the lowest visible voice playing one of its instruments. */
void buildMelodicGrammarInputs (const Service::StyleLoader* library, const GenerationSnapshot& snapshot,
                                const juce::var& style, const juce::String& styleId, int stepCount,
                                std::uint64_t seed, Service::MelodicGrammar::Params& params,
                                Service::MelodicGrammar::Harmony& harmony, Service::MelodicGrammar::Drums& drums);
