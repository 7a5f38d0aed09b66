#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/GoldenTree.h"
#include "Support/UndoStepsText.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/StyleTree.h"
#include "Support/TestProcessors.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct ChordCase
    {
        int genre, steps;
        juce::int64 seed;
        int rootKey;
        bool overLockedSteps;   // a roll over a part whose steps 1 and 2 are locked
    };

    /** A fresh instance on the shipped factory styles with its clocks fixed, so that a chord roll
        writes the same tree, saved state and undo step on every run. The golden file keeps what
        the roll wrote before its writes were made quiet; the roll must write exactly that. */
    class ChordGenerateGolden : public ::testing::Test
    {
    protected:
        ChordGenerateGolden()
        {
            juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles").copyDirectoryTo (styles.factory);
        }

        juce::String rollAndDescribe (const ChordCase& c)
        {
            processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            auto& engine = processor->getEngine();
            engine.styleLoader = std::make_unique<Service::StyleLoader> (styles.factory, styles.user);
            engine.styleLoader->loadStyleLibrary();
            engine.undoManager.epochClock = [] { return (std::int64_t) 1700000000000; };
            engine.generationLedger.epochClock = [] { return (std::int64_t) 1700000000000; };
            SelkorEngineTestAccess::configuration (engine).chordGenre = c.genre;
            auto root = engine.parameters.state;

            if (c.overLockedSteps)
            {
                engine.generateChords (c.genre, c.seed + 1, c.steps, c.rootKey, 0);
                auto pattern = getChordPattern (root);

                for (int i = 1; i <= 2 && i < pattern.getNumChildren(); ++i)
                    pattern.getChild (i).setProperty (ids::lock, 1, nullptr);
            }

            engine.undoManager.clearUndoHistory();
            // The chord part and its lanes; a new instance's chord style choice lands on the root
            // outside the roll's undo step.
            const auto before = selkor::test::canonicalTreeInAnyOrder (root.getChildWithName (ids::chord));

            selkor::seedThreadRandom (5);
            engine.generateChords (c.genre, c.seed, c.steps, c.rootKey, 0);
            engine.undoManager.sealCurrentTransaction();

            const auto steps = engine.undoManager.getUndoDescriptions();
            auto text = selkor::test::undoStepsText (steps);

            // The roll's time is the wall clock's; the saved state keeps a fixed one.
            auto pattern = getChordPattern (root);
            const auto generatedAt = pattern[ids::generated];
            pattern.setProperty (ids::generated, juce::String ("2001-01-01T00:00:00.000Z"), nullptr);

            juce::MemoryBlock saved;
            engine.getStateInformation (saved);
            text << "saved " << selkor::test::bytesDigest (saved) << "\n";
            text << selkor::test::canonicalTree (root);
            pattern.setProperty (ids::generated, generatedAt, nullptr);

            engine.undoSteps (steps.size());
            const auto undone = selkor::test::canonicalTreeInAnyOrder (root.getChildWithName (ids::chord));
            EXPECT_TRUE (undone == before) << "undo gave another chord part at " << selkor::test::firstDifference (before, undone);
            return text;
        }

        selkor::test::StyleTree styles;
        std::unique_ptr<SelkorProcessor> processor;
    };
}

TEST_F (ChordGenerateGolden, EveryGenreAndLengthWritesWhatItWroteBefore)
{
    juce::String text;

    for (const auto& c : { ChordCase { 2, 128, 77, 0, false }, ChordCase { 2, 16, 5, 7, true }, ChordCase { 0, 64, 9001, 3, false },
                           ChordCase { 5, 128, 31, 11, true }, ChordCase { 8, 32, 4242, 0, false } })
    {
        const auto name = "genre " + juce::String (c.genre) + ", " + juce::String (c.steps) + " steps, seed "
                        + juce::String (c.seed) + ", key " + juce::String (c.rootKey)
                        + (c.overLockedSteps ? ", over locked steps" : "");
        SCOPED_TRACE (name);
        text << "== " << name << "\n" << rollAndDescribe (c);
    }

    selkor::test::expectMatchesGolden ("ChordGenerate", text);
}
