/*
 * Checks how the chord generator's settings are read from knobs, macros and the genre row, how the
 * engine decides between the trained and the algorithmic source, and how a single chord block is
 * mutated. The source tests combine the source parameter with a model file that is created or
 * deleted in a temporary folder, since the decision needs both. The mutation test fixes the scale,
 * the knobs and the random seed so that the outcome can be predicted, then uses the edit revision
 * and undo to show what was written.
 */
#include "Service/Chords/ChordProgressionGenerator.h"
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Styles/StyleLoader.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/EngineStateFixture.h"
#include "Support/TemporaryFolder.h"
#include "Utility/ThreadRandom.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

#include <map>

namespace ids = selkor::ids;

namespace
{
    /** An engine with its models folder pointed at an empty temporary folder. */
    class SelkorEngineChordKnobs : public selkor::test::EngineStateFixture
    {
    protected:
        // The override is set in the body, when the folder member already exists. Clearing the
        // history keeps the setup out of reach of a test's undo.
        SelkorEngineChordKnobs()
        {
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            engine.undoManager.clearUndoHistory();
        }

        ~SelkorEngineChordKnobs() override { selkor::setModelsFolderOverride ({}); }

        // Takes the value in the parameter's own units and converts it to the 0 to 1 range the
        // host interface expects. A failed ASSERT leaves this helper but not the calling test,
        // which carries on with the parameter unset.
        void setParameter (const juce::String& parameterId, float value)
        {
            auto* parameter = engine.parameters.getParameter (parameterId);
            ASSERT_NE (parameter, nullptr) << parameterId;
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** The current genre's trained chord model, made to exist. */
        void installChordModel() const
        {
            // Writes four bytes, far less than a usable model. That is enough here because the
            // tests that call this ask whether the file exists and do not roll chords from it.
            const auto file = selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (engine.chordGenre()));
            ASSERT_NE (file, juce::File());
            ASSERT_TRUE (file.replaceWithText ("QCLM"));
        }

        // Replaces the chord part with the given number of muted steps, without undo. The returned
        // tree shares its node with the engine's state, so setting a property on it changes what
        // the engine reads.
        juce::ValueTree chordPattern (int steps)
        {
            root.removeChild (root.getChildWithName (ids::chord), nullptr);
            auto pattern = getOrCreateChordPattern (root, nullptr);

            for (int i = 0; i < steps; ++i)
                pattern.appendChild (juce::ValueTree (ids::step, { { ids::mute, 1 } }), nullptr);

            return pattern;
        }

        // Compared before and after a call to tell whether an edit was recorded: an unchanged
        // number means nothing was written through the undo manager.
        std::uint64_t revision() const { return (std::uint64_t) engine.undoManager.editRevision.load(); }

        selkor::test::TemporaryFolder models { "selkor-chord-models" };
    };
}

TEST (SelkorEngineChordKnobReading, KnobsAreHundredthsAndTheRegisterIsTruncated)
{
    struct Case { std::map<std::string, float> values; int registerOffset; double flow, natural, richness; };

    // Registers are cut towards zero, so 2.9 gives 2 and -2.9 gives -2, where rounding down would
    // give -3. They are then held to -3 to 3: -7 becomes -3 and 12 becomes 3. The other knobs are
    // divided by 100, so 85 becomes 0.85.
    const Case cases[] {
        { {}, 0, 0.5, 0.7, 0.3 },
        { { { "CHORD:GEN:REGISTER", 2.9f } }, 2, 0.5, 0.7, 0.3 },
        { { { "CHORD:GEN:REGISTER", -2.9f } }, -2, 0.5, 0.7, 0.3 },
        { { { "CHORD:GEN:REGISTER", -7.0f } }, -3, 0.5, 0.7, 0.3 },
        { { { "CHORD:GEN:REGISTER", 12.0f } }, 3, 0.5, 0.7, 0.3 },
        { { { "CHORD:GEN:NATURAL", 85.0f }, { "CHORD:GEN:RICHNESS", 0.0f } }, 0, 0.5, 0.85, 0.0 },
        { { { "CHORD:GEN:FLOW", 100.0f } }, 0, 1.0, 0.7, 0.3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.values.size());
        selkor::ChordGenParams params;

        // Stands in for the engine's parameters. An id missing from the case yields no value, and
        // the setting must then come out as in the first, empty case.
        SelkorEngine::readChordKnobs (params, [&c] (const char* id) -> std::optional<float>
        {
            const auto found = c.values.find (id);
            return found != c.values.end() ? std::optional<float> (found->second) : std::nullopt;
        });

        EXPECT_EQ (params.registerOffset, c.registerOffset);
        EXPECT_DOUBLE_EQ (params.flow, c.flow);
        EXPECT_DOUBLE_EQ (params.natural, c.natural);
        EXPECT_DOUBLE_EQ (params.richness, c.richness);
        // No case supplies a smoothness value, so it has to stay the same throughout.
        EXPECT_DOUBLE_EQ (params.smoothness, 0.6);
    }
}

