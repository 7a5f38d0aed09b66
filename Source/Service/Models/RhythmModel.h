#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "Service/Models/RhythmModelTable.h"

namespace selkor
{
    /** "Rhythm-" + letter + ".bin" in the models folder (trainedModelsFolder). The letter is
        trimmed and upper-cased; anything but "A", "B", "C", "D" or "X" reads as "X". */
    juce::File rhythmModelFile (const juce::String& trainingSet);

    /** One trained rhythm model: variable-order Markov tables over digit symbols, one table per
        style name and instrument column. A table maps a history of hit kinds ("^" + symbols,
        "-" after every four) to weighted choices of the next symbol; lookups back off to shorter
        suffixes of the history.

        The file comes from outside the program: every count and offset in it is checked against
        the bytes that are left before anything is read or allocated by it, so a file that lies
        about its sizes is refused without a large allocation.

        Loaded for one operation and dropped after it; nothing is cached between requests.
        Message thread and workers, one model per caller; never the audio or MIDI threads. */
    class RhythmModel
    {
    public:
        using Outcome = RhythmOutcome;
        using Outcomes = RhythmOutcomes;
        using OutcomeList = RhythmOutcomeList;

        /** Files above this size are refused before they are read. */
        static constexpr std::int64_t maxFileBytes = 256 * 1024 * 1024;

        /** Reads the whole file and parses it; false when it is missing, too large, unreadable
            or malformed, and the model is then unloaded. */
        bool loadFromFile (const juce::File& file);

        /** Parses a model held in memory; any fault answers false and leaves the model
            unloaded (and empty). A file whose counts ask for more than its bytes hold also gets
            the problem in a few words in problem, when one is given (loadFromFile logs it). */
        bool parse (const void* data, std::size_t size, juce::String* problem = nullptr);

        bool isLoaded() const noexcept { return loaded; }
        int getVersion() const noexcept { return version; }
        int getColumnCount() const noexcept { return columnCount; }
        const juce::StringArray& getStyleNames() const noexcept { return styleNames; }

        /** The column names of a version 2 or 3 file; empty for version 1, which addresses its
            columns by voice index. */
        const juce::StringArray& getColumnNames() const noexcept { return columnNames; }

        /** The index of a style name (exact, case-sensitive), -1 when absent. */
        int styleIndex (const juce::String& name) const;

        /** The index of a column name (exact, case-sensitive), -1 when absent or empty. */
        int columnIndex (const juce::String& name) const;

        /** The outcomes of the longest suffix of the context that the table of (style, column)
            holds, an empty list included; nothing when no suffix matches down to the empty key or the
            table does not exist. The list lives as long as the model is not parsed again. */
        std::optional<OutcomeList> lookupBackoff (int style, int column, std::string_view context) const;

        /** Draws a symbol: each weight raised to 1 / temperature in single precision, one
            nextDouble narrowed to float times their sum, and the first outcome that brings it to
            0 or below (the last when none does). An empty list gives 0; a single outcome gives
            its symbol without drawing. A temperature that is not a positive finite number
            counts as 1. */
        static std::uint8_t sampleOutcome (OutcomeList outcomes, float temperature, juce::Random& random);

        /** sampleOutcome of lookupBackoff; 0 when nothing is found. */
        std::uint8_t sampleNext (int style, int column, const std::string& context, float temperature,
                                 juce::Random& random) const;

        /** At most count digit values (symbol - '0'), each drawn for the last contextLength
            characters of the history, which starts as startHistory and gets "-" whenever its
            length is a positive multiple of 5. Stops early when a lookup finds nothing or an
            empty list, or a symbol 0 is drawn, and after count * 8 + 64 rounds in any case. */
        std::vector<int> generateSequence (int style, int column, int count, int contextLength, float temperature,
                                           juce::Random& random, const std::string& startHistory) const;

    private:
        using Table = RhythmModelTable;

        void clear();
        const Table* tableAt (int style, int column) const;

        juce::StringArray styleNames, columnNames;
        std::vector<Table> tables;
        // The longest key of any table: a backoff need not try longer suffixes of a context.
        size_t longestKey = 0;
        int columnCount = 0;
        int version = 0;
        bool loaded = false;
    };
}
