/*
 * Tests the model readers against small files that a Python script writes, several of them built
 * to be wrong in one particular way. The script's output lies in one folder shared by the tests of
 * a suite; a test reads it directly through fixture or sample, or uses install to copy it into its
 * own models folder, where the lookups by genre and slot search. The tests follow the path of the
 * data from header check through text sampling and line parsing to the choice of a model file. A
 * given seed yields fixed text, so many expectations name exact strings.
 */
#include "Service/Models/TrainedModelFiles.h"
#include "Selkor.h"
#include "Support/FixtureScript.h"
#include "Support/TemporaryFolder.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
    /** The model files that tests/Service/Fixtures/TrainedModels/write_trained_models.py
        writes, once for the suite, and a folder the model folder override points at. */
    class TrainedModelFiles : public ::testing::Test
    {
    protected:
        // The alias TrainedModelFilesRobustness makes a second suite of the same class, so this
        // runs for that suite too and fills the static members again.
        static void SetUpTestSuite()
        {
            fixtures = std::make_unique<selkor::test::TemporaryFolder> ("selkor-trained-models");
            // The result is only stored here. SetUp asserts it, so each test fails with the
            // script's output instead of with puzzling read errors.
            writerSucceeded = selkor::test::runFixtureScript ("Service/Fixtures/TrainedModels/write_trained_models.py",
                                                              fixtures->folder, writerOutput);
        }

        // Releases the folder at the end of the suite instead of leaving it to the destruction of
        // statics at program exit.
        static void TearDownTestSuite() { fixtures.reset(); }

        void SetUp() override
        {
            // A fatal failure in SetUp makes the framework skip the test body.
            ASSERT_TRUE (writerSucceeded) << writerOutput;
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
        }

        void TearDown() override { selkor::setModelsFolderOverride ({}); }

        static juce::File fixture (const juce::String& name) { return fixtures->folder.getChildFile (name); }

        /** Copies a fixture into the models folder under a name the readers look for. */
        void install (const juce::String& fixtureName, const juce::String& modelName) const
        {
            // The ASSERT leaves this helper only. The test that called it is marked as failed but
            // goes on running.
            ASSERT_TRUE (fixture (fixtureName).copyFileTo (models.folder.getChildFile (modelName)));
        }

        /** The text a fixture samples with the generator given; "<refused>" when its header
            fails. */
        static std::string sample (const juce::String& name, int budget, double temperature, juce::Random& random)
        {
            juce::FileInputStream stream (fixture (name));
            selkor::TrainedModelHeader header;

            // The marker keeps a refused header apart from a valid model that samples no text,
            // which gives an empty string.
            if (stream.failedToOpen() || ! selkor::readTrainedModelHeader (stream, header))
                return "<refused>";

            return selkor::sampleModelText (stream, header, budget, temperature, random);
        }

        static std::string sample (const juce::String& name, int budget, double temperature = 1.0, juce::int64 seed = 1)
        {
            // A new generator for each call, so equal arguments give equal text whatever was
            // sampled before.
            juce::Random random (seed);
            return sample (name, budget, temperature, random);
        }

        // A member of the fixture object, which is created anew for each test, so a model
        // installed by one test is not found by the next.
        selkor::test::TemporaryFolder models { "selkor-models" };

        static inline std::unique_ptr<selkor::test::TemporaryFolder> fixtures;
        static inline bool writerSucceeded = false;
        static inline juce::String writerOutput;
    };

    using TrainedModelFilesRobustness = TrainedModelFiles;
}

