/*
 * Exercises the engine calls that write lane steps, pattern steps, lane ranges and lane
 * properties, together with the seed helpers, the settings sync and the lookup of the rhythm node.
 * The cases call the engine on the fixture's state tree and then read the same tree back, mostly
 * as text, so they check what is stored and not just what is returned. The live step count in the
 * engine's configuration is shared state that several cases set first, because it decides how many
 * steps a fill writes. Sync cases also share one settings file with the rest of the test process,
 * so their fixture clears it before and after. Cases that use unseeded randomness seed the calling
 * thread's generator first.
 */
#include "Engine/Core/EngineUtilities.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Generation/GenerationReportGates.h"
#include "Engine/Core/Labels.h"
#include "Utility/SeededUnitNoise.h"
#include "SelkorEngine.h"
#include "Service/Patterns/DrumNoteMaps.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/ReferenceTable.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <locale>
#include <sstream>
#include <thread>

namespace ids = selkor::ids;

namespace
{
    // Adds a text reader to the engine fixture, so that a case can compare a whole lane with one
    // list of strings.
    class SelkorEngineLaneWriters : public selkor::test::EngineStateFixture
    {
    protected:
        // Walks the lane's step children in order and collects their value property as text. A
        // lane that does not exist has no children and gives an empty list, and a step without a
        // value gives an empty string, so the size of the list is the number of steps.
        juce::StringArray valuesOf (const juce::String& lane) const
        {
            juce::StringArray values;

            for (const auto& step : getAutomationLane (root, lane))
                values.add (step[ids::value].toString());

            return values;
        }
    };
}

TEST (SeedFromString, IgnoresCaseAndNeverGivesTheReservedSeeds)
{
    EXPECT_EQ (seedFromString ("AUTOMAT3"), seedFromString ("automat3"));
    EXPECT_NE (seedFromString ("automat3"), seedFromString ("automat4"));

    // Zero has to stay out of the results because a fill given seed 0 counts as unseeded and draws
    // from the thread's generator, which would make a lane's values change from run to run.
    for (const auto* text : { "", "a", "automat1", "octave" })
    {
        EXPECT_NE (seedFromString (text), 0);
        EXPECT_NE (seedFromString (text), -1);
    }
}

TEST_F (SelkorEngineLaneWriters, WritingAStepAppendsEmptyStepsUpToIt)
{
    // The value -1024 is stored as an empty step. Writing it to index 3 of a missing lane still
    // creates the lane and steps 0 to 3, so the list has four empty entries.
    engine.writeLaneStepValue (root, "automat1", 3, -1024.0f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "", "", "", "" }));

    // The lane has four steps, so a write to index 5 appends steps 4 and 5 and fills just the last
    // one. The write to index 0 then changes an existing step and leaves the length at six.
    engine.writeLaneStepValue (root, "automat1", 5, 12.5f, nullptr);
    engine.writeLaneStepValue (root, "automat1", 0, 37.5f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "37.50", "", "", "", "", "12.50" }));

    // The appended steps are bound at once.
    const auto& record = *engine.getAutomationLane (firstAutomationLane);
    EXPECT_FLOAT_EQ (record.stepValues[5].get().get(), 12.5f);
    EXPECT_FLOAT_EQ (record.stepValues[0].get().get(), 37.5f);
}

