/*
 * Exercises the menu that assigns a generic MIDI control or a database parameter to an automation
 * lane. The fixture opens the menu on a small definitions database and captures it, so tests can
 * read rows, ids and ticks. A choice goes through applyLaneMenuChoice, which writes properties on
 * the lane's tree, may move the lane's baseline and reports to four callbacks that the fixture
 * logs in order. What one pick stores decides the ticks of the next menu, so some tests pick first
 * and then reopen. Others cover unusable files and ids, rounding, undo and the lane controls.
 */
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Lanes/DeviceDatabasePicker.h"

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/DarkSnapshot.h"
#include "Support/DefinitionsFixture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MenuPicture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace picker = Gui::DeviceDatabasePicker;
using selkor::test::DefinitionsFolder;
using selkor::test::MenuCapture;
using selkor::test::ShownMenu;

namespace
{
    // Lane indices count from zero and lane names from one, so the first automation lane plus 2 is
    // automat3. The fixture uses both forms and they have to stay in step.
    constexpr int pickerTestLane = firstAutomationLane + 2;   // "automat3"

    // Holds the engine, the definitions folder, the menu capture and the callback log for one
    // test. The tests read results back from the engine's state and not from the picker.
    struct DeviceDatabasePickerTest : selkor::test::EngineFixture
    {
        // Looks the lane up again on each call. A ValueTree is a handle to shared data, so tests
        // that compare before and after take a createCopy() instead of keeping this result.
        juce::ValueTree lane() const { return getAutomationLane (engine.parameters.state, "automat3"); }
        // A missing property reads as an empty string here, just like one stored empty. Tests that
        // need to tell the two apart call hasProperty as well.
        juce::String key (const juce::String& name) const { return lane().getProperty (juce::Identifier (name)).toString(); }

        // Reads the baseline through the lane settings and not from the lane's tree, so comparing
        // trees alone does not cover it.
        int baseline() const
        {
            return engine.getLaneSettings (pickerTestLane)->values[LaneSettingsRecord::baselineSetting].get().get();
        }

        /** Opens the lane menu from the button, as the lane controls do; null when none opened. */
        ShownMenu* open (const juce::File& folder, int laneIndex = pickerTestLane)
        {
            // The count is compared because a refused menu leaves the capture as it was, and
            // last() could then hand back a menu from an earlier call.
            const auto before = capture.count();
            picker::showLaneMenu (engine, laneIndex, folder, button, fields);
            return capture.count() > before ? &capture.last() : nullptr;
        }

        DefinitionsFolder fixture;
        MenuCapture capture;
        juce::TextButton button { "lane menu" };
        juce::StringArray shown;   // what the controls were told, in order
        // The callbacks are given in the order name, number, type, describe. Each adds a tagged
        // entry to one list, so a test can check the order of the calls as well as their texts.
        picker::Fields fields { [this] (const juce::String& t) { shown.add ("name=" + t); },
                                [this] (const juce::String& t) { shown.add ("number=" + t); },
                                [this] (const juce::String& t) { shown.add ("type=" + t); },
                                [this] { shown.add ("describe"); } };
    };

    /** The texts of a sub-menu's own rows, separators as "-", read from the menu itself. */
    juce::StringArray pickerRowTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;

        // The iterator stays on this level and does not enter sub-menus, so nested rows are not
        // mixed into the result.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

        return texts;
    }

    // Follows the path one level per step and returns null as soon as a step has no row with a
    // sub-menu. An empty path returns the menu itself. The result points into the given menu and
    // lives no longer than it does.
    const juce::PopupMenu* pickerSubMenu (const juce::PopupMenu& menu, const juce::StringArray& path)
    {
        const auto* level = &menu;

        for (const auto& step : path)
        {
            const juce::PopupMenu* next = nullptr;

            // The loop runs to the end of the level, so if two sub-menus share a text the later
            // one is taken.
            for (juce::PopupMenu::MenuItemIterator it (*level); it.next();)
                if (it.getItem().text == step && it.getItem().subMenu != nullptr)
                    next = it.getItem().subMenu.get();

            if (next == nullptr)
                return nullptr;

            level = next;
        }

        return level;
    }
}

