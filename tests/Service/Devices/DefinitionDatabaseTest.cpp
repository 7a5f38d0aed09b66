/*
 * Checks the read-only lookup of MIDI device definitions by running the same statements through a
 * second, independent reader. A fixture writes a database file, DefinitionDatabase reads it, and
 * the sqlite3 command line program reads it again as JSON; the two answers are then compared row
 * by row. Statements come in two kinds, one read as id and name pairs and one as maps from column
 * to text, and each kind has its own reader. The remaining tests cover files that cannot be
 * opened, the form of the statement texts, and the row collectors fed with hand-made columns.
 */
#include "Service/Devices/DefinitionDatabase.h"

#include "Support/DefinitionsFixture.h"

#include <gtest/gtest.h>

using selkor::test::DefinitionsFolder;
using selkor::test::runSqliteProgram;

namespace
{
    // Rows the shipped data lacks: a parameter with a null id and a null name, and one with id 0.
    const char* const definitionOddRows =
        "INSERT INTO parameters (id, name, manufacturer_id, device_id, section_id) VALUES (NULL, NULL, 2, 10, 102);"
        "INSERT INTO parameters (id, name, manufacturer_id, device_id, section_id) VALUES (0, 'Zero', 2, 10, 102);"
        "INSERT INTO info VALUES ('');";

    /** The statement as the sqlite3 program runs it: the integer written in place of "?". */
    juce::String definitionStatementWith (DefinitionDatabase::Statement statement, int value)
    {
        // The enum value is the index into the text table, so both must keep the same order. A
        // statement without a "?" comes back unchanged, which is why the cases for such statements
        // can pass 0 as a dummy value.
        return juce::String (DefinitionDatabase::statementTexts()[(size_t) statement]).replace ("?", juce::String (value));
    }

    juce::var definitionProgramRows (const juce::File& database, const juce::String& statement)
    {
        // The -readonly switch keeps the program from altering the file that the connection under
        // test has open.
        const auto output = runSqliteProgram ({ "-readonly", "-json", database.getFullPathName(), statement });
        // The program prints nothing at all for zero rows, and an empty text is not valid JSON. An
        // empty array stands in for it, so that size() gives 0 and matches the empty result of the
        // connection.
        return output.trim().isEmpty() ? juce::var (juce::Array<juce::var>()) : juce::JSON::parse (output);
    }

    juce::String definitionText (const juce::var& value)
    {
        // A JSON null parses to a void var. The row maps hold a null column as an empty string, so
        // it is brought to the same form here.
        return value.isVoid() ? juce::String() : value.toString();
    }
}

// Every statement, run by the sqlite3 program on the same file, answers the rows the
// connection collected: a null name reads "NULL", a null id 0, other nulls empty.
TEST (DefinitionDatabase, EachStatementAnswersWhatTheSqliteProgramAnswers)
{
    // The extra rows are handed to the fixture, so they are in the file before the connection
    // opens.
    const DefinitionsFolder fixture (definitionOddRows);
    const DefinitionDatabase database (fixture.database);
    ASSERT_TRUE (database.isOpen());

    struct Case { DefinitionDatabase::Statement statement; int value; size_t rows; };
    // The last number is the expected row count. It is written out so that the test does not pass
    // merely because both readers return nothing. Section 102 has four rows of its own and gains
    // the two odd ones; section 103 checks that no match is an empty result and not an error.
    const Case idNameCases[] {
        { DefinitionDatabase::makersQuery, 0, 2 },
        { DefinitionDatabase::devicesQuery, 2, 2 },
        { DefinitionDatabase::sectionsQuery, 10, 4 },
        { DefinitionDatabase::sectionParametersQuery, 100, 5 },
        { DefinitionDatabase::sectionParametersQuery, 102, 6 },   // the two odd rows too
        { DefinitionDatabase::sectionParametersQuery, 103, 0 },
        { DefinitionDatabase::looseParametersQuery, 10, 3 },
    };

    for (const auto& c : idNameCases)
    {
        SCOPED_TRACE (definitionStatementWith (c.statement, c.value).toStdString());
        juce::String error;
        const auto rows = database.idNameRows (c.statement, c.value, error);
        const auto expected = definitionProgramRows (fixture.database, definitionStatementWith (c.statement, c.value));
        EXPECT_TRUE (error.isEmpty()) << error;
        // These must be ASSERT and not EXPECT, since the loop below indexes both lists up to
        // rows.size().
        ASSERT_EQ (rows.size(), c.rows);
        ASSERT_EQ ((size_t) expected.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& row = expected[(int) i];
            // The row with a null id and the row with a real id 0 both come out as 0. Only their
            // names, "NULL" and "Zero", tell them apart.
            EXPECT_EQ (rows[i].id, row["id"].isVoid() ? 0 : (int) row["id"]);
            EXPECT_EQ (rows[i].name, row["name"].isVoid() ? juce::String ("NULL") : row["name"].toString());
        }
    }

    // These statements return whole rows, so they go through rowMaps. The id 9999 matches nothing
    // and must give no rows and no error.
    const Case rowCases[] {
        { DefinitionDatabase::versionQuery, 0, 2 },
        { DefinitionDatabase::parameterQuery, 1000, 1 },
        { DefinitionDatabase::parameterQuery, 1030, 1 },
        { DefinitionDatabase::parameterQuery, 9999, 0 },
    };

    for (const auto& c : rowCases)
    {
        SCOPED_TRACE (definitionStatementWith (c.statement, c.value).toStdString());
        juce::String error;
        const auto rows = database.rowMaps (c.statement, c.value, error);
        const auto expected = definitionProgramRows (fixture.database, definitionStatementWith (c.statement, c.value));
        EXPECT_TRUE (error.isEmpty()) << error;
        ASSERT_EQ (rows.size(), c.rows);
        ASSERT_EQ ((size_t) expected.size(), rows.size());

        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto* object = expected[(int) i].getDynamicObject();
            ASSERT_NE (object, nullptr);
            // Equal column counts, together with the lookup of each expected column below, make
            // the two rows equal in both directions; a surplus column in the map would fail here.
            EXPECT_EQ (rows[i].size(), (size_t) object->getProperties().size());

            for (const auto& property : object->getProperties())
            {
                const auto found = rows[i].find (property.name.toString());
                ASSERT_NE (found, rows[i].end()) << property.name.toString();
                // Values are compared as text, because the map keeps numbers as strings too.
                EXPECT_EQ (found->second, definitionText (property.value)) << property.name.toString();
            }
        }
    }
}

