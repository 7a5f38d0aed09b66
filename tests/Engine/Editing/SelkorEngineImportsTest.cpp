/*
 * Checks that imported melodic steps, rhythm voices and chords land in the engine's state with
 * out-of-range fields pulled back to their limits. The tests build plain write records, pass them
 * to an import call and read the result back through the tree, the engine's getters or the user
 * settings. The fixture's root shares its node with the engine's own tree, so edits made through
 * it reach the engine. Where undo steps are counted, the history is cleared just before the
 * import.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    struct SelkorEngineImports : EngineFixture
    {
        juce::ValueTree root = engine.parameters.state;

        // An index past the last step gives an invalid tree whose properties cast to 0, so a
        // missing step can look like a step with key 0.
        juce::ValueTree melodicStep (bool anti, int index) { return getMelodicPatternSide (root, anti).getChild (index); }

        int countUndoSteps() const { return engine.undoManager.getUndoDescriptions().size(); }

        static MelodicStepWrite melodic (int key, int octave)
        {
            MelodicStepWrite record;
            record.key = key;
            record.octave = octave;
            return record;
        }

        static ChordStepWrite chord (int step, int length, int root, int octave)
        {
            ChordStepWrite record;
            record.step = step;
            record.length = length;
            record.root = root;
            record.octave = octave;
            return record;
        }

        void emptyChordPattern() { getOrCreateChordPattern (root, nullptr).removeAllChildren (nullptr); }
    };
}

TEST_F (SelkorEngineImports, MelodicStepsLandClampedOnBothSidesAsOneStep)
{
    auto recordWithMicro = melodic (3, 0);
    // Micro and probability each come with their own set flag; the next test raises only the
    // condition's flag and finds no probability written.
    recordWithMicro.setMicro = true;
    recordWithMicro.micro = 500;
    recordWithMicro.mute = 1;
    recordWithMicro.setProbability = true;
    recordWithMicro.probability = -5;

    engine.undoManager.clearUndoHistory();
    // The limits show in the results: key 14 lands as 11, octave 9 as 3 and -7 as -2, micro 500 as
    // 191 and probability -5 as 0.
    engine.importMelodicSteps ({ melodic (14, 9), melodic (-1, -7), recordWithMicro }, 0, "import-midi", "Bass");

    ASSERT_EQ (getMelodicPattern (root).getNumChildren(), 3);
    EXPECT_EQ ((int) melodicStep (false, 0)[ids::key], 11);
    EXPECT_EQ ((int) melodicStep (false, 0)[ids::octave], 3);
    EXPECT_EQ ((int) melodicStep (false, 1)[ids::key], 0);
    EXPECT_EQ ((int) melodicStep (false, 1)[ids::octave], -2);
    EXPECT_EQ (getMelodicStepMicro (root, 2, false), 191);
    EXPECT_EQ ((int) melodicStep (false, 2)[ids::mute], 1);
    EXPECT_EQ (engine.getMelodicTrigCondition (2).prob, 0);
    EXPECT_FALSE (getMelodicPattern (root).hasProperty (ids::init));
    EXPECT_FALSE (getMelodicAntiPattern (root).hasProperty (ids::init));
    // Side 0 was imported, yet the anti-pattern also ends with three steps, so both sides keep one
    // length.
    EXPECT_EQ (getMelodicAntiPattern (root).getNumChildren(), 3);
    ASSERT_EQ (countUndoSteps(), 1);
    EXPECT_TRUE (engine.undoManager.getUndoDescriptions()[0].startsWith ("import-midi"));
    EXPECT_EQ (engine.undoManager.gestureDepth, 0);

    engine.undoManager.undo();

    // One undo brings back both the 16 steps and the init mark, so replacing the pattern is part
    // of the same transaction.
    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 16);
    EXPECT_EQ (getMelodicPattern (root)[ids::init].toString(), "1");
}

TEST_F (SelkorEngineImports, AMissingKeyKeepsTheStepsKeyOnTheAntiPattern)
{
    // Key 5 is stored first because a record with key -1 has to leave it there while its condition
    // still lands.
    melodicStep (true, 1).setProperty (ids::key, 5, nullptr);
    auto conditioned = melodic (-1, 1);
    conditioned.setCondition = true;
    conditioned.condition = 2;

    engine.importMelodicSteps ({ melodic (2, 1), conditioned }, 1, "import-midi", {});

    EXPECT_EQ ((int) melodicStep (true, 0)[ids::key], 2);
    EXPECT_EQ ((int) melodicStep (true, 1)[ids::key], 5);
    EXPECT_EQ ((int) melodicStep (true, 1)[ids::cnd], 2);
    EXPECT_FALSE (melodicStep (true, 1).hasProperty (ids::prob));
    // An import into side 1 clears the init mark there alone, whereas the side 0 import above
    // cleared it on both.
    EXPECT_FALSE (getMelodicAntiPattern (root).hasProperty (ids::init));
    EXPECT_TRUE (getMelodicPattern (root).hasProperty (ids::init));
}

TEST_F (SelkorEngineImports, NoRecordsChangeNothing)
{
    engine.undoManager.clearUndoHistory();
    // Comparing the whole tree as text also catches a node or property that an empty import might
    // add.
    const auto before = root.toXmlString();

    engine.importMelodicSteps ({}, 0, "import-midi", {});

    EXPECT_EQ (engine.importRhythmVoices ({}, "import-midi", {}), 0);
    EXPECT_EQ (root.toXmlString(), before);
    EXPECT_EQ (countUndoSteps(), 0);
}

TEST_F (SelkorEngineImports, RhythmVoicesAreFoundByLabelInstrumentOrNumber)
{
    engine.setVoiceLabel (4, "Kick");
    engine.setVoiceLabel (6, "Other");
    const auto instrumentOfSix = engine.getVoiceInstrument (6);
    ASSERT_TRUE (instrumentOfSix.isNotEmpty());

    struct Case { juce::String name; int voice; };

    // Labels match in either case, and voice 6 is found by instrument or label. A number counts
    // only within the voices: 20 is accepted, 21 is not, and 99999999999, too large for a 32-bit
    // int, gives -1 instead of wrapping round to some voice.
    for (const auto& c : { Case { "kick", 4 }, Case { "KICK", 4 }, Case { instrumentOfSix, 6 }, Case { "other", 6 },
                           Case { "3", 3 }, Case { "20", 20 }, Case { "21", -1 }, Case { "99999999999", -1 },
                           Case { "", -1 }, Case { "nobody", -1 }, Case { "-3", -1 } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (engine.rhythmVoiceByName (c.name), c.voice);
    }
}

TEST_F (SelkorEngineImports, RhythmVoicesLandTheirVelocitiesStepsAndFlags)
{
    RhythmLaneWrite voice;
    voice.name = "3";
    voice.velocityLow = 0;
    voice.velocityHigh = 200;
    voice.steps.resize (40);
    voice.steps[0].trigger = 1;
    voice.steps[0].accent = 1;
    voice.steps[39].trigger = 1;
    voice.steps[5].setProbability = true;
    voice.steps[5].probability = 300;
    voice.steps[5].setRatio = true;
    voice.steps[5].ratioA = 1;
    voice.steps[5].ratioB = 3;
    voice.steps[5].ratioNot = true;

    RhythmLaneWrite unknown;
    unknown.name = "nobody";
    unknown.steps.resize (2);

    engine.undoManager.clearUndoHistory();
    // The result counts the voices that were found, so two records, one of them with an unknown
    // name, give 1.
    EXPECT_EQ (engine.importRhythmVoices ({ voice, unknown }, "import-midi", "Drums"), 1);

    EXPECT_EQ (engine.getVoiceVelocityLow (3), 1);
    EXPECT_EQ (engine.getVoiceVelocityHigh (3), 127);
    auto* settings = engine.settings.getUserSettings();
    ASSERT_NE (settings, nullptr);
    // The velocity limits are kept in the user settings as well, and there too they must be the
    // clamped 1 and 127, not the record's 0 and 200.
    EXPECT_EQ (settings->getIntValue ("rhythm/vlo/3"), 1);
    EXPECT_EQ (settings->getIntValue ("rhythm/vhi/3"), 127);
    EXPECT_EQ (engine.getPatternLength(), 40);
    EXPECT_TRUE (engine.getRhythmStepFlag (3, "trigger", 0));
    EXPECT_TRUE (engine.getRhythmStepFlag (3, "accent", 0));
    EXPECT_TRUE (engine.getRhythmStepFlag (3, "trigger", 39));
    const auto condition = engine.getRhythmTrigCondition (3, 5);
    EXPECT_EQ (condition.prob, 100);
    EXPECT_EQ (condition.ratB, 3);
    EXPECT_TRUE (condition.ratNot);
    ASSERT_EQ (countUndoSteps(), 1);
    EXPECT_TRUE (engine.undoManager.getUndoDescriptions()[0].startsWith ("import-midi"));

    RhythmLaneWrite loud;
    loud.name = "3";
    loud.velocityLow = 200;
    engine.importRhythmVoices ({ loud }, "import-midi", "Drums");

    EXPECT_EQ (engine.getVoiceVelocityLow (3), 127);
    EXPECT_EQ (settings->getIntValue ("rhythm/vlo/3"), 127);
}

TEST_F (SelkorEngineImports, ChordsGrowAnEmptyPatternToTheFurthestEndWithinItsLimits)
{
    struct Case { int start, length, expectedSteps; };

    // A chord from 2 for 4 steps ends at 6, but the pattern still gets 16 steps. A start of 190 is
    // past the limit, so growth stops at 128. A start of -4 counts as 0 and keeps its length,
    // which gives 40 and not 36.
    for (const auto& c : { Case { 2, 4, 16 }, Case { 190, 10, 128 }, Case { -4, 40, 40 } })
    {
        SCOPED_TRACE (c.start);
        emptyChordPattern();

        EXPECT_EQ (engine.importChordSteps ({ chord (c.start, c.length, 14, 9), chord (0, 1, 2, -5) }, false,
                                            "import-midi", {}), 2);

        EXPECT_EQ (getChordPattern (root).getNumChildren(), c.expectedSteps);
    }

    emptyChordPattern();
    // Chord octaves reach 7 where melodic ones stop at 3. A length of 2 from step 3 makes step 4 a
    // hold.
    engine.importChordSteps ({ chord (3, 2, 14, 9), chord (0, 1, 2, -5) }, false, "import-midi", {});
    const auto high = readChordStep (getChordStep (root, 3));
    const auto low = readChordStep (getChordStep (root, 0));
    EXPECT_EQ (high.key, 11);
    EXPECT_EQ (high.octave, 7);
    EXPECT_EQ (low.key, 2);
    EXPECT_EQ (low.octave, -2);
    EXPECT_TRUE (isChordHoldStep (getChordPattern (root), 4));
}

TEST_F (SelkorEngineImports, ClearFirstLeavesOnlyTheImportedChords)
{
    emptyChordPattern();
    engine.importChordSteps ({ chord (8, 2, 5, 2) }, false, "import-midi", {});
    ASSERT_FALSE (isChordRestStep (getChordPattern (root), 8));

    engine.importChordSteps ({ chord (0, 2, 7, 2) }, true, "import-midi", {});

    EXPECT_TRUE (isChordRestStep (getChordPattern (root), 8));
    EXPECT_EQ (readChordStep (getChordStep (root, 0)).key, 7);
}