TEST_F (DeviceDatabasePickerTest, MenuHoldsTheGenericControlsAndTheDatabaseTreeInOrder)
{
    auto* menu = open (fixture.folder);
    ASSERT_NE (menu, nullptr);
    selkor::test::writeMenuPicture (*menu, "lane-menu", 3);
    EXPECT_EQ (menu->trigger, selkor::menu::Trigger::anchored);

    EXPECT_EQ (pickerRowTexts (menu->menu).joinIntoString ("|"),
               "Remove Selection|-|Generic Controls|-|Vellmar Instruments|ostrava tone lab|-|MIDI definitions: sel-2026.12");

    // The row is present but disabled, because the lane has no definition at this point.
    const auto* remove = menu->rowWithId (picker::removeSelectionId);
    ASSERT_NE (remove, nullptr);
    EXPECT_FALSE (remove->enabled) << "no definition to remove yet";
    EXPECT_FALSE (menu->row ("MIDI definitions: sel-2026.12")->enabled);
    EXPECT_EQ (menu->row ("MIDI definitions: sel-2026.12")->id, picker::versionRowId);

    const auto* generic = pickerSubMenu (menu->menu, { "Generic Controls" });
    ASSERT_NE (generic, nullptr);
    const auto genericRows = pickerRowTexts (*generic);
    // Aftertouch, Pitchbend and a separator, followed by 128 controllers, give 131 rows.
    // Controller n therefore sits at row n + 3.
    ASSERT_EQ (genericRows.size(), 131);
    EXPECT_EQ (genericRows.joinIntoString ("|", 0, 3), "Aftertouch|Pitchbend|-");

    // A sample with the first and last controller and the places where the naming changes. From 32
    // to 63 a row names the controller 32 below it: 38 is the LSB for control 6.
    const std::pair<int, const char*> controllers[] {
        { 0, "Bank Select" }, { 6, "Data Entry MSB" }, { 7, "Channel Volume" }, { 13, "Effect Control 2" },
        { 19, "General Purpose Controller 4" }, { 31, "Undefined" }, { 32, "LSB for Control 0 (Bank Select)" },
        { 38, "LSB for Control 6 (Data Entry)" }, { 39, "LSB for Control 7 (Channel Volume)" },
        { 44, "LSB for Control 12 (Effect control 1)" }, { 45, "LSB for Control 13 (Effect control 2)" },
        { 63, "LSB for Control 31 (Undefined)" }, { 64, "Damper Pedal on/off (Sustain)" }, { 69, "Hold 2" },
        { 79, "Sound Controller 10" }, { 83, "General Purpose Controller 8" }, { 84, "Portamento Control" },
        { 88, "High Resolution Velocity Prefix" }, { 95, "Effects 5 Depth" },
        { 98, "Non-Registered Parameter Number (NRPN) - LSB" }, { 101, "Registered Parameter Number (RPN) - MSB" },
        { 119, "Undefined" }, { 120, "All Sound Off" }, { 127, "Poly Mode On" },
    };

    for (const auto& [number, name] : controllers)
    {
        const auto text = "Control " + juce::String (number) + " - " + name;
        EXPECT_EQ (genericRows[number + 3], text);
        const auto* row = menu->row ("Generic Controls > " + text);
        ASSERT_NE (row, nullptr) << text;
        // The menu id of a controller is its row index made negative: control 0 has -3, control 7
        // has -10 and control 127 has -130. The negative sign keeps them apart from database ids.
        EXPECT_EQ (row->id, -(number + 3));
        EXPECT_TRUE (row->enabled);
    }

    EXPECT_EQ (menu->row ("Generic Controls > Aftertouch")->id, picker::aftertouchId);
    EXPECT_EQ (menu->row ("Generic Controls > Pitchbend")->id, picker::pitchbendId);

    // Devices by name; sections by id with separators between prefixes, the empty one kept;
    // the parameters outside every section last, the null name as "NULL".
    EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "Vellmar Instruments" })).joinIntoString ("|"), "Arcline|Korvo 8");
    EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "Vellmar Instruments", "Korvo 8" })).joinIntoString ("|"),
               "Amp: Envelope|Amp: Level|-|Filter|Empty Bay|Macro Morph|CC 74|NULL");
    EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "Vellmar Instruments", "Korvo 8", "Amp: Envelope" }))
                   .joinIntoString ("|"),
               "Env: Attack|Env: Decay|-|LFO: Rate|LFO: Depth|-|Drive");
    EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "Vellmar Instruments", "Korvo 8", "Filter" })).joinIntoString ("|"),
               "Cutoff Fine|Resonance|Wave|Sync");

    const auto* empty = menu->row ("Vellmar Instruments > Korvo 8 > Empty Bay");
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->opensSubMenu);
    EXPECT_TRUE (empty->enabled);
    // A database row uses the parameter's own database id as its menu id, so the choice can be
    // looked up without a separate table.
    EXPECT_EQ (menu->row ("Vellmar Instruments > Korvo 8 > Amp: Envelope > Env: Attack")->id, 1000);
    EXPECT_EQ (menu->row ("Vellmar Instruments > Korvo 8 > NULL")->id, 1032);
    EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "ostrava tone lab", "pulse box" })).joinIntoString ("|"), "Tone");
}

