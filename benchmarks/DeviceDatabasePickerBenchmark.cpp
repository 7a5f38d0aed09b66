#include "Gui/Lanes/AutomationPanel.h"
#include "Gui/Lanes/DeviceDatabasePicker.h"
#include "Gui/Steps/StepsPanel.h"
#include "SelkorProcessor.h"
#include "Service/Patterns/LaneDefinitions.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

// The lane menu is built from the device database at every click of the lane menu button, and
// the automation lanes view repaints whole as playback moves past a page.

namespace
{
    /** A database of makers x devices x sections x parameters, written once per process. */
    juce::File pickerBenchDatabase (int makers, int devices, int sections, int parameters)
    {
        static const auto folder = juce::File::createTempFile ("selkor-picker-bench");
        const auto file = folder.getChildFile ("midi-definitions.db");

        if (file.existsAsFile())
            return file;

        folder.createDirectory();
        sqlite3* db = nullptr;
        sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);

        juce::String sql ("BEGIN; CREATE TABLE info (`commit` TEXT); INSERT INTO info VALUES ('bench');"
                          "CREATE TABLE manufacturers (id INTEGER PRIMARY KEY, name TEXT);"
                          "CREATE TABLE devices (id INTEGER PRIMARY KEY, name TEXT, manufacturer_id INTEGER);"
                          "CREATE TABLE sections (id INTEGER PRIMARY KEY, name TEXT, device_id INTEGER);"
                          "CREATE TABLE parameters (id INTEGER PRIMARY KEY, name TEXT, manufacturer_id INTEGER, device_id INTEGER,"
                          " section_id INTEGER, cc_msb INTEGER, cc_lsb INTEGER, cc_min_value INTEGER, cc_max_value INTEGER,"
                          " cc_default_value INTEGER, nrpn_msb INTEGER, nrpn_lsb INTEGER, nrpn_min_value INTEGER,"
                          " nrpn_max_value INTEGER, nrpn_default_value INTEGER, code TEXT, description TEXT,"
                          " orientation TEXT, usage TEXT);");
        sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr);

        // One prepared statement per table: a single text of 64000 inserts would take long to build.
        const auto insert = [db] (const char* statement, std::initializer_list<juce::var> values)
        {
            sqlite3_stmt* prepared = nullptr;
            sqlite3_prepare_v2 (db, statement, -1, &prepared, nullptr);
            int column = 1;

            for (const auto& value : values)
            {
                if (value.isString())
                    sqlite3_bind_text (prepared, column++, value.toString().toRawUTF8(), -1, SQLITE_TRANSIENT);
                else
                    sqlite3_bind_int (prepared, column++, (int) value);
            }

            sqlite3_step (prepared);
            sqlite3_finalize (prepared);
        };

        int deviceId = 0, sectionId = 0, parameterId = 0;

        for (int m = 1; m <= makers; ++m)
        {
            insert ("INSERT INTO manufacturers VALUES (?, ?)", { m, "Maker " + juce::String (m) });

            for (int d = 0; d < devices; ++d)
            {
                ++deviceId;
                insert ("INSERT INTO devices VALUES (?, ?, ?)", { deviceId, "Device " + juce::String (deviceId), m });

                for (int s = 0; s < sections; ++s)
                {
                    ++sectionId;
                    insert ("INSERT INTO sections VALUES (?, ?, ?)",
                            { sectionId, "Part " + juce::String (s / 2) + ": " + juce::String (s), deviceId });

                    for (int p = 0; p < parameters; ++p)
                        insert ("INSERT INTO parameters (id, name, manufacturer_id, device_id, section_id, cc_msb)"
                                " VALUES (?, ?, ?, ?, ?, ?)",
                                { ++parameterId, "Group " + juce::String (p / 8) + ": Param " + juce::String (p), m, deviceId,
                                  sectionId, p % 128 });
                }
            }
        }

        sql = {};
        sql << "CREATE INDEX dm ON devices (manufacturer_id); CREATE INDEX sd ON sections (device_id);"
               "CREATE INDEX ps ON parameters (section_id); CREATE INDEX pd ON parameters (device_id); COMMIT;";
        sqlite3_exec (db, sql.toRawUTF8(), nullptr, nullptr, nullptr);
        sqlite3_close (db);
        return file;
    }
}

// The whole lane menu of 20 makers x 10 devices x 8 sections x 40 parameters (64000 rows).
// Goal: 250 ms at most, so a click on the lane menu button opens it without a noticeable wait.
static void BM_LaneMenuFromLargeDatabase (benchmark::State& state)
{
    const auto file = pickerBenchDatabase (20, 10, 8, 40);
    const auto processor = std::make_unique<SelkorProcessor>();   // far too large for the stack

    for (auto _ : state)
    {
        juce::PopupMenu menu;
        benchmark::DoNotOptimize (Gui::DeviceDatabasePicker::buildLaneMenu (processor->getEngine(), firstAutomationLane, file, menu));
    }
}
BENCHMARK (BM_LaneMenuFromLargeDatabase)->Unit (benchmark::kMillisecond);

// A full paint of the automation lanes view over a 128-step page. Goal: 4 ms at most, a quarter
// of a 60 Hz frame.
static void BM_AutomationLanesPaint128Steps (benchmark::State& state)
{
    const auto processor = std::make_unique<SelkorProcessor>();
    auto& engine = processor->getEngine();
    engine.melodicSequencer.patternStepCount.store (128);
    Gui::StepsPanel panel (engine);
    panel.setBounds (0, 0, 1600, 420);
    panel.setShowAutomation (true, false);
    const auto lane = engine.automationLanes.assignAutomationLane (0);
    panel.setShownAutomationLane (lane, false);
    panel.setPageSize (128, false);
    panel.updatePaging();
    panel.resized();

    auto& view = panel.automationLanesPanel();
    juce::Image image (juce::Image::ARGB, std::max (1, view.getWidth()), std::max (1, view.getHeight()), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
    }
}
BENCHMARK (BM_AutomationLanesPaint128Steps)->Unit (benchmark::kMillisecond);