TEST_F (TrainedModelFiles, FilesLieDirectlyInTheModelsFolderByGenreAndSlot)
{
    struct Case { juce::File file; const char* name; };

    // The rows cover both ends of each range: genres 0 to 11, and slots 1 to 20, where the letters
    // K to Z follow the sixteen that end in W. One step outside gives an empty File.
    const Case cases[] {
        { selkor::chordModelFile (0), "Chord-Psy.bin" },
        { selkor::chordModelFile (2), "Chord-Pop.bin" },
        { selkor::chordModelFile (11), "Chord-Cinematic.bin" },
        { selkor::chordModelFile (-1), "" },
        { selkor::chordModelFile (12), "" },
        { selkor::melodicModelFile (0), "" },
        { selkor::melodicModelFile (1), "A.bin" },
        { selkor::melodicModelFile (8), "I.bin" },
        { selkor::melodicModelFile (16), "W.bin" },
        { selkor::melodicModelFile (17), "K.bin" },
        { selkor::melodicModelFile (20), "Z.bin" },
        { selkor::melodicModelFile (21), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (juce::String (c.name).isEmpty())
            EXPECT_EQ (c.file, juce::File());
        else
            EXPECT_EQ (c.file, models.folder.getChildFile (c.name));
    }

    EXPECT_EQ (selkor::chordModelGenreName (7), "Jazz");
    // Names fall back to genre 0 for a number out of range, whereas the file lookup above gives
    // nothing for the same number.
    EXPECT_EQ (selkor::chordModelGenreName (-3), "Psy");
    EXPECT_EQ (selkor::chordModelGenreName (12), "Psy");

    selkor::setModelsFolderOverride ({});
    EXPECT_EQ (selkor::chordModelFile (2), selkor::resourcesFolder().getChildFile ("Chord-Pop.bin"));
}

TEST_F (TrainedModelFilesRobustness, FilesThatLieAboutThemselvesGiveNothing)
{
    for (const auto* name : { "bad-magic.bin", "version-2.bin", "context-17.bin", "nineteen-bytes.bin",
                              "index-past-end.bin", "starts-past-end.bin", "base-past-end.bin",
                              "offset-past-end.bin" })
    {
        SCOPED_TRACE (name);
        // The outputs start with contents on purpose: finding them empty afterwards shows that the
        // reader cleared them and did not merely leave them alone.
        std::vector<selkor::MelodicToken> notes { {} };
        EXPECT_FALSE (selkor::readMelodicModel (fixture (name), 16, 1.0, 5, notes));
        EXPECT_TRUE (notes.empty());

        // Each round overwrites the same file, because genre 2 looks for Chord-Pop.bin.
        install (name, "Chord-Pop.bin");
        std::vector<selkor::ChordToken> chords { {} };
        juce::String genreName ("before");
        EXPECT_FALSE (selkor::readChordModel (2, 16, 1.0, chords, genreName));
        EXPECT_TRUE (chords.empty());
        EXPECT_TRUE (genreName.isEmpty());
    }

    // The same model, told the truth, reads.
    std::vector<selkor::MelodicToken> notes;
    EXPECT_TRUE (selkor::readMelodicModel (fixture ("melodic.bin"), 16, 1.0, 5, notes));
    EXPECT_EQ (notes.size(), 16u);

    // Only the offsets lie: the header passes, every lookup fails and the text stays empty.
    EXPECT_EQ (sample ("offset-past-end.bin", 100), "");
    // A bad index is caught by the header check, so here no sampling takes place at all.
    EXPECT_EQ (sample ("index-past-end.bin", 100), "<refused>");
}

TEST_F (TrainedModelFiles, RestartsSeparateTheTextWithOneLineFeedAndStopAfterFifty)
{
    // "a", then a context the index lacks: 50 restarts give 50 line feeds, the 51st stops.
    std::string expected;

    // The full text is 50 times "a\n" and a last "a", 101 characters. That is well below the
    // budget of 1000, so the restart limit ends it and not the budget.
    for (int i = 0; i < 50; ++i)
        expected += "a\n";

    EXPECT_EQ (sample ("restarts.bin", 1000), expected + "a");
    // Here the budget ends the text, after exactly 5 characters and in the middle of the restarts.
    EXPECT_EQ (sample ("restarts.bin", 5), "a\na\na");

    // An empty list restarts too; a start context with an empty list adds no second line feed.
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);
        const auto text = sample ("empty-list.bin", 300, 1.0, seed);
        EXPECT_NE (text.find ('a'), std::string::npos);
        EXPECT_EQ (text.find ("\n\n"), std::string::npos);
        EXPECT_NE (text.front(), '\n');
    }
}

TEST_F (TrainedModelFiles, ByteZeroEndsTheTextAndContextsCompareAsUnsignedBytes)
{
    // The zero byte ends the text without being written to it.
    EXPECT_EQ (sample ("zero-byte.bin", 100), "a");

    // The start context ends in byte 200, which sorts after 127: a signed comparison misses it
    // and restarts without writing anything.
    EXPECT_EQ (sample ("unsigned-order.bin", 4), "b\nb\n");
}