// Covers two rules: which info row supplies the version text, and that parameters with an id of
// zero or below are not offered.
TEST_F (DeviceDatabasePickerTest, VersionRowAndReservedIdsFollowTheData)
{
    struct Case { const char* name; const char* statements; const char* expectedVersion; };
    const Case cases[] {
        { "empty-commit-after", "INSERT INTO info VALUES ('');", "MIDI definitions: sel-2026.12" },
        { "later-commit-wins", "INSERT INTO info VALUES ('sel-2027.01'); INSERT INTO info VALUES ('');",
          "MIDI definitions: sel-2027.01" },
        { "only-empty-commits", "DELETE FROM info; INSERT INTO info VALUES ('');", nullptr },
        { "no-info-rows", "DELETE FROM info;", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both inserted parameters have ids that cannot serve as menu ids. Zero is what a JUCE
        // menu returns when it is dismissed, and -5 already means control 2, since -(2 + 3) = -5.
        const DefinitionsFolder copy (juce::String (c.statements)
                                      + "INSERT INTO parameters (id, name, manufacturer_id, device_id, section_id)"
                                        " VALUES (0, 'Zero', 2, 10, 102);"
                                        "INSERT INTO parameters (id, name, manufacturer_id, device_id, section_id)"
                                        " VALUES (-5, 'Below', 2, 10, NULL);");
        auto* menu = open (copy.folder);
        ASSERT_NE (menu, nullptr);
        selkor::test::writeMenuPicture (*menu, c.name, 0);
        const auto top = pickerRowTexts (menu->menu);

        if (c.expectedVersion != nullptr)
        {
            // The version row comes last with a separator in front of it. Without a version both
            // are gone, and the last manufacturer ends the menu.
            EXPECT_EQ (top[top.size() - 1], c.expectedVersion);
            EXPECT_EQ (top[top.size() - 2], "-");
        }
        else
        {
            EXPECT_EQ (top[top.size() - 1], "ostrava tone lab");
            EXPECT_EQ (menu->rowWithId (picker::versionRowId), nullptr);
        }

        EXPECT_EQ (pickerRowTexts (*pickerSubMenu (menu->menu, { "Vellmar Instruments", "Korvo 8", "Filter" })).joinIntoString ("|"),
                   "Cutoff Fine|Resonance|Wave|Sync") << "the row with id 0 is left out";
        EXPECT_EQ (menu->row ("Vellmar Instruments > Korvo 8 > Below"), nullptr);
    }
}

// Pairs two unusable files with a good lane, and three unusable lanes with a good file, so one
// reason at a time can refuse the menu.
TEST_F (DeviceDatabasePickerTest, NoMenuWithoutAFileAnOpenableFileOrALane)
{
    const selkor::test::TemporaryFolder emptyFolder;
    const selkor::test::TemporaryFolder garbageFolder;
    ASSERT_TRUE (garbageFolder.folder.getChildFile ("midi-definitions.db").replaceWithText ("not a database"));

    selkor::test::ScopedLogCapture log;
    struct Case { const char* name; juce::File folder; int lane; };
    const Case cases[] {
        { "missing file", emptyFolder.folder, pickerTestLane },
        { "not a database", garbageFolder.folder, pickerTestLane },
        { "melodic lane", fixture.folder, octaveLane },
        { "no lane", fixture.folder, -1 },
        { "past the lanes", fixture.folder, lastAutomationLane + 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The menu already holds one row, which shows that a refused build adds nothing to the
        // menu passed in and does not clear it.
        juce::PopupMenu untouched;
        untouched.addItem (99, "kept");
        EXPECT_FALSE (picker::buildLaneMenu (engine, c.lane, c.folder.getChildFile ("midi-definitions.db"), untouched));
        EXPECT_EQ (untouched.getNumItems(), 1);
        EXPECT_EQ (open (c.folder, c.lane), nullptr);
    }

    EXPECT_EQ (capture.count(), 0);
    // Looking for the database must not create the file as a side effect.
    EXPECT_FALSE (emptyFolder.folder.getChildFile ("midi-definitions.db").exists());
    EXPECT_EQ (log.countLinesContaining ("Error"), 0) << "nothing is reported";
}

TEST_F (DeviceDatabasePickerTest, PickingControllerSevenSetsTheLaneAndTicksItWhenReopened)
{
    auto* menu = open (fixture.folder);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (capture.pick ("Generic Controls > Control 7 - Channel Volume"));
    // The choice reaches the picker through the menu's callback, so the message loop has to run
    // before the lane is read.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());

    EXPECT_EQ (key ("name"), "Control 7");
    EXPECT_EQ (key ("parameter_name"), "Control 7");
    EXPECT_EQ (key ("parameter_device"), "Generic Controls");
    EXPECT_EQ (key ("parameter_cc_msb"), "7");
    EXPECT_EQ (key ("type"), "1");
    EXPECT_EQ (key ("number"), "7");
    EXPECT_EQ (key ("min"), "0");
    EXPECT_EQ (key ("max"), "127");
    EXPECT_EQ (key ("default"), "0");
    // For a generic control the type is reported first, then number and name. A database pick
    // reports the name first.
    EXPECT_EQ (shown.joinIntoString (","), "type=CC,number=7,name=Control 7,describe");

    auto* again = open (fixture.folder);
    ASSERT_NE (again, nullptr);
    selkor::test::writeMenuPicture (*again, "reopened-after-control-7", 1);
    EXPECT_TRUE (again->row ("Generic Controls")->ticked);
    EXPECT_TRUE (again->row ("Generic Controls > Control 7 - Channel Volume")->ticked);
    // Control 70 begins with the same text as Control 7, so the tick must come from the whole
    // number and not from a matching start.
    EXPECT_FALSE (again->row ("Generic Controls > Control 70 - Sound Controller 1")->ticked);
    EXPECT_FALSE (again->row ("Vellmar Instruments")->ticked);
    EXPECT_TRUE (again->rowWithId (picker::removeSelectionId)->enabled);
}

// Covers the generic rows. They carry their own range and default, and pitch bend is the one row
// that also moves the baseline.
TEST_F (DeviceDatabasePickerTest, GenericPicksSetTypeRangeDefaultAndBaseline)
{
    struct Case { int id; const char* name; int type; const char* number; int max; int defaultValue; const char* typeText; };
    // Ids turn back into controllers by -id - 3: -130 gives 127 and -3 gives 0. For pitch bend,
    // 8191 of 16383 is 49.997 percent, which becomes the baseline of 50.
    const Case cases[] {
        { picker::pitchbendId, "Pitchbend", 6, "-1", 16383, 8191, "Pitchbend" },
        { picker::aftertouchId, "Aftertouch", 5, "-1", 127, 0, "Aftertouch" },
        { -130, "Control 127", 1, "127", 127, 0, "CC" },
        { -3, "Control 0", 1, "0", 127, 0, "CC" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown.clear();
        // Put back to 10 before each pick, a value that no row here produces, so a baseline left
        // alone can be told from one that was written.
        engine.setParameterChildValue ("AUTOMAT3:BASELINE", 10.0f);
        picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, c.id, fields);
        EXPECT_EQ (key ("parameter_name"), c.name);
        EXPECT_EQ (key ("type"), juce::String (c.type));
        EXPECT_EQ (key ("number"), c.number);
        EXPECT_EQ (key ("max"), juce::String (c.max));
        EXPECT_EQ (key ("default"), juce::String (c.defaultValue));
        EXPECT_EQ (key ("parameter_cc_msb"), c.type == 1 ? c.number : "") << "only a controller number is stored";
        EXPECT_EQ (baseline(), c.id == picker::pitchbendId ? 50 : 10) << "only pitch bend sets a baseline";
        EXPECT_EQ (shown[0], juce::String ("type=") + c.typeText);
        // Without a controller number the field is told an empty text, while the lane stores -1.
        EXPECT_EQ (shown[1], c.type == 1 ? juce::String ("number=") + c.number : juce::String ("number="));
    }

    // Ids the menu never offers do nothing.
    const auto before = lane().createCopy();

    // 0 stands for a dismissed menu, -131 is one past the last controller, and the version row is
    // for reading and cannot be chosen.
    for (const int id : { 0, -131, -255, (int) picker::versionRowId, -300 })
        picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, id, fields);

    EXPECT_TRUE (lane().isEquivalentTo (before));
}

TEST_F (DeviceDatabasePickerTest, DatabasePicksFollowTheTypeAndBaselineRules)
{
    struct Case
    {
        int id; const char* name; int type; int number; int minimum, maximum, defaultValue, baseline; const char* typeText;
    };
    // The stored number joins two 7-bit halves as MSB * 128 + LSB: 16 * 128 + 48 = 2096 and 3 *
    // 128 + 7 = 391. The baseline is the default's place in the range in percent: 64 of 127 gives
    // 50, and 100 of 16383 gives 0.61, rounded to 1. A default of -1 means none, and the baseline
    // then keeps the 10 set before the pick.
    const Case cases[] {
        { 1000, "Env: Attack", 1, 73, 0, 127, 64, 50, "CC" },            // CC with a default
        { 1001, "Env: Decay", 1, 75, 0, 127, -1, 10, "CC" },            // CC MSB alone plus an NRPN as wide
        { 1020, "Cutoff Fine", 2, 16 * 128 + 48, 0, 16383, 100, 1, "CC high-res" },
        { 1021, "Resonance", 3, 3 * 128 + 7, 0, 16383, 0, 0, "NRPN" },   // NRPN with max 127
        { 1030, "Macro Morph", 1, -1, -1, -1, -1, 10, "CC" },           // no address at all
        { 1011, "Pan", 1, 10, 0, 127, 63, 50, "CC" },                   // centred: the middle, baseline follows
        { 1010, "Bias", 1, 80, 64, 127, 100, 57, "CC" },                // the minimum counts: not 159
        { 1012, "Fixed", 1, 20, 5, 5, 5, 0, "CC" },                     // max equals min
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        shown.clear();
        engine.setParameterChildValue ("AUTOMAT3:BASELINE", 10.0f);
        picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, c.id, fields);
        EXPECT_EQ (key ("name"), c.name);
        EXPECT_EQ (key ("parameter_name"), c.name);
        EXPECT_EQ (key ("type"), juce::String (c.type));
        EXPECT_EQ (key ("number"), juce::String (c.number));
        EXPECT_EQ (key ("min"), juce::String (c.minimum));
        EXPECT_EQ (key ("max"), juce::String (c.maximum));
        EXPECT_EQ (key ("default"), juce::String (c.defaultValue));
        EXPECT_EQ (baseline(), c.baseline);
        // The four reports are compared as one text, so a missing, repeated or reordered call
        // fails as well.
        EXPECT_EQ (shown.joinIntoString (","), juce::String ("name=") + c.name + ",number=" + juce::String (c.number)
                                                   + ",type=" + c.typeText + ",describe");
    }
}

