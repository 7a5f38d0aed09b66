/*
 * Runs a Python script into a temporary folder and gives tests the files it wrote and the random
 * draws it listed. The first call of get does the work in the constructor, and later calls share
 * that instance. draws and firstDoubles parse the kept lines anew on each call. A failed run does
 * not throw, so tests have to look at written and writerOutput.
 */
#pragma once

#include "Support/FixtureScript.h"
#include "Support/TemporaryFolder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace selkor::test
{
    /** The rhythm model files and the juce::Random draws that
        tests/Service/Fixtures/TrainedModels/write_rhythm_models.py writes, once a test run. */
    struct RhythmModelFixtures
    {
        static const RhythmModelFixtures& get()
        {
            /* A function-local static is built once, even with several threads calling, and lasts
               until the program exits, so the folder object stays alive for all tests. */
            static const RhythmModelFixtures fixtures;
            return fixtures;
        }

        juce::File file (const juce::String& name) const { return folder.folder.getChildFile (name); }

        /** The values of the draw lines of a kind ("double", "int64", "float") and first field. */
        std::vector<juce::String> draws (const juce::String& kind, const juce::String& first) const
        {
            std::vector<juce::String> values;

            for (const auto& line : drawLines)
            {
                const auto fields = juce::StringArray::fromTokens (line, " ", "");

                /* The value is the last field, whatever stands between: "int64 7 100 42" gives
                   "42" for first "7". The first field is compared as text, so "07" would not
                   match. */
                if (fields.size() >= 3 && fields[0] == kind && fields[1] == first)
                    values.push_back (fields[fields.size() - 1]);
            }

            return values;
        }

        /** The "double" lines: a seed and its first nextDouble. */
        std::vector<std::pair<juce::int64, double>> firstDoubles() const
        {
            std::vector<std::pair<juce::int64, double>> rows;

            for (const auto& line : drawLines)
            {
                const auto fields = juce::StringArray::fromTokens (line, " ", "");

                /* Exactly three fields are wanted here, so a longer "double" line is skipped
                   although draws would take it. */
                if (fields.size() == 3 && fields[0] == "double")
                    rows.emplace_back (fields[1].getLargeIntValue(), fields[2].getDoubleValue());
            }

            return rows;
        }

        static constexpr juce::int64 clockSeed = 1234567;

        TemporaryFolder folder { "selkor-rhythm-models" };
        bool written = false;
        juce::String writerOutput;
        juce::StringArray drawLines;

    private:
        RhythmModelFixtures()
        {
            written = runFixtureScript ("Service/Fixtures/TrainedModels/write_rhythm_models.py", folder.folder,
                                        writerOutput);

            /* Has to follow the script run, which fills the folder. A missing file reads as empty
               text, so both parsing methods then return empty lists. */
            drawLines.addLines (folder.folder.getChildFile ("rhythm-draws.txt").loadFileAsString());
            drawLines.removeEmptyStrings();
        }
    };
}