TEST_F (TrainedModelFiles, WeightsAreRaisedToOneOverTheTemperatureAndOneChoiceDrawsNothing)
{
    // Rows of the writer: seed, the second and third draws of juce::Random (seed) as the
    // Python port of JUCE's generator predicts them, and the letter at temperatures 1 and 5.
    juce::StringArray rows;
    // The rows hold seed, second draw, third draw, letter at temperature 1 and letter at
    // temperature 5, parted by spaces. The third draw is not used here.
    rows.addLines (fixture ("draws.txt").loadFileAsString());
    rows.removeEmptyStrings();
    ASSERT_GE (rows.size(), 6);
    juce::StringArray lettersSeen;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row);
        const auto fields = juce::StringArray::fromTokens (row, " ", "");
        ASSERT_EQ (fields.size(), 5);
        const auto seed = fields[0].getLargeIntValue();
        const auto second = fields[1].getDoubleValue();
        const auto atOne = fields[3].toStdString();
        const auto atFive = fields[4].toStdString();

        // The weights are 3 for "a" and 1 for "b", so at temperature 1 "a" takes 3 / 4 = 0.75 of
        // the range. This checks the row itself before the sampler is held to it.
        EXPECT_EQ (atOne, second <= 0.75 ? "a" : "b");
        // At temperature 5 the weight 3 becomes 3^0.2, about 1.246, and "a" takes 1.246 / 2.246,
        // about 0.555. A second draw of 0.6 therefore gives "a" at temperature 1 and "b" at
        // temperature 5.
        EXPECT_EQ (atFive, second <= std::pow (3.0, 0.2) / (std::pow (3.0, 0.2) + 1.0) ? "a" : "b");

        // The first draw picks the start context, the second the letter.
        EXPECT_EQ (sample ("choice.bin", 1, 1.0, seed), atOne);
        EXPECT_EQ (sample ("choice.bin", 1, 5.0, seed), atFive);

        // The single successor before the choice leaves the second draw to it.
        EXPECT_EQ (sample ("single-then-choice.bin", 2, 1.0, seed), "a" + atOne);
        // Draws up to 0.555 give "aa", up to 0.75 "ab" and above that "bb". "ba" cannot occur,
        // because the boundary at temperature 5 is the lower one.
        lettersSeen.add (atOne + atFive);
    }

    // The rows cover every band the two boundaries make.
    for (const auto* letters : { "aa", "ab", "bb" })
        EXPECT_TRUE (lettersSeen.contains (letters)) << letters;
}

TEST_F (TrainedModelFiles, ASeededMelodicReadRepeatsItself)
{
    std::vector<selkor::MelodicToken> first, second;
    ASSERT_TRUE (selkor::readMelodicModel (fixture ("melodic.bin"), 24, 1.3, 42, first));
    ASSERT_TRUE (selkor::readMelodicModel (fixture ("melodic.bin"), 24, 1.3, 42, second));
    // Both sizes are asserted before the loop indexes the two vectors together.
    ASSERT_EQ (first.size(), 24u);
    ASSERT_EQ (second.size(), 24u);

    for (size_t i = 0; i < first.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        EXPECT_EQ (first[i].note, second[i].note);
        EXPECT_EQ (first[i].accent, second[i].accent);
        EXPECT_EQ (first[i].slide, second[i].slide);
        EXPECT_EQ (first[i].mute, second[i].mute);
        // The writer trains on notes 36..60.
        EXPECT_GE (first[i].note, 36);
        EXPECT_LE (first[i].note, 60);
    }
}