// Follows one lane through a zero count, a fill of three zeros and a seeded fill of five values,
// which shows that a fill sets the lane's length to the current count and does not append to what
// is there.
TEST_F (SelkorEngineLaneWriters, FillingALaneReplacesItsSteps)
{
    // Without a followed clock the count is the generator's live step count.
    SelkorEngineTestAccess::configuration (engine).steps = 0;
    // A count of 0 has to leave the tree untouched. The lane is not even created as an empty node.
    engine.zeroLaneSteps (root, "automat2", nullptr);
    EXPECT_FALSE (getAutomationLane (root, "automat2").isValid());

    SelkorEngineTestAccess::configuration (engine).steps = 3;
    engine.createAutomationLaneSteps (root, "automat2", nullptr);
    EXPECT_EQ (valuesOf ("automat2"), juce::StringArray ({ "0.00", "0.00", "0.00" }));

    // A seed makes the random values repeat.
    SelkorEngineTestAccess::configuration (engine).steps = 5;
    engine.randomiseLaneSteps (root, "automat2", nullptr, false, 42);
    const auto first = valuesOf ("automat2");
    engine.randomiseLaneSteps (root, "automat2", nullptr, false, 42);

    EXPECT_EQ (first.size(), 5);
    EXPECT_EQ (valuesOf ("automat2"), first);

    // The upper bound is exclusive, and the check reads the stored text, so it covers the value
    // after it was formatted with two decimals.
    for (const auto& value : first)
        EXPECT_TRUE (value.getFloatValue() >= 0.0f && value.getFloatValue() < 100.0f) << value;

    // Randomising falls back on the melodic step count, and writes nothing while that is 0 too.
    SelkorEngineTestAccess::configuration (engine).steps = 0;
    engine.randomiseLaneSteps (root, "automat4", nullptr, false, 7);
    EXPECT_FALSE (getAutomationLane (root, "automat4").isValid());

    // The live count is still 0 here, so the three melodic steps are what sets the length of the
    // lane.
    appendMelodicSteps (3);
    engine.randomiseLaneSteps (root, "automat4", nullptr, false, 7);
    EXPECT_EQ (valuesOf ("automat4").size(), 3);
}

namespace
{
    /** A numeric locale that writes a decimal comma, as de_DE does (the machine may lack that
        locale); the global C++ locale is restored afterwards. */
    struct ScopedCommaLocale
    {
        struct CommaDecimal : std::numpunct<char>
        {
            // Streams ask the numpunct facet for their decimal sign, so overriding this one
            // function is enough to turn 37.5 into "37,5".
            char do_decimal_point() const override { return ','; }
        };

        // The new facet is handed to the locale, which counts references to it and deletes it with
        // its last user, so there is no delete here. std::locale::global returns the locale it
        // replaces, and that is what the destructor puts back.
        ScopedCommaLocale() : previous (std::locale::global (std::locale (std::locale::classic(), new CommaDecimal))) {}
        ~ScopedCommaLocale() { std::locale::global (previous); }

        std::locale previous;
    };
}

TEST_F (SelkorEngineLaneWriters, StepValuesAreWrittenWithAPointWhateverTheLocale)
{
    // This has to come before the stream below, because a stream takes the global locale at the
    // moment it is constructed.
    const ScopedCommaLocale comma;

    std::ostringstream formatted;
    formatted << 37.5;
    ASSERT_EQ (formatted.str(), "37,5");   // the locale is in effect

    // The four values cover rounding to two decimals (0.126 becomes "0.13"), a negative number,
    // and -1023.99, which lies just above the empty marker -1024 and must still be stored as a
    // number.
    engine.writeLaneStepValue (root, "automat1", 0, 37.5f, nullptr);
    engine.writeLaneStepValue (root, "automat1", 1, 0.126f, nullptr);
    engine.writeLaneStepValue (root, "automat1", 2, -3.25f, nullptr);
    engine.writeLaneStepValue (root, "automat1", 3, -1023.99f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "37.50", "0.13", "-3.25", "-1023.99" }));
}

TEST_F (SelkorEngineLaneWriters, TheStepIndexIsTakenModulo256)
{
    // 261 modulo 256 is 5, so the lane gets six steps and not 262. The second write below goes to
    // 257, which is step 1 of the same lane.
    engine.writeLaneStepValue (root, "automat1", 261, 50.0f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "", "", "", "", "", "50.00" }));

    engine.writeLaneStepValue (root, "automat1", 256 + 1, 25.0f, nullptr);
    EXPECT_EQ (valuesOf ("automat1")[1], "25.00");
}

