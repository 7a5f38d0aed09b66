#pragma once

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace selkor::test
{
    /** Runs the sqlite3 program with these arguments; its standard output, or an empty text with
        a test failure when it fails or outlives a generous deadline. */
    inline juce::String runSqliteProgram (const juce::StringArray& arguments)
    {
        juce::StringArray command { "sqlite3" };
        command.addArray (arguments);
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "sqlite3 did not start";
            return {};
        }

        const auto output = process.readAllProcessOutput();

        if (! process.waitForProcessToFinish (30000) || process.getExitCode() != 0)
        {
            ADD_FAILURE() << "sqlite3 failed: " << output;
            return {};
        }

        return output;
    }

    /** A resources folder of its own holding "midi-definitions.db" built from the shipped SQL
        text, with the extra statements run after it. */
    struct DefinitionsFolder
    {
        explicit DefinitionsFolder (const juce::String& extraStatements = {})
        {
            const auto sql = juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("midi-definitions.sql");
            runSqliteProgram ({ "-bail", database.getFullPathName(), ".read '" + sql.getFullPathName() + "'" });

            if (extraStatements.isNotEmpty())
                runSqliteProgram ({ "-bail", database.getFullPathName(), extraStatements });
        }

        TemporaryFolder temporary { "selkor-definitions" };
        const juce::File folder = temporary.folder;
        const juce::File database = folder.getChildFile ("midi-definitions.db");
    };
}