TEST_F (TrainedModelFiles, TokensAreReadFromTheirLines)
{
    struct Case { const char* line; bool accepted; int root; std::vector<int> intervals; bool accent, slide, rest; };

    // A root is the first byte less 46: '^' is 94 and gives 48, '.' gives 0, and '-' would fall
    // below zero and is refused. Letters count from 'a' = 1, so "dg" is 4 and 7, and an eighth
    // letter is dropped. A 0 after '#' makes a rest, as does a leading 'R'. Byte 200 must be read
    // as unsigned to give 154, and its literal is split so that the 'd' is not taken as part of
    // the hex escape.
    const Case cases[] {
        { "R;!0$0#0", false, 0, {}, false, false, false },
        { "Ra;!0$0#1", true, 48, {}, false, false, true },
        { "^dg;!1$0#1", true, 48, { 4, 7 }, true, false, false },
        { "^dg;!0$1#0", true, 48, { 4, 7 }, false, true, true },
        { "^dv;!0$0#1", false, 0, {}, false, false, false },
        { "^abcdefgh;!0$0#1", true, 48, { 1, 2, 3, 4, 5, 6, 7 }, false, false, false },
        { "-dg;!0$0#1", false, 0, {}, false, false, false },
        { ".dg;!0$0#1", true, 0, { 4, 7 }, false, false, false },
        { "\xc8" "dg;!0$0#1", true, 200 - 46, { 4, 7 }, false, false, false },
        { "^dg;!0$0*1", false, 0, {}, false, false, false },
        { "^dg;!0$0#", false, 0, {}, false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        const auto token = selkor::parseChordToken (c.line);
        // This has to be an ASSERT: the checks below dereference the token, which is only valid
        // when it holds a value.
        ASSERT_EQ (token.has_value(), c.accepted);

        if (! c.accepted)
            continue;

        EXPECT_EQ (token->root, c.root);
        EXPECT_EQ (token->shape, ChordShape::fromIntervals (c.intervals.data(), (int) c.intervals.size()));
        EXPECT_EQ (token->accent, c.accent);
        EXPECT_EQ (token->slide, c.slide);
        EXPECT_EQ (token->rest, c.rest);
    }

    const auto note = selkor::parseMelodicToken ("^!1$0#0");
    ASSERT_TRUE (note.has_value());
    EXPECT_EQ (note->note, 48);
    EXPECT_EQ (note->accent, 1);
    EXPECT_EQ (note->slide, 0);
    // The digit after '#' is inverted: 0 means muted.
    EXPECT_EQ (note->mute, 1);
    EXPECT_FALSE (selkor::parseMelodicToken ("^!1$0#").has_value());
    EXPECT_FALSE (selkor::parseMelodicToken ("^?1$0#1").has_value());
}

TEST_F (TrainedModelFiles, AnyDrawsOnlyAmongTheFirstSixteenSlots)
{
    std::vector<selkor::MelodicToken> notes;
    juce::String letter ("before");

    // K is slot 17, outside the sixteen that slot 0 draws from, so the draw finds no candidate
    // although the folder holds a good model.
    install ("melodic.bin", "K.bin");
    EXPECT_FALSE (selkor::sampleMelodicModel (0, 8, 1.0, notes, letter, 3));
    EXPECT_TRUE (notes.empty());
    EXPECT_TRUE (letter.isEmpty());

    EXPECT_FALSE (selkor::sampleMelodicModel (21, 8, 1.0, notes, letter, 3));

    // Asked for by its own number, the same file is read.
    EXPECT_TRUE (selkor::sampleMelodicModel (17, 8, 1.0, notes, letter, 3));
    EXPECT_EQ (letter, "K");
    EXPECT_EQ (notes.size(), 8u);

    // An empty file is no candidate either.
    ASSERT_TRUE (models.folder.getChildFile ("B.bin").create());
    // T is now the only usable file among the first sixteen, so any seed, zero included, has to
    // end on it.
    install ("melodic.bin", "T.bin");

    for (juce::int64 seed : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE (seed);
        EXPECT_TRUE (selkor::sampleMelodicModel (0, 8, 1.0, notes, letter, seed));
        EXPECT_EQ (letter, "T");
    }
}

TEST_F (TrainedModelFiles, ChordModelsAreReadByGenreWithTheSharedGenerator)
{
    install ("chord.bin", "Chord-Pop.bin");
    std::vector<selkor::ChordToken> tokens;
    juce::String genreName;

    // Genre 5 has no file in this folder, and the next line asks for zero chords; both count as
    // failure.
    EXPECT_FALSE (selkor::readChordModel (5, 4, 1.0, tokens, genreName));
    EXPECT_FALSE (selkor::readChordModel (2, 0, 1.0, tokens, genreName));

    // The generator is seeded once and not again before the repeated reads below, so those
    // continue its sequence.
    selkor::seedThreadRandom (9);
    ASSERT_TRUE (selkor::readChordModel (2, 4, 1.0, tokens, genreName));
    EXPECT_EQ (genreName, "Pop");
    ASSERT_EQ (tokens.size(), 4u);

    // The writer trains on roots 40..58 and on rests.
    for (const auto& token : tokens)
        EXPECT_TRUE (token.rest || (token.root >= 40 && token.root <= 58)) << token.root;

    // The shared generator moves on: the same call again draws a different start.
    auto different = false;

    // One repeat could match the first result by chance, so up to eight are tried, and the loop
    // stops at the first that differs in a root or a shape.
    for (int i = 0; i < 8 && ! different; ++i)
    {
        std::vector<selkor::ChordToken> again;
        ASSERT_TRUE (selkor::readChordModel (2, 4, 1.0, again, genreName));

        for (size_t k = 0; k < again.size(); ++k)
            different = different || again[k].root != tokens[k].root || again[k].shape != tokens[k].shape;
    }

    EXPECT_TRUE (different);
}
