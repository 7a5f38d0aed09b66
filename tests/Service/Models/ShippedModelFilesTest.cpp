/*
 * Checks the real model files in two layers: some tests call the readers and samplers directly,
 * others go through the engine's generate and seeding calls and inspect the state tree that
 * results. Both layers find the files through a shared folder override, which the fixtures set
 * before a test body and clear after it. Sampling is random, so the tests repeat it over fixed
 * seeds, and SCOPED_TRACE puts the file, style or seed into a failure message. Path lookups follow
 * the override in force at the moment of the call, so the order of lookups and override changes
 * matters.
 */
#include "Service/Chords/ChordGenreTable.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Models/RhythmModel.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Support/EngineFixture.h"
#include "Support/TemporaryFolder.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

/* The trained models the program ships in resources/models, read through the program's own
   readers: every file loads, samples within the ranges the generators expect and stays small.
   A file cut short is refused. */

namespace
{
    constexpr int shippedSeeds = 20;
    // Slots count from 1, because slot 0 names no file; the samplers take it as "draw any letter".
    constexpr int shippedMelodicSlots = 20;
    // The limit is inclusive: 262144 bytes still pass.
    constexpr std::int64_t shippedMaxBytes = 256 * 1024;
    // A set added here also needs an entry in the setStyles map below, whose at() throws on a
    // missing key, and raises the file total of 37.
    const juce::StringArray shippedRhythmSets { "A", "B", "C", "D", "X" };
    // The order matters as well as the names, since the whole array is compared with the model's
    // column list.
    const juce::StringArray shippedRhythmColumns { "BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT",
                                                   "CY", "CB", "CL", "MA", "LC", "MC", "HC", "EK", "AC" };

    juce::File shippedModelsFolder()
    {
        return juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("models");
    }

    /** Every shipped file, chord, melodic and rhythm. */
    juce::Array<juce::File> shippedModelFiles()
    {
        // The paths are resolved now, under the current override. The cut-file test relies on
        // this: it lists the real files first and only then points the override at its own folder.
        juce::Array<juce::File> files;

        for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
            files.add (selkor::chordModelFile (genre));

        for (int slot = 1; slot <= shippedMelodicSlots; ++slot)
            files.add (selkor::melodicModelFile (slot));

        for (const auto& set : shippedRhythmSets)
            files.add (selkor::rhythmModelFile (set));

        return files;
    }

    /** The models folder pointed at the checkout's resources/models for each test. */
    class ShippedModelFiles : public ::testing::Test
    {
    protected:
        void SetUp() override { selkor::setModelsFolderOverride (shippedModelsFolder().getFullPathName()); }

        void TearDown() override
        {
            // An empty string removes the override. This runs even when an ASSERT leaves a test
            // early, so neither the folder nor the clock setting reaches the next test.
            selkor::setModelsFolderOverride ({});
            selkor::setTrainedRhythmClockOverride (std::nullopt);
        }
    };

    using ShippedModelFilesRobustness = ShippedModelFiles;

    // The base fixture's constructor finishes before this constructor's body sets the override, so
    // the override covers the test body but not what the base does while it is being constructed.
    // On the way out it is cleared before the base is destroyed.
    struct ShippedModelEngine : selkor::test::EngineFixture
    {
        ShippedModelEngine() { selkor::setModelsFolderOverride (shippedModelsFolder().getFullPathName()); }
        ~ShippedModelEngine() override { selkor::setModelsFolderOverride ({}); }
    };

    /** 21 empty voices of 16 steps with the default instruments, as a first generate finds them. */
    juce::ValueTree freshRhythmNode()
    {
        // The 4 passed to normaliseRhythmPattern is the length of this array; the two must change
        // together.
        static const char* const lanes[] { "trigger", "accent", "ratchet", "humanize" };
        const auto notes = Service::defaultRhythmVoiceNotes();
        juce::ValueTree rhythm ("rhythm");
        normaliseRhythmPattern (rhythm, Sequencer::numRhythmVoices, 16, notes.data(), nullptr, lanes, 4,
                                Service::defaultRhythmInstruments().data());
        return rhythm;
    }

    /** The complete lines of sampled text (the last one may be cut by the budget) and how many of
        them parse. */
    struct LineTally
    {
        // A file that cannot be opened or read leaves both counts at zero, so a caller must check
        // for lines before it judges a ratio.
        int lines = 0, parsed = 0;
    };

