#include "SelkorEngine.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/FullPattern.h"
#include "Support/GoldenTree.h"
#include "Support/UndoStepsText.h"
#include "Support/RhythmModelFixtures.h"
#include "Support/StyleTree.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestProcessors.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    struct GrammarCase
    {
        const char* style;
        int steps;
        std::uint64_t seed;
        bool fullPattern;
    };

    juce::String grammarCaseName (const GrammarCase& c)
    {
        return juce::String (c.style) + " " + juce::String (c.steps) + " steps, seed " + juce::String ((juce::int64) c.seed)
             + (c.fullPattern ? ", over a full pattern" : ", on a new instance");
    }

    /** A fresh instance whose style library is the shipped factory styles, its clocks and
        random draws fixed, so that a Generate writes the same tree, saved state and undo step
        on every run. The golden files under tests/Fixtures/Golden keep what the writers made
        before they were rewritten for speed; every rewrite must give exactly that again. */
    class RhythmGenerateGolden : public ::testing::Test
    {
    protected:
        RhythmGenerateGolden()
        {
            juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles").copyDirectoryTo (styles.factory);
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            selkor::setTrainedRhythmClockOverride (selkor::test::RhythmModelFixtures::clockSeed);
        }

        ~RhythmGenerateGolden() override
        {
            selkor::setModelsFolderOverride ({});
            selkor::setTrainedRhythmClockOverride (std::nullopt);
        }

        /** A new instance at 120 bpm, with a full pattern of every voice when asked. */
        void startInstance (bool fullPattern)
        {
            processor.reset();
            processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            auto& engine = processor->getEngine();
            engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
            engine.styleLoader->loadStyleLibrary();
            engine.undoManager.epochClock = [] { return (std::int64_t) 1700000000000; };
            engine.generationLedger.epochClock = [] { return (std::int64_t) 1700000000000; };
            engine.setTempo (120.0);

            if (fullPattern)
            {
                selkor::seedThreadRandom (77);
                auto root = engine.parameters.state;
                root.removeChild (root.getChildWithName (ids::rhythm), nullptr);
                selkor::test::addFullPattern (root);
                selkor::test::addPatternContent (root.getChildWithName (ids::rhythm));
                engine.connectValues();
            }

            engine.undoManager.clearUndoHistory();
        }

        /** Runs one Generate and gives its golden text: the undo steps it made (action, time,
            label and context of each; the action and unit counts a seal appends say how the
            writes were made, not what they wrote), the saved state's digest, the whole state
            tree with property types, and the digest of the tree that undoing those steps gives.
            Expects that tree's rhythm part to be the one of before, types included. */
        juce::String generateAndDescribe (const std::function<void (SelkorEngine&)>& generate)
        {
            auto& engine = processor->getEngine();
            auto root = engine.parameters.state;
            const auto rhythmBefore = selkor::test::canonicalTreeInAnyOrder (root.getChildWithName (ids::rhythm));

            selkor::seedThreadRandom (5);
            generate (engine);
            engine.undoManager.sealCurrentTransaction();

            const auto steps = engine.undoManager.getUndoDescriptions();
            auto text = selkor::test::undoStepsText (steps);

            // The time of the run is the wall clock's; the saved state keeps a fixed one.
            auto rhythm = root.getChildWithName (ids::rhythm);
            const auto generatedAt = rhythm[ids::generated];

            if (rhythm.hasProperty (ids::generated))
                rhythm.setProperty (ids::generated, juce::String ("2001-01-01T00:00:00.000Z"), nullptr);

            juce::MemoryBlock saved;
            engine.getStateInformation (saved);
            text << "saved " << selkor::test::bytesDigest (saved) << "\n";
            text << selkor::test::canonicalTree (root);

            if (rhythm.hasProperty (ids::generated))
                rhythm.setProperty (ids::generated, generatedAt, nullptr);

            engine.undoSteps (steps.size());
            text << "undone " << selkor::test::textDigest (selkor::test::canonicalTree (root)) << "\n";
            const auto rhythmUndone = selkor::test::canonicalTreeInAnyOrder (root.getChildWithName (ids::rhythm));
            EXPECT_TRUE (rhythmUndone == rhythmBefore)
                << "undo gave another rhythm part at " << selkor::test::firstDifference (rhythmBefore, rhythmUndone);
            return text;
        }

        /** The golden text of grammar runs, each on an instance of its own. */
        juce::String describeGrammarRuns (const std::vector<GrammarCase>& cases)
        {
            juce::String text;

            for (const auto& c : cases)
            {
                SCOPED_TRACE (grammarCaseName (c));
                startInstance (c.fullPattern);
                text << "== " << grammarCaseName (c) << "\n" << generateAndDescribe ([&c] (SelkorEngine& engine)
                {
                    engine.generateRhythmGrammar (c.seed, c.steps, c.style);
                });
            }

            return text;
        }

        selkor::test::StyleTree styles;
        selkor::test::TemporaryFolder models { "selkor-golden-rhythm-models" };
        std::unique_ptr<SelkorProcessor> processor;
    };
}

TEST_F (RhythmGenerateGolden, EveryFactoryStyleWritesWhatItWroteBefore)
{
    std::vector<GrammarCase> cases;

    for (const auto* style : { "afro-six-eight", "boom-bap", "broken-beat", "deep-house", "drum-and-bass", "dub-techno",
                               "electro", "minimal-techno", "uk-garage" })
        cases.push_back ({ style, 128, 9001, true });

    selkor::test::expectMatchesGolden ("RhythmGrammarFactoryStyles", describeGrammarRuns (cases));
}

TEST_F (RhythmGenerateGolden, EveryLengthAndStartWritesWhatItWroteBefore)
{
    selkor::test::expectMatchesGolden ("RhythmGrammarLengths",
                                       describeGrammarRuns ({ { "deep-house", 16, 31, true }, { "deep-house", 64, 32, true },
                                                              { "deep-house", 128, 33, false }, { "uk-garage", 64, 34, false } }));
}

TEST_F (RhythmGenerateGolden, TheTrainedGenerateWritesWhatItWroteBefore)
{
    const auto& fixtures = selkor::test::RhythmModelFixtures::get();
    ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
    ASSERT_TRUE (fixtures.file ("full-with-all.bin").copyFileTo (selkor::rhythmModelFile ("X")));

    struct Case { int steps; float temperature; bool fullPattern; };
    juce::String text;

    for (const auto& c : { Case { 128, 1.0f, true }, Case { 16, 1.5f, true }, Case { 64, 0.7f, false } })
    {
        const auto name = juce::String (c.steps) + " steps at " + juce::String (c.temperature, 2)
                        + (c.fullPattern ? ", over a full pattern" : ", on a new instance");
        SCOPED_TRACE (name);
        startInstance (c.fullPattern);
        processor->getEngine().setRhythmStyleSetting ("techno");
        processor->getEngine().undoManager.clearUndoHistory();
        text << "== " << name << "\n" << generateAndDescribe ([&c] (SelkorEngine& engine)
        {
            auto state = engine.parameters.state;
            engine.generateRhythmTrained (state, c.steps, c.temperature, {});
        });
    }

    selkor::test::expectMatchesGolden ("RhythmTrainedGenerate", text);
}
