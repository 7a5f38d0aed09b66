/*
 * Runs the trained rhythm generator on small fixture models whose tables give known answers, and
 * checks hit kinds, stored seeds and refusals. The fixture points the models folder at a temporary
 * one and fixes the clock, so the seeds can be looked up in a file of draws. A test installs a
 * model under a letter, prepares a rhythm without undo, runs the generator and compares. Because
 * both overrides are shared state outside the fixture, they are set before each test and cleared
 * after it.
 */
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Service/Patterns/DrumVoiceTables.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Support/RhythmModelFixtures.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int trainedTestSteps = 16;
    constexpr const char* trainedTestLanes[] { "trigger", "accent", "ratchet", "humanize" };

    /** A models folder holding the fixture models the test installs, and the run's clock fixed
        at the seed the draws file was computed from. */
    class TrainedRhythmGeneration : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here skips the test body, so no test runs against models that were
            // not written. TearDown still runs.
            ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            selkor::setTrainedRhythmClockOverride (selkor::test::RhythmModelFixtures::clockSeed);
        }

        void TearDown() override
        {
            // The folder is deleted with the fixture object, so the override has to go before the
            // next test uses the models folder.
            selkor::setModelsFolderOverride ({});
            selkor::setTrainedRhythmClockOverride (std::nullopt);
        }

        void install (const juce::String& fixture, const juce::String& letter) const
        {
            // The letter selects the model set the generator is asked for later. A rhythm
            // generated with a letter that was not installed finds no model.
            ASSERT_TRUE (fixtures.file (fixture).copyFileTo (selkor::rhythmModelFile (letter)));
        }

        /** The n-th seed the run's generator draws. */
        juce::int64 seedDraw (int n) const
        {
            // n counts from 0, so seedDraw (0) is the first seed and seedDraw (19) the twentieth.
            const auto draws = fixtures.draws ("int64", juce::String (selkor::test::RhythmModelFixtures::clockSeed));
            return draws.at ((size_t) n).getLargeIntValue();
        }

        /** 21 voices of 16 steps in the default kit, without hits. */
        static juce::ValueTree defaultRhythm()
        {
            juce::ValueTree rhythm ("rhythm");
            std::array<int, Sequencer::numRhythmVoices> notes {};
            // All voices share note 36. The instrument names, not the notes, tell the voices apart
            // in these tests.
            notes.fill (36);
            normaliseRhythmPattern (rhythm, Sequencer::numRhythmVoices, trainedTestSteps, notes.data(), nullptr,
                                   trainedTestLanes, 4, Service::defaultRhythmInstruments().data());
            return rhythm;
        }

        static std::vector<int> hitKinds (const juce::ValueTree& rhythm, int voice)
        {
            std::vector<int> kinds;

            for (int step = 0; step < trainedTestSteps; ++step)
                kinds.push_back (getStepHitKind (rhythm, voice, step));

            return kinds;
        }

        const selkor::test::RhythmModelFixtures& fixtures = selkor::test::RhythmModelFixtures::get();
        // GoogleTest builds a new fixture object for each test, so the installed models and the
        // undo history start empty, while the written fixtures above are shared.
        selkor::test::TemporaryFolder models { "selkor-trained-rhythm-models" };
        juce::UndoManager undo;
    };

    /** Even steps accented ("AC" hits on every other step), over the given hit kinds. */
    std::vector<int> accentedOnEvenSteps (std::vector<int> kinds)
    {
        // Just kind 1 turns into 2; rests, kind 5 and steps already at 2 stay. The kinds 1, 1, 0,
        // 1 become 2, 1, 0, 1.
        for (size_t step = 0; step < kinds.size(); step += 2)
            if (kinds[step] == 1)
                kinds[step] = 2;

        return kinds;
    }
}