TEST_F (SelkorEngineLaneWriters, AFixedLaneNameWritesItsOwnLaneChildAndAnUnknownNameNothing)
{
    // "the lane child" of any of the 43 names is "automation:" + the name, fixed lanes included;
    // only the automation lanes' children are bound and played.
    engine.writeLaneStepValue (root, "Octave", 1, 60.0f, nullptr);
    EXPECT_EQ (valuesOf ("octave"), juce::StringArray ({ "", "60.00" }));

    SelkorEngineTestAccess::configuration (engine).steps = 2;
    engine.zeroLaneSteps (root, "velocity", nullptr);
    EXPECT_EQ (valuesOf ("velocity"), juce::StringArray ({ "0.00", "0.00" }));

    // Counting the children of the automations node catches a lane child made under a wrong name,
    // which looking up the expected names would miss.
    const auto childrenBefore = root.getChildWithName (ids::automations).getNumChildren();

    for (const auto* name : { "nonsense", "automat33", "" })
    {
        engine.writeLaneStepValue (root, name, 0, 10.0f, nullptr);
        engine.zeroLaneSteps (root, name, nullptr);
    }

    EXPECT_EQ (root.getChildWithName (ids::automations).getNumChildren(), childrenBefore);
}

// Covers the writer for pattern steps. Its last argument picks the side: 0 writes the melodic
// pattern and 1 the anti-pattern.
TEST_F (SelkorEngineLaneWriters, PatternStepValuesRefuseAnEmptyAspectAndAppendUnsetSteps)
{
    {
        const selkor::test::ScopedLogCapture log;
        // An aspect of blanks counts as empty. The refusal has to come before any node is made,
        // which the check for a missing melodic node after this block confirms.
        engine.setPatternStepValue (root, "  ", 3, 5, nullptr, 0);
        EXPECT_EQ (log.getLines(), juce::StringArray ({ "setPatternStepValue: refused an empty step aspect (step 3)" }));
    }

    EXPECT_FALSE (root.getChildWithName (ids::melodic).isValid());

    // Index 2 of a missing pattern creates three steps. The aspect is stored in lower case as
    // "key", the addressed step gets 7, and the steps before it get -1 for unset.
    engine.setPatternStepValue (root, "Key", 2, 7, nullptr, 0);
    const auto pattern = getMelodicPattern (root);
    ASSERT_EQ (pattern.getNumChildren(), 3);
    EXPECT_EQ ((int) pattern.getChild (2)[juce::Identifier ("key")], 7);
    EXPECT_EQ ((int) pattern.getChild (0)[juce::Identifier ("key")], -1);
    EXPECT_FALSE (pattern.getChild (2).hasProperty (juce::Identifier ("Key")));

    engine.setPatternStepValue (root, "key", 256, 4, nullptr, 0);   // step 0
    EXPECT_EQ ((int) pattern.getChild (0)[juce::Identifier ("key")], 4);

    engine.setPatternStepValue (root, "octave", 0, 2, nullptr, 1);
    const auto anti = getMelodicAntiPattern (root);
    ASSERT_TRUE (anti.isValid());
    EXPECT_EQ ((int) anti.getChild (0)[juce::Identifier ("octave")], 2);
}

