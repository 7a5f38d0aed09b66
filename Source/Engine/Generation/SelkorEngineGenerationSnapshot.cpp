/*
 * Copies the settings a generation run depends on out of the live engine into a
 * GenerationSnapshot, so that the parameter builders read that one object instead of the engine.
 * takeGenerationSnapshot does the gathering, with file-local helpers for harmony and drum voices.
 * The two methods after it take a fresh snapshot per call and hand it, with the style loader, to
 * the rhythm or melodic builder. startGrammarRun stands at the front of a run: it resolves the
 * style document and marks in the state tree that the style wrote the part.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Styles/StyleLoader.h"
#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace
{
    /** What the start of a rhythm and of a melodic grammar run differ in. */
    struct GrammarRunStartPart
    {
        /** The engine command a run's log lines name. */
        const char* command;
        /** The part's name in those lines. */
        const char* partName;
        // Root property that receives the id of the style used. Both identifiers are held by
        // reference and must outlive this object; startGrammarRun binds them to those in
        // selkor::ids.
        const juce::Identifier& writtenByStyle;
        const juce::Identifier& writtenByEngine;
    };

    /** "CHORD:KEY" and "CHORD:SCALE" as a snapshot holds them: halves to even, so a stored 12.5
        reads as the 12 the chord panel shows. */
    int snapshotRoundedParameter (const std::atomic<float>* value, int missing)
    {
        return value != nullptr ? Utility::nearestInt ((double) value->load()) : missing;
    }

    // Rebuilds the harmony from nothing, so no chord of an earlier snapshot survives. Key and
    // scale are filled in first, which leaves a usable harmony when the early return for an empty
    // progression is taken.
    void snapshotHarmony (Service::MelodicGrammar::Harmony& harmony, const juce::ValueTree& state, int key,
                          const selkor::ScaleNotes& scale)
    {
        harmony = {};
        harmony.keyRoot = key;
        // Limits the count to the size of the array, because the loop below uses it as its write
        // bound.
        harmony.scaleSize = juce::jlimit (0, (int) harmony.scale.size(), (int) scale.count);

        for (size_t i = 0; i < (size_t) harmony.scaleSize; ++i)
            harmony.scale[i] = (std::uint8_t) juce::jlimit (0, 11, (int) scale.offsets[i]);

        // The key is the root wherever no chord applies; the loop below overwrites just the
        // positions that have one.
        harmony.chordRoot.fill (key);

        const auto chordSteps = countChordSteps (state);

        if (chordSteps <= 0)
            return;

        const auto pattern = getChordPattern (state);

        for (int i = 0; i < (int) harmony.chordRoot.size(); ++i)
        {
            // The progression repeats until the array is full: with 4 chord steps, position 6
            // reads step 2.
            const auto event = chordEventAt (pattern, i % chordSteps);

            // A negative onset means no chord applies at this position, so it keeps the key as
            // root and its cleared tones.
            if (event.onset < 0)
                continue;

            // The chord is read from the step where it starts, which need not be position i
            // itself.
            const auto chord = readChordStep (getChordStep (state, event.onset));
            // Folds the key into 0..11 even when it is negative: 14 becomes 2, and -1 becomes 11
            // because % keeps the sign in C++.
            harmony.chordRoot[(size_t) i] = ((chord.key % 12) + 12) % 12;
            harmony.chordTones[(size_t) i] = chord.intervals;
            harmony.hasChords = true;
        }
    }

    // Leaves the list empty when there is no rhythm. Otherwise the index in the list is the voice
    // number, and hidden voices keep their place with a flag.
    void snapshotVoices (std::vector<GenerationSnapshot::Voice>& voices, const juce::ValueTree& rhythm, int rhythmSteps)
    {
        voices.clear();

        if (! rhythm.isValid() || rhythmSteps <= 0)
            return;

        voices.resize ((size_t) Sequencer::numRhythmVoices);

        for (int j = 0; j < Sequencer::numRhythmVoices; ++j)
        {
            auto& voice = voices[(size_t) j];
            voice.hidden = isVoiceHidden (rhythm, j);
            voice.instrument = ::getVoiceInstrument (rhythm, j);
            voice.ownSteps = ::getVoiceSteps (rhythm, j);

            // A voice's own length counts only within 1..rhythmSteps. With 16 rhythm steps, 12
            // gives 12 entries, while 0 or 20 gives 16; ownSteps itself keeps the value as read.
            const auto length = voice.ownSteps >= 1 && voice.ownSteps <= rhythmSteps ? voice.ownSteps : rhythmSteps;
            voice.trigs.resize ((size_t) length);
            voice.velocities.resize ((size_t) length);
            const auto steps = voiceStepNodes (getVoice (rhythm, j));

            for (size_t n = 0; n < (size_t) length; ++n)
            {
                // A missing step reads as the default step.
                const auto step = n < steps.size() ? steps[n] : juce::ValueTree();
                voice.trigs[n] = readStepTrig (step);
                // 0 is "the voice's range": the step has no velocity of its own.
                const auto velocity = readStepVelocity (step);
                voice.velocities[n] = velocity > 0 ? velocity : -1;
            }
        }
    }
}

