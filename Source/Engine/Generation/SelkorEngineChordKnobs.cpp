/*
 * Turns the chord knobs and the chosen genre into generator parameters, decides whether a chord
 * line counts as trained, and redraws the chord of a single block. The parameters start from
 * defaults, take the modulated knob values, then get the genre's tables. The block redraw adds the
 * pattern's own scale and key and passes the other steps to the generator as context. The trained
 * check prefers the mark stored in the pattern and otherwise uses an answer cached in the message
 * thread's state.
 */
#include "SelkorEngine.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Utility/ThreadRandom.h"

#include <cmath>

namespace ids = selkor::ids;

namespace
{
    constexpr int chordKnobsMutationTries = 8;

    /** Two chords differ when their root pitch classes, their tone counts or any interval do. */
    bool chordKnobsChordDiffers (int note, const ChordShape& shape, int oldKey, const ChordShape& oldShape)
    {
        // The counts are compared first, so the loop below can index both shapes by one count.
        // Octave and inversion play no part: notes 48 and 60 both give pitch class 0 and count as
        // the same root.
        if (note % 12 != oldKey || shape.count != oldShape.count)
            return true;

        for (int i = 0; i < shape.count; ++i)
            if (shape.offsets[i] != oldShape.offsets[i])
                return true;

        return false;
    }
}

void SelkorEngine::readChordKnobs (selkor::ChordGenParams& params, const ChordKnobReader& readKnob)
{
    struct Knob { const char* parameterId; double selkor::ChordGenParams::* field; };

    static constexpr Knob knobs[] {
        { "CHORD:GEN:FLOW", &selkor::ChordGenParams::flow },
        { "CHORD:GEN:SURPRISE", &selkor::ChordGenParams::surprise },
        { "CHORD:GEN:RICHNESS", &selkor::ChordGenParams::richness },
        { "CHORD:GEN:SPARSENESS", &selkor::ChordGenParams::sparseness },
        { "CHORD:GEN:SUSPENSION", &selkor::ChordGenParams::suspension },
        { "CHORD:GEN:SMOOTHNESS", &selkor::ChordGenParams::smoothness },
        { "CHORD:GEN:NATURAL", &selkor::ChordGenParams::natural },
    };

    // A knob at 35 becomes 0.35. A missing or non-finite value leaves the field as the caller set
    // it, so defaults survive.
    for (const auto& knob : knobs)
        if (const auto value = readKnob (knob.parameterId); value.has_value() && std::isfinite (*value))
            params.*knob.field = (double) *value / 100.0;

    // Limited before the cast, then cut toward zero: 2.7 gives 2, -2.7 gives -2 and 5 gives 3.
    if (const auto value = readKnob ("CHORD:GEN:REGISTER"); value.has_value() && std::isfinite (*value))
        params.registerOffset = (std::int32_t) std::trunc (juce::jlimit (-3.0, 3.0, (double) *value));
}

selkor::ChordGenParams& SelkorEngine::chordGenParams (selkor::ChordGenParams& params) const
{
    // Reset first, because the knob reader skips values it cannot get and would otherwise leave
    // those of an earlier call.
    params = {};

    readChordKnobs (params, [this] (const char* parameterId) -> std::optional<float>
    {
        if (const auto* raw = parameters.getRawParameterValue (parameterId))
            return modulatedParameterValue (parameterId, raw->load());

        return std::nullopt;
    });

    // The tables point into the library's row, which lives until the next reload: the caller
    // runs the generator at once, on the message thread, where reloads happen.
    if (styleLoader != nullptr)
    {
        if (const auto* row = styleLoader->chordGenreRow (configuration.chordGenre))
            Service::pointChordTablesAt (params, row->settings);
    }

    return params;
}

bool SelkorEngine::isTrainedChordModelAvailable (int source, int genre) const
{
    // A negative source means the current parameter, just as a negative genre below means the
    // configured one. A missing parameter counts as 0, which is not the trained source.
    if (source < 0)
    {
        const auto* choice = parameters.getRawParameterValue ("CHORD:SOURCE");
        source = choice != nullptr ? juce::roundToInt (choice->load()) : 0;
    }

    if (source != 1 || styleLoader == nullptr)
        return false;

    const auto row = genre < 0 ? configuration.chordGenre : genre;
    return selkor::chordModelFile (styleLoader->trainedGenreIndex (row)).existsAsFile();
}

bool SelkorEngine::chordSourceIsTrained() const
{
    return isTrainedChordModelAvailable (-1, -1);
}