    template <typename Parse>
    LineTally tallySampledLines (const juce::File& file, int budget, juce::int64 seed, Parse&& parse)
    {
        LineTally tally;
        juce::FileInputStream stream (file);
        selkor::TrainedModelHeader header;

        // The header has to be read first: sampleModelText works from the same stream and needs
        // the header's contents.
        if (stream.failedToOpen() || ! selkor::readTrainedModelHeader (stream, header))
            return tally;

        // A local generator makes the text depend on the seed alone and not on earlier tests.
        juce::Random random (seed);
        const auto text = selkor::sampleModelText (stream, header, budget, 1.0, random);
        size_t start = 0;

        // Only text ended by a line feed is counted. "ab\ncd\ne" gives two lines, "ab" and "cd",
        // and the trailing "e" is dropped. An empty line counts too and goes to the parser as an
        // empty view.
        for (auto end = text.find ('\n'); end != std::string::npos; end = text.find ('\n', start))
        {
            ++tally.lines;
            tally.parsed += parse (std::string_view (text).substr (start, end - start)) ? 1 : 0;
            start = end + 1;
        }

        return tally;
    }
}

TEST_F (ShippedModelFiles, EveryFileIsThereAndAtMost256Kilobytes)
{
    const auto files = shippedModelFiles();
    // 12 chord genres, 20 melodic slots and 5 rhythm sets make 37.
    EXPECT_EQ (files.size(), 37);

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        // A missing file ends the test here, while the size checks below carry on, so one run
        // reports every file of the wrong size.
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_GT (file.getSize(), 20);
        EXPECT_LE (file.getSize(), shippedMaxBytes);
    }
}

TEST_F (ShippedModelFiles, EveryChordModelSamplesSixteenChordsInRange)
{
    for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
    {
        for (int seed = 1; seed <= shippedSeeds; ++seed)
        {
            SCOPED_TRACE (selkor::chordModelGenreName (genre) + " seed " + juce::String (seed));
            // readChordModel takes no seed and draws from the thread's generator, so that
            // generator is seeded anew before each read to make a failure repeatable.
            selkor::seedThreadRandom (seed);
            std::vector<selkor::ChordToken> tokens;
            juce::String genreName;

            ASSERT_TRUE (selkor::readChordModel (genre, 16, 1.0, tokens, genreName));
            EXPECT_EQ (genreName, selkor::chordModelGenreName (genre));
            ASSERT_EQ (tokens.size(), 16u);

            for (const auto& token : tokens)
            {
                // The range holds for rests too, because the parser gives a rest line root 48. A
                // root is the line's first byte less 46, so 48 to 71 stands for the characters '^'
                // (94) to 'u' (117).
                EXPECT_GE (token.root, 48);
                EXPECT_LE (token.root, 71);
                EXPECT_LE (token.shape.count, 7);

                // A rest may have an empty shape, so the lower bound on the count applies to
                // sounding chords only.
                if (token.rest)
                    continue;

                EXPECT_GE (token.shape.count, 1);

                for (int i = 0; i < token.shape.count; ++i)
                {
                    // The parser reads interval letters as 'a' = 1 onwards, which makes 'u' 21 the
                    // highest; it refuses a line with 'v'.
                    EXPECT_GE (token.shape.offsets[i], 1);
                    EXPECT_LE (token.shape.offsets[i], 21);
                }
            }
        }
    }
}

TEST_F (ShippedModelFiles, EveryMelodicModelSamplesThirtyTwoNotesInRange)
{
    for (int slot = 1; slot <= shippedMelodicSlots; ++slot)
    {
        for (int seed = 1; seed <= shippedSeeds; ++seed)
        {
            SCOPED_TRACE (selkor::melodicSlotLetter (slot) + " seed " + juce::String (seed));
            std::vector<selkor::MelodicToken> notes;

            // Unlike the chord reader, this one is handed its seed, so the thread's generator
            // needs no preparation.
            ASSERT_TRUE (selkor::readMelodicModel (selkor::melodicModelFile (slot), 32, 1.0, seed, notes));
            ASSERT_EQ (notes.size(), 32u);

            for (const auto& note : notes)
            {
                EXPECT_GE (note.note, 34);
                EXPECT_LE (note.note, 80);
            }
        }
    }
}

