/*
 * Checks how the 16 macros of the engine modulate other settings, and how their values are stored,
 * restored and undone. The fixture builds a processor around an empty settings file; a test then
 * writes macro properties straight into the parameter nodes and asks the engine for modulated
 * values. Targets reach the engine's slot masks through rebuildModulationSlots, so a test that
 * changes a target by hand has to call it before it reads a mask. The later tests follow the
 * macros into the user settings and back, through host changes, the programmatic setters and the
 * undo manager.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using selkor::test::makeProcessor;
using selkor::test::SharedSettingsFile;

namespace ids = selkor::ids;

namespace
{
    class SelkorEngineMacros : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The settings file is shared, so one left behind by an earlier run would seed the new
            // processor with foreign macro values; it has to go before the processor is made.
            SharedSettingsFile::remove();
            processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        }

        void TearDown() override
        {
            // The processor goes first, so that nothing it may write while closing can bring the
            // file back after its removal.
            processor.reset();
            SharedSettingsFile::remove();
        }

        SelkorEngine& engine() { return processor->getEngine(); }

        // n counts from 1, as the ids do, whereas cachedValues().macros counts from 0.
        juce::ValueTree macroNode (int n) { return engine().parameterNode ("MACRO:" + juce::String (n)); }

        /** Points macros 9, 10, ... at the target with these knob positions; the others target
            nothing. */
        void aim (const juce::String& target, std::vector<float> positions)
        {
            // Some macros have a target by default, macro 2 for one, and would add their own pull
            // if they were not cleared. With the numbering starting at 9 there is room for eight
            // positions.
            for (int n = 1; n <= 16; ++n)
                macroNode (n).setProperty (ids::target, juce::String(), nullptr);

            for (size_t i = 0; i < positions.size(); ++i)
            {
                auto node = macroNode (9 + (int) i);
                node.setProperty (ids::target, target, nullptr);
                node.setProperty (ids::value, positions[i], nullptr);
            }

            // Without this the slot masks would still describe the targets from before the writes
            // above.
            engine().rebuildModulationSlots();
        }

        std::unique_ptr<SelkorProcessor> processor;
    };
}

TEST_F (SelkorEngineMacros, PullsBendTheStoredValueTowardsAnEndOfItsRange)
{
    struct Case { const char* target; std::vector<float> positions; float stored, expected; };

    // "NOTE:LENGTH" spans 0..100, "PATTERN:ZOOM" -100..100.
    const Case cases[] {
        { "NOTE:LENGTH", { 1.0f }, 40.0f, 100.0f },
        { "NOTE:LENGTH", { 0.5f }, 40.0f, 70.0f },
        { "NOTE:LENGTH", { -0.5f }, 40.0f, 20.0f },
        { "NOTE:LENGTH", { 1.0f }, 100.0f, 0.0f },      // already at the top: pushed back inward
        { "NOTE:LENGTH", { 0.5f }, 100.0f, 50.0f },
        { "NOTE:LENGTH", { -0.5f }, 0.0f, 50.0f },
        { "NOTE:LENGTH", { 1.0f, -1.0f }, 40.0f, 40.0f },
        { "NOTE:LENGTH", { 0.123456f }, 0.0f, 12.346f },
        { "NOTE:LENGTH", {}, 40.0f, 40.0f },
        { "PATTERN:ZOOM", { -0.5f }, 50.0f, -25.0f },
        { "PATTERN:ZOOM", { -1.0f }, 50.0f, -100.0f },
        { "PATTERN:ZOOM", { -0.5f }, -100.0f, 0.0f },
        { "", { 1.0f }, 40.0f, 40.0f },
        { "NO:SUCH:SETTING", { 1.0f }, 40.0f, 40.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + " " + juce::String (c.stored));
        aim (c.target, c.positions);
        // The cases with an empty or unknown target are measured on "NOTE:LENGTH", which no macro
        // then points at, so the stored value has to come back unchanged.
        const auto& target = juce::String (c.target) == "PATTERN:ZOOM" ? engine().partTargets()[2] : engine().partTargets()[0];

        EXPECT_NEAR (engine().modulatedValue (target, c.stored), c.expected, 1.0e-3f);
    }
}