TEST_F (TrainedRhythmGeneration, AStyleTheModelLacksFallsBackToAllThenToTheFirstStyle)
{
    // bassKind is what the style's table answers before accents. A 1 therefore reads back as 2, 1,
    // 2, 1 and so on, while a 2 is the same on all steps.
    struct Case { const char* fixture; const char* style; int bassKind; };

    // Style 0 ("techno") writes kind 1 on the bass drum, style 1 kind 2.
    for (auto c : { Case { "full-with-all.bin", "techno", 1 }, Case { "full-with-all.bin", "nosuch", 2 },
                    Case { "full-without-all.bin", "house", 2 }, Case { "full-without-all.bin", "nosuch", 1 },
                    Case { "full-without-all.bin", "", 1 } })
    {
        SCOPED_TRACE (juce::String (c.fixture) + " " + c.style);
        install (c.fixture, "A");
        auto rhythm = defaultRhythm();
        ASSERT_TRUE (selkor::generateTrainedRhythm (rhythm, trainedTestSteps, 1.0f, 32, c.style, &undo, "A"));
        EXPECT_EQ (hitKinds (rhythm, 0), accentedOnEvenSteps (std::vector<int> (trainedTestSteps, c.bassKind)));
    }
}

TEST_F (TrainedRhythmGeneration, AFullRunWritesShownVoicesAndAccentsEveryVoiceThatHits)
{
    // All preparation below passes a null undo manager, so the undo at the end takes back the run
    // and not the setup.
    install ("full-with-all.bin", "X");
    auto rhythm = defaultRhythm();

    // Voice 1 (SD) holds a hit past the ten steps its table lasts; voice 2 (CH) is hidden with
    // two hits; voice 3 (OH, no column) and voice 17 (no instrument, shown) hold hits to clear.
    setStepHitKind (rhythm, 1, 12, 1, nullptr);
    setVoiceHidden (rhythm, 2, true, nullptr);
    setStepHitKind (rhythm, 2, 3, 1, nullptr);
    setStepHitKind (rhythm, 2, 4, 1, nullptr);
    setStepHitKind (rhythm, 3, 5, 5, nullptr);
    setVoiceHidden (rhythm, 17, false, nullptr);
    setStepHitKind (rhythm, 17, 1, 1, nullptr);
    // A hidden voice is not written, so this seed must still be there after the run.
    setVoiceGenSeed (rhythm, 2, 77, nullptr);

    ASSERT_TRUE (selkor::generateTrainedRhythm (rhythm, trainedTestSteps, 1.0f, 32, "nosuch", &undo, "X"));

    // "all" writes kind 2 on BD.
    EXPECT_EQ (hitKinds (rhythm, 0), std::vector<int> (trainedTestSteps, 2));

    // The table covers steps 0 to 9 and leaves the rest alone, so the old hit at step 12 survives.
    // Being on an even step, it still gets its accent and reads 2.
    std::vector<int> snare (trainedTestSteps, 0);
    std::fill (snare.begin(), snare.begin() + 10, 1);
    snare[12] = 1;
    EXPECT_EQ (hitKinds (rhythm, 1), accentedOnEvenSteps (snare));

    // The accent pass also reaches the hidden voice: its hit at step 4 becomes 2, and the one at
    // step 3, an odd step, stays 1.
    std::vector<int> hidden (trainedTestSteps, 0);
    hidden[3] = 1;
    hidden[4] = 2;
    EXPECT_EQ (hitKinds (rhythm, 2), hidden);
    EXPECT_EQ (getVoiceGenSeed (rhythm, 2), 77);

    // Voices shown without a column to sample from lose their old hits instead of keeping them.
    EXPECT_EQ (hitKinds (rhythm, 3), std::vector<int> (trainedTestSteps, 0));
    EXPECT_EQ (hitKinds (rhythm, 17), std::vector<int> (trainedTestSteps, 0));

    // One seed for each shown voice in voice order (the hidden CH draws none), then "AC".
    EXPECT_EQ (getVoiceGenSeed (rhythm, 0), seedDraw (0));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 1), seedDraw (1));
    // Voice 2 is skipped, so from voice 3 on the index of the draw is one less than the voice: 3
    // takes draw 2 and 17 takes draw 16.
    EXPECT_EQ (getVoiceGenSeed (rhythm, 3), seedDraw (2));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 16), seedDraw (15));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 17), seedDraw (16));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 18), 0);

    // Everything went through the undo manager.
    undo.undoCurrentTransactionOnly();
    // One transaction holds the whole run, so a single undo brings back both the silent steps and
    // the seed 0.
    EXPECT_EQ (hitKinds (rhythm, 0), std::vector<int> (trainedTestSteps, 0));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 0), 0);
}