// Slot 0 asks for a random letter. Twelve distinct letters is a loose bar: if the draws are even,
// one given letter stays unseen in 200 draws with probability (15/16)^200, about 0.0000025.
TEST_F (ShippedModelFiles, AnyDrawsAmongTheFirstSixteenLettersOnly)
{
    const auto firstSixteen = juce::StringArray::fromTokens ("A B C D E F G I J L M P R S T W", false);
    juce::StringArray drawn;

    // The multiplication is done in 64 bits, the mask keeps the low 30 bits and the added 1 keeps
    // the seed above zero. Draw 1 gives 0x1E3779B1 + 1.
    for (int draw = 1; draw <= 200; ++draw)
    {
        // Seeds spread over [1, 2^30) as fresh seeds are: neighbouring small seeds make nearly the
        // same first draw.
        const auto seed = (std::int64_t) (((std::uint64_t) draw * 0x9E3779B1u) & 0x3fffffffu) + 1;
        std::vector<selkor::MelodicToken> notes;
        juce::String letter;
        ASSERT_TRUE (selkor::sampleMelodicModel (0, 16, 1.0, notes, letter, seed));
        EXPECT_TRUE (firstSixteen.contains (letter)) << letter;
        drawn.addIfNotAlreadyThere (letter);
    }

    // 200 draws among 16 letters reach most of them.
    EXPECT_GE (drawn.size(), 12);
}

TEST_F (ShippedModelFiles, AtLeastNinetyFivePercentOfSampledLinesParse)
{
    const auto chordLine = [] (std::string_view line) { return selkor::parseChordToken (line).has_value(); };
    const auto melodicLine = [] (std::string_view line) { return selkor::parseMelodicToken (line).has_value(); };

    // The readers' budgets: 18 bytes a chord, 11 a note, here for 64 of them.
    const auto expectMostLinesParse = [] (const juce::File& file, int budget, auto&& parse)
    {
        SCOPED_TRACE (file.getFileName());
        LineTally total;

        // Lines from eight seeds are pooled before the ratio is taken, so a short sample with one
        // bad line does not fail a file by itself.
        for (int seed = 1; seed <= 8; ++seed)
        {
            const auto tally = tallySampledLines (file, budget, seed, parse);
            total.lines += tally.lines;
            total.parsed += tally.parsed;
        }

        // Without this check a file that gives no lines would pass, as 0 >= 0 holds. The ASSERT
        // returns from the lambda only, so the remaining files are still checked.
        ASSERT_GT (total.lines, 0);
        // Cross-multiplying keeps the comparison in integers: 19 of 20 passes with 1900 >= 1900,
        // 18 of 20 fails with 1800.
        EXPECT_GE (total.parsed * 100, total.lines * 95) << total.parsed << " of " << total.lines;
    };

    for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
        expectMostLinesParse (selkor::chordModelFile (genre), 18 * 64, chordLine);

    for (int slot = 1; slot <= shippedMelodicSlots; ++slot)
        expectMostLinesParse (selkor::melodicModelFile (slot), 11 * 64, melodicLine);
}

TEST_F (ShippedModelFiles, EveryRhythmModelNamesAllItsStylesAndTheEighteenColumns)
{
    // Set X carries the union of the styles of A to D, nine in total, because some styles belong
    // to two sets. The check runs one way: a style in the file that is not listed here goes
    // unnoticed.
    const std::map<juce::String, juce::StringArray> setStyles {
        { "A", { "deep-house", "dub-techno", "minimal-techno" } },
        { "B", { "broken-beat", "electro", "uk-garage" } },
        { "C", { "boom-bap", "broken-beat", "drum-and-bass" } },
        { "D", { "afro-six-eight", "boom-bap", "deep-house" } },
        { "X", { "afro-six-eight", "boom-bap", "broken-beat", "deep-house", "drum-and-bass", "dub-techno",
                 "electro", "minimal-techno", "uk-garage" } },
    };

    for (const auto& set : shippedRhythmSets)
    {
        SCOPED_TRACE (set);
        selkor::RhythmModel model;
        ASSERT_TRUE (model.loadFromFile (selkor::rhythmModelFile (set)));
        EXPECT_EQ (model.getColumnNames(), shippedRhythmColumns);
        EXPECT_GE (model.styleIndex ("all"), 0);

        for (const auto& style : setStyles.at (set))
            EXPECT_GE (model.styleIndex (style), 0) << style;
    }
}