TEST_F (SelkorEngineMacros, SettingsWithoutASlotAreMatchedByTheTargetText)
{
    aim ("NOTE:LENGTH", { 0.5f });

    // Without a known range a pull scales the value towards 0.
    EXPECT_FLOAT_EQ (engine().modulatedValue ("NOTE:LENGTH", false, 0, false, 0.0f, 0.0f, 40.0f), 20.0f);
    // Another text than the one aimed at, so nothing pulls.
    EXPECT_FLOAT_EQ (engine().modulatedValue ("NOTE:VELOCITY", false, 0, false, 0.0f, 0.0f, 40.0f), 40.0f);

    // A macro's own range sets its pull: -1..1 at 0.5 with a range of 0..0.5 pulls 0.375.
    macroNode (9).setProperty (ids::min, 0.0f, nullptr);
    // The knob at 0.5 stands at 0.75 of its -1..1 travel, and 0.75 of 0..0.5 is 0.375, giving 40 +
    // 60 * 0.375 = 62.5. A changed range counts without another rebuild, unlike a changed target.
    macroNode (9).setProperty (ids::max, 0.5f, nullptr);
    EXPECT_NEAR (engine().modulatedValue (engine().partTargets()[0], 40.0f), 40.0f + 60.0f * 0.375f, 1.0e-4f);
}

TEST_F (SelkorEngineMacros, SlotsFollowTheMacroTargets)
{
    auto& e = engine();
    // at() throws for an id without a slot, so a renamed setting fails here instead of reading
    // some other mask.
    const auto muteThreshold = (size_t) e.modulationSlotIndex().at ("MUTE:THRESHOLD");
    const auto patternThreshold = (size_t) e.modulationSlotIndex().at ("PATTERN:THRESHOLD");

    macroNode (1).setProperty (ids::target, "MUTE:THRESHOLD", nullptr);
    e.rebuildModulationSlots();

    // Macro n owns bit n - 1 of the mask, so macros 1 and 2 together give 0b11. The other mask
    // falls to 0 because macro 1 pointed there until it was moved.
    EXPECT_EQ (e.modulationSlots()[muteThreshold].load(), 0b11u);   // macro 2 targets it by default
    EXPECT_EQ (e.modulationSlots()[patternThreshold].load(), 0u);

    // An unknown id still yields a usable looking slot 0 and range 0..100, so callers have to go
    // by the two flags and not by the numbers.
    const auto unknown = e.resolveModulationTarget ("NO:SUCH:SETTING");
    EXPECT_EQ (unknown.slot, 0);
    EXPECT_FALSE (unknown.slotFound);
    EXPECT_FALSE (unknown.rangeFound);
    EXPECT_EQ (unknown.minimum, 0.0f);
    EXPECT_EQ (unknown.maximum, 100.0f);
}

TEST_F (SelkorEngineMacros, TheLaneReaderModulatesLaneSettingsThroughTheirTargets)
{
    auto& e = engine();
    e.parameterNode ("OCTAVE:THRESHOLD").setProperty (ids::value, 40, nullptr);
    e.connectValues();
    aim ("OCTAVE:THRESHOLD", { 0.5f });

    // "OCTAVE:THRESHOLD" spans -100..100.
    const EngineLaneReader reader (e.lanes);
    // 40 + (100 - 40) * 0.5 = 70, the same bend as for the part settings.
    EXPECT_NEAR (reader.laneParameter (octaveLane, LaneDefinitions::threshold), 70.0f, 1.0e-4f);
}

