#include "SelkorEngine.h"

#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Presets/PresetManager.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Utility/ThreadRandom.h"
#include "Utility/Trig.h"

#include <vector>

namespace
{
    namespace ids = selkor::ids;

    /** What a trained roll writes on a melodic side besides its steps. */
    struct TrainedMelodicStamp
    {
        juce::String letter, temperature, generated;
        std::int64_t seed = 0;
        Service::presetfiles::AuthorIdentity author;
    };

    /** The properties of each old step that the roll does not write (lane values, conditions and
        the like), by step index. */
    std::vector<juce::NamedValueSet> trainedMelodicKeptStepProperties (const juce::ValueTree& side,
                                                                        const juce::StringArray& aspects)
    {
        std::vector<juce::NamedValueSet> kept;

        for (const auto& step : side)
        {
            auto& properties = kept.emplace_back();

            for (int i = 0; i < step.getNumProperties(); ++i)
                if (const auto name = step.getPropertyName (i); ! aspects.contains (name.toString()))
                    properties.set (name, step.getProperty (name));
        }

        return kept;
    }

    /** The step of a note token: floor division, so that a note below 0 still gives a key 0..11. */
    juce::ValueTree trainedMelodicStep (const selkor::MelodicToken& token, const juce::NamedValueSet* kept)
    {
        juce::ValueTree step (ids::step);

        if (kept != nullptr)
            for (const auto& property : *kept)
                step.setProperty (property.name, property.value, nullptr);

        const auto key = ((token.note % 12) + 12) % 12;
        step.setProperty (ids::key, key, nullptr);
        step.setProperty (ids::octave, (token.note - key) / 12 - 2, nullptr);
        step.setProperty (ids::accent, token.accent, nullptr);
        step.setProperty (ids::slide, token.slide, nullptr);
        step.setProperty (ids::mute, token.mute, nullptr);
        return step;
    }

    /** Replaces the side's properties and steps by the roll's, keeping its liner notes and what
        its old steps carry besides the written aspects. */
    void writeTrainedMelodicSide (juce::ValueTree& side, const std::vector<selkor::MelodicToken>& notes,
                                  const TrainedMelodicStamp& stamp, const juce::StringArray& aspects,
                                  juce::UndoManager* undo)
    {
        const auto kept = trainedMelodicKeptStepProperties (side, aspects);
        const auto aiNotes = side[ids::aiNotes].toString();

        side.removeAllChildren (undo);
        side.removeAllProperties (undo);

        if (aiNotes.isNotEmpty())
            side.setProperty (ids::aiNotes, aiNotes, undo);

        side.setProperty (ids::training, stamp.letter, undo);
        side.setProperty (ids::temperature, stamp.temperature, undo);
        side.setProperty (ids::trainedSeed, (juce::int64) stamp.seed, undo);
        side.setProperty (ids::generated, stamp.generated, undo);
        side.setProperty (ids::source, "local", undo);

        // Personal data: only what the user chose to give the program, and nothing when that is empty.
        if (stamp.author.name.isNotEmpty())
            side.setProperty (ids::user, stamp.author.name, undo);

        if (stamp.author.email.isNotEmpty())
            side.setProperty (ids::email, stamp.author.email, undo);

        for (size_t j = 0; j < notes.size(); ++j)
            side.appendChild (trainedMelodicStep (notes[j], j < kept.size() ? &kept[j] : nullptr), undo);
    }
}

void SelkorEngine::generateMelodicTrained (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                           const juce::String& side)
{
    rollTrainedMelodicLine (state, trainingSet, stepCount, temperature, side, true, &undoManager);
}

void SelkorEngine::generateMelodicTrained (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                           const juce::String& side, bool storeName)
{
    rollTrainedMelodicLine (state, trainingSet, stepCount, temperature, side, storeName, &undoManager);
}

void SelkorEngine::rollTrainedMelodicLine (juce::ValueTree& state, int trainingSet, int stepCount, float temperature,
                                           const juce::String& side, bool storeLine, juce::UndoManager* undo,
                                           std::uint64_t seedBase)
{
    const juce::ScopedLock lanes (crossThread.laneLock);

    // A named load is one undo step of its own; a roll it makes joins it.
    if (undo != nullptr && ! messageThread.loadingNamedState)
        undoManager.beginAction ("melodic-generate-trained", {});

    std::vector<int> sides;

    if (side.isEmpty())
        sides = { 0, 1 };
    else
        sides = { side == "antiPattern" ? 1 : 0 };

    // A melodic side holds at most one step per step slot.
    const auto count = juce::jmin (stepCount, Sequencer::maxSteps);

    for (const auto written : sides)
    {
        TrainedMelodicStamp stamp;
        stamp.seed = seedBase != 0
                         ? 1 + (std::int64_t) (Utility::Trig::splitmix64 (seedBase + (std::uint64_t) written) % ((1u << 30) - 1))
                         : selkor::threadRandom().nextInt (juce::Range<int> (1, 1 << 30));

        std::vector<selkor::MelodicToken> notes;

        if (! selkor::sampleMelodicModel (trainingSet, count, temperature, notes, stamp.letter, stamp.seed))
            continue;

        state.setProperty (ids::melodicWrittenByStyle, stamp.letter, undo);
        state.setProperty (ids::melodicWrittenByEngine, "trained", undo);

        stamp.temperature = juce::String (temperature, 2);
        // A roll from a fixed seed bears no time either: it is the same line on every load.
        if (seedBase == 0)
            stamp.generated = juce::Time::getCurrentTime().toISO8601 (true);
        stamp.author = Service::presetfiles::authorIdentity (settings);

        auto pattern = getOrCreateMelodicPattern (state, written == 1, undo);
        writeTrainedMelodicSide (pattern, notes, stamp, configuration.melodicStepAspects, undo);

        estimateMelodicRootKey (state, undo, 0);
        estimateMelodicRootKey (state, undo, 1);
        connectValues();

        // The side stored is the side written, whatever the target's text.
        if (storeLine)
            storeAndNameGeneratedPattern (written + 1);
    }
}
