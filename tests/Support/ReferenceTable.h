#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace selkor::test
{
    /** The rows of a reference table under tests/Fixtures that one of its Python scripts
        printed: each line's blank-separated fields; lines with another number of fields are
        skipped. */
    inline std::vector<juce::StringArray> referenceTableRows (const char* pathInFixtures, int fieldCount)
    {
        const auto file = juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Fixtures").getChildFile (pathInFixtures);
        std::vector<juce::StringArray> rows;

        for (const auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
            if (auto fields = juce::StringArray::fromTokens (line, " ", {}); fields.size() == fieldCount)
                rows.push_back (std::move (fields));

        return rows;
    }

    /** A decimal field read as an unsigned 64-bit number. */
    inline std::uint64_t unsigned64Field (const juce::String& text)
    {
        return std::stoull (text.toStdString());
    }

    /** A decimal field read as a signed 32-bit number. */
    inline std::int32_t signed32Field (const juce::String& text)
    {
        return (std::int32_t) std::stol (text.toStdString());
    }
}