// Covers setAutomationRange with swapped, repeated and out-of-range bounds, with and without an
// undo action of its own. The edit revision is used to tell a real edit from a call that changed
// nothing.
TEST_F (SelkorEngineLaneWriters, AutomationRangesAreClampedOrderedAndPullTheBaselineIn)
{
    bindWithoutTimer();
    // The baseline starts at 90, above the range 20 to 80 set next, so the range write has to
    // bring it down to 80.
    engine.setParameterChildValue ("AUTOMAT1:BASELINE", 90.0f);

    // A ValueTree is a handle to a shared node, so this one variable shows each later range write
    // and the undo without being fetched again.
    const auto lane = getOrCreateAutomationLane (root, "automat1", nullptr);
    auto revision = engine.undoManager.editRevision.load();

    engine.setAutomationRange (firstAutomationLane, 80, 20, true);
    EXPECT_EQ ((int) lane[ids::rangeMin], 20);
    EXPECT_EQ ((int) lane[ids::rangeMax], 80);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-range");
    EXPECT_EQ (engine.parameters.getRawParameterValue ("AUTOMAT1:BASELINE")->load(), 80.0f);

    // The same range again is no edit.
    revision = engine.undoManager.editRevision.load();
    engine.setAutomationRange (firstAutomationLane, 20, 80, true);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);

    // Both bounds are swapped and out of range: 150 is held to 100 and -5 to 0, and the two are
    // then stored in rising order.
    engine.setAutomationRange (firstAutomationLane, 150, -5, true);
    EXPECT_EQ ((int) lane[ids::rangeMin], 0);
    EXPECT_EQ ((int) lane[ids::rangeMax], 100);

    // Without an action of its own the write joins the open one and undoes with it.
    engine.undoManager.beginAction ("automation-range", {});
    revision = engine.undoManager.editRevision.load();
    // With false as the last argument neither write counts as a new edit, so the revision stays
    // put. One undo then takes back both writes and returns to 0..100, not to the 30..60 in
    // between.
    engine.setAutomationRange (firstAutomationLane, 30, 60, false);
    engine.setAutomationRange (firstAutomationLane, 40, 60, false);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_EQ ((int) lane[ids::rangeMin], 40);
    engine.undoManager.undo();
    EXPECT_EQ ((int) lane[ids::rangeMin], 0);
    EXPECT_EQ ((int) lane[ids::rangeMax], 100);

    // Fixed lanes and indexes beyond the automation lanes are left alone.
    revision = engine.undoManager.editRevision.load();

    // 10 is the index of a fixed lane, and 43 is one past the last index of the 43 lane names.
    // Neither may change the revision or create a lane child.
    for (auto other : { 10, 43 })
        engine.setAutomationRange (other, 30, 40, true);

    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_FALSE (getAutomationLane (root, "entropy").isValid());
}

// A lane that follows no clock keeps its gates as properties on the melodic steps. The first clock
// it is given moves them into the lane's own steps, and a later change of clock must not move them
// a second time.
TEST_F (SelkorEngineLaneWriters, FollowingAClockMovesTheMelodicGatesIntoTheLaneOnce)
{
    appendMelodicSteps (8);
    appendMelodicSteps (8, true);
    const juce::Identifier laneProperty ("automat3");

    // Both sides get the same values, 20 at step 2 and 50 at step 5, so the gates expected in the
    // lane do not depend on which side is read first.
    for (auto anti : { false, true })
        for (auto step : { 2, 5 })
            getMelodicPatternSide (root, anti).getChild (step).setProperty (laneProperty, step * 10, nullptr);

    engine.setLaneProperty (root, "automat3", ids::sequencer, 20, nullptr);

    const auto lane = getAutomationLane (root, "automat3");
    ASSERT_GE (lane.getNumChildren(), 6);
    EXPECT_EQ ((int) lane.getChild (2)[ids::gate], 20);
    EXPECT_EQ ((int) lane.getChild (5)[ids::gate], 50);

    for (auto anti : { false, true })
        for (auto step : { 2, 5 })
            EXPECT_FALSE (getMelodicPatternSide (root, anti).getChild (step).hasProperty (laneProperty));

    // From one follower clock to another nothing moves.
    getMelodicPattern (root).getChild (2).setProperty (laneProperty, 7, nullptr);
    engine.setLaneProperty (root, "automat3", ids::sequencer, 35, nullptr);
    EXPECT_EQ ((int) getMelodicPattern (root).getChild (2)[laneProperty], 7);
    EXPECT_EQ ((int) lane.getChild (2)[ids::gate], 20);
    EXPECT_EQ ((int) lane[ids::sequencer], 35);

    engine.removeLaneProperty (root, "automat3", ids::sequencer, nullptr);
    EXPECT_FALSE (lane.hasProperty (ids::sequencer));
}

//==============================================================================
TEST (SeedFromString, EqualsTheIndependentComputation)
{
    const auto rows = selkor::test::referenceTableRows ("SeededUnitNoise/lane_name_seeds.txt", 2);
    // Fixing the number of rows keeps the loop below from passing on an empty or shortened table.
    ASSERT_EQ (rows.size(), 3u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row[0]);
        EXPECT_EQ (seedFromString (row[0]), row[1].getLargeIntValue());
        EXPECT_EQ (seedFromString (row[0].toUpperCase()), row[1].getLargeIntValue());
    }
}