TEST_F (ShippedModelFiles, TrainedRhythmOfEverySetAndStyleWritesHitKindsWithHits)
{
    for (const auto& set : shippedRhythmSets)
    {
        // This model only supplies the style names to loop over; generateTrainedRhythm is given
        // the set's name, not this object.
        selkor::RhythmModel model;
        ASSERT_TRUE (model.loadFromFile (selkor::rhythmModelFile (set)));

        for (const auto& style : model.getStyleNames())
        {
            for (int seed = 1; seed <= shippedSeeds; ++seed)
            {
                SCOPED_TRACE (set + " " + style + " seed " + juce::String (seed));
                // generateTrainedRhythm has no seed parameter, so the runs are varied through the
                // clock override. TearDown removes it.
                selkor::setTrainedRhythmClockOverride (seed);
                // A new node for each run means that the hits counted below come from this run and
                // not from the one before.
                auto rhythm = freshRhythmNode();
                juce::UndoManager undo;

                ASSERT_TRUE (selkor::generateTrainedRhythm (rhythm, 16, 1.0f, selkor::trainedRhythmContextLength,
                                                            style, &undo, set));
                int hits = 0;

                for (int voice = 0; voice < Sequencer::numRhythmVoices; ++voice)
                {
                    for (int step = 0; step < 16; ++step)
                    {
                        const auto kind = getStepHitKind (rhythm, voice, step);
                        EXPECT_TRUE (isValidHitKind (kind)) << kind;
                        // Kind 0 is a step without a hit. Single voices may stay empty; only the
                        // whole pattern has to contain a hit.
                        hits += kind > 0 ? 1 : 0;
                    }
                }

                EXPECT_GT (hits, 0);
            }
        }
    }
}

