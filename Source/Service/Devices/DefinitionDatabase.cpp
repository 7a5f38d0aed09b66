/*
 * Runs fixed SQL queries against a read-only SQLite file and turns each result row into a list
 * entry or a column map. The constructor keeps a connection only after it has answered a probe
 * query; otherwise the pointer stays null and run() reports "no database". idNameRows() and
 * rowMaps() first check that the statement fits their row shape, then give run() a lambda that
 * receives each row. A prepared statement lives for one run() call, so none is left open when the
 * destructor closes the connection.
 */
#include "Service/Devices/DefinitionDatabase.h"

#include <sqlite3.h>

#include <memory>

namespace
{
    // Lets the unique_ptr finalise the statement on every way out of run(), including an exception
    // thrown while a collector allocates.
    struct DefinitionStatementCloser
    {
        void operator() (sqlite3_stmt* statement) const noexcept { sqlite3_finalize (statement); }
    };

    using DefinitionStatementHandle = std::unique_ptr<sqlite3_stmt, DefinitionStatementCloser>;
}

// The order must match the Statement enum, because run() uses the enum value as the index:
// parameterQuery is 6 and picks the last text. The aliases in that text keep the joined names from
// sharing the key "name" in a row map, and its LEFT JOIN still returns a parameter that has no
// section.
const std::array<const char*, 7>& DefinitionDatabase::statementTexts() noexcept
{
    static const std::array<const char*, 7> texts {
        "SELECT `commit` FROM info",
        "SELECT id,name FROM manufacturers ORDER BY name",
        "SELECT id,name FROM devices WHERE manufacturer_id=? ORDER BY name",
        "SELECT id,name FROM sections WHERE device_id=? ORDER BY id",
        "SELECT id,name FROM parameters WHERE section_id=? ORDER BY id",
        "SELECT id,name FROM parameters WHERE device_id=? AND section_id IS NULL ORDER BY id",
        "SELECT manufacturers.name AS manufacturer, devices.name AS device, sections.name AS section, parameters.* "
        "FROM parameters INNER JOIN manufacturers ON manufacturers.id = parameters.manufacturer_id "
        "INNER JOIN devices ON devices.id = parameters.device_id LEFT JOIN sections ON sections.id = parameters.section_id "
        "WHERE parameters.id=?"
    };
    return texts;
}

juce::File DefinitionDatabase::fileIn (const juce::File& resourcesFolder)
{
    return resourcesFolder.getChildFile ("midi-definitions.db");
}

DefinitionDatabase::DefinitionDatabase (const juce::File& file)
{
    if (! file.existsAsFile() || sqlite3_initialize() != SQLITE_OK)
        return;

    sqlite3* opened = nullptr;
    const auto result = sqlite3_open_v2 (file.getFullPathName().toRawUTF8(), &opened, SQLITE_OPEN_READONLY, nullptr);

    // A failed open may still hand back a connection that must be closed.
    if (result != SQLITE_OK)
    {
        sqlite3_close (opened);
        return;
    }

    // SQLite reads the file lazily: a file that is not a database only fails at its first
    // statement, so one is run here and such a file counts as one that does not open.
    sqlite3_stmt* probe = nullptr;
    // count(*) yields one row even for an empty schema, so SQLITE_ROW shows that the file could be
    // read. The step runs only if the prepare succeeded.
    const auto probed = sqlite3_prepare_v2 (opened, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr) == SQLITE_OK
                     && sqlite3_step (probe) == SQLITE_ROW;
    // Must come before the close below: sqlite3_close refuses to close a connection that still has
    // an unfinalised statement. Finalising null does nothing.
    sqlite3_finalize (probe);

    if (! probed)
    {
        sqlite3_close (opened);
        return;
    }

    connection = opened;
}

DefinitionDatabase::~DefinitionDatabase()
{
    if (connection != nullptr)
        sqlite3_close (connection);
}