TEST_F (SelkorEngineChordKnobs, ParametersFollowTheKnobsTheMacrosAndTheGenreRow)
{
    setParameter ("CHORD:GEN:NATURAL", 85.0f);
    setParameter ("CHORD:GEN:RICHNESS", 40.0f);
    setParameter ("CHORD:GEN:REGISTER", -2.0f);

    selkor::ChordGenParams params;
    // Deliberately wrong values, to show that the call resets them to 16 and 1 rather than leaving
    // what the caller had.
    params.length = 99;
    params.seed = 77;
    engine.chordGenParams (params);

    EXPECT_DOUBLE_EQ (params.natural, 0.85);
    EXPECT_DOUBLE_EQ (params.richness, 0.4);
    EXPECT_EQ (params.registerOffset, -2);
    // Start values for what the caller sets.
    EXPECT_EQ (params.length, 16);
    EXPECT_EQ (params.seed, 1u);

    const auto* row = engine.styleLoader->chordGenreRow (engine.chordGenre());
    ASSERT_NE (row, nullptr);
    // The first four checks compare addresses: the parameters point into the genre row instead of
    // copying it, so they are valid only while that row exists.
    EXPECT_EQ (params.roleWalk, &row->settings.roleWalk[0][0]);
    EXPECT_EQ (params.substitution, &row->settings.substitutionGate);
    EXPECT_EQ (params.density, &row->settings.addSeventh.base);
    EXPECT_EQ (params.voiceLeading, &row->settings.topTravel);
    EXPECT_EQ (params.degreeWeights, row->settings.degreeWeights);

    // A macro on the knob moves it.
    for (int n = 1; n <= 16; ++n)
        engine.parameterNode ("MACRO:" + juce::String (n)).setProperty (ids::target, juce::String(), nullptr);

    // The loop above emptied the targets of all 16 macros, so the change measured below comes from
    // this one alone.
    auto macro = engine.parameterNode ("MACRO:9");
    macro.setProperty (ids::target, "CHORD:GEN:RICHNESS", nullptr);
    macro.setProperty (ids::value, 0.5f, nullptr);
    // The target was set directly on the node, so the slots are rebuilt before the parameters are
    // read again.
    engine.rebuildModulationSlots();

    engine.chordGenParams (params);
    EXPECT_NE (params.richness, 0.4);
    // Modulation works on the knob's own scale, on 40 rather than 0.4, and the division by 100
    // follows it.
    EXPECT_DOUBLE_EQ (params.richness, engine.modulatedParameterValue ("CHORD:GEN:RICHNESS", 40.0f) / 100.0);
}

TEST_F (SelkorEngineChordKnobs, TheTrainedSourceNeedsTheChoiceAndTheModelFile)
{
    // Neither condition is enough alone: the file without the choice gives false, both together
    // give true, and the choice without the file gives false again. The last step also shows that
    // the file is looked for anew on each call.
    setParameter ("CHORD:SOURCE", 0.0f);
    installChordModel();
    EXPECT_FALSE (engine.chordSourceIsTrained());

    setParameter ("CHORD:SOURCE", 1.0f);
    EXPECT_TRUE (engine.chordSourceIsTrained());

    ASSERT_TRUE (models.folder.deleteRecursively());
    EXPECT_FALSE (engine.chordSourceIsTrained());
}