TEST_F (DeviceDatabasePickerTest, BaselineRuleHoldsTheMinimumRoundsHalvesToEvenAndClamps)
{
    struct Case { int minimum, maximum, defaultValue, baseline; };
    // The rule is (default - minimum) / (maximum - minimum) in percent: (100 - 64) / 63 gives 57.
    // A default outside the range is clamped: 200 in 0 to 127 would be 157 and becomes 100, and 0
    // in 64 to 127 would be negative and becomes 0. Equal limits give 0, which avoids a division
    // by zero.
    const Case cases[] {
        { 64, 127, 100, 57 }, { 0, 127, 64, 50 }, { 0, 200, 1, 0 },  // 0.5 goes to the even 0
        { 0, 200, 3, 2 },                                            // 1.5 goes to the even 2
        { 0, 127, 200, 100 }, { 64, 127, 0, 0 }, { 5, 5, 5, 0 }, { 0, 16383, 8191, 50 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (picker::baselineForDefault (c.minimum, c.maximum, c.defaultValue), c.baseline)
            << c.minimum << ".." << c.maximum << " default " << c.defaultValue;
}

TEST_F (DeviceDatabasePickerTest, EveryColumnOfTheRowIsStoredAndEmptyIntegersReadMinusOne)
{
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1000, fields);

    // Integers the row leaves empty are stored as -1, so they cannot be taken for controller 0. An
    // empty text column still gets its property.
    const std::pair<const char*, const char*> stored[] {
        { "parameter_id", "1000" }, { "parameter_manufacturer_id", "2" }, { "parameter_device_id", "10" },
        { "parameter_section_id", "100" }, { "parameter_manufacturer", "Vellmar Instruments" },
        { "parameter_device", "Korvo 8" }, { "parameter_section", "Amp: Envelope" }, { "parameter_name", "Env: Attack" },
        { "parameter_cc_msb", "73" }, { "parameter_cc_lsb", "-1" }, { "parameter_cc_default_value", "64" },
        { "parameter_nrpn_msb", "-1" }, { "parameter_nrpn_max_value", "-1" }, { "parameter_code", "EATK" },
        { "parameter_description", "Attack time of the envelope" }, { "parameter_usage", "" },
    };

    for (const auto& [name, value] : stored)
    {
        // Needed beside the value check, because key() would also return an empty string for a
        // property that was never written.
        EXPECT_TRUE (lane().hasProperty (juce::Identifier (name))) << name;
        EXPECT_EQ (key (name), value) << name;
    }

    // A picked database parameter selects its row and ticks its path when the menu opens again.
    auto* menu = open (fixture.folder);
    ASSERT_NE (menu, nullptr);
    selkor::test::writeMenuPicture (*menu, "reopened-after-env-attack", 3);
    EXPECT_TRUE (menu->row ("Vellmar Instruments")->ticked);
    EXPECT_TRUE (menu->row ("Vellmar Instruments > Korvo 8")->ticked);
    EXPECT_TRUE (menu->row ("Vellmar Instruments > Korvo 8 > Amp: Envelope")->ticked);
    EXPECT_TRUE (menu->row ("Vellmar Instruments > Korvo 8 > Amp: Envelope > Env: Attack")->ticked);
    // A tick marks the path to the chosen row. The sibling section under the same device has to
    // stay without one.
    EXPECT_FALSE (menu->row ("Vellmar Instruments > Korvo 8 > Amp: Level")->ticked);
    EXPECT_FALSE (menu->row ("Generic Controls")->ticked);

    // Usage labels and the lower-cased orientation are kept as texts.
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1022, fields);
    EXPECT_EQ (key ("parameter_usage"), "0-31:Saw;32-63:Square;64~127:Noise");
    EXPECT_EQ (key ("parameter_code"), "") << "the previous pick's code is gone";
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1011, fields);
    EXPECT_EQ (key ("parameter_orientation"), "Centered");
}