// Returns -1 without a pattern, otherwise 1 for trained and 0 for not.
int SelkorEngine::chordLineIsTrained()
{
    const auto pattern = getChordPattern (parameters.state);

    if (! pattern.isValid())
        return -1;

    if (pattern.hasProperty (ids::generatedBy))
    {
        // The stored mark decides here, so the cached answer is dropped and a later unmarked
        // pattern is judged afresh.
        messageThread.chordLineSourceCache.answer = -1;
        return (int) pattern[ids::generatedBy] == 1 ? 1 : 0;
    }

    // Unsigned, so a seed near the end of the range wraps instead of overflowing.
    const auto seed = (juce::int64) pattern.getProperty (ids::seed, 0);
    // Step count and seed together identify the line: 16 steps with seed 5 give 16000053.
    const auto key = (std::int64_t) ((std::uint64_t) pattern.getNumChildren() * 1000003u + (std::uint64_t) seed);

    // The answer is held while the key stays the same, so switching the source afterwards does not
    // relabel a line already there.
    if (messageThread.chordLineSourceCache.answer < 0 || key != messageThread.chordLineSourceCache.key)
    {
        messageThread.chordLineSourceCache.key = key;
        messageThread.chordLineSourceCache.answer = chordSourceIsTrained() ? 1 : 0;
    }

    return messageThread.chordLineSourceCache.answer;
}

std::int64_t SelkorEngine::chordGenSeed() const
{
    const auto pattern = getChordPattern (parameters.state);
    return pattern.isValid() ? (std::int64_t) (juce::int64) pattern.getProperty (ids::genSeed, 0) : 0;
}

void SelkorEngine::mutateChordBlock (int step)
{
    const auto state = parameters.state;
    auto pattern = getChordPattern (state);
    auto onset = getChordStep (state, step);

    if (! pattern.isValid() || ! onset.isValid())
        return;

    const auto block = chordEventAt (pattern, step);

    // Only the first step of a block may be redrawn; a held step or an empty block is left alone.
    if (block.onset != step || block.length <= 0)
        return;

    const auto count = juce::jlimit (1, Sequencer::maxSteps, pattern.getNumChildren());
    selkor::ChordGenParams params;
    chordGenParams (params);
    params.length = count;

    // The pattern's stored scale wins, then the genre row's, then the default from the parameters.
    const auto rowScale = styleLoader != nullptr && styleLoader->chordGenreRow (configuration.chordGenre) != nullptr
                              ? (int) styleLoader->chordGenreRow (configuration.chordGenre)->settings.scale
                              : params.scale;
    params.scale = juce::jlimit (0, selkor::numScales - 1, (int) pattern.getProperty (ids::genScale, rowScale));
    params.key = juce::jlimit (0, 11, (int) pattern.getProperty (ids::rootKey, 0));

    // The steps outside the block steer the generator as they are.
    std::array<selkor::GeneratedChord, Sequencer::maxSteps> context {};
    std::array<std::uint8_t, Sequencer::maxSteps> known {};

    for (int i = 0; i < count; ++i)
    {
        if (i >= step && i < step + block.length)
            continue;

        known[(size_t) i] = 1;
        const auto node = pattern.getChild (i);
        auto& chord = context[(size_t) i];

        if ((int) node.getProperty (ids::mute, 0) != 0 || ! node.hasProperty (ids::key))
        {
            // A muted or keyless step still counts as known, but carries degree -2 in place of a
            // root and shape.
            chord.degree = -2;
            continue;
        }

        const auto read = readChordStep (node);
        // Inverse of the split used when writing below: key 1 and octave 3 give 1 + 36 + 24 = 61.
        chord.root = juce::jlimit (0, 127, read.key + read.octave * 12 + 24);
        chord.shape = read.intervals;
        chord.inversion = read.inversion;
        chord.hold = (int) node.getProperty (ids::hold, 0) != 0;
    }

    const auto oldKey = (int) onset.getProperty (ids::key, 0);
    const auto oldShape = getChordIntervals (onset);
    std::array<selkor::GeneratedChord, Sequencer::maxSteps> output {};

    // Each try draws a new seed. If all eight give the old chord again, the pattern stays
    // unchanged.
    for (int attempt = 0; attempt < chordKnobsMutationTries; ++attempt)
    {
        params.seed = (std::uint64_t) selkor::threadRandom().nextInt (juce::Range<int> (1, 1073741824));

        // A result too short to reach this step ends the whole attempt, before anything is
        // written.
        if (selkor::generateChordProgression (params, chordContext(), output.data(), known.data(), context.data()) <= step)
            return;

        const auto& proposal = output[(size_t) step];
        const auto note = juce::jlimit (0, 127, proposal.root + 12 * proposal.octave);
        auto shape = proposal.shape;
        ChordShape::normalise (shape);

        if (! chordKnobsChordDiffers (note, shape, oldKey, oldShape))
            continue;

        // Opened only once a differing chord is found, so failed tries add no undo action and all
        // the writes below undo together.
        undoManager.beginAction ("chord-block-mutate", {});
        onset.setProperty (ids::key, note % 12, &undoManager);
        onset.setProperty (ids::octave, note / 12 - 2, &undoManager);

        // Inversion 0 is stored as an absent property, which also clears the one left by the old
        // chord.
        if (proposal.inversion != 0)
            onset.setProperty (ids::inversion, proposal.inversion, &undoManager);
        else
            onset.removeProperty (ids::inversion, &undoManager);

        // The held steps of the block follow the onset; they are not rewritten.
        setChordIntervals (onset, shape, &undoManager);
        // Called after the last write, when key, octave, inversion and intervals already belong to
        // the same chord.
        chordPatternChanged();
        return;
    }
}