TEST_F (TrainedRhythmGeneration, TheAccentVoiceGivesItsHitsAsAccentsAndIsCleared)
{
    selkor::RhythmModel model;
    ASSERT_TRUE (model.loadFromFile (fixtures.file ("full-with-all.bin")));
    auto rhythm = defaultRhythm();
    // This old hit on the accent voice shows that the voice is cleared and not merely skipped.
    setStepHitKind (rhythm, 5, 0, 1, nullptr);
    std::array<int, Sequencer::numRhythmVoices> notes {};
    notes.fill (36);
    // Seeded like the run's own generator, so the seeds drawn here can be compared with seedDraw.
    juce::Random random (selkor::test::RhythmModelFixtures::clockSeed);

    // Style 0, eight voices, voice 5 as the accent voice. The pattern comes in with 21 voices and
    // is cut to eight.
    ASSERT_TRUE (selkor::generateTrainedLanes (rhythm, model, 0, 8, 5, notes, trainedTestSteps, 32, 1.0f, random, nullptr));

    EXPECT_EQ (countVoices (rhythm), 8);
    EXPECT_EQ (hitKinds (rhythm, 5), std::vector<int> (trainedTestSteps, 0));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 5), 0);
    EXPECT_EQ (hitKinds (rhythm, 2), accentedOnEvenSteps (std::vector<int> (trainedTestSteps, 1)));
    // Voice 6 has draw 6, so the accent voice before it uses up a draw although its stored seed is
    // 0. Eight voices take the draws 0 to 7.
    EXPECT_EQ (getVoiceGenSeed (rhythm, 6), seedDraw (6));

    // No seed for "AC" after the voices: the next draw is the eighth.
    EXPECT_EQ (random.nextInt64(), seedDraw (8));
}

TEST_F (TrainedRhythmGeneration, AModelThatCannotBeUsedWritesNothing)
{
    auto rhythm = defaultRhythm();
    // With a hit in place, a run that cleared the voices before noticing the missing model would
    // be caught.
    setStepHitKind (rhythm, 0, 0, 1, nullptr);
    const auto before = rhythm.createCopy();

    EXPECT_FALSE (selkor::generateTrainedRhythm (rhythm, trainedTestSteps, 1.0f, 32, "all", &undo, "B"));
    EXPECT_TRUE (rhythm.isEquivalentTo (before));

    // A model that was never loaded is refused by the lower function too, which gets no folder or
    // letter to look up.
    selkor::RhythmModel unloaded;
    std::array<int, Sequencer::numRhythmVoices> notes {};
    juce::Random random (1);
    EXPECT_FALSE (selkor::generateTrainedLanes (rhythm, unloaded, 0, 21, -1, notes, 16, 32, 1.0f, random, nullptr));
    EXPECT_TRUE (rhythm.isEquivalentTo (before));
}

//==============================================================================
TEST_F (TrainedRhythmGeneration, AFreshRollWritesHitKindsFromStepZero)
{
    install ("voice.bin", "A");
    auto rhythm = defaultRhythm();

    EXPECT_TRUE (selkor::regenerateTrainedVoice (rhythm, 2, 1.0f, 32, "all", false, &undo, "A"));

    // The 2 stands at step 0 alone, so a roll that began at any other step would put it in the
    // wrong place.
    std::vector<int> expected (trainedTestSteps, 1);
    expected[0] = 2;
    EXPECT_EQ (hitKinds (rhythm, 2), expected);
    EXPECT_EQ (getVoiceGenSeed (rhythm, 2), seedDraw (0));
}