// Separates two failures that look alike from outside: a file that cannot be read says nothing
// about the parameter, while a readable database without the id says that the parameter is gone.
TEST_F (DeviceDatabasePickerTest, VanishedIdRemovesOnlyTheDefinitionAndAFailedOpenKeepsIt)
{
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1000, fields);
    const auto picked = lane().createCopy();

    // A database that cannot be read at the pick leaves everything as it was.
    const selkor::test::TemporaryFolder other;
    const auto garbage = other.folder.getChildFile ("midi-definitions.db");
    ASSERT_TRUE (garbage.replaceWithText ("not a database"));

    // The pick asks for 1020 while 1000 is stored, so a partial write would show up as a
    // difference from the copy.
    for (const auto& file : { other.folder.getChildFile ("missing.db"), garbage })
    {
        picker::applyLaneMenuChoice (engine, pickerTestLane, file, 1020, fields);
        EXPECT_TRUE (lane().isEquivalentTo (picked)) << file.getFileName();
    }

    // The same id gone from the data: the 18 keys go, the rest stays.
    const DefinitionsFolder copy ("DELETE FROM parameters WHERE id = 1000;");
    shown.clear();
    picker::applyLaneMenuChoice (engine, pickerTestLane, copy.database, 1000, fields);

    // definitionColumns() lists the names without their prefix, so parameter_ is added to get the
    // property name.
    for (const auto* column : Gui::AutomationControlsPanel::definitionColumns())
        EXPECT_FALSE (lane().hasProperty (juce::Identifier (juce::String ("parameter_") + column))) << column;

    // These describe how the lane behaves and not where it came from, so it goes on working as it
    // was set. parameter_id stays too and is not among the columns removed above.
    for (const auto* kept : { "name", "type", "number", "min", "max", "default", "parameter_id" })
        EXPECT_EQ (key (kept), picked.getProperty (juce::Identifier (kept)).toString()) << kept;

    EXPECT_EQ (baseline(), 50);
    EXPECT_FALSE (shown.joinIntoString (",").contains ("name=")) << "the fields keep what they show";

    // "Remove Selection" takes the definition away and disables itself.
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1000, fields);
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, picker::removeSelectionId, fields);
    EXPECT_EQ (key ("parameter_name"), "");
    EXPECT_EQ (key ("parameter_device"), "");
    auto* menu = open (fixture.folder);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->rowWithId (picker::removeSelectionId)->enabled);
}