template <typename Collect>
void DefinitionDatabase::run (Statement statement, int value, juce::String& error, Collect&& collect) const
{
    error.clear();

    if (connection == nullptr)
    {
        error = "no database";
        return;
    }

    sqlite3_stmt* prepared = nullptr;

    if (sqlite3_prepare_v2 (connection, statementTexts()[(size_t) statement], -1, &prepared, nullptr) != SQLITE_OK)
    {
        sqlite3_finalize (prepared);
        error = juce::String::fromUTF8 (sqlite3_errmsg (connection));
        return;
    }

    const DefinitionStatementHandle handle (prepared);

    // SQLite numbers parameters from 1. Texts without a "?" such as makersQuery skip the bind, so
    // value is ignored for them.
    if (sqlite3_bind_parameter_count (prepared) > 0 && sqlite3_bind_int (prepared, 1, value) != SQLITE_OK)
    {
        error = juce::String::fromUTF8 (sqlite3_errmsg (connection));
        return;
    }

    std::vector<const char*> values, names;

    for (;;)
    {
        const auto step = sqlite3_step (prepared);

        if (step == SQLITE_DONE)
            return;

        if (step != SQLITE_ROW)
        {
            // The message is copied at once because SQLite owns the text and a later call on the
            // connection may overwrite it.
            error = juce::String::fromUTF8 (sqlite3_errmsg (connection));
            return;
        }

        const auto columns = sqlite3_column_count (prepared);
        values.assign ((size_t) columns, nullptr);
        names.assign ((size_t) columns, nullptr);

        for (int c = 0; c < columns; ++c)
        {
            // These pointers last only until the next step, so a collector has to copy what it
            // keeps. A null column arrives as a null pointer.
            values[(size_t) c] = reinterpret_cast<const char*> (sqlite3_column_text (prepared, c));
            names[(size_t) c] = sqlite3_column_name (prepared, c);
        }

        collect (columns, values.data(), names.data());
    }
}

std::vector<DefinitionEntry> DefinitionDatabase::idNameRows (Statement statement, int value, juce::String& error) const
{
    std::vector<DefinitionEntry> rows;

    // The check comes before run(), so a refused statement never reaches the database and its
    // error is not cleared again.
    if (statement == versionQuery || statement == parameterQuery)
    {
        error = "not an id and name query";
        return rows;
    }

    run (statement, value, error, [&rows] (int columns, const char* const* values, const char* const* names)
         { collectIdNameRows (rows, columns, values, names); });
    return rows;
}

std::vector<DefinitionRow> DefinitionDatabase::rowMaps (Statement statement, int value, juce::String& error) const
{
    std::vector<DefinitionRow> rows;

    if (statement != versionQuery && statement != parameterQuery)
    {
        error = "not a row query";
        return rows;
    }

    run (statement, value, error, [&rows] (int columns, const char* const* values, const char* const* names)
         { collectRowMaps (rows, columns, values, names); });
    return rows;
}

//==============================================================================
int collectIdNameRows (std::vector<DefinitionEntry>& list, int columnCount, const char* const* values,
                       const char* const* names)
{
    // A row without one of the two columns keeps the default for it, so a missing name stays empty
    // while a null one reads "NULL". An id text of "42" becomes 42, and text that does not start
    // with a number becomes 0.
    DefinitionEntry entry;

    for (int c = 0; c < columnCount; ++c)
    {
        if (names[c] == nullptr)
            continue;

        const juce::String name (juce::CharPointer_UTF8 (names[c]));

        if (name == "name")
            entry.name = values[c] != nullptr ? juce::String::fromUTF8 (values[c]) : juce::String ("NULL");
        else if (name == "id")
            entry.id = values[c] != nullptr ? juce::String (juce::CharPointer_UTF8 (values[c])).getIntValue() : 0;
    }

    list.push_back (entry);
    return 0;
}

int collectRowMaps (std::vector<DefinitionRow>& list, int columnCount, const char* const* values,
                    const char* const* names)
{
    DefinitionRow row;

    for (int c = 0; c < columnCount; ++c)
        if (names[c] != nullptr)
            row[juce::String::fromUTF8 (names[c])] = values[c] != nullptr ? juce::String::fromUTF8 (values[c]) : juce::String();

    list.push_back (std::move (row));
    return 0;
}