TEST_F (SelkorEngineChordKnobs, ATrainedChordModelIsAvailableForTheTrainedSourceWhenTheGenresFileExists)
{
    enum class Model { present, absent, unreadable, folder };

    struct Case
    {
        const char* what;
        float sourceParameter;
        // In either argument -1 means not given: the source then comes from the parameter and the
        // genre from the current setting.
        int sourceArgument, genreArgument;
        Model model;
        bool available;
    };

    // The current genre's model file is the one made to exist (or not); another row whose
    // trained genre differs never has one.
    const auto current = engine.chordGenre();
    // Rows can share a trained genre and with it a model file, so a different row number is not
    // enough; the search compares the trained indices.
    auto other = -1;

    for (int row = 0; row < engine.styleLoader->getNumChordGenres() && other < 0; ++row)
        if (engine.styleLoader->trainedGenreIndex (row) != engine.styleLoader->trainedGenreIndex (current))
            other = row;

    ASSERT_GE (other, 0);

    const Case cases[] {
        { "the parameter says trained", 1.0f, -1, -1, Model::present, true },
        { "the parameter says algorithmic", 0.0f, -1, -1, Model::present, false },
        { "the argument wins over the parameter", 0.0f, 1, -1, Model::present, true },
        { "an algorithmic argument", 1.0f, 0, -1, Model::present, false },
        { "a source other than 0 and 1", 1.0f, 2, -1, Model::present, false },
        { "the current genre given by its row", 1.0f, -1, current, Model::present, true },
        { "another genre without its file", 1.0f, -1, other, Model::present, false },
        { "no model file", 1.0f, -1, -1, Model::absent, false },
        // A file that is there counts; what it holds is read when chords are rolled.
        { "a model file that cannot be read as one", 1.0f, -1, -1, Model::unreadable, true },
        { "a folder in the file's place", 1.0f, -1, -1, Model::folder, false },
    };

    const auto file = selkor::chordModelFile (engine.styleLoader->trainedGenreIndex (current));
    ASSERT_NE (file, juce::File());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setParameter ("CHORD:SOURCE", c.sourceParameter);
        // The previous case may have left a file or a folder at this path, and this call removes
        // either one.
        file.deleteRecursively();

        if (c.model == Model::present)
            installChordModel();
        else if (c.model == Model::unreadable)
            ASSERT_TRUE (file.replaceWithText ("not a model"));
        else if (c.model == Model::folder)
            ASSERT_TRUE (file.createDirectory());

        EXPECT_EQ (engine.isTrainedChordModelAvailable (c.sourceArgument, c.genreArgument), c.available);

        // chordSourceIsTrained() takes no arguments, so its answer is comparable only where the
        // case leaves both to the current settings.
        if (c.sourceArgument < 0 && c.genreArgument < 0)
            EXPECT_EQ (engine.chordSourceIsTrained(), c.available);
    }

    // An unreadable model still gives a chord part: the roll falls back to the genre's style.
    file.deleteRecursively();
    ASSERT_TRUE (file.replaceWithText ("not a model"));
    engine.generateChords (current, 5, 4, 0, 1);
    const auto pattern = getChordPattern (root);
    ASSERT_TRUE (pattern.isValid());
    EXPECT_EQ (pattern[ids::source].toString(), "algorithmic");
    EXPECT_EQ (pattern.getNumChildren(), 4);
}

TEST_F (SelkorEngineChordKnobs, TheLineSourceFollowsGeneratedByElseACachedAnswer)
{
    root.removeChild (root.getChildWithName (ids::chord), nullptr);
    // -1 stands for no chord part at all, distinct from 0 for algorithmic and 1 for trained.
    EXPECT_EQ (engine.chordLineIsTrained(), -1);

    auto pattern = chordPattern (4);
    setParameter ("CHORD:SOURCE", 1.0f);
    installChordModel();

    // The recorded value wins in both directions: 0 while the trained source is chosen and its
    // file exists, then 1 after the parameter has gone back to algorithmic.
    pattern.setProperty (ids::generatedBy, 0, nullptr);
    EXPECT_EQ (engine.chordLineIsTrained(), 0);
    pattern.setProperty (ids::generatedBy, 1, nullptr);
    setParameter ("CHORD:SOURCE", 0.0f);
    EXPECT_EQ (engine.chordLineIsTrained(), 1);

    // Without "generatedBy": the source now, kept while the size and the seed stay.
    pattern.removeProperty (ids::generatedBy, nullptr);
    pattern.setProperty (ids::seed, 5, nullptr);
    EXPECT_EQ (engine.chordLineIsTrained(), 0);
    setParameter ("CHORD:SOURCE", 1.0f);
    // The parameter now says trained, yet the answer stays 0, because neither the step count nor
    // the seed has changed since the call before.
    EXPECT_EQ (engine.chordLineIsTrained(), 0);

    // A new seed discards the kept answer, so the current source is read and gives 1. Adding a
    // step below does the same through the size, and the answer returns to 0.
    pattern.setProperty (ids::seed, 6, nullptr);
    EXPECT_EQ (engine.chordLineIsTrained(), 1);

    setParameter ("CHORD:SOURCE", 0.0f);
    pattern.appendChild (juce::ValueTree (ids::step), nullptr);
    EXPECT_EQ (engine.chordLineIsTrained(), 0);
}