TEST (DefinitionDatabase, MissingGarbageAndWrongKindsGiveNoRows)
{
    const selkor::test::TemporaryFolder temporary;
    const auto missing = temporary.folder.getChildFile ("midi-definitions.db");
    const auto garbage = temporary.folder.getChildFile ("garbage.db");
    // The name has the right extension, so only the content can give this file away. SQLite does
    // not read a file's header until the first access, so opening a handle alone would not show
    // that it is no database.
    ASSERT_TRUE (garbage.replaceWithText ("this is not a database, it only ends in .db"));

    EXPECT_FALSE (DefinitionDatabase (missing).isOpen());
    EXPECT_FALSE (missing.exists()) << "a read-only open must not create the file";
    EXPECT_FALSE (DefinitionDatabase (garbage).isOpen());

    // The statements of one kind are refused by the other reader.
    const DefinitionsFolder fixture;
    // A good database is used here, so the empty results below come from the refusal of the
    // statement and not from a failed open.
    const DefinitionDatabase database (fixture.database);
    juce::String error;
    EXPECT_TRUE (database.idNameRows (DefinitionDatabase::parameterQuery, 1000, error).empty());
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (database.rowMaps (DefinitionDatabase::makersQuery, 0, error).empty());
    EXPECT_TRUE (error.isNotEmpty());
}

// The bound integer is the only thing that varies; every text is a fixed statement with one
// parameter at most, so no value can change what a statement does.
TEST (DefinitionDatabase, StatementsTakeOneBoundIntegerAndNoFormatting)
{
    // Counts the statements that hold a placeholder. The two without one are those the tables
    // above run with a dummy 0: the makers and the version query.
    int parameterised = 0;

    for (const auto* text : DefinitionDatabase::statementTexts())
    {
        const juce::String statement (text);
        EXPECT_FALSE (statement.contains ("%")) << text;
        // Removing the placeholders and comparing lengths counts them: a text of 40 characters
        // that shrinks to 39 holds one.
        EXPECT_LE (statement.length() - statement.removeCharacters ("?").length(), 1) << text;
        parameterised += statement.containsChar ('?') ? 1 : 0;
    }

    EXPECT_EQ (parameterised, 5);
}

TEST (DefinitionDatabase, RowCollectorsReadNamesIdsAndNulls)
{
    const char* const names[] { "id", "name", "other", "name" };
    const char* const values[] { "12", nullptr, "x", "Later" };
    const char* const nullId[] { nullptr, "Pan" };

    std::vector<DefinitionEntry> entries;
    // A return of 0 is what sqlite3_exec expects from a row callback in order to go on; any other
    // value would stop the query. The count of 2 limits the reading to the first two columns,
    // although the arrays have four.
    EXPECT_EQ (collectIdNameRows (entries, 2, values, names), 0);
    EXPECT_EQ (collectIdNameRows (entries, 2, nullId, names), 0);
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].id, 12);
    EXPECT_EQ (entries[0].name, "NULL");
    EXPECT_EQ (entries[1].id, 0);
    EXPECT_EQ (entries[1].name, "Pan");

    std::vector<DefinitionRow> rows;
    // All four columns are read this time. The first "name" is null and the second is "Later", so
    // three keys remain and the later value replaces the null.
    EXPECT_EQ (collectRowMaps (rows, 4, values, names), 0);
    ASSERT_EQ (rows.size(), 1u);
    EXPECT_EQ (rows[0].at ("id"), "12");
    EXPECT_EQ (rows[0].at ("other"), "x");
    EXPECT_EQ (rows[0].at ("name"), "Later") << "a repeated column keeps the later value";
}