TEST (HashPick, EqualsTheIndependentComputation)
{
    // With fewer than two choices the pick is index 0, and that includes zero and negative counts,
    // so a caller needs no check of its own before asking.
    for (auto n : { -3, 0, 1 })
        EXPECT_EQ (hashPick (12345, 2, 3, n), 0) << n;

    const auto rows = selkor::test::referenceTableRows ("Trig/hash_pick.txt", 5);
    ASSERT_EQ (rows.size(), 7u);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.joinIntoString (" "));
        EXPECT_EQ (hashPick (row[0].getIntValue(), row[1].getIntValue(), row[2].getIntValue(), row[3].getIntValue()),
                   row[4].getIntValue());
    }
}

//==============================================================================
namespace
{
    // Fixture for the cases that read generator settings back. It starts them without the two
    // generator keys, both on disk and in the settings object the engine already holds.
    class GeneratorSettingsSync : public selkor::test::EngineStateFixture
    {
    protected:
        GeneratorSettingsSync()
        {
            // The engine read the file before the case began; earlier cases may have left keys.
            selkor::test::SharedSettingsFile::remove();
            // Deleting the file does not clear the values the engine has already loaded, so the
            // two keys are removed from the loaded object as well.
            file().removeValue ("generator/steps");
            file().removeValue ("generator/temperature");
        }

        ~GeneratorSettingsSync() override { selkor::test::SharedSettingsFile::remove(); }

        // Dereferences the engine's settings file, so it may be called only while one is open. The
        // case that closes the files reads through SharedSettingsFile::read instead.
        Service::SettingsFile& file() { return *engine.settings.getUserSettings(); }
    };
}

// A stored temperature outside 1 to 5 is replaced by 1 and not moved to the nearest bound, so 7
// becomes 1.0 and not 5.0. Numeric text such as "2.5" is accepted, while "abc" has no numeric
// value and also ends as 1.0.
TEST_F (GeneratorSettingsSync, TemperaturesOutsideOneToFiveSyncAsOne)
{
    appendMelodicSteps (4);
    auto pattern = getMelodicPattern (root);

    struct Case { juce::var stored; double synced; };

    for (const auto& c : { Case { 7, 1.0 }, Case { 0.5, 1.0 }, Case { "abc", 1.0 }, Case { 3, 3.0 },
                           Case { "2.5", 2.5 }, Case { 5, 5.0 } })
    {
        SCOPED_TRACE (c.stored.toString());
        pattern.setProperty (ids::temperature, c.stored, nullptr);
        // Starting from 4, which none of the cases expects, proves that the sync wrote the live
        // temperature. The fallback of -1 in the file read does the same for a missing key.
        SelkorEngineTestAccess::configuration (engine).temperature = 4.0f;
        engine.syncGeneratorSettings();

        EXPECT_DOUBLE_EQ (file().getDoubleValue ("generator/temperature", -1.0), c.synced);
        EXPECT_FLOAT_EQ (engine.temperature(), (float) c.synced);
    }
}

TEST_F (GeneratorSettingsSync, TheLiveStepCountIsStored)
{
    SelkorEngineTestAccess::configuration (engine).steps = 24;
    engine.syncGeneratorSettings();
    EXPECT_EQ (file().getIntValue ("generator/steps"), 24);
    EXPECT_EQ (engine.savedSteps(), 24);

    // No melodic pattern: the temperature is left as it is.
    SelkorEngineTestAccess::configuration (engine).temperature = 3.0f;
    engine.syncGeneratorSettings();
    EXPECT_FLOAT_EQ (engine.temperature(), 3.0f);
}