TEST_F (SelkorEngineMacros, SavingWritesTheFiveKeysAndLoadingWritesThemBack)
{
    auto& e = engine();
    auto root = e.parameters.state;
    auto node = macroNode (2);
    node.setProperty (ids::value, 0.5f, nullptr);
    node.setProperty (ids::min, -0.5f, nullptr);
    node.setProperty (ids::max, 0.8f, nullptr);
    node.setProperty (ids::target, "NOTE:LENGTH", nullptr);

    // Macro number 0 stands for all macros, which is why macro 1 turns up in the file below as
    // well; the value argument matters when a single macro is named.
    e.syncMacrosWithSettings (root, SelkorEngine::MacroSync::saveToSettings, 0, 0.0f);
    auto* file = e.settings.getUserSettings();

    EXPECT_DOUBLE_EQ (file->getDoubleValue ("macro:2/value"), 0.5);
    EXPECT_DOUBLE_EQ (file->getDoubleValue ("macro:2/min"), -0.5);
    // 0.8 has no exact float form and is widened to double on the way, whereas 0.5 and -0.5
    // survive exactly.
    EXPECT_NEAR (file->getDoubleValue ("macro:2/max"), 0.8, 1.0e-6);
    EXPECT_EQ (file->getValue ("macro:2/target"), "NOTE:LENGTH");
    const auto declaration = std::find_if (e.declarations().begin(), e.declarations().end(),
                                           [] (const ParameterSpec& spec) { return spec.id == "NOTE:LENGTH"; });
    ASSERT_NE (declaration, e.declarations().end());
    EXPECT_EQ (file->getValue ("macro:2/label"), declaration->name);
    EXPECT_FALSE (file->getValue ("macro:2/label").isEmpty());
    EXPECT_EQ (file->getValue ("macro:1/target"), "PATTERN:THRESHOLD");

    // A given value of one macro is stored snapped to the knob's range.
    e.syncMacrosWithSettings (root, SelkorEngine::MacroSync::saveToSettings, 3, 1.7f);
    EXPECT_DOUBLE_EQ (file->getDoubleValue ("macro:3/value"), 1.0);

    // Out of range on purpose: loading snaps 3.0 to the knob's maximum of 1. The key for the
    // maximum is left as the full save wrote it.
    file->setValue ("macro:4/value", 3.0);
    file->setValue ("macro:4/min", -0.25);
    file->setValue ("macro:4/target", "NO:SUCH:SETTING");
    e.syncMacrosWithSettings (root, SelkorEngine::MacroSync::loadFromSettings, 4, 0.0f);

    const auto loaded = macroNode (4);
    EXPECT_FLOAT_EQ ((float) loaded[ids::value], 1.0f);
    EXPECT_FLOAT_EQ ((float) loaded[ids::min], -0.25f);
    EXPECT_FLOAT_EQ ((float) loaded[ids::max], 1.0f);
    // A target that no declaration knows is kept as text, but there is no name to take a label
    // from.
    EXPECT_EQ (loaded[ids::target].toString(), "NO:SUCH:SETTING");
    EXPECT_TRUE (loaded[ids::label].toString().isEmpty());
    EXPECT_EQ (e.cachedValues().macros[3].target.get(), "NO:SUCH:SETTING");
}

TEST_F (SelkorEngineMacros, WithoutUserSettingsTheSyncDoesNothing)
{
    auto& e = engine();
    auto root = e.parameters.state;
    // Closing drops the open file, and the empty storage parameters keep getUserSettings from
    // opening it again; both are needed to get a null pointer.
    e.settings.closeFiles();
    e.settings.setStorageParameters ({});
    ASSERT_EQ (e.settings.getUserSettings(), nullptr);
    macroNode (1).removeProperty (ids::min, nullptr);   // seeding gave every macro its range

    e.syncMacrosWithSettings (root, SelkorEngine::MacroSync::loadFromSettings, 0, 0.0f);
    e.syncMacrosWithSettings (root, SelkorEngine::MacroSync::saveToSettings, 0, 0.0f);

    // A load that did anything would have put the range back, and a save would have left the key
    // in the file.
    EXPECT_FALSE (macroNode (1).hasProperty (ids::min));
    EXPECT_FALSE (SharedSettingsFile::read()->containsKey ("macro:1/value"));
}

TEST_F (SelkorEngineMacros, AMacroChangeOnTheMessageThreadIsSavedWhenMacrosFollowTheUser)
{
    struct Case { bool global; bool saved; };

    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (c.global);
        auto* file = engine().settings.getUserSettings();
        // The first case leaves this key behind, so it is removed each time; otherwise the second
        // case would find it without any save.
        file->removeValue ("macro:3/value");
        file->setValue ("settings/global/macros", c.global);

        auto* parameter = engine().parameters.getParameter ("MACRO:3");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.1234567f));
        engine().deliverPendingParameterChanges();   // as the tick does after the move

        EXPECT_EQ (file->containsKey ("macro:3/value"), c.saved);

        // Rounded to 5 decimals, then snapped to the knob's steps of 0.01.
        if (c.saved)
        {
            EXPECT_NEAR (file->getDoubleValue ("macro:3/value"), 0.12, 1.0e-6);
        }
    }
}