// Fills the caller's snapshot and returns the same object. The rhythm step count has to be set
// before the voices, which are sized by it.
GenerationSnapshot& SelkorEngine::takeGenerationSnapshot (GenerationSnapshot& snapshot)
{
    // Copying a ValueTree copies a handle, so this still refers to the live state.
    const auto state = parameters.state;

    snapshot.rhythmStyleId = currentRhythmStyleId();
    snapshot.melodicStyleId = currentMelodicStyleId();
    snapshot.chordStyleId = getChordStyleId();
    snapshot.chordGenre = configuration.chordGenre;
    snapshot.rhythmTrained = rhythmSourceIsTrained();
    snapshot.melodicTrained = melodicSourceIsTrained();
    snapshot.chordTrained = chordSourceIsTrained();
    snapshot.rhythmSection = getRhythmSection();
    snapshot.melodicSection = getMelodicSection();
    snapshot.chordSection = getChordSection();
    snapshot.rhythmFillCondition = rhythmFillCondition() ? 1 : 0;

    // Reads a knob with its modulation applied. An unknown id gives nullopt, which lets the reader
    // tell a missing parameter from one that stands at 0.
    const GenerationKnobReader readKnob = [this] (const juce::String& parameterId) -> std::optional<float>
    {
        if (const auto* raw = parameters.getRawParameterValue (parameterId))
            return modulatedParameterValue (parameterId.toRawUTF8(), raw->load());

        return std::nullopt;
    };

    snapshot.rhythmKnobs = readGenerationKnobs (false, readKnob);
    snapshot.melodicKnobs = readGenerationKnobs (true, readKnob);

    // getCurrentScale fills in key as well as returning the notes; the scale index is not needed
    // further.
    int key = 0, scaleIndex = 0;
    const auto scale = getCurrentScale (key, scaleIndex);
    snapshotHarmony (snapshot.harmony, state, key, scale);

    const auto rhythm = rhythmTree();
    // 0 steps stands for no rhythm and makes snapshotVoices return an empty list.
    snapshot.rhythmSteps = rhythm.isValid() ? ::getPatternSteps (rhythm) : 0;
    snapshotVoices (snapshot.voices, rhythm, snapshot.rhythmSteps);

    chordGenParams (snapshot.chordKnobs);
    // A missing parameter reads as key 0, and the rounded value is held within 0..11.
    snapshot.chordKey = juce::jlimit (0, 11, snapshotRoundedParameter (parameters.getRawParameterValue ("CHORD:KEY"), 0));

    const auto chordScale = snapshotRoundedParameter (parameters.getRawParameterValue ("CHORD:SCALE"), -1);
    // Only 1..36 passes as a scale number; 0, a missing parameter or a larger value all become -1.
    snapshot.chordScale = chordScale >= 1 && chordScale <= 36 ? chordScale : -1;
    return snapshot;
}

Service::RhythmGrammar::Params& SelkorEngine::rhythmGrammarParams (Service::RhythmGrammar::Params& params,
                                                                   const juce::String& styleId, int stepCount,
                                                                   std::uint64_t seed)
{
    GenerationSnapshot snapshot;
    takeGenerationSnapshot (snapshot);
    return buildRhythmGrammarParams (params, styleLoader.get(), snapshot, styleId, stepCount, seed);
}

// Expects the resolved style document that startGrammarRun returned, and delivers its results
// through the last three arguments.
void SelkorEngine::melodicGrammarInputs (const juce::var& style, const juce::String& styleId, int stepCount,
                                         std::uint64_t seed, Service::MelodicGrammar::Params& params,
                                         Service::MelodicGrammar::Harmony& harmony,
                                         Service::MelodicGrammar::Drums& drums)
{
    GenerationSnapshot snapshot;
    takeGenerationSnapshot (snapshot);
    buildMelodicGrammarInputs (styleLoader.get(), snapshot, style, styleId, stepCount, seed, params, harmony, drums);
}

// Returns the style document, or a void value when there is none, which callers must test before
// going on. The id actually used comes back through the last argument, also on failure, so that
// messages can name it.
juce::var SelkorEngine::startGrammarRun (GrammarRunPart part, const juce::String& styleId, juce::String& id)
{
    const auto melodic = part == GrammarRunPart::melodic;
    const auto start = melodic ? GrammarRunStartPart { "generateMelodicGrammar", "melodic", selkor::ids::melodicWrittenByStyle,
                                                       selkor::ids::melodicWrittenByEngine }
                               : GrammarRunStartPart { "generateRhythmGrammar", "rhythm", selkor::ids::rhythmWrittenByStyle,
                                                       selkor::ids::rhythmWrittenByEngine };

    // An empty styleId selects the part's current style.
    id = styleId.isNotEmpty() ? styleId : melodic ? currentMelodicStyleId() : currentRhythmStyleId();
    const auto style = styleLoader != nullptr ? styleLoader->resolvedDocument (id) : juce::var();

    // Catches a missing loader and an unresolved id alike, before any property is written.
    if (! style.isObject())
    {
        logMessage ("%s", (juce::String (start.command) + ": no " + start.partName + " style '" + id + "'").toRawUTF8());
        return {};
    }

    // These join whatever transaction is open: the run's own opens only once the grammar agreed.
    auto root = parameters.state;
    root.setProperty (start.writtenByStyle, id, &undoManager);
    root.setProperty (start.writtenByEngine, "style", &undoManager);
    return style;
}
