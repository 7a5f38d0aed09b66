/*
 * Builds the menu from which an automation lane takes its MIDI definition and writes the choice
 * into the lane. showLaneMenu builds the menu from the definition database and the lane's stored
 * texts, then passes the chosen id to applyLaneMenuChoice. Positive ids are database parameters
 * and are read again from the file; the generic controllers use negative ids and need no database.
 * Either way the old definition columns are removed before new ones are written, and the optional
 * callbacks in Fields keep the controls on screen in step.
 */
#include "Gui/Lanes/DeviceDatabasePicker.h"

#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "Service/Devices/DefinitionDatabase.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <algorithm>
#include <cmath>

namespace Gui::DeviceDatabasePicker
{
    namespace
    {
        constexpr int pickerRemoveIcon = 73;
        constexpr const char* pickerVersionLabel = "MIDI definitions";

        // pickerLaneName indexes the name table without a check, so the public entry points test
        // the lane with this first.
        bool pickerLaneIsAutomation (int lane) noexcept
        {
            return lane >= firstAutomationLane && lane <= lastAutomationLane;
        }

        juce::String pickerLaneName (int lane)
        {
            return LaneDefinitions::names()[(size_t) lane];
        }

        // The prefix keeps the definition's columns apart from the lane's own properties: "cc_msb"
        // is stored as "parameter_cc_msb", while number, type, min and max go under selkor::ids.
        juce::Identifier pickerKey (const juce::String& column)
        {
            return juce::Identifier ("parameter_" + column);
        }

        // A property that was never set reads as empty text, which the menu treats as no
        // selection.
        juce::String pickerLaneText (SelkorEngine& engine, int lane, const char* column)
        {
            return getAutomationLane (engine.parameters.state, pickerLaneName (lane)).getProperty (pickerKey (column)).toString();
        }

        // Lane properties are written with the engine's undo manager, as they are in
        // pickerRemoveDefinition.
        void pickerSetLane (SelkorEngine& engine, int lane, const juce::Identifier& key, const juce::var& value)
        {
            engine.setLaneProperty (engine.parameters.state, pickerLaneName (lane), key, value, &engine.undoManager);
        }

        // Removes only the prefixed columns. The lane's own name, number, type, range and default
        // stay until a new definition overwrites them.
        void pickerRemoveDefinition (SelkorEngine& engine, int lane)
        {
            for (const auto* column : AutomationControlsPanel::definitionColumns())
                engine.removeLaneProperty (engine.parameters.state, pickerLaneName (lane), pickerKey (column),
                                           &engine.undoManager);
        }

        // Takes a percentage from 0 to 100. The parameter is left alone when the lane already has
        // that baseline; without a settings record there is nothing to compare with, so the value
        // is written.
        void pickerWriteBaseline (SelkorEngine& engine, int lane, int baseline)
        {
            const auto* settings = engine.getLaneSettings (lane);

            if (settings != nullptr && settings->values[LaneSettingsRecord::baselineSetting].get().get() == baseline)
                return;

            engine.setParameterChildValue (engine.lanes.parameterId (lane, LaneDefinitions::baseline), (float) baseline);
        }

        void pickerShow (const std::function<void (const juce::String&)>& show, const juce::String& text)
        {
            // A caller may leave callbacks unset, and calling an empty std::function would throw.
            if (show != nullptr)
                show (text);
        }

        void pickerDescribe (const Fields& fields)
        {
            if (fields.describeType != nullptr)
                fields.describeType();
        }