// A pick writes many properties and the baseline. If it opened a transaction of its own, one undo
// would take back just a part of that.
TEST_F (DeviceDatabasePickerTest, PickWritesJoinTheOpenTransactionAndUndoTogether)
{
    const auto before = lane().createCopy();
    const auto baselineBefore = baseline();
    // Opens the transaction the pick has to join. The beginNewTransaction call after the pick
    // closes it, so the undo below covers that one group.
    engine.undoManager.beginAction ("automation-pick", "test");
    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1010, fields);
    EXPECT_EQ (key ("parameter_name"), "Bias");
    // Confirms that the pick moved the baseline; otherwise the check after the undo could pass
    // without anything being undone.
    EXPECT_EQ (baseline(), 57);
    engine.undoManager.beginNewTransaction();

    ASSERT_TRUE (engine.undoManager.undo());
    EXPECT_TRUE (lane().isEquivalentTo (before));
    EXPECT_EQ (baseline(), baselineBefore);
}

// The lane controls show a pick in their own fields: the name and number through the fields'
// handlers, the type on its button.
TEST_F (DeviceDatabasePickerTest, ThePickShowsInTheLaneControls)
{
    // The state says that automation is shown before the controls are built, and the assertion
    // makes sure the engine's cached value has followed.
    engine.parameters.state.setProperty (selkor::ids::showAutomation, 1, nullptr);
    ASSERT_EQ (loadCached (engine.cachedValues().showAutomation), 1);
    Gui::AutomationControlsPanel controls (engine);
    controls.setBounds (0, 0, 220, 400);
    // The controls have to be on the lane that is picked for, because fieldsOf() passes the texts
    // to whatever fields they show.
    controls.showLane (pickerTestLane);
    controls.refresh();

    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, 1020, picker::fieldsOf (controls));
    EXPECT_EQ (controls.nameField().getText(), "Cutoff Fine");
    EXPECT_EQ (controls.numberField().getText(), juce::String (16 * 128 + 48));
    EXPECT_EQ (controls.typeButton().getButtonText(), "CC high-res");
    EXPECT_EQ (key ("name"), "Cutoff Fine");
    // The number field has a handler of its own, so this checks that the lane still holds 16 * 128
    // + 48 = 2096 after the text was set.
    EXPECT_EQ (key ("number"), juce::String (16 * 128 + 48));
    EXPECT_TRUE (controls.shownLaneHasDefinition());

    picker::applyLaneMenuChoice (engine, pickerTestLane, fixture.database, picker::aftertouchId, picker::fieldsOf (controls));
    EXPECT_EQ (controls.nameField().getText(), "Aftertouch");
    EXPECT_EQ (controls.numberField().getText(), "") << "no number for aftertouch";
    EXPECT_EQ (controls.typeButton().getButtonText(), "Aftertouch");
    // The field was given an empty text, and that must not replace the -1 the pick stored for a
    // type without a number.
    EXPECT_EQ (key ("number"), "-1");
    // Lays the controls out again after the change of type, so the picture shows the current
    // arrangement.
    controls.resized();
    selkor::test::snapshotOnBackground (controls, "controls-after-aftertouch", juce::Colour (0xff000000));
}