TEST_F (TrainedRhythmGeneration, ContinueResamplesOnlyTheStepsWhoseDrawIsBelowAQuarter)
{
    install ("voice.bin", "A");
    auto rhythm = defaultRhythm();

    EXPECT_TRUE (selkor::regenerateTrainedVoice (rhythm, 0, 1.0f, 32, "all", true, &undo, "A"));

    // The first attempt's generator is seeded with the first seed; "BD" always answers 5, with
    // a single outcome that draws nothing, so each step takes one float.
    const auto floats = fixtures.draws ("float", juce::String (seedDraw (0)));
    ASSERT_EQ (floats.size(), (size_t) trainedTestSteps);
    std::vector<int> expected;

    // A draw of 0.24 resamples the step to 5, and 0.25 leaves it at 0, as the comparison is
    // strict.
    for (const auto& draw : floats)
        expected.push_back (draw.getFloatValue() < 0.25f ? 5 : 0);

    EXPECT_EQ (hitKinds (rhythm, 0), expected);
    // These two make sure the draws are mixed. With all of them on one side of a quarter, the test
    // could not tell resampling some steps from resampling none or all.
    EXPECT_NE (expected, std::vector<int> (trainedTestSteps, 0));
    EXPECT_NE (expected, std::vector<int> (trainedTestSteps, 5));
    EXPECT_EQ (getVoiceGenSeed (rhythm, 0), seedDraw (0));
}

TEST_F (TrainedRhythmGeneration, AVoiceThatKeepsItsHitsStopsAfterTwentyAttempts)
{
    install ("voice.bin", "A");

    struct Case { int voice; bool continueVoice; };

    // SD's table answers 3, which is no hit kind: continue leaves every step. OH's answers 1,
    // which it already holds everywhere.
    for (auto c : { Case { 1, true }, Case { 3, false } })
    {
        SCOPED_TRACE (c.voice);
        auto rhythm = defaultRhythm();

        // The condition groups as (voice 3 or step 6) ? 1 : 0. Voice 3 gets a hit on each step,
        // and voice 1 a single one at step 6.
        for (int step = 0; step < trainedTestSteps; ++step)
            setStepHitKind (rhythm, c.voice, step, c.voice == 3 || step == 6 ? 1 : 0, nullptr);

        const auto before = hitKinds (rhythm, c.voice);
        // Running out of attempts is no failure: the call returns true with the hits unchanged.
        EXPECT_TRUE (selkor::regenerateTrainedVoice (rhythm, c.voice, 1.0f, 32, "all", c.continueVoice, &undo, "A"));
        EXPECT_EQ (hitKinds (rhythm, c.voice), before);
        // Each attempt takes a new seed, and the last one is stored even though it changed
        // nothing: attempt 20 is draw 19.
        EXPECT_EQ (getVoiceGenSeed (rhythm, c.voice), seedDraw (19));
    }
}

TEST_F (TrainedRhythmGeneration, ASingleVoiceWithoutAColumnIsRefused)
{
    install ("voice.bin", "A");
    install ("voice-v1.bin", "B");
    auto rhythm = defaultRhythm();
    // Done before the copy is taken, so the empty instrument belongs to the state that must be
    // preserved.
    setVoiceInstrument (rhythm, 6, "", nullptr);
    const auto before = rhythm.createCopy();

    struct Case { const char* what; int voice; const char* set; };

    // The default rhythm has voices 0 to 20, so 21 is the first index without a node. Set "C" is
    // never installed.
    for (auto c : { Case { "empty instrument", 6, "A" }, Case { "instrument the model lacks", 4, "A" },
                    Case { "negative voice", -1, "A" }, Case { "no voice node", 21, "A" },
                    Case { "no model", 0, "C" }, Case { "version 1, voice past the columns", 2, "B" } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (selkor::regenerateTrainedVoice (rhythm, c.voice, 1.0f, 32, "all", false, &undo, c.set));
        EXPECT_TRUE (rhythm.isEquivalentTo (before));
    }

    // A rhythm without any voice nodes is refused as well, even with a usable model.
    juce::ValueTree empty ("rhythm");
    EXPECT_FALSE (selkor::regenerateTrainedVoice (empty, 0, 1.0f, 32, "all", false, &undo, "A"));
}

TEST_F (TrainedRhythmGeneration, AVersionOneModelTakesTheColumnByVoiceIndex)
{
    install ("voice-v1.bin", "B");
    auto rhythm = defaultRhythm();

    // Column 1 answers 2; the voice's instrument ("SD") plays no part.
    EXPECT_TRUE (selkor::regenerateTrainedVoice (rhythm, 1, 1.0f, 32, "all", false, &undo, "B"));
    EXPECT_EQ (hitKinds (rhythm, 1), std::vector<int> (trainedTestSteps, 2));
}