TEST_F (SelkorEngineMacros, TheProgrammaticInterfaceSnapsValuesAndRefusesWhatItCannotSet)
{
    engine().connectValues();
    macroNode (4).setProperty (ids::target, "MUTE:THRESHOLD", nullptr);
    macroNode (4).setProperty (ids::min, -0.5f, nullptr);

    // The macro's own minimum of -0.5 plays no part in this: it shapes the pull, while the value
    // is limited by the knob alone.
    const auto set = engine().setMacroValue (4, 7.0f);
    ASSERT_TRUE (set.has_value());
    EXPECT_FLOAT_EQ (*set, 1.0f);   // snapped to the knob's -1..1
    EXPECT_FLOAT_EQ ((float) macroNode (4)[ids::value], 1.0f);
    // The guard has to be released once the write is over.
    EXPECT_FALSE (engine().ownWriteGuard().load());

    // Numbers outside 1..16 and values that are not finite give an empty result.
    EXPECT_FALSE (engine().setMacroValue (0, 0.5f).has_value());
    EXPECT_FALSE (engine().setMacroValue (17, 0.5f).has_value());
    EXPECT_FALSE (engine().setMacroValue (2, std::numeric_limits<float>::quiet_NaN()).has_value());
    EXPECT_FALSE (engine().setMacroValue (2, std::numeric_limits<float>::infinity()).has_value());

    const auto state = engine().getMacroState (4);
    ASSERT_TRUE (state.has_value());
    EXPECT_FLOAT_EQ (state->value, 1.0f);
    EXPECT_FLOAT_EQ (state->minimum, -0.5f);
    EXPECT_EQ (state->target, "MUTE:THRESHOLD");
    EXPECT_FALSE (engine().getMacroState (17).has_value());
}

TEST_F (SelkorEngineMacros, ParameterWritesThroughTheStateAreOneUndoStep)
{
    auto& undo = engine().undoManager;
    // Clearing the history and opening a transaction leaves the coming write as the only thing
    // that undo can take back.
    undo.clearUndoHistory();
    undo.beginNewTransaction();
    engine().setParameterChildValue ("MACRO:2", 0.25f);

    EXPECT_FLOAT_EQ ((float) macroNode (2)[ids::value], 0.25f);
    EXPECT_FLOAT_EQ (engine().parameters.getParameter ("MACRO:2")->convertFrom0to1 (
                         engine().parameters.getParameter ("MACRO:2")->getValue()), 0.25f);

    ASSERT_TRUE (undo.undo());
    EXPECT_FLOAT_EQ ((float) macroNode (2)[ids::value], 0.0f);
}

TEST_F (SelkorEngineMacros, PartParametersAndChordLaneDescriptorsAreTheCachedTargets)
{
    aim ("NOTE:VELOCITY", { 1.0f });

    EXPECT_DOUBLE_EQ (engine().modulatedPartParameter (SelkorEngine::noteVelocityTarget, 40.0),
                      (double) engine().modulatedParameterValue ("NOTE:VELOCITY", 40.0f));
    // Both calls above would also agree if neither modulated anything, so the result must differ
    // from the stored 40 as well.
    EXPECT_NE (engine().modulatedPartParameter (SelkorEngine::noteVelocityTarget, 40.0), 40.0);

    // The first index on either side of the valid 0..5; the value passes through untouched.
    for (auto index : { -1, 6 })
        EXPECT_DOUBLE_EQ (engine().modulatedPartParameter (index, 40.0), 40.0);

    // Five settings per lane, so lane 2, setting 3 is entry 2 * 5 + 3 = 13. Comparing addresses
    // shows that the cached target itself is returned and not a copy.
    EXPECT_EQ (&engine().chordLaneMacroDescriptor (2, 3), &engine().chordLaneTargets()[13]);
    EXPECT_STREQ (engine().chordLaneMacroDescriptor (2, 3).id, SelkorEngine::chordLaneParameterIds()[13].toRawUTF8());

    struct Case { int lane, setting; };

    // Lane and setting have to be checked one by one: lane 0, setting 5 would compute to entry 5,
    // which is valid but belongs to lane 1.
    for (auto c : { Case { 6, 0 }, Case { 0, 5 }, Case { -1, 0 }, Case { 0, -1 } })
    {
        SCOPED_TRACE (juce::String (c.lane) + "/" + juce::String (c.setting));
        const auto& neutral = engine().chordLaneMacroDescriptor (c.lane, c.setting);
        EXPECT_EQ (neutral.id, nullptr);
        EXPECT_FALSE (neutral.slotFound);
        EXPECT_FALSE (neutral.rangeFound);
    }
}