TEST_F (SelkorEngineChordKnobs, TheGenerationSeedIsReadAs64Bits)
{
    root.removeChild (root.getChildWithName (ids::chord), nullptr);
    EXPECT_EQ (engine.chordGenSeed(), 0);

    auto pattern = chordPattern (2);
    EXPECT_EQ (engine.chordGenSeed(), 0);

    pattern.setProperty (ids::genSeed, (juce::int64) 123456789012345, nullptr);
    // The number is far above the 32-bit limit of about 2.1 billion, so a read through int would
    // not return it intact.
    EXPECT_EQ (engine.chordGenSeed(), 123456789012345);
}

TEST_F (SelkorEngineChordKnobs, MutatingABlockRewritesOnlyItsOnsetAsOneStep)
{
    // A learned scale of one pitch class and knobs that add nothing: every proposal is the same
    // chord on the root key. Row 37 is the learned scale, so it arrives as a learned-scale edit.
    engine.postScaleEdit ({}, false);
    // Applies the posted edit at once, so the scale is in place before the first mutation.
    engine.applyPendingScaleEdit();

    for (const auto* id : { "CHORD:GEN:RICHNESS", "CHORD:GEN:SPARSENESS", "CHORD:GEN:SUSPENSION", "CHORD:GEN:SURPRISE" })
        setParameter (id, 0.0f);

    setParameter ("CHORD:GEN:REGISTER", 1.0f);

    auto pattern = chordPattern (8);
    pattern.setProperty (ids::genScale, 37, nullptr);
    pattern.setProperty (ids::rootKey, 2, nullptr);

    // Builds one block of three steps: the chord on step 2 and holds on 3 and 4, with rests around
    // it. Key, octave, inversion and intervals are chosen to differ from the expected result, so
    // each change can be seen.
    auto onset = pattern.getChild (2);
    onset.removeProperty (ids::mute, nullptr);
    onset.setProperty (ids::key, 5, nullptr);
    onset.setProperty (ids::octave, 2, nullptr);
    onset.setProperty (ids::inversion, 0, nullptr);
    setChordIntervals (onset, parseIntervals ("3,7"), nullptr);

    for (int i : { 3, 4 })
    {
        auto hold = pattern.getChild (i);
        hold.removeProperty (ids::mute, nullptr);
        hold.setProperty (ids::hold, 1, nullptr);
    }

    engine.undoManager.clearUndoHistory();
    // Copied once the block is complete and the history is empty, so it serves both as proof that
    // refused calls change nothing and as the state undo must restore.
    const auto untouched = pattern.createCopy();
    const auto before = revision();

    // A hold and a rest are no onsets.
    for (int step : { 3, 6, 99, -1 })
    {
        // In a pattern of 8 steps, 3 is a hold, 6 is a rest, and 99 and -1 lie outside it. None
        // may change the pattern or raise the revision.
        SCOPED_TRACE (step);
        engine.mutateChordBlock (step);
        EXPECT_TRUE (pattern.isEquivalentTo (untouched));
        EXPECT_EQ (revision(), before);
    }

    // Fixes this thread's random generator so the mutation's draws are the same on each run.
    selkor::seedThreadRandom (4);
    engine.mutateChordBlock (2);

    // One more revision for the whole rewrite, though several properties change.
    EXPECT_EQ (revision(), before + 1);
    EXPECT_EQ (parseTransactionName (engine.undoManager.getCurrentTransactionName()).actionId, "chord-block-mutate");
    // Note 62: key 2, octave 3.
    EXPECT_EQ ((int) onset[ids::key], 2);
    EXPECT_EQ ((int) onset[ids::octave], 3);
    // The earlier inversion has to be removed and not left behind, or it would apply to a chord it
    // was not set for.
    EXPECT_FALSE (onset.hasProperty (ids::inversion));
    EXPECT_NE (getChordIntervals (onset), parseIntervals ("3,7"));

    for (int i : { 3, 4 })
        EXPECT_TRUE (pattern.getChild (i).isEquivalentTo (untouched.getChild (i))) << i;

    // Every proposal now equals the chord there: nothing is written.
    const auto mutated = pattern.createCopy();
    const auto afterFirst = revision();
    engine.mutateChordBlock (2);
    EXPECT_EQ (revision(), afterFirst);
    EXPECT_TRUE (pattern.isEquivalentTo (mutated));

    // The second mutation recorded nothing, so a single undo takes back the first one and restores
    // the original block.
    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_TRUE (pattern.isEquivalentTo (untouched));
}