TEST_F (GeneratorSettingsSync, WithoutASettingsFileNothingIsWrittenAndNothingFails)
{
    // After these two calls getUserSettings returns null. The sync must still take the live
    // temperature from the pattern, while the saved step count and the file on disk stay as they
    // were.
    engine.settings.closeFiles();
    engine.settings.setStorageParameters ({});
    ASSERT_EQ (engine.settings.getUserSettings(), nullptr);

    appendMelodicSteps (2);
    getMelodicPattern (root).setProperty (ids::temperature, 2, nullptr);
    const auto savedBefore = engine.savedSteps();
    SelkorEngineTestAccess::configuration (engine).steps = 24;
    engine.syncGeneratorSettings();

    EXPECT_FLOAT_EQ (engine.temperature(), 2.0f);
    EXPECT_EQ (engine.savedSteps(), savedBefore);
    EXPECT_FALSE (selkor::test::SharedSettingsFile::read()->containsKey ("generator/steps"));
    EXPECT_FALSE (selkor::test::SharedSettingsFile::read()->containsKey ("generator/temperature"));
}

TEST_F (GeneratorSettingsSync, APostedSyncRunsOnTheMessageLoopAndNotAfterTheEngineIsGone)
{
    SelkorEngineTestAccess::configuration (engine).steps = 20;
    engine.syncGeneratorSettingsAsync();
    // The call only queues the work, so the key must be missing until the message loop has run.
    EXPECT_FALSE (file().containsKey ("generator/steps"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (file().getIntValue ("generator/steps"), 20);

    auto other = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    SelkorEngineTestAccess::configuration (other->getEngine()).steps = 24;
    other->getEngine().syncGeneratorSettingsAsync();
    // The second engine is destroyed while its sync is still queued. The key is removed after
    // that, so a late run would show up as a new entry, and its count of 24 differs from the 20
    // stored by the first engine.
    other.reset();

    file().removeValue ("generator/steps");
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (file().containsKey ("generator/steps"));
    EXPECT_NE (selkor::test::SharedSettingsFile::read()->getIntValue ("generator/steps"), 24);
}

TEST_F (SelkorEngineLaneWriters, FillersFollowTheClockTheLaneFollows)
{
    bindWithoutTimer();
    // The rhythm pattern is 16 steps long, but the voice the lane is set to follow has 8. The lane
    // takes the length of its voice, and the live step count of 5 set below must not be used.
    engine.rhythmSequencer.patternLength.store (16);
    engine.rhythmSequencer.voices[4].voiceSteps.store (8);
    engine.setLaneProperty (root, "automat3", ids::sequencer, 20, nullptr);
    ASSERT_EQ (engine.automationLanes.automationLaneLength (firstAutomationLane + 2), 8);

    SelkorEngineTestAccess::configuration (engine).steps = 5;
    engine.randomiseLaneSteps (root, "automat3", nullptr, false, 1234);
    const auto first = valuesOf ("automat3");
    EXPECT_EQ (first.size(), 8);

    engine.randomiseLaneSteps (root, "automat3", nullptr, false, 1234);
    EXPECT_EQ (valuesOf ("automat3"), first);

    engine.zeroLaneSteps (root, "automat3", nullptr);
    EXPECT_EQ (valuesOf ("automat3"), juce::StringArray ({ "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00" }));
}

// Calls a number of neighbouring functions with simple input. The point is mainly that their names
// and signatures still compile, and the results checked are mostly the answers for unknown or
// empty input.
TEST_F (SelkorEngineLaneWriters, NeighbourServicesAnswerUnderTheirOwnersNames)
{
    // The writers and their callers reach these under their owners' names; a rename stops here.
    // The seen-once record lives as long as the process: a key of its own for every run.
    const auto key = "lane writers: neighbour services " + juce::Uuid().toString();
    EXPECT_TRUE (selkor::firstTimeSeen (key));
    EXPECT_FALSE (selkor::firstTimeSeen (key));
    EXPECT_EQ (Service::drumNoteForAbbreviation (0, "no such drum"), -1);
    EXPECT_EQ (Service::kitNoteForVoice (juce::ValueTree(), 0, 0, "BD"), -1);
    EXPECT_TRUE (selkor::hueColour (120.0f).isOpaque());
    EXPECT_EQ (selkor::gateTracesToJson ({}).size(), 0);
    EXPECT_EQ (laneValueIndex (3, 0, 16, 1, 1, 15, 0.0f), 3);

    const auto draw = selkor::chordRandom (1, 2, 3);
    EXPECT_TRUE (draw >= 0.0 && draw < 1.0);

    juce::ValueTree parameterTree ("Selkor");
    selkor::fillMissingParameterNodes (*processor, parameterTree);
    EXPECT_GT (parameterTree.getNumChildren(), 0);

    ASSERT_NE (engine.styleLoader, nullptr);
    EXPECT_EQ (selkor::canonicaliseStoredStyleId (*engine.styleLoader, parameterTree, ids::rhythmStyleId,
                                                  ids::rhythmFlavour, nullptr), juce::String());
    EXPECT_GE (engine.styleLoader->getNumChordGenres(), 0);

    SelkorEngineTestAccess::crossThread (engine).releaseAllRequested.store (false);
    // The parameter type in the pointer selects the version that takes an int, so this line stops
    // compiling if that signature changes. The function itself is not called.
    void (SelkorEngine::* storeLine) (int) = &SelkorEngine::storeAndNameGeneratedPattern;
    EXPECT_NE (storeLine, nullptr);

    engine.connectValues();
    engine.bindAutomationLaneMap (engine.automationLanes.lanes[0], "automat1");
    engine.loadDeviationLaneState (root, engine.automationLanes.states[0], "automat1");
}

TEST_F (SelkorEngineLaneWriters, UnseededFillsDrawFromTheCallingThreadsGenerator)
{
    SelkorEngineTestAccess::configuration (engine).steps = 6;
    // Seeds this thread's generator, runs the fill and returns the lane. Seeding right before the
    // fill matters, because a random draw in between would shift the sequence.
    const auto fillAfterSeed = [this] (juce::int64 threadSeed, const std::function<void()>& fill, const char* lane)
    {
        selkor::seedThreadRandom (threadSeed);
        fill();
        return valuesOf (lane);
    };

    // Seed 0 asks for unseeded values, so thread seed 11 must give the same lane twice and thread
    // seed 12 a different one.
    const auto randomise = [this] { engine.randomiseLaneSteps (root, "automat5", nullptr, false, 0); };
    const auto first = fillAfterSeed (11, randomise, "automat5");
    EXPECT_EQ (first.size(), 6);
    EXPECT_EQ (fillAfterSeed (11, randomise, "automat5"), first);
    EXPECT_NE (fillAfterSeed (12, randomise, "automat5"), first);

    const auto command = [this] { engine.laneCommandById ("automat6"); };
    const auto written = fillAfterSeed (11, command, "automat6");
    EXPECT_FALSE (written.isEmpty());
    EXPECT_EQ (fillAfterSeed (11, command, "automat6"), written);
}

TEST_F (SelkorEngineLaneWriters, TheRhythmNodeIsFetchedAgainOnceReplaced)
{
    // Copying the state copies a handle and not the tree, so the removals and additions below
    // change the engine's own state.
    auto state = engine.parameters.state;
    state.removeChild (state.getChildWithName (ids::rhythm), nullptr);
    EXPECT_FALSE (engine.rhythmTree().isValid());

    juce::ValueTree first (ids::rhythm, { { ids::steps, 12 } });
    state.appendChild (first, nullptr);
    // ValueTree equality compares the node itself and not its contents, so a stale or copied node
    // would fail here.
    EXPECT_EQ (engine.rhythmTree(), first);
    EXPECT_EQ (engine.getPatternLength(), 12);

    juce::ValueTree second (ids::rhythm);
    state.removeChild (first, nullptr);
    state.appendChild (second, nullptr);
    EXPECT_EQ (engine.rhythmTree(), second);
    // The second node has no steps property, so the length falls back on the engine's step count
    // and must not keep the 12 of the removed node.
    EXPECT_EQ (engine.getPatternLength(), engine.steps()) << "no length of its own";

    // A host's own main thread that is not the framework's message thread (a VST3 host on Linux
    // restoring a state before its run loop is attached) gets the live node too.
    juce::ValueTree seenElsewhere;
    std::thread other ([&] { seenElsewhere = engine.rhythmTree(); });
    // Joining before the comparison makes the other thread's write to seenElsewhere complete and
    // visible here.
    other.join();
    EXPECT_EQ (seenElsewhere, second);
}
