#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <vector>

struct sqlite3;

/** One row of an id/name query: the name ("NULL" for a null column) and the id (0 for null). */
struct DefinitionEntry
{
    juce::String name;
    int id = 0;
};

/** One row of a full query: each column name to its text (empty for null), in name order. */
using DefinitionRow = std::map<juce::String, juce::String>;

/** Adds one entry for a row of columnCount columns: "name" and "id" are read, other columns
    ignored; a null value reads "NULL" and 0. Returns 0. */
int collectIdNameRows (std::vector<DefinitionEntry>& list, int columnCount, const char* const* values,
                       const char* const* names);

/** Adds one map for a row: each column's text, empty for null; a repeated name keeps the later
    value. Returns 0. */
int collectRowMaps (std::vector<DefinitionRow>& list, int columnCount, const char* const* values,
                    const char* const* names);

/** A read-only connection to the device database ("midi-definitions.db"). It opens the file in
    its constructor and closes it in its destructor, whatever happened in between. Statements are
    prepared from fixed texts and take their one integer through a bound parameter, so no text
    from the file or the user ever becomes part of a statement. Message thread (one thread per
    connection). */
class DefinitionDatabase
{
public:
    /** The seven queries: the data version, the makers, a maker's devices, a device's sections,
        a section's parameters, a device's parameters outside every section, one parameter. */
    enum Statement { versionQuery = 0, makersQuery, devicesQuery, sectionsQuery, sectionParametersQuery,
                     looseParametersQuery, parameterQuery };

    /** The statement texts; "?" is the integer the query takes. */
    static const std::array<const char*, 7>& statementTexts() noexcept;

    /** The database file in a resources folder. */
    static juce::File fileIn (const juce::File& resourcesFolder);

    /** Opens the file read-only; a file that is missing is not created. */
    explicit DefinitionDatabase (const juce::File& file);
    ~DefinitionDatabase();

    bool isOpen() const noexcept { return connection != nullptr; }

    /** The rows of an id/name statement (versionQuery and parameterQuery give none). The
        integer is bound when the statement takes one. error receives SQLite's message, empty
        when the query ran; the rows that arrived before an error are kept. */
    std::vector<DefinitionEntry> idNameRows (Statement statement, int value, juce::String& error) const;

    /** The rows of a statement as maps (versionQuery and parameterQuery). */
    std::vector<DefinitionRow> rowMaps (Statement statement, int value, juce::String& error) const;

private:
    template <typename Collect>
    void run (Statement statement, int value, juce::String& error, Collect&& collect) const;

    sqlite3* connection = nullptr;

    JUCE_DECLARE_NON_COPYABLE (DefinitionDatabase)
};