TEST_F (ShippedModelFilesRobustness, AFileCutAtHalfItsLengthIsRefused)
{
    selkor::test::TemporaryFolder cut ("selkor-cut-models");

    for (const auto& file : shippedModelFiles())
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // The cut copies keep their names, so the lookups find them once the override moves. An
        // odd length rounds down: 101 bytes leave 50.
        ASSERT_TRUE (cut.folder.getChildFile (file.getFileName()).replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    // This must come after the loop above, which still needs the real folder to list and load the
    // files.
    selkor::setModelsFolderOverride (cut.folder.getFullPathName());

    for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
    {
        std::vector<selkor::ChordToken> tokens;
        juce::String genreName;
        EXPECT_FALSE (selkor::readChordModel (genre, 16, 1.0, tokens, genreName)) << genre;
        // A refusal must also leave no partial output behind for a caller to use.
        EXPECT_TRUE (tokens.empty());
    }

    for (int slot = 1; slot <= shippedMelodicSlots; ++slot)
    {
        std::vector<selkor::MelodicToken> notes;
        EXPECT_FALSE (selkor::readMelodicModel (selkor::melodicModelFile (slot), 32, 1.0, 7, notes)) << slot;
        EXPECT_TRUE (notes.empty());
    }

    for (const auto& set : shippedRhythmSets)
    {
        selkor::RhythmModel model;
        EXPECT_FALSE (model.loadFromFile (selkor::rhythmModelFile (set))) << set;
        EXPECT_FALSE (model.isLoaded());
    }
}

TEST_F (ShippedModelEngine, TrainedChordsOfEveryGenreSoundAndMarkTheirSource)
{
    // A ValueTree is a handle to shared data, so root shows what the engine writes later without
    // being fetched again.
    auto root = engine.parameters.state;

    for (int genre = 0; genre < Service::numBakedChordGenres; ++genre)
    {
        SelkorEngineTestAccess::configuration (engine).chordGenre = genre;

        for (int seed = 1; seed <= shippedSeeds; ++seed)
        {
            SCOPED_TRACE (selkor::chordModelGenreName (genre) + " seed " + juce::String (seed));
            // The thread's generator is seeded in addition to the seed passed to generateChords,
            // because the chord reader draws from it.
            selkor::seedThreadRandom (seed);
            engine.generateChords (genre, seed, 16, 0, 1);

            const auto pattern = getChordPattern (root);
            ASSERT_TRUE (pattern.isValid());
            EXPECT_EQ ((int) pattern[selkor::ids::generatedBy], 1);
            // The source property shows that the chords came from a model; a sounding pattern
            // alone would not prove that.
            EXPECT_EQ (pattern[selkor::ids::source].toString(), "trained");

            int sounding = 0;

            // Children of other types are skipped and muted steps do not count, so a pattern made
            // only of rests fails.
            for (const auto& step : pattern)
                sounding += step.hasType (selkor::ids::step) && (int) step[selkor::ids::mute] == 0 ? 1 : 0;

            EXPECT_GT (sounding, 0);
        }
    }
}

TEST_F (ShippedModelEngine, TrainedMelodiesOfEverySlotFillEveryStep)
{
    auto root = engine.parameters.state;

    // Slot 0 draws any of the first sixteen letters; 1..20 name one letter each.
    for (int slot = 0; slot <= 20; ++slot)
    {
        for (int seed = 1; seed <= shippedSeeds; ++seed)
        {
            SCOPED_TRACE ("slot " + juce::String (slot) + " seed " + juce::String (seed));
            selkor::seedThreadRandom (seed);
            engine.generateMelodicTrained (root, slot, 16, 1.0f, "pattern", false);

            const auto pattern = getMelodicPattern (root);
            // The count is asserted first because the loop below would pass without checking
            // anything on an empty pattern.
            ASSERT_EQ (pattern.getNumChildren(), 16);
            EXPECT_FALSE (pattern[selkor::ids::training].toString().isEmpty());
            EXPECT_EQ (root[selkor::ids::melodicWrittenByEngine].toString(), "trained");

            for (const auto& step : pattern)
            {
                EXPECT_TRUE (step.hasProperty (selkor::ids::key));
                EXPECT_TRUE (step.hasProperty (selkor::ids::octave));
            }
        }
    }
}

TEST_F (ShippedModelEngine, SeedingRollsATrainedLineOnlyForALineTheStateLacks)
{
    auto root = engine.parameters.state;
    // The other flags stay fixed, so the calls in this test differ only in whether a missing
    // melodic line may be rolled.
    const auto seedWithMelodicDefaults = [&] (bool melodicDefaults)
    {
        engine.ensureParameters (root, true, false, false, melodicDefaults);
    };

    // A new instance waits for its greeting ("virgin" 1); a saved state has had it.
    root.setProperty (selkor::ids::virgin, 0, nullptr);
    // With the history emptied here and the edits below made without an undo manager, canUndo can
    // only become true through the seeding itself.
    engine.undoManager.clearUndoHistory();
    root.removeChild (root.getChildWithName (selkor::ids::melodic), nullptr);
    // The copy is deep and taken before seeding, so it still lacks the melodic line when it is put
    // back for the second load.
    const auto lacking = root.createCopy();
    seedWithMelodicDefaults (true);

    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 16);
    EXPECT_FALSE (getMelodicPattern (root)[selkor::ids::training].toString().isEmpty()) << "rolled from a model";
    EXPECT_GT (getMelodicAntiPattern (root).getNumChildren(), 0);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "seeding writes outside the history";

    // Loading one state twice rolls one line.
    const auto firstLoad = root.toXmlString();
    // This replaces the contents but keeps the node, so the engine and root go on sharing one
    // tree. Equal XML afterwards means that the roll depends on the state and not on time or on
    // earlier draws.
    root.copyPropertiesAndChildrenFrom (lacking, nullptr);
    seedWithMelodicDefaults (true);
    EXPECT_EQ (root.toXmlString(), firstLoad);

    // An unwritten line as a new instance saves it comes back as it was, on every load.
    root.removeChild (root.getChildWithName (selkor::ids::melodic), nullptr);
    // Without melodic defaults the missing line is created but marked init 1, meaning unwritten.
    // Such a line counts as present, so the later loads must not replace it with a rolled one.
    seedWithMelodicDefaults (false);
    ASSERT_EQ ((int) getMelodicPattern (root)[selkor::ids::init], 1);
    const auto saved = root.toXmlString();

    for (int load = 0; load < 2; ++load)
    {
        seedWithMelodicDefaults (true);
        EXPECT_EQ (root.toXmlString(), saved) << "load " << load;
    }
}
