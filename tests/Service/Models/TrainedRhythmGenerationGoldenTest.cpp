/*
 * Runs the trained lane generator with fixed seeds over an empty and a full pattern and compares
 * the resulting trees with a stored text. One model, written by a script, serves the whole
 * process. For each case the tree goes into the text, and where undo is on, a digest of the tree
 * after undoing follows. The text is compared once at the end, so the order of the cases and their
 * names are part of the stored result.
 */
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Support/FixtureScript.h"
#include "Support/FullPattern.h"
#include "Support/GoldenTree.h"
#include "Support/TemporaryFolder.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

namespace
{
    /** The benchmark's model (every default instrument and "AC", two styles), written once. */
    struct TrainedGoldenModel
    {
        // The local static is built on the first call and lives until the process ends, so the
        // script runs once and its folder stays in place.
        static const TrainedGoldenModel& get()
        {
            static const TrainedGoldenModel model;
            return model;
        }

        // The folder is a member with an initialiser, so it exists before the constructor body
        // passes it to the script.
        selkor::test::TemporaryFolder folder { "selkor-golden-trained-model" };
        selkor::RhythmModel model;
        bool loaded = false;
        juce::String writerOutput;

    private:
        TrainedGoldenModel()
        {
            // The model is loaded only if the script succeeded. Either failure leaves loaded
            // false, and the test then prints the script's output.
            loaded = selkor::test::runFixtureScript ("Service/Fixtures/TrainedModels/write_rhythm_models.py", folder.folder,
                                                     writerOutput, { "--with-benchmark-model" })
                  && model.loadFromFile (folder.folder.getChildFile ("benchmark.bin"));
        }
    };

    struct TrainedGoldenCase
    {
        const char* name;
        bool fullPattern;
        int steps;
        int accentVoice;
        int styleIndex;
        float temperature;
        juce::int64 seed;
        bool withUndo;
    };
}

// The trained run writes, for fixed draws, the tree it wrote before its writers were rewritten
// for speed (tests/Fixtures/Golden), and undo takes it back to what it gave then, types included.
TEST (TrainedRhythmGenerationGolden, EveryRunWritesWhatItWroteBefore)
{
    const auto& golden = TrainedGoldenModel::get();
    ASSERT_TRUE (golden.loaded) << golden.writerOutput;

    std::array<int, Sequencer::numRhythmVoices> notes {};
    const auto& instruments = Service::defaultRhythmInstruments();

    // The loop takes one instrument per voice, so the instrument table must have at least as many
    // entries as notes.
    for (size_t voice = 0; voice < notes.size(); ++voice)
        notes[voice] = Service::drumVoiceNote (instruments[voice]);

    juce::String text;

    for (const auto& c : { TrainedGoldenCase { "the benchmark's run on a new node", false, 128, -1, 0, 1.0f, 7, false },
                           TrainedGoldenCase { "128 steps over a full pattern", true, 128, -1, 1, 1.0f, 8, true },
                           TrainedGoldenCase { "64 steps with an accent voice", true, 64, 20, 0, 0.8f, 9, true },
                           TrainedGoldenCase { "16 steps, hot", true, 16, -1, 1, 1.6f, 10, true } })
    {
        SCOPED_TRACE (c.name);
        // The shared generator is seeded twice: here for building the pattern, and again with 5
        // before the run, so the number of draws spent on building does not shift those of the
        // run.
        selkor::seedThreadRandom (77);
        juce::ValueTree root ("state");

        if (c.fullPattern)
        {
            selkor::test::addFullPattern (root);
            selkor::test::addPatternContent (root.getChildWithName (selkor::ids::rhythm));
        }

        auto rhythm = root.getOrCreateChildWithName (selkor::ids::rhythm, nullptr);
        // Taken after the rhythm node was created without undo, so that node is on both sides of
        // the comparison.
        const auto before = selkor::test::canonicalTreeInAnyOrder (root);
        juce::UndoManager undo;
        juce::Random random (c.seed);
        selkor::seedThreadRandom (5);

        EXPECT_TRUE (selkor::generateTrainedLanes (rhythm, golden.model, c.styleIndex, Sequencer::numRhythmVoices,
                                                   c.accentVoice, notes, c.steps, selkor::trainedRhythmContextLength,
                                                   c.temperature, random, c.withUndo ? &undo : nullptr));

        text << "== " << c.name << "\n" << selkor::test::canonicalTree (root);

        if (! c.withUndo)
            continue;

        // Empties the whole undo stack, however many transactions the run opened.
        while (undo.canUndo())
            undo.undo();

        // The deviation lanes follow the length without undo, as bookkeeping drawn from their
        // seeds: at an unchanged length undo gives the tree of before; at another, what it gave.
        text << "undone " << selkor::test::textDigest (selkor::test::canonicalTree (root)) << "\n";
        const auto undone = selkor::test::canonicalTreeInAnyOrder (root);

        // The runs over 64 and 16 steps are checked after undo through their digest in the text
        // alone.
        if (c.fullPattern && c.steps == 128)
            EXPECT_TRUE (undone == before) << "undo gave another tree at " << selkor::test::firstDifference (before, undone);
    }

    selkor::test::expectMatchesGolden ("TrainedRhythmLanes", text);
}