        /** Rows whose id is 0 or less would collide with the menu's own ids (or read as a
            dismissed menu), so they are left out. */
        std::vector<DefinitionEntry> pickerRows (const DefinitionDatabase& database, DefinitionDatabase::Statement statement,
                                                 int value)
        {
            juce::String error;
            auto rows = database.idNameRows (statement, value, error);
            rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const DefinitionEntry& e) { return e.id <= 0; }),
                        rows.end());
            return rows;
        }

        // "Filter: Cutoff" gives "Filter", and a name without a colon gives empty text. The menus
        // draw a separator where this prefix changes.
        juce::String pickerPrefix (const juce::String& name)
        {
            return name.containsChar (':') ? name.upToFirstOccurrenceOf (":", false, false) : juce::String();
        }

        void pickerRadio (juce::PopupMenu& menu, int id, const juce::String& text, bool selected)
        {
            selkor::menu::addRadioItem (menu, id, text, true, selected, juce::Colours::transparentBlack, 0, 0);
        }

        // The four texts by which the lane remembers its definition. Menu rows are ticked by
        // comparing names, since the lane keeps no database id here.
        struct PickerLaneKeys
        {
            juce::String manufacturer, device, section, name;
        };

        juce::PopupMenu pickerDeviceMenu (const DefinitionDatabase& database, const PickerLaneKeys& keys,
                                          const DefinitionEntry& maker, const DefinitionEntry& device)
        {
            juce::PopupMenu deviceMenu;
            // The maker is compared too, because devices of two makers may share a name.
            const auto deviceMatches = keys.manufacturer == maker.name && keys.device == device.name;
            juce::String previousSectionPrefix;

            for (const auto& section : pickerRows (database, DefinitionDatabase::sectionsQuery, device.id))
            {
                // Each level builds on the one above, so a parameter inside a section is ticked
                // only if maker, device, section and name all agree.
                const auto sectionMatches = deviceMatches && keys.section == section.name;
                const auto parameters = pickerRows (database, DefinitionDatabase::sectionParametersQuery, section.id);
                juce::PopupMenu sectionMenu;
                juce::String previousPrefix;

                for (size_t i = 0; i < parameters.size(); ++i)
                {
                    const auto prefix = pickerPrefix (parameters[i].name);

                    // A row is compared only with the row before it, so grouping follows the order
                    // of the query. "Filter: Cutoff", "Filter: Resonance", "LFO: Rate" gets one
                    // separator, before the LFO row.
                    if (i > 0 && prefix != previousPrefix)
                        sectionMenu.addSeparator();

                    previousPrefix = prefix;
                    pickerRadio (sectionMenu, parameters[i].id, parameters[i].name,
                                 sectionMatches && keys.name == parameters[i].name);
                }

                const auto sectionPrefix = pickerPrefix (section.name);

                // An empty section still gets its submenu but adds no separator. There is no test
                // for the first section, because JUCE drops a separator added to an empty menu.
                if (! parameters.empty() && sectionPrefix != previousSectionPrefix)
                    deviceMenu.addSeparator();

                previousSectionPrefix = sectionPrefix;
                selkor::menu::addSubMenu (deviceMenu, section.name, sectionMenu, 0, true, sectionMatches);
            }

            // Parameters outside every section are matched by their name alone.
            for (const auto& parameter : pickerRows (database, DefinitionDatabase::looseParametersQuery, device.id))
                pickerRadio (deviceMenu, parameter.id, parameter.name, keys.name == parameter.name);

            return deviceMenu;
        }

        // The current choice is ticked by name alone; the device is not part of the test.
        juce::PopupMenu pickerGenericMenu (const juce::String& name)
        {
            juce::PopupMenu generic;
            pickerRadio (generic, aftertouchId, "Aftertouch", name == "Aftertouch");
            pickerRadio (generic, pitchbendId, "Pitchbend", name == "Pitchbend");
            generic.addSeparator();

            // Controller n gets the id -(n + 3), so 0 gives -3 and 127 gives -130, clear of the
            // positive database ids. applyLaneMenuChoice reverses this, so the two formulas must
            // change together. The tick compares the short "Control 7" form, which is the name
            // stored in the lane, not the longer row text.
            for (int n = 0; n < 128; ++n)
                pickerRadio (generic, -(n + 3), "Control " + juce::String (n) + " - " + controllerName (n),
                             name == "Control " + juce::String (n));

            return generic;
        }
    }

    //==============================================================================
    Fields fieldsOf (AutomationControlsPanel& controls)
    {
        // These callbacks are kept by the open menu and may run after the panel is gone; each of
        // them then does nothing.
        const juce::Component::SafePointer<AutomationControlsPanel> safe (&controls);
        Fields fields;
        fields.showName = [safe] (const juce::String& text) { if (safe != nullptr) safe->nameField().setText (text, true); };
        fields.showNumber = [safe] (const juce::String& text) { if (safe != nullptr) safe->numberField().setText (text, true); };
        fields.showType = [safe] (const juce::String& text) { if (safe != nullptr) safe->typeButton().setButtonText (text); };
        fields.describeType = [safe] { if (safe != nullptr) safe->describeAutomationType(); };
        return fields;
    }

    juce::String controllerName (int number)
    {
        // Built once, at the first call. The position in the list is the controller number, so an
        // entry added or dropped would shift every name after it.
        static const juce::StringArray names = []
        {
            juce::StringArray n { "Bank Select", "Modulation Wheel", "Breath Controller", "Undefined", "Foot Controller",
                                  "Portamento Time", "Data Entry MSB", "Channel Volume", "Balance", "Undefined", "Pan",
                                  "Expression Controller", "Effect Control 1", "Effect Control 2", "Undefined",
                                  "Undefined" };

            // Controllers 16 to 19.
            for (int i = 1; i <= 4; ++i)
                n.add ("General Purpose Controller " + juce::String (i));

            for (int i = 20; i <= 31; ++i)
                n.add ("Undefined");

            // Controllers 32 to 63 are named after the entry 32 places earlier, so the first 32
            // must already be in the list. Controller 33 becomes "LSB for Control 1 (Modulation
            // Wheel)".
            for (int i = 32; i <= 63; ++i)
                n.add ("LSB for Control " + juce::String (i - 32) + " (" + n[i - 32] + ")");

            // The table's own spellings for these three.
            n.set (38, "LSB for Control 6 (Data Entry)");
            n.set (44, "LSB for Control 12 (Effect control 1)");
            n.set (45, "LSB for Control 13 (Effect control 2)");

            // Controllers 64 to 69; the sound controllers that follow take 70 to 79 and the
            // general purpose ones 80 to 83.
            n.addArray (juce::StringArray { "Damper Pedal on/off (Sustain)", "Portamento On/Off", "Sostenuto On/Off",
                                            "Soft Pedal On/Off", "Legato Footswitch", "Hold 2" });

            for (int i = 1; i <= 10; ++i)
                n.add ("Sound Controller " + juce::String (i));

            for (int i = 5; i <= 8; ++i)
                n.add ("General Purpose Controller " + juce::String (i));

            // Controllers 84 to 90, followed by the effect depths at 91 to 95.
            n.addArray (juce::StringArray { "Portamento Control", "Undefined", "Undefined", "Undefined",
                                            "High Resolution Velocity Prefix", "Undefined", "Undefined" });

            for (int i = 1; i <= 5; ++i)
                n.add ("Effects " + juce::String (i) + " Depth");

            // Controllers 96 to 101; the undefined run after them fills 102 to 119, so that the
            // mode messages start at 120.
            n.addArray (juce::StringArray { "Data Increment", "Data Decrement", "Non-Registered Parameter Number (NRPN) - LSB",
                                            "Non-Registered Parameter Number (NRPN) - MSB",
                                            "Registered Parameter Number (RPN) - LSB",
                                            "Registered Parameter Number (RPN) - MSB" });

            for (int i = 102; i <= 119; ++i)
                n.add ("Undefined");

            n.addArray (juce::StringArray { "All Sound Off", "Reset All Controllers", "Local Control On/Off", "All Notes Off",
                                            "Omni Mode Off", "Omni Mode On", "Mono Mode On", "Poly Mode On" });
            // Catches a miscount in the blocks above, in debug builds only.
            jassert (n.size() == 128);
            return n;
        }();

        // A number outside 0 to 127 gives empty text.
        return number >= 0 && number < names.size() ? names[number] : juce::String();
    }

    // Turns a default value into its place within the range, in percent. With 0 to 127, a default
    // of 64 is 50.39 and gives 50.
    int baselineForDefault (int minimum, int maximum, int defaultValue) noexcept
    {
        // A range of zero width would divide by zero below.
        if (maximum == minimum)
            return 0;

        // nearbyint rounds halves to even in the default rounding mode.
        const auto percent = std::nearbyint (100.0 * ((double) defaultValue - (double) minimum)
                                             / ((double) maximum - (double) minimum));
        // A default outside its range is held at the nearest end: 140 in 0 to 127 works out at 110
        // and gives 100.
        return (int) juce::jlimit (0.0, 100.0, percent);
    }

    //==============================================================================
    bool buildLaneMenu (SelkorEngine& engine, int lane, const juce::File& databaseFile, juce::PopupMenu& menu)
    {
        // When a check fails, the caller's menu is left as it was. The rows go into a local menu
        // that is moved out only at the end.
        if (! databaseFile.existsAsFile())
            return false;

        const DefinitionDatabase database (databaseFile);

        if (! database.isOpen() || ! pickerLaneIsAutomation (lane) || engine.getAutomationLane (lane) == nullptr)
            return false;

        // Read once here and passed down, so that all submenus are ticked against the same state
        // of the lane.
        const PickerLaneKeys keys { pickerLaneText (engine, lane, "manufacturer"), pickerLaneText (engine, lane, "device"),
                                    pickerLaneText (engine, lane, "section"), pickerLaneText (engine, lane, "name") };

        juce::PopupMenu laneMenu;
        // Can be chosen only while the lane has a stored parameter name.
        selkor::menu::addItem (laneMenu, removeSelectionId, "Remove Selection", pickerRemoveIcon, keys.name.isNotEmpty());
        laneMenu.addSeparator();
        selkor::menu::addSubMenu (laneMenu, genericDevice, pickerGenericMenu (keys.name), 0, true,
                                  keys.device == genericDevice);
        laneMenu.addSeparator();

        juce::String error, version;

        // If several rows carry a commit, the last one that isn't empty is used.
        for (const auto& row : database.rowMaps (DefinitionDatabase::versionQuery, 0, error))
            if (const auto found = row.find ("commit"); found != row.end() && found->second.isNotEmpty())
                version = found->second;

        // A failed version query is only logged. The version row is there for information, so the
        // rest of the menu is still built.
        if (error.isNotEmpty())
            SelkorEngine::logMessage ("Error: %s", error.toRawUTF8());

        // The whole tree is read before the menu opens: one query for the devices of each maker,
        // two for each device and one more for each section.
        for (const auto& maker : pickerRows (database, DefinitionDatabase::makersQuery, 0))
        {
            juce::PopupMenu makerMenu;

            for (const auto& device : pickerRows (database, DefinitionDatabase::devicesQuery, maker.id))
                selkor::menu::addSubMenu (makerMenu, device.name, pickerDeviceMenu (database, keys, maker, device), 0, true,
                                          keys.manufacturer == maker.name && keys.device == device.name);

            selkor::menu::addSubMenu (laneMenu, maker.name, makerMenu, 0, true, keys.manufacturer == maker.name);
        }

        if (version.isNotEmpty())
        {
            laneMenu.addSeparator();
            // Passed as disabled, so the row can be read but not chosen.
            selkor::menu::addItem (laneMenu, versionRowId, juce::String (pickerVersionLabel) + ": " + version, 0, false);
        }

        menu = std::move (laneMenu);
        return true;
    }

    //==============================================================================
    namespace
    {
        // Decides how a column is stored in the lane: these as integers, all others as text.
        bool pickerIsIntegerColumn (const juce::String& column)
        {
            return column.startsWith ("cc_") || column.startsWith ("nrpn_");
        }

        /** The definition read from one row: the ten integers (-1 when empty) and the texts. */
        struct PickerDefinition
        {
            // -1 means the database gave no value. pickerOutputFor relies on this, testing each
            // number with >= 0 so that 0 remains a real value.
            int ccMsb = -1, ccLsb = -1, ccMin = -1, ccMax = -1, ccDefault = -1;
            int nrpnMsb = -1, nrpnLsb = -1, nrpnMin = -1, nrpnMax = -1, nrpnDefault = -1;
            juce::String name, orientation;

            // Called only for values that aren't empty, so a blank column leaves its field at -1.
            // A column that is not named here is ignored.
            void take (const juce::String& column, const juce::String& value)
            {
                const std::pair<const char*, int*> integers[] {
                    { "cc_msb", &ccMsb }, { "cc_lsb", &ccLsb }, { "cc_min_value", &ccMin }, { "cc_max_value", &ccMax },
                    { "cc_default_value", &ccDefault }, { "nrpn_msb", &nrpnMsb }, { "nrpn_lsb", &nrpnLsb },
                    { "nrpn_min_value", &nrpnMin }, { "nrpn_max_value", &nrpnMax }, { "nrpn_default_value", &nrpnDefault }
                };

                // Text that isn't a number becomes 0 through getIntValue, not -1.
                for (const auto& [key, field] : integers)
                    if (column == key)
                        *field = value.getIntValue();

                if (column == "name")
                    name = value;
                else if (column == "orientation")
                    orientation = value.toLowerCase();
            }
        };

        // What the lane will send. Types 1, 2 and 3 are set here for CC, high-resolution CC and
        // NRPN; the generic definitions add 5 for Aftertouch and 6 for Pitchbend.
        struct PickerOutput
        {
            int type = 1, number = -1, minimum = -1, maximum = -1, defaultValue = -1;
            const char* typeText = "CC";
        };

        // Picks one message type when a parameter can be reached in several ways. The order of the
        // tests decides, as one definition can meet more than one of them.
        PickerOutput pickerOutputFor (const PickerDefinition& d) noexcept
        {
            PickerOutput out;
            const auto ccRange = [&out, &d]
            {
                out.type = 1;
                out.typeText = "CC";
                out.number = d.ccMsb;
                out.minimum = d.ccMin;
                out.maximum = d.ccMax;
                out.defaultValue = d.ccDefault;
            };

            // With both a CC and an NRPN of equal span, the NRPN offers no finer steps, so the
            // plain CC is taken. If the CC runs 0 to 127 and the NRPN 0 to 16383, the spans differ
            // and the NRPN branch is reached instead.
            if (d.nrpnMsb >= 0 && d.nrpnLsb >= 0 && d.ccMsb >= 0 && d.ccLsb < 0 && d.ccMin >= 0 && d.ccMax >= 0
                && d.nrpnMin >= 0 && d.nrpnMax >= 0 && d.nrpnMax - d.nrpnMin == d.ccMax - d.ccMin)
            {
                ccRange();
            }
            else if (d.ccMsb >= 0 && d.ccLsb >= 0)
            {
                // Two 7-bit halves form one number: MSB 1 and LSB 33 give 161. A maximum of 127
                // describes just one half, so it is widened to the 14-bit 16383; other maxima are
                // kept.
                out = { 2, d.ccMsb * 128 + d.ccLsb, d.ccMin, d.ccMax == 127 ? 16383 : d.ccMax, d.ccDefault, "CC high-res" };
            }
            else if (d.nrpnMsb >= 0 && d.nrpnLsb >= 0)
            {
                // Numbered and widened like the high-resolution CC: MSB 1 and LSB 8 give 136.
                out = { 3, d.nrpnMsb * 128 + d.nrpnLsb, d.nrpnMin, d.nrpnMax == 127 ? 16383 : d.nrpnMax, d.nrpnDefault, "NRPN" };
            }
            else
            {
                // Also reached when the row has neither a CC nor a complete NRPN; the number is
                // then -1.
                ccRange();
            }

            return out;
        }

        // Stores the row's raw columns first, then derives the lane's own properties from the
        // definition gathered on the way.
        void pickerApplyRow (SelkorEngine& engine, int lane, const DefinitionRow& row, const Fields& fields)
        {
            PickerDefinition definition;

            for (const auto& [column, value] : row)
            {
                if (value.isNotEmpty())
                    definition.take (column, value);

                // Blank columns are stored as well, integers as -1, so each column of the row ends
                // up with a value in the lane.
                if (pickerIsIntegerColumn (column))
                    pickerSetLane (engine, lane, pickerKey (column), value.isEmpty() ? -1 : value.getIntValue());
                else
                    pickerSetLane (engine, lane, pickerKey (column), value);
            }

            pickerShow (fields.showName, definition.name);
            pickerSetLane (engine, lane, selkor::ids::name, definition.name);

            auto out = pickerOutputFor (definition);
            pickerShow (fields.showNumber, juce::String (out.number));
            pickerSetLane (engine, lane, selkor::ids::number, out.number);

            // A centred parameter without a default starts in the middle, rounded down: 0 to 127
            // gives 63. This has to come before the baseline and the stored default, which both
            // use the result.
            if (out.defaultValue < 0 && out.minimum >= 0 && out.maximum >= 0 && definition.orientation == "centered")
                out.defaultValue = out.minimum + (out.maximum - out.minimum) / 2;

            // If the range or the default is unknown, the lane keeps the baseline it had.
            if (out.defaultValue >= 0 && out.minimum >= 0 && out.maximum >= 0)
                pickerWriteBaseline (engine, lane, baselineForDefault (out.minimum, out.maximum, out.defaultValue));

            pickerShow (fields.showType, out.typeText);
            pickerSetLane (engine, lane, selkor::ids::type, out.type);
            pickerSetLane (engine, lane, selkor::ids::min, out.minimum);
            pickerSetLane (engine, lane, selkor::ids::max, out.maximum);
            pickerSetLane (engine, lane, selkor::ids::defaultValue, out.defaultValue);
        }

        void pickerApplyDatabaseParameter (SelkorEngine& engine, int lane, const juce::File& databaseFile, int id,
                                           const Fields& fields)
        {
            // Read first: a database that cannot be read must not cost the lane its definition.
            const DefinitionDatabase database (databaseFile);

            // Returns before anything is removed, so the lane keeps its old definition.
            if (! database.isOpen())
                return;

            juce::String error;
            const auto rows = database.rowMaps (DefinitionDatabase::parameterQuery, id, error);

            // An error is logged even when rows came back with it; those rows are still applied
            // below.
            if (error.isNotEmpty())
                SelkorEngine::logMessage ("Error: %s", error.toRawUTF8());

            // A query that failed says nothing about the parameter; only a clean empty answer
            // means it is gone.
            if (error.isNotEmpty() && rows.empty())
                return;

            // With a clean empty answer this is the only change: the stale columns go and nothing
            // replaces them.
            pickerRemoveDefinition (engine, lane);

            // Should the query return several rows, they are applied in turn and later ones
            // overwrite earlier ones.
            for (const auto& row : rows)
                pickerApplyRow (engine, lane, row, fields);

            // Comes after all the writes, so that the description is made from the finished lane.
            pickerDescribe (fields);
        }
    }

    void applyLaneMenuChoice (SelkorEngine& engine, int lane, const juce::File& databaseFile, int id, const Fields& fields)
    {
        if (! pickerLaneIsAutomation (lane))
            return;

        // Database ids start at 1, because pickerRows drops anything lower, so the sign alone
        // separates them from the generic choices.
        if (id >= 1)
        {
            pickerApplyDatabaseParameter (engine, lane, databaseFile, id, fields);
        }
        else if (id == aftertouchId)
        {
            // Aftertouch has no controller number, hence the -1.
            applyGenericDefinition (engine, lane, "Aftertouch", 5, "Aftertouch", -1, 0, 127, 0, fields);
        }
        else if (id == pitchbendId)
        {
            // The default 8191 is the middle of 0 to 16383, rounded down. The baseline is set to
            // match with the 50 below; the other generic choices leave the lane's baseline alone.
            applyGenericDefinition (engine, lane, "Pitchbend", 6, "Pitchbend", -1, 0, 16383, 8191, fields);
            pickerWriteBaseline (engine, lane, 50);
        }
        else if (id <= firstControllerId && id >= lastControllerId)
        {
            // Reverses the id formula of pickerGenericMenu: -10 gives controller 7.
            const auto n = -id - 3;
            applyGenericDefinition (engine, lane, "Control " + juce::String (n), 1, "CC", n, 0, 127, 0, fields);
        }
        else if (id == removeSelectionId)
        {
            // Clears the stored definition but not the lane's type, number or range, so the lane
            // keeps its output settings.
            pickerRemoveDefinition (engine, lane);
            pickerDescribe (fields);
        }
    }

    void applyGenericDefinition (SelkorEngine& engine, int lane, const juce::String& name, int type,
                                 const juce::String& typeText, int number, int minimum, int maximum,
                                 int defaultValue, const Fields& fields)
    {
        // Tested here again because this function can also be called directly, without
        // applyLaneMenuChoice.
        if (! pickerLaneIsAutomation (lane))
            return;

        // Must come before the writes: columns of an earlier database definition, such as its
        // section or NRPN numbers, would otherwise remain beside the generic ones.
        pickerRemoveDefinition (engine, lane);
        pickerSetLane (engine, lane, pickerKey ("device"), genericDevice);
        pickerSetLane (engine, lane, pickerKey ("name"), name);

        // Aftertouch and Pitchbend arrive with -1 and get no such column at all.
        if (number >= 0)
            pickerSetLane (engine, lane, pickerKey ("cc_msb"), number);

        pickerSetLane (engine, lane, selkor::ids::type, type);
        pickerSetLane (engine, lane, selkor::ids::min, minimum);
        pickerSetLane (engine, lane, selkor::ids::max, maximum);
        pickerSetLane (engine, lane, selkor::ids::defaultValue, defaultValue);

        pickerShow (fields.showType, typeText);
        // A missing number shows as an empty field, while the lane itself stores -1.
        pickerShow (fields.showNumber, number >= 0 ? juce::String (number) : juce::String());
        pickerSetLane (engine, lane, selkor::ids::number, number);
        pickerShow (fields.showName, name);
        pickerSetLane (engine, lane, selkor::ids::name, name);
        pickerDescribe (fields);
    }

    bool showLaneMenu (SelkorEngine& engine, int lane, const juce::File& resourcesFolder, juce::Component& button,
                       Fields fields)
    {
        const auto file = DefinitionDatabase::fileIn (resourcesFolder);
        juce::PopupMenu menu;

        // False tells the caller that no menu was opened, either for want of a readable database
        // or because the lane is not a usable automation lane.
        if (! buildLaneMenu (engine, lane, file, menu))
            return false;

        const juce::Component::SafePointer<juce::Component> safeButton (&button);
        // The callback holds its own copies of the file and the fields but only a reference to the
        // engine, which must therefore outlive the open menu.
        selkor::menu::show (menu, juce::PopupMenu::Options().withTargetComponent (&button), selkor::menu::Trigger::anchored,
                            [safeButton, &engine, lane, file, fields] (int id)
                            {
                                // Id 0 means the menu was dismissed. A choice is also dropped if
                                // the button has been deleted in the meantime.
                                if (safeButton != nullptr && id != 0)
                                    applyLaneMenuChoice (engine, lane, file, id, fields);
                            });
        // Reports that the menu was opened, not that something was chosen.
        return true;
    }
}
